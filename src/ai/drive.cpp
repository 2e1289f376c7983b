/*
 * Works out one step of driving for a car and hands it to the physics. The four public routines
 * share one path: commonFrame() turns the line tracking into look-ahead points, a bend and edge
 * distances, scanTraffic() places the nearby cars against that frame, a target speed is chosen,
 * and steering, throttle and brake are derived from both. finish() then clamps the outputs, writes
 * them to the car and runs the simulation hooks held in s_drive. Frame and Traffic are rebuilt on
 * each call, while whatever must survive to the next step is kept in the car's PHY_DRIVER. The
 * frame must come before the scan, because the window and clearance of the scan depend on the bend
 * and the look-ahead.
 */
#include "ai/drive.h"

#include "ai/car_access_detail.h"
#include "ai/drive_rules.h"
#include "ai/motion_sample.h"
#include "ai/racing_line.h"
#include "ai/track_data.h"
#include "physics/body.h"
#include "physics/car_rules.h"
#include "physics/car_update.h"
#include "physics/drivetrain.h"
#include "physics/physics.h"
#include "physics/track_zones.h"
#include "race/race_setup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Filled by position, so the order must follow the members of CPU_SIMULATION.
constexpr CPU_SIMULATION kPhysics = {phy_CheckRaceFinish, phy_CarStep, phy_CarDynamicsStep, phy_ClearForces, zone_Find};

struct DriveState {
    CPU_SIMULATION sim = kPhysics;
};
// One set of hooks serves all cars; cpu_SetSimulation() swaps it as a whole.
DriveState s_drive;

// Slots of the traffic arrays: A to C are the cars ahead and D and E those behind, the nearest in
// the track order first in both groups.
enum : uint32_t {
    kCarA = 0,
    kCarB = 1,
    kCarC = 2,
    kCarD = 3,
    kCarE = 4,
    kTrafficCars = 5,
    kOutOfTraffic = 3, // raceStatus bits that take a car out of the traffic
};

constexpr float kSteerGain = 800.0f;

// Parallel arrays indexed by slot. An empty slot has a null car, CPU_NO_CAR, CPU_GAP_NONE and zero
// flags, so test car before following it.
struct Traffic {
    PHY_CAR* car[kTrafficCars];
    int32_t index[kTrafficCars];
    float gap[kTrafficCars];
    uint32_t blocked[kTrafficCars];
    uint32_t side[kTrafficCars];
};

// What every routine works out of the line tracking before it decides.
struct Frame {
    float speed;     // km/h
    float lookAhead; // m
    float body[3];
    float heading[3]; // the car's forward, unit, ground plane
    float lineDir[3]; // the line's direction at the car, unit
    float n1[3];
    float n2[3]; // a unit past N1: only the grid and file routines ask for it
    float aim[3];    // unit, body to N1
    // Signed cross product of lineDir and the direction from the line point to the far point, so
    // its size is the sine of the angle between them.
    float bend;      // c
    float clearance; // blocked-test clearance
    float passing;   // passing clearance
    float edge[2];   // own edge distances relative to the car
    float halfWidth; // W
    // Zero without a recorded lap or when the lookup fails.
    float sampled;   // m/s, the recorded lap's speed here
};

bool isHuman(const PHY_CAR* car) { return car->playerType == PHY_PLAYER_HUMAN; }
uint32_t sideBit(uint32_t index) { return index & 1u; }
bool reversedTrack() { return ai_TrackDirection() > 0; }

// The car must be an element of race_Cars(), or the pointer difference has no meaning. The bound
// here is the array size, not the number of players, so carAt() can still refuse an index this
// returns.
int32_t gridIndex(const PHY_CAR* car)
{
    const ptrdiff_t i = car - race_Cars();
    return i >= 0 && i < ptrdiff_t(PHY_MAX_CARS) ? int32_t(i) : CPU_NO_CAR;
}

PHY_CAR* carAt(int32_t index)
{
    // The count is capped at the array size, and the sign is tested before the cast, so CPU_NO_CAR
    // or an index kept from a larger field cannot reach past the cars.
    const uint32_t count = std::min<uint32_t>(race_Setup().NumPlayers, PHY_MAX_CARS);
    return index >= 0 && uint32_t(index) < count ? &race_Cars()[index] : nullptr;
}

const AI_PATH* pathOf(const PHY_CAR* car) { return car->line ? car->line : ai_MainPath(); }

// The line's point this far ahead of the car, on a track run reversed or not.
void pointAt(const PHY_CAR* car, bool reversed, float ahead, float* out)
{
    // At line distance 100 a point 20 ahead is asked for at 120, or at 80 on a reversed track. The
    // sum is passed on unwrapped and can be negative or beyond the length.
    ai_PathGetPos(pathOf(car), out, car->lineDistance + (reversed ? -ahead : ahead));
}

// The car's forward direction on the ground.
void carHeading(const PHY_CAR* car, float* out)
{
    const TMAT3* t = ai_detail::bodyTransform(car);
    const float forward[3] = {t ? t->zAxis.x : 0.0f, 0.0f, t ? t->zAxis.z : 0.0f};
    cpu_UnitXZ(forward, out);
}

