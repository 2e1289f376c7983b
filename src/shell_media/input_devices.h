// Finds every keyboard, mouse and joystick (wheels and pedals are joysticks)
// through the platform input service, builds the control table with one record
// per key, button, axis half and hat, and reads all devices into it per poll.
#pragma once
#include "shell/control_table.h"

#include <cstdint>

using ControlFn = bool (*)(void* context, InputControl* control);

// classMask: bit 0 keyboards, bit 1 mice, bit 2 joysticks. The new table is
// installed as the current one; null on failure.
ControlTable* di_Open(void* owner, uint32_t classMask);
uint32_t di_Close(ControlTable* table);
uint32_t di_ReadDevices();
// Stores one reading; keyboardState non-null for keys (their character is
// looked up while they are down).
void di_ControlUpdate(InputControl* control, uint32_t raw, float value, const uint8_t* keyboardState);
// Every control of every device not skipped: device order, then axes, buttons,
// hats. Stops with 0 when the callback returns false.
uint32_t di_ForEachControl(ControlFn callback, void* context);
// Re-applies every control's stored reading without reading a device.
bool di_RefreshControls();
uint32_t di_DevicesDisable();
uint32_t di_DevicesEnable();
bool di_DeviceDisable(uint32_t handle);
bool di_DeviceEnable(uint32_t handle);

// Whether joysticks were plugged in or out since the table was opened: the
// table keeps its devices (handles stay valid), a caller may open it again
// between races to take new ones in. Unplugged devices read as let go.
bool di_DevicesChanged();

// Raw value of a relative axis (mouse) count: the count is capped at 64 and
// scaled so that 64 is full deflection.
uint32_t di_RelativeAxisRaw(int64_t count);
