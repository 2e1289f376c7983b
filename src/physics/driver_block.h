// The computer driver's part of the car record: what the drivers keep per
// car from step to step, set up when the physics sets the car up. Every car
// has one, human or computer; the display and the car physics read some of it.
#pragma once
#include "scene/world_collision.h"

#include <cstdint>

// A driving line of the computer drivers; the physics only hands it on.
struct AI_PATH;

enum : uint32_t {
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

    // The off-track and traffic block; a reset onto the line clears the
    // words up to the drive state.
    uint32_t offTrackClass;     // 0 on the track's middle .. 4 off it altogether
    uint32_t bodyPointClass[4]; // 1 on the track, 4 near or beyond an edge
    uint32_t sharpBend;         // the line bends sharply ahead
    uint32_t mildBend;          // the line bends ahead
    float tendency;             // m, where the car heads across the line; others keep clear by it
    uint32_t driveState;        // CPU_STATE_* of the racing driver
    uint32_t subStep;           // 0..3 while turning about
    uint32_t offTrackAfter;     // 10 at set-up

    // Drive timers, traffic and the chosen car.
    float driveTimer;        // s in the drive state
    float startTimer;        // s revving on the grid
    float startOffset;       // m, lateral offset at the start; the file offset in two files
    float lock;              // full lock kept while turning about
    int32_t chosen;          // grid index of the car being passed, -1 none
    uint32_t blocked[5];     // cars A, B, C ahead and D, E behind block the way
    float trafficGap[5];     // m to those cars this step, 1000 for none
    uint32_t parked;         // stopped in the grid slot
    uint32_t trafficSide[5]; // 1 at set-up: the car A..E lies on the upper side
    uint32_t chosenSide;     // 1 at set-up: passes on the second edge's side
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

    // The recorded lap at the car's lap distance, and where that lookup
    // stopped so the next one starts nearby.
    float lapSpeed; // m/s
    uint32_t lapSampleIndex;
};
