// The whole path from a wheel to the car's control words: device reading,
// the sample wheel layout's handles, the record update and the ramps.
#include "input_fixture.h"
#include "shell/config_values.h"
#include "shell_media/control_layout.h"
#include "shell_media/control_layout_sample.h"
#include "shell_media/game_input.h"
#include "support/sdl_events.h"
#include "support/temp_dir.h"

#include <cstdio>
#include <cstring>

namespace {

enum : uint32_t { kKeyLeft = 203 };

class WheelToCar : public InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        std::snprintf(main_Settings.pathControlLayouts, sizeof main_Settings.pathControlLayouts, "%s",
                      dir.str().c_str());
        ASSERT_TRUE(ctrllayout_Init());
        ctrllayout_MakeJoystick(&layout, "Wheel");
        record.layout = &layout;
        record.mode = GINPUT_MODE_RECORD;
        std::memcpy(record.response, layout.response, sizeof record.response);
    }
    void TearDown() override
    {
        ctrllayout_SaveAll();
        main_Settings.pathControlLayouts[0] = 0;
        InputFixture::TearDown();
    }
    // One race step: poll, update the record, apply it to the car.
    void step()
    {
        poll();
        ASSERT_EQ(ginput_ControlUpdate(&record, nullptr), 1u);
        ginput_ApplyControls(&record, 0, 1.0 / 160.0, &words);
    }

    TempDir dir;
    ControlLayout layout{};
    PlayerControl record{};
    CarControlWords words{};
};

TEST_F(WheelToCar, AxesAndButtonsOfTheWheelDriveTheCar)
{
    virtualJoysticks.push_back(attachJoystick(2, 4, 0));
    open();
    SDL_Joystick* wheel = joystick(0);
    ASSERT_NE(wheel, nullptr);

    SDL_JoystickSetVirtualAxis(wheel, 0, -32768); // full left
    SDL_JoystickSetVirtualAxis(wheel, 1, -32768); // throttle pedal down
    step();
    EXPECT_FLOAT_EQ(words.steering, -1.0f);
    EXPECT_FLOAT_EQ(words.throttle, 1.0f);
    EXPECT_FLOAT_EQ(words.brake, 0.0f);

    SDL_JoystickSetVirtualAxis(wheel, 0, 16384); // half right
    SDL_JoystickSetVirtualAxis(wheel, 1, 32767); // brake
    SDL_JoystickSetVirtualButton(wheel, 0, SDL_PRESSED);
    // Both halves of a pair changing at once: the one that was larger holds
    // for one step, so the jump shows a step later.
    step();
    EXPECT_FLOAT_EQ(words.steering, -1.0f);
    EXPECT_FLOAT_EQ(words.throttle, 1.0f);
    // A gear button asks once, in the read in which it goes down.
    EXPECT_EQ(words.requestBits, uint32_t(GINPUT_REQUEST_SHIFT_UP));
    EXPECT_EQ(ginput_RecordPressed(&record, ACTION_SHIFT_UP), 1u);
    step();
    EXPECT_EQ(words.requestBits, 0u);
    EXPECT_NEAR(words.steering, 0.49f, 0.001f);
    EXPECT_FLOAT_EQ(words.throttle, 0.0f);
    EXPECT_FLOAT_EQ(words.brake, 1.0f);

    // Centred wheel, the Left key held: the keyboard steers as well.
    SDL_JoystickSetVirtualAxis(wheel, 0, 0);
    SDL_JoystickSetVirtualAxis(wheel, 1, 0);
    SDL_JoystickSetVirtualButton(wheel, 0, SDL_RELEASED);
    SDL_JoystickSetVirtualButton(wheel, 1, SDL_PRESSED);
    inject::key(kKeyLeft, true);
    step();
    EXPECT_EQ(words.requestBits, uint32_t(GINPUT_REQUEST_SHIFT_DOWN));
    words = CarControlWords{};
    step();
    EXPECT_FLOAT_EQ(words.steering, -0.15f);
    inject::key(kKeyLeft, false);
}

} // namespace
