#include "input_fixture.h"
#include "support/log_capture.h"
#include "support/sdl_events.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

enum : uint32_t { kDevicesKeyEscape = 1, kDevicesKeyEnter = 28, kDevicesKeyA = 30, kDevicesKeyLeft = 203 };

using InputDevices = InputFixture;

TEST_F(InputDevices, KeyPressGivesRawValueOnePressAndHeldEveryPoll)
{
    open();
    drainPressQueue();
    drainHeldQueue();
    inject::key(kDevicesKeyEnter, true);
    poll();
    EXPECT_EQ(hdl_GetRaw(kDevicesKeyEnter), 0x40000000u);
    EXPECT_EQ(hdl_GetFlag0(kDevicesKeyEnter), 1u);
    EXPECT_EQ(hdl_GetFlag2(kDevicesKeyEnter), 1u);
    EXPECT_EQ(hdl_GetChar(kDevicesKeyEnter), 13);
    poll();
    poll();
    EXPECT_EQ(hdl_GetFlag2(kDevicesKeyEnter), 0u); // went down only in the first read
    EXPECT_EQ(drainPressQueue(), std::vector<uint32_t>{kDevicesKeyEnter});
    EXPECT_EQ(drainHeldQueue(), (std::vector<uint32_t>{kDevicesKeyEnter, kDevicesKeyEnter, kDevicesKeyEnter}));
    inject::key(kDevicesKeyEnter, false);
    poll();
    EXPECT_EQ(hdl_GetRaw(kDevicesKeyEnter), 0u);
    EXPECT_EQ(hdl_GetFlag0(kDevicesKeyEnter), 0u);
    EXPECT_TRUE(drainHeldQueue().empty());
}

TEST_F(InputDevices, KeyCharactersFollowShift)
{
    open();
    struct Case {
        uint32_t key;
        uint16_t mod;
        uint16_t character;
    } cases[] = {
        {kDevicesKeyA, 0, 'a'},
        {kDevicesKeyA, KMOD_LSHIFT, 'A'},
        {kDevicesKeyA, KMOD_CAPS, 'A'},
        {kDevicesKeyA, KMOD_CAPS | KMOD_SHIFT, 'a'},
        {2, 0, '1'},
        {2, KMOD_SHIFT, '!'},
        {kDevicesKeyEscape, 0, 27},
        {kDevicesKeyLeft, 0, 0},
    };
    for (const Case& c : cases) {
        inject::key(c.key, true, c.mod);
        poll();
        EXPECT_EQ(hdl_GetChar(c.key), c.character) << c.key << " mod " << c.mod;
        inject::key(c.key, false, c.mod);
        poll();
    }
}

TEST_F(InputDevices, TypedTextArrivesAsLatin1)
{
    open();
    input_CharsClear();
    input_KeyEventsClear();
    inject::key(kDevicesKeyA, true);
    inject::text("\xC3\xA9"); // é
    poll();
    // The text refines the key's character: the layout typed é on that key.
    EXPECT_EQ(hdl_GetChar8(kDevicesKeyA), 0xE9);
    inject::key(kDevicesKeyA, false);
    inject::text("z\xE2\x82\xAC"
                 "A"); // the euro sign has no Latin-1 form
    poll();
    EXPECT_EQ(input_PopChar(), 0xE9);
    EXPECT_EQ(input_PopChar(), 'z');
    EXPECT_EQ(input_PopChar(), 'A');
    EXPECT_EQ(input_PopChar(), 0);
    uint32_t kind, count;
    uint8_t code;
    ASSERT_EQ(input_PopKeyEvent(&kind, &count, &code), 1u);
    EXPECT_EQ(kind, KEY_EVENT_CHAR);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(code, 0xE9);
    ASSERT_EQ(input_PopKeyEvent(&kind, &count, &code), 1u);
    EXPECT_EQ(kind, KEY_EVENT_RELEASE); // the release of A, by its label
    EXPECT_EQ(code, 'A');
}

