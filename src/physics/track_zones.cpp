/*
 * Builds the track's zones from a LightWave object and answers which kind of zone a ground point
 * lies in. zone_Init maps surface names to kinds and passes each triangle or quad to addPolygon,
 * which works out edge normals and stores the zone. Lookups go through the zones in stored order
 * and test the point against each edge. The loaded track's set is module state that zone_Init
 * replaces and zone_Exit frees; the zone_Set and zone_Add calls work on a set the caller owns.
 */
#include "physics/track_zones.h"

#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "scene/lightwave.h"

#include <cmath>
#include <cstring>

const char* const zone_KindNames[ZONE_KINDS] = {"pitend",  "pitstart", "blackflag",      "reset",
                                                "pitwait", "pitwaitr", "pitsplinestart", "pitsplineend"};

namespace {

struct TrackZonesState {
    ZONE_SET zones;
};
TrackZonesState s_trackZones;

// The index of an equal vertex, else the corner appended.
uint32_t vertexOf(float*& vertices, uint32_t& count, std::vector<float>& added, const float* corner)
{
    // Corners are shared only when both coordinates are exactly equal. Corners still in the added
    // list are numbered as if already appended: with 4 stored vertices, the second new corner gets
    // index 5.
    for (uint32_t i = 0; i < count; ++i)
        if (vertices[2 * i] == corner[0] && vertices[2 * i + 1] == corner[1])
            return i;
    for (size_t i = 0; i < added.size(); i += 2)
        if (added[i] == corner[0] && added[i + 1] == corner[1])
            return count + uint32_t(i / 2);
    added.push_back(corner[0]);
    added.push_back(corner[1]);
    return count + uint32_t(added.size() / 2) - 1;
}

bool addPolygon(ZONE_SET* set, int32_t kind, const float (*corners)[2], uint32_t n)
{
    ZONE zone{};
    zone.cornerCount = n;
    zone.kind = kind;
    // New corners wait here, so the set stays untouched until both allocations have succeeded.
    std::vector<float> added;
    for (uint32_t k = 0; k < n; ++k)
        zone.corners[k] = vertexOf(set->vertices, set->vertexCount, added, corners[k]);
    for (uint32_t k = 0; k < n; ++k) {
        const float* a = corners[k];
        const float* b = corners[(k + 1) % n];
        // The turned normal must point out of the polygon, which fixes the winding. For the edge
        // (0,0) to (1,0) it is (0,1) with constant 0, so the inside is z <= 0. Corners wound the
        // other way would enclose nothing.
        float nx = -(b[1] - a[1]), nz = b[0] - a[0];
        const float length = std::sqrt(nx * nx + nz * nz);
        // An edge of no length keeps a zero normal and constant, which every finite point passes.
        if (length != 0.0f) {
            nx /= length;
            nz /= length;
        }
        zone.normals[k][0] = nx;
        zone.normals[k][1] = nz;
        zone.constants[k] = nx * a[0] + nz * a[1];
    }
    // Both arrays are held at their exact size.
    const uint32_t vertexCount = set->vertexCount + uint32_t(added.size() / 2);
    auto* vertices = static_cast<float*>(mem_Alloc(nullptr, vertexCount * 2 * uint32_t(sizeof(float)), 4));
    auto* zones = static_cast<ZONE*>(mem_Alloc(nullptr, (set->zoneCount + 1) * uint32_t(sizeof(ZONE)), 4));
    if (!vertices || !zones) {
        mem_Free(vertices);
        mem_Free(zones);
        return false;
    }
    if (set->vertexCount)
        std::memcpy(vertices, set->vertices, set->vertexCount * 2 * sizeof(float));
    if (!added.empty())
        std::memcpy(vertices + 2 * set->vertexCount, added.data(), added.size() * sizeof(float));
    if (set->zoneCount)
        std::memcpy(zones, set->zones, set->zoneCount * sizeof(ZONE));
    zones[set->zoneCount] = zone;
    // The old arrays go only after their contents are copied. Pointers into the set, such as a
    // ZONE taken from zone_Current, end with each added polygon.
    mem_Free(set->vertices);
    mem_Free(set->zones);
    set->vertices = vertices;
    set->vertexCount = vertexCount;
    set->zones = zones;
    ++set->zoneCount;
    return true;
}

} // namespace

