/*
 * Runs the per-car race rules: standing still, lying upside down, ramming another car and getting
 * stuck. phy_ResetDetect and phy_ResetFade work as a pair through the reset flag: the first raises
 * it and zeroes resetTime, the second fades the picture, calls the reset hook and drops the flag.
 * phy_CpuStuckCheck shares the tip and stuck counters but starts no fade, leaving its caller to
 * act on a return of 0.
 */
#include "physics/car_rules.h"

#include "foundation/error_reporter.h"
#include "physics/car_detail.h"
#include "physics/physics.h"
#include "scene/objects.h"

#include <algorithm>

namespace {

// Bits 16 to 19 of controlFlags, one for each wheel; 0x70000 means three wheels down.
constexpr uint32_t kWheelsDown = 0xFu << 16;

uint32_t wheelsDown(const PHY_DYNAMICS& d)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < PHY_WHEELS; ++i)
        n += (d.controlFlags >> (16 + i)) & 1;
    return n;
}

// A car without a body matrix counts as upright.
float bodyUpY(const PHY_CAR& car)
{
    const TMAT3* m = phy_BodyMatrix(car);
    return m ? m->yAxis.y : 1.0f;
}

bool raceFlags(const PHY_RACE& race) { return race.blackFlag == 1 && race.gameType != 4; }

void clearStuck(PHY_DYNAMICS& d)
{
    d.tipTime = 0.0f;
    d.stuckTime[0] = d.stuckTime[1] = 0.0f;
}

// Too few wheels down while hardly moving, for 4 s: true (counters cleared).
bool tipped(PHY_DYNAMICS& d, float t)
{
    if (wheelsDown(d) >= 3) {
        d.tipTime = 0.0f;
    } else {
        const float* v = d.bodyVelocity;
        // The limit is on the squared speed, so it is about 2.2. A faster car with too few wheels
        // down keeps the time it has gathered; only three wheels down set it back to zero.
        if (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] < 5.0f)
            d.tipTime += t;
    }
    if (d.tipTime > 4.0f) {
        clearStuck(d);
        return true;
    }
    return false;
}

// Full throttle in reverse and in gear 1 without getting anywhere, 5 s each:
// true (counters cleared). Trying only one way is not stuck yet.
bool humanStuck(PHY_CAR& car, float t)
{
    PHY_DYNAMICS& d = car.dyn;
    // The gear picks the counter, 0 for reverse and 1 for first, and the test below 2 keeps the
    // index inside the array. Between 0.5 and 4 km/h the counters hold.
    if (d.throttle > 0.5f && d.speedKmh < 0.5f && d.gear < 2 && d.brakeTorque[2] < 1000.0f)
        d.stuckTime[d.gear] += t;
    if (d.speedKmh > 4.0f)
        d.stuckTime[0] = d.stuckTime[1] = 0.0f;
    if (d.stuckTime[0] > 5.0f && d.stuckTime[1] > 5.0f) {
        clearStuck(d);
        return true;
    }
    return false;
}

} // namespace

void phy_StopTimerStep(PHY_CAR* car, float dt)
{
    if (!car) {
        LOG_NULL_ARG();
        return;
    }
    PHY_DYNAMICS& d = car->dyn;
    if (d.speedKmh < 2.0f && d.speedKmh > -2.0f)
        d.stopTime += dt;
    else
        d.stopTime = 0.0f;
    if (d.stopTime > 15.0f)
        d.controlFlags |= PHY_FLAG_STOPPED;
    else
        d.controlFlags &= ~PHY_FLAG_STOPPED;

    if (d.controlFlags & PHY_FLAG_UPSIDE_DOWN) {
        if (d.controlFlags & kWheelsDown)
            d.groundTime += dt;
        else
            d.groundTime = 0.0f;
        if (d.groundTime > 1.5f)
            d.controlFlags &= ~PHY_FLAG_UPSIDE_DOWN;
    } else if (bodyUpY(*car) < 0.0f) {
        d.controlFlags |= PHY_FLAG_UPSIDE_DOWN;
        d.groundTime = 0.0f;
    }
}

