/*
 * Fills a car's dynamics from its data record, its set-up and the race. phy_Init runs the whole
 * sequence, and its order matters: class and set-up come first, then the gear ratios, then the
 * drive type that setTopGears needs, and last the upshift speeds, which read the finished ratios.
 * The power can be worked out again later through phy_ResetAllCars. phy_ResetDynamics clears only
 * motion and phy_ClearFaults only damage, so a car can be stood up again without being repaired.
 */
#include "physics/car_setup.h"

#include "foundation/error_reporter.h"
#include "physics/physics.h"
#include "physics/telemetry.h"
#include "physics/tuning.h"
#include "scene/engine.h"
#include "scene/objects.h"

#include <cmath>
#include <cstring>

// The last entry (9453..9500 rpm) repeats the one before it: the curve is
// read up to 9500 rpm, one step past the 122 measured points.
const int16_t phy_TorqueTable[PHY_TORQUE_ENTRIES] = {
    3250,  3305,  3361,  3418,  3476,  3535,  3595,  3656,  3717,  3780,  3844,  3910,  3976,  4043,  4112,  4181,
    4252,  4324,  4397,  4472,  4548,  4625,  4703,  4783,  4864,  4946,  5030,  5115,  5202,  5290,  5379,  5470,
    5563,  5657,  5753,  5851,  5950,  6051,  6153,  6257,  6363,  6471,  6581,  6692,  6805,  6921,  7038,  7157,
    7278,  7402,  7527,  7655,  7784,  7916,  8050,  8187,  8325,  8466,  8610,  8755,  8904,  9055,  9208,  9364,
    9523,  9684,  9848,  10015, 10184, 10357, 10532, 10711, 10892, 11077, 11264, 11455, 11649, 11846, 12047, 12251,
    12459, 12670, 12884, 13103, 13324, 13550, 13780, 14013, 14250, 14492, 14737, 14987, 15241, 15499, 15762, 16028,
    16300, 16200, 16300, 16359, 16329, 16295, 16257, 16359, 16329, 16295, 16257, 16213, 16165, 16115, 16066, 16017,
    15966, 15915, 15861, 15806, 15747, 15685, 15620, 15550, 15475, 15395, 15395,
};

// One set-up shared by the cars that phy_Init is given none for. They keep a pointer to it, so a
// change here reaches them all at their next recalculation.
PHY_CARSETUP phy_CpuSetup;