// Height is dropped, so slopes do not change the direction.
void towards(const float* from, const float* to, float* out)
{
    const float v[3] = {to[0] - from[0], 0.0f, to[2] - from[2]};
    cpu_UnitXZ(v, out);
}

float sampledSpeed(PHY_CAR* car)
{
    const TM_DATA* lap = ai_Telemetry();
    if (!lap)
        return 0.0f;
    const uint32_t track = race_Setup().TrackId;
    // The offset table is shorter than the range of possible track ids; a track outside it is
    // looked up without an offset.
    const float offset = track < RACE_TELEMETRY_TRACKS ? race_Setup().TelemetryOffset[track] : 0.0f;
    PHY_DRIVER& d = car->driver;
    // The sample index and speed live in the driver and are handed back in on the next call. A
    // failed lookup answers zero rather than the speed kept from before.
    if (!ai_MotionSpeed(lap, ai_TelemetryScale(), car->lineDistance + offset, &d.lapSampleIndex, &d.lapSpeed))
        return 0.0f;
    return d.lapSpeed;
}

// Common frame, steps 2 to 7: look-ahead, the recorded speed, the points,
// the bend, the edges and the off-track classes. near is where N1 lies in
// look-aheads, far where F lies. N2 is left to the routines that use it.
Frame commonFrame(PHY_CAR* car, float near, float far, bool mildBend)
{
    PHY_DRIVER& d = car->driver;
    Frame f{};
    f.speed = ai_detail::speedKmh(car);
    f.lookAhead = cpu_LookAhead(f.speed);
    f.sampled = sampledSpeed(car);

    float farPoint[3];
    const bool reversed = reversedTrack();
    pointAt(car, reversed, near * f.lookAhead, f.n1);
    pointAt(car, reversed, far * f.lookAhead, farPoint);
    ai_detail::bodyPosition(car, f.body);
    carHeading(car, f.heading);
    cpu_UnitXZ(d.heading, f.lineDir);
    // Measured from the line point, not from the body, so a car standing beside a straight line
    // does not see a bend. The aim below does start at the body, because that one is for steering.
    float toFar[3];
    towards(d.linePoint, farPoint, toFar);
    towards(f.body, f.n1, f.aim);

    f.bend = vec_CrossXZ(f.lineDir, toFar);
    const float c = std::fabs(f.bend);
    // 0.45 is the sine of about 27 degrees and the 0.1 below that of about 6. Routines that pass
    // mildBend as false leave the driver's earlier value standing.
    d.sharpBend = c > 0.45f ? 1u : 0u;
    if (mildBend)
        d.mildBend = c > 0.1f ? 1u : 0u;
    // Zero while the car points along the line; the sign tells to which side it is drifting. Other
    // cars read this when they judge the room beside this one.
    d.tendency = 2.5f * vec_CrossXZ(f.lineDir, f.heading);
    // Both grow with the bend: at c = 0.2 the clearance is 2.7 and the passing clearance 2.9.
    f.clearance = c * 1.5f + 2.4f;
    f.passing = c * 1.5f + 2.6f;

    // Shifts the car's own widths in place from the line to the car: 5 and 5 with a lateral offset
    // of 1 become 6 and 4. The sum stays 10, so halfWidth is unaffected. A second call on the same
    // widths would shift them twice, so run this once per step.
    car->trackWidth[0] += d.lateralOffset;
    car->trackWidth[1] -= d.lateralOffset;
    f.edge[0] = car->trackWidth[0];
    f.edge[1] = car->trackWidth[1];
    f.halfWidth = (f.edge[0] + f.edge[1]) * 0.5f;
    d.offTrackClass = cpu_OffTrackClass(d.centreOffset + d.lateralOffset, f.halfWidth);
    for (uint32_t p = 0; p < 4; ++p)
        d.bodyPointClass[p] = cpu_BodyPointClass(d.bodyPointOffset[p] + d.centreOffset, f.halfWidth);
    return f;
}

// Cars on another path do not count, so a car on the pit path is no obstacle to one on the main
// path. Either of the two status bits is enough to leave a car out.
bool countsInTraffic(const PHY_CAR* car, const PHY_CAR* other)
{
    return other != car && other->driver.pathIndex == car->driver.pathIndex && !(other->raceStatus & kOutOfTraffic);
}

