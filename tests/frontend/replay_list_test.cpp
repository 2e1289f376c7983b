// The Replays page's rows: each kept race by its date, its track and its car
// as the other pages name them, and the player who drove it.
#include "frontend/replay_widgets.h"
#include "foundation/byte_io.h"
#include "foundation/memory.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "shell/config_values.h"
#include "shell/languages_sample.h"
#include "shell/prefs.h"
#include "shell/recordings.h"
#include "shell/track_table.h"
#include "shell/track_table_sample.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A replay's header as the race writes it: the player records (the first
// the player's, the car byte behind its flags), and from this version on the
// race block with the kind of game the race was run for (-1: an older file
// without it).
std::vector<unsigned char> keptRace(const char* name, uint32_t location, uint32_t variant, const char* player,
                                    uint8_t car, uint32_t time, uint8_t players = 1, int32_t gameType = -1)
{
    ByteWriter w;
    w.u8('B');
    w.u8(0);
    w.u8(players);
    w.u8(0);
    w.u8(uint8_t(location));
    w.u8(uint8_t(variant));
    w.u8(0);
    w.zeros(3);
    w.fixedString(name, RECORD_NAME_SIZE);
    w.u32le(time);
    w.fixedString(player, 20);
    w.u8(1); // a human player
    w.u8(car);
    w.zeros(RECORD_HEADER_SIZE - w.size());
    std::vector<uint8_t> bytes = w.take();
    if (gameType >= 0) {
        bytes[RECORD_RACE_BLOCK_MARK] = 1;
        bytes[RECORD_GAME_TYPE_OFFSET] = uint8_t(gameType);
    }
    return {bytes.begin(), bytes.end()};
}

TEST(ReplayList, RowsNameTheTrackAndCarAsThePagesDo)
{
    TempDir dir;
    main_Settings = ConfigSettings{};
    std::snprintf(main_Settings.pathRecordings, sizeof main_Settings.pathRecordings, "%s", dir.str().c_str());
    const std::vector<uint8_t> table = track_SampleTable();
    uint32_t count = 0;
    TrackEntry* tracks = track_ReadTable(table.data(), table.size(), &count);
    ASSERT_NE(tracks, nullptr);
    ASSERT_GE(count, 2u);
    const RaceSetupBlock saved = RaceSetup;
    RaceSetup.Tracks = tracks;
    RaceSetup.TrackCount = count;
    const std::vector<uint8_t> texts = language_SampleTexts();
    prefs_SetLanguageTexts(texts.data(), texts.size());
    const uint32_t location = track_LocationIndex(tracks[1]), variant = track_VariantIndex(tracks[1]);
    // The file's own name ("Car 2 ...") is no name a player reads.
    dir.write("First.RCD", keptRace("Car 2 101010", location, variant, "Tess", 2, 86400));
    // A track the table lacks goes by its location and variant; a car
    // without a name by its number.
    dir.write("Second.RCD", keptRace("Car 90 101011", 200, 7, "", 90, 2 * 86400));
    fe_ReplayListBuild();
    ASSERT_EQ(fe_ReplayListCount(), 2u);
    char trackWord[64] = {};
    const char16_t* word = prefs_Text(227 + 1);
    for (size_t i = 0; word[i] && i + 1 < sizeof trackWord; ++i)
        trackWord[i] = char(word[i]);
    EXPECT_EQ(std::string(fe_ReplayListRow(1)),
              std::string("70-01-02 00:00  Time attack  ") + trackWord + "  VRAX 03  Tess");
    const std::string other = fe_ReplayListRow(0);
    EXPECT_EQ(other.rfind("70-01-03 00:00  Time attack  ", 0), 0u) << other;
    EXPECT_NE(other.find("  Track "), std::string::npos) << other;
    EXPECT_EQ(other.substr(other.size() - 4), "  90") << other;
    EXPECT_EQ(other.find("Car "), std::string::npos) << other;
    record_Exit();
    prefs_SetLanguageTexts(nullptr, 0);
    RaceSetup = saved;
    mem_Free(tracks);
    main_Settings = ConfigSettings{};
}

// Each row says whether its recording was a race or a time attack: by the
// kind of game its race block holds, or, in an older file without one, by
// whether its car drove alone.
TEST(ReplayList, RowsSayARaceFromATimeAttack)
{
    TempDir dir;
    main_Settings = ConfigSettings{};
    std::snprintf(main_Settings.pathRecordings, sizeof main_Settings.pathRecordings, "%s", dir.str().c_str());
    struct Case {
        const char* what;
        uint8_t players;
        int32_t gameType;
        const char* kind;
    } cases[] = {
        {"a time attack", 1, 4, "Time attack"},
        {"a single race", 6, 5, "Race"},
        {"a race alone on the grid", 1, 6, "Race"},
        {"a championship's race", 19, 7, "Race"},
        {"a network race", 2, 9, "Race"},
        {"an older file of one car", 1, -1, "Time attack"},
        {"an older file of a field", 4, -1, "Race"},
    };
    uint32_t day = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("Kept.RCD", keptRace("Kept", 200, 7, "Tess", 2, day++ * 86400, c.players, c.gameType));
        fe_ReplayListBuild();
        ASSERT_EQ(fe_ReplayListCount(), 1u);
        const std::string row = fe_ReplayListRow(0);
        EXPECT_EQ(row.substr(14, std::string(c.kind).size() + 4), std::string("  ") + c.kind + "  ") << row;
        record_Exit();
    }
    main_Settings = ConfigSettings{};
}

} // namespace
