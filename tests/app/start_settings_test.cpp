// What the real vrax2 makes of what a player keeps that it cannot use as it
// stands: a display size no screen offers (a settings file from a larger
// screen), a damaged settings file, and a refused replay under a display
// whose message box cannot be drawn. The game starts, or ends saying why,
// on stderr and in the log; the player's own choices are kept.
#include "frontend/file_notices.h"
#include "support/game_run_fixture.h"
#include "support/virtual_display.h"
#include "support/watched_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>

namespace fs = std::filesystem;

namespace {

class StartSettings : public GameFolderTest {
protected:
    fs::path settingsFile() const { return m_config / "vrax2" / "settings.txt"; }
    std::string said() const { return readText(m_game / "stdout.txt"); }

    // Starts the game, lets it show the main menu (and its notices, which
    // the menu trace names), then closes it; its exit status.
    int startToTheMenu(const fs::path& trace)
    {
        ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
        fs::remove(trace);
        fs::remove(log());
        GameProcess game;
        if (!game.start(m_game.path(), {"-nointro"}))
            return -1;
        const bool shown = game.waitForText(log(), "Main menu shown", kGameGuardMs) &&
                           game.waitForText(trace, "enter Main", kGameGuardMs);
        game.signal(SIGTERM);
        const int status = game.wait(kGameGuardMs);
        return shown ? status : -1;
    }
};

// A size kept from a larger screen, or one no screen has: the game starts
// at the largest mode that fits in it (headless, no screen bounds it), or
// the least for a side of 0, says so on stderr and in the log (a size no
// screen can have is refused as such, and told over the main menu in a
// notice naming the settings file), and the settings keep the player's
// number, all of it, for the screen it was chosen on.
TEST_F(StartSettings, ADisplaySizeNoModeComesNearStartsAtTheLargestThatFitsAndIsKept)
{
    const std::string offered = " of the settings is not one this screen offers: ";
    const std::string none = " of the settings is no size a screen can have (a side of 1 to 65535 pixels): ";
    struct Case {
        uint32_t width, height;
        const char* used;
        const std::string& why;
    } cases[] = {
        {1920, 1080, "1280x1024", offered},
        {3840, 2160, "1600x1200", offered},
        {65535, 1080, "1280x1024", offered},
        {100000, 100000, "1600x1200", none},
        {0, 0, "640x480", none},
        {1024, 0, "800x600", none},
    };
    const fs::path trace = m_game / "trace.txt";
    for (const Case& c : cases) {
        const std::string asked = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(asked);
        setSetting("GfxDisplayWidth", c.width);
        setSetting("GfxDisplayHeight", c.height);
        ASSERT_EQ(startToTheMenu(trace), 0) << said() << readText(log());
        const std::string told = "The display size " + asked + c.why + c.used + " is used, and the settings keep " + asked;
        EXPECT_NE(said().find("vrax2: " + told + "\n"), std::string::npos) << said();
        EXPECT_NE(readText(log()).find(told), std::string::npos);
        // Only the size refused is the settings' fault, told where the
        // player looks; one from a larger screen is the player's choice.
        const std::string notice = "dialog open GameMessageDialog \"" + std::string(FE_REFUSED_TITLE) + "\"";
        const std::string shown = readText(trace);
        if (&c.why == &none)
            EXPECT_NE(shown.find(notice + " \"" +
                                 fe_RefusedText({"The display size " + asked + c.why + c.used + " is used.", asked,
                                                 settingsFile().string()}) +
                                 "\""),
                      std::string::npos)
                << shown;
        else
            EXPECT_EQ(shown.find(notice), std::string::npos) << shown;
        ASSERT_TRUE(config_Open());
        EXPECT_EQ(config_GetDword("GfxDisplayWidth", 0), c.width);
        EXPECT_EQ(config_GetDword("GfxDisplayHeight", 0), c.height);
        config_Close();
    }
}

// On a screen smaller than the settings' size (a desktop's settings on a
// smaller laptop), whether a mode comes near that size or none does, the
// game takes the largest mode that fits on the screen: its window lies
// whole on it. The player is told as of a refused size, on stderr, in the
// log and in the notice over the main menu that names the settings file,
// which the window shows whole; the settings keep the size as written.
TEST_F(StartSettings, OnASmallerScreenALargerSizeGivesWayToTheLargestThatFitsAndIsTold)
{
    ASSERT_TRUE(VirtualDisplay::toolsAvailable()) << "scripts/deps installs xvfb, xdotool and imagemagick";
    struct Case {
        int screenWidth, screenHeight;
        uint32_t width, height;
        const char* used;
    } cases[] = {
        {640, 480, 1024, 768, "640x480"},    // a mode of the list
        {1024, 768, 1280, 1024, "1024x768"}, // a mode of the list
        {1024, 768, 1920, 1080, "1024x768"}, // no mode near it
    };
    for (const Case& c : cases) {
        const std::string screen = std::to_string(c.screenWidth) + "x" + std::to_string(c.screenHeight);
        const std::string asked = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(asked + " on " + screen);
        VirtualDisplay display(c.screenWidth, c.screenHeight);
        ASSERT_TRUE(display.up()) << display.failure();
        ScopedEnv x("DISPLAY", display.name().c_str());
        ScopedEnv video("SDL_VIDEODRIVER", "x11");
        ScopedEnv leaks("ASAN_OPTIONS", "detect_leaks=0");
        const fs::path trace = m_game / ("trace-" + screen + ".txt");
        const fs::path pictures = m_game / ("screens-" + asked);
        fs::create_directories(pictures);
        ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
        ScopedEnv screenPictures("VRAX2_SCREEN_PICTURES", (pictures / "screen0000.tga").c_str());
        setSetting("GfxDisplayWidth", c.width);
        setSetting("GfxDisplayHeight", c.height);
        fs::remove(log());
        const fs::path out = m_game / "out.txt", err = m_game / "err.txt";
        WatchedProgram game;
        ASSERT_TRUE(game.start({(m_game / "vrax2").string(), "-nointro"}, out, err));
        const std::string window = display.window("VRAX 2", game);
        ASSERT_FALSE(window.empty()) << display.failure();
        const std::string what = "The display size " + asked + " of the settings is larger than this screen (" +
                                 screen + "): " + c.used + " is used";
        const std::string notice = fe_RefusedText({what + ".", asked, settingsFile().string()});
        ASSERT_TRUE(game.waitForText(trace, "dialog open GameMessageDialog \"" + std::string(FE_REFUSED_TITLE) +
                                                "\" \"" + notice + "\""))
            << readText(trace);
        // The notice's frame, as the game drew it, and the window's picture
        // once that frame is shown.
        fs::path shown;
        ASSERT_TRUE(game.waitUntil(
            pictures,
            [&] {
                for (const auto& entry : fs::directory_iterator(pictures))
                    if (entry.path().extension() == ".txt" &&
                        readText(entry.path()).find("larger than this screen") != std::string::npos) {
                        shown = entry.path();
                        return fs::exists(fs::path(shown).replace_extension(".tga"));
                    }
                return false;
            },
            "the notice's frame"));
        const std::string png = (m_game / ("window-" + asked + "-on-" + screen + ".png")).string();
        EXPECT_TRUE(display.picture(window, png)) << display.failure();
        VirtualDisplay::Geometry at;
        ASSERT_TRUE(display.geometry(window, &at));
        EXPECT_EQ(game.stop(), 0) << game.account();
        EXPECT_NE(readText(err).find("vrax2: " + what + ", and the settings keep " + asked + "\n"), std::string::npos)
            << readText(err);
        EXPECT_NE(readText(log()).find(what), std::string::npos);
        EXPECT_EQ(std::to_string(at.width) + "x" + std::to_string(at.height), c.used);
        EXPECT_GE(at.x, 0);
        EXPECT_GE(at.y, 0);
        EXPECT_LE(at.x + at.width, c.screenWidth);
        EXPECT_LE(at.y + at.height, c.screenHeight);
        ASSERT_TRUE(config_Open());
        EXPECT_EQ(config_GetDword("GfxDisplayWidth", 0), c.width);
        EXPECT_EQ(config_GetDword("GfxDisplayHeight", 0), c.height);
        config_Close();
    }
}

// A damaged settings file: told on stderr and in the log with the copy it
// was kept as and its first bad line, told over the main menu once, every
// other line of it read (the laps after the bad line among them); a second
// damaged file goes to a copy of its own, the first kept as it was.
TEST_F(StartSettings, ADamagedSettingsFileIsToldKeptAsideAndReadPastItsBadLine)
{
    const std::string sample = readText(settingsFile());
    const std::string header = "[Software\\Quorrant\\VRAX 2\\Configurations\\Default]\n";
    const size_t at = sample.find(header);
    ASSERT_NE(at, std::string::npos) << sample;
    const size_t firstValue = at + header.size();
    const size_t badLine = size_t(std::count(sample.begin(), sample.begin() + long(firstValue), '\n')) + 1;
    const std::string damaged[] = {
        sample.substr(0, firstValue) + "\"UnitPower\"=HP\n\"GameNLaps\"=dword:7\n" + sample.substr(firstValue),
        sample.substr(0, firstValue) + "\"GameNLaps\"=dword:\n\"GameNOpponents\"=dword:5\n" + sample.substr(firstValue),
    };
    const char* firstBad[] = {"\"UnitPower\"=HP, expected '\"'", "\"GameNLaps\"=dword:, expected a number"};
    const fs::path trace = m_game / "trace.txt";
    const std::string file = settingsFile().string();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        m_config.write("vrax2/settings.txt", damaged[run]);
        ASSERT_EQ(startToTheMenu(trace), 0) << said() << readText(log());
        const std::string copy = file + (run ? ".corrupt.1" : ".corrupt");
        const std::string told = "Settings file '" + file + "' is damaged at line " + std::to_string(badLine) + " (" +
                                 firstBad[run] + "): kept as '" + copy + "', and every other line of it read";
        EXPECT_NE(said().find("vrax2: " + told + "\n"), std::string::npos) << said();
        EXPECT_NE(readText(log()).find(told), std::string::npos) << readText(log());
        // The notice names the file whole (over lines where one does not
        // hold it), and the copy beside it by its name.
        const std::string notice = "dialog open GameMessageDialog \"File kept aside\" \"Settings damaged at line " +
                                   std::to_string(badLine) + ",\nevery other setting read.\n";
        const std::string text = readText(trace);
        const size_t opened = text.find(notice);
        ASSERT_NE(opened, std::string::npos) << text;
        std::string joined = text.substr(opened + notice.size());
        std::erase(joined, '\n');
        EXPECT_TRUE(joined.starts_with(file) || joined.starts_with("The file " + file)) << text;
        EXPECT_NE(text.find(std::string("\nis kept as settings.txt.corrupt") + (run ? ".1" : "") +
                                "\nand not used again.\"",
                            opened),
                  std::string::npos)
            << text;
        EXPECT_EQ(readText(copy), damaged[run]);
        ASSERT_TRUE(config_Open());
        if (run == 0)
            EXPECT_EQ(config_GetDword("GameNLaps", 0), 7u) << "the line after the bad one is read";
        else
            EXPECT_EQ(config_GetDword("GameNOpponents", 0), 5u) << "the line after the bad one is read";
        config_Close();
    }
    EXPECT_EQ(readText(file + ".corrupt"), damaged[0]) << "the first copy is kept as it was";
    // Told once: a start on the mended file has nothing to tell.
    ASSERT_EQ(startToTheMenu(trace), 0) << said();
    EXPECT_EQ(readText(trace).find("File kept aside"), std::string::npos) << readText(trace);
    EXPECT_EQ(said().find("damaged"), std::string::npos) << said();
}

