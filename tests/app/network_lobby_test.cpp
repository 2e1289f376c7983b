// The way a player reaches a network game on a real display: two lobbies,
// each on a virtual X display of its own, driven by the mouse and keyboard
// through the X server as a person's would be. One player hosts a LAN game
// from the lobby; the second finds it in the lobby's list, types a name,
// picks the row and joins it; the race starts for both. And the main menu's
// Multiplayer hands over to the lobby with the settings written, and the
// game comes back when the lobby ends.
#include "shell/config.h"
#include "support/game_run_fixture.h"
#include "support/game_server.h"
#include "support/input_recording.h"
#include "support/loopback_server.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/virtual_display.h"
#include "support/watched_program.h"

#include <csignal>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Where the lobby's dialog puts what the test clicks, in its window of
// 800x480 (the dialog is laid out alike on every run).
struct LobbySpot {
    int x, y;
};
constexpr LobbySpot kFirstRow{200, 62};
constexpr LobbySpot kNameField{390, 253};
constexpr LobbySpot kHostButton{318, 316};
// The list box's first row.
constexpr LobbySpot kListCorner{20, 55};
constexpr int kListWidth = 500, kListHeight = 14;

class NetworkLobby : public GameFolderTest {
protected:
    // A player's game folder beside its lobby and the server program, and
    // its settings: its name, one-lap races drawn on one raster thread.
    static bool playerFolder(const fs::path& game, const fs::path& config, const char* name)
    {
        if (!networkPlayerSettings(game, config, name))
            return false;
        std::error_code error;
        for (const char* program : {"vrax2lobby", "vrax2server"})
            fs::copy_file(fs::path(VRAX_BIN_DIR) / program, game / program, fs::copy_options::overwrite_existing,
                          error);
        return !error;
    }
    // Starts the lobby of `game` on the display, its game's traces in the
    // folder.
    static bool startLobby(WatchedProgram& lobby, const fs::path& game, const fs::path& config,
                           const VirtualDisplay& display, const std::vector<std::string>& options)
    {
        ScopedEnv home("XDG_CONFIG_HOME", config.string().c_str());
        ScopedEnv x("DISPLAY", display.name().c_str());
        ScopedEnv net("VRAX2_NET_TRACE", (game / "net.txt").string().c_str());
        std::vector<std::string> argv = {(game / "vrax2lobby").string()};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {"--", "-nointro"});
        return lobby.start(argv, game / "lobby.txt", game / "lobby.err");
    }

    TempDir m_secondGame, m_secondConfig;
};

