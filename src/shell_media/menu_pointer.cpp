#include "shell_media/menu_pointer.h"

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
Pointer g_menuPointer;

int32_t clampTo(int64_t v, uint32_t size)
{
    if (size == 0 || v < 0)
        return 0;
    return v >= int64_t(size) ? int32_t(size - 1) : int32_t(v);
}

// Centred on the first use and whenever the display changed size.
void follow()
{
    if (g_menuPointer.placed && g_menuPointer.width == sys_ScreenWidth && g_menuPointer.height == sys_ScreenHeight)
        return;
    g_menuPointer.placed = true;
    g_menuPointer.width = sys_ScreenWidth;
    g_menuPointer.height = sys_ScreenHeight;
    g_menuPointer.x = int32_t(g_menuPointer.width / 2);
    g_menuPointer.y = int32_t(g_menuPointer.height / 2);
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
    g_menuPointer.x = clampTo(int64_t(g_menuPointer.x) + counts(kMouseX, kMouseXNegative), g_menuPointer.width);
    g_menuPointer.y = clampTo(int64_t(g_menuPointer.y) + counts(kMouseY, kMouseYNegative), g_menuPointer.height);
}

void input_PointerGet(int32_t* x, int32_t* y)
{
    follow();
    if (x)
        *x = g_menuPointer.x;
    if (y)
        *y = g_menuPointer.y;
}

void input_PointerSet(int32_t x, int32_t y)
{
    follow();
    g_menuPointer.x = clampTo(x, g_menuPointer.width);
    g_menuPointer.y = clampTo(y, g_menuPointer.height);
    platform::window_WarpPointer(g_menuPointer.x, g_menuPointer.y);
}

void input_PointerReset() { g_menuPointer = Pointer{}; }
