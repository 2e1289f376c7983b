/*
 * These tests drive the game's configuration store against a settings file in a temporary folder.
 * A typical test opens the store, lets the read functions fill the global main_Settings from it
 * (storing a default for many absent values), changes fields there, writes them back, and then
 * checks the file's values through settings_Get, beneath the config layer. Since main_Settings and
 * the open store belong to the whole process, the fixture resets both around each of its tests. A
 * group must be read before a write stores it. The last two tests work as a pair: one starts this
 * same program again as a child, and the other runs in that child to read the values back.
 */
#include "foundation/memory.h"
#include "platform/settings.h"
#include "shell/config.h"
#include "shell/config_values.h"
#include "support/log_capture.h"
#include "support/read_only_folder.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves the declaration of environ to the program; posix_spawn needs it below to hand the
// environment on to the child.
extern char** environ;

using namespace platform;

namespace {

constexpr SettingsRoot U = SettingsRoot::CurrentUser;
const char kDefaultKey[] = "Software\\Quorrant\\VRAX 2\\Configurations\\Default";

// The fixture gives each test a settings folder of its own, so the player's real settings are
// neither read nor changed. The order of the members matters: xdg takes its value from dir, so dir
// has to be built first, and as destruction runs backwards the folder object outlives the variable
// that names it.
class Config : public ::testing::Test {
protected:
    TempDir dir;
    ScopedEnv xdg{"XDG_CONFIG_HOME", dir.str().c_str()};
    LogCapture log;

