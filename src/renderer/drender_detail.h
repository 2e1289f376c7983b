// The device layer's module state, shared by its source files only.
#pragma once
#include "renderer/drender.h"

struct DRenderState {
    // Devices and display modes.
    DRENDER_DDRAWDEVICE* devices;
    uint32_t enumerated;
    DRENDER_DDRAWDEVICE** callerList;
    DRENDER_DDRAWDEVICE* currentDriver;
    DRENDER_D3DDEVICE* currentDevice;
    char* deviceNames;
    uint16_t* modeList;

    // Start-up and display mode.
    uint32_t initiated;
    uint32_t displayModeSet;
    void* window;
    VideoDisplay* display;
    VideoSurface* primary;
    VideoSurface* backBuffer; // belongs to the primary's chain
    VideoSurface* zBuffer;
    Video3DDevice* device;
    VideoViewport* viewport;
    DRENDER_DISPLAYMODE* currentMode;
    uint32_t modeWidth, modeHeight, modeFlags;
    VideoSurfaceDesc primaryDesc;
    VideoViewportData viewportData;
    VideoViewportData fullViewport;
    uint32_t freeLocalTextureMemory;
    uint32_t freeTextureMemory;
    uint32_t nonLocalTextureMemory;
    uint32_t startTextureMemory;
    uint32_t pixelFormatCount;
    DRENDER_PIXELFORMAT* pixelFormats;
    uint32_t defaultFlags;

    // Flips.
    uint32_t vsync;
};

extern DRenderState drender_state;

// Frees the texture pixel-format array and the display-mode list handed out.
void drender_FreeModeBuffers();
// Fills the nine pixel-format values from the masks of a format.
DRENDER_PIXELFORMAT drender_PixelFormatOf(const VideoPixelFormat& format);

// What each step of bringing a video surface back from its system copy reports.
struct DRenderRestoreTexts {
    const char* systemFailed;
    const char* videoFailed;
    const char* blitFailed;
};
// Restores whichever of the two surfaces is lost, then copies the system copy
// up; 0 (reported) when a step fails.
bool drender_RestoreFromSystem(VideoSurface* system, VideoSurface* video, const DRenderRestoreTexts& texts);

// Brings the debug-text font's video surface back from its system copy after
// a surface loss; true when there is no font or it is restored.
bool drender_TextRestore();