// A refused replay under a display whose X server has none of the fonts a
// message box draws with: the reason is on stderr, and so is why the box
// did not show. (Where it does show, it is answered, and the reason is on
// stderr all the same.)
TEST_F(StartSettings, ARefusedReplayUnderADisplayIsToldOnStderr)
{
    ASSERT_TRUE(VirtualDisplay::toolsAvailable()) << "scripts/deps installs xvfb, xdotool and imagemagick";
    VirtualDisplay display;
    ASSERT_TRUE(display.up()) << display.failure();
    ScopedEnv x("DISPLAY", display.name().c_str());
    ScopedEnv video("SDL_VIDEODRIVER", "x11");
    // The X libraries that SDL loads and unloads again leave blocks behind
    // whose library can no longer be named at exit.
    ScopedEnv leaks("ASAN_OPTIONS", "detect_leaks=0");
    m_game.write("notes.txt", std::string("not a replay\n"));
    const fs::path out = m_game / "out.txt", err = m_game / "err.txt";
    WatchedProgram game;
    ASSERT_TRUE(game.start({(m_game / "vrax2").string(), "-nointro", "-replay", "notes.txt"}, out, err));
    const std::string reason = "Error!: Couldn't play the replay 'notes.txt': Not a replay file";
    ASSERT_TRUE(game.waitForText(err, reason));
    // The box blocks until it is answered where it can be drawn.
    const std::string box = display.window("Error!", game);
    if (!box.empty())
        display.key("Return");
    EXPECT_EQ(game.wait(), 1) << game.account();
    const std::string text = readText(err);
    if (box.empty())
        EXPECT_NE(text.find("The message box could not be shown: "), std::string::npos) << text;
}

} // namespace
