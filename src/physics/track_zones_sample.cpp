#include "physics/track_zones_sample.h"

#include "scene/lightwave.h"

#include <cstring>

std::vector<uint8_t> zone_SampleObject()
{
    // Beside the start straight (x = +40, driven towards +z, 12 m wide) runs
    // the pit lane at x = 48..56. Every polygon is wound so that its interior
    // lies on the inner side of each edge's turned normal.
    static const float kPoints[][3] = {
        {48, 0, -80}, {48, 0, -70}, {56, 0, -70}, {56, 0, -80}, // pitstart
        {48, 0, 70},  {48, 0, 80},  {56, 0, 80},  {56, 0, 70},  // pitend
        {20, 0, -20}, {20, 0, 20},  {30, 0, 20},  {30, 0, -20}, // reset, on the infield
        {48, 0, -10}, {52, 0, 10},  {56, 0, -10},               // blackflag
    };
    static const char* const kSurfaces[] = {"pitstart", "pitend", "reset", "blackflag"};
    LW_POLYGON polygons[4] = {
        {4, {0, 1, 2, 3}, 0},
        {4, {4, 5, 6, 7}, 1},
        {4, {8, 9, 10, 11}, 2},
        {3, {12, 13, 14, 0}, 3},
    };
    LW_SURFACE surfaces[4] = {};
    for (uint32_t k = 0; k < 4; ++k) {
        std::strcpy(surfaces[k].name, kSurfaces[k]);
        surfaces[k].red[0] = uint8_t(64 * k + 40);
        surfaces[k].green[0] = 200;
        surfaces[k].blue[0] = uint8_t(220 - 50 * k);
    }
    LW_OBJECT object{};
    object.polygonCount = 4;
    object.pointCount = sizeof kPoints / sizeof kPoints[0];
    object.surfaceCount = 4;
    object.polygons = polygons;
    object.surfaces = surfaces;
    object.points = const_cast<float*>(&kPoints[0][0]);
    return lw_ObjectEncode(&object);
}
