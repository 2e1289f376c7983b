// The lobby program as a separate process beside a stand-in for vrax2 that
// writes down how it was started: without a display it finds the game server
// by browsing, lists it, starts the game on it and ends with the game; with
// no server to join it says so.
#include "support/file_wait.h"
#include "support/game_server.h"
#include "support/loopback_server.h"
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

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

// A virtual X display of its own for the length of a test.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        for (int n = 90 + int(::getpid() % 50); n < 190 && m_pid < 0; ++n) {
            if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            m_name = ":" + std::to_string(n);
            m_pid = startProgram({"Xvfb", m_name, "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
            for (int i = 0; i < 200 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(n)); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~VirtualDisplay()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            waitProgram(m_pid);
        }
    }
    bool up() const { return m_pid > 0; }
    const std::string& name() const { return m_name; }

private:
    int m_pid = -1;
    std::string m_name;
};

// On a display the lobby's window is shown (it is made hidden), its picture
// holds the dialog with the server list, and SIGTERM ends it while its
// dialog waits for the player, with no game started.
TEST(Vrax2Lobby, ShowsItsWindowOnADisplayAndEndsOnSigterm)
{
    ASSERT_TRUE(programAvailable("Xvfb") && programAvailable("xwininfo") && programAvailable("convert"))
        << "scripts/deps installs xvfb, x11-utils and imagemagick";
    VirtualDisplay display;
    ASSERT_TRUE(display.up());
    GameServer server;
    ASSERT_TRUE(server.start(2, {"-name", "Shown Server"}));
    TempDir dir, config;
    lobbyFolder(dir);
    ScopedEnv home("XDG_CONFIG_HOME", config.str().c_str());
    ScopedEnv x("DISPLAY", display.name().c_str());
    ScopedEnv video("SDL_VIDEODRIVER", "x11");
    // The X libraries that SDL loads and unloads again leave blocks behind
    // whose library can no longer be named at exit.
    ScopedEnv leaks("ASAN_OPTIONS", "detect_leaks=0");
    const int lobby = startProgram({(dir / "vrax2lobby").string(), "-browse", server.address(), "-seconds", "1"},
                                   (dir / "out.txt").string(), (dir / "err.txt").string());
    ASSERT_GT(lobby, 0);
    ASSERT_TRUE(waitForText(dir / "out.txt", "server " + server.address())) << text(dir, "err.txt");
    // Mapped and viewable under its title.
    std::string info;
    for (int i = 0; i < 100 && info.find("IsViewable") == std::string::npos; ++i) {
        runProgram({"xwininfo", "-display", display.name(), "-name", "VRAX 2 network game"}, (dir / "win.txt").string());
        info = text(dir, "win.txt");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(info.find("Map State: IsViewable"), std::string::npos) << info << text(dir, "err.txt");
    // The window's picture shows the dialog with the server's row: the
    // list's rows are lighter than its empty box, so the window is far from
    // black (the first frames may take a moment).
    const std::string shot = (dir / "shot.png").string();
    double mean = 0.0;
    for (int i = 0; i < 50 && !(mean > 0.1); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(runProgram({"import", "-display", display.name(), "-window", "VRAX 2 network game", shot}), 0);
        ASSERT_EQ(runProgram({"convert", shot, "-format", "%[fx:mean]", "info:"}, (dir / "mean.txt").string()), 0);
        mean = std::stod(text(dir, "mean.txt"));
    }
    EXPECT_GT(mean, 0.1) << "a black window";
    ::kill(lobby, SIGTERM);
    EXPECT_EQ(waitProgram(lobby), 0) << text(dir, "err.txt");
    EXPECT_FALSE(fs::exists(dir / "args.txt"));
}

} // namespace
