/*
 * Drives the device layer with injected keyboard, mouse and text events and with virtual SDL
 * joysticks, then checks what comes out. Input takes effect at the next poll, after which the
 * tests read control state through the hdl_ accessors and take presses and characters from the
 * queues and rings. A test first calls open, since without a table the reads fail and log an
 * error. Handles use the class, device and control layout of the control table, so a plain key
 * number is a handle on the first keyboard.
 */
#include "input_fixture.h"
#include "support/log_capture.h"
#include "support/sdl_events.h"

#include <cstring>

namespace {

enum : uint32_t { KEY_ESCAPE = 1, KEY_ENTER = 28, KEY_A = 30, KEY_LEFT = 203 };

using InputDevices = InputFixture;

TEST_F(InputDevices, KeyPressGivesRawValueOnePressAndHeldEveryPoll)
{
    open();
    // Empties both queues so that the later drains return only what this test pressed.
    drainPressQueue();
    drainHeldQueue();
    inject::key(KEY_ENTER, true);
    poll();
    EXPECT_EQ(hdl_GetRaw(KEY_ENTER), 0x40000000u);
    EXPECT_EQ(hdl_GetFlag0(KEY_ENTER), 1u);
    EXPECT_EQ(hdl_GetFlag2(KEY_ENTER), 1u);
    EXPECT_EQ(hdl_GetChar(KEY_ENTER), 13);
    poll();
    poll();
    EXPECT_EQ(hdl_GetFlag2(KEY_ENTER), 0u); // went down only in the first read
    EXPECT_EQ(drainPressQueue(), std::vector<uint32_t>{KEY_ENTER});
    // The key was down in three polls, so it is queued as held three times, but as pressed only
    // once.
    EXPECT_EQ(drainHeldQueue(), (std::vector<uint32_t>{KEY_ENTER, KEY_ENTER, KEY_ENTER}));
    inject::key(KEY_ENTER, false);
    poll();
    EXPECT_EQ(hdl_GetRaw(KEY_ENTER), 0u);
    EXPECT_EQ(hdl_GetFlag0(KEY_ENTER), 0u);
    EXPECT_TRUE(drainHeldQueue().empty());
}

TEST_F(InputDevices, KeyCharactersFollowShift)
{
    open();
    // Caps Lock and Shift cancel each other for a letter, so A with both gives 'a'. Keys without a
    // character, such as the left arrow, give 0.
    struct Case {
        uint32_t key;
        uint16_t mod;
        uint16_t character;
    } cases[] = {
        {KEY_A, 0, 'a'}, {KEY_A, KMOD_LSHIFT, 'A'}, {KEY_A, KMOD_CAPS, 'A'}, {KEY_A, KMOD_CAPS | KMOD_SHIFT, 'a'},
        {2, 0, '1'},     {2, KMOD_SHIFT, '!'},      {KEY_ESCAPE, 0, 27},     {KEY_LEFT, 0, 0},
    };
    for (const Case& c : cases) {
        inject::key(c.key, true, c.mod);
        poll();
        EXPECT_EQ(hdl_GetChar(c.key), c.character) << c.key << " mod " << c.mod;
        // The release and its poll let the next case start with the key up, so its press is a new
        // one with its own modifiers.
        inject::key(c.key, false, c.mod);
        poll();
    }
}

TEST_F(InputDevices, TypedTextArrivesAsLatin1)
{
    open();
    input_CharsClear();
    input_KeyEventsClear();
    inject::key(KEY_A, true);
    // The text arrives as UTF-8: the two bytes C3 A9 become the single Latin-1 code 0xE9.
    inject::text("\xC3\xA9"); // é
    poll();
    // The text refines the key's character: the layout typed é on that key.
    EXPECT_EQ(hdl_GetChar8(KEY_A), 0xE9);
    inject::key(KEY_A, false);
    // The literal is split because a hex escape takes in all hex digits that follow, so an 'A'
    // straight after \xAC would become part of the escape.
    inject::text("z\xE2\x82\xAC"
                 "A"); // the euro sign has no Latin-1 form
    poll();
    EXPECT_EQ(input_PopChar(), 0xE9);
    EXPECT_EQ(input_PopChar(), 'z');
    EXPECT_EQ(input_PopChar(), 'A');
    EXPECT_EQ(input_PopChar(), 0);
    uint32_t kind, count;
    uint8_t code;
    // Events keep the order of input: the character é comes first, then the release, which was
    // injected before the second text.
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
    // An axis half at rest reads 1, not 0, because axes carry the lowest bit in their raw value.
    // Buttons don't, so a released one reads 0.
    EXPECT_EQ(hdl_GetRaw(0x10000100), 1u);
    // Each axis has a positive half and, 0x100 higher, a negative one. The motion of -3 lands in
    // the negative half as the magnitude 3.
    EXPECT_EQ(hdl_GetRaw(0x10000101), (3u << 24) | 1u);
    EXPECT_EQ(hdl_GetValue(0x10000101), 3.0f);
    // One wheel notch is a full deflection and counts as down.
    EXPECT_EQ(hdl_GetRaw(0x10000002), 0x40000001u);
    EXPECT_EQ(hdl_GetFlag0(0x10000002), 1u);
    poll(); // movement is per read
    EXPECT_EQ(hdl_GetRaw(0x10000000), 1u);
    EXPECT_EQ(hdl_GetRaw(0x10000080), 0x40000000u);
    // Counts go into the raw value from bit 24 up, with the magnitude limited to 64: 64 << 24 is
    // 0x40000000, which 1000 and -64 both reach.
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
    // A joystick's value is its deflection on the raw scale, 0x40000000 as a float, whereas a
    // mouse axis gives its counts.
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
    // Zero means none found yet, so the loop keeps the first joystick's id and passes over later
    // ones.
    uint32_t firstJoystick = 0;
    for (uint32_t i = 0; i < platform::sysinput_DeviceCount(); ++i)
        if (platform::sysinput_GetDevice(i, &info) && info.type == platform::SYSINPUT_DEVICE_JOYSTICK && !firstJoystick)
            firstJoystick = info.id;
    ASSERT_NE(firstJoystick, 0u);
    // The failure has to be set up before open, which is when the devices are created.
    platform::sysinput_FailOpenOfDevice(firstJoystick);
    LogCapture log;
    open();
    EXPECT_TRUE(log.contains("Couldn't create device"));
    ASSERT_EQ(table->joystickCount, 1u);
    // The second joystick is now joystick 0 and reads its own axes.
    SDL_JoystickSetVirtualAxis(joystick(1), 0, 32767);
    poll();
    EXPECT_EQ(hdl_GetRaw(0x20000000), 0x40000001u);
    // The failed device takes up no index, so with one joystick left there is no second one to
    // find.
    EXPECT_EQ(hdl_GetDevice(0x20001000), nullptr);
}

TEST_F(InputDevices, PluggingIsNoticedAndAnUnpluggedWheelLetsGo)
{
    virtualJoysticks.push_back(attachJoystick(2, 1, 0));
    open();
    EXPECT_EQ(di_DevicesChanged(), 0u);
    SDL_JoystickSetVirtualButton(joystick(0), 0, SDL_PRESSED);
    poll();
    ASSERT_EQ(hdl_GetFlag0(0x20000080), 1u);
    SDL_JoystickDetachVirtual(virtualJoysticks.back());
    virtualJoysticks.pop_back();
    poll();
    EXPECT_EQ(di_DevicesChanged(), 1u);
    // The button was never released by an event; losing the device is what clears its down flag.
    EXPECT_EQ(hdl_GetFlag0(0x20000080), 0u);
    di_Close(table);
    virtualJoysticks.push_back(attachJoystick(3, 2, 0));
    LogCapture log;
    open(); // the new wheel takes the first joystick's place
    EXPECT_FALSE(log.contains("Couldn't"));
    EXPECT_EQ(di_DevicesChanged(), 0u);
    EXPECT_EQ(table->joystickCount, 1u);
    // The first joystick had two axes, so this handle resolves only if the table was rebuilt from
    // the new device.
    EXPECT_NE(hdl_GetControl(0x20000002), nullptr); // its third axis
}

TEST_F(InputDevices, ClassMaskAndSkippedDevices)
{
    open(1); // keyboards only
    EXPECT_EQ(table->keyboardCount, 1u);
    EXPECT_EQ(table->mouseCount, 0u);
    EXPECT_EQ(hdl_GetControl(0x10000080), nullptr);
    di_DevicesDisable();
    inject::key(KEY_A, true);
    poll();
    EXPECT_EQ(hdl_GetRaw(KEY_A), 0u);
    // A handle of any control selects its whole device. The key is still held, so the next poll
    // reports it without a new press event.
    di_DeviceEnable(KEY_A);
    poll();
    EXPECT_EQ(hdl_GetRaw(KEY_A), 0x40000000u);
    uint32_t n = 0;
    // The lambda captures nothing, so the counter travels through the context pointer. Returning 1
    // lets the walk go on to the next control.
    di_ForEachControl(
        [](void* c, InputControl*) -> uint32_t {
            ++*static_cast<uint32_t*>(c);
            return 1;
        },
        &n);
    EXPECT_GT(n, 100u);
}

TEST_F(InputDevices, NoTableIsReported)
{
    LogCapture log;
    EXPECT_EQ(di_ReadDevices(), 0u);
    EXPECT_EQ(di_DevicesEnable(), 0u);
    // Both calls above return 0, and each logs the message once.
    EXPECT_EQ(log.count("No input handler activated"), 2);
    EXPECT_EQ(di_Close(nullptr), 0u);
    EXPECT_TRUE(log.contains("NULL pointer passed to function"));
}

} // namespace
