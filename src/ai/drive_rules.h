// The computer drivers' rules of thumb, one step at a time: how fast to aim
// for, how far to look ahead, how quickly the hands move the wheel, how hard
// to brake behind a slower car, how to rev on the grid and how to park in the
// grid slot. They read no car record, so each rule can be checked on its own
// numbers; the driving routines put them together.
#pragma once
#include <cmath>
#include <cstdint>

enum : uint32_t {
    // Rows of traffic braking behind a blocked, slower car ahead.
    CPU_BRAKE_ROW_NEAR = 1,  // gap under 6
    CPU_BRAKE_ROW_CLOSE = 2, // gap 6 up to 10
    CPU_BRAKE_ROW_FAR = 4,   // gap over 10 and under 40, only far faster
    CPU_BRAKE_ROWS_ALL = 7,
};

constexpr float CPU_GAP_NONE = 1000.0f; // the gap of a car that does not count
constexpr float CPU_STEP = 0.00625f;    // s, one physics step

// Look-ahead distance (m) at a speed (km/h).
inline float cpu_LookAhead(float speedKmh) { return speedKmh / 6.0f + 5.0f; }
// Window (m) in which a car ahead is tested for blocking, by bend measure c.
inline float cpu_AheadWindow(float bend, float lookAhead) { return (3.0f - std::fabs(bend)) * lookAhead + 20.0f; }

// The pace of the driver level (0..4) on a track; ids above 8 run at 1.
float cpu_LevelFactor(uint32_t trackId, uint32_t level);
// Target (km/h) on the main line from the raw telemetry target.
float cpu_MainLineTarget(float rawTarget, uint32_t trackId, uint32_t level);
// Target (km/h) on the pit line before the pit zones speak.
float cpu_PitLineTarget(uint32_t trackId, uint32_t pitSubState, uint32_t pitFlag);
// How many look-aheads away the far point lies at a lap distance (m).
float cpu_FarFactor(uint32_t trackId, float lapDistance);

// Everything the racing driver's target-speed rules read after the drive
// state is settled for the step.
struct CPU_TARGET_CASE {
    float target;           // km/h, as set at the step's start
    uint32_t closeTraffic;  // the close-traffic case of this step
    uint32_t capAt60;       // the computer controls the car and it left the straight start
    uint32_t slowDown;      // the race's slow-down flag
    uint32_t pitLine;       // 1 on the pit line
    uint32_t straightStart; // the car's straight-start flag
    float paceFactor;
    float lineOffset;
    uint32_t countBit;      // bit 0 of the car's count word: pace minus offset
    uint32_t offTrackClass; // 0..4
    uint32_t sharpBend;
    float lateralOffset; // m
    float bend;          // c
    uint32_t driveState; // 0..7
};
float cpu_DriveTarget(const CPU_TARGET_CASE& in);

// The wheel's wish toward an aim: +-|s * dt * gain| with the sign of s.
float cpu_SteerWish(float cross, float dt, float gain);
// The steering output moved one step toward the wish at a speed (km/h).
float cpu_SteerTowards(float steering, float wish, float speedKmh, float dt);

// Throttle and brake chase the target: rise per second below it, fall per
// second above it (the brake then grows by 0.3 per second).
void cpu_SpeedControl(float* throttle, float* brake, float speedKmh, float target, float rise, float fall, float dt);
// The racing driver's rates on the pit line: gentle, quicker while called in.
void cpu_PitRates(uint32_t pitSubState, uint32_t pitFlag, float* rise, float* fall);

// Braking behind one blocked car ahead at a gap (m) that this car outruns by
// delta (km/h); only the given rows apply. Nothing when delta is not above 0.
void cpu_TrafficBrake(float* throttle, float* brake, float gap, float delta, uint32_t rows);

// A car ahead, measured: gap (m, wrapped ahead) against the window; a gap at
// or beyond the window does not block and from 125 on counts as none. Inside
// it the car blocks when the lateral offsets lie strictly within the car's
// own tendency plus the clearance; side 1 when it lies on the upper side.
struct CPU_SEEN_CAR {
    float gap;
    uint32_t blocked;
    uint32_t side;
};
// Inline, as the two below: every driver measures five cars a step.
inline CPU_SEEN_CAR cpu_SeeAhead(float gap, float window, float ownLateral, float itsLateral, float itsTendency,
                                 float clearance)
{
    constexpr float kCountsAsNone = 125.0f; // a car ahead this far away is not seen at all
    if (gap >= window)
        return {gap >= kCountsAsNone ? CPU_GAP_NONE : gap, 0, 0};
    const uint32_t blocked = std::fabs(itsLateral - ownLateral) < std::fabs(itsTendency) + clearance ? 1u : 0u;
    return {gap, blocked, itsLateral >= ownLateral ? 1u : 0u};
}
// A car behind: the window is 2L + 20, its tendency does not count.
inline CPU_SEEN_CAR cpu_SeeBehind(float gap, float lookAhead, float ownLateral, float itsLateral, float clearance)
{
    if (gap >= 2.0f * lookAhead + 20.0f)
        return {CPU_GAP_NONE, 0, 0};
    const uint32_t blocked = std::fabs(itsLateral - ownLateral) < clearance ? 1u : 0u;
    return {gap, blocked, itsLateral >= ownLateral ? 1u : 0u};
}

