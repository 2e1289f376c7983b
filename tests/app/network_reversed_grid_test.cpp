// A reversed network race as its players drive it: vrax2server for two, two
// headless vrax2 on loopback, the game master's settings asking for the
// sample oval run backwards, the other's for it run its usual way (the
// server's race is the master's). Each player only holds Up from its start
// on. Every car stands on the grid facing the race's way, as a reversed
// single race stands them: each leaves it the race's way round, along the
// lap the way the race runs, not backwards from it.
#include "support/game_run_fixture.h"
#include "support/game_server.h"
#include "support/race_watch.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kReversedGridSecond = 160;      // race steps
constexpr double kReversedGridLeaveAtLeast = 15.0; // m the race's way in the first 3 s

class NetworkReversedGrid : public GameFolderTest {
protected:
    // A player's own folders and settings: its name, one lap, and the way
    // round its own settings ask for.
    static bool player(const fs::path& game, const fs::path& config, const char* name, bool reversed)
    {
        ScopedEnv home("XDG_CONFIG_HOME", config.string().c_str());
        if ((!fs::exists(game / "vrax2") && !makeGameFolder(game)) || !writeSampleSettings(game) || !config_Open())
            return false;
        const bool ok = config_SetString("PlayerName", name) != 0 && config_SetDword("GameNLaps", 1) != 0 &&
                        config_SetDword("GameTrackMode", reversed ? 1 : 0) != 0 &&
                        config_SetString("GameAtmosphere", "Day") != 0 && config_SetDword("GfxRasterThreads", 1) != 0;
        config_Close();
        return ok;
    }
    // Starts vrax2 in `game` joining the server, Up held from its first
    // frame for as long as the race takes, its car's race watched.
    bool startPlayer(GameProcess* process, const fs::path& game, const fs::path& config)
    {
        InputScript script;
        script.hold(SCRIPT_KEY_UP, 3000);
        writeFile(game / "up.rec", script.bytes());
        ScopedEnv home("XDG_CONFIG_HOME", config.string().c_str());
        ScopedEnv menu("VRAX2_MENU_TRACE", (game / "menu.txt").string().c_str());
        ScopedEnv net("VRAX2_NET_TRACE", (game / "net.txt").string().c_str());
        ScopedEnv watch("VRAX2_FLIGHT_WATCH", (game / "watch.txt").string().c_str());
        return process->start(game, {"-nointro", "-address", m_server.address(), "-script", "up.rec"});
    }
    static void writeFile(const fs::path& file, const std::vector<unsigned char>& bytes)
    {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    GameServer m_server;
    TempDir m_secondGame, m_secondConfig;
    // Frames of 200 ms, as the other network tests have them: the race keeps
    // near the wall clock's pace on a loaded machine.
    ScopedEnv m_frames{"VRAX2_FIXED_FRAME_MS", "200"};
};

// How far the car went the race's way round between its first order line of
// the race (from the start on) and the first one 3 s later, following its
// line distance from second to second; false when the watch did not see that.
bool leftTheGrid(const RaceWatch& w, uint32_t car, double* metres)
{
    bool seen = false;
    double last = 0.0;
    *metres = 0.0;
    for (const WatchOrder& o : w.orders) {
        if (o.crossing || !(o.length > 0.0))
            continue;
        for (const WatchPlace& p : o.places) {
            if (p.car != car)
                continue;
            const double at = o.reversed ? o.length - p.distance : p.distance;
            if (seen) {
                double d = at - last;
                d = d >= o.length / 2 ? d - o.length : d < -o.length / 2 ? d + o.length : d;
                *metres += d;
            }
            seen = true;
            last = at;
        }
        if (seen && o.step >= 3 * kReversedGridSecond)
            return true;
    }
    return false;
}

// The grid place of the game's own car: that of the states it sent ("S
// TIME GRID X Y Z"); -1 for none.
int32_t ownGrid(const fs::path& trace)
{
    std::istringstream in(readText(trace));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        uint32_t time = 0, grid = 0;
        if (words >> kind >> time >> grid && kind == "S")
            return int32_t(grid);
    }
    return -1;
}

TEST_F(NetworkReversedGrid, EachCarLeavesTheGridTheRacesWayRound)
{
    ASSERT_TRUE(m_server.start(2));
    const fs::path folders[2] = {m_game.path(), m_secondGame.path()};
    const fs::path configs[2] = {m_config.path(), m_secondConfig.path()};
    const char* names[2] = {"First", "Second"};
    GameProcess games[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(player(folders[i], configs[i], names[i], i == 0));
        ASSERT_TRUE(startPlayer(&games[i], folders[i], configs[i]));
        // The first joins first: the game master, whose race it is.
        if (i == 0)
            ASSERT_TRUE(games[0].waitForText(folders[0] / "net.txt", "A waiting for VRAX 2 server\n", kGameGuardMs))
                << readText(folders[0] / "net.txt") << readText(folders[0] / "stdout.txt")
                << readText(folders[0] / "VRAX2000.LOG");
    }
    ASSERT_TRUE(waitForText(m_server.log(), "Game server: race 1, 2 players, track 0, 1 laps, reversed", kGameGuardMs))
        << readText(m_server.log());
    // Both watched 3 s of the race.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(games[i].waitUntil(
            folders[i],
            [&] {
                double metres = 0.0;
                return leftTheGrid(watch_Read(folders[i] / "watch.txt"), 0, &metres);
            },
            kGameGuardMs))
            << names[i] << ": " << readText(folders[i] / "watch.txt");
    for (GameProcess& game : games)
        EXPECT_TRUE(game.signal(SIGTERM));
    for (GameProcess& game : games)
        EXPECT_EQ(game.wait(kGameGuardMs), 0);
    // Each game's own car, at the grid place its sent states carry.
    for (int i = 0; i < 2; ++i) {
        const int32_t own = ownGrid(folders[i] / "net.txt");
        ASSERT_GE(own, 0) << names[i] << ": no state sent";
        double metres = 0.0;
        ASSERT_TRUE(leftTheGrid(watch_Read(folders[i] / "watch.txt"), uint32_t(own), &metres)) << names[i];
        EXPECT_GT(metres, kReversedGridLeaveAtLeast)
            << names[i] << "'s car (grid " << own << ") went " << metres << " m the race's way round in its first 3 s\n"
            << readText(folders[i] / "watch.txt").substr(0, 2000);
    }
}

} // namespace