namespace {

const char kInitFailed[] = "phy_Init failed!";
const char kTweakFailed[] = "phy_InitTweak failed!";

constexpr float kTwoPi = 6.2831855f;
constexpr float kCpuBrake = 885.36f;

// Suspension factor rows by class: pairs A and B, then C and D.
const float kSuspensionRows[3][2][3] = {
    {{0.75f, 1.0f, 1.25f}, {0.7f, 0.85f, 1.0f}},
    {{0.7f, 0.8f, 0.9f}, {0.65f, 0.75f, 0.85f}},
    {{0.9f, 1.0f, 1.1f}, {0.8f, 0.85f, 0.9f}},
};

// Power constants by car kind, [turbo][class].
const float kPowerHumanAuto[2][3] = {{4.51f, 4.71f, 3.3f}, {2.255f, 2.355f, 1.65f}};
// A manual gearbox earns slightly more than the automatic in classes 0 and 1 and the same in class
// 2. The turbo row is half the plain one, here as in the other two tables.
const float kPowerHumanManual[2][3] = {{4.57f, 4.73f, 3.3f}, {2.285f, 2.365f, 1.65f}};
const float kPowerComputer[2][3] = {{4.736f, 4.485f, 3.3f}, {2.368f, 2.2425f, 1.65f}};

// The computer cars' pace by track (0..8) and level (0..4).
const float kPaceRows[4][5] = {
    {0.9f, 0.95f, 1.0f, 1.11f, 1.22f},
    {0.9f, 0.95f, 1.0f, 1.12f, 1.24f},
    {0.9f, 0.95f, 1.0f, 1.1f, 1.2f},
    {0.9f, 0.95f, 1.0f, 1.15f, 1.3f},
};
// Picks a row of kPaceRows: tracks 2, 3 and 8 share row 2, and tracks 4 to 7 share row 3.
const int8_t kPaceRowOfTrack[9] = {0, 1, 2, 2, 3, 3, 3, 3, 2};

float word(const CarDataRecord* data, uint32_t index) { return data->word[index].f; }

// Classes above 2 use the last column, which keeps the three-column tables in range.
uint32_t classIndex(const PHY_CAR* car) { return car->carClass < 2 ? car->carClass : 2; }

uint32_t clampIndex(uint32_t index, uint32_t last) { return index < last ? index : last; }

float drivingModeTyreFactor(const PHY_CAR* car)
{
    switch (car->drivingMode) {
    case 1:
    case 3: return 2.25f;
    case 2: return car->carClass == 1 ? 2.25f : 2.0f;
    case 4: return 2.0f;
    default: return car->carClass == 1 ? 1.125f : 1.0f;
    }
}

// Gears 5 and 6 from the track's gear table, shaped by set-up words 4 and 5.
void setTopGears(PHY_CAR* car)
{
    // Replaces ratios that phy_SetGearRatios has already written, so it has to run after it. The
    // table counts from 0, with gear 5 at index 4.
    PHY_DYNAMICS& d = car->dyn;
    const PHY_CARSETUP& s = *d.setup;
    const float g5 = tm_GearTable[4], g6 = tm_GearTable[5];
    const bool classicRear = d.driveType == 1 && car->carClass == 0;
    // A human car gets only gear 6 replaced and keeps gear 5 as it was. Drive type 1 outside class
    // 0 keeps both, for human and other cars alike.
    if (car->playerType == PHY_PLAYER_HUMAN) {
        if (d.driveType == 0 || classicRear)
            d.ratio[6] = phy_GearFactor(s.gearRatio[5]) * g6;
        else if (d.driveType == 2)
            d.ratio[6] = phy_GearFactor(s.gearRatio[5]) * 1.0125f * g6;
        return;
    }
    if (d.driveType == 0 || classicRear || d.driveType == 2) {
        d.ratio[5] = phy_GearFactor(s.gearRatio[4]) * 1.05f * g5;
        d.ratio[6] = d.driveType == 2 ? phy_GearFactor(s.gearRatio[5]) * 1.0125f * g6 : phy_GearFactor(s.gearRatio[5]) * g6;
    }
}

void setUpshiftSpeeds(PHY_CAR* car)
{
    PHY_DYNAMICS& d = car->dyn;
    // A human's automatic changes up 50 rpm earlier than the other cars of its class.
    const bool humanAuto = car->playerType == PHY_PLAYER_HUMAN && d.manual == 0;
    float rpm;
    switch (classIndex(car)) {
    case 0: rpm = humanAuto ? 8240.0f : 8290.0f; break;
    case 1: rpm = humanAuto ? 6390.0f : 6440.0f; break;
    default: rpm = humanAuto ? 15950.0f : 16000.0f; break;
    }
    // The road speed in km/h at this engine speed for a ratio of 1. With a circumference of 2 m, a
    // final drive of 4 and 8000 rpm it is 2 * 3.6 / 240 * 8000 = 240, so a gear of ratio 2 changes
    // up at 120.
    const float v = d.wheelCircumference * 3.6f / (d.finalDrive * 60.0f) * rpm;
    // Slot 0 belongs to first gear, as reverse has no upshift. A zero ratio gives 0 instead of a
    // division by zero.
    for (uint32_t g = 1; g <= d.gearCount; ++g)
        d.upshiftKmh[g - 1] = d.ratio[g] != 0.0f ? v / d.ratio[g] : 0.0f;
    // Class 1 cars without a manual gearbox leave first gear at four fifths of the speed worked
    // out.
    if (car->carClass == 1 && d.manual == 0)
        d.upshiftKmh[0] *= 0.8f;
}

} // namespace

PHY_CARSETUP phy_CpuSetupDefaults()
{
    PHY_CARSETUP s{};
    for (float& g : s.gearRatio)
        g = 1.0f;
    // phy_SetBrakes makes this 1.5 times the base torque at the front and 0.5 at the rear.
    s.brakeBalance = 1.5f;
    s.antiSpinSystem = 0;
    // An index into the factor rows, not a factor: 1 picks the middle column.
    s.antiRollBarFront = s.antiRollBarRear = s.dampersFront = s.dampersRear = 1;
    s.toeFront = 8;
    s.toeRear = 5;
    s.camberFront = 3;
    s.camberRear = 4;
    s.rideheightFront = s.rideheightRear = 1;
    s.editorWord18 = s.editorWord19 = 0;
    s.editorWord20 = 0.0f;
    return s;
}



