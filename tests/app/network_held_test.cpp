// A network player held up, as the real vrax2 on the real game server sees
// it: a lone player is told the race waits for one more; a player reading
// "Leave the network game?" on a real (virtual) display for three times the
// server's time-out is kept, answers No and races; a game stopped in the
// race until the server drops it is told the server's reason once it goes
// on; and a join the server refuses at the connect (full, wrong password),
// made from the lobby, is told on the lobby's stderr and ends the game back
// in the lobby; the click that closes such a box presses nothing on the
// main menu that follows it.
#include "multiplayer/multi_loop.h"
#include "network/client.h"
#include "server/server.h"
#include "shell/config.h"
#include "support/game_run_fixture.h"
#include "support/game_server.h"
#include "support/loopback_server.h"
#include "support/virtual_display.h"
#include "support/watched_program.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

class NetworkHeld : public GameFolderTest {
protected:
    static std::string said(const fs::path& game) { return readText(game / "stdout.txt"); }

    TempDir m_secondGame, m_secondConfig;
    // As in the other network games: frames of 200 ms keep a loaded
    // machine's race near the wall clock, and the computer drives.
    ScopedEnv m_frames{"VRAX2_FIXED_FRAME_MS", "200"};
    ScopedEnv m_computer{"VRAX2_COMPUTER_DRIVES_HUMAN", "1"};
};

