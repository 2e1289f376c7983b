/*
 * These tests cover the player settings: their defaults, the clamping of each value and the step
 * that applies them together with the language texts. All of it works on the global settings,
 * which the fixture saves, resets and restores around each test. Applying opens the chosen
 * language, takes over its texts, clamps the settings and closes the package again; a failure with
 * the language or its texts stops it before the clamps. The texts are then read by number from a
 * fixed set of slots.
 */
#include "shell/main_package.h"
#include "shell/prefs.h"

#include "shell/config_values.h"
#include "shell/languages.h"
#include "support/game_folder.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = main_Settings;
        // The defaults do not touch every bit, so the struct is zeroed first to give each test the
        // same start.
        main_Settings = ConfigSettings{};
        prefs_Init();
    }
    void TearDown() override { main_Settings = saved; }

    ConfigSettings saved;
    LogCapture log;
};

std::vector<uint8_t> utf16(const std::vector<std::u16string>& texts) { return language_EncodeTexts(texts); }

TEST_F(PrefsTest, DefaultsBeforeTheSettingsAreRead)
{
    ConfigSettings& s = main_Settings;
    // Values that differ from the defaults show that prefs_Init overwrites them and does not just
    // fill a zeroed struct.
    s.volumeCars = 0.1f;
    s.carSetup.toeFront = 3;
    s.units = 0xFF;
    prefs_Init();
    EXPECT_EQ(s.laps, 1u);
    EXPECT_EQ(s.cameras, 65535u);
    EXPECT_EQ(s.fieldOfView, 80.0f);
    EXPECT_STREQ(s.playerName, "Player");
    EXPECT_EQ(s.volumeCars, 0.6f);
    EXPECT_EQ(s.volumeSpeech, 1.0f);
    EXPECT_EQ(s.carSetup.toeFront, 8u);
    EXPECT_EQ(s.carSetup.brakeBalance, 1.5f);
    // 0xFF without its low six bits, 0x3F, leaves 0xC0.
    EXPECT_EQ(s.units, 0xC0u); // only the six unit bits are cleared
}

