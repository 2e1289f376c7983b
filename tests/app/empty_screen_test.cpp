// The empty screen's frame loop, driven by a played-back recording: with a
// fixed frame time its frames follow each other without a wait.
#include "app/main_function.h"
#include "platform/clock.h"
#include "race/race_setup.h"
#include "shell/input_fixture.h"
#include "shell/input_poll.h"
#include "support/input_recording.h"
#include "support/temp_dir.h"

#include <chrono>

namespace {

class EmptyScreen : public InputFixture {
protected:
    void TearDown() override
    {
        input_Exit();
        platform::clock_SetFixedFrame(0);
        RaceSetup.State &= ~uint32_t(STATE_QUIT);
        InputFixture::TearDown();
    }
    TempDir dir;
};

// The loop once waited a fixed 10 ms a frame whatever the clock; a third of
// that over the run is the bound, loose only so a loaded machine passes.
TEST_F(EmptyScreen, AFixedFrameTimeLeavesNoWaitBetweenFrames)
{
    constexpr int kFrames = 300;
    constexpr int kFrameMs = 10;
    open(1);
    dir.write("frames.rec", escapeRecording(kFrames));
    ASSERT_EQ(input_SetRecordingFile((dir / "frames.rec").c_str()), 1u);
    input_SetMode(INPUT_MODE_PLAYBACK);
    platform::clock_SetFixedFrame(uint64_t(kFrameMs) * 1'000'000u);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(gmain_EmptyScreenRun(), 1u);
    const auto ranMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NE(RaceSetup.State & STATE_QUIT, 0u) << "the recorded Escape ends the loop";
    EXPECT_LT(ranMs, kFrames * kFrameMs / 3);
}

} // namespace
