/*
 * Checks how control handles resolve through a hand-built table, what the accessors return for
 * good and bad handles, and how the handle queues and input rings behave when full or empty.
 * SmallTable registers its table with hdl_SetTable on construction and withdraws it on
 * destruction, so the hdl_ calls take no table argument and work on shared state. The ring tests
 * need no table, but their rings are shared too, so each test clears its ring first.
 */
#include "shell/control_table.h"
#include "shell/input_rings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One keyboard with two keys and one mouse with an axis pair and a button,
// laid out as the device layer builds them.
struct SmallTable {
    ControlTable table{};
    InputDevice devices[2]{};
    InputControl keys[2]{};
    InputControl mouse[3]{};

    SmallTable()
    {
        // Zero is a valid control index, so a zeroed map would send every handle of the device to
        // its first control. An entry must hold INPUT_NO_CONTROL until a control claims it.
        for (InputDevice& d : devices)
            for (uint16_t& m : d.map)
                m = INPUT_NO_CONTROL;
        table.keyboardCount = 1;
        table.mouseCount = 1;
        // Keyboards come first in the array and mice follow, so with keyboardCount 1 the first
        // mouse is devices[1].
        table.devices = devices;
        devices[0].buttonCount = 2;
        devices[0].controls = keys;
        keys[0] = control(28, CONTROL_PUSH_BUTTON);
        keys[1] = control(30, CONTROL_PUSH_BUTTON);
        // This character fits in eight bits and the next one doesn't: hdl_GetChar8 gives 0x00E9
        // for key 28 but 0 for key 30.
        keys[0].character = 0x00E9;
        keys[1].character = 0x0410;
        devices[0].map[28] = 0;
        devices[0].map[30] = 1;
        devices[1].axisCount = 2;
        devices[1].buttonCount = 1;
        devices[1].controls = mouse;
        mouse[0] = control(0x10000000, CONTROL_RELATIVE_AXIS);
        mouse[1] = control(0x10000100, CONTROL_RELATIVE_AXIS);
        mouse[2] = control(0x10000080, CONTROL_PUSH_BUTTON);
        // The map is indexed by the low part of the handle: 0x10000100 leaves 0x100, so map[256]
        // leads to mouse[1].
        devices[1].map[0] = 0;
        devices[1].map[256] = 1;
        devices[1].map[128] = 2;
        std::memcpy(devices[1].name, u"Mouse", sizeof(u"Mouse"));
        std::memcpy(mouse[2].name, u"Button 0", sizeof(u"Button 0"));
        hdl_SetTable(&table);
    }
    // The registered table lives in this object, so it must be withdrawn before the object goes
    // away.
    ~SmallTable() { hdl_SetTable(nullptr); }

    static InputControl control(uint32_t handle, uint8_t kind)
    {
        InputControl c{};
        c.handle = handle;
        c.kind = kind;
        return c;
    }
};

