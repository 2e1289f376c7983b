// The game's window on desktops of the two sizes a player meets: the real
// vrax2 on a virtual display of each, with the sample settings (a 640x480
// mode). Its window lies whole on the desktop and centred, never where the
// smaller loader window had its corner.
#include "support/game_run_fixture.h"
#include "support/virtual_display.h"
#include "support/watched_program.h"

#include <gtest/gtest.h>

#include <string>

namespace fs = std::filesystem;

namespace {

class WindowPlacement : public GameFolderTest {};

TEST_F(WindowPlacement, TheGameWindowIsCentredAndFitsTheDesktop)
{
    ASSERT_TRUE(VirtualDisplay::toolsAvailable()) << "scripts/deps installs xvfb, xdotool and imagemagick";
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{640, 480}, Case{1024, 768}}) {
        const std::string desktop = std::to_string(c.width) + "x" + std::to_string(c.height);
        VirtualDisplay display(c.width, c.height);
        ASSERT_TRUE(display.up()) << display.failure();
        ScopedEnv x("DISPLAY", display.name().c_str());
        ScopedEnv video("SDL_VIDEODRIVER", "x11");
        // The X libraries that SDL loads and unloads again leave blocks
        // behind whose library can no longer be named at exit.
        ScopedEnv leaks("ASAN_OPTIONS", "detect_leaks=0");
        fs::remove(log()); // the last start's
        WatchedProgram game;
        ASSERT_TRUE(game.start({(m_game / "vrax2").string(), "-nointro"}, m_game / ("out" + desktop + ".txt"),
                               m_game / ("err" + desktop + ".txt")))
            << desktop;
        const std::string window = display.window("VRAX 2", game);
        ASSERT_FALSE(window.empty()) << desktop << ": " << display.failure();
        // Placed once the menu is shown: the loader's window came first.
        ASSERT_TRUE(game.waitForText(log(), "Main menu shown")) << desktop;
        VirtualDisplay::Geometry at;
        ASSERT_TRUE(display.geometry(window, &at)) << desktop;
        EXPECT_EQ(at.width, 640) << desktop;
        EXPECT_EQ(at.height, 480) << desktop;
        EXPECT_GE(at.x, 0) << desktop;
        EXPECT_GE(at.y, 0) << desktop;
        EXPECT_LE(at.x + at.width, c.width) << desktop << ": the right edge is off the screen";
        EXPECT_LE(at.y + at.height, c.height) << desktop << ": the lower edge is off the screen";
        EXPECT_EQ(at.x, (c.width - at.width) / 2) << desktop << ": not centred";
        EXPECT_EQ(at.y, (c.height - at.height) / 2) << desktop << ": not centred";
        EXPECT_EQ(game.stop(), 0) << game.account();
    }
}

} // namespace
