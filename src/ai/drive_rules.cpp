/*
 * These rules turn one car's measured speed, gaps, bend and line errors into a target speed,
 * steering, pedal positions and a driving state. Nothing is remembered here between calls: what
 * must last is in the CPU_DRIVE_STATE or CPU_PIT_STATE passed in, and the tables are constant.
 * Passing and traffic rules share state, chosen and side, while the recovery from standing still
 * or facing backwards shares state, timer, subStep and lock. That recovery needs both
 * cpu_DriveTimers, which moves the timed stages on, and cpu_FixedOutputs, which sets its pedals
 * and ends the stages that wait for a standstill.
 */
#include "ai/drive_rules.h"

#include "foundation/sim_math.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kLevels = 5;
constexpr uint32_t kTableTracks = 9;

// Pace by track (rows) and driver level (columns).
constexpr float kLevelPace[kTableTracks][kLevels] = {
    {0.9f, 0.95f, 1.0f, 1.11f, 1.22f}, {0.9f, 0.95f, 1.0f, 1.12f, 1.24f}, {0.9f, 0.95f, 1.0f, 1.1f, 1.2f},
    {0.9f, 0.95f, 1.0f, 1.1f, 1.2f},   {0.9f, 0.95f, 1.0f, 1.12f, 1.25f}, {0.9f, 0.95f, 1.0f, 1.15f, 1.3f},
    {0.9f, 0.95f, 1.0f, 1.15f, 1.3f},  {0.9f, 0.95f, 1.0f, 1.12f, 1.25f}, {0.9f, 0.95f, 1.0f, 1.1f, 1.2f},
};

// Stretches of a lap where the driver looks further ahead (open at both ends).
struct FarWindow {
    float from, to, factor;
};
struct FarRow {
    float otherwise;
    FarWindow windows[5];
    // Only the first count windows are read; the rest are zero-filled, so a new window needs count
    // raised with it.
    uint32_t count;
};
constexpr FarRow kFar[kTableTracks] = {
    {2.0f, {{1000, 1350, 5}}, 1},
    {2.0f, {}, 0},
    {2.0f, {{1000, 1200, 5}, {1400, 1600, 5}}, 2},
    {2.0f, {}, 0},
    {2.5f, {{300, 450, 5}, {600, 900, 10}, {1300, 1500, 8}}, 3},
    {2.5f, {{300, 450, 5}, {600, 900, 12}, {1750, 1950, 5}, {2400, 2500, 5}, {2650, 2800, 6}}, 5},
    {3.5f, {{900, 1000, 5}}, 1},
    {3.0f, {{300, 500, 7}}, 1},
    {2.5f, {{1500, 1800, 7}}, 1},
};

// Steps of the hands on the wheel: big and medium moves shrink with speed.
constexpr float kSteerBig = 0.15f, kSteerMedium = 0.05f, kSteerSpeedLoss = 0.000125f;

// Factor for a sharp bend: 0.75 on the line, less 0.05 per unit of offset either way, with the
// loss limited to most. An offset of 3 gives 0.6; with most at 0.25 the factor stays at 0.5 from
// an offset of 5 on.
float sharpFactor(float lateralOffset, float most) { return 0.75f - std::min(std::fabs(lateralOffset) * 0.05f, most); }

} // namespace

float cpu_LevelFactor(uint32_t trackId, uint32_t level)
{
    if (trackId >= kTableTracks)
        return 1.0f;
    // Levels past the last column drive at the top level's pace.
    return kLevelPace[trackId][std::min(level, kLevels - 1)];
}

float cpu_MainLineTarget(float rawTarget, uint32_t trackId, uint32_t level)
{
    // Half of the shortfall from 1.1 is taken off the target, so 1.1 is the neutral pace: 0.9
    // gives 90% of the raw target, 1.0 gives 95% and 1.3 gives 110%.
    return rawTarget * (1.0f - (1.1f - cpu_LevelFactor(trackId, level)) * 0.5f);
}

float cpu_PitLineTarget(uint32_t trackId, uint32_t pitSubState, uint32_t pitFlag)
{
    const bool calledIn = pitSubState == 1 && pitFlag == 0;
    if (trackId == 8)
        return calledIn ? 30.0f : 40.0f;
    if ((trackId == 2 || trackId == 6) && calledIn)
        return 50.0f;
    return 60.0f;
}

