// A LightWave object record over vectors the test owns: points, polygons and
// named surfaces, handed to the writer or the zone loader as one record.
#pragma once
#include "scene/lightwave.h"

#include <cstring>
#include <initializer_list>
#include <vector>

struct TestObject {
    std::vector<float> points; // x, y, z per point
    std::vector<LW_POLYGON> polygons;
    std::vector<LW_SURFACE> surfaces;

    TestObject(std::vector<float> xyz, std::vector<LW_POLYGON> polys, std::initializer_list<const char*> names)
        : points(std::move(xyz)), polygons(std::move(polys))
    {
        for (const char* name : names) {
            surfaces.emplace_back();
            std::strncpy(surfaces.back().name, name, LW_NAME_SIZE - 1);
        }
    }
    LW_OBJECT record()
    {
        LW_OBJECT o{};
        o.pointCount = uint32_t(points.size() / 3);
        o.polygonCount = uint32_t(polygons.size());
        o.surfaceCount = uint32_t(surfaces.size());
        o.points = points.data();
        o.polygons = polygons.data();
        o.surfaces = surfaces.data();
        return o;
    }
};
