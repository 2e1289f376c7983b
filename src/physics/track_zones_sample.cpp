#include "physics/track_zones_sample.h"

#include "scene/lightwave.h"
#include "scene/sample_oval.h"

#include <cstring>
#include <vector>

namespace {

// A quad over [s0, s1] along the oval and [inner, outer] across it, wound
// like every zone here: its interior on the inner side of each edge's turned
// normal.
void laneQuad(std::vector<float>& points, float s0, float s1, float inner, float outer)
{
    const float corners[4][2] = {{s0, inner}, {s1, inner}, {s1, outer}, {s0, outer}};
    for (const auto& c : corners) {
        float p[3];
        oval_Point(c[0], c[1], p);
        points.insert(points.end(), p, p + 3);
    }
}

} // namespace

std::vector<uint8_t> zone_SampleObject()
{
    // Along the pit lane (beside the start straight, outside it): its entry,
    // the box and its exit; across the whole road before the lane leaves it
    // and after it has rejoined, where a computer car changes lines.
    std::vector<float> points;
    laneQuad(points, 2.0f, 10.0f, 7.0f, OVAL_PIT_EDGE);    // pitstart
    laneQuad(points, 34.0f, 42.0f, 7.0f, OVAL_PIT_EDGE);   // pitend
    laneQuad(points, 18.0f, 28.0f, 7.0f, OVAL_PIT_EDGE);   // pitwait
    laneQuad(points, -75.0f, -65.0f, -7.0f, 7.0f);         // pitsplinestart
    laneQuad(points, 106.0f, 114.0f, -7.0f, 7.0f);         // pitsplineend
    // On the infield: a reset quad and a black-flag triangle for a car that
    // cuts across.
    static const float kInfield[] = {20, 0, -20, 20, 0, 20, 30, 0, 20, 30, 0, -20, 20, 0, 30, 24, 0, 50, 28, 0, 30};
    points.insert(points.end(), std::begin(kInfield), std::end(kInfield));
    static const char* const kSurfaces[] = {"pitstart", "pitend", "pitwait", "pitsplinestart",
                                            "pitsplineend", "reset", "blackflag"};
    constexpr uint32_t kCount = sizeof kSurfaces / sizeof kSurfaces[0];
    LW_POLYGON polygons[kCount] = {};
    for (uint16_t k = 0; k + 1u < kCount; ++k) {
        const uint16_t first = uint16_t(4 * k);
        polygons[k] = {4, {first, uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 3)}, k};
    }
    polygons[kCount - 1] = {3, {24, 25, 26, 0}, uint16_t(kCount - 1)};
    LW_SURFACE surfaces[kCount] = {};
    for (uint32_t k = 0; k < kCount; ++k) {
        std::strcpy(surfaces[k].name, kSurfaces[k]);
        surfaces[k].red[0] = uint8_t(32 * k + 40);
        surfaces[k].green[0] = 200;
        surfaces[k].blue[0] = uint8_t(220 - 25 * k);
    }
    LW_OBJECT object{};
    object.polygonCount = kCount;
    object.pointCount = uint32_t(points.size() / 3);
    object.surfaceCount = kCount;
    object.polygons = polygons;
    object.surfaces = surfaces;
    object.points = points.data();
    return lw_ObjectEncode(&object);
}