float cpu_FarFactor(uint32_t trackId, float lapDistance)
{
    if (trackId >= kTableTracks)
        return 2.0f;
    const FarRow& row = kFar[trackId];
    // The first matching window wins, and a distance exactly on a boundary counts as outside.
    for (uint32_t i = 0; i < row.count; ++i)
        if (lapDistance > row.windows[i].from && lapDistance < row.windows[i].to)
            return row.windows[i].factor;
    return row.otherwise;
}

float cpu_DriveTarget(const CPU_TARGET_CASE& in)
{
    // Close traffic replaces the target outright, even when the line asked for less than 20.
    float target = in.closeTraffic ? 20.0f : in.target;
    if (in.capAt60 && !in.straightStart)
        target = std::min(target, 60.0f);
    // Applied after the cap, so a car capped at 60 is slowed to 54.
    if (in.slowDown)
        target *= 0.9f;
    const bool passing = in.driveState == 3 || in.driveState == 4 || in.driveState == 6;
    // The pit line returns here, so neither the pace factors nor the passing cuts below touch its
    // target.
    if (in.pitLine) {
        if (in.sharpBend && target > 40.0f && in.driveState == 0)
            target *= sharpFactor(in.lateralOffset, 0.25f);
        return target;
    }
    // countBit picks the sign of the line offset: with a pace of 1.0 and an offset of 0.05, a set
    // bit gives 0.95 and a clear one 1.05.
    if (!in.straightStart)
        target *= in.countBit ? in.paceFactor - in.lineOffset : in.paceFactor + in.lineOffset;
    // Class 4 halves only targets above 100, so 100 stays 100 while 120 becomes 60. The bend cuts
    // are skipped.
    if (in.offTrackClass == 4)
        return target > 100.0f ? target * 0.5f : target;
    if (target <= 60.0f)
        return target;
    if (in.sharpBend) {
        if (in.driveState == 0)
            target *= sharpFactor(in.lateralOffset, 0.25f);
        else if (passing)
            target *= sharpFactor(in.lateralOffset, 0.375f);
    } else if (passing) {
        // The cut grows with the bend and stops at 17.5%: a bend of 0.2 takes off 13%.
        target *= 1.0f - std::min(std::fabs(in.bend) * 0.65f, 0.175f);
    }
    return target;
}

float cpu_SteerWish(float cross, float dt, float gain)
{
    // The size is taken first and the sign comes from cross alone, so a negative gain would not
    // reverse the wheel. A zero cross wishes for straight ahead.
    const float size = std::fabs(cross * dt * gain);
    return cross > 0.0f ? size : cross < 0.0f ? -size : 0.0f;
}

float cpu_SteerTowards(float steering, float wish, float speedKmh, float dt)
{
    const float apart = std::fabs(wish - steering);
    if (apart == 0.0f)
        return steering;
    // The distance left picks the rate of turn. At 100 km/h and a step of 0.01 s the move is 0.275
    // from 0.15 apart, 0.075 from 0.05 apart and 0.02 below that, where speed plays no part.
    float move = 2.0f * dt;
    if (apart >= kSteerBig)
        move = (kSteerBig - speedKmh * kSteerSpeedLoss) * 200.0f * dt;
    else if (apart >= kSteerMedium)
        move = (kSteerMedium - speedKmh * kSteerSpeedLoss) * 200.0f * dt;
    return wish > steering ? steering + move : steering - move;
}

void cpu_SpeedControl(float* throttle, float* brake, float speedKmh, float target, float rise, float fall, float dt)
{
    // Below the target the brake is let go at once while the throttle builds up at the given rate;
    // at exactly the target both pedals stay as they are. Neither value is limited to a range
    // here.
    if (speedKmh < target) {
        *brake = 0.0f;
        *throttle += rise * dt;
    } else if (speedKmh > target) {
        *throttle -= fall * dt;
        *brake += 0.3f * dt;
    }
}

void cpu_PitRates(uint32_t pitSubState, uint32_t pitFlag, float* rise, float* fall)
{
    const bool calledIn = pitSubState == 1 && pitFlag == 0;
    *rise = calledIn ? 1.0f : 0.2f;
    *fall = calledIn ? 1.5f : 0.3f;
}

