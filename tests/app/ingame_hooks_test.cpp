// The race frame's display step: which of the HUD, results and chat panels
// show, from the pause and request words, a run's finish, the network and
// the HUD graphics flag.
#include "app/ingame_hooks.h"
#include "race/hud.h"
#include "race/race_loop.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"

#include <gtest/gtest.h>

namespace {

class DisplayStep : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        RaceSetup = RaceSetupBlock{};
        game_MenuWords() = RaceMenuWords{};
        hud_State() = HudState{};
        // Forget the finish seen last.
        ingame_DisplayStep();
        hud_State() = HudState{};
        RaceSetup.GfxAdvanced = 0xFF;
    }
};

TEST_F(DisplayStep, ThePanelsFollowTheWords)
{
    struct Case {
        const char* what;
        uint32_t menuShown, restart, leave, results, network, flags;
        uint32_t hud, resultsAfter, chat;
    };
    const Case cases[] = {
        {"racing", 0, 0, 0, 0, 0, 0xFF, 1, 0, 0},
        {"paused", 1, 0, 0, 1, 1, 0xFF, 0, 0, 0},
        {"a retire pending", 0, 0, 1, 0, 0, 0xFF, 0, 0, 0},
        {"a restart pending", 0, 1, 0, 0, 0, 0xFF, 0, 0, 0},
        {"results shown", 0, 0, 0, 1, 0, 0xFF, 0, 1, 0},
        {"a network race", 0, 0, 0, 0, 1, 0xFF, 1, 0, 1},
        {"the HUD off", 0, 0, 0, 0, 0, 0xDF, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Reset();
        HudState& h = hud_State();
        RaceMenuWords& words = game_MenuWords();
        words.menuShown = c.menuShown;
        words.restart = c.restart;
        words.leave = c.leave;
        h.ActivateResults = c.results;
        h.ActivateChat = c.menuShown; // the pause hides an open chat
        RaceSetup.State = c.network ? uint32_t(STATE_NETWORK) : 0u;
        RaceSetup.GfxAdvanced = c.flags;
        ingame_DisplayStep();
        EXPECT_EQ(h.ActivateHUD, c.hud) << c.what;
        EXPECT_EQ(h.ActivateResults, c.resultsAfter) << c.what;
        EXPECT_EQ(h.ActivateChat, c.chat) << c.what;
        EXPECT_EQ(h.ActivateIngameMenu, c.menuShown) << c.what;
    }
}

// A finished live run shows the results once; the player may hide them.
TEST_F(DisplayStep, AFinishShowsTheResultsOnce)
{
    HudState& h = hud_State();
    game_MenuWords().runFinished = 1;
    ingame_DisplayStep();
    EXPECT_EQ(h.ActivateResults, 1u);
    EXPECT_EQ(h.ActivateHUD, 0u);
    h.ActivateResults = 0;
    ingame_DisplayStep();
    EXPECT_EQ(h.ActivateResults, 0u);
    EXPECT_EQ(h.ActivateHUD, 1u);
}

} // namespace