// Traffic scan: the three cars ahead (towards the head of the track order)
// and, when asked, the two behind. Gaps count as none until a car is seen.
enum : uint32_t {
    // Compared for equality in scanTraffic(), not tested as bits.
    kSeeNone = 0,
    kSeeAhead = 1,
    kSeeAround = 3, // ahead and behind
};
Traffic scanTraffic(PHY_CAR* car, const Frame& f, uint32_t see)
{
    Traffic t{};
    for (uint32_t i = 0; i < kTrafficCars; ++i) {
        t.car[i] = nullptr;
        t.index[i] = CPU_NO_CAR;
        t.gap[i] = CPU_GAP_NONE;
    }
    // Without car contact nobody is in the way, and the slots stay empty.
    if (see == kSeeNone || (race_Setup().RaceOptions & PHY_OPTION_NO_CAR_CONTACT))
        return t;
    const uint32_t count = std::min<uint32_t>(race_Setup().NumPlayers, PHY_MAX_CARS);
    const PHY_DRIVER& d = car->driver;
    const float length = pathOf(car)->length;
    const float window = cpu_AheadWindow(f.bend, f.lookAhead);

    // The track order runs from the furthest lap distance to the nearest:
    // on a track driven backwards the cars ahead are those towards its tail,
    // and a gap grows as the lap distance falls.
    const bool reversed = reversedTrack();
    // From 300 to 340 is +40 before wrapping. On a reversed track it is -40, and 340 to 300 is the
    // +40.
    auto along = [&](const PHY_CAR* from, const PHY_CAR* to) {
        return ai_WrapDistance(reversed ? from->lineDistance - to->lineDistance : to->lineDistance - from->lineDistance,
                               length);
    };
    // Walk the track order from the car towards the cars ahead or those
    // behind, wrapping round, and take the cars in the traffic.
    auto walk = [&](bool ahead, uint32_t first, uint32_t wanted, auto measure) {
        uint32_t found = 0;
        PHY_CAR* at = car;
        // Ahead means towards the head on a normal track and towards the tail on a reversed one;
        // behind is the opposite in both cases.
        const bool towardsHead = ahead != reversed;
        // At most count - 1 steps, so the walk ends before it comes back round to the car itself.
        // Writing it as step + 1 also keeps a count of zero from wrapping the unsigned number.
        for (uint32_t step = 0; step + 1 < count && found < wanted; ++step) {
            at = towardsHead ? (at->racePrev ? at->racePrev : ai_OrderTail())
                             : (at->raceNext ? at->raceNext : ai_OrderHead());
            if (!at)
                break;
            // A skipped car uses up a step but no slot, so the filled slots have no holes between
            // them.
            if (!countsInTraffic(car, at))
                continue;
            const CPU_SEEN_CAR seen = measure(at);
            const uint32_t slot = first + found++;
            t.car[slot] = at;
            t.index[slot] = gridIndex(at);
            t.gap[slot] = seen.gap;
            t.blocked[slot] = seen.blocked;
            t.side[slot] = seen.side;
        }
    };
    walk(true, kCarA, 3, [&](const PHY_CAR* at) {
        const float gap = along(car, at);
        return cpu_SeeAhead(gap, window, d.lateralOffset, at->driver.lateralOffset, at->driver.tendency, f.clearance);
    });
    // Off the main path D and E stay empty even when asked for.
    if (see == kSeeAround && d.pathIndex == AI_PATH_MAIN)
        walk(false, kCarD, 2, [&](const PHY_CAR* at) {
            // The arguments are swapped against the scan ahead: the gap runs from the other car up
            // to this one.
            const float gap = along(at, car);
            return cpu_SeeBehind(gap, f.lookAhead, d.lateralOffset, at->driver.lateralOffset, f.clearance);
        });
    return t;
}

// Only flags, gaps and sides are kept; the car pointers last no longer than the step.
void keepTraffic(PHY_DRIVER& d, const Traffic& t)
{
    for (uint32_t i = 0; i < kTrafficCars; ++i) {
        d.blocked[i] = t.blocked[i];
        d.trafficGap[i] = t.gap[i];
        d.trafficSide[i] = t.side[i];
    }
}

// R: the room needed beside a car to pass it.
float roomFor(const Frame& f, const PHY_CAR* other)
{
    // With a bend of 0.2, a tendency of 0.5 and a passing clearance of 2.9 this is 1.2 * 3.4 =
    // 4.08. Signs are dropped, so drifting towards or away from this car asks for the same room.
    return (std::fabs(f.bend) + 1.0f) * (std::fabs(other->driver.tendency) + f.passing);
}

float speedOf(const PHY_CAR* car) { return ai_detail::speedKmh(car); }

// Braking behind the blocked, slower cars ahead.
using RowsFor = uint32_t (*)(const PHY_CAR* self, const PHY_CAR* x, uint32_t slot);
// The speed difference is positive when this car is the faster one. The blocked cars act one after
// another on the same throttle and brake, A first, so their effects combine. rowsFor lets a
// routine choose which braking rows apply to a given car.
void trafficBraking(CPU_OUTPUTS* out, const PHY_CAR* self, const Frame& f, const Traffic& t, RowsFor rowsFor)
{
    for (uint32_t i = kCarA; i <= kCarC; ++i)
        if (t.car[i] && t.blocked[i])
            cpu_TrafficBrake(&out->throttle, &out->brake, t.gap[i], f.speed - speedOf(t.car[i]),
                             rowsFor(self, t.car[i], i));
}