void cpu_TrafficBrake(float* throttle, float* brake, float gap, float delta, uint32_t rows)
{
    if (!(delta > 0.0f))
        return;
    // A gap belongs to one row only: when that row is switched off the function returns and never
    // tries a wider one. A gap of exactly 10 matches no row.
    if (gap < 6.0f) {
        if (!(rows & CPU_BRAKE_ROW_NEAR))
            return;
        *throttle *= delta > 20.0f ? 0.2f : delta > 10.0f ? 0.25f : delta > 5.0f ? 0.5f : 0.5714f;
        *brake = 1.0f;
    } else if (gap < 10.0f) {
        if (!(rows & CPU_BRAKE_ROW_CLOSE))
            return;
        *throttle *= delta > 20.0f ? 0.2f : delta > 10.0f ? 0.3333f : delta > 5.0f ? 0.5714f : 0.6667f;
        *brake = 1.0f;
    } else if ((rows & CPU_BRAKE_ROW_FAR) && delta > 20.0f && gap > 10.0f && gap < 40.0f) {
        *throttle = 0.0f;
        *brake = 1.0f;
    }
}

float cpu_RevThrottle(float t, uint32_t sideBit)
{
    if (t >= 3.5f)
        return 1.0f;
    const float wave = sideBit ? sim_Sin(2.0f * t) : sim_Cos(2.0f * t);
    // The squared wave runs from 0 to 1, so the throttle swings between 0.9 and 0.15. Sine and
    // cosine make the two sides rev in turn: at t = 0 one is at 0.9 and the other at 0.15.
    return 0.9f - 0.75f * wave * wave;
}

// The target falls faster as the distance closes: 35 at 15 units, then the floor of 18 from just
// under 9 units. The floor also catches a distance of zero.
float cpu_GridApproachTarget(float distance) { return std::max(60.0f - 375.0f / distance, 18.0f); }

float cpu_GridStopBrake(uint32_t humanCar, uint32_t driveType)
{
    // Drivetrain type 2 needs a firmer foot to stay put.
    if (humanCar)
        return driveType == 2 ? 0.175f : 0.15f;
    return driveType == 2 ? 0.125f : 0.1125f;
}

void cpu_PitLineState(CPU_DRIVE_STATE* s)
{
    // Only the states that deal with other cars are dropped; turning, stuck and settling go on so
    // that a recovery is not cut short.
    if (s->state == CPU_STATE_OVERTAKING || s->state == CPU_STATE_ALONGSIDE || s->state == CPU_STATE_CLOSE ||
        s->state == CPU_STATE_GIVING_WAY)
        s->state = CPU_STATE_DRIVING;
}

bool cpu_ChooseSide(const CPU_SIDE_VIEW& v, uint32_t* side)
{
    // A side counts only if both this car and the other one have more than the needed room to that
    // edge.
    auto roomOn = [&](uint32_t sd) { return v.ownEdge[sd] > v.room && v.itsEdge[sd] > v.room; };
    const float c = std::fabs(v.bend);
    uint32_t order[2];
    uint32_t tries = 2;
    // In a real bend only the side given by its sign is tried, with no fallback to the other.
    // Otherwise the side where the other car leaves more room comes first.
    if (c > 0.175f) {
        order[0] = v.bend > 0.0f ? 1u : 0u;
        tries = 1;
    } else if (v.speedKmh >= 25.0f) {
        order[0] = v.itsEdge[0] > v.itsEdge[1] ? 0u : 1u;
        order[1] = 1u - order[0];
    } else {
        // Slow: squeeze past on the side away from where X leans, no room test.
        if (v.itsSide == 0)
            *side = v.itsEdge[1] > 1.0f ? 1u : 0u;
        else
            *side = v.itsEdge[0] > 1.0f ? 0u : 1u;
        return true;
    }
    for (uint32_t i = 0; i < tries; ++i)
        if (roomOn(order[i])) {
            *side = order[i];
            return true;
        }
    // On failure side keeps its old value, so the caller must test the result before using it.
    return false;
}

