#include "shell/menu_pointer.h"

#include "platform_media/window.h"
#include "shell/control_table.h"
#include "shell/system_screen.h"

#include <cmath>

namespace {

// The first mouse's two axes and their negative halves.
const uint32_t kMouseX = hdl_Make(INPUT_CLASS_MOUSE, 0, 0), kMouseY = hdl_Make(INPUT_CLASS_MOUSE, 0, 1);
const uint32_t kMouseXNegative = hdl_Make(INPUT_CLASS_MOUSE, 0, INPUT_NEGATIVE_HALF);
const uint32_t kMouseYNegative = hdl_Make(INPUT_CLASS_MOUSE, 0, INPUT_NEGATIVE_HALF + 1);

struct Pointer {
    bool placed = false;
    uint32_t width = 0, height = 0; // the display the position belongs to
    int32_t x = 0, y = 0;
};
Pointer g;

int32_t clampTo(int64_t v, uint32_t size)
{
    if (size == 0 || v < 0)
        return 0;
    return v >= int64_t(size) ? int32_t(size - 1) : int32_t(v);
}

// Centred on the first use and whenever the display changed size.
void follow()
{
    if (g.placed && g.width == sys_ScreenWidth && g.height == sys_ScreenHeight)
        return;
    g.placed = true;
    g.width = sys_ScreenWidth;
    g.height = sys_ScreenHeight;
    g.x = int32_t(g.width / 2);
    g.y = int32_t(g.height / 2);
}

// A count of an axis half; the values are whole counts, but a recording
// could hold anything.
int64_t counts(uint32_t positive, uint32_t negative)
{
    const double v = double(hdl_GetValue(positive)) - double(hdl_GetValue(negative));
    if (!std::isfinite(v))
        return 0;
    return int64_t(std::fmax(std::fmin(v, 1e9), -1e9));
}

} // namespace

void input_PointerStep()
{
    follow();
    g.x = clampTo(int64_t(g.x) + counts(kMouseX, kMouseXNegative), g.width);
    g.y = clampTo(int64_t(g.y) + counts(kMouseY, kMouseYNegative), g.height);
}

void input_PointerGet(int32_t* x, int32_t* y)
{
    follow();
    if (x)
        *x = g.x;
    if (y)
        *y = g.y;
}

void input_PointerSet(int32_t x, int32_t y)
{
    follow();
    g.x = clampTo(x, g.width);
    g.y = clampTo(y, g.height);
    platform::window_WarpPointer(g.x, g.y);
}

void input_PointerReset() { g = Pointer{}; }
