#include "renderer/frame_present.h"

#include "renderer/drender.h"

int frame_Present(uint32_t flags)
{
    const FrameHooks& hooks = frame_Hooks();
    if (hooks.frame)
        return int(hooks.frame(FRAME_WORK_PRESENT, flags));
    return frame_Show();
}

int frame_Show() { return drender_Flip(); }