// Off-track class 0..4 of a place p across a half width W; a body point's 1 or 4.
inline uint32_t cpu_OffTrackClass(float place, float halfWidth)
{
    const float p = std::fabs(place);
    if (p < 0.5f * halfWidth)
        return 0;
    if (p < 0.8125f * halfWidth)
        return 1;
    if (p < 1.125f * halfWidth)
        return 2;
    if (p < 1.35f * halfWidth)
        return 3;
    return 4;
}
inline uint32_t cpu_BodyPointClass(float place, float halfWidth)
{
    return std::fabs(place) >= 0.8125f * halfWidth ? 4u : 1u;
}

// Throttle while revving on the grid t seconds after the start timer began.
float cpu_RevThrottle(float t, uint32_t sideBit);
// Target (km/h) on the way to the grid slot at a distance (m) from it.
float cpu_GridApproachTarget(float distance);
// Brake that holds the car in its slot; human and drivetrain type choose it.
float cpu_GridStopBrake(uint32_t humanCar, uint32_t driveType);

// Unit ground-plane direction of v (y 0); the zero vector stays zero, so a
// car exactly on its aim point steers straight instead of by NaN.
inline void cpu_UnitXZ(const float* v, float* out)
{
    const float length = std::sqrt(v[0] * v[0] + v[2] * v[2]);
    out[1] = 0.0f;
    if (length == 0.0f) {
        out[0] = out[2] = 0.0f;
        return;
    }
    out[0] = v[0] / length;
    out[2] = v[2] / length;
}

// ---- The racing driver's drive states ----------------------------------

enum : uint32_t {
    CPU_STATE_DRIVING = 0,
    CPU_STATE_TURNING = 1,
    CPU_STATE_STUCK = 2,
    CPU_STATE_OVERTAKING = 3,
    CPU_STATE_ALONGSIDE = 4,
    CPU_STATE_SETTLING = 5,
    CPU_STATE_CLOSE = 6,
    CPU_STATE_GIVING_WAY = 7,
};

constexpr int32_t CPU_NO_CAR = -1; // the chosen car T when there is none

struct CPU_DRIVE_STATE {
    uint32_t state;   // CPU_STATE_*
    uint32_t subStep; // 0..3 while turning about
    float timer;      // s in the state
    int32_t chosen;   // T: grid index of the car being overtaken, CPU_NO_CAR for none
    uint32_t side;    // 1 passes on the second edge's side, 0 on the first's
    float lock;       // full lock kept while turning about
};

struct CPU_OUTPUTS {
    float steering, throttle, brake;
};

// Pit line: passing and giving way make no sense in the lane.
void cpu_PitLineState(CPU_DRIVE_STATE* s);

// Room for a side: both this car's and X's edge distance on it exceed R.
struct CPU_SIDE_VIEW {
    float bend;       // c
    float speedKmh;   // own
    float ownEdge[2]; // own first and second edge distances (m)
    float itsEdge[2]; // X's
    uint32_t itsSide; // X's side flag
    float room;       // R
};
// 1 and the side when a side is taken, false when none is.
bool cpu_ChooseSide(const CPU_SIDE_VIEW& v, uint32_t* side);

// The close-traffic check: a mask of the five cars (A, B, C, D, E = bits 0..4)
// nearer than 6. The state moves to close traffic, except an overtaking car
// below 25 km/h off the straight start, which keeps at it as the close case.
uint32_t cpu_CloseTraffic(CPU_DRIVE_STATE* s, const float gaps[5], float speedKmh, uint32_t straightStart,
                          uint32_t* closeCase);

// Off the track altogether (class 4) on the main line: give way to a car
// coming from behind faster than 40 within 100, else drive on; back on the
// track, giving way ends.
void cpu_OffTrackState(CPU_DRIVE_STATE* s, uint32_t offTrackClass, const float behindGap[2], const float behindSpeed[2],
                       uint32_t closeCase);

// The stuck and wrong-way watches, after the target speed.
void cpu_DriveTimers(CPU_DRIVE_STATE* s, float speedKmh, float headingDot, float dt);

