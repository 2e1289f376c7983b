// A season's end as a player sees it: the real vrax2, headless, plays a
// "-script" recording that enters a championship and proceeds through its
// eight weekends; the podium follows, the champion's car on the winner's
// step with the champagne sprays, its frames saved ("-saveframes"), then
// the closing page. The frames stay under the build folder (podium_run/)
// for a person to look at.
#include "frontend/main_menu_sample.h"
#include "frontend/menu_functions.h"
#include "race/championship.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "shell/config.h"
#include "support/frame_checks.h"
#include "support/game_folder.h"
#include "support/game_run_fixture.h"
#include "support/input_recording.h"
#include "support/kept_folder.h"
#include "support/scoped_env.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

enum : unsigned {
    PODIUM_ZID_CHAMPIONSHIP = 4,
    PODIUM_ZID_CLASS = 7,
    PODIUM_WEEKENDS = 8,
    FRAME_MS = 200, // few pictures, each saved: a screen's settling and the podium's times stay whole
    SCREEN_FRAMES = 2000 / FRAME_MS, // a screen comes up and settles
    PODIUM_FRAMES = 15000 / FRAME_MS, // the podium's 15 s
};

// The podium's clear colour, the sample car's red body, the drops' white.
bool nightBlue(uint32_t c) { return (c >> 16 & 0xFF) < 40 && (c >> 8 & 0xFF) < 40 && (c & 0xFF) > 30 && (c & 0xFF) < 70; }
bool podiumRed(uint32_t c) { return (c >> 16 & 0xFF) > 110 && (c >> 8 & 0xFF) < 60 && (c & 0xFF) < 60; }
bool pale(uint32_t c) { return (c >> 16 & 0xFF) > 150 && (c >> 8 & 0xFF) > 150 && (c & 0xFF) > 140; }

uint32_t countIn(const SavedFrame& f, const FrameRect& r, bool (*kind)(uint32_t))
{
    uint32_t n = 0;
    for (uint32_t y = r.y; y < r.y + r.height && y < f.height; ++y)
        for (uint32_t x = r.x; x < r.x + r.width && x < f.width; ++x)
            n += kind(f.at(x, y)) ? 1 : 0;
    return n;
}

class PodiumRun : public GameFolderTest {
protected:
    // A ZID season of two entries saved at its last weekend ("Won"), the
    // player so far in front that no result of that weekend takes the
    // title from him.
    void saveSeasonAlmostWon()
    {
        ScopedCwd cwd(m_game.path());
        std::filesystem::create_directories(CHAMP_SAVE_FOLDER);
        RaceSetup = RaceSetupBlock{};
        std::snprintf(RaceSetup.PlayerName, sizeof RaceSetup.PlayerName, "%s", "Tess");
        RaceSetup.GameCar = FE_ZID_FIRST_CAR;
        champ_SetRaceLengthOption(0);
        Championship3 season;
        ASSERT_EQ(season.New(2, FE_GAME_TYPE_ZID_CHAMPIONSHIP, 1), 1u);
        season.currentWeekend = CHAMP_WEEKENDS - 1;
        ChampStandings& st = champ_Standings();
        st.entry[st.playerEntry].points = 200;
        ASSERT_TRUE(champ_SetSaveName("Won"));
        ASSERT_EQ(champ_Save(&season), 1u);
        st = ChampStandings{};
        RaceSetup = RaceSetupBlock{};
    }

    // Plays the recording from a start without the intro to the season's
    // closing page, every frame saved into `frames` (kept under the build
    // folder for a person to look at); the menu trace, or "" (a failure
    // reported) when no closing page came.
    std::string playToClosingPage(const InputScript& script, const fs::path& frames)
    {
        m_game.write("season.rec", script.bytes());
        fs::remove_all(frames);
        fs::create_directories(frames);
        const fs::path trace = m_game / "trace.txt";
        ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", std::to_string(unsigned(FRAME_MS)).c_str());
        ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
        GameProcess game;
        EXPECT_TRUE(game.start(m_game.path(),
                               {"-nointro", "-script", "season.rec", "-saveframes", (frames / "f0000.tga").string()}));
        // Eight weekends and the podium: well over the usual guard on a loaded machine.
        const bool ended = game.waitForText(trace, "result", 3 * kGameGuardMs);
        game.signal(SIGTERM);
        game.wait(kGameGuardMs);
        const std::string text = readText(trace);
        EXPECT_TRUE(ended) << "no closing page; the trace:\n" << text << readText(m_game / "stdout.txt");
        return ended ? text : std::string();
    }
};

