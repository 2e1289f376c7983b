// The game's one window: its run, cursor mode and the per-frame message pump
// with deactivation and reactivation. The handle and the error box shown when
// the run ends are in window_handle.h.
#pragma once
#include <cstdint>

enum : uint32_t {
    CURSOR_MODE_GAME = 0,
    CURSOR_MODE_LOADER = 1,
    LOADER_WIDTH = 512,
    LOADER_HEIGHT = 384,
};

extern const char windows_Title[]; // "VRAX 2"

using WindowCallback = uint32_t (*)(void* argument);

// The loader window's picture while it is being painted: 32-bit pixels, bytes
// blue, green, red and one unused, top row first.
struct PaintCanvas {
    uint8_t* pixels;
    int32_t width;
    int32_t height;
    int32_t pitch; // bytes per row
};
// Draws over the loader picture after its background and version text.
using PaintHook = void (*)(PaintCanvas* canvas);
// Paints the whole loader window: installed by the layer that owns the
// loader's pictures, called for every repaint in loader cursor mode.
using LoaderPainter = void (*)();

// Creates the loader-sized window, runs the callback inside it and shows a
// pending error text at the end. The callback's result, 0 when the window
// could not be set up.
uint32_t windows_Run(WindowCallback callback, void* argument);
bool windows_Create(int32_t width, int32_t height);
bool windows_Destroy();
bool windows_Show();
bool windows_Hide();

// Returns the previous mode.
uint32_t windows_SetCursorMode(uint32_t mode);
uint32_t windows_GetCursorMode();

// Once per frame: handles every waiting event; while the game is inactive it
// does not return. 0 once the window was asked to close, else 1.
uint32_t windows_PumpMessages();
// Shows the text a failing layer left (windows_SetErrorMessage) in a message
// box titled "Error!" (stop icon). Here, beside the window, so that the
// text's keeper (window_handle.h) needs no message box.
void windows_ShowErrorMessage();
uint32_t windows_Update();
uint32_t windows_IsActive();
uint32_t windows_QuitRequested();

// Each returns the one set before.
PaintHook windows_SetPaintHook(PaintHook hook);
PaintHook windows_GetPaintHook();
LoaderPainter windows_SetLoaderPainter(LoaderPainter painter);
// Paints the loader window now when it is in loader cursor mode.
void windows_Repaint();

// Layers above the shell take part in deactivation through these: the restore
// hook brings back what the display lost (textures) on reactivation, and a 0
// from it ends the game; the deactivated hook runs after the timers paused
// (music stops), the reactivated hook after they resumed (the frame time is
// read once so the pause is no frame; music goes on). Each returns the
// previous hook.
using ActivationHook = uint32_t (*)();
ActivationHook windows_SetRestoreHook(ActivationHook hook);
ActivationHook windows_SetDeactivatedHook(ActivationHook hook);
ActivationHook windows_SetReactivatedHook(ActivationHook hook);
// Time the pump waits after reactivation before the game goes on (ms; the
// display needs a moment after a mode switch).
uint32_t windows_SetReactivationDelay(uint32_t milliseconds);

// Opens a web address or a document of the game folder with the desktop's
// program for it: true when the program was started, else 0 (reported).
bool windows_OpenDocument(const char* target, const char* gameFolder);