// Clamp, keep and hand the outputs to the physics, then step the car.
void finish(PHY_CAR* car, CPU_OUTPUTS out, uint32_t mode, float dt, uint32_t control, bool raceFinish)
{
    PHY_DRIVER& d = car->driver;
    // The clamped values are kept as well as sent, because outputsOf() takes them as the starting
    // point of the next step.
    d.steering = std::clamp(out.steering, -1.0f, 1.0f);
    d.throttle = std::clamp(out.throttle, 0.0f, 1.0f);
    d.brake = std::clamp(out.brake, 0.0f, 1.0f);
    car->controls.steering = d.steering;
    car->controls.axisA = d.throttle;
    car->controls.axisB = d.brake;
    const CPU_SIMULATION& sim = s_drive.sim;
    // The hooks run in a fixed order: finish check, car step, then dynamics, which thus see the
    // new controls. A hook left null is skipped.
    if (raceFinish && sim.checkRaceFinish)
        sim.checkRaceFinish(car);
    if (sim.carStep)
        sim.carStep(car, mode, dt);
    // A human car, or any car while human control is forced, gets 1 here whatever the caller
    // passed.
    const uint32_t argument = isHuman(car) || race_Setup().ForceHumanControl ? 1u : control;
    if (sim.dynamicsStep)
        sim.dynamicsStep(car, argument, dt, mode);
}

// The cross product is zero when the car points at the aim. The wish is approached from the
// current steering, so out must hold the last step's value on entry.
void steerAt(CPU_OUTPUTS* out, const Frame& f, const float* aim, float dt)
{
    out->steering =
        cpu_SteerTowards(out->steering, cpu_SteerWish(vec_CrossXZ(aim, f.heading), dt, kSteerGain), f.speed, dt);
}

CPU_OUTPUTS outputsOf(const PHY_DRIVER& d) { return {d.steering, d.throttle, d.brake}; }

// ---- The racing driver ---------------------------------------------------

CPU_DRIVE_STATE loadState(const PHY_DRIVER& d)
{
    return {d.driveState, d.subStep, d.driveTimer, d.chosen, d.chosenSide, d.lock};
}

// Mirror of loadState(). cpu_Drive() works on the copy in between, so a field added to one must be
// added to the other or its change is lost.
void storeState(PHY_DRIVER& d, const CPU_DRIVE_STATE& s)
{
    d.driveState = s.state;
    d.subStep = s.subStep;
    d.driveTimer = s.timer;
    d.chosen = s.chosen;
    d.chosenSide = s.side;
    d.lock = s.lock;
}

// The pit lane's zones: computer cars by the lane's three zones, the human
// car by the box it is to be serviced in.
void pitLaneRules(PHY_CAR* car, const Frame& f, CPU_DRIVE_STATE* s)
{
    PHY_DRIVER& d = car->driver;
    const CPU_SIMULATION& sim = s_drive.sim;
    if (!isHuman(car)) {
        // Without a zone hook the car counts as outside all zones.
        const uint32_t hit =
            sim.zoneFind ? sim.zoneFind(f.body[0], f.body[2],
                                        zone_Bit(ZONE_PITSTART) | zone_Bit(ZONE_PITEND) | zone_Bit(ZONE_PITWAIT))
                         : 0;
        uint32_t zones = 0;
        if (hit & zone_Bit(ZONE_PITSTART))
            zones |= CPU_IN_PIT_START;
        if (hit & zone_Bit(ZONE_PITWAIT))
            zones |= CPU_IN_PIT_WAIT;
        if (hit & zone_Bit(ZONE_PITEND))
            zones |= CPU_IN_PIT_END;
        // The pit rules share the drive timer, so it is passed in through p and written back to
        // the state, not to the driver.
        CPU_PIT_STATE p = {d.targetSpeed, d.pitFlag, d.pitSubState, d.pitCounter, s->timer};
        cpu_PitZones(&p, zones, f.speed);
        d.targetSpeed = p.target;
        d.pitFlag = p.pitFlag;
        d.pitSubState = p.pitSubState;
        d.pitCounter = p.pitCounter;
        s->timer = p.timer;
    } else {
        // On a reversed track the human car's box is a different zone.
        const uint32_t box = zone_Bit(reversedTrack() ? ZONE_PITWAITR : ZONE_PITWAIT);
        const bool inBox = sim.zoneFind && (sim.zoneFind(f.body[0], f.body[2], box) & box);
        if (inBox && (d.pitSubState == 1 || d.serviceFlag == 1)) {
            // The target is zero until the car is below 1 km/h, then 60 to send it off again.
            // Clearing pitSubState and serviceFlag makes the condition above false on the next
            // step, so one stop is handled once.
            d.targetSpeed = 0.0f;
            if (f.speed < 1.0f) {
                d.targetSpeed = 60.0f;
                d.pitSubState = 0;
                d.pitCounter = 0;
                if (d.serviceFlag) {
                    // The wear is reset at any service; the forces are cleared only when the pit
                    // service option is on.
                    if ((race_Setup().RaceOptions & PHY_OPTION_PIT_SERVICE) && sim.clearForces)
                        sim.clearForces(car);
                    std::memset(d.wear, 0, sizeof d.wear);
                    std::memset(car->wearOutput, 0, sizeof car->wearOutput);
                    d.serviceFlag = 0;
                }
            }
        }
        // Waiting in the box must not add up in the drive timer.
        if (inBox && f.speed < 10.0f)
            s->timer = 0.0f;
    }
    cpu_PitLineState(s);
    // Replaces the classes commonFrame() has just worked out, so this has to run after it.
    if (d.pitFlag)
        for (uint32_t& c : d.bodyPointClass)
            c = 4;
}

