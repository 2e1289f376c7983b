// What the real vrax2 makes of a settings file it cannot use as it stands.
// A damaged one keeps its good lines from the first moment: a game cut off
// right after its menu came starts next time on them, not on the defaults.
// An empty one is told like a damaged one. One it cannot set aside (a
// read-only folder), one too large, or a folder in its place stops nothing:
// the game starts on what it could read or on the defaults, says so on
// stderr and over the menu, and leaves the player's file as it is.
#include "frontend/file_notices.h"
#include "support/game_run_fixture.h"
#include "support/read_only_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

const char kHeader[] = "[Software\\Quorrant\\VRAX 2\\Configurations\\Default]\n";

class SettingsDamageRun : public GameFolderTest {
protected:
    fs::path folder() const { return m_config / "vrax2"; }
    fs::path settingsFile() const { return folder() / "settings.txt"; }
    fs::path trace() const { return m_game / "trace.txt"; }
    std::string said() const { return readText(m_game / "stdout.txt"); }

    // Starts the game and, once its main menu is entered (the menu trace
    // says so: the log may be off), ends it with the signal; the exit
    // status, -1 when the menu never came.
    int startToTheMenu(int signal)
    {
        ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace().c_str());
        fs::remove(trace());
        fs::remove(log());
        GameProcess game;
        if (!game.start(m_game.path(), {"-nointro"}))
            return -1;
        const bool shown = game.waitForText(trace(), "enter Main", kGameGuardMs);
        game.signal(signal);
        const int status = game.wait(kGameGuardMs);
        return shown ? status : -1;
    }

    // The sample settings with the line inserted as the first of the
    // configuration's values.
    std::string sampleWith(const std::string& line) const
    {
        const std::string sample = readText(settingsFile());
        const size_t at = sample.find(kHeader);
        EXPECT_NE(at, std::string::npos) << sample;
        const size_t first = at + sizeof kHeader - 1;
        return sample.substr(0, first) + line + sample.substr(first);
    }
    // The number of the line the inserted one became.
    size_t lineOfInserted() const
    {
        const std::string sample = readText(settingsFile());
        const size_t first = sample.find(kHeader) + sizeof kHeader - 1;
        return size_t(std::count(sample.begin(), sample.begin() + long(first), '\n')) + 1;
    }
};

// A damaged file, the game closed or cut off as soon as its menu shows: the
// good lines are the settings file already ("Log" on, the sound device, the
// laps), and the next start runs on them with nothing more to tell.
TEST_F(SettingsDamageRun, ADamagedFilesGoodLinesOutliveAQuitRightAfterTheMenu)
{
    struct Case {
        const char* what;
        int signal;
        int status;
    } cases[] = {
        {"closed", SIGTERM, 0},
        {"cut off", SIGKILL, 128 + SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder());
        ASSERT_TRUE(writeSampleSettings(m_game.path()));
        ASSERT_TRUE(config_Open());
        config_SetString("SoundDevice", "Direct Sound");
        config_SetDword("GameNLaps", 7);
        config_Close();
        const size_t badLine = lineOfInserted();
        const std::string damaged = sampleWith("not a setting\n");
        m_config.write("vrax2/settings.txt", damaged);

        ASSERT_EQ(startToTheMenu(c.signal), c.status) << said();
        EXPECT_NE(said().find("is damaged at line " + std::to_string(badLine) + " (not a setting, expected '\"')"),
                  std::string::npos)
            << said();
        EXPECT_EQ(readText(settingsFile().string() + ".corrupt"), damaged);
        const std::string kept = readText(settingsFile());
        EXPECT_NE(kept.find("\"Log\"=dword:1\n"), std::string::npos) << kept;
        EXPECT_NE(kept.find("\"SoundDevice\"=\"Direct Sound\"\n"), std::string::npos) << kept;
        EXPECT_NE(kept.find("\"GameNLaps\"=dword:7\n"), std::string::npos) << kept;
        EXPECT_EQ(kept.find("not a setting"), std::string::npos) << kept;

        // The next start: the log is on (its switch was a good line), the
        // values are the player's, and there is nothing to tell.
        ASSERT_EQ(startToTheMenu(SIGTERM), 0) << said();
        EXPECT_TRUE(fs::exists(log())) << "\"Log\"=1 kept";
        EXPECT_EQ(said().find("Settings file"), std::string::npos) << said();
        EXPECT_EQ(readText(trace()).find("GameMessageDialog"), std::string::npos) << readText(trace());
        ASSERT_TRUE(config_Open());
        EXPECT_STREQ(config_GetString("SoundDevice", ""), "Direct Sound");
        EXPECT_EQ(config_GetDword("GameNLaps", 0), 7u);
        EXPECT_EQ(config_GetDword("Log", 0), 1u);
        config_Close();
    }
}

