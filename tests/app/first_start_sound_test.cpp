// A newcomer's first start: the real vrax2 on a fresh sample folder with the
// sample settings as they come, a player's mouse given live through the
// system's event queue (VRAX2_INPUT_EVENTS), listened to through OpenAL's
// loopback device (VRAX2_SOUND_CAPTURE, the menus' frames too). The title
// menu's music plays and a button's click sounds: the game is heard from the
// first start, with nothing set by hand.
#include "frontend/main_menu_sample.h"
#include "support/game_run_fixture.h"
#include "support/scoped_env.h"
#include "support/sound_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kFirstStartSettle = 30; // polls for the menu or a page to come and settle


class FirstStartSound : public GameFolderTest {};

TEST_F(FirstStartSound, AFreshFolderPlaysTheMenuThroughOpenAl)
{
    const fs::path settings = m_config / "vrax2" / "settings.txt";
    ASSERT_NE(readText(settings).find("\"SoundDevice\"=\"Direct Sound\""), std::string::npos) << readText(settings);
    // The title menu a while, a click on the car page's button, then Quit
    // and its Yes: a player's mouse, live.
    float carX = 0.0f, carY = 0.0f, quitX = 0.0f, quitY = 0.0f, yesX = 0.0f, yesY = 0.0f;
    fe_SampleMainPageCentre(0, &carX, &carY);
    fe_SampleMainQuitCentre(&quitX, &quitY);
    fe_SampleQuitAnswerCentre(true, &yesX, &yesY);
    m_game.write("clicks.txt", clickEventLines({{carX, carY}, {quitX, quitY}, {yesX, yesY}}, kFirstStartSettle));
    const fs::path wav = m_game / "first.wav", trace = m_game / "trace.txt";
    ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", "50");
    ScopedEnv clicks("VRAX2_INPUT_EVENTS", (m_game / "clicks.txt").c_str());
    ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
    ScopedEnv capture("VRAX2_SOUND_CAPTURE", wav.c_str());
    ScopedEnv menus("VRAX2_SOUND_CAPTURE_MENUS", "1");
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro"}));
    // The clicks end the run; a lost one leaves it running until the guard.
    ASSERT_EQ(game.wait(kGameGuardMs), 0) << readText(m_game / "stdout.txt") << readText(trace);
    EXPECT_EQ(readText(trace).find("enter Main\npage CarGroup\n"), 0u) << readText(trace);
    const std::string log = readText(this->log());
    EXPECT_EQ(log.find("Error!!"), std::string::npos) << log;

    StereoMix sounds, music;
    uint32_t soundRate = 0, musicRate = 0;
    ASSERT_TRUE(readStereoWave(wav.string(), &sounds, &soundRate)) << log;
    ASSERT_TRUE(readStereoWave(wav.string() + ".music.wav", &music, &musicRate)) << log;
    // The run's frames were heard, at 50 ms each, a frame a poll: the three
    // settlings the clicks wait out at least.
    EXPECT_GE(sounds.left.size(), size_t(soundRate) * 3 * kFirstStartSettle / 20);
    EXPECT_GE(music.left.size(), size_t(musicRate) * 3 * kFirstStartSettle / 20);
    // And not twice that: the menu once began two clock frames a poll.
    EXPECT_LT(sounds.left.size(), size_t(soundRate) * 4 * kFirstStartSettle / 20);
    EXPECT_LT(music.left.size(), size_t(musicRate) * 4 * kFirstStartSettle / 20);
    // The menu's music, well above silence on both sides (-40 dBFS is 0.01).
    EXPECT_GT(music.rmsLeft(), 0.01) << "the title menu's music";
    EXPECT_GT(music.rmsRight(), 0.01);
    // The button's click on the game's own sound device.
    EXPECT_GT(std::max(sounds.peakLeft(), sounds.peakRight()), 0.05) << "the click of the car page's button";
    // The choice stays as it came.
    EXPECT_NE(readText(settings).find("\"SoundDevice\"=\"Direct Sound\""), std::string::npos);
}

} // namespace
