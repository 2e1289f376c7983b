// A whole network game of the real programs on loopback: vrax2server for two
// players, two headless vrax2 in their own folders with their own settings
// and the computer at the keys, racing the sample track for a lap. Each
// traces the car states it sends and the other car as it plays it back; the
// server counts their laps, ends the race and sends the results, and the
// multiplayer screen shows between races. A third vrax2 finds the server
// full and goes on to its main menu, junk sent to every end during the race
// changes nothing, and the joiner's saved race replays the other car on the
// path it drove.
#include "foundation/byte_io.h"
#include "network/client.h"
#include "multiplayer/game_messages.h"
#include "network/socket.h"
#include "physics/car_state.h"
#include "physics/car_update.h"
#include "shell/config.h"
#include "support/game_server.h"
#include "support/game_run_fixture.h"
#include "support/loopback_server.h"
#include "support/run_program.h"
#include "support/sample_game.h"
#include "support/scoped_env.h"
#include "support/virtual_display.h"
#include "support/watched_program.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Position {
    double x = 0, y = 0, z = 0;
};

// A client's "S TIME GRID X Y Z" lines: where its car was at each sent race
// time (the states before the start all carry time 1).
std::map<uint32_t, Position> sentStates(const fs::path& trace, uint32_t* grid)
{
    std::map<uint32_t, Position> states;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        uint32_t time = 0, car = 0;
        Position p;
        if (words >> kind && kind == "S" && words >> time >> car >> p.x >> p.y >> p.z) {
            states[time] = p;
            *grid = car;
        }
    }
    return states;
}

struct PlayedBack {
    uint32_t grid = 0;
    long long time = 0; // the sender's race time shown
    Position at;
};

std::vector<PlayedBack> playedBack(const fs::path& trace)
{
    std::vector<PlayedBack> lines;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        uint32_t local = 0;
        PlayedBack p;
        if (words >> kind && kind == "P" && words >> local >> p.grid >> p.time >> p.at.x >> p.at.y >> p.at.z)
            lines.push_back(p);
    }
    return lines;
}

// Every played-back position of the other car lies within half a metre of
// where that car's own trace had it at the same race time (between two sent
// states, on the straight line joining them). At least `least` positions of
// the race proper (after the start) are compared.
::testing::AssertionResult followsItsPath(const std::vector<PlayedBack>& shown, const std::map<uint32_t, Position>& path,
                                          uint32_t grid, size_t least)
{
    size_t compared = 0;
    double worst = 0;
    for (const PlayedBack& p : shown) {
        if (p.grid != grid)
            return ::testing::AssertionFailure() << "a car of grid " << p.grid << " played back, not " << grid;
        if (p.time <= 1)
            continue;
        const auto after = path.lower_bound(uint32_t(p.time));
        // Before the start every state carries time 1, and the playback
        // keeps the first of them: only the race's own states are compared.
        if (after == path.end() || after == path.begin() || std::prev(after)->first <= 1)
            continue;
        Position at = after->second;
        if (after->first != uint32_t(p.time)) {
            const auto before = std::prev(after);
            const double f = double(p.time - before->first) / double(after->first - before->first);
            at.x = before->second.x + (at.x - before->second.x) * f;
            at.y = before->second.y + (at.y - before->second.y) * f;
            at.z = before->second.z + (at.z - before->second.z) * f;
        }
        const double d = std::sqrt((p.at.x - at.x) * (p.at.x - at.x) + (p.at.y - at.y) * (p.at.y - at.y) +
                                   (p.at.z - at.z) * (p.at.z - at.z));
        worst = std::max(worst, d);
        if (d > 0.5)
            return ::testing::AssertionFailure() << "at race time " << p.time << " the car is shown " << d
                                                 << " m from where it was";
        ++compared;
    }
    if (compared < least)
        return ::testing::AssertionFailure() << "only " << compared << " positions of the race compared, of "
                                             << shown.size() << " played back and " << path.size() << " sent";
    return ::testing::AssertionSuccess() << compared << " positions, at most " << worst << " m apart";
}

// How often the text stands in the file.
size_t count(const fs::path& file, const std::string& text)
{
    const std::string all = readText(file);
    size_t n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
        ++n;
    return n;
}

// The UDP ports on 127.0.0.1 (or any address) the process holds, from its
// descriptors' socket inodes and the kernel's table of UDP sockets.
std::vector<uint16_t> udpPorts(pid_t pid)
{
    std::vector<std::string> inodes;
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string link = fs::read_symlink(fd.path(), error).string();
        if (link.rfind("socket:[", 0) == 0)
            inodes.push_back(link.substr(8, link.size() - 9));
    }
    std::vector<uint16_t> ports;
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream words(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        words >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        for (const std::string& mine : inodes)
            if (inode == mine && local.size() == 13)
                ports.push_back(uint16_t(std::stoul(local.substr(9), nullptr, 16)));
    }
    return ports;
}

