/*
 * Runs two haptic back ends through the same HapticBackend calls: SDL's with a virtual wheel that
 * has no force feedback, and a recording one whose device lists constant forces only. A refused
 * open gives handle 0 and a refused createEffect gives -1, as 0 is a valid effect id.
 */
#include "platform_media/haptics.h"

#include "platform_media/input.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace {

using namespace platform;

// This machine has no force-feedback device: SDL's back end must say so
// rather than fail in odd ways.
TEST(Haptics, DevicesWithoutForceFeedbackOpenNothing)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    // The wheel has to be attached before the input devices are opened below, or the list would
    // lack it.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_WHEEL, 2, 4, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    ASSERT_TRUE(sysinput_Open()); // lists the wheel
    uint32_t wheel = 0;
    for (uint32_t i = 0; i < sysinput_DeviceCount(); ++i) {
        SysInputDeviceInfo info{};
        sysinput_GetDevice(i, &info);
        if (info.type == SYSINPUT_DEVICE_JOYSTICK)
            wheel = info.id;
    }
    HapticBackend* sdl = haptics_Get();
    EXPECT_EQ(sdl->open(1), 0u); // the keyboard
    ASSERT_NE(wheel, 0u);
    EXPECT_EQ(sdl->open(wheel), 0u);
    EXPECT_EQ(sdl->open(9999), 0u);
    HapticEffect effect;
    effect.type = HAPTIC_CONSTANT;
    // Handle 0 is what a refused open gave, so calls made with it must fail quietly.
    EXPECT_EQ(sdl->createEffect(0, effect), -1);
    EXPECT_EQ(sdl->effectTypes(0).size(), 0u);
    EXPECT_FALSE(sdl->startEffect(0, 0));
    sysinput_Close();
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

TEST(Haptics, TheRecordingBackEndPlaysOnlyWhatItsDevicesList)
{
    RecordingHaptics rec;
    rec.addDevice(5, {HAPTIC_CONSTANT});
    haptics_Set(&rec);
    HapticBackend* b = haptics_Get();
    EXPECT_EQ(b->open(4), 0u);
    const uint32_t h = b->open(5);
    ASSERT_EQ(h, 1u);
    HapticEffect spring;
    spring.type = HAPTIC_CONDITION;
    EXPECT_EQ(b->createEffect(h, spring), -1);
    HapticEffect push;
    push.type = HAPTIC_CONSTANT;
    const int32_t id = b->createEffect(h, push);
    // The refused spring used up no id, so the first accepted effect gets 0.
    ASSERT_EQ(id, 0);
    EXPECT_FALSE(b->isPlaying(h, id));
    EXPECT_TRUE(b->startEffect(h, id));
    EXPECT_TRUE(b->isPlaying(h, id));
    EXPECT_TRUE(b->reset(h));
    EXPECT_FALSE(b->isPlaying(h, id));
    b->destroyEffect(h, id);
    EXPECT_FALSE(b->startEffect(h, id));
    b->close(h);
    EXPECT_FALSE(b->setGain(h, 10000));
    // rec lives on this test's stack, so it must stop being the current back end before it goes
    // out of scope.
    haptics_Set(nullptr);
    EXPECT_NE(haptics_Get(), &rec);
}

} // namespace
