// A network race's recording played again is a replay like any other: the
// real vrax2 plays it ("-replay FILE", and from the Replays page), and
// leaving it from the pause menu goes back to the main menu, not out of the
// game. The race is one of the real programs on loopback (vrax2server for
// two players, two headless games, the computer at the keys), kept among
// the recordings as every finished race is. The pause menu opens with
// Continue lit though the pointer rests on "Leave the race", over the live
// race and over its replay: Enter at once goes on racing, or watching.
#include "frontend/ingame_sample.h"
#include "frontend/replays_sample.h"
#include "support/game_run_fixture.h"
#include "support/game_server.h"
#include "support/input_recording.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class NetworkReplayRun : public GameFolderTest {
protected:
    GameServer m_server;
    TempDir m_secondGame, m_secondConfig;
};

// The kept races of a game folder.
std::vector<fs::path> netReplayKept(const fs::path& game)
{
    std::vector<fs::path> kept;
    if (fs::exists(game / "Recordings"))
        for (const auto& entry : fs::directory_iterator(game / "Recordings"))
            if (entry.path().extension() == ".RCD")
                kept.push_back(entry.path());
    return kept;
}

size_t netReplayCount(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The pointer set to rest on "Leave the race", the pause menu opened by
// Escape and Enter pressed at once.
InputScript& netReplayPauseOverResting(InputScript& s)
{
    float retireX = 0.0f, retireY = 0.0f;
    EXPECT_TRUE(fe_SampleIngameButton("RetireRace", &retireX, &retireY));
    s.moveTo(retireX, retireY).idle(40);
    return s.press(SCRIPT_KEY_ESCAPE).idle(10).press(SCRIPT_KEY_ENTER);
}

// A No for every question a run may ask.
std::string netReplayNoes()
{
    std::string noes = "No";
    for (int i = 0; i < 200; ++i)
        noes += ";No";
    return noes;
}

// Into the replay's race, the pause menu opened over a resting pointer and
// Enter pressed at once: that goes on watching. Then Escape again and
// "Leave the race" clicked.
InputScript& netReplayWatchAndLeave(InputScript& s)
{
    netReplayPauseOverResting(s.idle(1200)).idle(400);
    // Enter put the pointer on what it pressed: the script finds it again.
    s.moveHome().press(SCRIPT_KEY_ESCAPE).idle(10);
    return pressIngame(s, "RetireRace").idle(60);
}

TEST_F(NetworkReplayRun, ANetworkRacesRecordingPlayedAndLeftReturnsToTheMainMenu)
{
    ASSERT_TRUE(m_server.start(2));
    ASSERT_TRUE(networkPlayerSettings(m_game.path(), m_config.path(), "First"));
    ASSERT_TRUE(networkPlayerSettings(m_secondGame.path(), m_secondConfig.path(), "Second"));
    ScopedEnv frames("VRAX2_FIXED_FRAME_MS", "200");
    ScopedEnv computer("VRAX2_COMPUTER_DRIVES_HUMAN", "1");
    const fs::path folders[2] = {m_game.path(), m_secondGame.path()};
    // The first player opens the pause menu over the live race again and
    // again, its pointer resting on "Leave the race", and presses Enter at
    // once: each time that goes on racing. Escape in the wait before the
    // race asks to leave the network game, answered No.
    const fs::path liveTrace = m_game / "live-menu.txt";
    {
        InputScript live;
        for (int i = 0; i < 120; ++i)
            netReplayPauseOverResting(live.moveHome()).idle(30);
        m_game.write("live.rec", live.bytes());
    }
    {
        GameProcess games[2];
        for (int i = 0; i < 2; ++i) {
            std::optional<ScopedEnv> config, trace, answers;
            std::vector<std::string> args = {"-nointro", "-address", m_server.address()};
            if (i == 0) {
                trace.emplace("VRAX2_MENU_TRACE", liveTrace.c_str());
                answers.emplace("VRAX2_DIALOG_BUTTONS", netReplayNoes().c_str());
                args.insert(args.end(), {"-script", "live.rec"});
            } else {
                config.emplace("XDG_CONFIG_HOME", m_secondConfig.str().c_str());
            }
            ASSERT_TRUE(games[i].start(folders[i], args));
        }
        ASSERT_TRUE(waitForText(m_server.log(), "Game server: race 1 over, results sent", kGameGuardMs))
            << readText(m_server.log());
        // The first player's Enter went on racing every time: it never left.
        const std::string live = readText(liveTrace);
        const size_t entered = live.find("enter Ingame\n");
        ASSERT_NE(entered, std::string::npos) << live;
        EXPECT_NE(live.find("call ContinueRace\n", entered), std::string::npos) << live;
        ASSERT_EQ(live.find("call RetireRace\n"), std::string::npos) << live;
        ASSERT_TRUE(games[0].waitUntil(
            folders[0] / "Recordings", [&] { return !netReplayKept(folders[0]).empty(); }, kGameGuardMs))
            << readText(folders[0] / "VRAX2000.LOG");
        for (GameProcess& game : games)
            EXPECT_TRUE(game.signal(SIGTERM));
        for (GameProcess& game : games)
            EXPECT_EQ(game.wait(kGameGuardMs), 0);
    }
    const std::vector<fs::path> kept = netReplayKept(m_game.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].filename().string().rfind("Car_0_", 0), 0u) << kept[0];
    const std::string file = "Recordings/" + kept[0].filename().string();

    // "-replay FILE": watched, left, the main menu; then the same race
    // picked on the Replays page (the only one kept), watched and left: the
    // main menu again.
    const ReplaysPagePlaces& r = kReplaysPage;
    InputScript s;
    netReplayWatchAndLeave(s);
    s.moveHome().idle(10).pressAt(r.pageX, r.pageY).idle(10).pressAt(r.firstRowX, r.firstRowY).idle(5);
    s.pressAt(r.playX, r.playY);
    netReplayWatchAndLeave(s).idle(20);
    m_game.write("leave.rec", s.bytes());
    const fs::path trace = m_game / "replay-menu.txt";
    ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-replay", file, "-script", "leave.rec"}));
    const bool back = game.waitUntil(
        m_game.path(), [&] { return netReplayCount(readText(trace), "return PlayReplay 1\n") > 0; }, kGameGuardMs);
    // Still running: the menu is up, not the game ended.
    EXPECT_TRUE(game.signal(SIGTERM));
    EXPECT_EQ(game.wait(kGameGuardMs), 0);
    const std::string shown = readText(trace);
    ASSERT_TRUE(back) << shown << readText(m_game / "stdout.txt");

    // Each time: the race entered, Enter on the pause menu continued (not
    // left), then "Leave the race" left, and the main menu came back.
    size_t at = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const size_t entered = shown.find("enter Ingame\n", at);
        ASSERT_NE(entered, std::string::npos) << shown;
        const size_t continued = shown.find("call ContinueRace\n", entered);
        const size_t retired = shown.find("call RetireRace\n", entered);
        ASSERT_NE(continued, std::string::npos) << shown;
        ASSERT_NE(retired, std::string::npos) << shown;
        EXPECT_LT(continued, retired) << shown;
        const size_t left = shown.find("leave Ingame\n", entered);
        EXPECT_LT(retired, left) << shown;
        const size_t menu = shown.find(round == 0 ? "enter Main" : "return PlayReplay 1\n", left);
        ASSERT_NE(menu, std::string::npos) << shown;
        at = menu;
    }
}

} // namespace
