// The network game as a player reaches it, every program the real one: the
// main menu's Multiplayer hands over to the lobby, whose "Host a LAN game"
// (clicked on a virtual X display, as a person would) starts a vrax2server
// of its own and the game on it; a second game joins by address; both pass
// the multiplayer screen, race a lap and get the results. Then the lobby's
// game dies as a crash ends it, without a word to anyone: the lobby says so
// atop its dialog with where the game's log is, and the server frees its
// place once its link has been silent for its time-out, and says so.
// Stopped, the second game says goodbye and the lobby ends with its server.
#include "shell/config.h"
#include "support/game_run_fixture.h"
#include "support/input_recording.h"
#include "support/loopback_server.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/virtual_display.h"
#include "support/watched_program.h"

#include <csignal>
#include <string>

namespace fs = std::filesystem;

namespace {

// Where the lobby's dialog puts its Host a LAN game button, in its window
// of 800x480, and the line above its list.
constexpr int kHostX = 318, kHostY = 316;
constexpr int kNoticeWidth = 780, kNoticeHeight = 40;

class NetworkRoad : public GameFolderTest {
protected:
    // A player's settings (in the settings folder XDG_CONFIG_HOME names
    // now): its name, one-lap races drawn on one raster thread.
    static void playerSettings(const fs::path& game, const char* name)
    {
        ASSERT_TRUE(writeSampleSettings(game));
        ASSERT_TRUE(config_Open());
        config_SetString("PlayerName", name);
        config_SetDword("GameNLaps", 1);
        config_SetDword("GfxRasterThreads", 1);
        config_Close();
    }