    void SetUp() override { main_Settings = ConfigSettings{}; }
    void TearDown() override
    {
        // Closing a store that is not open logs "Config not opened", so tests that never opened
        // one, or closed it themselves, are left out here.
        if (config_IsOpen())
            config_Close();
        // Taking the list also empties it, which keeps a notice about one test's damaged file from
        // turning up in the next.
        config_TakeKeptAside();
        main_Settings = ConfigSettings{};
    }
    // Reads beneath the config layer, so looking does not change what is there. config_GetDword
    // would not do for this: it stores its default when the name is absent, whereas here an absent
    // name comes back as SettingType::Missing.
    static SettingValue stored(const char* name, const char* key = kDefaultKey) { return settings_Get(U, key, name); }
};

// The type decides which field counts: dword for SettingType::Dword, text for the rest. The other
// one is filler, 0 or nullptr.
struct Expected {
    const char* name;
    SettingType type;
    uint32_t dword;
    const char* text;
};

// Every value the two groups and the clock choice read, as a fresh store holds
// them after one run. Choices appear only once written back.
const Expected kFreshDefaults[] = {
    {"GfxFlags", SettingType::Dword, 21503, nullptr},
    {"GfxDisplayWidth", SettingType::Dword, 640, nullptr},
    {"GfxDisplayHeight", SettingType::Dword, 480, nullptr},
    {"GfxTextureScaleObject", SettingType::Dword, 100, nullptr},
    {"GfxTextureScaleWorld", SettingType::Dword, 100, nullptr},
    {"GfxRasterThreads", SettingType::Dword, 0, nullptr},
    {"GfxFrameLimit", SettingType::Dword, 60, nullptr},
    {"SoundOutput", SettingType::String, 0, ""},
    {"GameLocation", SettingType::String, 0, ""},
    {"GameTrack", SettingType::String, 0, ""},
    {"GameTrackMode", SettingType::Dword, 0, nullptr},
    {"GameStartMode", SettingType::Dword, 0, nullptr},
    {"GameNOpponents", SettingType::Dword, 18, nullptr},
    {"GameNLaps", SettingType::Dword, 3, nullptr},
    {"GameCar", SettingType::Dword, 0, nullptr},
    {"GameTyre", SettingType::Dword, 0, nullptr},
    {"GameHumanFlags", SettingType::Dword, 0, nullptr},
    {"GameDifficulty", SettingType::Dword, 2, nullptr},
    {"GameCatchup", SettingType::Dword, 0, nullptr},
    {"GameDamage", SettingType::Dword, 2, nullptr},
    {"GameRules", SettingType::Dword, 1, nullptr},
    {"GameAIPhysics", SettingType::Dword, 0, nullptr},
    {"GameCameras", SettingType::Dword, 65503, nullptr},
    {"GameWinnerVRAX", SettingType::Dword, 0, nullptr},
    {"GameWinnerZID", SettingType::Dword, 0, nullptr},
    {"GameGearRatio1", SettingType::Dword, 100, nullptr},
    {"GameGearRatio6", SettingType::Dword, 100, nullptr},
    {"GameBrakeBalance", SettingType::Dword, 150, nullptr},
    {"GameAntiSpinSystem", SettingType::Dword, 0, nullptr},
    {"GameAntiRollBarFront", SettingType::Dword, 1, nullptr},
    {"GameAntiRollBarRear", SettingType::Dword, 1, nullptr},
    {"GameDampersFront", SettingType::Dword, 1, nullptr},
    {"GameDampersRear", SettingType::Dword, 1, nullptr},
    {"GameToeFront", SettingType::Dword, 8, nullptr},
    {"GameToeRear", SettingType::Dword, 5, nullptr},
    {"GameCamberFront", SettingType::Dword, 3, nullptr},
    {"GameCamberRear", SettingType::Dword, 4, nullptr},
    {"GameRideheightFront", SettingType::Dword, 1, nullptr},
    {"GameRideheightRear", SettingType::Dword, 1, nullptr},
    {"GfxAdvanced", SettingType::Dword, 255, nullptr},
    {"GfxViewdistance", SettingType::Dword, 100, nullptr},
    {"GfxFieldOfView", SettingType::Dword, 80, nullptr},
    {"GfxRearMirror", SettingType::Dword, 0, nullptr},
    {"GfxNameTags", SettingType::Dword, 1, nullptr},
    {"SoundFlags", SettingType::Dword, 3, nullptr},
    {"SoundVolumeMusic", SettingType::Dword, 70, nullptr},
    {"SoundVolumeCars", SettingType::Dword, 60, nullptr},
    {"SoundVolumeEnv", SettingType::Dword, 70, nullptr},
    {"SoundVolumeSpeech", SettingType::Dword, 100, nullptr},
    {"SoundVolumeMenu", SettingType::Dword, 70, nullptr},
    {"SoundBalance", SettingType::Dword, 0, nullptr},
    {"GameControlLayout", SettingType::String, 0, ""},
    {"PathControlLayouts", SettingType::String, 0, "ControlLayouts"},
    {"FileHighscores", SettingType::String, 0, "Highscores\\Default_Highscores.dta"},
    {"PathSavedGames", SettingType::String, 0, "SavedGames"},
    {"PathRecordings", SettingType::String, 0, "Recordings"},
    {"Timer", SettingType::String, 0, "QueryPerformanceCounter"},
};

// Reading a choice does not store its default, unlike the numbers and strings above, so these
// names are Missing after the reads and appear with main_ConfigWrite.
const Expected kChoicesAtWriteBack[] = {
    {"GfxRenderDepth", SettingType::String, 0, "HighColour"},
    {"GameTransmission", SettingType::String, 0, "Automatic"},
    {"GameAtmosphere", SettingType::String, 0, "Day"},
    {"GameViewmode", SettingType::String, 0, "Near"},
    {"GfxCarDetail", SettingType::String, 0, "Normal"},
    {"GfxTrackDetail", SettingType::String, 0, "Normal"},
    {"UnitSpeed", SettingType::String, 0, "KMH"},
    {"UnitLength", SettingType::String, 0, "Metric"},
    {"UnitMass", SettingType::String, 0, "Metric"},
    {"UnitVolume", SettingType::String, 0, "Metric"},
    {"UnitPower", SettingType::String, 0, "HP"},
};

// ASSERT_EQ leaves only this helper, not the test that called it, so one wrong type does not hide
// the remaining entries of a table. It also keeps the value of a wrongly typed entry from being
// compared.
void expectStored(const Expected& e)
{
    SettingValue v = settings_Get(U, kDefaultKey, e.name);
    ASSERT_EQ(v.type, e.type) << e.name;
    if (e.type == SettingType::Dword)
        EXPECT_EQ(v.dword, e.dword) << e.name;
    else
        EXPECT_EQ(v.text, e.text) << e.name;
}

TEST_F(Config, FreshStoreGetsEveryDefaultAndChoicesAtWriteBack)
{
    ASSERT_TRUE(config_Open());
    EXPECT_EQ(settings_Get(U, "Software\\Quorrant\\VRAX 2", "DefaultConfig").text, "Default");
    // A device list is a run of names, each ended by a zero byte, with an empty name closing it.
    // The written \0 ends the name and the literal's own terminator closes the list.
    main_Settings.gfxDeviceNames = "Software device\0";
    main_ConfigReadDevices();
    main_ConfigReadGame();
    EXPECT_EQ(config_ReadTimer(), 1);
    // No GfxDevice is stored yet, so the one device on offer is not chosen by itself: -1 stands
    // for no match.
    EXPECT_EQ(main_Settings.gfxDevice, -1);
    // Volumes are stored as whole percents and held as fractions: the default 60 becomes 0.6.
    EXPECT_FLOAT_EQ(main_Settings.volumeCars, 0.6f);
    // 2 is the place of "Near" in the list of view modes, the name that the write-back below
    // stores.
    EXPECT_EQ(main_Settings.viewMode, 2);

    for (const Expected& e : kFreshDefaults)
        expectStored(e);
    for (const Expected& e : kChoicesAtWriteBack)
        EXPECT_EQ(stored(e.name).type, SettingType::Missing) << e.name;
    // The player name, which other players see, defaults to a neutral word,
    // never the account's login name, and fits the name's field.
    SettingValue name = stored("PlayerName");
    ASSERT_EQ(name.type, SettingType::String);
    EXPECT_LE(name.text.size(), 23u);
    EXPECT_EQ(name.text, "Player");
    EXPECT_STREQ(main_Settings.playerName, "Player");

    ASSERT_EQ(main_ConfigWrite(), 1u);
    for (const Expected& e : kChoicesAtWriteBack)
        expectStored(e);
    // The device choices belong to their owners and wait for them.
    for (const char* owned : {"GfxDevice", "SoundDevice", "Language"})
        EXPECT_EQ(stored(owned).type, SettingType::Missing) << owned;
    EXPECT_FALSE(log.contains("Error!!")) << (log.lines().empty() ? "" : log.lines()[0]);
}

TEST_F(Config, GroupsAreWrittenBackOnlyAfterTheyWereRead)
{
    ASSERT_TRUE(config_Open());
    // Nothing has been read yet, so these values are only what the program happens to hold.
    // Writing them would put them over the player's stored settings; the write still returns 1 but
    // leaves both names absent.
    main_Settings.laps = 9;
    main_Settings.gfxFlags = 7;
    ASSERT_EQ(main_ConfigWrite(), 1u);
    EXPECT_EQ(stored("GameNLaps").type, SettingType::Missing);
    EXPECT_EQ(stored("GfxFlags").type, SettingType::Missing);

    main_ConfigReadGame();
    // The read replaces the held 9 with the default 3, which shows that the earlier write stored
    // nothing.
    EXPECT_EQ(main_Settings.laps, 3u);
    main_Settings.laps = 9;
    // File and folder names are read from the store but not written back: the changes made here
    // must not reach it, though the same write stores the new lap count.
    std::strcpy(main_Settings.fileHighscores, "Changed.dta");
    std::strcpy(main_Settings.pathRecordings, "Changed");
    ASSERT_EQ(main_ConfigWrite(), 1u);
    EXPECT_EQ(stored("GameNLaps").dword, 9u);
    EXPECT_EQ(stored("GfxFlags").type, SettingType::Missing); // device group never read
    EXPECT_EQ(stored("FileHighscores").text, "Highscores\\Default_Highscores.dta");
    EXPECT_EQ(stored("PathRecordings").text, "Recordings");
    // Written once: the mark is gone until the next read.
    main_Settings.laps = 11;
    ASSERT_EQ(main_ConfigWrite(), 1u);
    EXPECT_EQ(stored("GameNLaps").dword, 9u);
}

// Fractions are stored as whole percents, so each save rounds. Several saves and loads in a row
// would show a value that creeps by a percent each time.
TEST_F(Config, PercentValuesSurviveEverySaveAndLoad)
{
    ASSERT_TRUE(config_Open());
    const float balances[] = {-1.0f, -0.5f, -0.01f, 0.0f, 0.33f, 1.0f};
    for (float balance : balances) {
        main_Settings = ConfigSettings{};
        main_ConfigReadGame();
        main_Settings.balance = balance;
        main_Settings.volumeMusic = 0.7f;
        // The array counts from 0 and the stored names from 1, so gearRatio[2] is GameGearRatio3,
        // and 1.13 is stored as 113.
        main_Settings.carSetup.gearRatio[2] = 1.13f;
        // Zero is a proper setting and must be kept, not mistaken for an absent value and replaced
        // by the default of 150.
        main_Settings.carSetup.brakeBalance = 0.0f;
        ASSERT_EQ(main_ConfigWrite(), 1u);
        for (int cycle = 0; cycle < 5; ++cycle) {
            // Were this value kept by mistake, the following write would store it and the check on
            // SoundBalance below would fail.
            main_Settings.balance = 99.0f; // the stored value wins over the held one
            main_ConfigReadGame();
            ASSERT_EQ(main_ConfigWrite(), 1u);
        }
        main_ConfigReadGame();
        // The store holds unsigned words, so a negative percent is kept in two's complement: -0.5
        // becomes -50, stored as 0xFFFFFFCE. The cast back to int32_t recovers the sign.
        EXPECT_EQ(int32_t(stored("SoundBalance").dword), int32_t(std::lround(balance * 100))) << balance;
        EXPECT_FLOAT_EQ(main_Settings.balance, balance);
        EXPECT_EQ(stored("SoundVolumeMusic").dword, 70u);
        EXPECT_EQ(stored("GameGearRatio3").dword, 113u);
        EXPECT_EQ(stored("GameBrakeBalance").dword, 0u);
    }
    // Converting a NaN or an out-of-range float to an integer is undefined in C++, so both need an
    // answer of their own: 0 for a NaN, and the largest int32_t for a value too big.
    EXPECT_EQ(config_PercentToStored(std::nanf("")), 0u);
    EXPECT_EQ(config_PercentToStored(1e30f), 0x7FFFFFFFu);
}

TEST_F(Config, WrongTypesYieldTheGettersDefaultAndStayUntouched)
{
    ASSERT_TRUE(config_Open());
    ASSERT_TRUE(settings_SetString(U, kDefaultKey, "GameNLaps", "five"));
    ASSERT_TRUE(settings_SetDword(U, kDefaultKey, "PathSavedGames", 12));
    ASSERT_TRUE(settings_SetDword(U, kDefaultKey, "GfxRenderDepth", 1));
    main_ConfigReadDevices();
    main_ConfigReadGame();
    EXPECT_EQ(main_Settings.laps, 3u);
    EXPECT_STREQ(main_Settings.pathSavedGames, "SavedGames");
    EXPECT_EQ(main_Settings.renderDepth, 0);
    // One line for each of the three wrongly typed values. The getters answer with their defaults
    // but, unlike for an absent name, do not store them, so what the player wrote survives.
    EXPECT_EQ(log.count("Illegal key type"), 3);
    EXPECT_EQ(stored("GameNLaps").text, "five");
    EXPECT_EQ(stored("PathSavedGames").dword, 12u);
    // The default is handed back as it was given, even a null pointer, so a caller passing nullptr
    // has to check the result.
    EXPECT_EQ(config_GetString("PathSavedGames", nullptr), nullptr);
}

TEST_F(Config, WrongTypedDefaultConfigFallsBackToDefault)
{
    ASSERT_TRUE(settings_SetDword(U, "Software\\Quorrant\\VRAX 2", "DefaultConfig", 3));
    ASSERT_TRUE(config_Open());
    EXPECT_TRUE(log.contains("Illegal default config type"));
    // A probe value shows which configuration was opened: it lands under the Default key although
    // DefaultConfig held a number.
    ASSERT_EQ(config_SetDword("Probe", 1), 1u);
    EXPECT_EQ(stored("Probe").dword, 1u);

    // A named configuration keeps its own values apart.
    config_Close();
    // The name is set while the store is closed and takes effect at the next open.
    ASSERT_TRUE(config_SetDefaultName("Fast"));
    ASSERT_TRUE(config_Open());
    // 5 rather than the 1 stored under Default shows that the two configurations are separate.
    // This read also stores the 5, which the next line finds under Fast.
    EXPECT_EQ(config_GetDword("Probe", 5), 5u);
    EXPECT_EQ(stored("Probe", "Software\\Quorrant\\VRAX 2\\Configurations\\Fast").dword, 5u);
    const char* list = config_ListConfigs();
    EXPECT_STREQ(list, "Default");
    // The names lie one after another, each with its zero byte: "Default" takes bytes 0 to 7,
    // "Fast" 8 to 12, and the empty name that ends the list is at 13.
    EXPECT_STREQ(list + 8, "Fast");
    EXPECT_EQ(list[13], 0);
}

// A damaged settings file, read before the log opens as every start reads
// it: stderr names the copy and the first bad line at once, the log once it
// opens (once), and the program takes it for the player's notice. The
// settings after the bad line are read as they were.
TEST_F(Config, ADamagedFileIsToldOnStderrAndInTheLogOnceItOpens)
{
    // The third line lacks the opening quote of its value. Good settings stand on both sides of
    // it, so the test can tell reading on from giving up at the damage.
    dir.write("vrax2/settings.txt", std::string("[Software\\Quorrant\\VRAX 2\\Configurations\\Default]\n"
                                                "\"GameNLaps\"=dword:5\n"
                                                "\"UnitPower\"=HP\n"
                                                "\"GameNOpponents\"=dword:7\n"));
    const std::string file = (dir / "vrax2" / "settings.txt").string();
    const std::string said = "Settings file '" + file + "' is damaged at line 3 (\"UnitPower\"=HP, expected '\"'): " +
                             "kept as '" + file + ".corrupt', and every other line of it read";
    // Detaching the capture imitates a start where the log is not open yet. It is put back before
    // the assertion on opened, so a failure there cannot leave the log without its output.
    const LogOutputFn capture = log_GetOutput();
    log_SetOutput(nullptr);
    testing::internal::CaptureStderr();
    const bool opened = config_Open();
    const std::string stderrText = testing::internal::GetCapturedStderr();
    log_SetOutput(capture);
    ASSERT_TRUE(opened);
    EXPECT_EQ(stderrText, "vrax2: " + said + "\n");
    EXPECT_EQ(log.count(said), 0);
    // Putting the output back did not bring the message out by itself, as the count of 0 shows; it
    // is logged in the course of this read.
    main_ConfigReadGame();
    EXPECT_EQ(main_Settings.laps, 5u);
    EXPECT_EQ(main_Settings.opponents, 7u);
    EXPECT_EQ(log.count(said), 1) << "told once the log is open";
    const std::vector<ConfigKeptAside> kept = config_TakeKeptAside();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].reason, "Settings damaged at line 3, every other setting read");
    EXPECT_EQ(kept[0].file, file);
    EXPECT_EQ(kept[0].copy, file + ".corrupt");
    EXPECT_TRUE(config_TakeKeptAside().empty());
    main_ConfigReadGame();
    EXPECT_EQ(log.count(said), 1);
}

