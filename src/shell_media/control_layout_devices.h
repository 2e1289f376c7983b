// A layout's devices: apart from the layout's own module, which reads,
// writes and evaluates layouts without touching a device, so that the
// device side can stand in a library of its own.
#pragma once
#include "shell_media/control_layout.h"

#include <cstdint>

// Lets the devices that the layout's handles name be read again.
bool ctrllayout_EnableDevices(const ControlLayout* image);
