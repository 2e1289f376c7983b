// Positions and sizes laid out for a virtual 640x480 screen, scaled to the
// display in use. Anchors: 0 the left/top edge, 1 and 2 the centre (minus or
// plus half the screen), 3 and 4 the right/bottom edge (minus or plus a whole
// screen); any other anchor leaves the value alone.
#pragma once
#include <cstdint>

// Factors: horizontal, vertical, width, height; 1 until the display sets them.
extern float screen_Factors[4];
int32_t screen_ScaleX(uint32_t anchor, int32_t x);
int32_t screen_ScaleY(uint32_t anchor, int32_t y);
int32_t screen_ScaleW(int32_t width);
int32_t screen_ScaleH(int32_t height);