// A settings file the game cannot use as it stands: an empty one is set
// aside and told like a damaged one; one too large, a folder in its place,
// or a damaged one in a folder where it cannot be moved is left as it is and
// told, and the configuration opens on what could be read (or the
// defaults), the game's changes kept in the program alone.
TEST_F(Config, AFileItCannotUseIsToldAndTheConfigurationOpensAllTheSame)
{
    const std::string header = "[Software\\Quorrant\\VRAX 2\\Configurations\\Default]\n";
    const std::string file = (dir / "vrax2" / "settings.txt").string();
    // The field said holds only the beginning of the expected message, laps the value read from
    // what was usable, and keptAside whether a ".corrupt" copy is expected.
    struct Case {
        const char* what;
        std::function<void()> make;
        bool readOnly;
        std::string said, reason;
        bool keptAside;
        uint32_t laps; // GameNLaps as the game reads it
    };
    // The make functions capture by reference and run later, inside the loop, once the folder has
    // been cleared for their case. The large file holds 17 MiB of filler after a valid lap count
    // of 5, yet 3 is expected: beyond the limit the content is not used at all.
    const Case cases[] = {
        {"empty", [&] { dir.write("vrax2/settings.txt", std::string()); }, false,
         "Settings file '" + file + "' is empty: kept as '" + file + ".corrupt', and the defaults used",
         "Settings file empty, the defaults used", true, 3},
        {"17 MiB", [&] { dir.write("vrax2/settings.txt", header + "\"GameNLaps\"=dword:5\n" + std::string(17u << 20, ';')); },
         false,
         "Settings file '" + file + "' is larger than 16 MB: left as it is, the game runs on the defaults and saves no change",
         "Settings file too large, the defaults used", false, 3},
        {"a folder", [&] { std::filesystem::create_directories(dir / "vrax2" / "settings.txt"); }, false,
         "Settings file '" + file + "' is a folder, not a file: left as it is, the game runs on the defaults and saves "
                                    "no change",
         "Settings file is a folder, the defaults used", false, 3},
        {"damaged, read-only folder",
         [&] { dir.write("vrax2/settings.txt", header + "\"GameNLaps\"=dword:5\n\"UnitPower\"=HP\n"); }, true,
         "Settings file '" + file + "' is damaged at line 3 (\"UnitPower\"=HP, expected '\"') and could not be moved "
                                    "aside: ",
         "Settings damaged at line 3, every other setting read", false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's file together with its ".corrupt" copy, so that neither can
        // influence this one.
        std::filesystem::remove_all(dir / "vrax2");
        c.make();
        // Declared outside the if so that the folder stays read-only through the open, the write
        // and the close, and not just while it is being set up.
        std::unique_ptr<ReadOnlyFolder> locked;
        if (c.readOnly) {
            locked = std::make_unique<ReadOnlyFolder>(dir / "vrax2");
            ASSERT_TRUE(locked->holds()) << "no way to make a folder read-only here";
        }
        testing::internal::CaptureStderr();
        const bool opened = config_Open();
        const std::string stderrText = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(opened);
        // rfind with position 0 tests for a beginning. The read-only case needs that, as its
        // message goes on after "aside: " with text the test does not fix.
        EXPECT_EQ(stderrText.rfind("vrax2: " + c.said, 0), 0u) << stderrText;
        main_ConfigReadGame();
        EXPECT_EQ(main_Settings.laps, c.laps);
        main_Settings.laps = 9;
        EXPECT_EQ(main_ConfigWrite(), 1u);
        EXPECT_EQ(config_GetDword("GameNLaps", 0), 9u) << "the program reads back what it set";
        const std::vector<ConfigKeptAside> kept = config_TakeKeptAside();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].reason, c.reason);
        EXPECT_EQ(kept[0].file, file);
        EXPECT_EQ(kept[0].copy, c.keptAside ? file + ".corrupt" : "");
        EXPECT_EQ(log.count("Couldn't"), 0) << "no write is attempted, nor failed";
        config_Close();
        locked.reset();
        main_Settings = ConfigSettings{};
    }
}