// Without a car its edges and the room stay zero; only this car's side is filled in.
CPU_SIDE_VIEW sideView(const Frame& f, const PHY_CAR* x, uint32_t itsSide)
{
    CPU_SIDE_VIEW v{};
    v.bend = f.bend;
    v.speedKmh = f.speed;
    v.ownEdge[0] = f.edge[0];
    v.ownEdge[1] = f.edge[1];
    if (x) {
        v.itsEdge[0] = x->trackWidth[0];
        v.itsEdge[1] = x->trackWidth[1];
        v.room = roomFor(f, x);
    }
    v.itsSide = itsSide;
    return v;
}

// How far round its lap a car is in the direction the race is driven.
float progress(const PHY_CAR* car, float length)
{
    // On a lap of 1000 driven backwards a line distance of 300 is a progress of 700, so the value
    // grows as the car drives on in either direction.
    return reversedTrack() ? length - car->lineDistance : car->lineDistance;
}

// Gathers two cars that may differ: A, the nearest ahead, and chosen, the one picked in an earlier
// step. The fields of a missing car stay zero apart from A's index and gap, which carry the
// empty-slot marks.
CPU_PASS_VIEW passView(const PHY_CAR* car, const Frame& f, const Traffic& t, const PHY_CAR* chosen)
{
    const PHY_DRIVER& d = car->driver;
    CPU_PASS_VIEW v{};
    v.speedKmh = f.speed;
    v.mildBend = d.mildBend;
    v.pitLine = d.pathIndex == AI_PATH_PIT ? 1u : 0u;
    v.window = cpu_AheadWindow(f.bend, f.lookAhead);
    const PHY_CAR* a = t.car[kCarA];
    v.carA = t.index[kCarA];
    v.gapA = t.gap[kCarA];
    v.blockedA = t.blocked[kCarA];
    v.speedA = a ? speedOf(a) : 0.0f;
    v.targetA = a ? a->driver.targetSpeed : 0.0f;
    v.sideA = sideView(f, a, t.side[kCarA]);
    // The passing rules compare lap distances as progress: driven backwards,
    // the car ahead has the smaller one.
    v.pathLength = pathOf(car)->length;
    v.ownLap = progress(car, v.pathLength);
    v.ownLateral = d.lateralOffset;
    v.clearance = f.clearance;
    v.ownClass = d.offTrackClass;
    v.ownEdge[0] = f.edge[0];
    v.ownEdge[1] = f.edge[1];
    if (chosen) {
        v.tLap = progress(chosen, v.pathLength);
        v.tLateral = chosen->driver.lateralOffset;
        v.tTendency = chosen->driver.tendency;
        v.tClass = chosen->driver.offTrackClass;
        v.tEdge[0] = chosen->trackWidth[0];
        v.tEdge[1] = chosen->trackWidth[1];
        v.roomT = roomFor(f, chosen);
    }
    return v;
}

CPU_START_CAR startCar(const Frame& f, const Traffic& t, uint32_t slot)
{
    const PHY_CAR* x = t.car[slot];
    CPU_START_CAR c{};
    c.car = t.index[slot];
    c.blocked = t.blocked[slot];
    if (x) {
        c.speedKmh = speedOf(x);
        c.edge[0] = x->trackWidth[0];
        c.edge[1] = x->trackWidth[1];
        c.room = roomFor(f, x);
    }
    return c;
}

// Rows of braking that apply behind a car ahead for the racing driver.
uint32_t driveRows(const PHY_CAR* self, const PHY_CAR* x, uint32_t slot)
{
    // During the straight start only the near row applies behind computer cars; a human car ahead
    // brings in all three. A human on the pit path also gets the close row behind A.
    const PHY_DRIVER& d = self->driver;
    uint32_t rows = CPU_BRAKE_ROW_NEAR;
    if (!d.straightStart || isHuman(x))
        rows |= CPU_BRAKE_ROW_CLOSE | CPU_BRAKE_ROW_FAR;
    if (slot == kCarA && isHuman(self) && d.pathIndex == AI_PATH_PIT)
        rows |= CPU_BRAKE_ROW_CLOSE;
    return rows;
}

// Modes 0 and 2 reset the driving state and timers, modes 2 and 3 begin a straight start from the
// present lateral offset. Mode 2 therefore does both, and other modes change nothing.
void commonStart(PHY_CAR* car, uint32_t mode)
{
    PHY_DRIVER& d = car->driver;
    if (mode == 0 || mode == 2) {
        d.driveState = CPU_STATE_DRIVING;
        d.driveTimer = 0.0f;
        car->stuckTime = 0.0f;
    }
    if (mode == 2 || mode == 3) {
        d.startOffset = d.lateralOffset;
        d.straightStart = 1;
    }
}

} // namespace

