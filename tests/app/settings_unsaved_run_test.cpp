// What the real vrax2 tells of a good settings file it cannot write: a
// read-only folder, a full disk. The start says the folder takes no save, a
// change made in the menu is told when its save fails (a notice over the
// menu and stderr, with the file whole and the system's reason), the change
// stays for the run, and the player's file is left as it was.
#include "frontend/file_notices.h"
#include "frontend/game_dialog.h"
#include "frontend/main_menu_sample.h"
#include "support/game_run_fixture.h"
#include "support/read_only_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kSettle = 20; // frames for a page to come and settle
enum : uint32_t { UNSAVED_RACE_PAGE = 2 };

// Closes the start's notice, then on the race page sets the damage one down
// and goes back to the title page, which saves it.
InputScript changeTheDamage()
{
    InputScript s;
    // The notice sits in the middle of the 640 x 480 screen.
    const GameDialogLayout notice = fe_DialogLayout(GAMEDIALOG_NOTICE);
    const GameDialogRect& ok = notice.buttons[0].rect;
    s.idle(kSettle)
        .moveHome()
        .pressAt((640.0f - notice.width) / 2.0f + ok.x + ok.width / 2.0f,
                 (480.0f - notice.height) / 2.0f + ok.y + ok.height / 2.0f)
        .idle(kSettle);
    float x = 0.0f, y = 0.0f;
    fe_SampleMainPageCentre(UNSAVED_RACE_PAGE, &x, &y);
    s.moveHome().pressAt(x, y).idle(kSettle);
    damageOneDown(s);
    s.press(SCRIPT_KEY_ESCAPE).idle(kSettle);
    return s;
}

class SettingsUnsavedRun : public GameFolderTest {};

// Each case's settings lie where a player's may: under a folder named with
// a letter of two bytes, and at the end of a path of 70 characters or more
// (a notice's line holds 48). Both are named whole.
TEST_F(SettingsUnsavedRun, AChangeThatCannotBeSavedIsToldInTheMenuAndOnStderr)
{
    struct Case {
        const char* what;
        std::string home; // XDG_CONFIG_HOME, under the test's folder
        bool readOnly;
        const char* fault; // VRAX2_SETTINGS_WRITE_FAULT: the disk full
        std::string why;
    } cases[] = {
        // Root passes a folder's mode: the folder is made immutable, which
        // refuses root too (support/read_only_folder.h).
        {"a read-only folder", (m_config / "Jos\xC3\xA9").string(), true, nullptr,
         geteuid() == 0 ? "Operation not permitted" : "Permission denied"},
        {"a full disk", (m_config / "a-home-folder-named-at-length").string(), false, "ENOSPC",
         "No space left on device"},
    };
    // The second path long enough wherever the build folder lies.
    while (cases[1].home.size() + std::string("/vrax2/settings.txt").size() < 70)
        cases[1].home += "-longer";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(c.home);
        ScopedEnv home("XDG_CONFIG_HOME", c.home.c_str());
        ASSERT_TRUE(writeSampleSettings(m_game.path()));
        const fs::path folder = fs::path(c.home) / "vrax2";
        const std::string file = (folder / "settings.txt").string();
        const std::string before = readText(file);
        m_game.write("unsaved.rec", changeTheDamage().bytes());
        const fs::path trace = m_game / "trace.txt";
        fs::remove(trace);
        ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
        ScopedEnv fault("VRAX2_SETTINGS_WRITE_FAULT", c.fault);
        {
            std::unique_ptr<ReadOnlyFolder> locked;
            if (c.readOnly) {
                locked = std::make_unique<ReadOnlyFolder>(folder);
                ASSERT_TRUE(locked->holds()) << "no way to make a folder read-only here";
            }
            GameProcess game;
            ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-script", "unsaved.rec"}));
            const bool told = game.waitForText(trace, "A change was not saved", kGameGuardMs);
            game.signal(SIGTERM);
            ASSERT_EQ(game.wait(kGameGuardMs), 0) << readText(m_game / "stdout.txt");
            ASSERT_TRUE(told) << readText(trace);
        }
        const std::string said = readText(m_game / "stdout.txt");
        EXPECT_NE(said.find("vrax2: Settings file '" + file + "' cannot be written: " + c.why +
                            ": changes to the settings stay for this run only\n"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("vrax2: A change of the settings could not be saved in '" + file + "': " + c.why +
                            ": the changes stay for this run only\n"),
                  std::string::npos)
            << said;
        // Over the menu: the start's notice, then, once a page is left with
        // the run's settings not those of the file, the change's. The file
        // whole in each, its line breaks taken out.
        const std::string shown = readText(trace);
        const std::string title = "dialog open GameMessageDialog \"" + std::string(FE_UNSAVED_TITLE) + "\" \"";
        const size_t atStart = shown.find(title + "The settings folder takes no save:\n" + c.why + ".\n");
        const size_t left = shown.find("page RaceGroup\n");
        const size_t changed = shown.find(title + "A change was not saved:");
        EXPECT_NE(atStart, std::string::npos) << shown;
        EXPECT_NE(left, std::string::npos) << shown;
        EXPECT_NE(changed, std::string::npos) << shown;
        EXPECT_LT(atStart, left) << shown;
        EXPECT_LT(left, changed) << shown;
        EXPECT_EQ(shown.find(title, changed + 1), std::string::npos) << "told once: " << shown;
        size_t letters = 0;
        for (const char b : file)
            letters += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
        const std::string named = (letters + 9 <= FE_NOTICE_LINE_CHARS ? "The file " : "") + file;
        ASSERT_NE(changed, std::string::npos);
        std::string joined = shown.substr(changed + title.size());
        std::erase(joined, '\n');
        EXPECT_TRUE(joined.starts_with("A change was not saved:" + c.why + "." + named) ||
                    joined.starts_with("A change was not saved: " + c.why + "." + named))
            << shown;
        EXPECT_NE(joined.find(file + "is not written; changes stay for this run only.\""), std::string::npos) << shown;
        EXPECT_TRUE(readText(file) == before) << "the player's file as it was";
        fs::remove_all(c.home);
    }
}

} // namespace