TEST_F(Config, ChoicesMatchIgnoringCase)
{
    ASSERT_TRUE(config_Open());
    struct Case {
        const char* stored;
        // The expected numbers are places in the list, HighColour 0 and TrueColour 1. Only case is
        // ignored: a trailing space or an empty string matches nothing and gives the fallback of
        // -1.
        int32_t expected;
    } cases[] = {{"truecolour", 1}, {"HIGHCOLOUR", 0}, {"TrueColour ", -1}, {"Ultra", -1}, {"", -1}};
    for (const Case& c : cases) {
        ASSERT_EQ(config_SetString("GfxRenderDepth", c.stored), 1u);
        EXPECT_EQ(config_GetChoice("GfxRenderDepth", CHOICES_RENDER_DEPTH, -1), c.expected) << c.stored;
    }
    EXPECT_EQ(config_GetChoice("NeverWritten", CHOICES_RENDER_DEPTH, 4), 4);
    EXPECT_EQ(stored("NeverWritten").type, SettingType::Missing);
    EXPECT_EQ(config_GetChoice("GfxRenderDepth", "\0", 7), 7);
    EXPECT_EQ(config_GetChoice("GfxRenderDepth", nullptr, 7), 7);

    // Past the end (or negative) writes the first name; a null list writes nothing.
    ASSERT_EQ(config_SetChoice("GameViewmode", CHOICES_VIEWMODE, 12), 1u);
    EXPECT_EQ(stored("GameViewmode").text, "Nothing");
    ASSERT_EQ(config_SetChoice("GameViewmode", CHOICES_VIEWMODE, 13), 1u);
    EXPECT_EQ(stored("GameViewmode").text, "Cockpit");
    ASSERT_EQ(config_SetChoice("GameViewmode", CHOICES_VIEWMODE, -1), 1u);
    EXPECT_EQ(stored("GameViewmode").text, "Cockpit");
    EXPECT_EQ(config_SetChoice("GameViewmode", nullptr, 0), 0u);

    EXPECT_STREQ(main_ChoiceGet(CHOICES_DETAIL, 0), "Very low");
    EXPECT_STREQ(main_ChoiceGet(CHOICES_DETAIL, 3), "High");
    EXPECT_EQ(main_ChoiceGet(CHOICES_DETAIL, 4), nullptr);
    EXPECT_EQ(main_ChoiceGet("\0", 0), nullptr);
}

