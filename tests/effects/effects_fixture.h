// The effect engines started over a software device and the scene engine,
// with one camera at the origin looking along +z: 640 x 480, scales 320 and
// 320 (screen y grows with world y), centre (320, 240), no fog. Stopping everything must leave no memory-manager block.
#pragma once
#include "effects/particles.h"
#include "effects/skidmarks.h"
#include "renderer/drender_fixture.h"
#include "scene/cameras.h"
#include "scene/engine.h"
#include "scene/engine_settings.h"
#include "scene_draw/engine_start.h"

#include <gtest/gtest.h>

class EffectsTest : public DRenderTest {
protected:
    void SetUp() override
    {
        DRenderTest::SetUp();
        Start();
        ASSERT_EQ(ge_Init(), 1u);
        ASSERT_TRUE(pfx_Init());
        ASSERT_EQ(skidmark_Init(), 1u);
        ASSERT_EQ(ge_CameraCreate(&camera), 1u);
        ASSERT_TRUE(ge_CameraSetCurrent(camera));
        ASSERT_EQ(ge_CameraSetZoom(camera, 1.0f), 1u);
        ge_ViewportSet(0, 0, 640, 480, 1.0f, 0, 1);
        SetClip(0.2f, 500.0f);
        ASSERT_EQ(ge_SetFogEnable(0), 1u);
    }

    void TearDown() override
    {
        pfx_Exit();
        skidmark_Exit();
        ge_Exit();
        DRenderTest::TearDown();
    }

    void SetClip(float nearClip, float farClip)
    {
        ASSERT_EQ(ge_CameraSetNear(camera, nearClip), 1u);
        ASSERT_EQ(ge_CameraSetFar(camera, farClip), 1u);
    }

    // Both engines take the camera and fog of this frame and empty their buffers.
    static void BeginFrame()
    {
        pfx_PrimBufferReset();
        ASSERT_TRUE(pfx_ViewUpdate());
        ASSERT_TRUE(pfx_FogUpdate());
        ASSERT_TRUE(skidmark_PrimBufferReset());
        ASSERT_EQ(skidmark_ViewUpdate(), 1u);
        ASSERT_EQ(skidmark_FogUpdate(), 1u);
    }

    static uint32_t ParticleQuads(GD_PRIMQUAD** quads = nullptr) { return Quads(pfx_GetPrimBuffer, quads); }
    static uint32_t SkidmarkQuads(GD_PRIMQUAD** quads = nullptr) { return Quads(skidmark_GetPrimBuffer, quads); }

    // The quads an engine's buffer holds this frame.
    static uint32_t Quads(uint32_t (*get)(uint32_t*, GD_PRIMQUAD**), GD_PRIMQUAD** quads)
    {
        uint32_t count = 0;
        GD_PRIMQUAD* buffer = nullptr;
        EXPECT_EQ(get(&count, &buffer), 1u);
        if (quads)
            *quads = buffer;
        return count;
    }

    uint32_t camera = 0;
};
