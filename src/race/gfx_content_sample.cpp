/*
 * Builds the sample light map by loading the sample oval as a collision map, only to learn its
 * segment count, then passing one shade per segment to the light map's own writer.
 */
#include "race/gfx_content_sample.h"

#include "race/camera_ground.h"
#include "race/gfx_content.h"
#include "scene/world_collision.h"
#include "scene/world_collision_sample.h"

std::vector<uint8_t> content_SampleLightMap()
{
    const std::vector<uint8_t> oval = wcol_SampleOval();
    WCOL_MAP* map = wcol_MapInit(oval.data(), uint32_t(oval.size()));
    if (!map)
        return {};
    std::vector<CAM_LIGHT> lights(map->segmentCount);
    for (uint32_t i = 0; i < map->segmentCount; ++i) {
        // Every other stretch of ten segments lies a little in shade.
        const float shade = (i / 10) % 2 ? 0.85f : 1.0f;
        for (uint32_t c = 0; c < 3; ++c)
            lights[i].first[c] = lights[i].second[c] = shade;
    }
    // The lights hold no pointer into the map, so it can go before they are written.
    wcol_MapFree(map);
    return content_LightMapWrite(lights.data(), uint32_t(lights.size()));
}