// A file the game cannot use as it stands: each is told on stderr and in a
// notice over the menu, and the game starts; an empty one is kept aside and
// the defaults written in its place, the others are left exactly as they
// are. "Log" on in each file tells which the game ran on: the log is written
// on a damaged file's good lines, not on the defaults.
TEST_F(SettingsDamageRun, AFileTheGameCannotUseIsToldAndTheGameStarts)
{
    const std::string file = settingsFile().string();
    const size_t badLine = lineOfInserted();
    const std::string damaged = sampleWith("not a setting\n");
    const std::string big = std::string(kHeader) + "\"Log\"=dword:1\n" + std::string(17u << 20, ';');
    struct Case {
        const char* what;
        std::function<void()> make;
        bool readOnly;
        std::string said;   // on stderr
        std::string notice; // the notice's title and text, as the file's notice gives it
        bool keptAside;     // moved to settings.txt.corrupt, the defaults in its place
        bool logged;        // ran on the file's "Log" = 1
    };
    // The notice names the file whole, over lines where one does not hold it.
    const auto notice = [&](const char* title, const char* reason, const char* backup) {
        return "\"" + std::string(title) + "\" \"" + fe_KeptAsideText({reason, file, backup}) + "\"";
    };
    const std::string damagedReason =
        "Settings damaged at line " + std::to_string(badLine) + ", every other setting read";
    const Case cases[] = {
        {"damaged, in a read-only folder", [&] { m_config.write("vrax2/settings.txt", damaged); }, true,
         "Settings file '" + file + "' is damaged at line " + std::to_string(badLine) +
             " (not a setting, expected '\"') and could not be moved aside: ",
         notice(FE_LEFT_ALONE_TITLE, damagedReason.c_str(), ""), false, true},
        {"17 MiB", [&] { m_config.write("vrax2/settings.txt", big); }, false,
         "Settings file '" + file + "' is larger than 16 MB: left as it is, the game runs on the defaults and saves "
                                    "no change\n",
         notice(FE_LEFT_ALONE_TITLE, "Settings file too large, the defaults used", ""), false, false},
        {"a folder", [&] { fs::create_directories(settingsFile() / "mine"); }, false,
         "Settings file '" + file + "' is a folder, not a file: left as it is, the game runs on the defaults and "
                                    "saves no change\n",
         notice(FE_LEFT_ALONE_TITLE, "Settings file is a folder, the defaults used", ""), false, false},
        {"empty", [&] { m_config.write("vrax2/settings.txt", std::string()); }, false,
         "Settings file '" + file + "' is empty: kept as '" + file + ".corrupt', and the defaults used\n",
         notice(FE_KEPT_ASIDE_TITLE, "Settings file empty, the defaults used", "settings.txt.corrupt"), true, false},
        {"a comment alone", [&] { m_config.write("vrax2/settings.txt", std::string(";\n")); }, false,
         "Settings file '" + file + "' is empty: kept as '" + file + ".corrupt', and the defaults used\n",
         notice(FE_KEPT_ASIDE_TITLE, "Settings file empty, the defaults used", "settings.txt.corrupt"), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder());
        fs::create_directories(folder());
        c.make();
        const bool isFolder = fs::is_directory(settingsFile());
        const std::string before = isFolder ? std::string() : readText(settingsFile());
        {
            std::unique_ptr<ReadOnlyFolder> locked;
            if (c.readOnly) {
                locked = std::make_unique<ReadOnlyFolder>(folder());
                ASSERT_TRUE(locked->holds()) << "no way to make a folder read-only here";
            }
            ASSERT_EQ(startToTheMenu(SIGTERM), 0) << said();
        }
        EXPECT_NE(said().find("vrax2: " + c.said), std::string::npos) << said();
        const std::string shown = readText(trace());
        EXPECT_NE(shown.find("dialog open GameMessageDialog " + c.notice + "\n"), std::string::npos) << shown;
        // The path whole, its line breaks taken out.
        std::string joined = shown;
        std::erase(joined, '\n');
        EXPECT_NE(joined.find(file), std::string::npos) << shown;
        EXPECT_EQ(fs::exists(log()), c.logged);
        if (c.keptAside) {
            EXPECT_EQ(readText(file + ".corrupt"), before);
            const std::string now = readText(settingsFile());
            EXPECT_NE(now.find("\"Log\"=dword:0\n"), std::string::npos) << now;
            continue;
        }
        EXPECT_FALSE(fs::exists(file + ".corrupt"));
        if (isFolder) {
            EXPECT_TRUE(fs::is_directory(settingsFile() / "mine"));
        } else {
            EXPECT_EQ(fs::file_size(settingsFile()), before.size());
            EXPECT_TRUE(readText(settingsFile()) == before) << "left byte for byte as it was";
        }
    }
}