TEST_F(PodiumRun, ASeasonEndsOnThePodiumWithTheChampionsCarAndTheChampagne)
{
    setShortRaces();
    setSetting("GameCar", 0);
    InputScript s;
    s.idle(5);
    // The class button says what it changed: Enter takes the message's OK.
    pressFunction(s, PODIUM_ZID_CLASS).idle(SCREEN_FRAMES).press(SCRIPT_KEY_ENTER).idle(SCREEN_FRAMES);
    pressFunction(s, PODIUM_ZID_CHAMPIONSHIP).idle(SCREEN_FRAMES);
    for (unsigned weekend = 0; weekend < PODIUM_WEEKENDS; ++weekend)
        proceedEarly(s, 3 * SCREEN_FRAMES);
    // The podium reads the script too: it must not run out meanwhile.
    s.idle(2 * PODIUM_FRAMES);
    const fs::path frames = buildOutputFolder("podium_run");
    const std::string text = playToClosingPage(s, frames);
    ASSERT_FALSE(text.empty());

    // The whole 15 s of the podium, just before the closing page.
    unsigned shown = 0;
    const size_t at = text.find("podium ");
    ASSERT_NE(at, std::string::npos) << text;
    ASSERT_EQ(std::sscanf(text.c_str() + at, "podium %u frames", &shown), 1) << text;
    EXPECT_GE(shown, unsigned(PODIUM_FRAMES) - 1);
    EXPECT_LE(shown, unsigned(PODIUM_FRAMES) + 1);
    EXPECT_LT(at, text.find("result")) << text;

    // The podium's frames are the last saved; two seconds in (the sprays
    // started at one) the car stands on the winner's step in the middle of
    // the picture, drops fly in arcs over it, and the night blue is round it.
    std::vector<fs::path> saved;
    for (const auto& entry : fs::directory_iterator(frames))
        saved.push_back(entry.path());
    std::sort(saved.begin(), saved.end());
    ASSERT_GE(saved.size(), size_t(shown));
    const size_t first = saved.size() - shown;
    SavedFrame f;
    ASSERT_TRUE(readSavedFrame(saved[first + 2000 / FRAME_MS], &f));
    ASSERT_EQ(f.width, 640u);
    EXPECT_GT(countIn(f, {240, 170, 160, 110}, podiumRed), 600u) << "the car on the podium";
    const FrameRect sprays = {200, 160, 240, 40}; // between the bottles, over the car
    EXPECT_GT(countIn(f, sprays, pale), 100u) << "the champagne";
    EXPECT_GT(countIn(f, {0, 0, 640, 60}, nightBlue), 640u * 50u) << "the night behind";
    // The bottles open a second into the podium.
    SavedFrame before;
    ASSERT_TRUE(readSavedFrame(saved[first + 500 / FRAME_MS], &before));
    EXPECT_EQ(countIn(before, sprays, pale), 0u) << "champagne before the bottles open";
    EXPECT_GT(countIn(before, {240, 170, 160, 110}, podiumRed), 600u) << "the car on the podium";
}

// A won season plays the winner movie before the podium and the closing
// movie after it (the sample folder's, of 12 and 6 frames), also when the
// game started without its intro: a saved season at its last weekend with
// the player far in front, continued from the championship page and ended
// with Proceed.
TEST_F(PodiumRun, AWonSeasonPlaysTheWinnerMovieBeforeThePodium)
{
    setShortRaces();
    setSetting("GameCar", FE_ZID_FIRST_CAR);
    saveSeasonAlmostWon();
    InputScript s;
    s.idle(5);
    float pageX = 0.0f, pageY = 0.0f;
    ASSERT_TRUE(fe_SampleMainPageCentre(kChampPageRow, &pageX, &pageY));
    s.pressAt(pageX, pageY).idle(SCREEN_FRAMES).pressAt(kChampFirstSaveX, kChampFirstSaveY).idle(5);
    s.pressAt(kChampLoadX, kChampLoadY).idle(SCREEN_FRAMES);
    proceedEarly(s, 3 * SCREEN_FRAMES);
    s.idle(2 * PODIUM_FRAMES);
    const fs::path frames = buildOutputFolder("podium_won");
    const std::string text = playToClosingPage(s, frames);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find("result won"), std::string::npos) << text;

    // Each movie showed every frame it has, the winner's first (the podium
    // runs between them; its line follows its end).
    const size_t winner = text.find("movie Winner 12 frames"), extro = text.find("movie Extro 6 frames");
    std::string said;
    std::istringstream lines(readText(log()));
    for (std::string line; std::getline(lines, line);)
        if (line.find("ovie") != std::string::npos)
            said += line + "\n";
    ASSERT_NE(winner, std::string::npos) << text << said;
    ASSERT_NE(extro, std::string::npos) << text << said;
    EXPECT_LT(winner, extro) << text;
}

} // namespace
