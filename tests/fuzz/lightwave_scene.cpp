// LightWave scene text from arbitrary bytes, objects read from a small data
// package that holds one object under the name "a.lwo".
#include "scene/lightwave.h"
#include "support/data_package.h"

#include <cmath>
#include <cstdlib>

namespace {

std::vector<uint8_t> triangle()
{
    static const float points[9] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
    LW_POLYGON polygon = {3, {0, 1, 2, 0}, 0};
    LW_OBJECT o{};
    o.pointCount = 3;
    o.polygonCount = 1;
    o.points = const_cast<float*>(points);
    o.polygons = &polygon;
    return lw_ObjectEncode(&o);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Made once and removed at exit with its folder.
    static DataPackage package;
    static const bool added = package.add("a.lwo", triangle());
    (void)added;
    LW_SCENE scene;
    if (!lw_SceneParse(&scene, reinterpret_cast<const char*>(data), size, nullptr))
        return 0;
    for (uint32_t i = 0; i < scene.lightCount; ++i) {
        const float* d = scene.lights[i].direction;
        // A unit direction, or none when the block had no motion.
        const float lengthSquared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        if (std::isfinite(lengthSquared) && lengthSquared != 0.0f && std::fabs(lengthSquared - 1.0f) > 1e-3f)
            std::abort();
    }
    lw_SceneFree(&scene);
    return 0;
}
