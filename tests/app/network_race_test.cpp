// A network game of the real programs on loopback: vrax2server for two
// players and two headless vrax2, each in its own folder with its own
// settings, the computer at the keys. Before the first race the server asks
// each for the car and set-up pages: both show the multiplayer screen, page
// after page, and join again; the server then starts the race with both.
#include "shell/config.h"
#include "support/game_server.h"
#include "support/game_run_fixture.h"
#include "support/loopback_server.h"
#include "support/run_program.h"
#include "support/sample_game.h"

#include <csignal>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class NetworkRace : public GameFolderTest {
protected:
    GameServer m_server;
    TempDir m_secondGame;
    TempDir m_secondConfig;
};

// The settings of a player in the folder XDG_CONFIG_HOME names now.
bool playerSettings(const fs::path& game, const char* name)
{
    if (!writeSampleSettings(game) || !config_Open())
        return false;
    const bool ok = config_SetString("PlayerName", name) != 0;
    config_Close();
    return ok;
}

TEST_F(NetworkRace, TwoPlayersPassTheMultiplayerScreenAndTheServerStartsTheirRace)
{
    ASSERT_TRUE(m_server.start(2));
    const fs::path serverLog = m_server.log();

    ASSERT_TRUE(playerSettings(m_game.path(), "First"));
    ASSERT_TRUE(makeGameFolder(m_secondGame.path()));
    {
        ScopedEnv config("XDG_CONFIG_HOME", m_secondConfig.str().c_str());
        ASSERT_TRUE(playerSettings(m_secondGame.path(), "Second"));
    }
    // Frames of 200 ms: each page's countdown runs out in a twentieth of the
    // pictures of 10 ms ones, and nothing here looks at the pictures.
    ScopedEnv frames("VRAX2_FIXED_FRAME_MS", "200");
    ScopedEnv computer("VRAX2_COMPUTER_DRIVES_HUMAN", "1");
    const std::string address = m_server.address();
    const fs::path folders[2] = {m_game.path(), m_secondGame.path()};
    GameProcess games[2];
    for (int i = 0; i < 2; ++i) {
        ScopedEnv trace("VRAX2_MENU_TRACE", (folders[i] / "menu.txt").string().c_str());
        std::optional<ScopedEnv> config;
        if (i == 1)
            config.emplace("XDG_CONFIG_HOME", m_secondConfig.str().c_str());
        ASSERT_TRUE(games[i].start(folders[i], {"-nointro", "-address", address}));
    }
    // The pages the server chose before the first race, each shown till its
    // countdown ran out, then the screen closed.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(games[i].waitForText(folders[i] / "menu.txt", "multi done", kGameGuardMs))
            << readText(folders[i] / "stdout.txt");
    ASSERT_TRUE(waitForText(serverLog, "Game server: race 1, 2 players")) << readText(serverLog);
    // The games go on into the race meanwhile: stopped, their traces are
    // read whole, the race's screen entered (and left at the stop) or not
    // yet, as the stop found them.
    for (GameProcess& game : games)
        EXPECT_TRUE(game.signal(SIGTERM));
    for (GameProcess& game : games)
        EXPECT_EQ(game.wait(kGameGuardMs), 0);
    const std::string pages = "multi page car\nmulti page setup\nmulti done\n";
    for (int i = 0; i < 2; ++i) {
        const std::string menu = readText(folders[i] / "menu.txt");
        const bool whole = menu == pages || menu == pages + "enter Ingame\n" ||
                           menu == pages + "enter Ingame\nleave Ingame\n";
        EXPECT_TRUE(whole) << i << ":\n" << menu;
        const std::string log = readText(folders[i] / "VRAX2000.LOG");
        EXPECT_NE(log.find("Multiplayer system connected to gameserver: " + address), std::string::npos) << log;
        EXPECT_NE(log.find("System loaded"), std::string::npos);
    }
    const std::string server = readText(serverLog);
    EXPECT_NE(server.find("Game server: First joined"), std::string::npos) << server;
    EXPECT_NE(server.find("Game server: Second joined"), std::string::npos) << server;
}

} // namespace
