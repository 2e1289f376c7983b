#include "race/records.h"

#include "foundation/file_handler.h"
#include "platform/files.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override { records_Reset(); }
    void TearDown() override { records_Reset(); }

    static uint32_t timeAt(uint32_t position, uint32_t selector, uint32_t kind)
    {
        uint32_t time = 0;
        EXPECT_EQ(records_GetEntry(position, selector, kind, &time, nullptr, nullptr, nullptr, nullptr, nullptr), 1u);
        return time;
    }

    LogCapture log;
};

const uint32_t kTrack3Long = records_Selector(3, 1);

// Bytes that pack to about two thirds: runs of zeros between runs of noise.
std::vector<uint8_t> varied(size_t size)
{
    std::vector<uint8_t> bytes(size);
    uint32_t noise = 1;
    for (size_t i = 0; i < size; ++i) {
        noise = noise * 1664525u + 1013904223u;
        bytes[i] = (i / 32) % 2 ? uint8_t(noise >> 24) : 0;
    }
    return bytes;
}

TEST_F(RecordsTest, EntryPacksEveryField)
{
    BestTimeEntry e = {};
    records_Set(&e, 123456, "Sixteen chars!!!xyz", 37, 2, 5, 1);
    EXPECT_EQ(std::memcmp(e.name, "Sixteen chars!!!", 16), 0); // no terminator
    // car bits 0-4, A 5-6, B 7-9, C 10, time 11-30, car bit 5 at 31
    EXPECT_EQ(e.packed, (37u & 0x1F) | 2u << 5 | 5u << 7 | 1u << 10 | 123456u << 11 | 1u << 31);
    uint32_t time, car, a, b, c;
    char name[RECORDS_NAME_OUT_SIZE];
    std::memset(name, 'x', sizeof name);
    records_Get(&e, &time, name, &car, &a, &b, &c);
    EXPECT_STREQ(name, "Sixteen chars!!!");
    EXPECT_EQ(time, 123456u);
    EXPECT_EQ(car, 37u);
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 5u);
    EXPECT_EQ(c, 1u);

    records_Set(&e, 5, "Al", 3, 0, 0, 0);
    EXPECT_EQ(std::memcmp(e.name, "Al\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), 0);
}

TEST_F(RecordsTest, SelectorsLapSlotsAndDefaults)
{
    struct Case {
        uint32_t track, variant;
        bool table;
    } cases[] = {{1, 0, true}, {8, 1, true}, {8, 2, false}, {9, 0, false}, {9, 3, true}, {0, 0, false}, {10, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(records_Lookup(records_Selector(c.track, c.variant), 3, 0, nullptr) != nullptr, c.table)
            << c.track << "/" << c.variant;
    EXPECT_EQ(records_Lookup(kTrack3Long, 3, 2, nullptr), nullptr); // no third kind

    EXPECT_EQ(records_LapSlot(1), 0u);
    EXPECT_EQ(records_LapSlot(25), 24u);
    EXPECT_EQ(records_LapSlot(0), 255u);
    EXPECT_EQ(records_LapSlot(26), 255u);
    RecordTable* perLaps = reinterpret_cast<RecordTable*>(1);
    EXPECT_NE(records_Lookup(kTrack3Long, 26, 0, &perLaps), nullptr);
    EXPECT_EQ(perLaps, nullptr);

    // Defaults: set 2t + v overall kind 1 uses n = t + v + i + 17; track 3 long is t = 2, v = 1.
    uint32_t time, car, a, b, c;
    char name[RECORDS_NAME_OUT_SIZE];
    ASSERT_EQ(records_GetEntry(4, kTrack3Long, 1, &time, name, &car, &a, &b, &c), 1u);
    uint32_t n = 2 + 1 + 4 + 17;
    EXPECT_EQ(time, 594000u);
    EXPECT_STREQ(name, "OBLO");
    EXPECT_EQ(car, n % 16 + 1);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, n % 4);
    EXPECT_EQ(c, n % 2);
    // Set 16, per-laps kind 1, slot c: n = 23 + c + i + 29.
    ASSERT_EQ(records_GetLapsEntry(2, records_Selector(9, 3), 1, 5, nullptr, nullptr, &car, nullptr, &b, nullptr), 1u);
    n = 23 + 4 + 2 + 29;
    EXPECT_EQ(car, n % 16 + 1);
    EXPECT_EQ(b, n % 4);
    EXPECT_EQ(records_GetEntry(10, kTrack3Long, 0, &time, nullptr, nullptr, nullptr, nullptr, nullptr), 0u);
    EXPECT_STREQ(records_GetName1(), "");
}

TEST_F(RecordsTest, InsertKeepsOrderAndRefusesTies)
{
    // A time of exactly "no time" does not pass the default entries.
    EXPECT_EQ(records_Insert(kTrack3Long, 0, 3, 594000, 0, "Late", 1, 0, 0, 0), -1);
    EXPECT_EQ(records_Insert(kTrack3Long, 0, 3, 594001, 0, "Over", 1, 0, 0, 0), -1);
    EXPECT_EQ(records_Insert(records_Selector(9, 0), 0, 3, 100, 0, "None", 1, 0, 0, 0), -1);

    for (uint32_t i = 0; i < 10; ++i)
        ASSERT_EQ(records_Insert(kTrack3Long, 0, 0, 1000 + 100 * i, 0, "Fill", 1, 0, 0, 0), int32_t(i));
    // Equal to the tenth time: stays out; equal to the third: goes behind it.
    EXPECT_EQ(records_Insert(kTrack3Long, 0, 0, 1900, 0, "Tie10", 1, 0, 0, 0), -1);
    EXPECT_EQ(records_Insert(kTrack3Long, 0, 0, 1200, 0, "Tie3", 2, 0, 0, 0), 3);
    char name[RECORDS_NAME_OUT_SIZE];
    records_GetEntry(2, kTrack3Long, 0, nullptr, name, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "Fill");
    records_GetEntry(3, kTrack3Long, 0, nullptr, name, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "Tie3");
    EXPECT_EQ(timeAt(9, kTrack3Long, 0), 1800u);   // the old tenth dropped out
    EXPECT_EQ(timeAt(0, kTrack3Long, 1), 594000u); // the other kind is untouched
}

TEST_F(RecordsTest, InsertAnswersTheBetterOfBothTables)
{
    // Fill the overall table so that a new time lands at position 5.
    for (uint32_t i = 0; i < 5; ++i)
        records_Insert(kTrack3Long, 0, 0, 500 + i, 0, "Fast", 1, 0, 0, 0);
    // Per-laps table for 4 laps is still empty: position 0 there, 5 overall.
    EXPECT_EQ(records_Insert(kTrack3Long, 0, 4, 900, 800, "Both", 1, 0, 0, 0), 0);
    uint32_t time = 0;
    ASSERT_TRUE(records_GetLapsEntry(0, kTrack3Long, 0, 4, &time, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(time, 800u);
    // A lap count without a table reads the overall table.
    ASSERT_TRUE(records_GetLapsEntry(0, kTrack3Long, 0, 40, &time, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(time, 500u);
    // An overall time that stays out gives -1 even when the per-laps table took it.
    for (uint32_t i = 0; i < 10; ++i)
        records_Insert(kTrack3Long, 0, 0, 400, 0, "Wall", 1, 0, 0, 0);
    EXPECT_EQ(records_Insert(kTrack3Long, 0, 4, 950, 700, "Late", 1, 0, 0, 0), -1);
    ASSERT_TRUE(records_GetLapsEntry(0, kTrack3Long, 0, 4, &time, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(time, 700u);
}

TEST_F(RecordsTest, NameTextsAreCutAndTerminated)
{
    std::string longText(80, 'q');
    records_SetName1(longText.c_str());
    EXPECT_EQ(std::string(records_GetName1()), std::string(63, 'q'));
    records_SetName2("Second");
    EXPECT_STREQ(records_GetName2(), "Second");
}

TEST_F(RecordsTest, SavedFileLoadsBack)
{
    TempDir dir;
    std::string file = dir.str() + "\\Highscores\\Highscores.dta";
    records_Insert(records_Selector(9, 3), 1, 25, 4321, 4000, "Round Trip", 44, 3, 6, 1);
    records_SetName1("First text");
    ASSERT_TRUE(records_SaveFile(file.c_str())); // makes the folder
    std::vector<uint8_t> image = records_WriteImage();
    ASSERT_EQ(image.size(), size_t(RECORDS_FILE_SIZE));

    records_Reset();
    ASSERT_TRUE(records_LoadFile(file.c_str()));
    EXPECT_EQ(records_WriteImage(), image);
    uint32_t time, car, a, b, c;
    char name[RECORDS_NAME_OUT_SIZE];
    ASSERT_EQ(records_GetLapsEntry(0, records_Selector(9, 3), 1, 25, &time, name, &car, &a, &b, &c), 1u);
    EXPECT_EQ(time, 4000u);
    EXPECT_STREQ(name, "Round Trip");
    EXPECT_EQ(car, 44u);
    EXPECT_EQ(a, 3u);
    EXPECT_EQ(b, 6u);
    EXPECT_EQ(c, 1u);
    EXPECT_STREQ(records_GetName1(), "First text");
    EXPECT_FALSE(log.contains("Error!!"));

    // Track 9's set 16: its overall kind 1 table starts at 400 x 16 + 200, its
    // 25-lap kind 1 table at 6800 + 200 x (50 x 16 + 25 + 24).
    EXPECT_EQ(std::memcmp(image.data() + 400 * 16 + 200, "Round Trip\0", 11), 0);
    EXPECT_EQ(std::memcmp(image.data() + 6800 + 200 * (50 * 16 + 49), "Round Trip\0", 11), 0);
    EXPECT_EQ(std::memcmp(image.data() + 176800, "First text\0", 11), 0);

    // Forgotten and filled again: the texts are empty to their last byte,
    // as in a first run's image, with nothing of the loaded ones left.
    records_Reset();
    const std::vector<uint8_t> again = records_WriteImage();
    EXPECT_EQ(std::vector<uint8_t>(again.begin() + 176800, again.end()), std::vector<uint8_t>(128, 0));
}

// The default image with bytes of its first table replaced.
std::vector<uint8_t> patchedImage(size_t offset, std::vector<uint8_t> bytes)
{
    records_Reset();
    std::vector<uint8_t> image = records_WriteImage();
    std::copy(bytes.begin(), bytes.end(), image.begin() + long(offset));
    return image;
}

TEST_F(RecordsTest, BadFileIsKeptAsideAndNotOverwritten)
{
    // fault: what the log says of a packed file that does not unpack, as a
    // warning naming the file (the file is handled: no error of the game).
    struct Case {
        const char* what;
        std::vector<uint8_t> content;
        bool packed;
        size_t cut;
        const char* fault;
    } cases[] = {
        {"short plain", std::vector<uint8_t>(1000, 0x41), false, 0, nullptr},
        {"one byte too long", std::vector<uint8_t>(RECORDS_FILE_SIZE + 1, 0), true, 0, nullptr},
        {"broken packed header",
         {'C', 'D', 'I', '1', 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0x13, 0, 1, 2, 3},
         false,
         0,
         "Packed data don't match the size in their header : "},
        {"packed body cut", varied(RECORDS_FILE_SIZE), true, 3,
         "Fatal! buffer overrun possible due to corrupt data: "},
        // Whole, and read, but holding what no table the game writes holds.
        {"0xFF bytes stored plain", std::vector<uint8_t>(RECORDS_FILE_SIZE, 0xFF), false, 0,
         "Best-time file refused, it has a time beyond 99 minutes, "},
        {"a table out of order", patchedImage(1 * 20 + 16, {0x01, 0x20, 0x03, 0x00}), false, 0,
         "Best-time file refused, it has a table not in order of time, "},
        {"a name not padded", patchedImage(3 * 20 + 12, {'x'}), true, 0,
         "Best-time file refused, it has a name not padded with zeros, "},
    };
    for (const Case& c : cases) {
        TempDir dir;
        records_Reset();
        log.clear();
        std::string file = dir.str() + "\\Highscores.dta";
        if (c.packed) {
            UGP007_FileHandler handler;
            ASSERT_EQ(handler.SavePacked(file.c_str(), c.content.data(), uint32_t(c.content.size()), 0x33, 0), FILE_OK);
            fs::resize_file(dir / "Highscores.dta", fs::file_size(dir / "Highscores.dta") - c.cut);
        } else {
            dir.write("Highscores.dta", std::vector<unsigned char>(c.content.begin(), c.content.end()));
        }
        auto original = dir.read("Highscores.dta");
        records_Insert(kTrack3Long, 0, 3, 100, 0, "Before", 1, 0, 0, 0); // not thrown away by the bad file

        EXPECT_TRUE(records_LoadFile(file.c_str())) << c.what;
        EXPECT_TRUE(log.contains("Warning!")) << c.what;
        EXPECT_TRUE(log.contains("Highscores.dta.bak")) << c.what;
        EXPECT_FALSE(log.contains("Error!!")) << c.what << ::testing::PrintToString(log.lines());
        if (c.fault) {
            EXPECT_TRUE(log.contains(c.fault + file)) << c.what << ::testing::PrintToString(log.lines());
            for (const std::string& line : log.lines())
                if (line.find(c.fault) != std::string::npos)
                    EXPECT_NE(line.find("Warning!"), std::string::npos) << line;
        }
        EXPECT_FALSE(fs::exists(dir / "Highscores.dta")) << c.what;
        ASSERT_TRUE(fs::exists(dir / "Highscores.dta.bak")) << c.what;
        EXPECT_EQ(dir.read("Highscores.dta.bak"), original) << c.what;
        EXPECT_EQ(timeAt(0, kTrack3Long, 0), 100u) << c.what;

        ASSERT_TRUE(records_SaveFile(file.c_str())) << c.what;
        EXPECT_EQ(dir.read("Highscores.dta.bak"), original) << c.what;
    }
}

TEST_F(RecordsTest, OlderBackupsAreNeverReplaced)
{
    TempDir dir;
    std::string file = dir.str() + "\\Highscores.dta";
    dir.write("Highscores.dta.bak", std::string("first bad"));
    dir.write("Highscores.dta", std::string("second bad"));
    EXPECT_TRUE(records_LoadFile(file.c_str()));
    EXPECT_EQ(dir.read("Highscores.dta.bak"),
              std::vector<unsigned char>({'f', 'i', 'r', 's', 't', ' ', 'b', 'a', 'd'}));
    EXPECT_EQ(dir.read("Highscores.dta.1.bak").size(), 10u);

    // With every backup name taken the bad file stays, and the save leaves it alone.
    for (int n = 2; n < 100; ++n)
        dir.write("Highscores.dta." + std::to_string(n) + ".bak", std::string("x"));
    dir.write("Highscores.dta", std::string("third bad"));
    records_Reset();
    log.clear();
    EXPECT_FALSE(records_LoadFile(file.c_str()));
    EXPECT_TRUE(log.contains("Can't keep the best-time file aside"));
    EXPECT_FALSE(records_SaveFile(file.c_str()));
    EXPECT_EQ(dir.read("Highscores.dta").size(), 9u);
    // Another file name is written as usual.
    EXPECT_TRUE(records_SaveFile((dir.str() + "\\Other.dta").c_str()));
}

// A kill during the save leaves the temporary beside the file: the next
// load removes it and says so; a user's file of a like name stays.
TEST_F(RecordsTest, TheTemporaryOfAKilledSaveGoesAtTheNextLoad)
{
    TempDir dir;
    const std::string file = dir.str() + "\\Highscores\\Highscores.dta";
    ASSERT_TRUE(records_SaveFile(file.c_str()));
    const std::string leftover = std::string(files::kTemporaryMarker) + "Ab12Cd";
    dir.write("Highscores/" + leftover, std::string("half a save"));
    dir.write("Highscores/.vrax-Ab12Cd", std::string("mine"));
    records_Reset();
    ASSERT_TRUE(records_LoadFile(file.c_str()));
    EXPECT_FALSE(fs::exists(dir / "Highscores" / leftover));
    EXPECT_TRUE(fs::exists(dir / "Highscores" / ".vrax-Ab12Cd"));
    EXPECT_TRUE(fs::exists(dir / "Highscores" / "Highscores.dta"));
    EXPECT_TRUE(log.contains("Removed '" + (dir / "Highscores" / leftover).string() + "'"))
        << ::testing::PrintToString(log.lines());
}

TEST_F(RecordsTest, MissingFileKeepsTheDefaultsQuietly)
{
    TempDir dir;
    EXPECT_TRUE(records_LoadFile((dir.str() + "\\Missing.dta").c_str()));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(timeAt(0, kTrack3Long, 0), 594000u);
}

} // namespace
