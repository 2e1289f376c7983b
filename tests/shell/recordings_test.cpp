/*
 * These tests build replay files byte by byte and check how recordings are listed, loaded, saved
 * under a new name and deleted. Loading a recording writes it to a temporary file in the
 * recordings folder, and saving turns that file into a named, packed recording and puts it at the
 * front of the list. The list is global and each new entry takes index 0, so older entries move up
 * by one. The folder comes from the global settings, which the fixture points at a temporary
 * directory. When a test ends, the list must have given back all its memory.
 */
#include "shell/recordings.h"

#include "foundation/byte_io.h"
#include "foundation/file_handler.h"
#include "foundation/memory.h"
#include "shell/config_values.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// In these tests a flags value of 1 marks a human; 0 and 2 do not.
struct Player {
    std::string name;
    uint8_t flags;
    uint32_t value1, value2;
    uint8_t car = 0;
};

// A replay's bytes as the race logic lays them out: the fields the list
// reads, zeroes elsewhere, and `extra` bytes of recorded steps behind.
std::vector<uint8_t> replay(const std::string& name, const std::vector<Player>& players, uint8_t flags = 0,
                            uint8_t location = 3, uint8_t variant = 1, uint8_t value = 7, uint32_t time = 1000000,
                            size_t extra = 64, int count = -1)
{
    ByteWriter w;
    w.u8('B');
    w.u8(flags);
    // A count of -1 writes the true number of players; any other value lets a test store a count
    // that does not match the records.
    w.u8(uint8_t(count >= 0 ? count : int(players.size())));
    w.u8(0);
    w.u8(location);
    w.u8(variant);
    w.u8(value);
    w.zeros(3);
    // Ten bytes come before it, so the name lies at offset 10 and the time at 34; a later test
    // overwrites the name by that offset.
    w.fixedString(name.c_str(), 24);
    w.u32le(time);
    for (const Player& p : players) {
        size_t start = w.size();
        w.fixedString(p.name.c_str(), 20);
        w.u8(p.flags);
        w.u8(p.car);
        w.zeros(4);
        w.u32le(p.value1);
        w.u32le(p.value2);
        // Pads the record to its full size, so the next player starts where the reader expects it.
        w.zeros(RECORD_PLAYER_SIZE - (w.size() - start));
    }
    // The unused player records are filled with zeroes up to the end of the header. The players
    // given must fit into the header, or this difference would be negative.
    w.zeros(RECORD_HEADER_SIZE - w.size());
    for (size_t i = 0; i < extra; ++i)
        w.u8(uint8_t(i * 13));
    return w.take();
}

class RecordingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        main_Settings = ConfigSettings{};
        std::snprintf(main_Settings.pathRecordings, sizeof main_Settings.pathRecordings, "%s", dir.str().c_str());
    }
    void TearDown() override
    {
        // The order matters: the list is released first, then the check finds anything it leaked,
        // and only then is the rest freed so that one leak does not fail the following tests as
        // well.
        record_Exit();
        main_Settings = ConfigSettings{};
        EXPECT_EQ(mem_RootHead(), nullptr);
        mem_FreeAll();
    }
    void put(const std::string& file, const std::vector<uint8_t>& bytes)
    {
        dir.write(file, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    }
    // A file's content as the game reads it (unpacked and decrypted).
    std::vector<uint8_t> load(const std::string& file)
    {
        UGP007_FileHandler h;
        uint32_t size = 0;
        auto* data = static_cast<uint8_t*>(h.LoadFile((dir / file).c_str(), &size));
        if (!data)
            return {};
        std::vector<uint8_t> bytes(data, data + size);
        // The buffer belongs to the handler's memory, so it is copied and given back; keeping it
        // would fail the check in TearDown.
        h.FreeBuffer(data);
        return bytes;
    }

    TempDir dir;
    LogCapture log;
};

