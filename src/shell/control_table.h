// Every physical input (key, mouse axis or button, joystick axis, button or hat)
// is one control record, named everywhere by a 32-bit input handle:
//   bits 28-31 device class (0 keyboard, 1 mouse, 2 joystick),
//   bits 12-26 device index within its class, bits 0-8 sub-index.
// Besides the devices the table holds the press queue (controls that went
// down, in order) and the held queue (controls that are down, once per read).
#pragma once
#include <cstdint>

enum : uint32_t {
    INPUT_CLASS_KEYBOARD = 0,
    INPUT_CLASS_MOUSE = 1,
    INPUT_CLASS_JOYSTICK = 2,

    INPUT_FULL = 0x40000000,       // full deflection of a control value
    INPUT_DOWN_LEVEL = 0x3C000000, // a control counts as down above this
    INPUT_ANALOG_BIT = 1,

    INPUT_QUEUE_SIZE = 256,
    INPUT_MAP_SIZE = 512,
    INPUT_NO_CONTROL = 65535,
    INPUT_NAME_CHARS = 32,
    INPUT_FULL_NAME_CHARS = 96,
    INPUT_NEGATIVE_HALF = 256, // sub-index offset of an axis's negative half
    INPUT_FIRST_BUTTON = 128,  // button sub-indexes on devices with axes
    INPUT_FIRST_HAT = 64,
    // A hat's four directions (up, right, down, left) are controls of their
    // own, so that each binds like a button: 320 + 4 * hat + direction.
    INPUT_FIRST_HAT_DIRECTION = 320,
    INPUT_HAT_DIRECTIONS = 4,
};

// Control flags.
enum : uint8_t {
    CONTROL_DOWN = 0x01,
    CONTROL_WAS_DOWN = 0x02,
    CONTROL_WENT_DOWN = 0x04,
    CONTROL_FORCE_FEEDBACK = 0x40,
    CONTROL_NEGATIVE_HALF = 0x80,
};

// Control kinds.
enum : uint8_t {
    CONTROL_ABSOLUTE_AXIS = 1,
    CONTROL_RELATIVE_AXIS = 2,
    CONTROL_PUSH_BUTTON = 3,
    CONTROL_TOGGLE_BUTTON = 4,
    CONTROL_HAT = 5,
};

// Device flags.
enum : uint32_t {
    DEVICE_FORCE_FEEDBACK = 0x1,
    DEVICE_SKIP = 0x2,
};

struct InputControl {
    char16_t name[INPUT_NAME_CHARS];
    uint32_t raw; // analog samples have bit 0 set; full deflection INPUT_FULL
    float value;  // axis position, sign of the half folded away; 0 for buttons
    uint32_t handle;
    uint32_t dataOffset; // in the device's state block
    uint16_t character;  // for keys: what the key types while down
    uint8_t flags;
    uint8_t kind;
};

struct InputDevice {
    char16_t name[INPUT_NAME_CHARS];
    uint32_t type;      // low byte 2 mouse, 3 keyboard, 4 joystick
    uint32_t axisCount; // two controls per axis
    uint32_t buttonCount;
    uint32_t hatCount;
    InputControl* controls;       // axes, then buttons, then hats
    uint16_t map[INPUT_MAP_SIZE]; // sub-index -> control index
    uint32_t flags;
    uint32_t platformId; // the platform input service's device id
};

struct ControlTable {
    uint32_t keyboardCount;
    uint32_t mouseCount;
    uint32_t joystickCount;
    InputDevice* devices; // keyboards, then mice, then joysticks
    uint32_t addIndex;    // while devices are being added
    uint32_t addHandleBase;
    uint32_t classMask; // bit 0 keyboards, bit 1 mice, bit 2 joysticks
    uint32_t queueRead;
    uint32_t queueWrite;
    uint32_t queue[INPUT_QUEUE_SIZE];
    uint32_t heldRead;
    uint32_t heldWrite;
    uint32_t held[INPUT_QUEUE_SIZE];
};

inline uint32_t hdl_Make(uint32_t deviceClass, uint32_t index, uint32_t subIndex)
{
    return deviceClass << 28 | (index & 0x7FFF) << 12 | (subIndex & 0x1FF);
}

InputDevice* hdl_GetDevice(uint32_t handle);
InputControl* hdl_GetControl(uint32_t handle);
uint32_t hdl_SetTable(ControlTable* table);
ControlTable* hdl_GetTable();

uint32_t hdl_GetFlag0(uint32_t handle);
uint32_t hdl_GetFlag2(uint32_t handle);
uint32_t hdl_GetRaw(uint32_t handle);
uint32_t hdl_GetRawIfWentDown(uint32_t handle);
float hdl_GetValue(uint32_t handle);
uint16_t hdl_GetChar(uint32_t handle);
uint16_t hdl_GetChar8(uint32_t handle);
uint32_t hdl_GetKind(uint32_t handle);
uint32_t hdl_IsAxis(uint32_t handle);
uint32_t hdl_HasForceFeedback(uint32_t handle);
// Device name, a blank and the control name in one shared buffer that the next
// call overwrites; null for an invalid handle.
const char16_t* hdl_GetName(uint32_t handle);

// False when the queue is full (the handle is dropped) or without a table.
bool hdl_QueuePush(uint32_t handle);
bool hdl_HeldQueuePush(uint32_t handle);
// The oldest handle, or 0xFFFFFFFF (-1) when empty or without a table.
uint32_t hdl_QueuePop();
uint32_t hdl_HeldQueuePop();
bool hdl_QueueClear();
bool hdl_HeldQueueClear();

enum : uint32_t { HDL_QUEUE_EMPTY = 0xFFFFFFFFu };
