// A race camera over the sample oval: the scene engine with one camera, the
// oval's collision map as the racing line, a track entry with a draw
// distance of 40 and car 0 followed, standing at the origin.
#pragma once
#include "foundation/memory.h"
#include "race/camera.h"
#include "race/camera_views.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "scene/cameras.h"
#include "scene/engine.h"
#include "scene/world_collision.h"
#include "scene/world_collision_sample.h"
#include "scene_draw/engine_start.h"

#include <gtest/gtest.h>

#include <vector>

// Engine, camera record and RaceSetup are globals, so SetUp builds them anew and TearDown clears
// them. Derived fixtures must call this SetUp first.
class CameraRace : public ::testing::Test {
protected:
    // The engine must run before a camera can be created, and the camera must exist before its
    // record is filled in.
    void SetUp() override
    {
        ASSERT_EQ(ge_Init(), 1u);
        cam_Init();
        RaceSetup = RaceSetupBlock{};
        track.drawDistance[0] = 40;
        RaceSetup.Tracks = &track;
        RaceSetup.TrackCount = 1;
        RaceSetup.GameCameras = 65535;
        ASSERT_EQ(ge_CameraCreate(&engineCamera), 1u);
        record = cam_Record(0);
        record->camera = engineCamera;
        record->target = &target;
        target = CAM_TARGET{};
        target.eyePoint[1] = 1.0f;
        target.bonnetPoint[1] = 0.8f;
        target.roofPoint[1] = 1.4f;
        RaceSetup.Cars[0].dyn.bodyTransform = &body;
        oval = wcol_SampleOval();
        line = wcol_MapInit(oval.data(), uint32_t(oval.size()));
        ASSERT_NE(line, nullptr);
    }
    // Views and map go while the engine still runs, and memory is freed last. Clearing RaceSetup
    // drops its pointers to track and body, which die with the fixture.
    void TearDown() override
    {
        cam_ViewsExit();
        wcol_MapFree(line);
        EXPECT_EQ(ge_Exit(), 1u);
        mem_FreeAll();
        RaceSetup = RaceSetupBlock{};
    }

    PHY_CAR& car() { return RaceSetup.Cars[0]; }
    // Sets only the z part, which is straight ahead for the unrotated body.
    void setSpeed(float metresPerSecond) { car().dyn.bodyVelocity[2] = metresPerSecond; }
    TMAT3 cameraMatrix() const
    {
        TMAT3 m{};
        ge_CameraGetMatrix(engineCamera, &m);
        return m;
    }
    GE_CAMERA* cameraRecord() const
    {
        // Stays null if the engine does not supply a record.
        GE_CAMERA* c = nullptr;
        ge_CameraGetPointer(&c, engineCamera);
        return c;
    }

    TrackEntry track{};
    uint32_t engineCamera = 0;
    CameraRecord* record = nullptr;
    CAM_TARGET target{};
    // Three rows of an identity rotation, then the position.
    TMAT3 body{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    std::vector<uint8_t> oval;
    WCOL_MAP* line = nullptr;
};