TEST_F(RecordingsTest, ListsValidRecordingsWithTheirFactsAndSkipsTheRest)
{
    put("Alpha.RCD",
        replay("Alpha race", {{"Bot", 0, 1, 2, 3}, {"Ann", 1, 11, 12, 27}, {"Cy", 1, 21, 22, 5}}, 0x4, 2, 5, 9,
               123456));
    put("Beta.rcd", replay("Beta", {{"Bot", 0, 1, 2}, {"Bot2", 2, 3, 4}}, 0x3));
    // With no steps behind it the file is exactly one header long, so dropping one byte makes it
    // one too short.
    auto shortFile = replay("Short", {{"Ann", 1, 0, 0}}, 0, 0, 0, 0, 0, 0);
    shortFile.pop_back();
    put("Short.RCD", shortFile);
    auto wrongMagic = replay("Magic", {{"Ann", 1, 0, 0}});
    wrongMagic[0] = 'A';
    put("Magic.RCD", wrongMagic);
    put("Other.txt", replay("Other", {{"Ann", 1, 0, 0}}));
    // A folder with the right ending and a file with another ending are passed over silently,
    // which is why only two skipped messages are counted.
    fs::create_directory(dir / "Folder.RCD");

    record_Init();
    ASSERT_EQ(record_Count(), 2u);
    EXPECT_TRUE(log.contains("Illegal replay file 'Short.RCD' skipped"));
    EXPECT_TRUE(log.contains("Illegal replay file 'Magic.RCD' skipped"));
    EXPECT_EQ(log.count("skipped"), 2);

    // Listed in scan order, each new one in front.
    RecordEntry* beta = record_Get(0);
    RecordEntry* alpha = record_Get(1);
    ASSERT_NE(alpha, nullptr);
    EXPECT_STREQ(alpha->name, "Alpha race");
    EXPECT_EQ(std::string(alpha->path), dir.str() + "\\Alpha.RCD");
    EXPECT_STREQ(record_GetPlayerName(1), "Ann"); // the first human
    EXPECT_EQ(record_GetPlayerValue1(1), 11u);
    EXPECT_EQ(record_GetPlayerValue2(1), 12u);
    EXPECT_EQ(alpha->playerCar, 27u); // the same player's car
    // The location sits in the upper 16 bits and the variant in the lower: 2 * 65536 + 5 = 131077.
    EXPECT_EQ(record_GetTrack(1), 2u * 65536u + 5u);
    EXPECT_EQ(record_GetHeaderValue(1), 9u);
    // The file holds 0x4 and this getter returns 1, so it reports yes or no rather than the bit's
    // value.
    EXPECT_EQ(record_GetHeaderFlag(1), 1u);
    EXPECT_EQ(alpha->saveTime, 123456u);
    // No human: the first player; only bit 2 of the flags counts.
    EXPECT_STREQ(beta->playerName, "Bot");
    EXPECT_EQ(record_GetHeaderFlag(0), 0u);
    EXPECT_EQ(beta->flag, 0u);

    EXPECT_EQ(record_Get(2), nullptr);
    EXPECT_EQ(record_GetEntry(2), nullptr);
    EXPECT_EQ(record_GetPlayerName(2), nullptr);
    // Beyond the list, pointers come back null and numbers as 0, so a 0 alone does not prove that
    // an entry exists.
    EXPECT_EQ(record_GetTrack(2), 0u);
    EXPECT_EQ(record_GetHeaderValue(2), 0u);

    // A second build keeps the list and only warns.
    put("Gamma.RCD", replay("Gamma", {{"Ann", 1, 0, 0}}));
    record_Init();
    EXPECT_TRUE(log.contains("record_Init called when already initiated"));
    EXPECT_EQ(record_Count(), 2u);
}

