// Collision maps from arbitrary bytes; an accepted map is written back the
// same, measured and asked the queries the physics and cameras ask.
#include "scene/world_collision.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    WCOL_MAP* map = wcol_MapInit(data, uint32_t(size));
    if (!map)
        return 0;
    // Everything but the header's unread bytes and the lengths the loader
    // measures comes back byte for byte.
    const std::vector<uint8_t> again = wcol_MapEncode(map);
    auto same = [&](size_t from, size_t to) { return std::memcmp(again.data() + from, data + from, to - from) == 0; };
    if (again.size() > size || !same(0, 8) || !same(12, 19) || !same(20, 28))
        std::abort();
    for (uint32_t i = 0; i < map->segmentCount; ++i) {
        const size_t at = WCOL_HEADER_SIZE + size_t(i) * WCOL_SEGMENT_SIZE;
        if (!same(at, at + 48) || !same(at + 56, at + WCOL_SEGMENT_SIZE))
            std::abort();
    }
    if (!same(WCOL_HEADER_SIZE + size_t(map->segmentCount) * WCOL_SEGMENT_SIZE, again.size()))
        std::abort();
    for (uint32_t i = 0; i < map->segmentCount; ++i) {
        const WCOL_SEGMENT& s = map->segments[i];
        for (float dy : {-1.0f, 0.5f}) {
            WCOL_QUERY q{};
            q.point[0] = s.origin[0] + 0.25f;
            q.point[1] = s.origin[1] + dy;
            q.point[2] = s.origin[2] - 0.25f;
            q.direction[1] = -1.0f;
            q.levelLimit = 32;
            q.segment = int32_t(i);
            wcol_CheckSideNearby(map, &q);
            wcol_Query(map, &q);
            q.direction[0] = 1.0f;
            q.direction[1] = 0.0f;
            wcol_FindNearest(map, &q);
            wcol_Query(map, &q);
        }
        float p[3];
        wcol_SplineEvaluate(map, wcol_GetDistanceAt(map, int32_t(i)) + 0.5f, p);
    }
    wcol_GetDistanceAt(map, -1);
    wcol_GetDistanceAt(map, int32_t(map->segmentCount));
    wcol_MapFree(map);
    return 0;
}
