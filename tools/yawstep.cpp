// yawstep: how a sample car answers its steering, open loop, on a flat
// road: the car is brought to a speed and held there by the throttle and
// brake, then the steering input jumps to +S, later to -S, then back to 0,
// and the yaw rate, side slip and tyre states are printed along the way,
// with a summary line per step (final and peak yaw rate, 63 % time, the
// kinematic rate speed x steer angle / wheelbase).
//
//   yawstep KMH S [MODEL] [SECONDS] [EVERY]
//
// MODEL is a sample car id (20 by default: the race's car), SECONDS the time
// each steering step is held (3), EVERY the steps between lines (8, 20 ms;
// 0 prints the summaries only). Switches:
//   YAWSTEP_HUMAN=1        the car set up as the player's
//   YAWSTEP_W=i=v,...      car data words overridden first
//   YAWSTEP_SURFACE=n      the road's surface (1)
//   YAWSTEP_THROTTLE=t     a fixed throttle during the steps instead of the
//                          speed holder
//   YAWSTEP_FOLLOW=m       closed loop instead: the computer drivers'
//                          steering law (wish 800 dt x the cross of the
//                          direction to the point half a look-ahead ahead
//                          with the heading, moved towards at the drivers'
//                          rates) following a straight line from m metres
//                          beside it at KMH; prints the line crossings and
//                          the last two peaks of the offset.
#include "foundation/memory.h"
#include "foundation/program_help.h"
#include "foundation/sim_math.h"
#include "physics/body.h"
#include "physics/car_sample.h"
#include "physics/car_setup.h"
#include "physics/drivetrain.h"
#include "physics/physics.h"
#include "physics/race_start.h"
#include "physics/telemetry.h"
#include "physics/tuning.h"
#include "race/race_loop.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "scene/engine.h"
#include "scene/objects.h"
#include "scene/world_collision.h"
#include "scene/world_collision_sample.h"
#include "scene_draw/engine_start.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr float DT = 0.00625f;

PHY_CAR g_cars[PHY_MAX_CARS];

const char kUsage[] = "usage: yawstep KMH S [MODEL] [SECONDS] [EVERY]\n"
                      "How a sample car answers its steering on a flat road: brought to KMH, the steering\n"
                      "jumps to +S, to -S, then to 0; the yaw rate, side slip and tyres are printed.\n"
                      "  MODEL    a sample car id (20: the race's car)\n"
                      "  SECONDS  the time each steering step is held (3)\n"
                      "  EVERY    the steps between lines (8, 20 ms; 0 prints the summaries only)\n";
const HelpVariable kYawstepVariables[] = {
    {"YAWSTEP_HUMAN=1", "the car set up as the player's"},
    {"YAWSTEP_W=I=V,...", "car data word I set to V first"},
    {"YAWSTEP_SURFACE=N", "the road's surface (1)"},
    {"YAWSTEP_THROTTLE=T", "a fixed throttle during the steps instead of the speed holder"},
    {"YAWSTEP_FOLLOW=M", "closed loop: the drivers' steering law following a line from M metres beside it"},
};

WCOL_MAP* flatRoad()
{
    const char* surface = std::getenv("YAWSTEP_SURFACE");
    const std::vector<uint8_t> image = wcol_SampleFlatRoad(-1000.0f, 201, surface ? uint32_t(std::atoi(surface)) : 1u);
    return wcol_MapInit(image.data(), uint32_t(image.size()));
}

// Whether the race has begun: its steps count on the race's clock.
bool g_racing = false;

void step(PHY_CAR& car)
{
    if (g_racing) {
        game_StepTimes(true);
        ++RaceSetup.StepCount;
    }
    phy_CarStep(&car, 5, DT);
    phy_CarDynamicsStep(&car, 1, DT, 5);
}

float speedKmh(const PHY_CAR& car) { return car.dyn.bodyVelocity[2] * 3.6f; }

// Throttle and brake that hold a speed.
void holdSpeed(PHY_CAR& car, float kmh)
{
    const float e = kmh - speedKmh(car);
    car.controls.axisA = std::fmin(std::fmax(0.3f + e * 0.15f, 0.0f), 1.0f);
    car.controls.axisB = e < -2.0f ? std::fmin(-e * 0.05f, 1.0f) : 0.0f;
}

float yawOf(const PHY_CAR& car)
{
    const TMAT3& m = *car.dyn.bodyTransform;
    return sim_Atan2(m.zAxis.x, m.zAxis.z);
}