// A packed recording cut short is left out of the list as other bad ones
// are: its fault is a warning naming the file, not an error of the game.
TEST_F(RecordingsTest, ADamagedPackedRecordingIsLeftOutWithAWarningThatNamesIt)
{
    put("Good.RCD", replay("Good", {{"Ann", 1, 0, 0}}));
    const std::vector<uint8_t> cut = replay("Cut", {{"Ann", 1, 0, 0}}, 0, 3, 1, 7, 1000000, 4096);
    UGP007_FileHandler handler;
    ASSERT_EQ(handler.SavePacked((dir / "Cut.RCD").c_str(), cut.data(), uint32_t(cut.size()), 0x33, 0), FILE_OK);
    fs::resize_file(dir / "Cut.RCD", fs::file_size(dir / "Cut.RCD") - 3);
    // Drops what the packing logged, so the checks below see only messages from building the list.
    log.clear();
    record_Init();
    ASSERT_EQ(record_Count(), 1u);
    EXPECT_TRUE(log.contains("Couldn't load replay file 'Cut.RCD' skipped"));
    const std::string fault = "Fatal! buffer overrun possible due to corrupt data: " + dir.str() + "\\Cut.RCD";
    bool seen = false;
    // The fault text and its severity must be on the same line, so the lines are searched one by
    // one.
    for (const std::string& line : log.lines())
        if (line.find(fault) != std::string::npos) {
            seen = true;
            EXPECT_NE(line.find("Warning!"), std::string::npos) << line;
        }
    EXPECT_TRUE(seen) << ::testing::PrintToString(log.lines());
    EXPECT_FALSE(log.contains("Error!!")) << ::testing::PrintToString(log.lines());
}

TEST_F(RecordingsTest, APlayerCountFromTheFileNeverReachesBeyondTheHeader)
{
    // 255 players claimed, no human among the 19 the header holds; behind
    // the header lie recorded steps that happen to look like a human's flags.
    auto bytes = replay("Many", {{"First", 0, 5, 6}, {"Second", 0, 7, 8}}, 0, 1, 1, 0, 0, 4000, 255);
    // Offset 20 in a record is the flags byte, right behind the 20-byte name. A reader that
    // trusted the count of 255 would find a human here.
    for (size_t p = RECORD_MAX_PLAYERS; p < 30; ++p)
        bytes[RECORD_PLAYERS_OFFSET + p * RECORD_PLAYER_SIZE + 20] = 1;
    RecordEntry e{};
    // With a last argument of 1 the reader looks for the first human and falls back to the first
    // player when it finds none.
    ASSERT_TRUE(record_ReadHeader(bytes.data(), bytes.size(), &e, 1));
    EXPECT_STREQ(e.playerName, "First");
    EXPECT_EQ(e.playerValue1, 5u);

    // Fields without their terminator are cut, never read past.
    std::vector<uint8_t> full = replay("x", {{"x", 1, 0, 0}});
    std::memset(full.data() + 10, 'N', 24);
    std::memset(full.data() + RECORD_PLAYERS_OFFSET, 'P', 20);
    ASSERT_TRUE(record_ReadHeader(full.data(), full.size(), &e, 1));
    // All 24 bytes in the file are filled, but only 23 characters are kept, with a terminator
    // behind them. The 20 bytes of a player name are all kept.
    EXPECT_EQ(std::string(e.name), std::string(23, 'N'));
    EXPECT_EQ(std::string(e.playerName), std::string(20, 'P'));

    EXPECT_FALSE(record_ReadHeader(full.data(), RECORD_HEADER_SIZE - 1, &e, 1));
    EXPECT_FALSE(record_ReadHeader(nullptr, 0, &e, 1));
}

