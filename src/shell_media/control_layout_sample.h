// The sample wheel layout, beside the built-in keyboard layout: what the
// sample game folder offers and the tests drive a joystick with.
#pragma once
#include <cstdint>

struct ControlLayout;

// A layout for a wheel or joystick (the first joystick): steering on the X
// axis, throttle and brake on the two halves of the Y axis, gear changes on
// the first two buttons, force feedback on; the keys of the built-in layout
// stay bound beside them. For the sample-data builder and tests.
void ctrllayout_MakeJoystick(ControlLayout* out, const char* name);
// Saves that joystick layout as a ".RCL" file at path (its folders made as
// needed): the sample game folder's wheel layout.
bool ctrllayout_WriteJoystickFile(const char* path, const char* name);