TEST_F(NetworkLobby, OnADisplayOnePlayerHostsALanGameASecondTypesANameJoinsItsRowAndBothRace)
{
    ASSERT_TRUE(VirtualDisplay::toolsAvailable()) << "scripts/deps installs xvfb, xdotool and imagemagick";
    VirtualDisplay displays[2];
    ASSERT_TRUE(displays[0].up()) << displays[0].failure();
    ASSERT_TRUE(displays[1].up()) << displays[1].failure();
    // Ended before their displays.
    WatchedProgram first, second;
    const fs::path host = m_game.path(), joiner = m_secondGame.path();
    ASSERT_TRUE(playerFolder(host, m_config.path(), "First"));
    // The second player's name is typed into the lobby's empty field.
    ASSERT_TRUE(playerFolder(joiner, m_secondConfig.path(), ""));
    const uint16_t port = loopbackFreePort();
    const std::string address = "127.0.0.1:" + std::to_string(port);
    const std::string title = "VRAX 2 network game";
    ScopedEnv video("SDL_VIDEODRIVER", "x11");
    // The X libraries that SDL loads and unloads again leave blocks behind
    // whose library can no longer be named at exit.
    ScopedEnv leaks("ASAN_OPTIONS", "detect_leaks=0");
    // As in the other network games: frames of 200 ms keep a loaded
    // machine's race near the wall clock, and the computer drives.
    ScopedEnv frames("VRAX2_FIXED_FRAME_MS", "200");
    ScopedEnv computer("VRAX2_COMPUTER_DRIVES_HUMAN", "1");

    // The host's lobby finds nobody, and its list is empty.
    ASSERT_TRUE(startLobby(first, host, m_config.path(), displays[0],
                           {"-browse", address, "-seconds", "1", "-hostport", std::to_string(port)}));
    const std::string hostWindow = displays[0].window(title, first);
    ASSERT_FALSE(hostWindow.empty()) << displays[0].failure();
    const std::string emptyList = (host / "empty.png").string();
    ASSERT_TRUE(displays[0].drawnPicture(hostWindow, emptyList, first)) << displays[0].failure();
    ASSERT_TRUE(displays[0].click(hostWindow, kHostButton.x, kHostButton.y));
    ASSERT_TRUE(first.waitForText(host / "lobby.txt", "joining " + address + " as First"));
    // The server the lobby started says it is up (its log is the lobby's).
    ASSERT_TRUE(first.waitForText(host / "lobby.err", "at most 8 players"));

    // The second lobby lists it; its picture shows the row.
    ASSERT_TRUE(startLobby(second, joiner, m_secondConfig.path(), displays[1], {"-browse", address, "-seconds", "1"}));
    ASSERT_TRUE(second.waitForText(joiner / "lobby.txt", "server " + address + " \"VRAX 2 server\""));
    const std::string joinWindow = displays[1].window(title, second);
    ASSERT_FALSE(joinWindow.empty()) << displays[1].failure();
    const std::string listed = (joiner / "listed.png").string();
    ASSERT_TRUE(displays[1].drawnPicture(joinWindow, listed, second)) << displays[1].failure();
    const double rowLevel = displays[1].meanLevel(listed, kListCorner.x, kListCorner.y, kListWidth, kListHeight);
    const double emptyLevel = displays[0].meanLevel(emptyList, kListCorner.x, kListCorner.y, kListWidth, kListHeight);
    EXPECT_GT(rowLevel, emptyLevel + 0.02) << "the server's row does not show: " << rowLevel << " against "
                                           << emptyLevel << " for the empty list";
    // The name typed, the row picked, Enter.
    ASSERT_TRUE(displays[1].click(joinWindow, kNameField.x, kNameField.y));
    ASSERT_TRUE(displays[1].type("Second"));
    ASSERT_TRUE(displays[1].click(joinWindow, kFirstRow.x, kFirstRow.y));
    ASSERT_TRUE(displays[1].key("Return"));
    ASSERT_TRUE(second.waitForText(joiner / "lobby.txt", "joining " + address + " as Second"));

    // The hosted server starts the race with both, and both cars drive it.
    EXPECT_TRUE(first.waitForText(host / "lobby.err", "Game server: race 1, 2 players"));
    const auto raceOf = [](const WatchedProgram& lobby, const fs::path& game) {
        return lobby.waitUntil(game, [&] { return traceShowsRaceStarted(game / "net.txt"); }, "its race started")
               << readText(game / "VRAX2000.LOG");
    };
    EXPECT_TRUE(raceOf(first, host));
    EXPECT_TRUE(raceOf(second, joiner));
    const std::string server = readText(host / "lobby.err");
    EXPECT_NE(server.find("Game server: First joined"), std::string::npos) << server;
    EXPECT_NE(server.find("Game server: Second joined"), std::string::npos) << server;
    // Stopped, each lobby ends its game, and the host's its server.
    for (WatchedProgram* lobby : {&first, &second})
        EXPECT_EQ(lobby->stop(), 0) << lobby->account();
    EXPECT_NE(readText(host / "lobby.err").find("vrax2server: stopped"), std::string::npos)
        << readText(host / "lobby.err");
}

// The main menu's Multiplayer closes the game and starts the lobby, told
// that the game comes back; the lobby (headless, asking only a loopback
// address where no server answers) finds no game to join and ends, and the
// game starts again on its main menu.
TEST_F(NetworkLobby, MultiplayerHandsOverToTheLobbyAndTheGameComesBackWhenItEnds)
{
    fs::copy_file(fs::path(VRAX_BIN_DIR) / "vrax2lobby", m_game / "vrax2lobby");
    ASSERT_TRUE(config_Open());
    const std::string nobody = "127.0.0.1:" + std::to_string(loopbackFreePort());
    config_SetString("LobbyBrowse", nobody.c_str());
    config_Close();
    const fs::path trace = m_game / "trace.txt";
    ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
    ScopedEnv frames("VRAX2_FIXED_FRAME_MS", "20");
    InputScript script;
    script.idle(5);
    pressFunction(script, 5).idle(20);
    m_game.write("multi.rec", script.bytes());
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-script", "multi.rec"}));
    EXPECT_EQ(game.wait(kGameGuardMs), 0) << readText(m_game / "stdout.txt");
    // The game that comes back opens its main menu again.
    const auto cameBack = [&] {
        const std::string lines = readText(trace);
        const size_t handedOver = lines.find("return Multiplayer 1");
        return handedOver != std::string::npos && lines.find("enter Main", handedOver) != std::string::npos;
    };
    ASSERT_EQ(waitForChange(m_game.path(), cameBack, kGameGuardMs), 1)
        << readText(trace) << readText(m_game / "stdout.txt");
    const std::string said = readText(m_game / "stdout.txt");
    EXPECT_NE(said.find("vrax2lobby: no game server to join"), std::string::npos) << said;
    EXPECT_NE(said.find("game started again"), std::string::npos) << said;
    // The game that came back began a new log; the one before is kept.
    EXPECT_NE(readText(m_game / "VRAX2000.LO$").find("Started the lobby program 'vrax2lobby'"), std::string::npos);
    // Nobody's child: found by its program file, ended by SIGTERM.
    const pid_t again = runningProgram(m_game / "vrax2");
    ASSERT_GT(again, 0);
    const int ended = int(::syscall(SYS_pidfd_open, again, 0));
    ASSERT_GE(ended, 0);
    ::kill(again, SIGTERM);
    EXPECT_EQ(waitForChange(m_game.path(), [] { return false; }, kGameGuardMs, ended), 0);
    ::close(ended);
}

} // namespace
