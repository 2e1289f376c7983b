// A race's worth of physics for one test: the scene engine with a body and
// four wheel objects per car, the sample cars, the track's gear table, and
// everything put back afterwards.
#pragma once
#include "foundation/memory.h"
#include "physics/car_sample.h"
#include "physics/car_setup.h"
#include "physics/drivetrain.h"
#include "physics/physics.h"
#include "physics/telemetry.h"
#include "physics/trackside_objects_sample.h"
#include "physics/tuning.h"
#include "scene/engine.h"
#include "scene/images.h"
#include "scene/objects.h"
#include "scene/world_collision.h"
#include "scene/world_collision_sample.h"
#include "scene_draw/engine_start.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

class CarFixture : public ::testing::Test {
protected:
    LogCapture log;
    std::vector<CarDataRecord> data;
    PHY_CAR cars[PHY_MAX_CARS] = {};
    uint32_t objects[PHY_MAX_CARS][PHY_CAR_OBJECTS] = {};
    WCOL_MAP* map = nullptr; // the race's collision map, when a test races on one

    void SetUp() override
    {
        ASSERT_EQ(ge_Init(), 1u);
        phy_ModuleInit();
        phy_Drive = PHY_DRIVE_CONTEXT{};
        phy_SeedRand(PHY_RAND_SEED);
        const float gears[TM_GEARS] = {3.2f, 2.3f, 1.7f, 1.3f, 1.05f, 0.88f};
        std::memcpy(tm_GearTable, gears, sizeof gears);
        for (uint32_t i = 0; i < CARDATA_SAMPLE_COUNT; ++i)
            data.push_back(cardata_SampleCar(i));
        for (auto& set : objects)
            for (uint32_t& h : set)
                ASSERT_EQ(ge_ObjectCreate(&h), 1u);
        PHY_RACE race;
        race.cars = cars;
        race.carCount = PHY_MAX_CARS;
        phy_SetRace(race);
    }
    void TearDown() override
    {
        wcol_MapFree(map);
        phy_SetHooks(PHY_HOOKS{});
        phy_ModuleExit();
        ge_Exit();
        mem_FreeAll();
    }

    // The race on the sample oval's collision map.
    void raceOnSampleOval()
    {
        const std::vector<uint8_t> oval = wcol_SampleOval();
        map = wcol_MapInit(oval.data(), uint32_t(oval.size()));
        ASSERT_NE(map, nullptr);
        PHY_RACE race = phy_GetRace();
        race.map = map;
        phy_SetRace(race);
    }

    // Car `grid`'s body as a model of one level (the hay cube's) with its
    // per-vertex damage words; null after a failed assertion.
    GE_OBJECT* bodyWithLevel(uint32_t grid)
    {
        const std::vector<uint8_t> image = ge_WriteObjectImage(extraobj_SampleModel(EXTRA_HAY));
        GE_OBJECT* body = nullptr;
        EXPECT_EQ(ge_ObjectGetPointer(&body, objects[grid][0]), 1u);
        if (!body || !ge_ObjectBuild(body, image.data(), uint32_t(image.size())))
            return nullptr;
        const std::vector<uint8_t> corners(body->lod->triangleCount * 24);
        if (!ge_ObjectSetLODCornerData(objects[grid][0], 0, corners.data(), uint32_t(corners.size())))
            return nullptr;
        return body;
    }

    // Car `grid` as the race set-up leaves it, then set up.
    uint32_t setUp(uint32_t grid, uint32_t playerType, uint32_t modelId, PHY_CARSETUP* setup = nullptr,
                   uint32_t manual = 0)
    {
        PHY_CAR& car = cars[grid];
        car.playerType = playerType;
        car.carModelId = modelId;
        car.dyn.manual = manual;
        return phy_Init(&car, &data[modelId], objects[grid], 0, 0, setup);
    }
};
