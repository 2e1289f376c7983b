// The loader run at start-up: a loader thread does the start-up work while the
// window shows the loading percentage (for at least 1.5 s when a display shows
// it: a headless run goes on at once) and offers a small "Device Setup" button; the full device setup runs when it is pressed or
// when the choices are not known yet.
#pragma once
#include <cstdint>

extern const double LOADER_MINIMUM_SECONDS; // 1.5

enum : int32_t {
    // The setup button's dialog in the top right corner: its width and its
    // distance from the top and right edges, in pixels.
    LOADER_BUTTON_WIDTH = 140,
    LOADER_BUTTON_MARGIN = 4,
    // "Loaded: NN%" sits left of that dialog, where it stays visible: its
    // right end this far from the dialog, 32 pixels from the top.
    LOADER_PROGRESS_GAP = 8,
    LOADER_PROGRESS_TOP = 32,
};

using LoaderStartFn = uint32_t (*)(void* parameter);
using SetupRunnerFn = uint32_t (*)();

// offerSetupButton: the chosen 3D device, sound driver and language are all
// known and "-setup" was not given (the caller reads them from the
// configuration); otherwise the full setup runs at once. Returns the start
// hook's result, 0 on failure.
uint32_t windows_RunLoader(LoaderStartFn start, void* parameter, SetupRunnerFn setupRunner, uint32_t offerSetupButton);
// Progress of a start-up stage in percent; while a shown loader runs, what
// is shown never runs ahead of its minimum time. Any thread.
void windows_SetProgress(uint32_t stagePercent);
// The loader's paint hook, installed for the loader run: "Loaded: NN%" in
// white left of the setup button's dialog; nothing once all is loaded.
struct PaintCanvas;
void windows_PaintProgress(PaintCanvas* canvas);
// The progress last shown, percent.
uint32_t windows_GetProgress();
// 1 once the full device setup was chosen in the current or last loader run.
uint32_t windows_FullSetupChosen();
// Work for the main thread while a shown loader waits out its minimum: run
// once a loader run, in one of its first dialog frames, so that the start
// after the loader has less to do. It must leave the game as it found it
// should the device setup then change the choices. Null for none.
using LoaderPrepareFn = void (*)();
void windows_SetLoaderPrepare(LoaderPrepareFn prepare);
