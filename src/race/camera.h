// The race camera: each frame the race flow picks a camera mode and
// cam_Update places a scene-engine camera for it from the followed car, the
// track's racing line and the track's camera views (race/camera_views.h).
// Several modes smooth their motion over frames; viewChanged restarts that.
#pragma once
#include "scene/records.h"

#include <cstdint>

enum : uint32_t {
    CAM_MODE_EYE = 0,
    CAM_MODE_BONNET = 1,
    CAM_MODE_NEAR_CHASE = 2,
    CAM_MODE_FAR_CHASE = 3,
    CAM_MODE_FOLLOW = 4,
    CAM_MODE_FREE = 5,
    CAM_MODE_TELEVISION = 6,
    CAM_MODE_ROOF = 7,
    CAM_MODE_ZOOM_FOLLOW = 8,
    CAM_MODE_TOUR = 9,
    CAM_MODE_SWOOP = 10,
    CAM_MODE_LOOK_BACK = 11,
    CAM_MODE_TRACK_FLIGHT = 12,
    CAM_MODES = 13, // also the cycle table's "no mode"
    CAM_CAMERAS = 4,
    CAM_DEFAULT_VIEW_MASK = 0xFF,
};

// The followed car and the points of its model the car-mounted cameras sit
// on, in the car's own axes (x right, y up, z forward), metres. The race load
// fills the points from the car's model.
struct CAM_TARGET {
    uint8_t carIndex;     // grid position in RaceSetup.Cars
    uint8_t lastViewMode; // the view the player last chose for this car
    float eyePoint[3];    // the driver's eye for the car's seat
    float bonnetPoint[3];
    float roofPoint[3];
    float wheelPoint[3]; // the steering wheel's centre in the cockpit model
    float wheelTilt;     // rad, the steering wheel's tilt about the car's x axis
    uint32_t bodyObject; // scene handles: the car's first and second model objects
    uint32_t cockpitObject;
};

struct CameraRecord {
    uint32_t camera;     // the scene-engine camera that receives the result
    float fov;           // degrees, as cam_SetLens last set it
    CAM_TARGET* target;  // null: the free camera
    uint32_t viewMode;   // the mode the player chose
    uint32_t activeMode; // the mode cam_Update ran last
    uint32_t tvKind;     // television: the camera kind of the current view
    float shake[3];      // m in the car's axes; shake[2] is also the chase's speed blend
    float lastCarPos[3]; // m, the followed car at the previous update
    float wheelTurn;     // rad, the cockpit's steering wheel
    uint32_t viewChanged;
    uint16_t viewIndex; // television: the current camera view
    // The free camera: two pairs of input axes whose differences turn it
    // (0.1 degree per unit, yaw then pitch) and its speeds along its own axes.
    float freeAxes[4];
    float freeSpeed[3]; // m/s
};

// The player-facing settings the lens reads; the in-race menu binds them.
struct CameraSettings {
    float fov = 60.0f;        // degrees, the car cameras' field of view
    float farFactor = 1.0f;   // the view-distance setting
    uint32_t screenViews = 1; // views the screen is split into, 0..3
};
CameraSettings& cam_Settings();

// Clears the module: view mask 0xFF, tour state, fade 1.0, settings and the
// camera records.
void cam_Init();
// The record of a camera number 0..3 (the race uses camera 0); null beyond.
CameraRecord* cam_Record(uint32_t camera);

// a: race time, 1/10000 s; b: frame time, s. 1 (0 only for a camera number
// beyond the records); a mode of 13 or more is warned about and moves nothing.
uint32_t cam_Update(uint32_t camera, uint32_t mode, uint32_t a, float b);

void cam_SetViewMask(uint32_t mask);
uint32_t cam_ViewAllowed(uint32_t mode);
uint32_t cam_ViewPrev(uint32_t mode);
uint32_t cam_ViewNext(uint32_t mode);

float cam_NearForFov(float fov);
float cam_FarForFov(float fov);
bool cam_SetLens(CameraRecord* record, float fov);

// Camera operations no mode uses: a moving trackside camera for the record's
// current view, and a flight past the start line (race time in 1/10000 s).
// 0 when there is no followed car or no views or line.
uint32_t cam_ViewMovingCamera(CameraRecord* record, uint32_t a, float b);
uint32_t cam_StartLineFlight(CameraRecord* record, uint32_t raceTicks, float b);

// The track flight's fade of the picture, 1.0 outside it; the race flow sets
// it back to 1.0.
float cam_GetFade();
void cam_SetFade(float fade);
// The trackside tour starts again with the first view.
void cam_TourReset();