TEST_F(InputDevices, MouseButtonsAxesAndWheel)
{
    open();
    inject::mouseButton(SDL_BUTTON_LEFT, true);
    inject::mouseMotion(10, -3);
    inject::mouseWheel(1);
    poll();
    EXPECT_EQ(hdl_GetRaw(0x10000080), 0x40000000u); // first button of the first mouse
    EXPECT_EQ(hdl_GetRaw(0x10000081), 0u);
    // X right 10 counts, Y up 3 counts: the counts reach the raw values.
    EXPECT_EQ(hdl_GetRaw(0x10000000), (10u << 24) | 1u);
    EXPECT_EQ(hdl_GetValue(0x10000000), 10.0f);
    EXPECT_EQ(hdl_GetRaw(0x10000100), 1u);
    EXPECT_EQ(hdl_GetRaw(0x10000101), (3u << 24) | 1u);
    EXPECT_EQ(hdl_GetValue(0x10000101), 3.0f);
    // One wheel notch is a full deflection and counts as down.
    EXPECT_EQ(hdl_GetRaw(0x10000002), 0x40000001u);
    EXPECT_EQ(hdl_GetFlag0(0x10000002), 1u);
    poll(); // movement is per read
    EXPECT_EQ(hdl_GetRaw(0x10000000), 1u);
    EXPECT_EQ(hdl_GetRaw(0x10000080), 0x40000000u);
    EXPECT_EQ(di_RelativeAxisRaw(1000), 0x40000000u);
    EXPECT_EQ(di_RelativeAxisRaw(-64), 0x40000000u);
}

TEST_F(InputDevices, JoystickAxesGiveRawValuesAtBothEnds)
{
    virtualJoysticks.push_back(attachJoystick(2, 3, 1));
    open();
    ASSERT_EQ(table->joystickCount, 1u);
    SDL_Joystick* j = joystick(0);
    ASSERT_NE(j, nullptr);
    SDL_JoystickSetVirtualAxis(j, 0, -32768);
    SDL_JoystickSetVirtualAxis(j, 1, 32767);
    SDL_JoystickSetVirtualButton(j, 0, SDL_PRESSED);
    poll();
    EXPECT_EQ(hdl_GetRaw(0x20000100), 0x40000001u); // X negative half
    EXPECT_EQ(hdl_GetRaw(0x20000000), 1u);          // X positive half
    EXPECT_EQ(hdl_GetRaw(0x20000001), 0x40000001u); // Y positive half
    EXPECT_EQ(hdl_GetRaw(0x20000101), 1u);
    EXPECT_EQ(hdl_GetValue(0x20000100), 1073741824.0f);
    EXPECT_EQ(hdl_GetValue(0x20000000), 0.0f);
    EXPECT_EQ(hdl_GetFlag0(0x20000100), 1u); // beyond 15/16: binds like a button
    EXPECT_EQ(hdl_GetRaw(0x20000080), 0x40000000u);
    EXPECT_EQ(hdl_GetKind(0x20000040), CONTROL_HAT);
    EXPECT_EQ(hdl_IsAxis(0x20000000), 1u);
    SDL_JoystickSetVirtualAxis(j, 0, 0);
    poll();
    EXPECT_EQ(hdl_GetRaw(0x20000100), 1u);
    EXPECT_EQ(hdl_GetFlag0(0x20000100), 0u);
}

TEST_F(InputDevices, DeviceThatFailsToOpenLeavesLaterIndicesAlone)
{
    virtualJoysticks.push_back(attachJoystick(2, 1, 0));
    virtualJoysticks.push_back(attachJoystick(2, 1, 0));
    platform::SysInputDeviceInfo info{};
    uint32_t firstJoystick = 0;
    for (uint32_t i = 0; i < platform::sysinput_DeviceCount(); ++i)
        if (platform::sysinput_GetDevice(i, &info) && info.type == platform::SYSINPUT_DEVICE_JOYSTICK && !firstJoystick)
            firstJoystick = info.id;
    ASSERT_NE(firstJoystick, 0u);
    platform::sysinput_FailOpenOfDevice(firstJoystick);
    LogCapture log;
    open();
    EXPECT_TRUE(log.contains("Couldn't create device"));
    ASSERT_EQ(table->joystickCount, 1u);
    // The second joystick is now joystick 0 and reads its own axes.
    SDL_JoystickSetVirtualAxis(joystick(1), 0, 32767);
    poll();
    EXPECT_EQ(hdl_GetRaw(0x20000000), 0x40000001u);
    EXPECT_EQ(hdl_GetDevice(0x20001000), nullptr);
}