TEST_F(PrefsTest, ClampsEachSettingIntoItsRange)
{
    ConfigSettings& s = main_Settings;
    // Each case spoils one setting and checks where it lands. Most values go to the nearest limit,
    // such as 30 laps to 25, but a view mode outside 0 to 11 goes back to 2, and a negative
    // winnerZID counts as set and becomes 1. Values already in range must stay as they are.
    struct Case {
        const char* what;
        std::function<void()> set;
        std::function<bool()> check;
    } cases[] = {
        {"laps 0", [&] { s.laps = 0; }, [&] { return s.laps == 1; }},
        {"laps 30", [&] { s.laps = 30; }, [&] { return s.laps == 25; }},
        {"laps 20", [&] { s.laps = 20; }, [&] { return s.laps == 20; }},
        {"opponents 0", [&] { s.opponents = 0; }, [&] { return s.opponents == 1; }},
        {"opponents 25", [&] { s.opponents = 25; }, [&] { return s.opponents == 18; }},
        {"difficulty 9", [&] { s.difficulty = 9; }, [&] { return s.difficulty == 4; }},
        {"view mode 12", [&] { s.viewMode = 12; }, [&] { return s.viewMode == 2; }},
        {"view mode 11", [&] { s.viewMode = 11; }, [&] { return s.viewMode == 11; }},
        {"view mode -1", [&] { s.viewMode = -1; }, [&] { return s.viewMode == 2; }},
        {"computer physics 2", [&] { s.aiPhysics = 2; }, [&] { return s.aiPhysics == 1; }},
        {"second winner 5", [&] { s.winnerZID = 5; }, [&] { return s.winnerZID == 1; }},
        {"second winner -1", [&] { s.winnerZID = -1; }, [&] { return s.winnerZID == 1; }},
        {"first winner 3", [&] { s.winnerVRAX = 3; }, [&] { return s.winnerVRAX == 1; }},
        {"tyre 3", [&] { s.tyre = 3; }, [&] { return s.tyre == 2; }},
        {"transmission 4", [&] { s.transmission = 4; }, [&] { return s.transmission == 1; }},
        {"transmission -1", [&] { s.transmission = -1; }, [&] { return s.transmission == 0; }},
        {"view distance 3", [&] { s.viewDistance = 3.0f; }, [&] { return s.viewDistance == 2.5f; }},
        {"view distance 0.2", [&] { s.viewDistance = 0.2f; }, [&] { return s.viewDistance == 0.5f; }},
        {"car detail 7", [&] { s.carDetail = 7; }, [&] { return s.carDetail == 3; }},
        {"track detail -1", [&] { s.trackDetail = -1; }, [&] { return s.trackDetail == 0; }},
        {"mirror 2", [&] { s.rearMirror = 2; }, [&] { return s.rearMirror == 1; }},
        {"name tags 9", [&] { s.nameTags = 9; }, [&] { return s.nameTags == 1; }},
        {"field of view 45", [&] { s.fieldOfView = 45.0f; }, [&] { return s.fieldOfView == 60.0f; }},
        {"field of view 90", [&] { s.fieldOfView = 90.0f; }, [&] { return s.fieldOfView == 90.0f; }},
        {"field of view 120", [&] { s.fieldOfView = 120.0f; }, [&] { return s.fieldOfView == 90.0f; }},
        {"music -0.2", [&] { s.volumeMusic = -0.2f; }, [&] { return s.volumeMusic == 0.0f; }},
        {"menu 1.3", [&] { s.volumeMenu = 1.3f; }, [&] { return s.volumeMenu == 1.0f; }},
        {"speech 1.0", [&] { s.volumeSpeech = 1.0f; }, [&] { return s.volumeSpeech == 1.0f; }},
        {"balance -2", [&] { s.balance = -2.0f; }, [&] { return s.balance == -1.0f; }},
        {"balance 0.3", [&] { s.balance = 0.3f; }, [&] { return s.balance == 0.3f; }},
        {"gear ratio 1.25", [&] { s.carSetup.gearRatio[2] = 1.25f; }, [&] { return s.carSetup.gearRatio[2] == 1.2f; }},
        {"gear ratio 0.5", [&] { s.carSetup.gearRatio[5] = 0.5f; }, [&] { return s.carSetup.gearRatio[5] == 0.8f; }},
        {"brake balance 2.5", [&] { s.carSetup.brakeBalance = 2.5f; }, [&] { return s.carSetup.brakeBalance == 2.0f; }},
        {"anti-spin 2", [&] { s.carSetup.antiSpinSystem = 2; }, [&] { return s.carSetup.antiSpinSystem == 1; }},
        {"anti-roll rear 3", [&] { s.carSetup.antiRollBarRear = 3; }, [&] { return s.carSetup.antiRollBarRear == 2; }},
        {"dampers front 5", [&] { s.carSetup.dampersFront = 5; }, [&] { return s.carSetup.dampersFront == 2; }},
        {"toe front 20", [&] { s.carSetup.toeFront = 20; }, [&] { return s.carSetup.toeFront == 16; }},
        {"toe rear 11", [&] { s.carSetup.toeRear = 11; }, [&] { return s.carSetup.toeRear == 10; }},
        {"camber rear 7", [&] { s.carSetup.camberRear = 7; }, [&] { return s.carSetup.camberRear == 6; }},
        {"ride height front 3", [&] { s.carSetup.rideheightFront = 3; },
         [&] { return s.carSetup.rideheightFront == 2; }},
    };
    for (const Case& c : cases) {
        // The lambdas refer to the global struct itself, so assigning a fresh value to it resets
        // what they see. Starting over each time keeps one case from affecting the next.
        main_Settings = ConfigSettings{};
        prefs_Init();
        c.set();
        // The car setup has its own clamp, so both are run for every case, whichever of them owns
        // the setting.
        prefs_CarSetupClamp();
        prefs_ClampSettings(60, 0);
        EXPECT_TRUE(c.check()) << c.what;
    }
}

