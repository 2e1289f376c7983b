/*
 * Advances the cars of a race by one time step. phy_Update goes over the car table in separate
 * passes: track position first, then driving according to the player type, then contact between
 * cars, then damage. Computer driving and several race services are reached through hooks, which
 * are skipped when not set. Network cars are not driven but placed from their last received state
 * by phy_NetCarApplyState. phy_UpdateCars is a separate entry that refreshes wheel poses, wheel
 * contact and the sound state.
 */
#include "physics/car_update.h"

#include "foundation/error_reporter.h"
#include "physics/body.h"
#include "physics/car_collide.h"
#include "physics/car_damage.h"
#include "physics/car_detail.h"
#include "physics/car_place.h"
#include "physics/car_rules.h"
#include "physics/car_state.h"
#include "physics/drivetrain.h"
#include "physics/flight_watch.h"
#include "physics/net_car.h"
#include "physics/physics.h"
#include "physics/race_start.h"
#include "physics/sound_state.h"
#include "physics/track_zones.h"
#include "physics/trackside_objects.h"
#include "physics/wheel_pose.h"

#include <cmath>
#include <cstring>

namespace {

using DriveHook = void (*)(PHY_CAR*, uint32_t, float, uint32_t, uint32_t);

constexpr float kStuckKmh = 30.0f;
constexpr float kStuckLimit = 60.0f;    // s
constexpr float kPitStuckLimit = 40.0f; // s, the player's car driven to the pit lane
constexpr float kNeutralHold = 1.0f;    // s of the countdown with neutral controls
constexpr float kWetBase = 0.515f;
constexpr uint32_t kPitBoxTrack = 2; // the track whose pit entry is a box, not a zone

void runHook(DriveHook hook, PHY_CAR* car, uint32_t mode, float dt, uint32_t index)
{
    if (hook)
        hook(car, mode, dt, index, phy_GetFrameParity());
}

void resetToLine(PHY_CAR* car, float dt)
{
    if (const auto reset = phy_GetHooks().carResetToLine)
        reset(car, dt);
}

// A car a computer routine drives: the wheel-contact check, the stuck timer,
// then the driver. The timer starts again after a reset, or the car would be
// put back on its line every step while it gathers speed.
void computerDrive(PHY_CAR* car, uint32_t mode, float dt, uint32_t index, float limit)
{
    if (!phy_CpuStuckCheck(car, dt))
        resetToLine(car, dt);
    if (car->dyn.speedKmh < kStuckKmh)
        car->stuckTime += dt;
    else
        car->stuckTime = 0.0f;
    // The time must build up without a break: at 0.02 s a step, the 60 s limit takes about 3000
    // slow steps in a row, and one step at 30 or more starts it again. On the step of a reset the
    // driver does not run.
    if (car->stuckTime >= limit) {
        resetToLine(car, dt);
        car->stuckTime = 0.0f;
    } else {
        runHook(phy_GetHooks().drive, car, mode, dt, index);
    }
}

// Chooses who drives the player's car. The pit auto drive comes before the mode, so it also holds
// during modes 1, 3 and 4; those modes call their hook directly, without the stuck timer. The
// player's own input is used in the remaining modes unless the computer flag is set, and
// controlSource goes back to its saved value there because the other branches set it to 0.
void humanCar(PHY_CAR* car, uint32_t mode, float dt, uint32_t index)
{
    const PHY_HOOKS& hooks = phy_GetHooks();
    if (phy_GetPitAutoDrive()) {
        car->controlSource = 0;
        car->controls.third = 0.0f;
        phy_ResetFadeReturn(dt);
        computerDrive(car, mode, dt, index, car->driver.pitSubState ? kStuckLimit : kPitStuckLimit);
    } else if (mode == 1 || mode == 3 || mode == 4) {
        car->controlSource = 0;
        runHook(mode == 1 ? hooks.driveToGrid : mode == 3 ? hooks.driveInFiles : hooks.driveAlongLine, car, mode, dt, index);
    } else if (!(car->carFlags & PHY_CARFLAG_COMPUTER)) {
        car->controlSource = car->controlSourceSaved;
        phy_ResetDetect(car, dt);
        phy_ResetFade(car, dt);
        phy_CheckRaceFinish(car);
        phy_CarStep(car, mode, dt);
        phy_CarDynamicsStep(car, 1, dt, mode);
    } else {
        car->controlSource = 0;
        car->controls.third = 0.0f;
        phy_ResetFadeReturn(dt);
        computerDrive(car, mode, dt, index, kStuckLimit);
    }
    // The player's own network record, as the other machines will see it.
    uint8_t record[PHY_STATE_MAX_SIZE];
    // Packing and unpacking in the full format gives netState the same rounding and clamping that
    // a receiver gets. If packing fails, netState keeps its previous contents.
    const uint32_t size = phy_CarStatePackFromCar(record, sizeof record, car, 0);
    if (size)
        phy_CarStateUnpack(&car->netState, record, size, 0);
}

// Mode 5 alone goes through computerDrive. In the other modes the stuck timer does not run, so a
// car that waits for long is not put back on its line.
void computerCar(PHY_CAR* car, uint32_t mode, float dt, uint32_t index)
{
    const PHY_HOOKS& hooks = phy_GetHooks();
    switch (mode) {
    case 0:
    case 2: runHook(hooks.drive, car, mode, dt, index); break;
    case 1: runHook(hooks.driveToGrid, car, mode, dt, index); break;
    case 3: runHook(hooks.driveInFiles, car, mode, dt, index); break;
    case 5: computerDrive(car, mode, dt, index, kStuckLimit); break;
    default: break; // mode 4: computer cars stand still
    }
}

// The off-line bands of the player's car, and its track widths measured from
// the track's middle instead of the line.
void offLineBands(PHY_CAR* car)
{
    const PHY_DRIVER& d = car->driver;
    // Half the track's width; the band edges are fractions of it. Widths 6 and 4 give 5, so the
    // edges lie at 2.5, 4.0625, 5.625 and 6.75: a car 4.5 from the middle is in band 2, and one at
    // 6.75 or beyond is in band 4.
    const float half = (car->trackWidth[0] + car->trackWidth[1]) * 0.5f;
    const float x = std::fabs(d.lateralOffset + d.centreOffset);
    static const float kEdges[4] = {0.5f, 0.8125f, 1.125f, 1.35f};
    uint32_t band = 0;
    while (band < 4 && !(x < kEdges[band] * half))
        ++band;
    car->offLineBand = band;
    for (uint32_t k = 0; k < PHY_WHEELS; ++k) {
        const float w = std::fabs(d.bodyPointOffset[k] + d.lateralOffset);
        car->wheelBand[k] = car->drivingMode == 0 && w < 0.8125f * half ? 1 : 4;
    }
    // Moves the origin of both widths and leaves their sum alone: 6 and 4 with a centre offset of
    // -1 become 5 and 5. The change is made in place, so a second call without fresh widths would
    // shift them again.
    car->trackWidth[0] += d.centreOffset;
    car->trackWidth[1] -= d.centreOffset;
}

// The pit entry of track 2 is a box of four half-planes, not a zone.
bool inPitBox(float x, float z)
{
    // Each direction is tested against its neighbour's value, 0 with 1 and 2 with 3. A point
    // exactly on an edge counts as inside.
    for (uint32_t k = 0; k < PHY_REFERENCE_POINTS; ++k) {
        const float* n = phy_Step.referenceDirection[k];
        if (!(n[0] * x + n[1] * z <= phy_Step.referenceValue[k ^ 1]))
            return false;
    }
    return true;
}

// The line and its index have to change together, because zones() decides from the index whether
// to look for the pit entry or the exit.
void toLine(PHY_CAR* car, const AI_PATH* line, uint32_t index)
{
    car->line = line;
    car->driver.pathIndex = index;
}

void zones(PHY_CAR* car)
{
    const TMAT3* m = phy_BodyMatrix(*car);
    if (!m)
        return;
    const float x = m->position.x, z = m->position.z;
    const PHY_RACE& race = phy_GetRace();
    const bool reversed = race.trackDirection > 0;
    // Driving the track in reverse swaps the roles of the two pit zones. Reverse is tested first,
    // so the box applies to track 2 in the normal direction only.
    const bool entry = reversed                          ? zone_Find(x, z, zone_Bit(ZONE_PITEND)) != 0
                       : race.trackIndex == kPitBoxTrack ? inPitBox(x, z)
                                                         : zone_Find(x, z, zone_Bit(ZONE_PITSTART)) != 0;
    auto exit = [&] { return zone_Find(x, z, zone_Bit(reversed ? ZONE_PITSTART : ZONE_PITEND)) != 0; };
    PHY_DRIVER& d = car->driver;
    if (d.pathIndex != PHY_PATH_PIT) {
        if (car->playerType == PHY_PLAYER_HUMAN) {
            if (d.pitSubState == 0 && zone_Find(x, z, zone_Bit(reversed ? ZONE_PITWAITR : ZONE_PITWAIT)))
                car->dyn.controlFlags |= PHY_FLAG_RESET;
            const uint32_t found = zone_Find(x, z, zone_Bit(ZONE_BLACKFLAG) | zone_Bit(ZONE_RESET));
            if (found & zone_Bit(ZONE_RESET))
                car->dyn.controlFlags |= PHY_FLAG_RESET;
            // The flagged test makes this happen once, so flagLap keeps the lap of the first
            // offence.
            if ((found & zone_Bit(ZONE_BLACKFLAG)) && race.blackFlag == 1 && race.gameType != 4 && !car->flagged) {
                car->flagged = 1;
                car->flagLap = car->lapsCompleted;
            }
            // The player's car goes over to the pit line and to the auto drive. Zones are checked
            // after the car has been driven, so the auto drive takes effect from the next step.
            if (entry) {
                toLine(car, race.pitLine, PHY_PATH_PIT);
                d.pitSubState = 1;
                if (race.options & PHY_OPTION_PIT_SERVICE)
                    d.serviceFlag = 1;
                phy_SetPitAutoDrive(1);
                car->controlSource = 0;
            }
        } else if (car->playerType == PHY_PLAYER_COMPUTER) {
            // The flag sends the car down the pit lane once: having driven
            // through it, it has served the penalty.
            if (car->flagged && !car->penaltyServed && car->lapsCompleted < race.lapCount &&
                zone_Find(x, z, zone_Bit(ZONE_PITSPLINESTART)))
                toLine(car, race.pitLine, PHY_PATH_PIT);
        } else if (entry) {
            toLine(car, race.pitLine, PHY_PATH_PIT);
            d.pitSubState = 1;
        }
        // A car that has just switched to the pit line is not checked for the exit until the next
        // step.
        return;
    }
    if (car->playerType == PHY_PLAYER_HUMAN) {
        if (exit()) {
            if (car->flagged)
                car->penaltyServed = 1;
            toLine(car, race.mainLine, PHY_PATH_MAIN);
            d.pitSubState = 0;
            phy_SetPitAutoDrive(0);
            car->controlSource = car->controlSourceSaved;
        }
    } else if (car->playerType == PHY_PLAYER_COMPUTER) {
        if (zone_Find(x, z, zone_Bit(ZONE_PITSPLINEEND))) {
            if (car->flagged)
                car->penaltyServed = 1;
            toLine(car, race.mainLine, PHY_PATH_MAIN);
        }
    } else if (exit()) {
        toLine(car, race.mainLine, PHY_PATH_MAIN);
        d.pitSubState = 0;
    }
}

void secondPass(PHY_CAR* car, uint32_t mode, float dt, uint32_t index)
{
    car->wetGrip = phy_WetGripTerm(car, mode);
    car->dyn.contact.flags = 0;
    phy_StopTimerStep(car, dt);
    // The hold flag is decided anew on each pass before the car is driven: countdown and settling
    // set it, any other mode clears it.
    if (mode == PHY_MODE_COUNTDOWN)
        phy_StartHold(car, dt);
    else if (mode == PHY_MODE_SETTLE)
        car->dyn.controlFlags |= PHY_STATE_HOLD;
    else
        car->dyn.controlFlags &= ~uint32_t(PHY_STATE_HOLD);

    if (car->playerType == PHY_PLAYER_HUMAN)
        humanCar(car, mode, dt, index);
    else if (car->playerType == PHY_PLAYER_COMPUTER)
        computerCar(car, mode, dt, index);
    else if (car->controls.buttons != 0) {
        // The received state has to be in place before the ground query and the step, which work
        // on the car it has just positioned.
        phy_NetCarApplyState(car, car->netState);
        phy_NetCarGroundQuery(car, mode, phy_GetFrameParity());
        phy_NetCarStep(car, dt, phy_GetFrameParity());
    }

    if (mode == PHY_MODE_RACE && !(car->carFlags & PHY_CARFLAG_COMPUTER))
        zones(car);
}

} // namespace