// The notice names the file as the player types it, whole, in characters
// any menu font has (a "~" is not among them); a line holds a path beside
// "The file", a longer one alone, and one longer still is named by its name
// (stderr and the log name it whole).
TEST(SettingsNotice, NamesTheFileWholeWhereItsLineHoldsIt)
{
    const std::string fits = "/home/ann/.config/vrax2/settings.txt";
    const std::string alone = "/home/annabel-lee/.config/vrax2/settings.txt";
    ASSERT_LE(9 + fits.size(), FE_NOTICE_LINE_CHARS);
    ASSERT_GT(9 + alone.size(), FE_NOTICE_LINE_CHARS);
    ASSERT_LE(alone.size(), FE_NOTICE_LINE_CHARS);
    struct Case {
        KeptAsideNotice notice;
        const char* text;
    } cases[] = {
        {{"Settings damaged at line 4, every other setting read", fits, "settings.txt.corrupt"},
         "Settings damaged at line 4,\nevery other setting read.\nThe file /home/ann/.config/vrax2/settings.txt\n"
         "is kept as settings.txt.corrupt\nand not used again."},
        {{"Settings file too large, the defaults used", alone, ""},
         "Settings file too large,\nthe defaults used.\n/home/annabel-lee/.config/vrax2/settings.txt\n"
         "is left as it is,\nand no change is saved."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fe_KeptAsideText(c.notice), c.text);
}

// A path longer than a line comes whole over as many lines as it takes,
// broken after a '/' where one lies in reach, never inside a letter; a
// letter of several bytes takes one place. The lines put together again are
// the path.
TEST(SettingsNotice, APathLongerThanALineIsBrokenOverLinesWhole)
{
    struct Case {
        const char* what;
        std::string path;
        size_t lineChars;
        std::string lines;
    } cases[] = {
        {"70 characters", "/home/firstname.lastname/games/racing-games/.config/vrax2/settings.txt", 48,
         "/home/firstname.lastname/games/racing-games/\n.config/vrax2/settings.txt"},
        {"fits", "/home/ann/.config/vrax2/settings.txt", 48, "/home/ann/.config/vrax2/settings.txt"},
        {"a name longer than a line", "/a/abcdefghij/x", 6, "/a/abc\ndefghi\nj/x"},
        // "\xC3\xA9" is one letter: a line holds four.
        {"letters of two bytes", "/h/\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9/", 4,
         "/h/\xC3\xA9\n\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\n/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string lines = fe_WrapPath(c.path, c.lineChars);
        EXPECT_EQ(lines, c.lines);
        std::string joined = lines;
        std::erase(joined, '\n');
        EXPECT_EQ(joined, c.path);
    }
}

// Each notice of a file with a long path keeps within the lines a notice
// shows where its other lines can be put together, and names the file whole.
TEST(SettingsNotice, ALongPathIsNamedWholeAndTheNoticeKeepsItsLines)
{
    const std::string path = "/home/firstname.lastname/games/racing-games/.config/vrax2/settings.txt";
    ASSERT_EQ(path.size(), 70u);
    const std::string lines = "/home/firstname.lastname/games/racing-games/\n.config/vrax2/settings.txt";
    const std::string accent = "/home/jos\xC3\xA9/.config/vrax2/settings.txt";
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    } cases[] = {
        {"left as it is", fe_KeptAsideText({"Settings file too large, the defaults used", path, ""}),
         "Settings file too large,\nthe defaults used.\n" + lines + "\nis left as it is, and no change is saved."},
        {"kept aside", fe_KeptAsideText({"Settings file empty, the defaults used", path, "settings.txt.corrupt"}),
         "Settings file empty, the defaults used.\n" + lines + "\nis kept as settings.txt.corrupt\nand not used again."},
        {"a change not saved", fe_UnsavedText({path, "No space left on device", false}),
         "A change was not saved:\nNo space left on device.\n" + lines +
             "\nis not written; changes stay for this run only."},
        {"at the start", fe_UnsavedText({path, "Read-only file system", true}),
         "The settings folder takes no save:\nRead-only file system.\n" + lines +
             "\nis not written; changes stay for this run only."},
        {"a short path with a letter of two bytes", fe_UnsavedText({accent, "Permission denied", true}),
         "The settings folder takes no save:\nPermission denied.\nThe file " + accent +
             "\nis not written; changes stay for this run only."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.text, c.expected);
        EXPECT_LE(std::count(c.text.begin(), c.text.end(), '\n') + 1, long(FE_NOTICE_LINES));
    }
}

} // namespace
