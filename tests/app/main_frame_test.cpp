// The program's frame function: a loop's present shows the frame once and
// holds the frames to the frame limit's beat; presents outside the frame
// rate, no limit and a fixed frame time hold nothing; without the function
// installed a present is the plain flip.
#include "app/main_frame.h"
#include "platform/clock.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "renderer/drender_fixture.h"
#include "renderer/frame_present.h"
#include "shell/config_values.h"
#include "shell_media/frame_hooks.h"

namespace {

class MainFrame : public DRenderTest {
protected:
    void SetUp() override
    {
        DRenderTest::SetUp();
        Start();
        platform::clock_SetFixedFrame(0);
        main_Settings = ConfigSettings{};
        main_FrameInstall();
    }
    void TearDown() override
    {
        main_FrameRemove();
        main_Settings = ConfigSettings{};
        RaceSetup.GfxAdvanced = 0;
        platform::clock_SetFixedFrame(0);
        DRenderTest::TearDown();
    }

    // Presents n frames; the wall-clock nanoseconds from before the first
    // to after the last.
    uint64_t present(uint32_t n, uint32_t flags)
    {
        const uint64_t start = platform::clock_WallNanoseconds();
        for (uint32_t i = 0; i < n; ++i)
            EXPECT_EQ(frame_Present(flags), 1) << i;
        return platform::clock_WallNanoseconds() - start;
    }
};

// Each frame is shown once, and the n frames span at least n - 1 periods of
// the limit (a lower bound only: a loaded machine may take longer).
TEST_F(MainFrame, PacedPresentsKeepTheFrameLimitsBeat)
{
    constexpr uint32_t kFrames = 6;
    main_Settings.frameLimit = 50;
    const uint32_t before = presenter.presents;
    const uint64_t elapsed = present(kFrames, FRAME_PRESENT_PACED);
    EXPECT_EQ(presenter.presents - before, kFrames);
    EXPECT_GE(elapsed, (kFrames - 1) * main_FramePeriod(50));
    const FramePacing pacing = main_FramePacing();
    EXPECT_EQ(pacing.paced, kFrames);
    EXPECT_GE(pacing.waited, 1u) << "frames that take no time wait for their turn";
    EXPECT_EQ(main_FramePeriod(50), 20000000u);
    EXPECT_EQ(main_FramePeriod(0), 0u);
}

// Presents outside the frame rate, no limit and a fixed frame time show every
// frame without waiting on the wall clock (no limit paces nothing unless a
// retrace was chosen that the display cannot wait for); a fixed frame time asks the clock
// for the wait, which skips it and counts it.
TEST_F(MainFrame, NothingWaitsOutsideTheFrameRateWithoutALimitOrOnAFixedFrameTime)
{
    struct Case {
        const char* what;
        uint32_t flags;
        uint32_t limit;
        uint64_t fixedFrame; // ns
        uint64_t paced;      // frames the pacing saw
        uint64_t skipped;    // waits the clock skipped
        uint32_t graphics = 0; // RaceSetup.GfxAdvanced
    };
    constexpr uint32_t kFrames = 5;
    const Case cases[] = {
        {"unpaced", FRAME_PRESENT_UNPACED, 50, 0, 0, 0},
        {"no limit", FRAME_PRESENT_PACED, 0, 0, 0, 0},
        {"fixed frame time", FRAME_PRESENT_PACED, 50, 20000000, kFrames, kFrames},
        // The dummy display cannot wait for the retrace: a retrace's usual
        // rate stands in, rather than no limit at all.
        {"no limit, a retrace chosen", FRAME_PRESENT_PACED, 0, 20000000, kFrames, kFrames, 0x80},
    };
    for (const Case& c : cases) {
        main_FrameInstall();
        platform::clock_SetFixedFrame(c.fixedFrame);
        main_Settings.frameLimit = c.limit;
        race_SetGraphicsChoices(c.graphics);
        const uint32_t before = presenter.presents;
        present(kFrames, c.flags);
        EXPECT_EQ(presenter.presents - before, kFrames) << c.what;
        const FramePacing pacing = main_FramePacing();
        EXPECT_EQ(pacing.paced, c.paced) << c.what;
        EXPECT_EQ(pacing.waited, 0u) << c.what;
        EXPECT_EQ(platform::clock_Counts().sleepsSkipped, c.skipped) << c.what;
        EXPECT_EQ(platform::clock_Counts().sleepsWaited, 0u) << c.what;
    }
}

// A test that runs a loop without the program gets the plain flip: shown,
// never paced.
TEST_F(MainFrame, WithoutTheProgramsFunctionAPresentIsThePlainFlip)
{
    main_FrameRemove();
    EXPECT_EQ(framehooks_Get().frame, nullptr);
    main_Settings.frameLimit = 1;
    const uint32_t before = presenter.presents;
    present(3, FRAME_PRESENT_PACED);
    EXPECT_EQ(presenter.presents - before, 3u);
    EXPECT_EQ(main_FramePacing().paced, 0u);
}

} // namespace
