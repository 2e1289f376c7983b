// A full grid of sample cars on the sample oval, two abreast, fixed
// throttle, each steered at the path 15 m ahead of it: the time per car and
// step, and the hash of the state at the end (the same in every build).
#include "foundation/memory.h"
#include "foundation/sim_math.h"
#include "physics/body.h"
#include "physics/car_sample.h"
#include "physics/car_setup.h"
#include "physics/drivetrain.h"
#include "physics/physics.h"
#include "physics/state_hash.h"
#include "physics/telemetry.h"
#include "physics/tuning.h"
#include "scene/engine.h"
#include "scene/objects.h"
#include "scene/world_collision.h"
#include "scene/world_collision_sample.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

int main()
{
    constexpr uint32_t kSteps = 10000;
    constexpr float kDt = 0.00625f;
    if (ge_Init() != 1)
        return 1;
    phy_ModuleInit();
    const float gears[TM_GEARS] = {3.2f, 2.3f, 1.7f, 1.3f, 1.05f, 0.88f};
    std::memcpy(tm_GearTable, gears, sizeof gears);
    const std::vector<uint8_t> image = wcol_SampleOval();
    WCOL_MAP* map = wcol_MapInit(image.data(), uint32_t(image.size()));
    if (!map)
        return 1;
    static PHY_CAR cars[PHY_MAX_CARS] = {};
    const CarDataRecord data = cardata_SampleCar(20);
    PHY_RACE race;
    race.cars = cars;
    race.carCount = PHY_MAX_CARS;
    race.map = map;
    phy_SetRace(race);
    float progress[PHY_MAX_CARS];
    const float total = wcol_GetTotalLength(map);
    for (uint32_t g = 0; g < PHY_MAX_CARS; ++g) {
        uint32_t objects[PHY_CAR_OBJECTS];
        for (uint32_t& h : objects)
            ge_ObjectCreate(&h);
        PHY_CAR& car = cars[g];
        car.playerType = g == 0 ? PHY_PLAYER_HUMAN : PHY_PLAYER_COMPUTER;
        car.carModelId = 20;
        if (phy_Init(&car, &data, objects, 0, 0, nullptr) != 1)
            return 1;
        car.dyn.powerFactor *= 100.0f; // a road car's engine, not the sample's toy
        // Two abreast on the straight at x = +40, rows 8 m apart.
        progress[g] = 60.0f - 8.0f * float(g / 2);
        car.dyn.orientation[0] = 1.0f;
        *car.dyn.bodyTransform =
            TMAT3{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {40.0f + ((g & 1) ? 2.0f : -2.0f), 0.45f, progress[g] - 60.0f}};
        car.controls.axisA = 0.7f;
    }
    phy_Drive.raceClock = 100000;
    phy_SeedRand(PHY_RAND_SEED);

    const auto start = std::chrono::steady_clock::now();
    for (uint32_t s = 0; s < kSteps; ++s)
        for (uint32_t g = 0; g < PHY_MAX_CARS; ++g) {
            PHY_CAR& car = cars[g];
            const TMAT3& m = *car.dyn.bodyTransform;
            progress[g] += car.dyn.bodyVelocity[2] * kDt;
            float target[3];
            float ahead = progress[g] + 15.0f;
            while (ahead >= total)
                ahead -= total;
            wcol_SplineEvaluate(map, ahead, target);
            const float dx = target[0] - m.position.x, dz = target[2] - m.position.z;
            const float side = dx * m.xAxis.x + dz * m.xAxis.z;
            const float fwd = dx * m.zAxis.x + dz * m.zAxis.z;
            car.controls.steering = sim_Atan2(side, fwd) * 2.0f;
            phy_CarStep(&car, 5, kDt);
            phy_CarDynamicsStep(&car, 1, kDt, 5);
        }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("physics hash: %016" PRIx64 "\n", phy_StateHash(cars, PHY_MAX_CARS));
    std::printf("physics: %.2f us per car-step (target 6.5)\n", seconds * 1e6 / (double(kSteps) * PHY_MAX_CARS));
    wcol_MapFree(map);
    phy_ModuleExit();
    ge_Exit();
    mem_FreeAll();
    return 0;
}
