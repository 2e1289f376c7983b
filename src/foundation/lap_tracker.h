// Race progress of one car from its position on the racing line (node numbers
// of a closed loop): distance in the current lap, sectors in order, laps with a
// three-quarter-lap plausibility test, lap times, a score for ordering the
// field, the finish and a wrong-way flag. It also keeps the span of nodes
// crossed since the consumer last looked.
#pragma once
#include <cstdint>

enum : uint32_t {
    PROGRESS_MAX_SECTORS = 8,
    PROGRESS_MAX_CANDIDATES = 4,

    PROGRESS_REVERSE = 1u << 0, // the race runs against the node order
    PROGRESS_LAST_SECTOR_IS_START = 1u << 1,
    // The first lap counts from the start line wherever the car first stands:
    // a car first seen past the line has driven the nodes from the line to
    // it, one behind the line is short of it by its nodes to go (negative
    // progress, the score held at 0) until it crosses. Without it the first
    // lap counts from wherever the car was first seen.
    PROGRESS_FROM_LINE = 1u << 2,
    PROGRESS_FINISHED = 1u << 30,
    PROGRESS_WRONG_WAY = 1u << 31,

    PROGRESS_SPAN_COLLECTING = 1u << 0,
    PROGRESS_FINISH_SCORE = 2147483647u, // minus the finish time
};

// Times are the caller's race time; the thresholds use the same unit.
struct ProgressState {
    uint32_t nodeCount;                           // N, nodes of the loop
    uint32_t sectorDisplayTime;                   // how long lastSectorPassed stays set
    uint32_t wrongWayTime;                        // backward movement allowed before the flag
    uint32_t lapLimit;                            // laps of the race
    uint32_t sectorCount;                         // S, at most PROGRESS_MAX_SECTORS
    uint32_t sectorStart[PROGRESS_MAX_SECTORS];   // sector 0 is the start/finish line
    uint32_t candidateCount;                      // M, at most PROGRESS_MAX_CANDIDATES
    uint32_t candidates[PROGRESS_MAX_CANDIDATES]; // written by the caller before each update
    uint32_t candidateChosen;                     // index of the candidate taken, 0..M-1
    uint32_t flags;                               // PROGRESS_REVERSE ... PROGRESS_WRONG_WAY
    uint32_t lapStartTime;
    uint32_t lastLapTime;
    uint32_t bestLapTime; // 0 = none yet
    uint32_t previousBestLapTime;
    uint32_t time;            // time of this update
    uint32_t lap;             // starts at 1
    int32_t lastSectorPassed; // -1 = none
    uint32_t lastSectorTime;
    uint32_t currentNode;
    uint32_t positionScore; // (lap - 1) * N + progress, or FINISH_SCORE - finish time
    int32_t spanFirst;      // crossed span, -1 = none
    int32_t spanEnd;
    uint32_t spanConsumerNode;
    uint32_t spanFlags;         // PROGRESS_SPAN_COLLECTING
    int32_t progress;           // nodes driven in the current lap
    uint32_t sectorBits;        // bit i: sector i passed in this lap
    uint32_t backwardStartTime; // 0 = moving forward
    int32_t previousNode;       // -1 = none
};

bool state_BlockInit(ProgressState* state);
bool state_BlockUpdate(ProgressState* state, uint32_t time);
bool state_RangeAdvance(ProgressState* state);