// The table is copied, so the caller's may go away afterwards. Null brings the real physics back.
void cpu_SetSimulation(const CPU_SIMULATION* simulation) { s_drive.sim = simulation ? *simulation : kPhysics; }

void cpu_Drive(PHY_CAR* car, uint32_t mode, float dt, uint32_t index, uint32_t control)
{
    PHY_DRIVER& d = car->driver;
    const bool pit = d.pathIndex == AI_PATH_PIT;
    const uint32_t track = race_Setup().TrackId;
    commonStart(car, mode);
    if (mode == 0)
        d.startTimer = 0.0f;

    const Frame f = commonFrame(car, 0.5f, cpu_FarFactor(track, car->lineDistance), true);
    // A bend above 0.05, about 3 degrees, ends the straight start for good unless something sets
    // it again.
    if (std::fabs(f.bend) > 0.05f)
        d.straightStart = 0;
    // The recorded speed is in m/s and targets are in km/h: 50 m/s gives 180.
    d.targetSpeed = pit ? cpu_PitLineTarget(track, d.pitSubState, d.pitFlag)
                        : cpu_MainLineTarget(f.sampled * 3.6f, track, race_Setup().GameDifficulty);

    Traffic t = scanTraffic(car, f, kSeeAround);
    CPU_DRIVE_STATE s = loadState(d);
    // On the pit path only A counts. The car pointers of B and C may remain set, so it is the
    // cleared blocked flags that keep them out of the braking below.
    if (pit) {
        for (uint32_t i = kCarB; i < kTrafficCars; ++i) {
            t.blocked[i] = t.side[i] = 0;
            t.gap[i] = CPU_GAP_NONE;
        }
        pitLaneRules(car, f, &s);
    }

    uint32_t holdBack = 0;
    // The choice is stored as an index and may no longer name a car in the race. It is dropped
    // before the passing rules see it.
    PHY_CAR* chosen = carAt(s.chosen);
    if (!chosen)
        s.chosen = CPU_NO_CAR;
    cpu_PassTransitions(&s, passView(car, f, t, chosen), &holdBack);

    uint32_t tookStart = 0;
    if (d.straightStart)
        tookStart =
            cpu_StraightStart(&s, startCar(f, t, kCarB), startCar(f, t, kCarC), f.speed, d.mildBend, f.edge, &holdBack);

    uint32_t near = 0, closeCase = 0;
    // Close traffic is looked at only when the straight start has not already taken the decision.
    // near is a bit mask by slot, and closeCase changes target, steering and side push further
    // down.
    if (!pit && !tookStart)
        near = cpu_CloseTraffic(&s, t.gap, f.speed, d.straightStart, &closeCase);

    // Target speed, the drive state settled first when off the track.
    if (!pit) {
        const float behindGap[2] = {t.gap[kCarD], t.gap[kCarE]};
        const float behindSpeed[2] = {t.car[kCarD] ? speedOf(t.car[kCarD]) : 0.0f,
                                      t.car[kCarE] ? speedOf(t.car[kCarE]) : 0.0f};
        cpu_OffTrackState(&s, d.offTrackClass, behindGap, behindSpeed, closeCase);
    }
    const bool computerControl = (car->carFlags & PHY_CARFLAG_COMPUTER) != 0;
    // Happens once per car, on the first step with the computer flag. It comes after the straight
    // start rules, so those see it from the next step, while the target and braking rows use it
    // now.
    if (computerControl && !d.computerStarted) {
        d.computerStarted = 1;
        d.straightStart = 1;
    }
    CPU_TARGET_CASE tc{};
    tc.target = d.targetSpeed;
    tc.closeTraffic = closeCase;
    tc.capAt60 = computerControl ? 1u : 0u;
    tc.slowDown = race_Setup().SlowDown;
    tc.pitLine = pit ? 1u : 0u;
    tc.straightStart = d.straightStart;
    tc.paceFactor = d.paceFactor;
    tc.lineOffset = d.lineOffset;
    // Alternates between 0 and 1 from lap to lap.
    tc.countBit = car->lapsCompleted & 1u;
    tc.offTrackClass = d.offTrackClass;
    tc.sharpBend = d.sharpBend;
    tc.lateralOffset = d.lateralOffset;
    tc.bend = f.bend;
    tc.driveState = s.state;
    d.targetSpeed = cpu_DriveTarget(tc);

    // The dot product is 1 when the car faces the aim and negative when it faces away. The timers
    // run after the rules above have settled the state.
    cpu_DriveTimers(&s, f.speed, vec_DotXZ(f.aim, f.heading), dt);

    // The outputs of the state.
    CPU_OUTPUTS out = outputsOf(d);
    const float longSpeed = car->dyn.bodyVelocity[2];
    // Not made a unit vector, so its cross product grows with the distance to N1, unlike aimCross.
    const float toN1[3] = {f.n1[0] - f.body[0], 0.0f, f.n1[2] - f.body[2]};
    const float aimCross = vec_CrossXZ(f.aim, f.heading);
    float rise = 2.0f, fall = 3.0f;
    if (pit)
        cpu_PitRates(d.pitSubState, d.pitFlag, &rise, &fall);
    // True means the state has set the outputs itself, and steering and speed control must not
    // touch them.
    if (!cpu_FixedOutputs(&s, longSpeed, f.speed, vec_CrossXZ(toN1, f.heading), &out)) {
        if (s.state == CPU_STATE_DRIVING) {
            steerAt(&out, f, f.aim, dt);
        } else {
            const float sL = vec_CrossXZ(f.lineDir, f.heading);
            out.steering = cpu_ClassSteer(closeCase ? 0 : d.offTrackClass, sL, aimCross, out.steering, dt);
            if (s.state == CPU_STATE_OVERTAKING)
                out.steering = cpu_SidePush(out.steering, f.speed, s.side, closeCase, dt);
            if (s.state == CPU_STATE_CLOSE)
                for (uint32_t i = 0; i < kTrafficCars; ++i) {
                    if (!(near & (1u << i)) || !t.car[i])
                        continue;
                    // A car ahead is given extra distance for its drift; one behind only the
                    // passing clearance. With a tendency of 0.5 and a clearance of 2.9 that is 3.4
                    // against 2.9.
                    const float apart = i <= kCarC ? std::fabs(t.car[i]->driver.tendency) + f.passing : f.passing;
                    out.steering = cpu_Nudge(out.steering, d.lateralOffset - t.car[i]->driver.lateralOffset, apart, dt);
                }
        }
        cpu_SpeedControl(&out.throttle, &out.brake, f.speed, d.targetSpeed, rise, fall, dt);
    }

    const bool racing = s.state == CPU_STATE_DRIVING || s.state == CPU_STATE_OVERTAKING ||
                        s.state == CPU_STATE_ALONGSIDE || s.state == CPU_STATE_CLOSE;
    // Up to 15 km/h a car on the main path ignores the traffic brake, so a slow field can get
    // moving; on the pit path it works at any speed.
    if (racing && (pit || f.speed > 15.0f)) {
        trafficBraking(&out, car, f, t, driveRows);
    }

    // A is left out while overtaking, since that is when this car has to be faster than the one
    // ahead.
    if (t.blocked[kCarB] || t.blocked[kCarC] || holdBack)
        for (uint32_t i = kCarA; i <= kCarC; ++i)
            if (t.car[i] && t.blocked[i] && (i != kCarA || s.state != CPU_STATE_OVERTAKING))
                cpu_OutrunRule(&out, f.speed - speedOf(t.car[i]));

    // Overrides the throttle from all the rules above and leaves steering and brake alone. The
    // side bit gives odd and even cars a different pattern, and the timer advances after use, so
    // the first step sees its starting value.
    if (mode == 2 && !isHuman(car)) {
        out.throttle = cpu_RevThrottle(d.startTimer, sideBit(index));
        d.startTimer += dt;
    }

    // Stored before finish(), so the hooks find this step's state in the driver.
    keepTraffic(d, t);
    storeState(d, s);
    finish(car, out, mode, dt, control, true);
}