void line(const PHY_CAR& car, float t)
{
    const PHY_DYNAMICS& d = car.dyn;
    std::printf("%6.2f kmh %6.1f in %5.2f steer %6.3f yawrate %7.3f yaw %7.2f vlat %6.2f slip %6.3f states %04x "
                "t0 %6.3f t2 %6.3f fx %6.0f tq %7.0f x %7.2f z %7.2f gear %u\n",
                t, speedKmh(car), car.controls.steering, d.steerAngle[0], d.angularVelocity[1], yawOf(car) * 57.29578f,
                d.bodyVelocity[0], phy_BodySlipAngle(d), d.wheelStates, car.wheel[0].slipTangent, car.wheel[2].slipTangent,
                d.bodyForce[0], d.torque[1], d.bodyTransform->position.x, d.bodyTransform->position.z, d.gear);
}

} // namespace

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage,
                    {kYawstepVariables, kHelpClockVariables, kHelpSettingsVariables, kHelpStartClockVariables,
                     kHelpMediaVariables}))
        return 0;
    if (argc < 3)
        return help_Refuse(kUsage);
    const float kmh = std::strtof(argv[1], nullptr);
    const float s = std::strtof(argv[2], nullptr);
    const uint32_t model = argc > 3 ? uint32_t(std::atoi(argv[3])) : 20;
    const float seconds = argc > 4 ? std::strtof(argv[4], nullptr) : 3.0f;
    const int every = argc > 5 ? std::atoi(argv[5]) : 8;

    if (ge_Init() != 1)
        return 1;
    phy_ModuleInit();
    phy_Drive = PHY_DRIVE_CONTEXT{};
    phy_SeedRand(PHY_RAND_SEED);
    const float gears[TM_GEARS] = {3.2f, 2.3f, 1.7f, 1.3f, 1.05f, 0.88f};
    std::memcpy(tm_GearTable, gears, sizeof gears);
    CarDataRecord data = cardata_SampleCar(model);
    if (const char* w = std::getenv("YAWSTEP_W"))
        cardata_OverrideWords(&data, 1, w);
    uint32_t objects[PHY_CAR_OBJECTS] = {};
    for (uint32_t& h : objects)
        ge_ObjectCreate(&h);
    PHY_RACE race;
    race.cars = g_cars;
    race.carCount = 1;
    WCOL_MAP* map = flatRoad();
    race.map = map;
    phy_SetRace(race);

    PHY_CAR& car = g_cars[0];
    const bool human = std::getenv("YAWSTEP_HUMAN") && std::atoi(std::getenv("YAWSTEP_HUMAN"));
    car.playerType = human ? PHY_PLAYER_HUMAN : PHY_PLAYER_COMPUTER;
    car.carModelId = model;
    if (!phy_Init(&car, &data, objects, 0, 0, nullptr))
        return 1;
    PHY_DYNAMICS& d = car.dyn;
    d.tyreGrip = 1.0f; // as the race start leaves it
    d.orientation[0] = 1.0f;
    d.orientation[1] = d.orientation[2] = d.orientation[3] = 0.0f;
    *d.bodyTransform = TMAT3{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.0f, 0.45f, -900.0f}};
    std::printf("# model %u class %u drive %u mass %.0f Iyy %.1f tyre %.4f %.4f susp %.0f %.0f %.0f %.0f "
                "staSteer %.1f staMY %.1f kinSteer %.1f\n",
                model, car.carClass, d.driveType, d.mass, d.mass > 0 ? 1.0f / d.invInertia[1] : 0.0f,
                car.wheel[0].tyreValue, car.wheel[2].tyreValue, d.suspension[0][0], d.suspension[1][0],
                d.suspension[2][0], d.suspension[3][0], phy_TwScaled.staSteer, phy_TwScaled.staMY,
                phy_TwScaled.kinSteer);
    for (int i = 0; i < 200; ++i)
        step(car);
    // The start: from here the race step keeps the clock, as in a race.
    RaceSetup.StepCount = GAME_COUNTDOWN_END;
    g_racing = true;
    // Up to speed, straight.
    for (int i = 0; i < 160 * 30; ++i) {
        holdSpeed(car, kmh);
        step(car);
        if (i > 160 * 3 && std::fabs(speedKmh(car) - kmh) < 0.5f)
            break;
    }
    if (const char* follow = std::getenv("YAWSTEP_FOLLOW")) {
        // The drivers' steering law on a straight line at x = 0 from an
        // offset of FOLLOW m: the wish 800 dt times the cross of the
        // direction to a point half the look-ahead ahead with the heading,
        // moved towards at the drivers' rates.
        const float offset = std::strtof(follow, nullptr);
        d.bodyTransform->position.x = offset;
        float steer = 0.0f, peak = 0.0f, lastPeak = offset;
        int sign = offset > 0 ? 1 : -1, crossings = 0;
        for (int i = 0; i < 160 * 20; ++i) {
            const TMAT3& m = *d.bodyTransform;
            const float ahead = (kmh / 6.0f + 5.0f) * 0.5f;
            float ax = -m.position.x, az = ahead;
            const float al = std::sqrt(ax * ax + az * az);
            ax /= al, az /= al;
            float hx = m.zAxis.x, hz = m.zAxis.z;
            const float hl = std::sqrt(hx * hx + hz * hz);
            hx /= hl, hz /= hl;
            const float cross = ax * hz - az * hx;
            const float wish = std::fmin(std::fmax(cross * DT * 800.0f, -1.0f), 1.0f);
            const float apart = std::fabs(wish - steer);
            const float v = std::fabs(speedKmh(car));
            float move = 2.0f * DT;
            if (apart >= 0.15f)
                move = (0.15f - v * 0.000125f) * 200.0f * DT;
            else if (apart >= 0.05f)
                move = (0.05f - v * 0.000125f) * 200.0f * DT;
            if (apart > 0.0f)
                steer = wish > steer ? std::fmin(steer + move, wish) : std::fmax(steer - move, wish);
            car.controls.steering = steer;
            holdSpeed(car, kmh);
            step(car);
            const float x = d.bodyTransform->position.x;
            if ((x > 0 ? 1 : -1) != sign) {
                sign = -sign;
                ++crossings;
                lastPeak = peak;
                peak = 0.0f;
            }
            if (std::fabs(x) > std::fabs(peak))
                peak = x;
            if (every > 0 && (i + 1) % every == 0)
                std::printf("%6.2f x %6.2f steer %5.2f yawrate %6.3f kmh %5.1f\n", float(i + 1) * DT, x, steer,
                            d.angularVelocity[1], speedKmh(car));
        }
        std::printf("# follow %.0f km/h from %.1f m: %d crossings, last peaks %.2f %.2f, end x %.3f\n", kmh, offset,
                    crossings, lastPeak, peak, d.bodyTransform->position.x);
        return 0;
    }
    float t = 0.0f;
    line(car, t);
    for (int phase = 0; phase < 3; ++phase) {
        car.controls.steering = phase == 0 ? s : phase == 1 ? -s : 0.0f;
        const float yaw0 = yawOf(car);
        float peak = 0.0f, tPeak = 0.0f, t63 = -1.0f, tRev = -1.0f;
        const float before = d.angularVelocity[1];
        const int n = int(seconds / DT + 0.5f);
        std::vector<float> rates;
        const char* full = std::getenv("YAWSTEP_THROTTLE");
        for (int i = 0; i < n; ++i) {
            holdSpeed(car, kmh);
            if (full) {
                car.controls.axisA = std::strtof(full, nullptr);
                car.controls.axisB = 0.0f;
            }
            step(car);
            t += DT;
            const float r = d.angularVelocity[1];
            rates.push_back(r);
            if (std::fabs(r) > std::fabs(peak)) {
                peak = r;
                tPeak = float(i + 1) * DT;
            }
            if (tRev < 0.0f && before != 0.0f && (r > 0.0f) != (before > 0.0f))
                tRev = float(i + 1) * DT;
            if (every > 0 && (i + 1) % every == 0)
                line(car, t);
        }
        const float last = rates.back();
        for (size_t i = 0; i < rates.size(); ++i)
            if (std::fabs(rates[i] - before) >= 0.63f * std::fabs(last - before)) {
                t63 = float(i + 1) * DT;
                break;
            }
        std::printf("# step %d in %.2f: rate %.3f -> %.3f rad/s (peak %.3f at %.2f s), 63%% at %.2f s, sign "
                    "change at %.2f s, turned %.1f deg, kinematic %.3f\n",
                    phase, car.controls.steering, before, last, peak, tPeak, t63, tRev, (yawOf(car) - yaw0) * 57.29578f,
                    d.bodyVelocity[2] * d.steerAngle[0] / (car.wheel[0].mount[2] - car.wheel[3].mount[2]));
    }
    wcol_MapFree(map);
    phy_ModuleExit();
    ge_Exit();
    mem_FreeAll();
    return 0;
}