// Forgets the arrays without freeing them, so it suits a new set; a filled one needs zone_SetFree.
void zone_SetClear(ZONE_SET* set) { *set = {}; }

void zone_SetFree(ZONE_SET* set)
{
    mem_Free(set->vertices);
    mem_Free(set->zones);
    zone_SetClear(set);
}

bool zone_AddTriangle(ZONE_SET* set, int32_t kind, const float corners[3][2])
{
    return addPolygon(set, kind, corners, 3);
}

bool zone_AddQuad(ZONE_SET* set, int32_t kind, const float corners[4][2])
{
    return addPolygon(set, kind, corners, 4);
}

bool zone_PointIn(const ZONE_SET*, const ZONE* zone, float x, float z)
{
    // A point is inside when it lies beyond none of the edges, which holds for convex polygons
    // only.
    for (uint32_t k = 0; k < zone->cornerCount && k < 4; ++k)
        if (x * zone->normals[k][0] + z * zone->normals[k][1] > zone->constants[k])
            return false;
    return true;
}

uint32_t zone_FindIn(const ZONE_SET* set, float x, float z, uint32_t mask)
{
    for (uint32_t i = 0; i < set->zoneCount; ++i) {
        const uint32_t bit = zone_Bit(set->zones[i].kind);
        if ((bit & mask) && zone_PointIn(set, &set->zones[i], x, z))
            return bit;
    }
    return 0;
}

bool zone_Init(const char* fileName)
{
    LOG_INFO("Init zones.");
    zone_SetFree(&s_trackZones.zones);
    LOG_INFO("Loading zones.");
    LW_OBJECT object;
    if (!fileName || !lw_ObjectLoad(&object, fileName)) {
        LOG_ERROR("Failed Loading zones.");
        return false;
    }
    int32_t surfaceKind[ZONE_KINDS];
    for (int32_t kind = 0; kind < ZONE_KINDS; ++kind) {
        surfaceKind[kind] = -1;
        // The first surface with exactly this name, case included, stands for the kind; -1 means
        // the object has none.
        for (uint32_t s = 0; s < object.surfaceCount && surfaceKind[kind] < 0; ++s)
            if (std::strcmp(object.surfaces[s].name, zone_KindNames[kind]) == 0)
                surfaceKind[kind] = int32_t(s);
    }
    bool ok = true;
    for (uint32_t i = 0; i < object.polygonCount && ok; ++i) {
        const LW_POLYGON& p = object.polygons[i];
        // Polygons with other corner counts are passed over, since a ZONE has room for four
        // corners.
        if (p.count != 3 && p.count != 4)
            continue;
        int32_t kind = ZONE_OTHER;
        for (int32_t k = 0; k < ZONE_KINDS && kind == ZONE_OTHER; ++k)
            if (surfaceKind[k] == int32_t(p.surface))
                kind = k;
        float corners[4][2];
        for (uint32_t c = 0; c < p.count; ++c) {
            // Points are x, y, z triples; the height is dropped to lay the zone flat on the ground
            // plane.
            corners[c][0] = object.points[3 * p.points[c]];
            corners[c][1] = object.points[3 * p.points[c] + 2];
        }
        ok = addPolygon(&s_trackZones.zones, kind, corners, p.count);
    }
    lw_ObjectFree(&object);
    if (!ok) {
        // Running short of memory midway drops the zones already added, so a failed load leaves an
        // empty set.
        zone_SetFree(&s_trackZones.zones);
        LOG_ERROR("Failed Loading zones.");
        return false;
    }
    LOG_INFO("Init zones OK.");
    return true;
}

bool zone_Exit()
{
    LOG_INFO("Zones Exit.");
    zone_SetFree(&s_trackZones.zones);
    LOG_INFO("Zones Exit OK.");
    return true;
}

uint32_t zone_Find(float x, float z, uint32_t mask) { return zone_FindIn(&s_trackZones.zones, x, z, mask); }

const ZONE_SET* zone_Current() { return &s_trackZones.zones; }