float phy_WetGripTerm(PHY_CAR* car, uint32_t mode)
{
    if (!phy_GetRace().wet)
        return 0.0f;
    car->wetGripBase = kWetBase;
    if (car->playerType != PHY_PLAYER_HUMAN)
        return car->wetGripBase;
    // The player's extra depends on the tyre first and on the class only for tyres other than 0
    // and 1. Tyre 0 gives 0.515 + 7.5 = 8.015; tyre 2 in class 1 gives 3.515.
    float add = 0.0f;
    if (car->tyre == 0)
        add = 7.5f;
    else if (car->tyre == 1)
        add = 8.0f;
    else if (car->carClass == 0)
        add = car->dyn.driveType == 2 ? 4.25f : 3.5f;
    else if (car->carClass == 1)
        add = 3.0f;
    else
        add = mode == PHY_MODE_RACE ? 2.0f : 1.0f;
    return car->wetGripBase + add;
}

void phy_StartHold(PHY_CAR* car, float dt)
{
    if (!car) {
        LOG_NULL_ARG();
        return;
    }
    car->startHoldTime += dt;
    car->dyn.controlFlags |= PHY_STATE_HOLD;
    // Once the hold time reaches one second the player's controls pass through again, although the
    // hold flag stays set.
    if (car->playerType == PHY_PLAYER_HUMAN && car->startHoldTime < kNeutralHold)
        car->controls = PHY_CONTROLS{};
}

