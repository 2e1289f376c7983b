/*
 * Computes screen rectangles and scales for one, two or four VIEW records and remembers which
 * record is active. Each Init call clears the caller's records and hands them to the matching Set
 * call, which reads the screen size and writes through the shared layout helper. Activation keeps
 * the caller's pointer, not a copy, so an active record must stay in place until it is
 * deactivated, replaced or exited.
 */
#include "renderer/view.h"

#include "foundation/error_reporter.h"
#include "renderer/drender.h"
#include "shell/system_screen.h"

#include <cstring>

namespace {

VIEW* g_active = nullptr;

void layout(VIEW& v, uint32_t number, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom, float sx, float sy,
            float sx2, float sy2)
{
    v.number = number;
    v.left = left;
    v.top = top;
    v.right = right;
    v.bottom = bottom;
    v.scaleX = sx;
    v.scaleY = sy;
    v.scaleX2 = sx2;
    v.scaleY2 = sy2;
}

bool screenSize(uint32_t* w, uint32_t* h)
{
    DRENDER_SCREEN screen;
    if (!drender_GetScreen(&screen)) {
        LOG_TRACE();
        return false;
    }
    *w = screen.width;
    *h = screen.height;
    return true;
}

// Runs before the layout, so when no screen is found the records hold an empty rectangle and
// scales of 1 instead of stale values.
void clear(VIEW* view, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        view[i] = VIEW{};
        view[i].scaleX = view[i].scaleY = view[i].scaleX2 = view[i].scaleY2 = 1.0f;
    }
}

} // namespace

bool view_SetPlatform(VIEW* view)
{
    uint32_t w, h;
    if (!view || !screenSize(&w, &h))
        return false;
    const float sx = float(w) / 320.0f, sy = float(h) / 240.0f;
    layout(*view, 0, 0, 0, w, h, sx, sy, sx, sy);
    return true;
}

bool view_SetPlatformSplit2(VIEW* views)
{
    uint32_t w, h;
    if (!views || !screenSize(&w, &h))
        return false;
    // On a 640 x 480 screen sx is 2, sy 1 and sy2 2: the first pair measures against 320 x 480,
    // the second against 320 x 240.
    const float sx = float(w) / 320.0f, sy = float(h) / 480.0f, sy2 = 2.0f * float(h) / 480.0f;
    layout(views[0], 1, 0, 0, w, h / 2, sx, sy, sx, sy2);
    // Both halves share the edge h / 2, so an odd height leaves no gap: 481 rows split into 240
    // and 241.
    layout(views[1], 2, 0, h / 2, w, h, sx, sy, sx, sy2);
    return true;
}

bool view_SetPlatformSplit4(VIEW* views)
{
    uint32_t w, h;
    if (!views || !screenSize(&w, &h))
        return false;
    const float sx = float(w) / 640.0f, sy = float(h) / 480.0f;
    layout(views[0], 1, 0, 0, w / 2, h / 2, sx, sy, sx, sy);
    layout(views[1], 2, w / 2, 0, w, h / 2, sx, sy, sx, sy);
    layout(views[2], 3, 0, h / 2, w / 2, h, sx, sy, sx, sy);
    layout(views[3], 4, w / 2, h / 2, w, h, sx, sy, sx, sy);
    return true;
}

int view_ExitPlatform(VIEW*) { return 1; }
int view_ActivatePlatform(VIEW*) { return 1; }
int view_DeactivatePlatform(VIEW*) { return 1; }
int view_GetInfoPlatform(VIEW*) { return 1; }

int view_Init(VIEW* view)
{
    if (!view) {
        LOG_NULL_ARG();
        return 0;
    }
    clear(view, 1);
    return view_SetPlatform(view);
}

int view_InitSplit2(VIEW* views)
{
    if (!views) {
        LOG_NULL_ARG();
        return 0;
    }
    clear(views, 2);
    return view_SetPlatformSplit2(views);
}

int view_InitSplit4(VIEW* views)
{
    if (!views) {
        LOG_NULL_ARG();
        return 0;
    }
    clear(views, 4);
    return view_SetPlatformSplit4(views);
}

int view_Activate(VIEW* view)
{
    if (!view) {
        LOG_NULL_ARG();
        return 0;
    }
    // The platform deactivation comes before the new activation, even when the same view is
    // activated again.
    if (g_active)
        view_Deactivate();
    g_active = view;
    int result = 1;
    if (!view_ActivatePlatform(view)) {
        LOG_WARNING("Couldn't activate view");
        result = 0;
    }
    // Set even after a platform refusal, since the view stays active then too.
    sys_LayoutWidth = 320;
    sys_LayoutHeight = 240;
    return result;
}

int view_Deactivate()
{
    if (!g_active) {
        LOG_WARNING("No view to deactivate");
        return 1;
    }
    if (!view_DeactivatePlatform(g_active))
        LOG_WARNING("Couldn't deactivate view");
    g_active = nullptr;
    return 1;
}

VIEW* view_GetActive()
{
    if (g_active && !view_GetInfoPlatform(g_active))
        LOG_WARNING("Couldn't get active view information from platform");
    return g_active;
}

int view_Exit(VIEW* view)
{
    if (!view) {
        LOG_NULL_ARG();
        return 0;
    }
    // Called before the record is cleared, so the platform side still gets its contents.
    const int result = view_ExitPlatform(view);
    // An exited view can no longer be the active one.
    if (g_active == view)
        g_active = nullptr;
    *view = VIEW{};
    return result;
}
