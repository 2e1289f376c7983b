// The computer driver's part of the car record: what the drivers keep per
// car from step to step, set up when the physics sets the car up. Every car
// has one, human or computer; the display and the car physics read some of it.
#pragma once
#include "scene/world_collision.h"

#include <cstdint>

// A driving line of the computer drivers; the physics only hands it on.
struct AI_PATH;

enum : uint32_t {
    PHY_DRIVER_OFFTRACK_WORDS = 10,
    PHY_DRIVER_STATE_WORDS = 16,
    PHY_DRIVER_SIDE_FLAGS = 6,
    PHY_DRIVER_WEAR_VALUES = 5, // four wheels, then one overall value
};

struct PHY_DRIVER {
    float steering;           // -1..1, the driver's outputs
    float throttle;           // 0..1
    float brake;              // 0..1
    float paceFactor;         // 0.9751 .. 1.025, this driver's share of the target speed
    float lineOffset;         // -0.0125 .. 0.01248, this driver's offset from the line
    float targetSpeed;        // km/h
    uint32_t computerStarted; // set once the computer has taken the car over
    float linePoint[3];       // m, the line's point at the lap distance (y = 0)
    float heading[3];         // m, one unit along the line from the line point (y = 0)
    float gridSlot[3];        // m, the car's start-grid slot
    uint32_t pathIndex;       // 0 main line, 1 pit line
    uint32_t pitSubState;
    uint32_t serviceFlag;
    uint32_t pitFlag;
    uint16_t pitCounter;
    uint8_t pitBytes[4];
    uint32_t straightStart; // 1 until the car first leaves the start straight

    // The lateral block; the edge distances themselves are the car's
    // trackWidth, which the line placement also writes.
    float lateralOffset;      // m from the line to the body, negative on the cross-product side
    float offsetVector[3];    // m, body position minus line point (y = 0)
    float bodyPointOffset[4]; // m, the model's reference points across the line
    float centreOffset;       // m, the track's middle relative to the line
    float lateralSpare[3];

    uint32_t offTrack[PHY_DRIVER_OFFTRACK_WORDS]; // the off-track and traffic block
    uint32_t offTrackAfter;                       // 10 at set-up
    uint32_t state[PHY_DRIVER_STATE_WORDS];       // drive state, timers and traffic flags
    uint32_t sideFlags[PHY_DRIVER_SIDE_FLAGS];    // 1 at set-up
    uint32_t sideFlagsAfter;
    uint32_t skillClass;    // 0..2 from the car data's rating
    uint32_t physicsOption; // read by the car physics
    uint32_t stepCounter;   // cleared by every line-tracking step

    // The car's position query: a copy of the body position and the sector
    // it lies in, kept between steps so the sector search starts nearby.
    // The order node is the car's lineDistance with its racePrev/raceNext
    // links, the line-following block its lineFollow.
    WCOL_QUERY position;

    // Human car only: tyre wear from spinning on one surface kind or running
    // over others.
    float wear[PHY_DRIVER_WEAR_VALUES]; // per wheel (car order), then overall
    float offSurfaceTime;               // s off the road's surface kinds
};
