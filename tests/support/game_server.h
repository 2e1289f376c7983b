// The game server program run for a test: a copy of the sample game folder
// of its own, a free loopback port, its logs there; ended by SIGTERM when the
// test is done.
#pragma once
#include "shell/config.h"
#include "support/file_wait.h"
#include "support/game_run.h"
#include "support/loopback_server.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/sample_game.h"
#include "support/temp_dir.h"
#include "support/watched_program.h"

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

// A network player's game folder (made when it has no game yet) and its
// settings: its name, one-lap races drawn on one raster thread (two games
// share the machine).
inline bool networkPlayerSettings(const std::filesystem::path& game, const std::filesystem::path& config,
                                  const char* name)
{
    ScopedEnv home("XDG_CONFIG_HOME", config.string().c_str());
    if ((!std::filesystem::exists(game / "vrax2") && !makeGameFolder(game)) || !writeSampleSettings(game) ||
        !config_Open())
        return false;
    const bool ok = config_SetString("PlayerName", name) != 0 && config_SetDword("GameNLaps", 1) != 0 &&
                    config_SetDword("GfxRasterThreads", 1) != 0;
    config_Close();
    return ok;
}

// Whether a network game's trace holds a car state sent once the race clock
// runs ("S TIME ..." with a time past 1): its race has started.
inline bool traceShowsRaceStarted(const std::filesystem::path& trace)
{
    std::istringstream lines(readText(trace));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind;
        long long time = 0;
        if (words >> kind >> time && kind == "S" && time > 1)
            return true;
    }
    return false;
}

class GameServer {
public:
    GameServer() = default;
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;
    ~GameServer() { m_program.stop(); }
    // Starts it for that many players, with more options if given; true once
    // it says it is up, false at once when it ended instead.
    bool start(int players, const std::vector<std::string>& options = {})
    {
        if (!copySampleGameFolder(m_folder.path()))
            return false;
        std::filesystem::copy_file(VRAX_BIN_DIR "/vrax2server", m_folder / "vrax2server");
        m_port = loopbackFreePort();
        std::vector<std::string> argv = {(m_folder / "vrax2server").string(), std::to_string(m_port), "-maxplayers",
                                         std::to_string(players)};
        argv.insert(argv.end(), options.begin(), options.end());
        return m_program.start(argv, m_folder / "server.out", log()) &&
               m_program.waitForText(log(), "at most " + std::to_string(players) + " players");
    }
    // Ends it as a crash would, with no goodbye to anyone.
    void killHard()
    {
        if (m_program.pid() > 0) {
            ::kill(m_program.pid(), SIGKILL);
            m_program.wait();
        }
    }
    std::filesystem::path log() const { return m_folder / "server.err"; }
    const TempDir& folder() const { return m_folder; }
    uint16_t port() const { return m_port; }
    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    TempDir m_folder;
    WatchedProgram m_program;
    uint16_t m_port = 0;
};