// Outputs of the states that do not follow the line: stuck, settling, giving
// way and turning about. longSpeed is the signed longitudinal speed; lockSide
// is the cross measure of (N1 - body) with the heading that picks the lock.
// True when the state set the outputs.
bool cpu_FixedOutputs(CPU_DRIVE_STATE* s, float longSpeed, float speedKmh, float lockSide, CPU_OUTPUTS* out);

// Steering while overtaking, alongside or in close traffic, by off-track
// class from the line measure sL and the aim measure sA.
float cpu_ClassSteer(uint32_t offTrackClass, float sL, float sA, float steering, float dt);
// The sideways push while overtaking.
float cpu_SidePush(float steering, float speedKmh, uint32_t side, uint32_t closeCase, float dt);
// A nudge away from (or back toward room beside) a close car: deltaLat is
// own lateral offset minus its, separation the room wanted.
float cpu_Nudge(float steering, float deltaLat, float separation, float dt);

// The 30 km/h rule: a blocked car ahead outrun by more than 30 km/h stops the
// throttle and brakes fully.
void cpu_OutrunRule(CPU_OUTPUTS* out, float delta);

// What the passing rules see of car A and of the chosen car T in one step.
struct CPU_PASS_VIEW {
    float speedKmh;    // own
    uint32_t mildBend; // own mild-bend flag
    uint32_t pitLine;  // 1 on the pit line: no new overtakes
    float window;      // the ahead window of this step
    // Car A.
    int32_t carA; // grid index, CPU_NO_CAR for none (gap then 1000)
    float gapA;
    uint32_t blockedA;
    float speedA, targetA; // km/h
    CPU_SIDE_VIEW sideA;   // room beside A
    // Car T (ignored when the state's T is none).
    float ownLap, tLap, pathLength; // m
    float ownLateral, tLateral, tTendency;
    float clearance; // blocked-test clearance
    uint32_t ownClass, tClass;
    float ownEdge[2], tEdge[2]; // edge distances, first and second
    float roomT;                // R for T
};
// The transitions on A and T, one branch by the state at the step's start;
// sets *holdBack when the car must hold back this step.
void cpu_PassTransitions(CPU_DRIVE_STATE* s, const CPU_PASS_VIEW& v, uint32_t* holdBack);

// ---- Pit lane and straight start ---------------------------------------

enum : uint32_t {
    CPU_IN_PIT_START = 1,
    CPU_IN_PIT_WAIT = 2,
    CPU_IN_PIT_END = 4,
};

// The computer car's pit bookkeeping that the pit zones change.
struct CPU_PIT_STATE {
    float target; // km/h
    uint32_t pitFlag;
    uint32_t pitSubState; // 1 while called in
    uint16_t pitCounter;
    float timer; // drive-state timer, s
};
// The pit zones the car's body lies in (CPU_IN_* bits) speak, in lane order.
void cpu_PitZones(CPU_PIT_STATE* p, uint32_t zones, float speedKmh);

// A car ahead that the straight-start rule may take.
struct CPU_START_CAR {
    int32_t car; // grid index, CPU_NO_CAR for none
    uint32_t blocked;
    float speedKmh;
    float edge[2]; // its first and second edge distances
    float room;    // R for it
};
// Off the grid on the start straight: overtake a blocked B (or, B free, a
// blocked C) that is slower. True when a car was taken, whether or not there was
// room; the close-traffic check then skips this step.
bool cpu_StraightStart(CPU_DRIVE_STATE* s, const CPU_START_CAR& b, const CPU_START_CAR& c, float speedKmh,
                           uint32_t mildBend, const float ownEdge[2], uint32_t* holdBack);

// ---- The grid, file and guided routines ---------------------------------

enum : uint32_t {
    CPU_ROUTINE_GRID = 1,   // to the grid slot
    CPU_ROUTINE_FILES = 3,  // two files at a capped speed
    CPU_ROUTINE_GUIDED = 4, // the human car along the line
};
// Raw target (km/h) of those routines from the sampled telemetry speed (m/s):
// the least skilled class drives slower, slower still under the slow-down flag.
float cpu_RawTarget(float sampledSpeed, uint32_t skillClass, uint32_t slowDown);
// Their target after the cap, the slow-down flag and the bend.
float cpu_RoutineTarget(uint32_t routine, float rawTarget, uint32_t slowDown, uint32_t sharpBend, float lateralOffset,
                        float bend);
// The point of a file t to the side of the track's middle, beside N1 across
// the line's direction N1 -> N2.
void cpu_FilePoint(const float* n1, const float* n2, float t, float centreOffset, float* out);
