#include "race/race_display.h"

namespace {

struct DisplayState {
    uint32_t cameraMode = 0;
    uint32_t subMode = 0;
};

DisplayState g;

} // namespace

uint32_t game_CameraMode() { return g.cameraMode; }

uint32_t game_CameraSubMode() { return g.subMode; }

void game_SetCameraMode(uint32_t mode) { g.cameraMode = mode; }
