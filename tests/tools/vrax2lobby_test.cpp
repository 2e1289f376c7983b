// The lobby program as a separate process beside a stand-in for vrax2 that
// writes down how it was started: without a display it finds the game server
// by browsing, lists it, starts the game on it and ends with the game; with
// no server to join it says so.
#include "support/game_server.h"
#include "support/loopback_server.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// A folder with vrax2lobby and a vrax2 that writes its arguments to args.txt.
void lobbyFolder(const TempDir& dir)
{
    fs::copy_file(VRAX_BIN_DIR "/vrax2lobby", dir / "vrax2lobby");
    dir.write("vrax2", std::string("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n"));
    fs::permissions(dir / "vrax2", fs::perms::owner_all);
}

std::string text(const TempDir& dir, const std::string& name)
{
    const auto bytes = dir.read(name);
    return std::string(bytes.begin(), bytes.end());
}

TEST(Vrax2Lobby, FindsAServerByBrowsingAndStartsTheGameOnIt)
{
    GameServer server;
    ASSERT_TRUE(server.start(2, {"-name", "Lobby Test"}));
    TempDir dir, config;
    lobbyFolder(dir);
    ScopedEnv home("XDG_CONFIG_HOME", config.str().c_str());
    const std::string out = (dir / "out.txt").string();
    ASSERT_EQ(runProgram({(dir / "vrax2lobby").string(), "-browse", server.address(), "-seconds", "3", "--",
                          "-nointro"},
                         out),
              0)
        << text(dir, "out.txt");
    const std::string said = text(dir, "out.txt");
    EXPECT_NE(said.find("server " + server.address() + " \"Lobby Test\" track \""), std::string::npos) << said;
    EXPECT_NE(said.find(" 0/2 ping "), std::string::npos) << said;
    EXPECT_NE(said.find("joining " + server.address()), std::string::npos) << said;
    EXPECT_EQ(text(dir, "args.txt"), "-address\n" + server.address() + "\n-lobby\n-nointro\n");
    // The player's name stays in the game's settings.
    EXPECT_NE(text(config, "vrax2/settings.txt").find("PlayerName"), std::string::npos);
}

TEST(Vrax2Lobby, SaysSoWhenNoServerAnswers)
{
    TempDir dir, config;
    lobbyFolder(dir);
    ScopedEnv home("XDG_CONFIG_HOME", config.str().c_str());
    const std::string nobody = "127.0.0.1:" + std::to_string(loopbackFreePort());
    EXPECT_EQ(runProgram({(dir / "vrax2lobby").string(), "-browse", nobody, "-seconds", "0.5"},
                         (dir / "out.txt").string()),
              1);
    EXPECT_FALSE(fs::exists(dir / "args.txt"));
}

} // namespace