TEST_F(InputDevices, PluggingIsNoticedAndAnUnpluggedWheelLetsGo)
{
    virtualJoysticks.push_back(attachJoystick(2, 1, 0));
    open();
    EXPECT_FALSE(di_DevicesChanged());
    SDL_JoystickSetVirtualButton(joystick(0), 0, SDL_PRESSED);
    poll();
    ASSERT_EQ(hdl_GetFlag0(0x20000080), 1u);
    SDL_JoystickDetachVirtual(virtualJoysticks.back());
    virtualJoysticks.pop_back();
    poll();
    EXPECT_TRUE(di_DevicesChanged());
    EXPECT_EQ(hdl_GetFlag0(0x20000080), 0u);
    di_Close(table);
    virtualJoysticks.push_back(attachJoystick(3, 2, 0));
    LogCapture log;
    open(); // the new wheel takes the first joystick's place
    EXPECT_FALSE(log.contains("Couldn't"));
    EXPECT_FALSE(di_DevicesChanged());
    EXPECT_EQ(table->joystickCount, 1u);
    EXPECT_NE(hdl_GetControl(0x20000002), nullptr); // its third axis
}

TEST_F(InputDevices, ClassMaskAndSkippedDevices)
{
    open(1); // keyboards only
    EXPECT_EQ(table->keyboardCount, 1u);
    EXPECT_EQ(table->mouseCount, 0u);
    EXPECT_EQ(hdl_GetControl(0x10000080), nullptr);
    di_DevicesDisable();
    inject::key(kDevicesKeyA, true);
    poll();
    EXPECT_EQ(hdl_GetRaw(kDevicesKeyA), 0u);
    di_DeviceEnable(kDevicesKeyA);
    poll();
    EXPECT_EQ(hdl_GetRaw(kDevicesKeyA), 0x40000000u);
    uint32_t n = 0;
    di_ForEachControl(
        [](void* c, InputControl*) {
            ++*static_cast<uint32_t*>(c);
            return true;
        },
        &n);
    EXPECT_GT(n, 100u);
}

TEST_F(InputDevices, NoTableIsReported)
{
    LogCapture log;
    EXPECT_EQ(di_ReadDevices(), 0u);
    EXPECT_EQ(di_DevicesEnable(), 0u);
    EXPECT_EQ(log.count("No input handler activated"), 2);
    EXPECT_EQ(di_Close(nullptr), 0u);
    EXPECT_TRUE(log.contains("NULL pointer passed to function"));
}

} // namespace