TEST(ControlTable, ResolvesHandlesByClassIndexAndMap)
{
    SmallTable t;
    // In 0x10001080 the leading 1 selects the mice, the 1 at bit 12 the second mouse, and 0x80 the
    // map entry.
    struct Case {
        uint32_t handle;
        const InputControl* expected;
    } cases[] = {
        {28, &t.keys[0]},           {30, &t.keys[1]}, {29, nullptr}, // key without a control
        {0x00001000 | 28, nullptr},                                  // second keyboard: there is none
        {0x10000080, &t.mouse[2]},                                   // first button of the first mouse
        {0x10000100, &t.mouse[1]},                                   // negative half of the X axis
        {0x10001080, nullptr},                                       // second mouse
        {0x20000000, nullptr},                                       // no joystick
        {0x30000000 | 28, nullptr},                                  // class 3 is no class
        {0xF0000000 | 28, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hdl_GetControl(c.handle), c.expected) << std::hex << c.handle;
    EXPECT_EQ(hdl_GetDevice(0x10000080), &t.devices[1]);
}

TEST(ControlTable, AccessorsGiveZeroForInvalidHandles)
{
    SmallTable t;
    t.keys[0].raw = INPUT_FULL;
    t.keys[0].flags = CONTROL_DOWN | CONTROL_WAS_DOWN | CONTROL_WENT_DOWN;
    t.mouse[0].value = 12.0f;
    EXPECT_EQ(hdl_GetRaw(28), INPUT_FULL);
    EXPECT_EQ(hdl_GetRawIfWentDown(28), INPUT_FULL);
    EXPECT_EQ(hdl_GetFlag0(28), 1u);
    EXPECT_EQ(hdl_GetFlag2(28), 1u);
    // The raw value stays INPUT_FULL, so the 0 below comes from the cleared flag alone.
    t.keys[0].flags &= static_cast<uint8_t>(~CONTROL_WENT_DOWN);
    EXPECT_EQ(hdl_GetRawIfWentDown(28), 0u);
    EXPECT_EQ(hdl_GetValue(0x10000000), 12.0f);
    EXPECT_EQ(hdl_IsAxis(0x10000000), 1u);
    EXPECT_EQ(hdl_IsAxis(0x10000080), 0u);
    EXPECT_EQ(hdl_GetChar8(28), 0x00E9);
    EXPECT_EQ(hdl_GetChar8(30), 0);
    EXPECT_EQ(hdl_GetChar(30), 0x0410);
    // These fail at different steps: key 29 has no control, class 3 doesn't exist, and there is no
    // second mouse.
    for (uint32_t bad : {29u, 0x30000000u, 0x10001080u}) {
        EXPECT_EQ(hdl_GetRaw(bad), 0u);
        EXPECT_EQ(hdl_GetValue(bad), 0.0f);
        EXPECT_EQ(hdl_GetKind(bad), 0u);
        EXPECT_EQ(hdl_GetName(bad), nullptr);
    }
    EXPECT_EQ(std::u16string(hdl_GetName(0x10000080)), u"Mouse Button 0");
}

TEST(ControlTable, QueuesHold255AndDropTheRest)
{
    SmallTable t;
    for (uint32_t i = 0; i < 256; ++i)
        hdl_QueuePush(i + 1);
    for (uint32_t i = 0; i < 255; ++i)
        ASSERT_EQ(hdl_QueuePop(), i + 1);
    EXPECT_EQ(hdl_QueuePop(), HDL_QUEUE_EMPTY); // the 256th was dropped
    // Indexes wrap: after the pops there is room again.
    EXPECT_TRUE(hdl_HeldQueuePush(7));
    EXPECT_EQ(hdl_HeldQueuePop(), 7u);
    EXPECT_EQ(hdl_HeldQueuePop(), HDL_QUEUE_EMPTY);
    hdl_QueuePush(5);
    hdl_QueueClear();
    EXPECT_EQ(hdl_QueuePop(), HDL_QUEUE_EMPTY);
}

TEST(ControlTable, WithoutATableNothingHappens)
{
    // A pop returns HDL_QUEUE_EMPTY for a missing table as well as for an empty queue, so its
    // result can't tell the two apart.
    hdl_SetTable(nullptr);
    EXPECT_FALSE(hdl_QueuePush(1));
    EXPECT_EQ(hdl_QueuePop(), HDL_QUEUE_EMPTY);
    EXPECT_EQ(hdl_HeldQueuePop(), HDL_QUEUE_EMPTY);
    EXPECT_EQ(hdl_GetControl(28), nullptr);
}

TEST(InputRings, CharacterRingHolds255)
{
    input_CharsClear();
    EXPECT_EQ(input_PopChar(), 0);
    for (int i = 0; i < 255; ++i)
        ASSERT_TRUE(input_PushChar(static_cast<uint8_t>('a' + i % 26)));
    // A full ring refuses the new character and keeps the old ones. One pop frees one slot, and
    // '!' then waits behind the 254 characters that remain.
    EXPECT_FALSE(input_PushChar('!'));
    EXPECT_EQ(input_PopChar(), 'a');
    EXPECT_TRUE(input_PushChar('!'));
    for (int i = 1; i < 255; ++i)
        ASSERT_EQ(input_PopChar(), static_cast<uint8_t>('a' + i % 26));
    EXPECT_EQ(input_PopChar(), '!');
    EXPECT_EQ(input_PopChar(), 0);
}

TEST(InputRings, KeyEventRing)
{
    input_KeyEventsClear();
    uint32_t kind = 9, count = 9;
    uint8_t code = 9;
    EXPECT_EQ(input_PopKeyEvent(&kind, &count, &code), 0u);
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(input_PushKeyEvent(KEY_EVENT_CHAR, 1, static_cast<uint8_t>(i)), 1u);
    EXPECT_EQ(input_PushKeyEvent(KEY_EVENT_RELEASE, 0, 'X'), 0u);
    // A null output pointer makes the pop fail without consuming an event: the next pop still
    // delivers the first one, whose code is 0.
    EXPECT_EQ(input_PopKeyEvent(nullptr, &count, &code), 0u);
    ASSERT_EQ(input_PopKeyEvent(&kind, &count, &code), 1u);
    EXPECT_EQ(kind, KEY_EVENT_CHAR);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(code, 0);
    input_KeyEventsClear();
    EXPECT_EQ(input_PopKeyEvent(&kind, &count, &code), 0u);
}

} // namespace