uint32_t phy_Update(uint32_t mode, double dt)
{
    // A zero step changes nothing, not even the frame parity.
    if (dt == 0.0)
        return 1;
    const float t = float(dt);
    const PHY_RACE& race = phy_GetRace();
    const PHY_HOOKS& hooks = phy_GetHooks();
    if (hooks.stepBegin)
        hooks.stepBegin(mode);
    if (hooks.updateRaceOrder)
        hooks.updateRaceOrder();
    const uint32_t count = race.cars ? race.carCount : 0;
    // This pass finishes for the whole table before any car is driven, so a driver routine that
    // looks at other cars does not find some updated and some still on the previous step. The
    // bands come after the path hook because they shift the track widths.
    for (uint32_t i = 0; i < count; ++i) {
        PHY_CAR* car = &race.cars[i];
        const bool human = car->playerType == PHY_PLAYER_HUMAN;
        if (human) {
            car->racing = mode == PHY_MODE_RACE ? 1 : 0;
            if (hooks.wheelSurfaceWearUpdate)
                hooks.wheelSurfaceWearUpdate(car, t);
            // The drive step reads the player's traction aid from the step's globals.
            phy_Step.tractionAid = car->tractionAid;
        }
        if (hooks.pathPositionUpdate)
            hooks.pathPositionUpdate(car, t);
        if (human)
            offLineBands(car);
    }
    for (uint32_t i = 0; i < count; ++i)
        secondPass(&race.cars[i], mode, t, i);
    if (count >= 2 && !(race.options & PHY_OPTION_NO_CAR_CONTACT))
        phy_CarsCollide(race.cars, count, t);
    for (uint32_t i = 0; i < count; ++i) {
        phy_CarDamageStep(&race.cars[i], i);
        phy_CrashRecordAge(&race.cars[i]);
    }
    extraobj_CarUpdate(t);
    // Flipped after the passes, so the cars of one step share the same parity and work split by it
    // alternates between steps.
    phy_SetFrameParity(phy_GetFrameParity() ^ 1);
    phy_WatchStep(mode);
    return 1;
}