// Datagrams no game end sent: empty, short, random, and ones that begin
// like the transport's with impossible contents.
void sendJunk(uint16_t port)
{
    SocketRecord socket;
    if (!socket_OpenToHost(&socket, "127.0.0.1", port))
        return;
    uint32_t seed = port;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return uint8_t(seed >> 16);
    };
    std::vector<std::vector<uint8_t>> junk = {{}, {0}, {0xFF}, {1, 2, 3}, std::vector<uint8_t>(1400, 0xAA)};
    for (uint32_t n : {4u, 9u, 16u, 33u, 137u, 600u}) {
        std::vector<uint8_t> bytes(n);
        for (uint8_t& b : bytes)
            b = next();
        junk.push_back(bytes);
        bytes[0] = 0x80; // a transport sender byte with a random rest
        junk.push_back(bytes);
    }
    for (const auto& bytes : junk)
        socket_Send(&socket, bytes.data(), uint32_t(bytes.size()));
    socket_Close(&socket);
}

// A player made by the test, not by the game. It joins under a name and
// then, by its kind: never joins again (a sleeper); races the first race
// standing on its grid slot with an honest clock and never joins again (a
// quitter); or, once on a grid, cheats with car states that jump 200 m every
// tenth of a second (teleport), drive 400 m/s (fast) or carry a race clock
// running ten times too fast (forged). Its honest clock counts from the end
// of the countdown a game shows once the race status says the grid is
// complete. It runs on its own thread until stopped.
class TestDouble {
public:
    enum Kind { SLEEPER, QUITTER, TELEPORT, FAST, FORGED };
    TestDouble(Kind kind, const char* name, const std::string& address)
        : m_kind(kind), m_name(name), m_address(address), m_thread([this] { run(); })
    {
    }
    ~TestDouble()
    {
        m_stop = true;
        m_thread.join();
    }
    bool joined() const { return m_joined.load(); }
    bool dropped() const { return m_dropped.load(); }

private:
    void send(AprotClient* client, const std::vector<uint8_t>& m, uint32_t flags = CHANNEL_RELIABLE)
    {
        client_Send(client, m.data(), uint32_t(m.size()), flags);
    }
    std::vector<uint8_t> join() const
    {
        std::vector<uint8_t> m(MSG_JOIN_SIZE, 0);
        m[0] = MSG_JOIN;
        m[3] = 10; // states a second
        m[5] = 1;  // laps
        std::memcpy(m.data() + 17, m_name.c_str(), m_name.size());
        return m;
    }
    // Where its car is at its k-th state.
    PHY_NETSTATE state(uint32_t k) const
    {
        PHY_NETSTATE s{};
        s.position[0] = m_kind == TELEPORT ? float((k % 4) * 200) : m_kind == FAST ? float(k) * 40.0f : 0.0f;
        s.position[1] = 0.5f;
        s.orientation[0] = 1.0f;
        return s;
    }
    void run()
    {
        using Clock = std::chrono::steady_clock;
        auto client = std::make_unique<AprotClient>();
        client_Init(client.get(), APROT_GAME_VERSION, 32);
        if (client_Connect(client.get(), m_address.c_str(), "", 10.0) != APROT_OK)
            return;
        send(client.get(), join());
        m_joined = true;
        int32_t grid = -1;
        bool raced = false;
        std::optional<Clock::time_point> start;
        uint32_t k = 0;
        auto next = Clock::now();
        while (!m_stop) {
            const uint8_t* m = nullptr;
            uint32_t length = 0;
            const uint32_t result = client_Poll(client.get(), &m, &length, 0.02);
            if (result != APROT_OK && result != APROT_NOTHING) {
                m_dropped = true;
                break;
            }
            if (result == APROT_OK && length && m_kind != SLEEPER) {
                if (m[0] == MSG_SHOW_SCREEN && !raced)
                    send(client.get(), join());
                if (m[0] == MSG_RACE_SETUP && length > 3) {
                    grid = m[3];
                    std::vector<uint8_t> begun(MSG_STATUS_CODE_SIZE, 0);
                    begun[0] = MSG_STATUS_CODE;
                    begun[1] = MSG_CODE_LOOP_BEGUN;
                    send(client.get(), begun);
                }
                // Its clock runs from the countdown's end, as a game's does:
                // the countdown begins when the grid is complete.
                if (m[0] == MSG_RACE_STATUS && length > 1 && (m[1] & MSG_STATUS_GRID_COMPLETE) && !start)
                    start = Clock::now() + std::chrono::milliseconds(PHY_COUNTDOWN_MS);
                if (m[0] == MSG_RACE_STATUS && length > 1 && (m[1] & MSG_STATUS_RACE_OVER)) {
                    grid = -1;
                    raced = m_kind == QUITTER;
                }
            }
            if (grid >= 0 && Clock::now() >= next) {
                next += std::chrono::milliseconds(100);
                ++k;
                // Before the start the clock reads 1.
                uint32_t time = 1;
                if (start && Clock::now() >= *start)
                    time = 2 + uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *start)
                                            .count()) *
                                   (m_kind == FORGED ? 10u : 1u);
                uint8_t packed[PHY_STATE_FULL_SIZE];
                phy_CarStatePack(packed, sizeof packed, state(k), 0);
                std::vector<uint8_t> message(MSG_CAR_STATE_SIZE);
                msg_BuildCarState(message.data(), MSG_CAR_STATE_SIZE, uint32_t(grid), time, packed, sizeof packed);
                send(client.get(), message, 0);
            }
            client_Flush(client.get());
        }
        client_Disconnect(client.get());
    }

    Kind m_kind;
    std::string m_name, m_address;
    std::atomic<bool> m_stop{false}, m_joined{false}, m_dropped{false};
    std::thread m_thread;
};