TEST_F(RecordingsTest, SavesUnderFreeNamesAndNeverOverwrites)
{
    put("Source.RCD", replay("Old name", {{"Zed", 0, 31, 32, 14}, {"Ann", 1, 41, 42, 22}}, 0x4, 6, 2, 3, 5));
    // Saving works from the temporary file, so a recording has to be loaded first.
    ASSERT_EQ(record_LoadFile((dir / "Source.RCD").c_str()), 1u);
    EXPECT_TRUE(fs::exists(dir / "$Temp$.RC"));

    uint32_t before = uint32_t(std::time(nullptr));
    ASSERT_EQ(record_Save("My Race!"), 1u);
    // The same name again must not replace the first file; a number starting at 0 is added
    // instead.
    ASSERT_EQ(record_Save("My Race!"), 1u);
    EXPECT_TRUE(log.contains("Saved replay as '" + dir.str() + "\\My_Race.RCD'"));
    EXPECT_TRUE(log.contains("Saved replay as '" + dir.str() + "\\My_Race0.RCD'"));
    ASSERT_EQ(record_Count(), 2u);
    RecordEntry* second = record_Get(0);
    EXPECT_EQ(std::string(second->path), dir.str() + "\\My_Race0.RCD");
    EXPECT_STREQ(second->name, "My Race!");
    // Saved facts come from the first player record, human or not.
    EXPECT_STREQ(second->playerName, "Zed");
    EXPECT_EQ(second->playerValue1, 31u);
    EXPECT_EQ(second->playerCar, 14u);
    EXPECT_EQ(second->trackId, 6u * 65536u + 2u);
    // The entry keeps the bit itself, 4, where the getter would return 1.
    EXPECT_EQ(second->flag, 4u);
    EXPECT_GE(second->saveTime, before);

    // Stored packed and encrypted; loads back with the new name and time.
    auto raw = dir.read("My_Race.RCD");
    ASSERT_GE(raw.size(), 4u);
    // A plain replay starts with "B", so these four bytes show that the file was not stored as it
    // is in memory.
    EXPECT_EQ(std::string(raw.begin(), raw.begin() + 4), "CDI1");
    auto saved = load("My_Race.RCD");
    // The 64 bytes are the recorded steps that the helper adds by default; packing must not lose
    // any.
    ASSERT_EQ(saved.size(), RECORD_HEADER_SIZE + 64u);
    RecordEntry e{};
    ASSERT_TRUE(record_ReadHeader(saved.data(), saved.size(), &e, 1));
    EXPECT_STREQ(e.name, "My Race!");
    EXPECT_EQ(e.saveTime, record_Get(1)->saveTime); // the first save, My_Race.RCD
    // Read from the file, the same recording names the first human, while its entry made by the
    // save names the first player.
    EXPECT_STREQ(e.playerName, "Ann");

    // A long name is cut for the list; the file name keeps only safe characters.
    ASSERT_EQ(record_Save("../A very long name, for a race/..."), 1u);
    // The list name stops after 22 characters. The file name is made from the full text, so it
    // still contains "for_a_race".
    EXPECT_STREQ(record_Get(0)->name, "../A very long name, f");
    EXPECT_TRUE(fs::exists(dir / "A_very_long_name_for_a_race.RCD"));

    // Loading a listed recording makes it the temporary file again.
    ASSERT_EQ(record_Load(2), 1u);
    EXPECT_EQ(load("$Temp$.RC"), load("My_Race.RCD"));
    EXPECT_EQ(record_Load(3), 0u);
}

