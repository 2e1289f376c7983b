// Every LightWave object we write, read by an independent reader: OpenSceneGraph's
// osgconv turns it into Wavefront OBJ (one group per surface, LightWave's y up
// becoming z up), which is checked against the object's own points and polygons.
#include "foundation/memory.h"
#include "physics/track_zones.h"
#include "physics/track_zones_sample.h"
#include "scene/lightwave.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/test_object.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Point = std::array<float, 3>;

struct ObjGroup {
    std::vector<Point> vertices; // in LightWave's axes again
    std::vector<std::array<Point, 3>> triangles;
};

// Reads the groups of an OBJ file; faces index the file's running vertex list.
std::vector<ObjGroup> readObj(const std::string& path)
{
    std::ifstream in(path);
    std::vector<ObjGroup> groups;
    std::vector<Point> all;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "o" || kind == "g") {
            groups.emplace_back();
        } else if (kind == "v") {
            float x, y, z;
            s >> x >> y >> z;
            all.push_back({x, z, y}); // back to y up
            if (groups.empty())
                groups.emplace_back();
            groups.back().vertices.push_back(all.back());
        } else if (kind == "f") {
            std::vector<Point> corners;
            std::string corner;
            while (s >> corner)
                corners.push_back(all.at(size_t(std::stoi(corner)) - 1));
            for (size_t k = 1; k + 1 < corners.size(); ++k)
                groups.back().triangles.push_back({corners[0], corners[k], corners[k + 1]});
        }
    }
    std::erase_if(groups, [](const ObjGroup& g) { return g.triangles.empty(); });
    return groups;
}

Point pointOf(const LW_OBJECT& o, uint16_t index)
{
    return {o.points[3 * index], o.points[3 * index + 1], o.points[3 * index + 2]};
}

// Checks one object: each surface with polygons is one group holding exactly
// its corners, with one triangle per triangle and two per quad, each lying on
// the corners of one of the surface's polygons.
void checkAgainstOsg(const LW_OBJECT& o, const char* what)
{
    SCOPED_TRACE(what);
    TempDir dir;
    const std::vector<uint8_t> bytes = lw_ObjectEncode(&o);
    dir.write("object.lwo", std::vector<unsigned char>(bytes.begin(), bytes.end()));
    ASSERT_EQ(runProgram({"osgconv", (dir / "object.lwo").string(), (dir / "object.obj").string()}), 0);
    std::vector<ObjGroup> groups = readObj((dir / "object.obj").string());

    uint32_t surfacesUsed = 0;
    for (uint32_t s = 0; s < std::max(o.surfaceCount, 1u); ++s) {
        std::set<Point> corners;
        size_t triangles = 0;
        std::vector<std::set<Point>> polygons;
        for (uint32_t i = 0; i < o.polygonCount; ++i) {
            const LW_POLYGON& p = o.polygons[i];
            if (p.surface != s)
                continue;
            std::set<Point> polygon;
            for (uint16_t k = 0; k < p.count; ++k)
                polygon.insert(pointOf(o, p.points[k]));
            corners.insert(polygon.begin(), polygon.end());
            polygons.push_back(polygon);
            triangles += p.count - 2u;
        }
        if (polygons.empty())
            continue;
        ++surfacesUsed;
        const ObjGroup* match = nullptr;
        for (const ObjGroup& g : groups)
            if (std::set<Point>(g.vertices.begin(), g.vertices.end()) == corners)
                match = &g;
        ASSERT_NE(match, nullptr) << "no group holds the corners of surface " << s;
        EXPECT_EQ(match->triangles.size(), triangles) << "surface " << s;
        for (const auto& t : match->triangles) {
            bool inside = false;
            for (const auto& polygon : polygons)
                inside = inside || (polygon.count(t[0]) && polygon.count(t[1]) && polygon.count(t[2]));
            EXPECT_TRUE(inside) << "a triangle of surface " << s << " crosses polygons";
        }
    }
    EXPECT_EQ(groups.size(), surfacesUsed);
}

TEST(LightWaveOsgconv, ObjectsWeWriteReadTheSameElsewhere)
{
    if (!programAvailable("osgconv"))
        GTEST_SKIP() << "OpenSceneGraph's osgconv is not installed";

    // The sample zone object, as the data builder writes it.
    const std::vector<uint8_t> zones = zone_SampleObject();
    LW_OBJECT sample;
    ASSERT_TRUE(lw_ObjectParse(&sample, zones.data(), uint32_t(zones.size())));
    checkAgainstOsg(sample, "sample zones");
    lw_ObjectFree(&sample);

    // Two surfaces used in turns, one unused, points off the grid.
    TestObject t({0, 0, 0, 4, 0.5f, 0, 4, 1, 3, 0, 2, 3, -1.5f, 0.25f, 7, 9, -2, 1},
                 {{4, {0, 1, 2, 3}, 2}, {3, {1, 4, 2, 0}, 0}, {3, {0, 4, 3, 0}, 2}, {3, {2, 5, 1, 0}, 0}},
                 {"kerb", "unused", "tarmac"});
    t.surfaces[2].red[0] = 80;
    LW_OBJECT o = t.record();
    checkAgainstOsg(o, "three surfaces");

    // No surfaces: the written "Default" takes every polygon.
    for (LW_POLYGON& p : t.polygons)
        p.surface = 0;
    o.surfaceCount = 0;
    checkAgainstOsg(o, "no surfaces");
    mem_FreeAll();
}

} // namespace