void phy_SetGearRatios(PHY_CAR* car)
{
    PHY_DYNAMICS& d = car->dyn;
    // The count comes from the data record, so the second bound keeps the loop inside the ratio
    // array.
    for (uint32_t g = 0; g <= d.gearCount && g <= PHY_GEARS; ++g) {
        // Reverse has no setting of its own and borrows first gear's.
        const float s = d.setup->gearRatio[g > 0 ? g - 1 : 0];
        float base = word(car->carData, CARDATA_RATIO_REVERSE + g);
        // Class 0 takes its forward gears from the track's table; its reverse still comes from the
        // record.
        if (car->carClass == 0 && g > 0)
            base = tm_GearTable[g - 1];
        d.ratio[g] = phy_GearFactor(s) * 1.025f * base;
    }
}

void phy_SetSuspension(PHY_CAR* car)
{
    PHY_DYNAMICS& d = car->dyn;
    const PHY_CARSETUP& s = *d.setup;
    // In the order of the record's four suspension words, so one counter reads both.
    const uint32_t index[4] = {s.antiRollBarFront, s.antiRollBarRear, s.dampersFront, s.dampersRear};
    for (uint32_t pair = 0; pair < 4; ++pair) {
        const float value = word(car->carData, CARDATA_SUSPENSION + pair);
        const bool ab = pair < 2;
        float factor;
        switch (car->drivingMode) {
        case 1: factor = ab ? 0.55f : 0.25f; break;
        case 2: factor = 0.2f; break;
        case 3: factor = ab ? 0.125f : 0.085f; break;
        case 4: factor = ab ? 0.6f : 0.25f; break;
        // Only here do class and set-up matter; driving modes 1 to 4 use fixed factors. A class 0
        // car with damper index 1 and a record value of 3000 gets 3000 * 0.85 = 2550. Indices
        // above 2 use the last column.
        default: factor = kSuspensionRows[classIndex(car)][ab ? 0 : 1][clampIndex(index[pair], 2)]; break;
        }
        d.suspension[pair][0] = d.suspension[pair][1] = value * factor;
    }
}

void phy_SetBrakes(PHY_CAR* car)
{
    PHY_DYNAMICS& d = car->dyn;
    // Computer cars ignore the set-up's balance and brake equally on each wheel.
    if (car->playerType == PHY_PLAYER_COMPUTER) {
        for (float& b : d.brakeTorque)
            b = kCpuBrake;
        return;
    }
    const float base = classIndex(car) < 2 ? 690.3125f : 763.75f;
    const float balance = d.setup->brakeBalance;
    d.brakeTorque[0] = d.brakeTorque[1] = base * balance;
    // Front and rear add up to twice the base whatever the balance: 1.5 gives 1035.5 and 345.2 on
    // a base of 690.3. The balance has to stay within 0 to 2 for neither to turn negative.
    d.brakeTorque[2] = d.brakeTorque[3] = base * (2.0f - balance);
}

void phy_SetPowerConstant(PHY_CAR* car)
{
    PHY_DYNAMICS& d = car->dyn;
    d.turboFactor = word(car->carData, CARDATA_TURBO);
    const uint32_t turbo = d.turboFactor != 0.0f ? 1 : 0;
    const float(*table)[3] = kPowerHumanAuto; // network cars drive like an automatic human car
    if (car->playerType == PHY_PLAYER_COMPUTER)
        table = kPowerComputer;
    else if (car->playerType == PHY_PLAYER_HUMAN && d.manual)
        table = kPowerHumanManual;
    // The handicap comes off the constant before the record's power multiplies it, so it costs a
    // strong car more. With 4.51, a handicap of 0.1 and a power of 250 the result is 1102.5.
    // Assigning afresh also keeps repeated calls from piling up the factors below.
    d.powerFactor = (table[turbo][classIndex(car)] - car->engineHandicap) * word(car->carData, CARDATA_POWER);
    if (car->playerType != PHY_PLAYER_COMPUTER)
        return;
    // Without a driver record the rating leaves the power as it is.
    const PHY_RACE& race = phy_GetRace();
    // A rating of 255 keeps the full power and 0 loses an eighth; 51 gives 1 - 0.8 * 0.125 = 0.9.
    if (race.drivers && car->driverId < race.driverCount)
        d.powerFactor *= 1.0f - (1.0f - float(race.drivers[car->driverId].speed) / 255.0f) * 0.125f;
    // Level 2 is 1 in each row. A track or level outside the table leaves the power alone.
    if (race.trackIndex < 9 && race.levelIndex < 5)
        d.powerFactor *= kPaceRows[kPaceRowOfTrack[race.trackIndex]][race.levelIndex];
}

