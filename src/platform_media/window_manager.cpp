#include "platform/shared_library.h"
#include "platform_media/window_detail.h"

#include <SDL2/SDL_syswm.h>

namespace platform::window_detail {

namespace {

// The few Xlib calls the question needs, looked up in the library SDL's X11
// driver is built on (loaded already): the game itself does not link it.
struct Xlib {
    SharedLibrary library;
    decltype(&XInternAtom) internAtom = nullptr;
    decltype(&XGetWindowProperty) getWindowProperty = nullptr;
    decltype(&XDefaultRootWindow) defaultRootWindow = nullptr;
    decltype(&XFree) free = nullptr;
    decltype(&XQueryExtension) queryExtension = nullptr;
    bool ready = false;

    Xlib()
    {
        ready = library.open("libX11.so.6") && library.resolve("XInternAtom", &internAtom) &&
                library.resolve("XGetWindowProperty", &getWindowProperty) &&
                library.resolve("XDefaultRootWindow", &defaultRootWindow) && library.resolve("XFree", &free) &&
                library.resolve("XQueryExtension", &queryExtension);
    }
};

Xlib& xlib()
{
    static Xlib x;
    return x;
}

// The window's X display; null on another system.
Display* x11Display(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    return info.info.x11.display;
}

} // namespace

bool displayDrawsDirectly(SDL_Window* window)
{
    Display* display = x11Display(window);
    Xlib& x = xlib();
    if (!display || !x.ready)
        return true;
    int opcode = 0, event = 0, error = 0;
    return x.queryExtension(display, "DRI3", &opcode, &event, &error) ||
           x.queryExtension(display, "DRI2", &opcode, &event, &error);
}

bool windowManagerRuns(SDL_Window* window)
{
    Display* display = x11Display(window);
    Xlib& x = xlib();
    if (!x.ready || !display)
        return true;
    // A window manager that keeps the desktop conventions names its own
    // window on the root window; without that property nobody answers a
    // full-screen request. The atom is only looked up, never made.
    const Atom check = x.internAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int read = x.getWindowProperty(display, x.defaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                         &type, &format, &count, &after, &data);
    if (data)
        x.free(data);
    return read == Success && type == XA_WINDOW && count == 1;
}

} // namespace platform::window_detail