TEST_F(Config, UnitsPackIntoOneWord)
{
    ASSERT_TRUE(config_Open());
    config_SetString("UnitSpeed", "m/s");
    config_SetString("UnitMass", "Imperial");
    config_SetString("UnitPower", "W");
    config_SetString("UnitVolume", "gallons"); // not a choice: metric
    main_ConfigReadGame();
    // The speed's place in its list fills the low bits, 2 for "m/s", and each other unit has one
    // bit, set when it is not the default. The unknown "gallons" leaves its bit clear.
    EXPECT_EQ(main_Settings.units, 2u | UNITS_MASS_BIT | UNITS_POWER_BIT);
    // The new word drops the mass and power bits, so the write must turn "Imperial" and "W" back
    // into "Metric" and "HP" as well as store the units that are set.
    main_Settings.units = 3u | UNITS_LENGTH_BIT | UNITS_VOLUME_BIT;
    ASSERT_EQ(main_ConfigWrite(), 1u);
    EXPECT_EQ(stored("UnitSpeed").text, "KNOT");
    EXPECT_EQ(stored("UnitLength").text, "Imperial");
    EXPECT_EQ(stored("UnitMass").text, "Metric");
    EXPECT_EQ(stored("UnitVolume").text, "Imperial");
    EXPECT_EQ(stored("UnitPower").text, "HP");
}