class NetworkGame : public GameFolderTest {
protected:
    // The settings of a player whose settings folder is `config`: a race
    // of one lap when it is the game master, drawn on one raster thread (two
    // or three games share the machine here, and no picture is looked at).
    // With `reversedRollingRain` the race the master asks for runs the
    // track backwards, with a rolling start, in the rain.
    static bool playerSettings(const fs::path& game, const fs::path& config, const char* name,
                               bool reversedRollingRain = false)
    {
        ScopedEnv home("XDG_CONFIG_HOME", config.string().c_str());
        if ((!fs::exists(game / "vrax2") && !makeGameFolder(game)) || !writeSampleSettings(game) || !config_Open())
            return false;
        bool ok = config_SetString("PlayerName", name) != 0 && config_SetDword("GameNLaps", 1) != 0 &&
                  config_SetDword("GfxRasterThreads", 1) != 0;
        if (reversedRollingRain)
            ok = ok && config_SetDword("GameTrackMode", 1) != 0 && config_SetDword("GameStartMode", 1) != 0 &&
                 config_SetString("GameAtmosphere", "Rain") != 0;
        config_Close();
        return ok;
    }
    // The laps and opponents of a player's settings.
    static void setOwnRaceSettings(const fs::path& config, uint32_t laps, uint32_t opponents)
    {
        ScopedEnv home("XDG_CONFIG_HOME", config.string().c_str());
        ASSERT_TRUE(config_Open());
        config_SetDword("GameNLaps", laps);
        config_SetDword("GameNOpponents", opponents);
        config_Close();
    }
    static std::pair<uint32_t, uint32_t> ownRaceSettings(const fs::path& config)
    {
        ScopedEnv home("XDG_CONFIG_HOME", config.string().c_str());
        if (!config_Open())
            return {0, 0};
        const std::pair<uint32_t, uint32_t> settings{config_GetDword("GameNLaps", 0),
                                                     config_GetDword("GameNOpponents", 0)};
        config_Close();
        return settings;
    }
    // Starts vrax2lobby in `game` (a copy beside its vrax2), browsing the
    // test's server, with its game's traces in the folder; its pid.
    int startLobby(const fs::path& game, const fs::path& config)
    {
        fs::copy_file(VRAX_BIN_DIR "/vrax2lobby", game / "vrax2lobby");
        ScopedEnv home("XDG_CONFIG_HOME", config.string().c_str());
        ScopedEnv menu("VRAX2_MENU_TRACE", (game / "menu.txt").string().c_str());
        ScopedEnv net("VRAX2_NET_TRACE", (game / "net.txt").string().c_str());
        return startProgram({(game / "vrax2lobby").string(), "-browse", address(), "-seconds", "3", "--", "-nointro"},
                            (game / "lobby.txt").string(), (game / "lobby.err").string());
    }
    // Starts vrax2lobby as startLobby does, but on the display, where its
    // dialog waits for the player (VRAX2_MENU_TRACE names its first line
    // each time it shows) and the game it starts shows its window too. The
    // game answers its boxes with OK (VRAX2_DIALOG_BUTTONS), as a player
    // who read them would: the first OK goes to the loader's Device Setup
    // button, a dialog of its own, which has none and takes its default.
    bool startShownLobby(WatchedProgram* lobby, const VirtualDisplay& display, const fs::path& game,
                         const fs::path& config)
    {
        fs::copy_file(VRAX_BIN_DIR "/vrax2lobby", game / "vrax2lobby");
        ScopedEnv home("XDG_CONFIG_HOME", config.string().c_str());
        ScopedEnv menu("VRAX2_MENU_TRACE", (game / "menu.txt").string().c_str());
        ScopedEnv net("VRAX2_NET_TRACE", (game / "net.txt").string().c_str());
        ScopedEnv video("SDL_VIDEODRIVER", "x11");
        ScopedEnv x("DISPLAY", display.name().c_str());
        ScopedEnv boxes("VRAX2_DIALOG_BUTTONS", "OK;OK");
        // The X libraries that SDL loads and unloads again leave blocks
        // behind whose library can no longer be named at exit.
        ScopedEnv leaks("ASAN_OPTIONS", "detect_leaks=0");
        return lobby->start({(game / "vrax2lobby").string(), "-browse", address(), "-seconds", "3", "--", "-nointro"},
                            game / "lobby.txt", game / "lobby.err");
    }
    bool startServer(int players) { return m_server.start(players); }
    // Starts vrax2 in `game` with its own settings folder, its menu and
    // network traces in its folder.
    static bool startClient(GameProcess* process, const fs::path& game, const fs::path& config,
                            const std::string& address)
    {
        ScopedEnv home("XDG_CONFIG_HOME", config.string().c_str());
        ScopedEnv menu("VRAX2_MENU_TRACE", (game / "menu.txt").string().c_str());
        ScopedEnv net("VRAX2_NET_TRACE", (game / "net.txt").string().c_str());
        return process->start(game, {"-nointro", "-address", address});
    }
    fs::path serverLog() const { return m_server.log(); }
    std::string address() const { return m_server.address(); }

