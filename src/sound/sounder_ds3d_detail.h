// What the 3-D back ends' tests change: the rate the A3D back ends open
// their device at (0: the usual 44100 Hz). At a rate without head-related
// filtering the device stands for an A3D driver that is not current.
#pragma once
#include <cstdint>

void a3d_SetDeviceRate(uint32_t rate);