TEST_F(Config, StringsAreCutToTheirFieldsAndOverlongValuesReadCut)
{
    ASSERT_TRUE(config_Open());
    const std::string longName(40, 'n');
    const std::string huge(600, 'h');
    config_SetString("PlayerName", longName.c_str());
    config_SetString("PathSavedGames", huge.c_str());
    main_ConfigReadGame();
    // The held copies are shorter than the stored strings: 30 characters for the player name and
    // 254 for a path.
    EXPECT_EQ(std::string(main_Settings.playerName), std::string(30, 'n'));
    EXPECT_EQ(std::string(main_Settings.pathSavedGames), std::string(254, 'h'));
    EXPECT_TRUE(log.contains("Registry value too long, cut: "));
    // The long value is not taken for missing: it is still there, whole.
    EXPECT_EQ(stored("PathSavedGames").text, huge);
    const char* read = config_GetString("PathSavedGames", "x");
    // config_GetString has a limit of its own, 511 characters, so it returns more of the 600 than
    // the path field keeps.
    EXPECT_EQ(std::strlen(read), 511u);
}

TEST_F(Config, DeviceGroupMatchesTheFoundDevicesAndReadsSizesAsWritten)
{
    ASSERT_TRUE(config_Open());
    // 0x10320 is 66336, but its low 16 bits alone are 0x0320, or 800. A read cut to 16 bits would
    // therefore yield a believable width and hide the mistake.
    config_SetDword("GfxDisplayWidth", 0x10320);
    config_SetDword("GfxDisplayHeight", 0);
    config_SetString("GfxDevice", "SOFTWARE 3D");
    config_SetString("SoundDevice", "Gone card");
    config_SetString("Language", "deutsch");
    main_Settings.gfxDeviceNames = "Other\0Software 3D\0";
    main_Settings.soundDeviceNames = "OpenAL\0";
    main_Settings.languageNames = "English\0Deutsch\0";
    main_ConfigReadDevices();
    // Every bit of the number, none cut; a size no screen can have is the
    // start's to refuse, and the file keeps it as written.
    EXPECT_EQ(main_Settings.displayWidth, 0x10320u);
    EXPECT_EQ(main_Settings.displayHeight, 0u);
    EXPECT_EQ(main_Settings.gfxDevice, 1);
    EXPECT_EQ(main_Settings.soundDevice, -1); // offers the device-setup dialog
    EXPECT_EQ(main_Settings.language, 1);
    EXPECT_EQ(main_Settings.devicesLoaded, 1u);
    // Puts a different number in the store, so finding 0x10320 again proves that the write stored
    // the held width.
    config_SetDword("GfxDisplayWidth", 1);
    main_ConfigWrite();
    EXPECT_EQ(config_GetDword("GfxDisplayWidth", 1), 0x10320u);
    EXPECT_EQ(config_GetDword("GfxDisplayHeight", 1), 0u);
}

