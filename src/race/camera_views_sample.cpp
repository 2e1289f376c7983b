#include "race/camera_views_sample.h"

#include "race/camera_views.h"
#include "scene/world_collision.h"
#include "scene/world_collision_sample.h"

#include <cmath>

namespace {

// Along the line from segment a to the segment after b, m.
float stretchLength(const WCOL_MAP* map, uint32_t a, uint32_t b)
{
    const uint32_t n = map->segmentCount;
    float sum = 0.0f;
    for (uint32_t s = a; s != (b + 1) % n; s = (s + 1) % n) {
        const float* p = map->segments[s].origin;
        const float* q = map->segments[(s + 1) % n].origin;
        sum += std::sqrt((q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]));
    }
    return sum;
}

void set(float* p, float x, float y, float z) { p[0] = x, p[1] = y, p[2] = z; }

} // namespace

std::vector<uint8_t> cam_SampleViews()
{
    const std::vector<uint8_t> oval = wcol_SampleOval();
    WCOL_MAP* map = wcol_MapInit(oval.data(), uint32_t(oval.size()));
    if (!map)
        return {};
    CAM_VIEW views[4] = {};
    const uint16_t stretches[4][2] = {{36, 3}, {4, 13}, {14, 23}, {24, 35}};
    const uint16_t kinds[4] = {CAM_KIND_FIXED, CAM_KIND_MOVING, CAM_KIND_CAR_RELATIVE, 2};
    for (uint16_t i = 0; i < 4; ++i) {
        CAM_VIEW& v = views[i];
        v.first = stretches[i][0];
        v.last = stretches[i][1];
        v.next = uint16_t((i + 1) % 4);
        v.prev = uint16_t((i + 3) % 4);
        v.kind = kinds[i];
        v.scale = 1.0f;
        v.length = stretchLength(map, v.first, v.last);
    }
    // Beside the start line, outside the track, framing 8 m across.
    views[0].flags = CAM_VIEW_ZOOM_IS_WIDTH;
    views[0].zoomStart = views[0].zoomEnd = 8.0f;
    set(views[0].position, 54.0f, 4.0f, -62.0f);
    set(views[0].second, 40.0f, 0.0f, -60.0f);
    // Riding along the outside of the first straight, zooming in.
    views[1].flags = CAM_VIEW_ZOOM_IS_WIDTH;
    views[1].zoomStart = 10.0f;
    views[1].zoomEnd = 6.0f;
    set(views[1].position, 52.0f, 3.0f, -10.0f);
    set(views[1].second, 52.0f, 3.0f, 60.0f);
    for (auto& row : views[1].rows)
        row[0] = 1.0f;
    // Ahead and to the right of the car, looking back at it.
    views[2].flags = CAM_VIEW_ZOOM_IS_WIDTH;
    views[2].zoomStart = views[2].zoomEnd = 5.0f;
    set(views[2].position, 2.5f, 1.5f, 7.0f);
    set(views[2].second, 0.0f, 0.6f, 0.0f);
    for (auto& row : views[2].rows)
        row[2] = -1.0f, row[3] = 0.5f;
    wcol_MapFree(map);
    return cam_ViewsEncode(views, 4);
}