    TempDir m_secondGame, m_secondConfig;
};

TEST_F(NetworkRoad, FromTheMainMenuTheLobbyHostsTwoGamesRaceToTheResultsAndACrashIsToldAndItsPlaceFreed)
{
    ASSERT_TRUE(VirtualDisplay::toolsAvailable()) << "scripts/deps installs xvfb, xdotool and imagemagick";
    VirtualDisplay display;
    ASSERT_TRUE(display.up()) << display.failure();
    const fs::path host = m_game.path(), joiner = m_secondGame.path();
    for (const char* program : {"vrax2lobby", "vrax2server"})
        fs::copy_file(fs::path(VRAX_BIN_DIR) / program, host / program);
    // The lobby browses only where nobody answers (never the LAN, where
    // other tests' servers may be), and hosts on a port of the test's own.
    const uint16_t port = loopbackFreePort();
    const std::string address = "127.0.0.1:" + std::to_string(port);
    playerSettings(host, "First");
    ASSERT_TRUE(config_Open());
    config_SetString("LobbyBrowse", ("127.0.0.1:" + std::to_string(loopbackFreePort())).c_str());
    config_SetDword("LobbyHostPort", port);
    config_Close();
    ASSERT_TRUE(makeGameFolder(joiner));
    {
        ScopedEnv config("XDG_CONFIG_HOME", m_secondConfig.str().c_str());
        playerSettings(joiner, "Second");
    }

    // The game, the lobby it hands over to and the game the lobby starts
    // share one environment, and write their output and traces to the
    // first game's folder.
    ScopedEnv video("SDL_VIDEODRIVER", "x11");
    ScopedEnv x("DISPLAY", display.name().c_str());
    // The X libraries that SDL loads and unloads again leave blocks behind
    // whose library can no longer be named at exit.
    ScopedEnv leaks("ASAN_OPTIONS", "detect_leaks=0");
    // As in the other network games: frames of 200 ms keep a loaded
    // machine's race near the wall clock, and the computer drives.
    ScopedEnv frames("VRAX2_FIXED_FRAME_MS", "200");
    ScopedEnv computer("VRAX2_COMPUTER_DRIVES_HUMAN", "1");
    const fs::path menu = host / "menu.txt", out = host / "stdout.txt", log = host / "VRAX2000.LOG";
    ScopedEnv menuTrace("VRAX2_MENU_TRACE", menu.c_str());
    ScopedEnv netTrace("VRAX2_NET_TRACE", (host / "net.txt").c_str());

    // The main menu's Multiplayer: the game closes and its lobby, handed
    // over to this process as the game ends, shows its dialog.
    OrphanAdoption adoption(host);
    WatchedProgram lobby;
    {
        InputScript script;
        script.idle(5);
        pressFunction(script, 5).idle(20);
        m_game.write("multi.rec", script.bytes());
        GameProcess game;
        ASSERT_TRUE(game.start(host, {"-nointro", "-script", "multi.rec"}));
        ASSERT_EQ(game.wait(kGameGuardMs), 0) << readText(out);
    }
    ASSERT_TRUE(lobby.adopt(host / "vrax2lobby", out, out)) << readText(out);
    const std::string title = "VRAX 2 network game";
    const std::string window = display.window(title, lobby);
    ASSERT_FALSE(window.empty()) << display.failure();
    ASSERT_TRUE(lobby.waitForText(menu, "lobby dialog: No game server answered.\n"));
    const std::string before = (host / "before.png").string();
    ASSERT_TRUE(display.drawnPicture(window, before, lobby)) << display.failure();

    // Host a LAN game: the lobby's server on the test's port, its game on it.
    ASSERT_TRUE(display.click(window, kHostX, kHostY));
    ASSERT_TRUE(lobby.waitForText(out, "joining " + address + " as First"));
    ASSERT_TRUE(lobby.waitForText(out, "at most 8 players"));
    // A second game joins by address, headless.
    GameProcess second;
    {
        ScopedEnv config("XDG_CONFIG_HOME", m_secondConfig.str().c_str());
        ScopedEnv headless("SDL_VIDEODRIVER", "dummy");
        ScopedEnv secondMenu("VRAX2_MENU_TRACE", (joiner / "menu.txt").c_str());
        ScopedEnv secondNet("VRAX2_NET_TRACE", (joiner / "net.txt").c_str());
        ASSERT_TRUE(second.start(joiner, {"-nointro", "-address", address}));
    }

    // Both pass the multiplayer screen, race and get the results.
    for (const fs::path& game : {host, joiner})
        ASSERT_TRUE(lobby.waitForText(game / "menu.txt", "multi done\n")) << readText(game / "VRAX2000.LOG");
    ASSERT_TRUE(lobby.waitForText(out, "Game server: race 1, 2 players"));
    ASSERT_TRUE(lobby.waitForText(out, "Game server: race 1 over, results sent"));
    for (const fs::path& game : {host, joiner})
        ASSERT_TRUE(lobby.waitForText(game / "VRAX2000.LOG", "Race results received")) << readText(out);
    const std::string hostLog = readText(log);
    EXPECT_NE(hostLog.find("-address " + address + " -lobby"), std::string::npos) << hostLog;
    EXPECT_NE(hostLog.find("Multiplayer system connected to gameserver: " + address), std::string::npos) << hostLog;
    for (const char* name : {"First", "Second"})
        EXPECT_NE(readText(out).find(std::string("Game server: ") + name + " lap 1 at "), std::string::npos)
            << readText(out);

    // The lobby's game dies without a word, as a crash ends it.
    const int game = runningProgram(host / "vrax2", lobby.pid());
    ASSERT_GT(game, 0);
    ::kill(game, SIGKILL);
    // The lobby says so atop its dialog, and where the game's log is.
    const std::string told = "The game ended abnormally (signal 9, ";
    ASSERT_TRUE(lobby.waitForText(menu, "lobby dialog: " + told));
    const std::string trace = readText(menu);
    const size_t at = trace.find("lobby dialog: " + told);
    // Its second line names the log.
    const std::string where = "\nWhat it did last is in its log: ";
    const size_t logAt = trace.find(where, at);
    ASSERT_NE(logAt, std::string::npos) << trace;
    const size_t pathAt = logAt + where.size();
    const std::string path = trace.substr(pathAt, trace.find('\n', pathAt) - pathAt);
    std::error_code error;
    EXPECT_TRUE(fs::equivalent(path, log, error)) << trace;
    EXPECT_NE(readText(out).find("vrax2lobby: " + told), std::string::npos) << readText(out);
    const std::string after = (host / "after.png").string();
    ASSERT_TRUE(display.drawnPicture(window, after, lobby)) << display.failure();
    EXPECT_NE(display.meanLevel(before, 0, 0, kNoticeWidth, kNoticeHeight),
              display.meanLevel(after, 0, 0, kNoticeWidth, kNoticeHeight))
        << "the line atop the dialog is as it was";
    // The server frees its place once its link has been silent its time.
    ASSERT_TRUE(lobby.waitForText(out, "Game server: First left: its link was silent for "));

    // Stopped, the second game says goodbye; the lobby ends with its server.
    EXPECT_TRUE(second.signal(SIGTERM));
    EXPECT_EQ(second.wait(kGameGuardMs), 0);
    EXPECT_TRUE(lobby.waitForText(out, "Game server: Second left: its game said goodbye"));
    EXPECT_EQ(lobby.stop(), 0) << lobby.account();
    EXPECT_NE(readText(out).find("vrax2server: stopped"), std::string::npos) << readText(out);
}

} // namespace