TEST_F(Config, TrackChoiceFindsItsEntryOfTheTrackTable)
{
    // A Tracks.Bin of three variants, built and read back as the game does.
    TrackEntry built[3] = {};
    // The upper 16 bits of a trackId number the location and the lower 16 the variant, 0 for Short
    // and 1 for Long in these entries.
    built[0].trackId = (1u << 16) | 0; // Ashvale Short
    built[1].trackId = (4u << 16) | 1; // Kestrel Long
    built[2].trackId = (8u << 16) | 1; // Larkspur Long
    std::vector<uint8_t> image = track_WriteTable(built, 3);
    ASSERT_EQ(image.size(), 3u * TRACK_ENTRY_SIZE);
    uint32_t count = 0;
    // The table is allocated for the caller, and main_Settings only points to it below. The test
    // frees it at the end, after the last reset has dropped that pointer.
    TrackEntry* table = track_ReadTable(image.data(), image.size(), &count);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(count, 3u);

    ASSERT_TRUE(config_Open());
    struct Case {
        const char* location;
        const char* variant;
        uint32_t expected;
    } cases[] = {
        {"kestrel", "LONG", 1},  {"Larkspur", "Long", 2}, {"Ashvale", "Short", 0},
        {"Kestrel", "Short", 0}, {"Kestrel Long", "", 0}, {"", "", 0},
    };
    for (const Case& c : cases) {
        main_Settings = ConfigSettings{};
        main_Settings.tracks = table;
        main_Settings.trackCount = count;
        config_SetString("GameLocation", c.location);
        config_SetString("GameTrack", c.variant);
        main_ConfigReadGame();
        // Both names must match one entry, ignoring case, or the index is 0. Kestrel is in the
        // table only as Long, so "Kestrel" with "Short" gives 0, as does the whole name put in the
        // location alone.
        EXPECT_EQ(main_Settings.trackIndex, c.expected) << c.location << " " << c.variant;
    }

    // Writing stores the names of the chosen entry.
    main_Settings.trackIndex = 2;
    // This write relies on the read in the last round of the loop, which marked the game group as
    // read; without it nothing would be stored.
    ASSERT_EQ(main_ConfigWrite(), 1u);
    EXPECT_EQ(stored("GameLocation").text, "Larkspur");
    EXPECT_EQ(stored("GameTrack").text, "Long");

    // Without a table the stored names stay as they were.
    main_Settings = ConfigSettings{};
    config_SetString("GameLocation", "kestrel");
    main_ConfigReadGame();
    ASSERT_EQ(main_ConfigWrite(), 1u);
    EXPECT_EQ(stored("GameLocation").text, "kestrel");
    mem_Free(table);
}