uint32_t cpu_CloseTraffic(CPU_DRIVE_STATE* s, const float gaps[5], float speedKmh, uint32_t straightStart,
                          uint32_t* closeCase)
{
    uint32_t near = 0;
    // Each gap under 6 sets the bit of its index: gaps 0 and 3 give 9.
    for (uint32_t i = 0; i < 5; ++i)
        if (gaps[i] < 6.0f)
            near |= 1u << i;
    *closeCase = 0;
    if (!near) {
        if (s->state == CPU_STATE_CLOSE)
            s->state = CPU_STATE_DRIVING;
        return 0;
    }
    // A slow overtaker keeps its state and raises closeCase instead. cpu_OffTrackState then does
    // not reset it to driving, and cpu_SidePush gives it the full push.
    if (s->state == CPU_STATE_OVERTAKING && speedKmh < 25.0f && !straightStart)
        *closeCase = 1;
    else if (s->state == CPU_STATE_DRIVING || s->state == CPU_STATE_OVERTAKING || s->state == CPU_STATE_ALONGSIDE ||
             s->state == CPU_STATE_CLOSE)
        s->state = CPU_STATE_CLOSE;
    return near;
}

void cpu_OffTrackState(CPU_DRIVE_STATE* s, uint32_t offTrackClass, const float behindGap[2], const float behindSpeed[2],
                       uint32_t closeCase)
{
    if (offTrackClass != 4) {
        if (s->state == CPU_STATE_GIVING_WAY) {
            s->state = CPU_STATE_DRIVING;
            s->timer = 0.0f;
        }
        return;
    }
    // Both tests must hold for the same car behind: nearer than 100 and faster than 40. This comes
    // before the closeCase test, so giving way overrides even a slow pass.
    for (uint32_t i = 0; i < 2; ++i)
        if (behindGap[i] < 100.0f && behindSpeed[i] > 40.0f) {
            s->state = CPU_STATE_GIVING_WAY;
            return;
        }
    if (closeCase)
        return;
    if (s->state != CPU_STATE_TURNING && s->state != CPU_STATE_STUCK && s->state != CPU_STATE_SETTLING)
        s->state = CPU_STATE_DRIVING;
}

void cpu_DriveTimers(CPU_DRIVE_STATE* s, float speedKmh, float headingDot, float dt)
{
    switch (s->state) {
    case CPU_STATE_DRIVING:
    case CPU_STATE_OVERTAKING:
    case CPU_STATE_ALONGSIDE:
    case CPU_STATE_CLOSE:
        // The timer counts unbroken time below 5 km/h; one step at 5 or more clears it. Six
        // seconds mean stuck, and that is tested before the heading, so a stuck car does not start
        // turning in the same step.
        s->timer = speedKmh < 5.0f ? s->timer + dt : 0.0f;
        if (s->timer >= 6.0f) {
            s->state = CPU_STATE_STUCK;
            s->timer = 0.0f;
        } else if (headingDot < 0.0f) {
            s->state = CPU_STATE_TURNING;
            s->timer = 0.0f;
            s->subStep = 0;
        }
        break;
    case CPU_STATE_TURNING:
        s->timer += dt;
        // Turning starts below 0 but ends only at 0.125, which keeps a car near the limit from
        // flipping between the states.
        if (headingDot >= 0.125f) {
            s->state = CPU_STATE_SETTLING;
            s->timer = 0.0f;
            // Sub-steps 1 and 3 last about two seconds each. Sub-steps 0 and 2 wait for a
            // standstill instead, and cpu_FixedOutputs moves them on.
            s->subStep = 0;
        } else if (s->timer > 2.0f && s->subStep != 0) {
            s->timer = 0.0f;
            if (s->subStep == 1) {
                s->subStep = 2;
            } else if (s->subStep == 3) {
                s->state = CPU_STATE_SETTLING;
                s->subStep = 0;
            }
        }
        break;
    case CPU_STATE_STUCK:
        if (s->timer > 2.0f) {
            s->state = CPU_STATE_SETTLING;
            s->timer = 0.0f;
        } else {
            s->timer += dt;
        }
        break;
    case CPU_STATE_SETTLING:
        if (speedKmh < 0.1f)
            s->state = CPU_STATE_DRIVING;
        break;
    default: break;
    }
}

namespace {

// Stop the car whichever way it rolls.
void stopRolling(float longSpeed, CPU_OUTPUTS* out)
{
    // The throttle works against a backward roll and the brake against a forward one. A speed of
    // zero takes the brake.
    if (longSpeed < 0.0f) {
        out->throttle = 0.5f;
        out->brake = 0.0f;
    } else {
        out->brake = 0.5f;
        out->throttle = 0.0f;
    }
}

} // namespace

