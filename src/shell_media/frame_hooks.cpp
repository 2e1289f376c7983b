/*
 * Keeps the program's frame function and routes polls to it, or straight to input_Update while
 * none is set.
 */
#include "shell_media/frame_hooks.h"

#include "shell_media/input_poll.h"

namespace {

FrameHooks g_hooks;

} // namespace

void framehooks_Set(const FrameHooks* hooks) { g_hooks = hooks ? *hooks : FrameHooks{}; }

const FrameHooks& framehooks_Get() { return g_hooks; }

uint32_t framehooks_Poll(uint32_t readMode)
{
    return g_hooks.frame ? g_hooks.frame(FRAME_WORK_POLL, readMode) : input_Update(readMode);
}
