// What the effects benches share: a headless 640 x 480 renderer and scene
// engine with one current camera, and a set-up failure that ends the bench.
#pragma once
#include "platform_media/video_software.h"
#include "renderer/drender.h"
#include "scene/cameras.h"
#include "scene/engine.h"
#include "scene_draw/engine_start.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

inline void require(uint32_t ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "set-up failed: %s\n", what);
        std::exit(1);
    }
}

// The camera's handle; the presenter must outlive the bench.
inline uint32_t bench_HeadlessSceneStart(HeadlessPresenter* presenter)
{
    video_Install(std::make_unique<SoftwareVideoSystem>(video_DefaultEnumeration(0, 0), presenter));
    require(drender_Init(nullptr, 0), "renderer");
    require(drender_InitDisplayMode(640, 480, DRENDER_DEFAULT_FLAGS), "display mode");
    require(ge_Init(), "scene engine");
    uint32_t camera = 0;
    require(ge_CameraCreate(&camera), "camera");
    ge_CameraSetCurrent(camera);
    ge_CameraSetNear(camera, 0.5f);
    ge_CameraSetFar(camera, 500);
    ge_ViewportSet(0, 0, 640, 480, 0.75f, 0, 0);
    return camera;
}