    GameServer m_server;
    TempDir m_secondGame, m_secondConfig;
    TempDir m_thirdGame, m_thirdConfig;
    // Frames of 200 ms: a network race waits out each frame's length, so it
    // keeps the wall clock's pace, but it never catches up on a frame that
    // took longer; on a loaded machine fewer pictures are what keep the race,
    // and the server's clock timing it, near real time. The computer at the
    // keys decides every step, not every frame, so it drives alike.
    ScopedEnv m_frames{"VRAX2_FIXED_FRAME_MS", "200"};
    ScopedEnv m_computer{"VRAX2_COMPUTER_DRIVES_HUMAN", "1"};
};

TEST_F(NetworkGame, TwoPlayersRaceALapSeeingEachOtherGetResultsAndTheScreenAndAThirdFindsItFull)
{
    ASSERT_TRUE(startServer(2));
    const fs::path folders[2] = {m_game.path(), m_secondGame.path()};
    const fs::path configs[2] = {m_config.path(), m_secondConfig.path()};
    const char* names[2] = {"First", "Second"};
    GameProcess games[2];
    // The second starts once the first waits for it and has said so: the
    // server's status answer comes within a wait only as long as the other's
    // pages, which under load may be over before an answer is back.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(playerSettings(folders[i], configs[i], names[i]));
        ASSERT_TRUE(startClient(&games[i], folders[i], configs[i], address()));
        if (i == 0) {
            ASSERT_TRUE(games[0].waitForText(folders[0] / "net.txt", "A waiting for VRAX 2 server\n", kGameGuardMs))
                << readText(folders[0] / "net.txt");
        }
    }
    ASSERT_TRUE(waitForText(serverLog(), "Game server: race 1, 2 players", kGameGuardMs)) << readText(serverLog());

    // The third finds the server full, says so and goes on to the main menu.
    ASSERT_TRUE(playerSettings(m_thirdGame.path(), m_thirdConfig.path(), "Third"));
    GameProcess third;
    ASSERT_TRUE(startClient(&third, m_thirdGame.path(), m_thirdConfig.path(), address()));
    EXPECT_TRUE(third.waitForText(m_thirdGame / "menu.txt", "enter Main", kGameGuardMs))
        << readText(m_thirdGame / "stdout.txt");
    EXPECT_TRUE(third.signal(SIGTERM));
    EXPECT_EQ(third.wait(kGameGuardMs), 0);
    const std::string thirdLog = readText(m_thirdGame / "VRAX2000.LOG");
    EXPECT_NE(thirdLog.find("Game server connection error! Server full!"), std::string::npos) << thirdLog;
    EXPECT_EQ(thirdLog.find("Multiplayer system connected"), std::string::npos);
    EXPECT_EQ(readText(serverLog()).find("Third"), std::string::npos);

    // Junk at the server and at both players while they race.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(games[i].waitForText(folders[i] / "net.txt", "S ", kGameGuardMs));
    sendJunk(m_server.port());
    for (const GameProcess& game : games)
        for (uint16_t port : udpPorts(game.pid()))
            sendJunk(port);

    // A lap each, the replays watched, the results sent; then the screen
    // between races turns its pages.
    ASSERT_TRUE(waitForText(serverLog(), "Game server: race 1 over, results sent", kGameGuardMs))
        << readText(serverLog());
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(games[i].waitUntil(
            folders[i], [&] { return count(folders[i] / "menu.txt", "multi page track") > 0; }, kGameGuardMs))
            << readText(folders[i] / "menu.txt");
    // The pages turn on the frames, not the wall clock, and the server sets
    // up race 2 as soon as both are back: both are stopped before either
    // waits, though a game may still be in race 2 by then.
    for (GameProcess& game : games)
        EXPECT_TRUE(game.signal(SIGTERM));
    for (GameProcess& game : games)
        EXPECT_EQ(game.wait(kGameGuardMs), 0);
    const std::string server = readText(serverLog());
    for (const char* name : names) {
        EXPECT_NE(server.find(std::string("Game server: ") + name + " lap 1 at "), std::string::npos) << server;
        EXPECT_NE(server.find(std::string("Game server: ") + name + " left"), std::string::npos) << server;
        // A game that waits its countdown is off the grid after the start.
        EXPECT_EQ(server.find(std::string(name) + " jumped the start"), std::string::npos) << server;
    }
    uint32_t grids[2] = {0, 0};
    std::map<uint32_t, Position> paths[2];
    for (int i = 0; i < 2; ++i) {
        const std::string log = readText(folders[i] / "VRAX2000.LOG");
        EXPECT_NE(log.find("Multiplayer system connected to gameserver: " + address()), std::string::npos) << log;
        EXPECT_NE(log.find("Race results received"), std::string::npos) << log;
        EXPECT_EQ(log.find("Illegal packet"), std::string::npos) << log;
        EXPECT_NE(log.find("Program closed. Logging ended"), std::string::npos) << log;
        // Before the first race the car and set-up pages; the race on the
        // in-race screen; after it, the score and track pages.
        const std::string menu = readText(folders[i] / "menu.txt");
        EXPECT_EQ(menu.rfind("multi page car\nmulti page setup\nmulti done\nenter Ingame\nleave Ingame\n"
                             "multi page score\nmulti page track\n",
                             0),
                  0u)
            << menu;
        paths[i] = sentStates(folders[i] / "net.txt", &grids[i]);
    }
    // The first back from the pages waited for the other with frames of the
    // activity bar, not a cleared screen. (The other may get the race set
    // up in the frame it joins, and then has no frame to wait.)
    EXPECT_TRUE(readText(folders[0] / "net.txt").find("A activity bar shown\n") != std::string::npos ||
                readText(folders[1] / "net.txt").find("A activity bar shown\n") != std::string::npos);
    // And said what it waited for: the server by its name, who was there.
    {
        const int waited = readText(folders[0] / "net.txt").find("A activity bar shown\n") != std::string::npos ? 0 : 1;
        EXPECT_NE(readText(folders[waited] / "net.txt").find("A waiting for VRAX 2 server\n"), std::string::npos)
            << readText(folders[waited] / "net.txt");
        const std::string log = readText(folders[waited] / "VRAX2000.LOG");
        EXPECT_NE(log.find("Waiting for VRAX 2 server to start the next race. Players there: "), std::string::npos)
            << log;
    }
    EXPECT_NE(grids[0], grids[1]);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(followsItsPath(playedBack(folders[i] / "net.txt"), paths[1 - i], grids[1 - i], 200))
            << "as " << names[i] << " saw " << names[1 - i];

    // The joiner's saved race, replayed, shows the game master's car on its
    // path; then the main menu opens. The race is the one kept among its
    // recordings: the last race ("-replay" alone) is race 2 when the stop
    // came after its set-up, and that one has hardly begun.
    const int joiner = server.find("First joined") < server.find("Second joined") ? 1 : 0;
    const fs::path replayTrace = folders[joiner] / "replay.txt";
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(folders[joiner] / "Recordings"))
        if (entry.path().extension() == ".RCD")
            kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u) << "the finished race, and only it, is kept among the recordings";
    {
        ScopedEnv home("XDG_CONFIG_HOME", configs[joiner].string().c_str());
        ScopedEnv menu("VRAX2_MENU_TRACE", (folders[joiner] / "replay-menu.txt").string().c_str());
        ScopedEnv net("VRAX2_NET_TRACE", replayTrace.string().c_str());
        GameProcess replay;
        ASSERT_TRUE(replay.start(folders[joiner], {"-nointro", "-replay", kept[0].string()}));
        EXPECT_TRUE(replay.waitForText(folders[joiner] / "replay-menu.txt", "enter Main", kGameGuardMs))
            << readText(folders[joiner] / "stdout.txt");
        EXPECT_TRUE(replay.signal(SIGTERM));
        EXPECT_EQ(replay.wait(kGameGuardMs), 0);
    }
    EXPECT_EQ(count(replayTrace, "S "), 0u);
    EXPECT_TRUE(followsItsPath(playedBack(replayTrace), paths[1 - joiner], grids[1 - joiner], 200));
}