void phy_UpdateCars(double dt)
{
    const PHY_RACE& race = phy_GetRace();
    for (uint32_t i = 0; race.cars && i < race.carCount; ++i) {
        PHY_CAR* car = &race.cars[i];
        phy_WheelPoseUpdate(car, float(dt));
        // A network car has its sound block and wheel contact bits filled from the record by
        // phy_NetCarApplyState, so they are not derived again here.
        if (car->playerType != PHY_PLAYER_NETWORK) {
            phy_WheelContactUpdate(car);
            phy_SoundStateUpdate(car);
        }
    }
}

void phy_NetCarApplyState(PHY_CAR* car, const PHY_NETSTATE& state)
{
    if (!car) {
        LOG_NULL_ARG();
        return;
    }
    PHY_DYNAMICS& d = car->dyn;
    PhyCarSound& snd = car->sound;
    snd.modeWord = state.modeBits;
    snd.sixBitValue = uint8_t(state.damageAndSound & 63);
    car->engineDamage = float(state.damageAndSound >> 6) * 0.18333334f;
    snd.modeFlag[0] = (state.modeLowBits & 1) ? 1.0f : 0.0f;
    snd.modeFlag[1] = (state.modeLowBits & 2) ? 1.0f : 0.0f;
    std::memcpy(snd.velocityDirection, state.axis, sizeof state.axis);
    // Bit 2 restores the sign that packing removed; without it the car is reversing.
    const float speed = (state.modeLowBits & 4) ? state.speedMagnitude : -state.speedMagnitude;
    snd.longitudinalSpeed = speed;
    d.speedKmh = speed;
    d.engineRpm = state.engineRpm;
    snd.engineRpm = state.engineRpm;
    car->soundEngineRpm = d.engineValue * state.engineRpm;
    car->netState.cleared = state.cleared;
    // Bits 16 to 19 say which wheels touch a surface and are rebuilt from the types. If wheel 2
    // alone has type -1, bits 16, 17 and 19 are set.
    d.controlFlags &= ~(0xFu << 16);
    for (uint32_t i = 0; i < PHY_WHEELS; ++i) {
        snd.skidLevel[i] = state.wheelLevel[i];
        snd.spinLevel[i] = state.wheelBalance[i];
        snd.wheelMaterial[i] = int16_t(state.wheelType[i] & 0xFFFF);
        if (state.wheelType[i] != -1)
            d.controlFlags |= 1u << (16 + i);
    }
    car->damageBits = state.damageBits;
    snd.collisionImpulse = 0.0f;
    snd.frictionValue = 0.0f;

    TMAT3* m = phy_BodyMatrix(*car);
    // Without a body matrix the sound, speed and damage values above still apply, but the car is
    // not moved.
    if (!m)
        return;
    m->position = {state.position[0], state.position[1], state.position[2]};
    std::memcpy(d.orientation, state.orientation, sizeof d.orientation);
    phy_AxesFromOrientation(m, d.orientation);
    // Uses the magnitude and not the signed speed: in a full record the axis is already the
    // direction of travel, and a negative sign would turn it round.
    for (uint32_t k = 0; k < 3; ++k)
        d.velocity[k] = state.speedMagnitude * state.axis[k];
    // Dot products with the body's axes give the velocity in the body's frame, so the axes must
    // already follow the new orientation.
    const GE_VECTOR* rows[3] = {&m->xAxis, &m->yAxis, &m->zAxis};
    for (uint32_t k = 0; k < 3; ++k)
        d.bodyVelocity[k] = rows[k]->x * d.velocity[0] + rows[k]->y * d.velocity[1] + rows[k]->z * d.velocity[2];
    d.steerAngle[0] = state.steering;
    d.steerAngle[1] = state.steeringCopy;
    for (uint32_t i = 0; i < PHY_WHEELS; ++i) {
        PHY_WHEEL& w = car->wheel[i];
        w.spin = d.wheelRadius != 0.0f ? speed / d.wheelRadius : 0.0f;
        w.compression = state.wheelValue[i];
        // The wheel's mount point, lowered by tyreValue in the body's frame, is then carried into
        // the world as the place to query the ground.
        const float local[3] = {w.mount[0], w.mount[1] - w.tyreValue, w.mount[2]};
        float* ground = w.ground.query.point;
        ground[0] = m->position.x + local[0] * m->xAxis.x + local[1] * m->yAxis.x + local[2] * m->zAxis.x;
        ground[1] = m->position.y + local[0] * m->xAxis.y + local[1] * m->yAxis.y + local[2] * m->zAxis.y;
        ground[2] = m->position.z + local[0] * m->xAxis.z + local[1] * m->yAxis.z + local[2] * m->zAxis.z;
    }
    phy_CarPointsUpdate(car);
    const WCOL_MAP* map = phy_GetRace().map;
    if (!map)
        return;
    // The first wheel stands for the whole car: if its check fails, for instance after a jump in
    // position, the nearest place is searched for all four wheels before the side tests.
    if (!wcol_CheckSideNearby(map, &car->wheel[0].ground.query))
        for (PHY_WHEEL& w : car->wheel)
            wcol_FindNearest(map, &w.ground.query);
    for (PHY_WHEEL& w : car->wheel)
        wcol_SideTest(map, &w.ground.query);
}
