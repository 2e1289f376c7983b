/*
 * Moves a position to its anchor's origin, multiplies it by one of four shared factors and cuts
 * the fraction toward zero; sizes have no anchor and are only multiplied.
 */
#include "foundation/screen_scale.h"

float screen_Factors[4] = {1.0f, 1.0f, 1.0f, 1.0f};

namespace {
int32_t scale(uint32_t anchor, int32_t v, int32_t half, int32_t full, float factor)
{
    switch (anchor) {
    case 0: return int32_t(float(v) * factor);
    case 1: return int32_t(float(v - half) * factor);
    case 2: return int32_t(float(v + half) * factor);
    // With a factor of 2, 630 becomes (630 - 640) * 2 = -20.
    case 3: return int32_t(float(v - full) * factor);
    case 4: return int32_t(float(v + full) * factor);
    default: return v;
    }
}
} // namespace

int32_t screen_ScaleX(uint32_t anchor, int32_t x) { return scale(anchor, x, 320, 640, screen_Factors[0]); }
int32_t screen_ScaleY(uint32_t anchor, int32_t y) { return scale(anchor, y, 240, 480, screen_Factors[1]); }
int32_t screen_ScaleW(int32_t width) { return int32_t(float(width) * screen_Factors[2]); }
int32_t screen_ScaleH(int32_t height) { return int32_t(float(height) * screen_Factors[3]); }