// Seven places: the game master (a real game, started by the lobby, which
// finds the server by browsing), a sleeper that joins once and never again,
// three cheats (teleport, fast, forged clock), a quitter that races once and
// never joins again, and a second real game joining by address. The sleeper
// cannot hold race 1 up (it is dropped 30 s after the others are ready);
// each cheat is caught, told and dropped, and neither wins nor scores; the
// quitter cannot hold race 2 up; the two real players race to the results
// and on into race 2. Mid-race 2 the server dies without a word: each game
// says the connection is lost and ends its network game; the one started
// by hand opens its main menu, the lobby's ends. The lobby, on a display
// where its dialog waits for the player, shows that dialog again with the
// loss atop it, as it shows a refused join; the game's box, its stderr and
// its log say it, and so does the lobby's stderr.
TEST_F(NetworkGame, NeitherASleeperNorAQuitterHoldsTheRacesUpNoCheatWinsOrScoresAndALostServerIsNoticed)
{
    ASSERT_TRUE(VirtualDisplay::toolsAvailable()) << "scripts/deps installs xvfb, xdotool and imagemagick";
    VirtualDisplay display;
    ASSERT_TRUE(display.up()) << display.failure();
    // Every player here comes from the loopback address.
    ASSERT_TRUE(m_server.start(7, {"-peraddress", "7"}));
    ASSERT_TRUE(playerSettings(m_game.path(), m_config.path(), "First"));
    ASSERT_TRUE(playerSettings(m_secondGame.path(), m_secondConfig.path(), "Second"));
    // The second player's own race settings differ from the game master's.
    setOwnRaceSettings(m_secondConfig.path(), 3, 5);
    // The race waits 30 s for the players who are not ready once two are,
    // counted from the second ready. The sleeper joins first, and the
    // doubles that are ready at once only once both games are ready: a
    // game that takes longer than that to start on a loaded machine would
    // miss race 1. The game master is the first ready to have joined.
    std::vector<std::unique_ptr<TestDouble>> doubles;
    doubles.push_back(std::make_unique<TestDouble>(TestDouble::SLEEPER, "Sleeper", address()));
    ASSERT_TRUE(waitForText(serverLog(), "Game server: Sleeper joined", kGameGuardMs)) << readText(serverLog());
    WatchedProgram lobby;
    ASSERT_TRUE(startShownLobby(&lobby, display, m_game.path(), m_config.path()));
    const std::string window = display.window("VRAX 2 network game", lobby);
    ASSERT_FALSE(window.empty()) << display.failure();
    const fs::path lobbyShown = m_game / "menu.txt";
    ASSERT_TRUE(lobby.waitForText(lobbyShown, "lobby dialog: Game servers (name, track, players, ping):\n"));
    const std::string before = (m_game / "before.png").string(), after = (m_game / "after.png").string();
    ASSERT_TRUE(display.drawnPicture(window, before, lobby)) << display.failure();
    // Join, on the server listed first (the only one browsed).
    ASSERT_TRUE(display.click(window, 36, 316));
    GameProcess second;
    ASSERT_TRUE(waitForText(serverLog(), "Game server: First joined", kGameGuardMs)) << readText(serverLog());
    ASSERT_TRUE(startClient(&second, m_secondGame.path(), m_secondConfig.path(), address()));
    // A game is ready with the join it sends once the pages are done.
    for (const fs::path& game : {m_game.path(), m_secondGame.path()})
        ASSERT_TRUE(second.waitForText(game / "menu.txt", "multi done", kGameGuardMs))
            << readText(game / "menu.txt") << readText(serverLog());
    const std::pair<TestDouble::Kind, const char*> kinds[] = {{TestDouble::TELEPORT, "Teleport"},
                                                              {TestDouble::FAST, "Fast"},
                                                              {TestDouble::FORGED, "Forged"},
                                                              {TestDouble::QUITTER, "Quitter"}};
    for (const auto& [kind, name] : kinds) {
        doubles.push_back(std::make_unique<TestDouble>(kind, name, address()));
        ASSERT_TRUE(waitForText(serverLog(), std::string("Game server: ") + name + " joined", kGameGuardMs))
            << readText(serverLog());
    }

    ASSERT_TRUE(waitForText(serverLog(), "Game server: Sleeper dropped: not ready within 30 s", kGameGuardMs))
        << readText(serverLog());
    ASSERT_TRUE(waitForText(serverLog(), "Game server: race 1, 6 players", kGameGuardMs)) << readText(serverLog());
    ASSERT_TRUE(waitForText(serverLog(), "Game server: race 1 over, results sent", kGameGuardMs))
        << readText(serverLog());
    ASSERT_TRUE(waitForText(serverLog(), "Game server: race 2, 2 players", kGameGuardMs)) << readText(serverLog());
    // Both cars of race 2 on the move: the states each game sent so far,
    // and then one more.
    const fs::path traces[2] = {m_game / "net.txt", m_secondGame / "net.txt"};
    for (const fs::path& trace : traces) {
        const size_t sent = count(trace, "S ");
        ASSERT_TRUE(second.waitUntil(
            trace.parent_path(), [&] { return count(trace, "S ") > sent; }, kGameGuardMs))
            << readText(trace);
    }
    m_server.killHard();
    // The game started by hand opens its main menu; the lobby's ends, and
    // the lobby's dialog is shown again, the loss atop it.
    const std::string lost = "The connection to the game server is lost: nothing came from it for ";
    EXPECT_TRUE(lobby.waitForText(lobbyShown, "lobby dialog: " + lost, kGameGuardMs))
        << readText(lobbyShown) << readText(m_game / "lobby.err");
    // Its line atop the list (the top 780x40) is no longer the one before.
    EXPECT_TRUE(display.changedPicture(window, after, lobby, 0, 0, 780, 40, display.meanLevel(before, 0, 0, 780, 40)))
        << display.failure();
    EXPECT_TRUE(second.waitForText(m_secondGame / "menu.txt", "enter Main", kGameGuardMs))
        << readText(m_secondGame / "stdout.txt");
    EXPECT_TRUE(second.signal(SIGTERM));
    EXPECT_EQ(second.wait(kGameGuardMs), 0);
    // What it wrote at its end are its own race settings, not the set-up of
    // the server's race it was in when the link broke.
    EXPECT_EQ(ownRaceSettings(m_secondConfig.path()), std::make_pair(3u, 5u));
    // Stopped, the lobby ends as asked.
    EXPECT_EQ(lobby.stop(), 0) << lobby.account();
    EXPECT_EQ(readText(m_game / "menu.txt").find("enter Main"), std::string::npos) << readText(m_game / "menu.txt");
    // The lobby's game said it on its stderr (the lobby's), and the lobby
    // with it; the lobby's dialog said it once, the game's box once.
    const std::string lobbyErr = readText(m_game / "lobby.err");
    EXPECT_NE(lobbyErr.find("vrax2: " + lost), std::string::npos) << lobbyErr;
    EXPECT_NE(lobbyErr.find("vrax2lobby: " + lost), std::string::npos) << lobbyErr;
    EXPECT_EQ(count(lobbyShown, "lobby dialog: " + lost), 1u) << readText(lobbyShown);
    EXPECT_EQ(count(m_game / "VRAX2000.LOG", "Dialog 'Network game' answered with its button 'OK'"), 1u)
        << readText(m_game / "VRAX2000.LOG");
    for (const fs::path& game : {m_game.path(), m_secondGame.path()}) {
        const std::string log = readText(game / "VRAX2000.LOG");
        EXPECT_NE(log.find("Gameserver connection lost!"), std::string::npos) << log;
        EXPECT_NE(log.find("Network game " + lost), std::string::npos) << log;
        // Before race 2 each waited, told whom for: the quitter alone.
        const std::string waits = "Next race: Still waiting for: Quitter";
        size_t at = log.find(waits);
        while (at != std::string::npos && log[at + waits.size()] == ',')
            at = log.find(waits, at + 1);
        EXPECT_NE(at, std::string::npos) << log;
    }
    const std::string said = readText(m_game / "lobby.txt");
    EXPECT_NE(said.find("server " + address() + " \"VRAX 2 server\""), std::string::npos) << said;
    EXPECT_NE(said.find("joining " + address() + " as First"), std::string::npos) << said;
    EXPECT_NE(said.find("game ended (0)"), std::string::npos) << said;

    const std::string server = readText(serverLog());
    const std::pair<const char*, const char*> caught[] = {
        {"Teleport", "its car moved further than a car can"},
        {"Fast", "its car moved further than a car can"},
        {"Forged", "its race clock runs ahead of the server's"},
        {"Quitter", "not ready within 30 s"},
    };
    for (const auto& [name, why] : caught) {
        EXPECT_NE(server.find(std::string("Game server: ") + name + " dropped: " + why), std::string::npos) << server;
        EXPECT_EQ(count(serverLog(), std::string(name) + " dropped"), 1u) << server;
        EXPECT_EQ(server.find(std::string(name) + " lap"), std::string::npos) << server;
    }
    for (const auto& d : doubles)
        EXPECT_TRUE(d->dropped());
    for (const char* name : {"First", "Second"}) {
        EXPECT_NE(server.find(std::string("Game server: ") + name + " lap 1 at "), std::string::npos) << server;
        EXPECT_EQ(server.find(std::string(name) + " dropped"), std::string::npos) << server;
        EXPECT_EQ(server.find(std::string(name) + " jumped the start"), std::string::npos) << server;
    }
}

