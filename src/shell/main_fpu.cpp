/*
 * Sets and reads the floating-point rounding mode through one table indexed by the two-bit mode
 * number.
 */
#include "shell/main_fpu.h"

#include <cfenv>

uint32_t main_SetFpuRounding(uint32_t mode)
{
    static const int modes[4] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
    int current = std::fegetround();
    // Stays 0 when the current mode matches no table entry.
    uint32_t previous = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (modes[i] == current)
            previous = i;
    std::fesetround(modes[mode & 3]);
    return previous;
}
