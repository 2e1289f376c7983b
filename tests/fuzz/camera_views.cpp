// Camera-view files from arbitrary bytes against the sample oval's line; a
// usable set is walked by a car going round every segment.
#include "foundation/memory.h"
#include "race/camera.h"
#include "race/camera_views.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "scene/world_collision.h"
#include "scene/world_collision_sample.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The views only read the line: it is read from its file once, not at
    // every input (that cost more than the views).
    static const std::vector<uint8_t> oval = wcol_SampleOval();
    static WCOL_MAP* line = [] {
        WCOL_MAP* map = wcol_MapInit(oval.data(), uint32_t(oval.size()));
        if (!map)
            std::abort();
        std::atexit([] { wcol_MapFree(line); });
        return map;
    }();
    if (size > UINT32_MAX)
        return 0;
    static TMAT3 body{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {40, 0, -60}};
    CAM_TARGET target{};
    CameraRecord record{};
    record.target = &target;
    RaceSetup.Cars[0].dyn.bodyTransform = &body;
    if (cam_ViewsInit(line, data, uint32_t(size), "Track.cam")) {
        if (!cam_ViewCount())
            std::abort();
        for (uint32_t s = 0; s < line->segmentCount; ++s) {
            RaceSetup.Cars[0].query.query.segment = int32_t(s);
            cam_ViewKindForCar(&record);
            const CAM_VIEW* v = cam_ViewGet(record.viewIndex);
            if (!v)
                std::abort();
            const float t = cam_ViewProgress(v, &record);
            if (!(t >= 0.0f && t <= 1.0f))
                std::abort();
            cam_ViewLength(cam_ViewGet(record.viewIndex));
        }
    }
    cam_ViewsExit();
    return 0;
}