void phy_ResetAllCars()
{
    const PHY_RACE& race = phy_GetRace();
    // Cars without a record or set-up are skipped, since phy_SetPowerConstant reads the record
    // unchecked.
    for (uint32_t i = 0; race.cars && i < race.carCount; ++i)
        if (race.cars[i].carData && race.cars[i].dyn.setup)
            phy_SetPowerConstant(&race.cars[i]);
}

void phy_ResetDynamics(PHY_CAR* car)
{
    PHY_DYNAMICS& d = car->dyn;
    d.speedKmh = 0.0f;
    d.engineRpm = 800.0f;
    d.boost = 0.1f;
    d.boostScale = 1.0f;
    d.gear = 1;
    d.steerAngle[0] = d.steerAngle[1] = 0.0f;
    d.throttle = d.brake = 0.0f;
    // This drops the stopped, upside-down and reset flags and the wheels-down bits together. The
    // stop, tip and stuck timers are not touched here.
    d.controlFlags = 0;
    d.shiftState = 0;
    d.shiftTimer = d.throttleTime = d.driveTimer = 0.0f;
    d.wheelStates = PHY_WHEEL_STATES_GRIP;
    for (uint32_t w = 0; w < PHY_WHEELS; ++w) {
        PHY_WHEEL& wheel = car->wheel[w];
        wheel.spin = wheel.driveTorque = wheel.brakeTorque = 0.0f;
        wheel.load = wheel.suspensionForce = 0.0f;
        d.wheelFactor[w] = 1.0f;
        d.spinAngle[w] = 0.0f;
    }
    for (uint32_t i = 0; i < 3; ++i)
        d.velocity[i] = d.bodyVelocity[i] = d.angularVelocity[i] = d.angularMomentum[i] = 0.0f;
    d.contact = PHY_CONTACT{};
}

void phy_ClearFaults(PHY_CAR* car)
{
    car->faultFlags = 0;
    car->gearboxFaults = 0;
    car->jumpCountdown = 0.0f;
    car->steeringPull[0] = car->steeringPull[1] = 0.0f;
    car->engineDamage = 0.0f;
    car->eventFlags = 0;
    car->eventCode = 0;
    car->eventTimer = 0.0f;
    car->gearboxDamage = 0.0f;
    for (float& c : car->cornerDamage)
        c = 0.0f;
    car->faultWheel = 0;
    car->damageBits = 0;
    for (float& k : car->damageKnock)
        k = 0.0f;
}