namespace {

// The common frame of the grid, file and guided routines up to the
// outputs; the caller then steers and runs speed control.
struct Routine {
    Frame f;
    Traffic t;
    CPU_OUTPUTS out;
};

Routine routineFrame(PHY_CAR* car, uint32_t routine, uint32_t mode)
{
    PHY_DRIVER& d = car->driver;
    commonStart(car, mode);
    // Refreshed on each guided step, not only in the modes that commonStart() picks.
    if (routine == CPU_ROUTINE_GUIDED)
        d.startOffset = d.lateralOffset;
    d.driveState = CPU_STATE_DRIVING;
    // With a look-ahead of 20 m the grid routine puts N1 at 10 m and the far point at 40, the file
    // routine at 20 and 40, the guided one at 10 and 20.
    const float near = routine == CPU_ROUTINE_FILES ? 1.0f : 0.5f;
    const float far = routine == CPU_ROUTINE_GUIDED ? 1.0f : 2.0f;
    Routine r{};
    r.f = commonFrame(car, near, far, false);
    // One metre past N1 in the driving direction, which gives cpu_FilePoint() the line's direction
    // there.
    if (routine != CPU_ROUTINE_GUIDED)
        pointAt(car, reversedTrack(), near * r.f.lookAhead + 1.0f, r.f.n2);
    const float raw = cpu_RawTarget(r.f.sampled, d.skillClass, race_Setup().SlowDown);
    // Needs sharpBend and the bend of this step, so it must follow commonFrame().
    d.targetSpeed = cpu_RoutineTarget(routine, raw, race_Setup().SlowDown, d.sharpBend, d.lateralOffset, r.f.bend);
    // The guided human car drives as if alone.
    r.t = scanTraffic(car, r.f, routine == CPU_ROUTINE_GUIDED ? kSeeNone : kSeeAhead);
    r.out = outputsOf(d);
    return r;
}

uint32_t gridRows(const PHY_CAR*, const PHY_CAR* x, uint32_t)
{
    // The far row is kept for human cars ahead; computer cars are followed more closely.
    return CPU_BRAKE_ROW_NEAR | CPU_BRAKE_ROW_CLOSE | (isHuman(x) ? CPU_BRAKE_ROW_FAR : 0u);
}

uint32_t fileRows(const PHY_CAR*, const PHY_CAR* x, uint32_t)
{
    // Unlike on the grid, the close row is left out, so cars in the two files may run nearer to
    // each other.
    return CPU_BRAKE_ROW_NEAR | (isHuman(x) ? CPU_BRAKE_ROW_FAR : 0u);
}

} // namespace

