// The menus' pointer, kept by the input layer rather than asked of the
// system, so that a played-back recording moves it as the recorded run did:
// it starts at the display's centre and moves one display pixel per count
// of the first mouse's axis controls (the positive half minus the negative
// half, as the control table holds them), never leaving the display.
#pragma once
#include <cstdint>

// Once per menu frame, after the poll: adds the frame's counts.
void input_PointerStep();
// The position in display pixels.
void input_PointerGet(int32_t* x, int32_t* y);
// Places the pointer (clamped into the display); the window's own hidden
// pointer follows.
void input_PointerSet(int32_t x, int32_t y);
// Back to the display's centre at the next use.
void input_PointerReset();
