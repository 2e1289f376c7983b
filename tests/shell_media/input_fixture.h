// A headless game window with the input devices opened on it; tests inject
// SDL events and poll like a frame would.
#pragma once
#include "foundation/memory.h"
#include "platform_media/input.h"
#include "platform_media/window.h"
#include "shell_media/input_devices.h"
#include "shell/input_rings.h"
#include "shell_media/main_window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

class InputFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(windows_Create(LOADER_WIDTH, LOADER_HEIGHT));
        ASSERT_EQ(platform::sysinput_Open(), 1u);
    }

    void TearDown() override
    {
        if (table)
            di_Close(table);
        for (int index : virtualJoysticks)
            SDL_JoystickDetachVirtual(index);
        platform::sysinput_Close();
        windows_Destroy();
        platform::window_Quit();
        input_CharsClear();
        input_KeyEventsClear();
    }

    // A virtual wheel: its device index for SDL.
    int attachJoystick(int axes, int buttons, int hats)
    {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_WHEEL, axes, buttons, hats);
        EXPECT_GE(index, 0) << SDL_GetError();
        windows_PumpMessages(); // the pump lists the new device
        return index;
    }

    SDL_Joystick* joystick(int n)
    {
        int seen = 0;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickIsVirtual(i) && seen++ == n)
                return SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(i));
        return nullptr;
    }

    void open(uint32_t mask = 7)
    {
        table = di_Open(nullptr, mask);
        ASSERT_NE(table, nullptr);
    }

    // One frame's worth: pump, then read every device.
    void poll()
    {
        windows_PumpMessages();
        di_ReadDevices();
    }

    std::vector<uint32_t> drainPressQueue()
    {
        std::vector<uint32_t> out;
        for (uint32_t h = hdl_QueuePop(); h != HDL_QUEUE_EMPTY; h = hdl_QueuePop())
            out.push_back(h);
        return out;
    }

    std::vector<uint32_t> drainHeldQueue()
    {
        std::vector<uint32_t> out;
        for (uint32_t h = hdl_HeldQueuePop(); h != HDL_QUEUE_EMPTY; h = hdl_HeldQueuePop())
            out.push_back(h);
        return out;
    }

    ControlTable* table = nullptr;
    std::vector<int> virtualJoysticks;
};
