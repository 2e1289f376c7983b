/*
 * Checks the debug menu's steppers, its sort table and its value menu, mostly at the ends of their
 * ranges. The steppers write straight into the global race setup, so the fixture saves the whole
 * block, lends it three blank tracks and restores it afterwards.
 */
#include "race/debug_glue.h"

#include "race/race_setup.h"
#include "race/race_setup_detail.h"

#include <gtest/gtest.h>

namespace {

class DebugGlueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = RaceSetup;
        RaceSetup.Tracks = tracks;
        RaceSetup.TrackCount = 3;
    }
    void TearDown() override { RaceSetup = saved; }
    RaceSetupBlock saved;
    TrackEntry tracks[3] = {};
};

TEST_F(DebugGlueTest, SteppersStayInsideTheirBounds)
{
    struct Case {
        bool (*step)();
        // A pointer to member lets one loop set and read back a different field for each stepper.
        uint32_t RaceSetupBlock::*field;
        uint32_t before, after;
    } cases[] = {
        {dbgmenu_GameTypeNext, &RaceSetupBlock::GameType, 8, 9},
        {dbgmenu_GameTypeNext, &RaceSetupBlock::GameType, 9, 9},
        {dbgmenu_GameTypePrev, &RaceSetupBlock::GameType, 0, 0},
        {dbgmenu_GameTypePrev, &RaceSetupBlock::GameType, 4, 3},
        {dbgmenu_ConditionNext, &RaceSetupBlock::GameAtmosphere, 0, 1},
        {dbgmenu_ConditionNext, &RaceSetupBlock::GameAtmosphere, 1, 1},
        {dbgmenu_ConditionPrev, &RaceSetupBlock::GameAtmosphere, 1, 0},
        {dbgmenu_ConditionPrev, &RaceSetupBlock::GameAtmosphere, 0, 0},
        {dbgmenu_CircuitNext, &RaceSetupBlock::TrackId, 1, 2},
        {dbgmenu_CircuitNext, &RaceSetupBlock::TrackId, 2, 2}, // the last track
        {dbgmenu_CircuitPrev, &RaceSetupBlock::TrackId, 0, 0},
    };
    for (const Case& c : cases) {
        RaceSetup.*c.field = c.before;
        // The result is true even when nothing moves, as with game type 9, which stays 9.
        EXPECT_TRUE(c.step());
        EXPECT_EQ(RaceSetup.*c.field, c.after) << c.before;
    }
    // The count is unsigned, so a last index taken as count - 1 would wrap round at 0; the id has
    // to stay 0.
    RaceSetup.TrackCount = 0; // no tracks: nothing to step to
    RaceSetup.TrackId = 0;
    dbgmenu_CircuitNext();
    EXPECT_EQ(RaceSetup.TrackId, 0u);
}

TEST_F(DebugGlueTest, SortTableSortsAtMostNineteen)
{
    DbgSortEntry* t = dbgchamp_Table();
    // Keys start in falling order, 100, 99, 98 and so on, and each value remembers the entry's
    // original place.
    for (uint16_t i = 0; i < DBGCHAMP_TABLE_SIZE; ++i)
        t[i] = DbgSortEntry{uint16_t(100 - i), i};
    // Of the 25 asked for, only the first 19 are sorted: keys 100 to 82 turn round, so key 82,
    // from place 18, comes first.
    dbgchamp_SortTable(25);
    for (uint32_t i = 0; i + 1 < 19; ++i)
        EXPECT_LT(t[i].key, t[i + 1].key);
    EXPECT_EQ(t[19].key, 81); // the twentieth stays
    EXPECT_EQ(t[0].value, 18);
    dbgchamp_SortTable(0);
    EXPECT_EQ(t[0].key, 82);
}

TEST_F(DebugGlueTest, ValueMenuKeepsValuesInsideTheirBounds)
{
    DbgValueMenu menu;
    DbgValueEntry grip{"Grip ", 12, {}, {}};
    // The start value is 1.0, the bounds are 0.5 and 1.0, and the step is 0.25.
    dbgchamp_SetValueRecord(&grip.record, 1.0f, 0.5f, 1.0f, 0.25f);
    menu.entries.push_back(grip);
    menu.direction = 1;
    EXPECT_EQ(dbgchamp_ValueMenuStep(&menu), 12u);
    EXPECT_EQ(menu.entries[0].record.value, 1.0f); // at its maximum, stepped up
    EXPECT_EQ(menu.entries[0].text, "Grip 1.00");
    menu.direction = -1;
    // Two steps down reach 0.5; the other two must leave it there. Quarters are exact in a float,
    // so exact comparison works.
    for (int i = 0; i < 4; ++i)
        dbgchamp_ValueMenuStep(&menu);
    EXPECT_EQ(menu.entries[0].record.value, 0.5f);
    EXPECT_EQ(dbgchamp_IsNonNull(0), 0u);
    EXPECT_EQ(dbgchamp_IsNonNull(7), 1u);
}

} // namespace
