/*
 * Connects the movie player to the device layer through one constant table of functions; a
 * successful lock must be followed by the table's unlock.
 */
#include "renderer/intro_display.h"

#include "renderer/drender.h"

namespace {

int lockBackBuffer(IntroPicture* picture)
{
    DRENDER_SCREEN s{};
    if (!drender_LockBackBuffer(&s))
        return 0;
    *picture = IntroPicture{s.pixels,    s.pitch,    s.width,    s.height,     s.bitDepth, s.redBits,
                            s.greenBits, s.blueBits, s.redShift, s.greenShift, s.blueShift};
    return 1;
}

// Both clears run before their results are combined, so a failed front clear does not skip the
// back.
int clearBuffers()
{
    int front = drender_ClearFrontBuffer(nullptr, 0);
    int back = drender_ClearBackBuffer(nullptr, 0);
    return front && back;
}

const IntroDisplay kDisplay = {lockBackBuffer, drender_UnlockBackBuffer, clearBuffers};

} // namespace

const IntroDisplay* drender_IntroDisplay() { return &kDisplay; }