bool phy_Init(PHY_CAR* car, const CarDataRecord* data, const uint32_t objects[PHY_CAR_OBJECTS], uint32_t tyre,
                  uint32_t option, PHY_CARSETUP* setup)
{
    (void)option; // the race set-up's word; nothing here reads it
    if (!car || !data || !objects) {
        LOG_NULL_ARG();
        return false;
    }
    // Checked before anything is written, so a refused record leaves the car as it was.
    if (!phy_DataUsable(data)) {
        LOG_ERROR(kInitFailed);
        return false;
    }
    PHY_DYNAMICS& d = car->dyn;
    // Only the pointer is kept, so the record has to outlive the car's use of it. The same holds
    // for the set-up below.
    car->carData = data;
    car->carClass = phy_CarClassOf(car->carModelId);
    if (!setup) {
        phy_CpuSetup = phy_CpuSetupDefaults();
        setup = &phy_CpuSetup;
    }
    d.setup = setup;
    // Taken before the hook runs, so a change the hook makes to manual does not show in it.
    d.manualAtInit = d.manual;
    if (phy_GetHooks().carInit)
        phy_GetHooks().carInit(car, data);

    const float w296 = word(data, CARDATA_RATIO_296);
    // Words of 1 and -2 give 1 / 2 = 0.5; a zero divisor gives 0.
    d.carRatio295 = w296 != 0.0f ? word(data, CARDATA_RATIO_295) / -w296 : 0.0f;
    d.torqueTable = phy_TorqueTable;
    d.tyreType = tyre;
    d.rollingDragWeight = 0.0f;
    // A record value of 6500 gives exactly 0.65, and 7200 gives 0.1 * 0.75 + 0.65 = 0.725.
    d.engineValue = ((word(data, CARDATA_ENGINE_VALUE) + 500.0f) / 7000.0f - 1.0f) * 0.75f + 0.65f;

    const bool small = car->carClass >= 2;
    d.wheelRadius = phy_WheelRadius(car->carClass);
    d.wheelWidth = small ? 0.3f : 0.2f;
    d.gearCount = data->word[CARDATA_GEAR_COUNT].u;
    d.bodyPointCount = PHY_BODY_POINTS;
    d.mass = word(data, CARDATA_MASS);
    // The mass is inverted here and each inertia further down, so the record's words for them must
    // not be zero.
    d.invMass = 1.0f / d.mass;

    phy_SetGearRatios(car);

    const float tyreFactor = drivingModeTyreFactor(car);
    for (uint32_t w = 0; w < PHY_WHEELS; ++w) {
        PHY_WHEEL& wheel = car->wheel[w];
        // Wheels 0 and 1 read the front word, 2 and 3 the rear one.
        wheel.tyreValue = word(data, CARDATA_TYRE_FRONT + (w >> 1)) * tyreFactor;
        for (uint32_t k = 0; k < 3; ++k)
            wheel.mount[k] = word(data, CARDATA_MOUNTS + w * 3 + k);
        // Lowered by the radius, so a mount given at the wheel's centre becomes the wheel's lowest
        // point. mountHeight below is taken from this lowered value.
        wheel.mount[1] -= d.wheelRadius;
    }
    const float wheelbase = car->wheel[0].mount[2] - car->wheel[3].mount[2];
    // Axles at 1.3 and -1.2 give 2 * 1.2 / 2.5 = 0.96; axles equally far from the origin give 1.
    d.weightShare = wheelbase != 0.0f ? 2.0f * std::fabs(car->wheel[3].mount[2]) / wheelbase : 0.0f;
    d.mountHeight = car->wheel[0].mount[1] + 0.2f;

    for (uint32_t p = 0; p < PHY_BODY_POINTS; ++p)
        for (uint32_t k = 0; k < 3; ++k)
            d.bodyPoint[p][k] = word(data, CARDATA_BODY_POINTS + p * 3 + k);
    for (uint32_t p = 0; p < PHY_HULL_PLANES; ++p) {
        for (uint32_t k = 0; k < 3; ++k)
            d.hullNormal[p][k] = word(data, CARDATA_HULL_PLANES + p * 4 + k);
        d.hullDistance[p] = word(data, CARDATA_HULL_PLANES + p * 4 + 3);
    }

    for (uint32_t k = 0; k < 3; ++k) {
        // The record holds inertia per unit of mass: 0.4 on a 1000 kg car becomes 400.
        d.inertia[k] = d.mass * word(data, CARDATA_INERTIA + k);
        d.invInertia[k] = 1.0f / d.inertia[k];
    }
    d.finalDrive = PHY_FINAL_DRIVE;
    d.wheelCircumference = d.wheelRadius * kTwoPi;
    d.driveType = data->word[CARDATA_DRIVE_TYPE].u;

    setTopGears(car);
    d.boostTime = word(data, CARDATA_BOOST) * 40.0f;
    d.carWord301 = word(data, CARDATA_WORD_301);
    d.carWord302 = word(data, CARDATA_WORD_302);
    phy_SetSuspension(car);
    phy_SetPowerConstant(car);
    phy_SetBrakes(car);

    phy_ResetDynamics(car);
    d.airKZY = 1.0f;
    d.airKZZ = 5.0f;
    d.bodyObject = objects[0];
    // The matrix belongs to the engine's object and is only pointed to. Object 0 gives no matrix,
    // which makes the set-up fail below, after most of the car has been filled in.
    d.bodyTransform = objects[0] ? ge_ObjectGetMatrixPointer(objects[0]) : nullptr;
    for (uint32_t w = 0; w < PHY_WHEELS; ++w)
        car->wheel[w].object = objects[1 + w];

    if (!d.bodyTransform) {
        LOG_ERROR(kInitFailed);
        return false;
    }
    d.contactState = 0;
    float largest = 0.0f;
    // Squares are compared so that one root at the end is enough. A farthest point of (0.85, 0.9,
    // 1.8) gives sqrt(4.7725), about 2.18.
    for (const float* p : d.bodyPoint)
        largest = std::fmax(largest, p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    d.boundRadius = std::sqrt(largest);
    GE_OBJECT* body = nullptr;
    // Failing to find the object is not an error here; the sphere centre just keeps its earlier
    // value.
    if (ge_ObjectGetPointer(&body, objects[0]) && body) {
        d.bodySphereCentre[0] = body->sphereCentre.x;
        d.bodySphereCentre[1] = body->sphereCentre.y;
        d.bodySphereCentre[2] = body->sphereCentre.z;
    }
    d.contact = PHY_CONTACT{};

    // Needs the final ratios, the wheel circumference and the final drive, so it cannot move above
    // setTopGears.
    setUpshiftSpeeds(car);
    if (!phy_InitTweak(&d)) {
        LOG_ERROR(kTweakFailed);
        return false;
    }
    return true;
}