void phy_CheckRaceFinish(PHY_CAR* car)
{
    if (!car) {
        LOG_NULL_ARG();
        return;
    }
    const PHY_RACE& race = phy_GetRace();
    if (car->flagged) {
        // Flagged with 3 laps completed, a human is disqualified at 5 unless the penalty has been
        // served.
        if (car->playerType == PHY_PLAYER_HUMAN && car->lapsCompleted >= uint32_t(car->flagLap) + 2 &&
            !car->penaltyServed && raceFlags(race))
            car->disqualified = 1;
        return;
    }
    const PHY_CRASH& c = car->crash;
    if (c.kind != PHY_CRASH_CAR || c.state != PHY_CRASH_STATE || !(c.strength > 2000.0f) || !c.other)
        return;
    // Either the top status bit or being more than 20 km/h faster than the other car makes this
    // one the rammer.
    const bool rammed = (car->statusFlags & 0x80000000u) || car->dyn.speedKmh - c.other->dyn.speedKmh > 20.0f;
    if (rammed && raceFlags(race)) {
        car->flagged = 1;
        car->flagLap = car->lapsCompleted;
    }
}

bool phy_ResetDetect(PHY_CAR* car, float dt)
{
    if (!car) {
        LOG_NULL_ARG();
        return true;
    }
    PHY_DYNAMICS& d = car->dyn;
    // Leaving early keeps a running fade from having its resetTime zeroed at every step.
    if (d.controlFlags & PHY_FLAG_RESET)
        return true;
    // Raised before the tests, so each return of false leaves it set; it is dropped again only
    // when no test asks for a reset.
    d.controlFlags |= PHY_FLAG_RESET;
    d.resetTime = 0.0f;
    const float t = std::min(dt, 0.5f);
    if (d.contact.code == PHY_CONTACT_FORCE_RESET)
        return false;
    if (tipped(d, t))
        return false;
    if (car->playerType == PHY_PLAYER_HUMAN && humanStuck(*car, t))
        return false;
    d.controlFlags &= ~PHY_FLAG_RESET;
    return true;
}

uint32_t phy_CpuStuckCheck(PHY_CAR* car, float dt)
{
    if (!car) {
        LOG_NULL_ARG();
        return 1;
    }
    PHY_DYNAMICS& d = car->dyn;
    const float t = std::min(dt, 0.5f);
    if (tipped(d, t))
        return 0;
    if (car->playerType == PHY_PLAYER_HUMAN) {
        if (humanStuck(*car, t))
            return 0;
    } else {
        if (d.speedKmh > 80.0f)
            d.stuckTime[0] = d.stuckTime[1] = 0.0f;
        // Only the first counter decides for these cars.
        if (d.stuckTime[0] > 5.0f) {
            clearStuck(d);
            return 0;
        }
    }
    d.controlFlags &= ~PHY_FLAG_RESET;
    return 1;
}

void phy_ResetFade(PHY_CAR* car, float dt)
{
    if (!car) {
        LOG_NULL_ARG();
        return;
    }
    PHY_DYNAMICS& d = car->dyn;
    float fade = phy_GetFadeLevel();
    if (d.controlFlags & PHY_FLAG_RESET) {
        d.resetTime += dt;
        // Black is reached after 0.5 s and held until 1.5 s from the start, so the car moves
        // unseen.
        fade = std::max(1.0f - 2.0f * d.resetTime, 0.0f);
        if (fade <= 0.0f && d.resetTime > 1.5f) {
            if (const auto reset = phy_GetHooks().carResetToLine)
                reset(car, dt);
            // Dropped even when no hook is set, so the picture comes back in either case.
            d.controlFlags &= ~PHY_FLAG_RESET;
        }
    } else if (fade < 1.0f) {
        fade = std::min(fade + 2.0f * dt, 1.0f);
    }
    phy_SetFadeLevel(fade);
}

void phy_ResetFadeReturn(float dt)
{
    const float fade = phy_GetFadeLevel();
    if (fade < 1.0f)
        phy_SetFadeLevel(std::min(fade + 2.0f * dt, 1.0f));
}
