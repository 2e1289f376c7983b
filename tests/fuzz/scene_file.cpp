// Scene animation files from arbitrary bytes: the checks at opening, then
// everything the game does with an accepted scene at a few times, with and
// without a root transform of its own.
#include "foundation/error_reporter.h"
#include "scene/scene_anim.h"
#include "scene/tmat3.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    log_SetOutput([](const char*) -> uint32_t { return 1; });
    SCENE* scene = scene_Open(data, size);
    if (!scene)
        return 0;
    float sum = 0.0f;
    const float times[] = {0.0f, -1.5f, 3.25f, 1e9f};
    for (int pass = 0; pass < 2; ++pass) {
        for (float t : times) {
            scene_SetTime(scene, t);
            uint32_t handle = 1;
            for (uint32_t n = scene_ObjectFirst(scene); n; n = scene_ObjectNext(scene))
                scene_ObjectSetHandle(scene, handle++);
            for (uint32_t h = scene_ObjectFirstHandle(scene); h; h = scene_ObjectNextHandle(scene))
                if (const SCENE_OBJECT* o = scene_ObjectEvaluate(scene))
                    sum += o->transform.position.x;
            for (uint32_t more = scene_LightFirst(scene); more; more = scene_LightNext(scene))
                if (const SCENE_LIGHT* l = scene_LightEvaluate(scene))
                    sum += l->transform.position.y + scene_LightGetValue(scene);
        }
        TMAT3 root;
        tmat3_Identity(&root);
        root.position = {1.0f, 2.0f, 3.0f};
        scene_SetRootTransform(scene, &root);
    }
    sum += scene_GetBOverA(scene) + scene_GetRootTransform(scene)->position.z;
    scene_Close(scene);
    volatile float sink = sum;
    (void)sink;
    return 0;
}