TEST_F(RecordingsTest, GivesUpWhenEveryNameIsTaken)
{
    put("$Temp$.RC", replay("Temp", {{"Ann", 1, 0, 0}}));
    put("Lap.RCD", {'k', 'e', 'e', 'p'});
    // Together with the plain name this takes 100 names, from Lap and Lap0 to Lap98, after which
    // the save gives up.
    for (int i = 0; i < 99; ++i)
        put("Lap" + std::to_string(i) + ".RCD", {'k', 'e', 'e', 'p'});
    EXPECT_EQ(record_Save("Lap"), 0u);
    EXPECT_TRUE(log.contains("Couldn't find a save name for replay"));
    EXPECT_EQ(record_Count(), 0u);
    // The first and the last name tried still hold their old bytes, so nothing was written over
    // them.
    EXPECT_EQ(dir.read("Lap.RCD"), (std::vector<unsigned char>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(dir.read("Lap98.RCD"), (std::vector<unsigned char>{'k', 'e', 'e', 'p'}));
}

TEST_F(RecordingsTest, ReportsAMissingOrShortTemporaryFile)
{
    EXPECT_EQ(record_Save("Race"), 0u);
    EXPECT_TRUE(log.contains("Couldn't find temporary replay file '" + dir.str() + "\\$Temp$.RC'"));
    // The first byte is right, but 100 bytes are less than a header, so the file is treated like a
    // missing one.
    put("$Temp$.RC", std::vector<uint8_t>(100, 'B'));
    log.clear();
    EXPECT_EQ(record_Save("Race"), 0u);
    EXPECT_TRUE(log.contains("Couldn't find temporary replay file"));
    EXPECT_EQ(record_Count(), 0u);
    EXPECT_FALSE(fs::exists(dir / "Race.RCD"));

    EXPECT_EQ(record_LoadFile((dir / "Nothing.RCD").c_str()), 0u);
    EXPECT_TRUE(log.contains("Couldn't load replay file '" + (dir / "Nothing.RCD").string() + "'"));
}

TEST_F(RecordingsTest, DeletesTheEntryAndItsFile)
{
    put("One.RCD", replay("One", {{"Ann", 1, 0, 0}}));
    put("Two.RCD", replay("Two", {{"Ann", 1, 0, 0}}));
    record_Init();
    ASSERT_EQ(record_Count(), 2u);
    // An index beyond the list is ignored.
    record_Delete(5);
    EXPECT_EQ(record_Count(), 2u);
    record_Delete(1); // "One", listed last
    ASSERT_EQ(record_Count(), 1u);
    EXPECT_STREQ(record_Get(0)->name, "Two");
    EXPECT_FALSE(fs::exists(dir / "One.RCD"));
    EXPECT_TRUE(fs::exists(dir / "Two.RCD"));
}

// Bytes above the ASCII range are dropped even where a code page has letters there. Each blank
// gives its own underscore, and a name with nothing usable comes out empty.
TEST(RecordingNames, FilterKeepsLettersAndDigitsAndTurnsBlanksIntoUnderscores)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"My Race!", "My_Race"}, {"a/b\\c:d", "abcd"}, {"..", ""}, {"Lap 12  x", "Lap_12__x"}, {"\xE4\xF6z", "z"},
    };
    for (const Case& c : cases) {
        char buffer[64];
        record_FilterName(buffer, sizeof buffer, c.in);
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
    char small[4];
    // Four bytes hold three characters and the terminator.
    record_FilterName(small, sizeof small, "abcdef");
    EXPECT_STREQ(small, "abc");
    // A result of 0 means the character is left out; a tab is not treated as a blank.
    EXPECT_EQ(record_FilterChar('\t'), 0);
}

TEST(RecordingNames, TemporaryFileLiesInTheRecordingsFolder)
{
    main_Settings = ConfigSettings{};
    EXPECT_STREQ(replay_TempName(), "$Temp$.RC");
    std::snprintf(main_Settings.pathRecordings, sizeof main_Settings.pathRecordings, "Recordings");
    // A backslash is added only when the folder does not end in one, and an empty folder gives the
    // bare file name.
    EXPECT_STREQ(replay_TempName(), "Recordings\\$Temp$.RC");
    std::snprintf(main_Settings.pathRecordings, sizeof main_Settings.pathRecordings, "Recordings\\");
    EXPECT_STREQ(replay_TempName(), "Recordings\\$Temp$.RC");
    // This test has no fixture to reset the global settings, so it does that itself.
    main_Settings = ConfigSettings{};
}

} // namespace