void cpu_DriveMode1(PHY_CAR* car, uint32_t mode, float dt, uint32_t index, uint32_t control)
{
    PHY_DRIVER& d = car->driver;
    Routine r = routineFrame(car, CPU_ROUTINE_GRID, mode);
    const Frame& f = r.f;
    const float toSlot[3] = {car->gridPosition[0] - f.body[0], 0.0f, car->gridPosition[2] - f.body[2]};
    const float distance = vec_LengthXZ(toSlot);
    // Steering is centred and the pedals released before the brake is chosen. Above 0.5 km/h the
    // car brakes by its driver and drive type, below that it counts as parked. The return skips
    // speed control, which would otherwise act on the pedals again.
    if (distance < 4.0f) {
        // In the slot: stand still and hold it.
        r.out = {0.0f, 0.0f, 0.0f};
        d.targetSpeed = 0.0f;
        d.driveState = CPU_STATE_DRIVING;
        d.driveTimer = d.startTimer = 0.0f;
        if (f.speed > 0.5f) {
            r.out.brake = cpu_GridStopBrake(isHuman(car) ? 1u : 0u, ai_detail::driveType(car));
        } else {
            d.parked = 1;
        }
        finish(car, r.out, mode, dt, control, false);
        return;
    }
    if (distance < 50.0f) {
        // Beside the line, one file per side, the wheel set straight away.
        float beside[3], aim[3];
        // Odd cars take -2.75 and even ones 2.75, so the files lie 5.5 m apart.
        cpu_FilePoint(f.n1, f.n2, sideBit(index) ? -2.75f : 2.75f, 0.0f, beside);
        towards(f.body, beside, aim);
        // Taken without steerAt()'s gradual approach; finish() still limits it to the range -1 to
        // 1.
        r.out.steering = cpu_SteerWish(vec_CrossXZ(aim, f.heading), dt, kSteerGain);
        d.targetSpeed = cpu_GridApproachTarget(distance);
    } else {
        steerAt(&r.out, f, f.aim, dt);
    }
    cpu_SpeedControl(&r.out.throttle, &r.out.brake, f.speed, d.targetSpeed, 2.0f, 3.0f, dt);
    if (f.speed > 15.0f)
        trafficBraking(&r.out, car, f, r.t, gridRows);
    keepTraffic(d, r.t);
    finish(car, r.out, mode, dt, control, false);
}

void cpu_DriveMode3(PHY_CAR* car, uint32_t mode, float dt, uint32_t index, uint32_t control)
{
    PHY_DRIVER& d = car->driver;
    Routine r = routineFrame(car, CPU_ROUTINE_FILES, mode);
    const Frame& f = r.f;
    // Replaces the offset commonStart() may have recorded, so the car holds its file of 2 m to one
    // side in any mode.
    d.startOffset = sideBit(index) ? -2.0f : 2.0f;
    float file[3], aim[3];
    cpu_FilePoint(f.n1, f.n2, d.startOffset, d.centreOffset, file);
    towards(f.body, file, aim);
    steerAt(&r.out, f, aim, dt);
    // A human car gets three times the throttle rate of a computer car.
    const float rise = isHuman(car) ? 6.0f : 2.0f;
    cpu_SpeedControl(&r.out.throttle, &r.out.brake, f.speed, d.targetSpeed, rise, 3.0f, dt);
    if (f.speed > 15.0f)
        trafficBraking(&r.out, car, f, r.t, fileRows);
    keepTraffic(d, r.t);
    finish(car, r.out, mode, dt, control, false);
}

void cpu_DriveMode4(PHY_CAR* car, uint32_t mode, float dt, uint32_t, uint32_t control)
{
    PHY_DRIVER& d = car->driver;
    Routine r = routineFrame(car, CPU_ROUTINE_GUIDED, mode);
    steerAt(&r.out, r.f, r.f.aim, dt);
    cpu_SpeedControl(&r.out.throttle, &r.out.brake, r.f.speed, d.targetSpeed, 2.0f, 3.0f, dt);
    // The scan saw nobody, so this clears the traffic kept from an earlier routine.
    keepTraffic(d, r.t);
    finish(car, r.out, mode, dt, control, false);
}
