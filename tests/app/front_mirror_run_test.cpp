// The front mirror and the saved frames' scaler as a player's run shows
// them: the real vrax2, headless on its 16-bit display, races a time attack
// in the near chase view (the sample's camera) twice on a fixed frame time,
// the mirror on and off, the computer at the player's keys, and saves every
// frame at half size ("-scaleframes 2"). The two runs' frames differ only in
// the mirror's box at the top of the screen, where the mirror run shows the
// road ahead. The frames stay under the build folder (front_mirror_run/on, off).
#include "support/frame_checks.h"
#include "support/game_run_fixture.h"
#include "support/kept_folder.h"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

enum : uint32_t {
    CHASE_FRAME = 26, // the countdown's swooping cameras have given way to the chase view
    LAST_FRAME = 45,
    SCALE = 2,
};

// The mirror's box on a 640 x 480 screen, in the saved frames' pixels (a
// pixel of margin: the scaler picks every other one).
constexpr FrameRect kMirror = {204 / SCALE - 1, 12 / SCALE - 1, 230 / SCALE + 2, 76 / SCALE + 2};

fs::path frameName(const fs::path& folder, unsigned number)
{
    char name[32];
    std::snprintf(name, sizeof name, "f%04u.tga", number);
    return folder / name;
}

class FrontMirrorRun : public GameFolderTest {
protected:
    ::testing::AssertionResult race(bool mirror, const fs::path& frames)
    {
        if (!config_Open())
            return ::testing::AssertionFailure() << "no settings";
        config_SetDword("GameNLaps", 1);
        config_SetDword("GfxRearMirror", mirror ? 1 : 0);
        config_Close();
        m_game.write("start.rec", timeAttackScript().bytes());
        fs::remove_all(frames);
        fs::create_directories(frames);
        GameProcess game;
        if (!game.start(m_game.path(), {"-nointro", "-script", "start.rec", "-saveframes",
                                        frameName(frames, 0).string(), "-scaleframes", std::to_string(SCALE)}))
            return ::testing::AssertionFailure() << "vrax2 did not start";
        const fs::path after = frameName(frames, LAST_FRAME + 1);
        std::error_code ec;
        const bool saved = game.waitUntil(frames, [&] { return fs::exists(after, ec); }, kGameGuardMs);
        game.signal(SIGTERM);
        const int closed = game.wait(kGameGuardMs);
        if (!saved)
            return ::testing::AssertionFailure() << "frame " << LAST_FRAME + 1 << " not saved: "
                                                 << readText(m_game / "stdout.txt");
        if (closed != 0)
            return ::testing::AssertionFailure() << "the close ended with " << closed;
        return ::testing::AssertionSuccess();
    }

    ScopedEnv m_fixedFrames{"VRAX2_FIXED_FRAME_MS", "600"};
    ScopedEnv m_computerDrives{"VRAX2_COMPUTER_DRIVES_HUMAN", "1"};
};

TEST_F(FrontMirrorRun, TheChaseViewShowsTheRoadAheadInItsMirrorAndNothingElseChanges)
{
    const fs::path root = buildOutputFolder("front_mirror_run");
    ASSERT_TRUE(race(true, root / "on"));
    ASSERT_TRUE(race(false, root / "off"));
    unsigned framesWithMirror = 0;
    for (unsigned n = 0; n <= LAST_FRAME; ++n) {
        SavedFrame a, b;
        ASSERT_TRUE(readSavedFrame(frameName(root / "on", n), &a)) << n;
        ASSERT_TRUE(readSavedFrame(frameName(root / "off", n), &b)) << n;
        // The 640 x 480 screen of 16 bits, every other pixel of it.
        ASSERT_EQ(a.width, 640u / SCALE) << n;
        ASSERT_EQ(a.height, 480u / SCALE) << n;
        ASSERT_EQ(a.pixels.size(), b.pixels.size());
        unsigned inMirror = 0, outside = 0;
        for (uint32_t y = 0; y < a.height; ++y)
            for (uint32_t x = 0; x < a.width; ++x) {
                const size_t i = size_t(y) * a.width + x;
                if (a.pixels[i] != b.pixels[i])
                    ++(kMirror.holds(x, y) ? inMirror : outside);
            }
        EXPECT_EQ(outside, 0u) << "frame " << n << " differs outside the mirror";
        // The chase view has its mirror: most of the box is the view ahead.
        if (n >= CHASE_FRAME) {
            EXPECT_GT(inMirror, kMirror.width * kMirror.height / 2) << "frame " << n;
            framesWithMirror += inMirror > 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(framesWithMirror, LAST_FRAME + 1 - CHASE_FRAME);
}

} // namespace
