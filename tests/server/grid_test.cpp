// The server's working of the game's grid places on the sample oval: the
// grid behind the start line the way the race runs, two abreast, and the
// track table's blocks read for both ways round.
#include "server/grid.h"

#include "scene/world_collision_sample.h"
#include "shell/track_table.h"
#include "shell/track_table_sample.h"
#include "foundation/memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The start line lies at sector 5 of 40, on the straight at x = 40 run
// towards +z: the node order's way the grid is behind it (lower z), against
// it ahead of it; each row GRID_ROW m further, its places 5 m apart across
// the straight, the second of a row GRID_STAGGER m further back.
TEST(GridPlace, TheGridLiesBehindTheStartLineTheWayTheRaceRuns)
{
    const std::vector<uint8_t> bytes = wcol_SampleOval();
    WCOL_MAP* map = wcol_MapInit(bytes.data(), uint32_t(bytes.size()));
    ASSERT_NE(map, nullptr);
    const std::vector<uint8_t> table = track_SampleTable();
    uint32_t count = 0;
    TrackEntry* tracks = track_ReadTable(table.data(), table.size(), &count);
    ASSERT_NE(tracks, nullptr);
    const float line = map->segments[TRACK_SAMPLE_START_SECTOR].origin[2];
    for (uint32_t mode = 0; mode < 2; ++mode) {
        GridStart start;
        ASSERT_TRUE(grid_StartOf(tracks[0].modeBlock[mode], TRACK_MODE_BLOCK_SIZE, &start));
        EXPECT_EQ(start.sector, uint32_t(TRACK_SAMPLE_START_SECTOR));
        EXPECT_EQ(start.reversed, mode == 1);
        const float way = mode == 1 ? -1.0f : 1.0f;
        for (uint32_t g = 0; g < 6; ++g) {
            float p[3];
            ASSERT_TRUE(grid_PlaceOf(map, start, g, p)) << g;
            const float back = -GRID_START + float(g >> 1) * GRID_ROW + ((g & 1) ? GRID_STAGGER : 0.0f);
            EXPECT_NEAR(p[2], line - way * back, 0.05f) << mode << " " << g;
            EXPECT_NEAR(std::fabs(p[0] - 40.0f), GRID_SIDE / 2.0f, 0.05f) << mode << " " << g;
        }
        // Two places of a row on either side of the centre line.
        float a[3], b[3];
        ASSERT_TRUE(grid_PlaceOf(map, start, 0, a));
        ASSERT_TRUE(grid_PlaceOf(map, start, 1, b));
        EXPECT_LT((a[0] - 40.0f) * (b[0] - 40.0f), 0.0f);
        // A sector past the map's end is taken round it, as the race does.
        GridStart round = start;
        round.sector += map->segmentCount;
        ASSERT_TRUE(grid_PlaceOf(map, round, 0, b));
        EXPECT_FLOAT_EQ(a[2], b[2]);
    }
    const uint8_t shortBlock[9] = {};
    GridStart start;
    EXPECT_FALSE(grid_StartOf(shortBlock, sizeof shortBlock, &start));
    EXPECT_FALSE(grid_StartOf(nullptr, TRACK_MODE_BLOCK_SIZE, &start));
    float p[3];
    EXPECT_FALSE(grid_PlaceOf(nullptr, start, 0, p));
    mem_Free(tracks);
    wcol_MapFree(map);
}

} // namespace