// The first player waits alone on a server for two, told so. On a display it
// presses Escape and leaves "Leave the network game?" open for thirty
// seconds, three times the server's time-out for a silent link: the server
// keeps it. It answers No (Enter), a second player comes and both race. Then
// the second game is stopped (SIGSTOP) until the server drops it and goes
// on: what came meanwhile fills its receive queue, and the server's telling
// may be lost behind it, but the game tells its player the server's reason,
// not a silence of its own.
TEST_F(NetworkHeld, AQuestionHeldOpenKeepsThePlayerAndAGameStoppedMidRaceIsToldWhyItWasDropped)
{
    ASSERT_TRUE(VirtualDisplay::toolsAvailable()) << "scripts/deps installs xvfb, xdotool and imagemagick";
    VirtualDisplay display(640, 480);
    ASSERT_TRUE(display.up()) << display.failure();
    GameServer server;
    ASSERT_TRUE(server.start(2));
    ASSERT_TRUE(networkPlayerSettings(m_game.path(), m_config.path(), "First"));
    ASSERT_TRUE(networkPlayerSettings(m_secondGame.path(), m_secondConfig.path(), "Second"));

    WatchedProgram first;
    {
        ScopedEnv x("DISPLAY", display.name().c_str());
        ScopedEnv video("SDL_VIDEODRIVER", "x11");
        // The X libraries that SDL loads and unloads again leave blocks
        // behind whose library can no longer be named at exit.
        ScopedEnv leaks("ASAN_OPTIONS", "detect_leaks=0");
        ScopedEnv net("VRAX2_NET_TRACE", (m_game / "net.txt").string().c_str());
        ASSERT_TRUE(first.start({(m_game / "vrax2").string(), "-nointro", "-address", server.address()},
                                m_game / "stdout.txt", m_game / "stderr.txt"));
    }
    const std::string window = display.window("VRAX 2", first);
    ASSERT_FALSE(window.empty()) << display.failure();
    // Alone on a server for two, ready or not: the race waits for another.
    ASSERT_TRUE(first.waitForText(log(), "Next race: Waiting for 1 more player"));
    EXPECT_EQ(readText(log()).find("Everyone is ready"), std::string::npos) << readText(log());

    // The pointer in the window (keys go to the window under it), Escape.
    ASSERT_TRUE(display.click(window, 320, 240));
    ASSERT_TRUE(display.key("Escape"));
    ASSERT_TRUE(first.waitForText(log(), "Network game: asked whether the player leaves it"));
    // The question is read for three times the server's time-out: how long
    // is what is tested here.
    std::this_thread::sleep_for(std::chrono::duration<double>(3 * SERVER_CLIENT_TIME_OUT));
    EXPECT_EQ(readText(log()).find("Network game: the player"), std::string::npos) << readText(log());
    ASSERT_TRUE(display.key("Return"));
    ASSERT_TRUE(first.waitForText(log(), "Network game: the player stays"));
    EXPECT_EQ(readText(server.log()).find("First left"), std::string::npos) << readText(server.log());

    GameProcess second;
    {
        ScopedEnv home("XDG_CONFIG_HOME", m_secondConfig.str().c_str());
        ScopedEnv net("VRAX2_NET_TRACE", (m_secondGame / "net.txt").string().c_str());
        ASSERT_TRUE(second.start(m_secondGame.path(), {"-nointro", "-address", server.address()}));
    }
    ASSERT_TRUE(first.waitForText(server.log(), "Game server: race 1, 2 players")) << readText(server.log());
    ASSERT_TRUE(first.waitUntil(m_game.path(), [&] { return traceShowsRaceStarted(m_game / "net.txt"); }, "its race started"))
        << readText(log());
    ASSERT_TRUE(second.waitUntil(
        m_secondGame.path(), [&] { return traceShowsRaceStarted(m_secondGame / "net.txt"); }, kGameGuardMs))
        << readText(m_secondGame / "VRAX2000.LOG");
    const std::string kept = readText(server.log());
    EXPECT_EQ(kept.find("First left"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("First dropped"), std::string::npos) << kept;

    // The second game stopped until the server drops it, then going on.
    ASSERT_TRUE(second.signal(SIGSTOP));
    const bool droppedSilent = first.waitForText(server.log(), "Game server: Second left: its link was silent");
    EXPECT_TRUE(second.signal(SIGCONT));
    ASSERT_TRUE(droppedSilent) << readText(server.log());
    // The first player, racing on, reads who was dropped among the race's
    // messages.
    EXPECT_TRUE(first.waitForText(log(), "Network game: Second left the race.")) << readText(log());
    const fs::path secondLog = m_secondGame / "VRAX2000.LOG";
    ASSERT_TRUE(second.waitForText(secondLog, "Network game The game server dropped you: ", kGameGuardMs))
        << readText(secondLog) << said(m_secondGame.path()) << readText(server.log());
    const std::string told = readText(secondLog);
    EXPECT_EQ(told.find("nothing came from it"), std::string::npos) << told;
    EXPECT_TRUE(told.find("the server heard nothing from your game for 10 s") != std::string::npos ||
                told.find("it heard nothing from your game for longer than it waits") != std::string::npos)
        << told;
    EXPECT_TRUE(second.signal(SIGTERM));
    EXPECT_EQ(second.wait(kGameGuardMs), 0) << said(m_secondGame.path());
    EXPECT_EQ(first.stop(), 0) << first.account();
}

// A game server of two places on loopback in this process, with a password
// or with both places taken by clients of the test that keep their links
// alive; one thread of its own polls the server and keeps the clients.
class HeldServer {
public:
    HeldServer(const char* password, bool full)
    {
        ServerSettings settings = server_DefaultSettings();
        settings.maxClients = 2;
        std::snprintf(settings.password, sizeof settings.password, "%s", password);
        if (startOnLoopback(m_server.get(), &settings) != 0u)
            return;
        m_address = "127.0.0.1:" + std::to_string(settings.port);
        std::promise<bool> taken;
        std::future<bool> answer = taken.get_future();
        m_thread = std::thread([this, full, password, &taken] {
            bool told = !full;
            if (told)
                taken.set_value(true);
            for (auto& client : m_clients) {
                if (!full)
                    break;
                client = std::make_unique<AprotClient>();
                if (client_Init(client.get(), APROT_GAME_VERSION, 32) != 0u ||
                    client_ConnectStart(client.get(), m_address.c_str(), password, 10.0) != 0u) {
                    told = true;
                    taken.set_value(false);
                    break;
                }
            }
            while (!m_stop.load()) {
                uint32_t client = 0, length = 0;
                const uint8_t* message = nullptr;
                server_Poll(m_server.get(), &client, &message, &length, 0.01);
                server_Flush(m_server.get());
                uint32_t connected = 0;
                for (auto& c : m_clients) {
                    if (!c)
                        continue;
                    const uint32_t step = c->connected ? client_KeepAlive(c.get()) : client_ConnectStep(c.get());
                    connected += c->connected ? 1 : 0;
                    if (!told && step != APROT_OK && step != APROT_NOTHING) {
                        told = true;
                        taken.set_value(false);
                    }
                }
                if (!told && connected == 2) {
                    told = true;
                    taken.set_value(true);
                }
            }
        });
        m_started = answer.get();
    }
    ~HeldServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (auto& client : m_clients)
            if (client)
                client_Disconnect(client.get());
        server_Stop(m_server.get());
    }
    bool started() const { return m_started; }
    const std::string& address() const { return m_address; }

private:
    std::unique_ptr<AprotServer> m_server = std::make_unique<AprotServer>();
    std::unique_ptr<AprotClient> m_clients[2];
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    bool m_started = false;
    std::string m_address;
};

