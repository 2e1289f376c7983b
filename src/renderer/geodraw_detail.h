// GeoDraw's module state, shared by its source files only.
#pragma once
#include "renderer/geodraw.h"

struct GeoDrawState {
    Video3DDevice* device; // as fetched by gd_BeginDraw and each pass
    uint32_t begun;
    uint32_t filter2D = 3;
    uint32_t filter3D = 5;
    uint32_t filterEffects = 3;
    GD_FILTERS currentFilters = {2, 2, 1}; // written by the 3D passes
    uint32_t drawHidden;
    uint32_t rearViewMirror;
    uint32_t frontViewMirror;
    uint32_t overheadView;
    uint32_t wireframeMode;
    float alivePhase;
    VideoTLVertex staging[4];
    VideoTLVertex batch[300]; // the 3D passes' triangle batches
    GD_FRAME_STATS stats;
    uint32_t lineToggle = 1; // the hidden-line pass's outline colour, A or B
    uint32_t menuScene;      // a menu scene has been drawn: its translucent lists go grey
};

extern GeoDrawState gd_state;
extern const uint16_t gd_QuadIndices[6];

// Fetches the device into the module state; reports the message and gives 0
// when there is none.
bool gd_FetchDevice(const char* failMessage);