// A press that comes and goes between two reads (a quick tap, or a slow
// frame) is read once as down, and a key pressed twice in that time reads
// down, up, down over the reads: every press reaches the press queue once.
TEST_F(InputDevices, TapsBetweenTwoReadsAreEachReadOnce)
{
    open();
    drainPressQueue();
    struct Case {
        int taps;
        std::vector<uint32_t> downInReads; // Enter's down flag in the reads that follow
    } cases[] = {
        {1, {1, 0, 0}},
        {2, {1, 0, 1, 0}},
        {3, {1, 0, 1, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < c.taps; ++i)
            inject::tap(kDevicesKeyEnter);
        std::vector<uint32_t> down;
        for (size_t read = 0; read < c.downInReads.size(); ++read) {
            poll();
            down.push_back(hdl_GetFlag0(kDevicesKeyEnter));
            if (hdl_GetFlag0(kDevicesKeyEnter)) {
                EXPECT_EQ(hdl_GetFlag2(kDevicesKeyEnter), 1u) << c.taps << " taps, read " << read;
                EXPECT_EQ(hdl_GetChar(kDevicesKeyEnter), 13) << "the character of a key already let go";
            }
        }
        EXPECT_EQ(down, c.downInReads) << c.taps << " taps";
        EXPECT_EQ(drainPressQueue(), std::vector<uint32_t>(size_t(c.taps), kDevicesKeyEnter)) << c.taps << " taps";
    }
    // A key held down reads down until let go; its own repeat is no press.
    inject::key(kDevicesKeyLeft, true);
    poll();
    SDL_Event repeat{};
    repeat.type = SDL_KEYDOWN;
    repeat.key.keysym.scancode = SDL_SCANCODE_LEFT;
    repeat.key.repeat = 1;
    SDL_PushEvent(&repeat);
    poll();
    poll();
    EXPECT_EQ(hdl_GetFlag0(kDevicesKeyLeft), 1u);
    EXPECT_EQ(drainPressQueue(), std::vector<uint32_t>{kDevicesKeyLeft});
    inject::key(kDevicesKeyLeft, false);
    poll();
    EXPECT_EQ(hdl_GetFlag0(kDevicesKeyLeft), 0u);
}

TEST_F(InputDevices, MouseAndJoystickTapsBetweenTwoReadsAreRead)
{
    virtualJoysticks.push_back(attachJoystick(2, 2, 1));
    open();
    drainPressQueue();
    SDL_Joystick* j = joystick(0);
    ASSERT_NE(j, nullptr);
    inject::mouseButton(SDL_BUTTON_LEFT, true);
    inject::mouseButton(SDL_BUTTON_LEFT, false);
    // The virtual device sends what changed at each of its updates: a
    // button and the hat go and come back between two reads of the game.
    SDL_JoystickSetVirtualButton(j, 1, SDL_PRESSED);
    SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_DOWN);
    SDL_JoystickUpdate();
    SDL_JoystickSetVirtualButton(j, 1, SDL_RELEASED);
    SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_CENTERED);
    SDL_JoystickUpdate();
    poll();
    const uint32_t mouseButton = 0x10000080, padButton = 0x20000081, hatDown = 0x20000000 + INPUT_FIRST_HAT_DIRECTION + 2;
    EXPECT_EQ(hdl_GetFlag0(mouseButton), 1u);
    EXPECT_EQ(hdl_GetFlag0(padButton), 1u);
    EXPECT_EQ(hdl_GetFlag0(hatDown), 1u);
    EXPECT_EQ(hdl_GetFlag0(0x20000040), 1u) << "the hat itself is off centre";
    poll();
    EXPECT_EQ(hdl_GetFlag0(mouseButton), 0u);
    EXPECT_EQ(hdl_GetFlag0(padButton), 0u);
    EXPECT_EQ(hdl_GetFlag0(hatDown), 0u);
    const std::vector<uint32_t> pressed = drainPressQueue();
    for (uint32_t handle : {mouseButton, padButton, hatDown})
        EXPECT_EQ(std::count(pressed.begin(), pressed.end(), handle), 1) << std::hex << handle;
}

// Each direction of a hat is a control of its own that binds like a
// button; a diagonal holds both of its directions.
TEST_F(InputDevices, HatDirectionsAreControls)
{
    // The platform's own virtual pad, as a run with VRAX2_VIRTUAL_PAD has.
    if (!platform::sysinput_AttachVirtualPad(2, 4, 1))
        GTEST_SKIP() << "this SDL makes no virtual pad";
    windows_PumpMessages();
    open();
    const uint32_t up = 0x20000000 + INPUT_FIRST_HAT_DIRECTION;
    struct Case {
        Uint8 hat;
        std::vector<uint32_t> down; // up, right, down, left
    } cases[] = {
        {SDL_HAT_CENTERED, {0, 0, 0, 0}}, {SDL_HAT_UP, {1, 0, 0, 0}},       {SDL_HAT_RIGHT, {0, 1, 0, 0}},
        {SDL_HAT_DOWN, {0, 0, 1, 0}},     {SDL_HAT_LEFT, {0, 0, 0, 1}},     {SDL_HAT_RIGHTDOWN, {0, 1, 1, 0}},
        {SDL_HAT_LEFTUP, {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(platform::sysinput_SetVirtualPadHat(0, 0, c.hat), 1u);
        poll();
        std::vector<uint32_t> down;
        for (uint32_t k = 0; k < 4; ++k)
            down.push_back(hdl_GetFlag0(up + k));
        EXPECT_EQ(down, c.down) << int(c.hat);
    }
    // Its stick and buttons move the same way.
    ASSERT_EQ(platform::sysinput_SetVirtualPadAxis(0, 0, 32767), 1u);
    ASSERT_EQ(platform::sysinput_SetVirtualPadButton(0, 1, 1), 1u);
    poll();
    EXPECT_EQ(hdl_GetFlag0(0x20000000), 1u);
    EXPECT_EQ(hdl_GetFlag0(0x20000081), 1u);
    EXPECT_EQ(platform::sysinput_SetVirtualPadHat(1, 0, SDL_HAT_UP), 0u) << "no second pad";
    const char16_t* name = hdl_GetName(up + 3);
    ASSERT_NE(name, nullptr);
    EXPECT_NE(std::u16string(name).find(u" Left"), std::u16string::npos);
}