// From the lobby (headless, it joins the address typed last at once) to a
// server that refuses the game at the connect: the game says why on stderr
// and in its log and writes it for the lobby, which says it on its stderr
// (and atop its dialog); the game ends without a front end of its own and
// the lobby, whose game it was, comes back (here it ends with it, there
// being no one to choose again).
TEST_F(NetworkHeld, AJoinRefusedAtTheConnectFromTheLobbyIsToldThereAndEndsBackInIt)
{
    fs::copy_file(fs::path(VRAX_BIN_DIR) / "vrax2lobby", m_game / "vrax2lobby");
    const std::string nobody = "127.0.0.1:" + std::to_string(loopbackFreePort());
    struct Case {
        const char* password; // the server's; the lobby joins with none
        bool full;
        const char* why;
    };
    const Case cases[] = {
        {"sesame42", false, "Invalid password!"},
        {"", true, "Server full!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HeldServer server(c.password, c.full);
        ASSERT_TRUE(server.started());
        ASSERT_TRUE(config_Open());
        config_SetString("LobbyAddress", server.address().c_str());
        config_Close();
        fs::remove(log());
        const fs::path trace = m_game / "menu.txt";
        fs::remove(trace);
        ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
        WatchedProgram lobby;
        ASSERT_TRUE(lobby.start({(m_game / "vrax2lobby").string(), "-browse", nobody, "-seconds", "0.5", "--",
                                 "-nointro"},
                                m_game / "lobby.txt", m_game / "lobby.err"));
        EXPECT_EQ(lobby.wait(kGameGuardMs), 0) << lobby.account();
        const std::string refusal = std::string("The game server refused the join: ") + c.why;
        const std::string lobbySaid = readText(m_game / "lobby.err");
        EXPECT_NE(lobbySaid.find("vrax2: " + refusal), std::string::npos) << lobbySaid;
        EXPECT_NE(lobbySaid.find("vrax2lobby: " + refusal), std::string::npos) << lobbySaid;
        EXPECT_NE(readText(m_game / "lobby.txt").find("game ended (0)"), std::string::npos)
            << readText(m_game / "lobby.txt");
        const std::string text = readText(log());
        EXPECT_NE(text.find(refusal), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("Game server connection error! ") + c.why), std::string::npos) << text;
        EXPECT_NE(text.find("the lobby that started it comes back"), std::string::npos) << text;
        // No main menu of the game's own opened behind the lobby.
        EXPECT_EQ(readText(trace).find("enter Main"), std::string::npos) << readText(trace);
        EXPECT_EQ(text.find("System loaded"), std::string::npos) << text;
    }
}

// The box that tells a refused join ("Server full!"), on a real (virtual)
// display, closed by a click on its OK: the main menu that opens after it
// finds that click read as held at its first look, and it lies over a row
// of the menu's functions (one that asks first). The click closed the box
// and is used up: no question opens but the one Escape asks next.
TEST_F(NetworkHeld, TheClickThatClosesANetworkBoxPressesNothingOnTheMainMenu)
{
    ASSERT_TRUE(VirtualDisplay::toolsAvailable()) << "scripts/deps installs xvfb, xdotool and imagemagick";
    VirtualDisplay display(640, 480);
    ASSERT_TRUE(display.up()) << display.failure();
    HeldServer server("", true);
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(networkPlayerSettings(m_game.path(), m_config.path(), "First"));
    const fs::path trace = m_game / "menu.txt";
    WatchedProgram game;
    {
        ScopedEnv x("DISPLAY", display.name().c_str());
        ScopedEnv video("SDL_VIDEODRIVER", "x11");
        ScopedEnv leaks("ASAN_OPTIONS", "detect_leaks=0");
        ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
        ASSERT_TRUE(game.start({(m_game / "vrax2").string(), "-nointro", "-address", server.address()},
                               m_game / "stdout.txt", m_game / "stderr.txt"));
    }
    const std::string window = display.window("VRAX 2", game);
    ASSERT_FALSE(window.empty()) << display.failure();
    // The player's pointer where the menu's starts, the window's centre.
    ASSERT_TRUE(display.point(window, 320, 240));
    ASSERT_TRUE(game.waitForText(m_game / "stderr.txt", "The game server refused the join: Server full!"))
        << readText(log());
    // The box drawn (the window was black before it; the box, dark itself,
    // is told by the middle of the window), its OK clicked: the box of one
    // line and 320 pixels, centred, as the dialogs' font and padding place
    // its button below the line.
    constexpr int kBoxX = 160, kBoxY = 205, kBoxWidth = 320, kBoxHeight = 70;
    ASSERT_TRUE(display.changedPicture(window, (m_game / "box.png").string(), game, kBoxX, kBoxY, kBoxWidth,
                                       kBoxHeight, 0.0))
        << display.failure();
    constexpr int kOkX = 179, kOkY = 258;
    ASSERT_TRUE(display.click(window, kOkX, kOkY));
    ASSERT_TRUE(game.waitForText(trace, "enter Main")) << readText(log());
    // The click lay over "Wheel defaults", where the menu's pointer follows
    // the player's from the window's centre. Once the menu is shown, Escape:
    // the menu takes keys, and the first question it asks is the one Escape
    // asks, not "Reset the wheel?".
    ASSERT_TRUE(game.waitForText(log(), "Main menu shown: ")) << readText(log());
    ASSERT_TRUE(display.key("Escape"));
    ASSERT_TRUE(game.waitForText(trace, "dialog open ")) << readText(trace);
    EXPECT_EQ(readText(trace),
              "enter Main\ndialog open GameQuestionDialog \"Quit VRAX 2?\" \"Your settings are saved.\"\n");
    EXPECT_EQ(game.stop(), 0) << game.account();
}

} // namespace
