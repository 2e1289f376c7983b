// The main menu as a player sees it: the real vrax2, headless, shows the
// chosen car turning on its turntable behind the menu's lists. A picture
// of each screen the run passes (VRAX2_SCREEN_PICTURES) is kept under the
// build folder (menu_scene_run/) for a person to look at.
#include "frontend/main_menu_sample.h"
#include "support/frame_checks.h"
#include "support/game_run_fixture.h"
#include "support/input_recording.h"
#include "support/kept_folder.h"
#include "support/scoped_env.h"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The sample car's red body.
bool red(uint32_t c) { return (c >> 16 & 0xFF) > 110 && (c >> 8 & 0xFF) < 60 && (c & 0xFF) < 60; }

// The red pixels of the middle of the screen, between the two lists, in
// rows of 8 (where the car stands and how it is turned).
std::vector<uint32_t> redRows(const SavedFrame& f)
{
    std::vector<uint32_t> rows(20, 0);
    for (uint32_t y = 120; y < 280; ++y)
        for (uint32_t x = 160; x < 480; ++x)
            rows[(y - 120) / 8] += red(f.at(x, y)) ? 1 : 0;
    return rows;
}

class MenuSceneRun : public GameFolderTest {};

// The first picture of the main menu and the one after a visit to its race
// page a few seconds later: the car stands in the middle both times, turned
// on (a page's texts run across the middle, so it stands behind the title
// menu only).
TEST_F(MenuSceneRun, TheChosenCarTurnsBehindTheMainMenu)
{
    float racePageX = 0.0f, racePageY = 0.0f;
    fe_SampleMainPageCentre(2, &racePageX, &racePageY);
    InputScript s;
    s.idle(20).pressAt(racePageX, racePageY).idle(30).pressAt(kPageBackX, kPageBackY).idle(60);
    m_game.write("menu.rec", s.bytes());
    const fs::path pictures = buildOutputFolder("menu_scene_run");
    fs::remove_all(pictures);
    fs::create_directories(pictures);
    ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", "100");
    ScopedEnv screenPictures("VRAX2_SCREEN_PICTURES", (pictures / "screen0000.tga").c_str());
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-script", "menu.rec"}));
    const fs::path second = pictures / "screen0002.tga";
    std::error_code ec;
    const bool taken = game.waitUntil(pictures, [&] { return fs::exists(second, ec); }, kGameGuardMs);
    game.signal(SIGTERM);
    game.wait(kGameGuardMs);
    ASSERT_TRUE(taken) << readText(m_game / "stdout.txt");

    SavedFrame first, later;
    ASSERT_TRUE(readSavedFrame(pictures / "screen0000.tga", &first));
    ASSERT_TRUE(readSavedFrame(second, &later));
    const std::vector<uint32_t> a = redRows(first), b = redRows(later);
    uint32_t redA = 0, redB = 0, moved = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        redA += a[i];
        redB += b[i];
        moved += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    }
    // The turntable stands small between the two columns.
    EXPECT_GT(redA, 200u) << "the car behind the first picture";
    EXPECT_GT(redB, 200u) << "the car behind the later picture";
    EXPECT_GT(moved, 75u) << "the car turned between them";
    // The start is timed to the menu's first frame on the screen, once.
    const std::string log = readText(this->log());
    const size_t shown = log.find("Main menu shown");
    EXPECT_NE(shown, std::string::npos);
    EXPECT_EQ(log.find("Main menu shown", shown + 1), std::string::npos);
}

// A main menu left alone for hours of its own time, quickly: frames of a
// minute each, a poll a step. The clock moves on one frame a step (the
// closing log counts the frames begun: one a poll, with the few of the start
// and the end), so the menu's clock keeps pace with what it shows, and the
// sanitizer build goes the whole way to its Alt+F4 without a conversion out
// of range.
TEST_F(MenuSceneRun, AMenuLeftForHoursMovesItsClockOneFrameAStep)
{
    constexpr unsigned kPolls = 600; // ten hours of minute frames
    InputScript s;
    s.idle(int(kPolls)).quit();
    m_game.write("idle.rec", s.bytes());
    ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", "60000");
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-script", "idle.rec"}));
    ASSERT_EQ(game.wait(kGameGuardMs), 0) << readText(m_game / "stdout.txt");
    const std::string log = readText(this->log());
    const size_t at = log.find("Fixed frame time: ", log.find("Fixed frame time: ") + 1);
    ASSERT_NE(at, std::string::npos) << log;
    unsigned frames = 0, skipped = 0, slept = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "Fixed frame time: %u frames, %u sleeps skipped, %u slept", &frames,
                          &skipped, &slept),
              3)
        << log;
    EXPECT_GE(frames, kPolls);
    EXPECT_LE(frames, kPolls + 8) << "frames begun for " << kPolls << " polls of the menu";
    EXPECT_EQ(readText(m_game / "stdout.txt").find("runtime error"), std::string::npos);
}

} // namespace
