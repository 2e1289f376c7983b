// A fade that always ends: a kept race (tests/data/app/black_after_wrong_way,
// the sample oval, one lap, five computer drivers, the player's car on
// recorded keys) in which the player's car went the wrong way and was put
// back on its line, played with "-replay" under the settings it was driven
// with. The picture fades out for the reset and comes back: no stretch of
// the race is black for more than the reset's own time (0.5 s out, the reset
// after 1.5 s, 0.5 s in), though the computer drove the car down the pit
// lane meanwhile. The fade of each frame is the sound capture's.
#include "support/game_run_fixture.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct FadeFrame {
    uint32_t phase = 0;
    double fade = 1.0;
};

class ReplayFadeRun : public GameFolderTest {};

TEST_F(ReplayFadeRun, AResetsFadeOutComesBackInWithinItsTime)
{
    constexpr double kFrameSeconds = 0.05, kLongestBlack = 1.5;
    const fs::path data = fs::path(VRAX_TEST_DATA_DIR) / "app";
    // The race's own settings, on the display size every other run uses
    // (the race steps alike at any size).
    fs::copy_file(data / "black_after_wrong_way.settings.txt", m_config / "vrax2" / "settings.txt",
                  fs::copy_options::overwrite_existing);
    setSetting("GfxDisplayWidth", 640);
    setSetting("GfxDisplayHeight", 480);
    fs::copy_file(data / "black_after_wrong_way.RCD", m_game / "Recordings" / "wrong_way.RCD");
    const fs::path wav = m_game / "replay.wav", trace = m_game / "trace.txt";
    ScopedEnv frameTime("VRAX2_FIXED_FRAME_MS", "50");
    ScopedEnv capture("VRAX2_SOUND_CAPTURE", wav.c_str());
    ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
    {
        GameProcess game;
        ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-replay", "Recordings/wrong_way.RCD"}));
        // After the replay the main menu opens.
        const bool replayed = game.waitForText(trace, "enter Main", 2 * kGameGuardMs);
        game.signal(SIGTERM);
        ASSERT_EQ(game.wait(kGameGuardMs), 0) << readText(m_game / "stdout.txt");
        ASSERT_TRUE(replayed) << readText(log());
    }
    std::vector<FadeFrame> frames;
    std::istringstream lines(readText(fs::path(wav.string() + ".frames")));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        uint32_t first = 0, replay = 0;
        double rpm = 0.0, kmh = 0.0;
        FadeFrame f;
        ASSERT_TRUE(fields >> first >> f.phase >> replay >> rpm >> kmh >> f.fade) << line;
        frames.push_back(f);
    }
    // The race's frames; the last ones fade out for its end, which is no
    // black stretch in the race.
    size_t last = frames.size();
    while (last > 0 && frames[last - 1].phase == 0)
        --last;
    while (last > 0 && frames[last - 1].fade == 0.0)
        --last;
    ASSERT_GT(last, size_t(60.0 / kFrameSeconds)) << "the race was seen";
    size_t run = 0, longest = 0, fadedOut = 0;
    for (size_t i = 0; i < last; ++i) {
        run = frames[i].fade == 0.0 ? run + 1 : 0;
        longest = std::max(longest, run);
        fadedOut += frames[i].fade < 1.0 ? 1 : 0;
    }
    EXPECT_GT(fadedOut, 0u) << "the reset faded the picture";
    EXPECT_LE(double(longest) * kFrameSeconds, kLongestBlack) << longest << " black frames of 50 ms";
}

} // namespace