// Returns true when the state alone decides the outputs. On false out is untouched and the caller
// has to work out steering and pedals itself.
bool cpu_FixedOutputs(CPU_DRIVE_STATE* s, float longSpeed, float speedKmh, float lockSide, CPU_OUTPUTS* out)
{
    switch (s->state) {
    case CPU_STATE_STUCK: *out = {0.0f, 0.0f, 1.0f}; return true;
    case CPU_STATE_SETTLING:
        out->steering = 0.0f;
        stopRolling(longSpeed, out);
        return true;
    case CPU_STATE_GIVING_WAY:
        // Keeps the time before giving way from counting towards stuck once the car drives again.
        s->timer = 0.0f;
        out->steering = 0.0f;
        // At a speed of exactly zero the pedals keep the values the caller had in out.
        if (longSpeed < 0.0f) {
            out->throttle = 1.0f;
            out->brake = 0.0f;
        } else if (longSpeed > 0.0f) {
            out->throttle = 0.0f;
            out->brake = 1.0f;
        }
        return true;
    case CPU_STATE_TURNING: break;
    default: return false;
    }
    switch (s->subStep) {
    case 0:
    case 2:
        out->steering = 0.0f;
        stopRolling(longSpeed, out);
        if (speedKmh < 0.1f) {
            s->timer = 0.0f;
            // The two tests are mirrored, so an unchanged lockSide gives opposite locks: 0.3 gives
            // -1 in sub-step 0 and 1 in sub-step 2. The timer is cleared with it so that the next
            // sub-step's two seconds start from the standstill.
            s->lock = s->subStep == 0 ? (lockSide >= 0.0f ? -1.0f : 1.0f) : (lockSide < 0.0f ? -1.0f : 1.0f);
            s->subStep += 1;
        }
        break;
    case 1: *out = {s->lock, 0.0f, 1.0f}; break;
    default: *out = {s->lock, 1.0f, 0.0f}; break;
    }
    return true;
}

float cpu_ClassSteer(uint32_t offTrackClass, float sL, float sA, float steering, float dt)
{
    // A zero error keeps the current steering instead of centring the wheel, which cpu_SteerWish
    // alone would do.
    auto byLine = [&](float current) { return sL == 0.0f ? current : cpu_SteerWish(sL, dt, 800.0f); };
    auto byAim = [&](float current) { return sA == 0.0f ? current : cpu_SteerWish(sA, dt, 600.0f); };
    if (offTrackClass == 0)
        return byLine(steering);
    // Classes 1 and 2 take the mean of both wishes. With a step of 0.01 s, sL = 0.05 gives 0.4 and
    // sA = 0.02 gives 0.12, so the result is 0.26.
    if (offTrackClass <= 2)
        return (byLine(steering) + cpu_SteerWish(sA, dt, 600.0f)) / 2.0f;
    return byAim(steering);
}

float cpu_SidePush(float steering, float speedKmh, uint32_t side, uint32_t closeCase, float dt)
{
    // The push weakens with speed: 0.7 of full at 50 km/h, and no less than a quarter from 125
    // km/h on.
    const float scale = closeCase ? 1.0f : std::clamp(1.0f - speedKmh * 0.006f, 0.25f, 1.0f);
    const float push = scale * 200.0f * dt;
    return side ? steering + push : steering - push;
}

float cpu_Nudge(float steering, float deltaLat, float separation, float dt)
{
    if (deltaLat == 0.0f)
        return steering;
    // At or beyond the separation the steering moves against the sign of deltaLat; inside it the
    // move is the other way and twice as strong.
    if (std::fabs(deltaLat) >= separation)
        return deltaLat < 0.0f ? steering + 3.0f * dt : steering - 3.0f * dt;
    return deltaLat > 0.0f ? steering + 6.0f * dt : steering - 6.0f * dt;
}

void cpu_OutrunRule(CPU_OUTPUTS* out, float delta)
{
    if (delta > 30.0f) {
        out->throttle = 0.0f;
        out->brake = 1.0f;
    }
}