// Three race a lap: the third leaves while the race runs, the first home
// leaves after its finish. The one left gets the results as the race ends,
// and its table has every car: the finisher that left in its place with
// its time, the one that left before its finish last without one.
TEST_F(NetworkGame, TheResultsKeepAFinisherWhoLeftAndPutOneWhoLeftEarlierLast)
{
    ASSERT_TRUE(startServer(3));
    const fs::path folders[3] = {m_game.path(), m_secondGame.path(), m_thirdGame.path()};
    const fs::path configs[3] = {m_config.path(), m_secondConfig.path(), m_thirdConfig.path()};
    const char* names[3] = {"First", "Second", "Third"};
    GameProcess games[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(playerSettings(folders[i], configs[i], names[i]));
        ASSERT_TRUE(startClient(&games[i], folders[i], configs[i], address()));
    }
    ASSERT_TRUE(waitForText(serverLog(), "Game server: race 1, 3 players", kGameGuardMs)) << readText(serverLog());
    // The third leaves with its car on the road, long before a lap is done.
    ASSERT_TRUE(games[2].waitUntil(
        folders[2], [&] { return count(folders[2] / "net.txt", "S ") > 30; }, kGameGuardMs))
        << readText(folders[2] / "net.txt");
    EXPECT_TRUE(games[2].signal(SIGTERM));
    EXPECT_EQ(games[2].wait(kGameGuardMs), 0);
    ASSERT_TRUE(waitForText(serverLog(), "Game server: Third left", kGameGuardMs)) << readText(serverLog());
    // The first home leaves once its lap is done.
    ASSERT_TRUE(waitForText(serverLog(), " lap 1 at ", kGameGuardMs)) << readText(serverLog());
    const std::string server = readText(serverLog());
    const int home = server.find("Game server: First lap 1 at ") != std::string::npos ? 0 : 1;
    ASSERT_NE(server.find(std::string("Game server: ") + names[home] + " lap 1 at "), std::string::npos) << server;
    EXPECT_TRUE(games[home].signal(SIGTERM));
    EXPECT_EQ(games[home].wait(kGameGuardMs), 0);
    const int stayed = 1 - home;
    const fs::path log = folders[stayed] / "VRAX2000.LOG";
    ASSERT_TRUE(games[stayed].waitForText(log, "Race results: ", kGameGuardMs))
        << readText(log) << readText(serverLog());
    const std::string text = readText(log);
    const size_t table = text.find("Race results: ");
    const std::string row = text.substr(table, text.find('\n', table) - table);
    const std::string leaver = std::string("1. ") + names[home] + " ";
    const size_t first = row.find(leaver);
    ASSERT_NE(first, std::string::npos) << row;
    EXPECT_TRUE(first + leaver.size() < row.size() && std::isdigit(uint8_t(row[first + leaver.size()])))
        << "the finisher that left has its time: " << row;
    EXPECT_NE(row.find("3. Third no time"), std::string::npos) << row;
    EXPECT_EQ(text.find("Illegal packet"), std::string::npos) << text;
    EXPECT_TRUE(games[stayed].signal(SIGTERM));
    EXPECT_EQ(games[stayed].wait(kGameGuardMs), 0);
}

