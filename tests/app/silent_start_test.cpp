// A start on a machine whose sound output does not open (OpenAL given no
// back end that exists): the real vrax2 on the sample folder, whose settings
// choose "Direct Sound". The game reaches its title menu without the device
// setup, plays silent, says why once in the log, and keeps the choice; the
// next start, with an output again (OpenAL's loopback), plays the menu's
// music.
#include "frontend/main_menu_sample.h"
#include "support/game_run_fixture.h"
#include "support/scoped_env.h"
#include "support/sound_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kSilentStartSettle = 30; // polls for the menu or a page to come and settle


size_t silentStartCount(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class SilentStart : public GameFolderTest {};

TEST_F(SilentStart, NoOutputReachesTheMenuSilentlyAndTheNextStartPlays)
{
    const fs::path settings = m_config / "vrax2" / "settings.txt";
    const std::string chosen = "\"SoundDevice\"=\"Direct Sound\"";
    ASSERT_NE(readText(settings).find(chosen), std::string::npos) << readText(settings);
    float quitX = 0.0f, quitY = 0.0f, yesX = 0.0f, yesY = 0.0f;
    fe_SampleMainQuitCentre(&quitX, &quitY);
    fe_SampleQuitAnswerCentre(true, &yesX, &yesY);
    m_game.write("clicks.txt", clickEventLines({{quitX, quitY}, {yesX, yesY}}, kSilentStartSettle));
    const fs::path trace = m_game / "trace.txt";
    ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", "50");
    ScopedEnv clicks("VRAX2_INPUT_EVENTS", (m_game / "clicks.txt").c_str());
    ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
    {
        ScopedEnv noOutput("ALSOFT_DRIVERS", "no-such-output");
        GameProcess game;
        ASSERT_TRUE(game.start(m_game.path(), {"-nointro"}));
        ASSERT_EQ(game.wait(kGameGuardMs), 0) << readText(m_game / "stdout.txt") << readText(trace);
    }
    EXPECT_EQ(readText(trace).find("enter Main\n"), 0u) << readText(trace);
    const std::string silent = readText(log());
    EXPECT_EQ(silent.find("Device Setup"), std::string::npos) << "the setup opened unasked\n" << silent;
    EXPECT_EQ(silentStartCount(silent, "No sound output could be opened"), 1u) << silent;
    EXPECT_NE(silent.find("Direct Sound plays again"), std::string::npos) << silent;
    EXPECT_EQ(silent.find("Error!!"), std::string::npos) << silent;
    EXPECT_NE(readText(settings).find(chosen), std::string::npos) << "the choice was lost\n" << readText(settings);

    // The output is back: the same settings play the title menu's music.
    const fs::path wav = m_game / "back.wav";
    ScopedEnv capture("VRAX2_SOUND_CAPTURE", wav.c_str());
    ScopedEnv menus("VRAX2_SOUND_CAPTURE_MENUS", "1");
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro"}));
    ASSERT_EQ(game.wait(kGameGuardMs), 0) << readText(m_game / "stdout.txt");
    const std::string heard = readText(log());
    EXPECT_EQ(heard.find("No sound output could be opened"), std::string::npos) << heard;
    StereoMix music;
    uint32_t rate = 0;
    ASSERT_TRUE(readStereoWave(wav.string() + ".music.wav", &music, &rate)) << heard;
    EXPECT_GT(music.rmsLeft(), 0.01) << "the title menu's music";
    EXPECT_GT(music.rmsRight(), 0.01);
    EXPECT_NE(readText(settings).find(chosen), std::string::npos);
}

} // namespace