namespace {

// A worth overtaking: clearly slower, or far under its own pace.
bool worthPassing(const CPU_PASS_VIEW& v)
{
    // Only a blocking A counts. At 100 km/h, an A doing 97 qualifies by speed alone, and so does
    // one at any speed that is more than 30 under its own target.
    return v.blockedA && (v.speedKmh - v.speedA > 2.5f || v.speedA < v.targetA - 30.0f);
}

// Go for A when the bend allows, on a side with room; else hold back.
void takeA(CPU_DRIVE_STATE* s, const CPU_PASS_VIEW& v, uint32_t* holdBack, bool chooseSide)
{
    // At 50 km/h or more with mildBend set the car holds back and its state stays as it was.
    if (!(v.speedKmh < 50.0f || !v.mildBend)) {
        *holdBack = 1;
        return;
    }
    s->state = CPU_STATE_OVERTAKING;
    s->chosen = v.carA;
    // Without chooseSide the side picked earlier stays in force. If no side has room, the state
    // and chosen car set just above are undone.
    if (chooseSide && !cpu_ChooseSide(v.sideA, &s->side)) {
        s->state = CPU_STATE_DRIVING;
        s->chosen = CPU_NO_CAR;
        *holdBack = 1;
    }
}

void forget(CPU_DRIVE_STATE* s, uint32_t state)
{
    s->state = state;
    s->chosen = CPU_NO_CAR;
}

// Shared first steps of overtaking and alongside; true when one applied.
bool nearTOrA(CPU_DRIVE_STATE* s, const CPU_PASS_VIEW& v, uint32_t* holdBack)
{
    float d = v.ownLap - v.tLap;
    if (d < 0.0f)
        d += v.pathLength;
    // Applies while this car is ahead of T by less than 10 along the lap. It returns true even if
    // A blocks and is not worth passing, so the caller's later checks are skipped.
    if (v.ownLap > v.tLap && d < 10.0f) {
        if (v.gapA >= 0.75f * v.window) {
            forget(s, CPU_STATE_CLOSE);
        } else if (!v.blockedA) {
            s->state = CPU_STATE_ALONGSIDE;
            s->chosen = v.carA;
        } else if (worthPassing(v)) {
            takeA(s, v, holdBack, false);
        }
        return true;
    }
    if (v.gapA > 110.0f && v.gapA < 125.0f) {
        forget(s, CPU_STATE_CLOSE);
        return true;
    }
    return false;
}

// Overtaking and alongside alike: without T back to driving, else the
// first two steps; true when one of them decided the step.
bool tGoneOrNear(CPU_DRIVE_STATE* s, const CPU_PASS_VIEW& v, uint32_t* holdBack)
{
    if (s->chosen == CPU_NO_CAR) {
        s->state = CPU_STATE_DRIVING;
        return true;
    }
    return nearTOrA(s, v, holdBack);
}

} // namespace

void cpu_PassTransitions(CPU_DRIVE_STATE* s, const CPU_PASS_VIEW& v, uint32_t* holdBack)
{
    const bool offTrack = v.ownClass == 4 || v.tClass == 4;
    switch (s->state) {
    case CPU_STATE_DRIVING:
    case CPU_STATE_CLOSE:
        if (!v.pitLine && worthPassing(v))
            takeA(s, v, holdBack, true);
        break;
    case CPU_STATE_OVERTAKING:
        if (tGoneOrNear(s, v, holdBack))
            break;
        // Far enough apart sideways counts as alongside: with a tendency of 0.2 and a clearance of
        // 3 that takes more than 3.6. It is tested first, so it wins over the off-track and room
        // checks.
        if (std::fabs(v.ownLateral - v.tLateral) > 1.125f * (std::fabs(v.tTendency) + v.clearance)) {
            s->state = CPU_STATE_ALONGSIDE;
        } else if (offTrack) {
            if (v.speedKmh > 25.0f)
                forget(s, CPU_STATE_DRIVING);
        } else if (v.speedKmh > 25.0f && (v.ownEdge[s->side] < 0.9f * v.roomT || v.tEdge[s->side] < 0.9f * v.roomT)) {
            forget(s, CPU_STATE_CLOSE);
            *holdBack = 1;
        }
        break;
    case CPU_STATE_ALONGSIDE:
        if (tGoneOrNear(s, v, holdBack))
            break;
        if (v.blockedA) {
            if (worthPassing(v))
                takeA(s, v, holdBack, true);
        } else if (v.speedKmh > 25.0f && offTrack) {
            forget(s, CPU_STATE_DRIVING);
        }
        break;
    default: break;
    }
}