// The way a player reaches a network race: two lobbies without a display
// each find the server by browsing it and start their game on it. The game
// master asks for the track backwards with a rolling start in the rain; the
// cars drive the race's way round to the results, every car starting
// on a slot of its own and staying on the road (the flat sample track,
// height 0) all the while, and none taken for a cheat. Stopped, each
// lobby ends its game and itself.
TEST_F(NetworkGame, TwoLobbiesFindTheServerAndRaceAReversedRollingRainyLapToResults)
{
    ASSERT_TRUE(m_server.start(2));
    const fs::path folders[2] = {m_game.path(), m_secondGame.path()};
    const fs::path configs[2] = {m_config.path(), m_secondConfig.path()};
    const char* names[2] = {"First", "Second"};
    int lobbies[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(playerSettings(folders[i], configs[i], names[i], true));
        lobbies[i] = startLobby(folders[i], configs[i]);
        ASSERT_GT(lobbies[i], 0);
    }
    ASSERT_TRUE(waitForText(serverLog(), "Game server: race 1, 2 players", kGameGuardMs)) << readText(serverLog());
    ASSERT_TRUE(waitForText(serverLog(), "Game server: race 1 over, results sent", kGameGuardMs))
        << readText(serverLog());
    // Each game gets the results, or has ended (a car the server dropped).
    for (const fs::path& game : folders) {
        const fs::path log = game / "VRAX2000.LOG";
        waitForChange(
            game,
            [&] {
                const std::string text = readText(log);
                return text.find("Race results received") != std::string::npos ||
                       text.find("Program closed") != std::string::npos;
            },
            kGameGuardMs);
        // The game's standard error (a sanitizer's report of a game that
        // ended early) lands in its lobby's.
        EXPECT_NE(readText(log).find("Race results received"), std::string::npos)
            << readText(log) << readText(serverLog()) << readText(game / "lobby.err");
    }
    for (int lobby : lobbies) {
        ::kill(lobby, SIGTERM);
        EXPECT_EQ(waitProgram(lobby), 0);
    }
    const std::string server = readText(serverLog());
    EXPECT_NE(server.find("reversed, rolling start, rain"), std::string::npos) << server;
    // A lap counts driven the race's way round. The second car home may
    // not finish within the minute after the first (a knock in the rain, a
    // loaded machine): one lap suffices.
    EXPECT_NE(server.find(" lap 1 at "), std::string::npos) << server;
    Position first[2];
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(server.find(std::string(names[i]) + " dropped"), std::string::npos) << server;
        const std::string said = readText(folders[i] / "lobby.txt");
        EXPECT_NE(said.find("server " + address() + " \"VRAX 2 server\""), std::string::npos) << said;
        EXPECT_NE(said.find("joining " + address() + " as " + names[i]), std::string::npos) << said;
        EXPECT_NE(said.find("game ended (0)"), std::string::npos) << said << readText(folders[i] / "lobby.err");
        uint32_t grid = 0;
        const std::map<uint32_t, Position> path = sentStates(folders[i] / "net.txt", &grid);
        ASSERT_FALSE(path.empty()) << names[i];
        first[i] = path.begin()->second;
        double lowest = 0, highest = 0;
        for (const auto& [time, at] : path) {
            lowest = std::min(lowest, at.y);
            highest = std::max(highest, at.y);
        }
        // A car dropped through the road falls tens of metres; a knock
        // against a wall in the rain has shaken one by 3 m either way.
        EXPECT_GT(lowest, -10.0) << names[i] << "'s car below the road\n"
                                 << server << readText(folders[i] / "VRAX2000.LOG");
        EXPECT_LT(highest, 10.0) << names[i] << "'s car above the road";
    }
    const double apart = std::hypot(first[0].x - first[1].x, first[0].z - first[1].z);
    EXPECT_GT(apart, 3.0) << "the cars started " << apart << " m apart";
}

} // namespace
