// The empty screen's frame loop, driven by a played-back recording: with a
// fixed frame time its frames follow each other without a wait.
#include "app/main_function.h"
#include "platform/clock.h"
#include "race/race_setup.h"
#include "shell/input_fixture.h"
#include "shell/input_poll.h"
#include "support/input_recording.h"
#include "support/temp_dir.h"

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

// The loop once waited a fixed 10 ms a frame whatever the clock: every
// frame's wait asked of the clock service must be one it skips.
TEST_F(EmptyScreen, AFixedFrameTimeLeavesNoWaitBetweenFrames)
{
    constexpr int kFrames = 300;
    constexpr int kFrameMs = 10;
    open(1);
    dir.write("frames.rec", escapeRecording(kFrames));
    ASSERT_EQ(input_SetRecordingFile((dir / "frames.rec").c_str()), 1u);
    input_SetMode(INPUT_MODE_PLAYBACK);
    platform::clock_SetFixedFrame(uint64_t(kFrameMs) * 1'000'000u);

    EXPECT_EQ(gmain_EmptyScreenRun(), 1u);
    EXPECT_NE(RaceSetup.State & STATE_QUIT, 0u) << "the recorded Escape ends the loop";
    const platform::ClockCounts counts = platform::clock_Counts();
    EXPECT_GE(counts.frames, uint64_t(kFrames) - 1);
    EXPECT_GE(counts.sleepsSkipped, uint64_t(kFrames) - 1) << "a wait a frame, skipped";
    EXPECT_EQ(counts.sleepsWaited, 0u);
}

} // namespace
