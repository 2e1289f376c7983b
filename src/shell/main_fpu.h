// The processor's rounding switch, for code that rounds in a set direction.
#pragma once
#include <cstdint>

// Rounding mode in the low two bits: 0 nearest, 1 down, 2 up, 3 toward zero.
// Returns the mode in force before.
uint32_t main_SetFpuRounding(uint32_t mode);
