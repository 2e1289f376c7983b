/*
 * Sends each frame to the program's frame function or, without one, straight to the flip, counting
 * successful flips.
 */
#include "renderer/frame_present.h"

#include "renderer/drender.h"
#include "renderer/snapshot.h"

namespace {
// gd_Draw2DKept reuses its kept frame only if this rose by exactly one, or not at all, since its
// last call.
uint64_t g_shown = 0;
} // namespace

uint64_t frame_ShownCount() { return g_shown; }

int frame_Present(uint32_t flags)
{
    const FrameHooks& hooks = framehooks_Get();
    if (hooks.frame)
        return int(hooks.frame(FRAME_WORK_PRESENT, flags));
    return frame_Show();
}

int32_t frame_RunActivity(Activity& activity)
{
    if (activity_Hooks().run)
        return activity_Run(activity);
    return activity_RunPlain(activity, frame_Present);
}

int frame_Show()
{
    // The one place a frame is shown: the screen pictures follow it here.
    const int flipped = drender_Flip();
    if (flipped == 1) {
        ++g_shown;
        snapshot_Presented();
    }
    return flipped;
}
