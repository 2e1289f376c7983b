// Keyboard, mouse and joysticks on SDL2, shaped like the device model the game
// reads: a list of devices, each with typed objects (axes, buttons, hats) at
// fixed offsets inside a state block that one read fills.
//
// Keys use the classic PC set-1 scan-code numbering (Escape 1, Enter 28, arrow
// keys 200/208/203/205, ...). Device state blocks:
//   keyboard  256 bytes: one byte per scan code, 0x80 while down;
//   mouse      16 bytes: i32 x, y, wheel movement since the last read (wheel in
//                        steps of 120 per notch), then 4 button bytes (0x80 down);
//   joystick  272 bytes: i32 axes at 0..28 (x, y, z, rx, ry, rz, slider 0, 1) in
//                        the range -0x40000000..0x40000000, u32 hats at 32..44 in
//                        hundredths of degrees clockwise from up (0xFFFFFFFF
//                        centred), 128 button bytes at 48 (0x80 down).
// Events reach this module through the window's pump (window.h). Keys and
// buttons (hats too, by direction) are read from their events: a press that
// came and went since the previous read still reads as down in this one, and
// a key pressed twice reads down, up, down over the reads, so no press is lost
// however short (the keyboard's own repeat is no press).
#pragma once
#include <cstdint>

namespace platform {

enum : uint32_t {
    SYSINPUT_DEVICE_MOUSE = 2,
    SYSINPUT_DEVICE_KEYBOARD = 3,
    SYSINPUT_DEVICE_JOYSTICK = 4,

    SYSINPUT_KEYBOARD_STATE_SIZE = 256,
    SYSINPUT_MOUSE_STATE_SIZE = 16,
    SYSINPUT_JOYSTICK_STATE_SIZE = 272,

    SYSINPUT_JOYSTICK_AXES = 8,
    SYSINPUT_JOYSTICK_HATS = 4,
    SYSINPUT_JOYSTICK_BUTTONS = 128,
    SYSINPUT_JOYSTICK_HAT_OFFSET = 32,
    SYSINPUT_JOYSTICK_BUTTON_OFFSET = 48,
    SYSINPUT_MOUSE_BUTTONS = 4,
    SYSINPUT_MOUSE_BUTTON_OFFSET = 12,

    // Axis full deflection, both directions.
    SYSINPUT_AXIS_FULL = 0x40000000,
    SYSINPUT_HAT_CENTRED = 0xFFFFFFFFu,
    SYSINPUT_WHEEL_STEP = 120,
};

// Object kinds, the same numbers the control records use.
enum : uint32_t {
    SYSINPUT_ABSOLUTE_AXIS = 1,
    SYSINPUT_RELATIVE_AXIS = 2,
    SYSINPUT_PUSH_BUTTON = 3,
    SYSINPUT_TOGGLE_BUTTON = 4,
    SYSINPUT_HAT = 5,
};

enum : uint32_t { SYSINPUT_NAME_SIZE = 64 };

struct SysInputDeviceInfo {
    uint32_t type;                 // SYSINPUT_DEVICE_*
    uint32_t id;                   // stable for the session; 0 is never used
    uint32_t hasForceFeedback;     // 1 when the device can play effects
    char name[SYSINPUT_NAME_SIZE]; // UTF-8
};

struct SysInputObject {
    uint32_t kind;                 // SYSINPUT_ABSOLUTE_AXIS ...
    uint32_t instance;             // scan code for keys, else 0-based per kind
    uint32_t offset;               // byte offset in the device's state block
    char name[SYSINPUT_NAME_SIZE]; // UTF-8
};

using SysInputObjectFn = bool (*)(void* context, const SysInputObject* object);

// Starts the joystick and event subsystems and lists the devices: the keyboard,
// the mouse, then every joystick. Joysticks plugged in later join the list when
// the pump sees them. True on success.
bool sysinput_Open();
void sysinput_Close();
bool sysinput_IsOpen();

// Devices plugged in, in list order; 0 when the index is beyond the list.
uint32_t sysinput_DeviceCount();
bool sysinput_GetDevice(uint32_t index, SysInputDeviceInfo* info);
// Counts joysticks added or removed since the open, so callers can rebuild.
uint32_t sysinput_DeviceListChanges();

// Opens a listed device for reading (true), false when it cannot be opened.
bool sysinput_OpenDevice(uint32_t id);
bool sysinput_CloseDevice(uint32_t id);
// Calls back once per object; false from the callback stops. True when all ran.
bool sysinput_EnumObjects(uint32_t id, SysInputObjectFn callback, void* context);
// Fills the device's state block; false when the device is gone or size is short.
// A mouse read hands over the movement since the previous read; every read
// hands over the presses owed since the previous one (see above).
bool sysinput_ReadState(uint32_t id, void* state, uint32_t size);

// The character a key gives under the modifiers held when it went down
// (Latin-1, 0 when none).
uint16_t sysinput_KeyCharacter(uint32_t scanCode);
// The key's own character as printed on it (letters upper case), as key-up
// events report it; 0 for keys without one.
uint16_t sysinput_KeyLabel(uint32_t scanCode);
// Scan code of an SDL scancode, 0 when the key has none.
uint32_t sysinput_ScanCodeFromSdl(int sdlScancode);
// SDL scancode of a scan code (for injecting key events in tests).
int sysinput_SdlFromScanCode(uint32_t scanCode);

// UTF-8 text to Latin-1: code points above 0xFF are dropped. Writes at most
// capacity bytes (no terminator) and returns how many.
uint32_t sysinput_Utf8ToLatin1(const char* text, uint8_t* out, uint32_t capacity);

// A pad that exists only in this process (SDL's virtual joystick), for runs
// and tests without one plugged in: it joins the list like a plugged-in pad.
// With VRAX2_VIRTUAL_PAD set (to anything), sysinput_Open attaches one of
// 2 axes, 4 buttons and 1 hat first. Returns true, or false where the SDL in use
// cannot make one.
bool sysinput_AttachVirtualPad(uint32_t axes, uint32_t buttons, uint32_t hats);
// Moves the controls of the n-th virtual pad (0-based): an axis in SDL's
// range (-32768..32767), a button (1 down, 0 up), a hat (SDL_HAT_* bits).
// 0 when there is no such pad or control.
uint32_t sysinput_SetVirtualPadAxis(uint32_t pad, uint32_t axis, int32_t value);
uint32_t sysinput_SetVirtualPadButton(uint32_t pad, uint32_t button, uint32_t down);
uint32_t sysinput_SetVirtualPadHat(uint32_t pad, uint32_t hat, uint32_t bits);
// Detaches every virtual pad made here.
void sysinput_DetachVirtualPads();

// Puts a mouse event on the system's event queue as a person's mouse would:
// the window's next pump takes it like a real one (its button latch, its
// motion scaled to the frame). Button by state-block index (0 left, 1 right,
// 2 middle, 3 fourth); motion in window pixels. False when the events are not
// running or the button has no index.
bool sysinput_PostMouseButton(uint32_t button, uint32_t down);
bool sysinput_PostMouseMotion(int32_t dx, int32_t dy);

// Test hook: the next open of this device id fails (0: none).
void sysinput_FailOpenOfDevice(uint32_t id);

} // namespace platform
