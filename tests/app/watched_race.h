// The whole-program race the order tests watch: the debug menu's quick race,
// as the private settings set it, with the computer at every car, run
// headless until its replay begins, then the program closed.
#pragma once
#include "support/game_run_fixture.h"
#include "support/race_watch.h"

#include "frontend/debug_menu.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

class WatchedRaceTest : public GameFolderTest {
protected:
    // What the flight watch saw of the live race; `name` names its files
    // and the failures.
    RaceWatch watchRace(const std::string& name)
    {
        InputScript script;
        script.idle(3).press(DBGMENU_KEY_RIGHT).press(DBGMENU_KEY_ENTER);
        m_game.write("race.rec", script.bytes());
        const std::filesystem::path live = m_game / (name + "-steps.txt"), watch = m_game / (name + "-watch.txt");
        // Long frames, few pictures: the race is watched here, not drawn
        // (the race drops a frame over 625 ms).
        ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", "600");
        ScopedEnv computerDrives("VRAX2_COMPUTER_DRIVES_HUMAN", "2");
        ScopedEnv stepHashes("VRAX2_STEP_HASHES", live.c_str());
        ScopedEnv flightWatch("VRAX2_FLIGHT_WATCH", watch.c_str());
        GameProcess game;
        if (!game.start(m_game.path(), {"-nointro", "-debugmenu", "-script", "race.rec"})) {
            ADD_FAILURE() << name << ": vrax2 did not start";
            return {};
        }
        StepLineCount replayStarts(live, "R c 0 ");
        const bool ran = game.waitUntil(m_game.path(), [&] { return replayStarts() >= 1; }, kGameGuardMs);
        game.signal(SIGTERM);
        game.wait(kGameGuardMs);
        EXPECT_TRUE(ran) << name << ": " << stepLines(live, 'L').size() << " live steps";
        return watch_Read(watch);
    }
};
