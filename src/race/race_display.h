// The race's display passes, run at the end of every frame, and what they
// decide before: the camera step of every fixed step, the graphics detail,
// the track update (ground shadows, the cars' ambient light, trackside
// objects) and the end-of-race countdown.
#pragma once
#include <cstdint>

struct VIEW;
struct PHY_CAR;
struct CAM_TARGET;

enum : uint32_t {
    GAME_OUTLINE_POINTS = 64,
    GAME_CAR_RADIUS_CM = 300, // the sphere a car is tested in view with: 3.0 m
    GAME_LAST_STEP = 941440,  // about 98 minutes of race steps
    GAME_LAST_SHOWN_STEP = 941760,
    GAME_COUNTDOWN_STEPS = 4800, // the last 30 s are counted down
};

// The camera mode the player sees and the sub-mode the cameras ran last.
uint32_t game_CameraMode();
uint32_t game_CameraSubMode();
void game_SetCameraMode(uint32_t mode);
// Set up at the race start: the view the race draws into, the focus car (-1
// none) and the camera's target for it.
void game_SetRaceView(VIEW* view);
void game_SetFocusCar(int32_t grid);
int32_t game_FocusCar();
CAM_TARGET* game_CameraTarget();
// Clears the display state for a new race.
void game_DisplayReset();

// The three passes at the end of a frame; true, or false when a step failed.
bool game_DisplaySession();
bool game_DisplayIntro();
bool game_DisplayRace();
bool game_DisplayCommon(uint32_t session, uint32_t intro);

// Engine and car detail from the graphics settings.
void game_DetailApply();
// The detail level of a car for a car-detail setting (0..3): the focus car's
// or any other's.
uint32_t game_CarDetailLevel(uint32_t carDetail, bool focus);

// Seconds shown before the race ends, -1 for none.
int32_t game_CountdownSeconds(uint32_t stepCount, uint32_t finishCountdown);
// What the race pass last showed.
int32_t game_CountdownWord();

// The camera step of every fixed step (and of paused frames with 0 s):
// mode argument 10 (swoop), 12 (track flight) or the plain step 5.
void game_CameraStep(uint32_t modeArgument, uint32_t time, float seconds);

// Once per running frame after the steps: ground shadows, the cars' ambient
// values and the trackside objects.
void game_TrackUpdate();
// A car's ambient values from its place and the phase time.
void game_CarAmbient(PHY_CAR* car, uint32_t phaseTime);
uint32_t game_CarInView(uint32_t grid);
uint32_t game_CarGroundNeeded(uint32_t grid);
// The car's ground outline of this frame, for the renderer's shadow pass.
uint32_t game_CarGroundPolygon(uint32_t grid, const float** points, int32_t* count);