TEST_F(PrefsTest, CarFollowsTheTableAndTheWinnerFlags)
{
    // The winner flags decide how far into the table the player may go: with neither flag car 40
    // falls back to 36, with either one car 45 falls back to 42, and with both the limit is the
    // last car, so 70 of 60 gives 59. A set override gives car 0.
    struct Case {
        uint32_t car, count, winnerVRAX;
        int32_t winnerZID;
        uint32_t override, expected;
    } cases[] = {
        {40, 60, 0, 0, 0, 36}, {36, 60, 0, 0, 0, 36}, {45, 60, 1, 0, 0, 42}, {40, 60, 1, 0, 0, 40},
        {45, 60, 0, 1, 0, 42}, {55, 60, 1, 1, 0, 55}, {70, 60, 1, 1, 0, 59}, {12, 10, 1, 1, 0, 9},
        {5, 0, 1, 1, 0, 0}, // no car table: the first car, not a wrapped index
        {20, 60, 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        main_Settings.car = c.car;
        main_Settings.winnerVRAX = c.winnerVRAX;
        main_Settings.winnerZID = c.winnerZID;
        prefs_ClampSettings(c.count, c.override);
        EXPECT_EQ(main_Settings.car, c.expected) << c.car << " of " << c.count;
    }
}

TEST_F(PrefsTest, ApplyNeedsTheLanguageTexts)
{
    GameFolder folder;
    const char* info = "Name English\nFont1 a.fnt\nFont2 b.fnt\nFont3 c.fnt\n";
    // An empty texts member is still a member, so the scan lists this package and the fault shows
    // only when the texts are applied.
    std::vector<uint8_t> empty;
    std::vector<uint8_t> file = utf16({u"Start", u"", u"Gr\u00FC\u00DFe"});
    writeLanguage({"A.ZQLanguage", info, &empty, nullptr});
    writeLanguage({"B.ZQLanguage", info, &file, nullptr});
    ASSERT_TRUE(main_LanguageScan());
    // Both packages carry the same name and both are listed; the scan does not merge duplicates.
    ASSERT_EQ(language_Count(), 2u) << ::testing::PrintToString(log.lines());

    main_Settings.language = 5;
    EXPECT_EQ(prefs_Apply(10, 0), 0u);
    EXPECT_TRUE(log.contains("Invalid language ID"));

    main_Settings.language = 0;
    // 40 is above the limit of 25, so this value shows whether the clamps were reached.
    main_Settings.laps = 40;
    EXPECT_EQ(prefs_Apply(10, 0), 0u);
    EXPECT_TRUE(log.contains("No strings found"));
    EXPECT_EQ(main_Settings.laps, 40u);          // stopped before the clamps
    EXPECT_EQ(main_LanguagePakHandler, nullptr); // closed again

    main_Settings.language = 1;
    EXPECT_EQ(prefs_Apply(10, 0), 1u);
    // The package is closed after success too, yet the texts below can still be read, so they do
    // not depend on it staying open.
    EXPECT_EQ(main_LanguagePakHandler, nullptr);
    EXPECT_EQ(main_Settings.laps, 25u);
    EXPECT_EQ(std::u16string(prefs_Text(0)), u"Start");
    // An empty string keeps its slot; otherwise every later text would move to a wrong number.
    EXPECT_EQ(std::u16string(prefs_Text(1)), u"");
    EXPECT_EQ(std::u16string(prefs_Text(2)), u"Gr\u00FC\u00DFe");
    EXPECT_EQ(std::u16string(prefs_Text(3)), u""); // past the file: empty, not past its end
    // 826 is the last of the 827 slots and 827 the first number outside them; both read as empty
    // here.
    EXPECT_EQ(std::u16string(prefs_Text(826)), u"");
    EXPECT_EQ(std::u16string(prefs_Text(827)), u"");

    EXPECT_EQ(std::u16string(prefs_Char(0)), u"0");
    EXPECT_EQ(std::u16string(prefs_Char(10)), u":");
    // The characters run in blocks: codes from "0" upwards come first, and the capitals start at
    // 20, so the accented ones begin at 20 + 26 = 46.
    EXPECT_EQ(std::u16string(prefs_Char(20)), u"A");
    EXPECT_EQ(std::u16string(prefs_Char(46)), u"\u00C0");
    EXPECT_EQ(std::u16string(prefs_Char(46 + 23)), u"\u00D8"); // the multiplication sign is left out
    // The accented block from U+00C0 to U+00DF has 32 codes. Without the multiplication sign 31
    // remain, and 46 + 31 = 77.
    EXPECT_EQ(std::u16string(prefs_Char(77)), u"a");
    EXPECT_EQ(std::u16string(prefs_Char(134)), u"@");
    EXPECT_EQ(std::u16string(prefs_Char(158)), u"\u00B7");
    // 158 is the last character, and a number past it gives an empty string.
    EXPECT_EQ(std::u16string(prefs_Char(159)), u"");
    language_Free();
}

TEST_F(PrefsTest, LanguageTextsFromUntidyFiles)
{
    // Texts are pairs of bytes ending in a zero pair. A last string without its terminator still
    // counts, while a single leftover byte is dropped: "A", its terminator and half of a "B" give
    // one string.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t count;
        std::u16string last;
    } cases[] = {
        {"no terminator at the end", {'A', 0, 0, 0, 'B', 0, 'C', 0}, 2, u"BC"},
        {"odd last byte", {'A', 0, 0, 0, 'B'}, 1, u"A"},
        {"one byte", {'A'}, 0, u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(prefs_SetLanguageTexts(c.bytes.data(), c.bytes.size()), c.count) << c.what;
        // With a count of 0, subtracting 1 would wrap round to a huge number.
        if (c.count) {
            EXPECT_EQ(std::u16string(prefs_Text(c.count - 1)), c.last) << c.what;
        }
        // The slot behind the last text must be empty even if an earlier file filled it: the first
        // case puts "BC" in slot 1, and the second case expects that slot to be empty.
        EXPECT_EQ(std::u16string(prefs_Text(c.count)), u"") << c.what;
    }

    // More strings than slots: the first 827 are kept.
    std::vector<std::u16string> many(900, u"x");
    many[826] = u"last kept";
    many[827] = u"dropped";
    std::vector<uint8_t> file = utf16(many);
    // The result counts the strings found in the file, not the ones kept.
    EXPECT_EQ(prefs_SetLanguageTexts(file.data(), file.size()), 900u);
    EXPECT_EQ(std::u16string(prefs_Text(826)), u"last kept");
}

} // namespace
