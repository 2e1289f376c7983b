// A full grid of sample cars on the sample oval, two abreast, fixed
// throttle, each steered at the path 15 m ahead of it. The physics bench
// times it; the hash check runs it in builds of different optimisation and
// compares the state hash at the end, which must not differ.
#pragma once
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
#include "scene_draw/engine_start.h"

#include <cstdint>
#include <cstring>
#include <vector>

class PhysicsGrid {
public:
    static constexpr float kDt = 0.00625f;

    // False when the scene engine, the map or a car could not be set up.
    bool start()
    {
        if (ge_Init() != 1)
            return false;
        m_engine = true;
        phy_ModuleInit();
        const float gears[TM_GEARS] = {3.2f, 2.3f, 1.7f, 1.3f, 1.05f, 0.88f};
        std::memcpy(tm_GearTable, gears, sizeof gears);
        const std::vector<uint8_t> image = wcol_SampleOval();
        m_map = wcol_MapInit(image.data(), uint32_t(image.size()));
        if (!m_map)
            return false;
        m_data = cardata_SampleCar(20);
        PHY_RACE race;
        race.cars = m_cars;
        race.carCount = PHY_MAX_CARS;
        race.map = m_map;
        phy_SetRace(race);
        m_total = wcol_GetTotalLength(m_map);
        for (uint32_t g = 0; g < PHY_MAX_CARS; ++g) {
            uint32_t objects[PHY_CAR_OBJECTS];
            for (uint32_t& h : objects)
                ge_ObjectCreate(&h);
            PHY_CAR& car = m_cars[g];
            car.playerType = g == 0 ? PHY_PLAYER_HUMAN : PHY_PLAYER_COMPUTER;
            car.carModelId = 20;
            if (!phy_Init(&car, &m_data, objects, 0, 0, nullptr))
                return false;
            // Two abreast on the straight at x = +40, rows 8 m apart.
            m_progress[g] = 60.0f - 8.0f * float(g / 2);
            car.dyn.orientation[0] = 1.0f;
            *car.dyn.bodyTransform = TMAT3{
                {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {40.0f + ((g & 1) ? 2.0f : -2.0f), 0.45f, m_progress[g] - 60.0f}};
            car.controls.axisA = 0.7f;
        }
        phy_Drive.raceClock = 100000;
        phy_SeedRand(PHY_RAND_SEED);
        return true;
    }

    void step()
    {
        for (uint32_t g = 0; g < PHY_MAX_CARS; ++g) {
            PHY_CAR& car = m_cars[g];
            const TMAT3& m = *car.dyn.bodyTransform;
            m_progress[g] += car.dyn.bodyVelocity[2] * kDt;
            float target[3];
            float ahead = m_progress[g] + 15.0f;
            while (ahead >= m_total)
                ahead -= m_total;
            wcol_SplineEvaluate(m_map, ahead, target);
            const float dx = target[0] - m.position.x, dz = target[2] - m.position.z;
            const float side = dx * m.xAxis.x + dz * m.xAxis.z;
            const float fwd = dx * m.zAxis.x + dz * m.zAxis.z;
            car.controls.steering = sim_Atan2(side, fwd) * 2.0f;
            phy_CarStep(&car, 5, kDt);
            phy_CarDynamicsStep(&car, 1, kDt, 5);
        }
    }

    uint64_t hash() const { return phy_StateHash(m_cars, PHY_MAX_CARS); }

    ~PhysicsGrid()
    {
        wcol_MapFree(m_map);
        if (m_engine) {
            phy_ModuleExit();
            ge_Exit();
        }
        mem_FreeAll();
    }

private:
    PHY_CAR m_cars[PHY_MAX_CARS] = {};
    CarDataRecord m_data = {};
    WCOL_MAP* m_map = nullptr;
    float m_progress[PHY_MAX_CARS] = {};
    float m_total = 0.0f;
    bool m_engine = false;
};