// A player name that shows nothing is the default's, as the game's join and
// the lobby take it; anything with a character to show stands as it is.
TEST(ConfigPlayerName, ANameThatShowsNothingIsTheDefaults)
{
    const char* blank[] = {nullptr, "", " ", "\t \n", "\x1b\x7f", "   \r"};
    for (const char* name : blank)
        EXPECT_STREQ(config_PlayerName(name), "Player") << ::testing::PrintToString(name ? name : "(null)");
    const char* shown[] = {"x", " Tess ", "\xe9", "---", "\x01\x41"};
    for (const char* name : shown)
        EXPECT_EQ(config_PlayerName(name), name) << name;
}

TEST_F(Config, ClosedStoreAnswersDefaultsAndRefusesWrites)
{
    EXPECT_EQ(config_GetDword("GameNLaps", 4), 4u);
    EXPECT_STREQ(config_GetString("PlayerName", "P"), "P");
    EXPECT_EQ(config_GetChoice("GfxRenderDepth", CHOICES_RENDER_DEPTH, 1), 1);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(config_SetDword("GameNLaps", 4), 0u);
    EXPECT_EQ(config_SetString("PlayerName", "P"), 0u);
    EXPECT_EQ(config_SetChoice("GfxRenderDepth", CHOICES_RENDER_DEPTH, 1), 0u);
    // One line for each refused write; the three reads before them stay silent.
    EXPECT_EQ(log.count("Config not opened"), 3);
    // Closing a closed store succeeds but is logged, which makes the fourth line.
    EXPECT_EQ(config_Close(), 1u);
    EXPECT_EQ(log.count("Config not opened"), 4);
    ASSERT_TRUE(config_Open());
    EXPECT_TRUE(config_Open());
    EXPECT_TRUE(log.contains("Config already opened"));
}

TEST_F(Config, SecondProcessReadsWhatTheFirstWrote)
{
    ASSERT_TRUE(config_Open());
    main_ConfigReadGame();
    main_Settings.laps = 7;
    main_Settings.balance = -0.5f;
    std::strcpy(main_Settings.playerName, "Second Run");
    main_Settings.viewMode = 7;
    ASSERT_EQ(main_ConfigWrite(), 1u);
    config_Close();

    // Has to be set before the spawn, which passes on the environment as it stands. The fixture's
    // XDG_CONFIG_HOME travels the same way and leads the child to the same settings file.
    ScopedEnv child("VRAX_CONFIG_CHILD", "1");
    std::string filter = "--gtest_filter=ConfigChild.ReadsBackTheFirstProcessValues";
    char* argv[] = {const_cast<char*>("test_shell"), filter.data(), nullptr};
    pid_t pid = 0;
    // /proc/self/exe is the running test program itself, wherever it was built; the name in
    // argv[0] is only a label.
    ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // gtest also exits with 0 when a test is skipped or the filter matches none. The filter must
    // therefore keep in step with the child test's name, and the variable with the one it looks
    // for.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Runs only inside the process that the test above starts.
TEST(ConfigChild, ReadsBackTheFirstProcessValues)
{
    if (!std::getenv("VRAX_CONFIG_CHILD"))
        GTEST_SKIP() << "started by Config.SecondProcessReadsWhatTheFirstWrote";
    // A plain TEST does its own reset and close. The Config fixture would not serve here: it would
    // point XDG_CONFIG_HOME at a new folder, and the first process's values would not be found.
    main_Settings = ConfigSettings{};
    ASSERT_TRUE(config_Open());
    main_ConfigReadGame();
    EXPECT_EQ(main_Settings.laps, 7u);
    EXPECT_FLOAT_EQ(main_Settings.balance, -0.5f);
    EXPECT_STREQ(main_Settings.playerName, "Second Run");
    EXPECT_EQ(main_Settings.viewMode, 7);
    config_Close();
}

} // namespace