// The zones are handled in order, so if several bits are set the later one has the last word on
// the target.
void cpu_PitZones(CPU_PIT_STATE* p, uint32_t zones, float speedKmh)
{
    if (zones & CPU_IN_PIT_START) {
        p->target = 60.0f;
        p->pitFlag = 1;
    }
    if (zones & CPU_IN_PIT_WAIT) {
        // The target stays 0 until the car is below 1 km/h. Clearing the sub-state then releases
        // it, and later steps in the same zone do not stop it again.
        if (p->pitSubState == 1) {
            p->target = 0.0f;
            if (speedKmh < 1.0f) {
                p->target = 60.0f;
                p->pitSubState = 0;
                p->pitCounter = 0;
            }
        }
        // Standing for service is no reason to think the car stuck.
        if (speedKmh < 10.0f)
            p->timer = 0.0f;
    }
    if (zones & CPU_IN_PIT_END) {
        p->pitFlag = 0;
        if (p->pitSubState == 1) {
            p->pitSubState = 0;
            p->pitCounter = 0;
        }
        p->target = 100.0f;
    }
}

bool cpu_StraightStart(CPU_DRIVE_STATE* s, const CPU_START_CAR& b, const CPU_START_CAR& c, float speedKmh,
                           uint32_t mildBend, const float ownEdge[2], uint32_t* holdBack)
{
    if (s->state != CPU_STATE_DRIVING && s->state != CPU_STATE_ALONGSIDE && s->state != CPU_STATE_CLOSE)
        return false;
    // A blocked b comes first; c is looked at only when b does not block.
    const CPU_START_CAR& x = b.blocked ? b : c;
    if (x.car == CPU_NO_CAR || !x.blocked || !(speedKmh > x.speedKmh) || !(speedKmh < 50.0f || !mildBend))
        return false;
    // Side 1 is tried first and side 0 only if it lacks room, whichever is wider.
    for (uint32_t side : {1u, 0u})
        if (ownEdge[side] > x.room && x.edge[side] > x.room) {
            s->state = CPU_STATE_OVERTAKING;
            s->chosen = x.car;
            s->side = side;
            return true;
        }
    s->state = CPU_STATE_CLOSE;
    s->chosen = CPU_NO_CAR;
    *holdBack = 1;
    // True means the case was decided here, also when the car found no room and has to hold back.
    return true;
}

float cpu_RawTarget(float sampledSpeed, uint32_t skillClass, uint32_t slowDown)
{
    // 3.6 turns m/s into km/h. Class 2 gets 85% of that, or 75% when slowed: a sample of 50 gives
    // 153 or 135 instead of 180.
    if (skillClass == 2)
        return sampledSpeed * (slowDown ? 2.7f : 3.06f);
    return sampledSpeed * 3.6f;
}

float cpu_RoutineTarget(uint32_t routine, float rawTarget, uint32_t slowDown, uint32_t sharpBend, float lateralOffset,
                        float bend)
{
    float target = rawTarget;
    if (routine == CPU_ROUTINE_GRID)
        target = std::min(target, 70.0f);
    else if (routine == CPU_ROUTINE_FILES)
        target = std::min(target, 75.0f);
    // Comes after the routine's cap, so a capped grid car ends at 63 and a capped file car at
    // 67.5.
    if (slowDown)
        target *= 0.9f;
    if (sharpBend && target > 40.0f)
        return target * sharpFactor(lateralOffset, 0.25f);
    if (sharpBend)
        return target;
    const float c = std::fabs(bend);
    // The files lose speed sooner in a bend and from a lower target: a bend of 0.2 takes off 15%
    // here, but 13% in the other routines.
    if (routine == CPU_ROUTINE_FILES)
        return target > 30.0f ? target * (1.0f - std::min(c * 0.75f, 0.2f)) : target;
    if (target <= 40.0f)
        return target;
    return target * (1.0f - std::min(c * 0.65f, routine == CPU_ROUTINE_GRID ? 0.2f : 0.175f));
}

void cpu_FilePoint(const float* n1, const float* n2, float t, float centreOffset, float* out)
{
    const float along[3] = {n2[0] - n1[0], 0.0f, n2[2] - n1[2]};
    float u[3];
    cpu_UnitXZ(along, u);
    const float k = t - centreOffset;
    // Moves sideways from n1, at right angles to the line towards n2. With n1 at the origin, n2
    // straight along +z and k = 2, the point is at x = 2, z = 0. The height is n1's.
    out[0] = n1[0] + k * u[2];
    out[1] = n1[1];
    out[2] = n1[2] - k * u[0];
}
