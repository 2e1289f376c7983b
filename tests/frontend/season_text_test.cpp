// A season in words: the championship page's summary of a save and the
// closing page's table.
#include "frontend/season_text.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Three drivers of the first class: the player (entry 1) between two
// computer drivers, a fourth entry that does not take part.
ChampSaveSummary threeDrivers(uint32_t weekend)
{
    ChampSaveSummary s;
    s.kind = CHAMP_KIND_4;
    s.currentWeekend = weekend;
    s.entryCount = 3;
    s.playerEntry = 1;
    std::snprintf(s.name, sizeof s.name, "Tess");
    const struct {
        uint32_t kind, driverId, points, active;
    } entries[] = {{1, 4, 50, 1}, {0, 0, 41, 1}, {1, 7, 41, 1}, {1, 2, 99, 0}};
    for (uint32_t i = 0; i < 4; ++i) {
        s.entry[i].kind = entries[i].kind;
        s.entry[i].driverId = entries[i].driverId;
        s.entry[i].points = entries[i].points;
        s.entry[i].active = entries[i].active;
    }
    return s;
}

TEST(SeasonText, NamesTheClassTheWeekendTheLeaderAndThePlayersPlace)
{
    const RaceSetupBlock saved = RaceSetup;
    RaceSetup.Drivers = nullptr;
    RaceSetup.DriverCount = 0;
    ChampSaveSummary zid = threeDrivers(0);
    zid.kind = CHAMP_KIND_3;
    zid.entry[0].points = 10;
    struct Case {
        const char* what;
        ChampSaveSummary season;
        uint32_t rows;
        const char* text;
    };
    const Case cases[] = {
        // A tie keeps the earlier entry in front; an entry not taking part
        // (99 points) has no place.
        {"under way", threeDrivers(2), 0,
         "VRAX class\nWeekend 3 of 8\nLeader: Driver 5, 50 points\nYou: 2nd, 41 points"},
        {"over, with its table", threeDrivers(CHAMP_WEEKENDS), 3,
         "VRAX class\nSeason over\nChampion: Driver 5, 50 points\nYou: 2nd, 41 points\n1. Driver 5  50\n"
         "2. Tess  41\n3. Driver 8  41"},
        {"the other class, the player in front", zid, 1,
         "ZID class\nWeekend 1 of 8\nLeader: Tess, 41 points\nYou: 1st, 41 points\n1. Tess  41"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fe_SeasonText(c.season, c.rows), c.text) << c.what;
    ChampSaveSummary empty;
    empty.kind = CHAMP_KIND_4;
    EXPECT_EQ(fe_SeasonText(empty, 6), "VRAX class\nWeekend 1 of 8");
    RaceSetup = saved;
}

} // namespace
