// The program's frame function: a loop's present shows the frame once and
// holds the frames to the frame limit's beat; presents outside the frame
// rate, no limit and a fixed frame time hold nothing; without the function
// installed a present is the plain flip.
#include "app/main_frame.h"
#include "multiplayer/game_messages.h"
#include "network/client.h"
#include "platform/clock.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "renderer/drender_fixture.h"
#include "renderer/frame_present.h"
#include "shell/config_values.h"
#include "shell_media/frame_hooks.h"
#include "support/fake_clock.h"
#include "support/loopback_server.h"

#include <memory>
#include <string>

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
// the limit (a lower bound only: a loaded machine may take longer). Each
// frame's drawing is finished before its wait, not by the flip after it: a
// frame that takes longer to draw then shortens the wait instead of
// lengthening the time between two shown frames.
TEST_F(MainFrame, PacedPresentsKeepTheFrameLimitsBeat)
{
    constexpr uint32_t kFrames = 6;
    main_Settings.frameLimit = 50;
    const uint32_t before = presenter.presents;
    recorder.Clear();
    const uint64_t elapsed = present(kFrames, FRAME_PRESENT_PACED);
    EXPECT_EQ(presenter.presents - before, kFrames);
    uint32_t finished = 0, flips = 0;
    for (const std::string& call : recorder.calls) {
        if (call.rfind("FinishDrawing", 0) == 0) {
            ++finished;
        } else if (call.rfind("Flip", 0) == 0) {
            ++flips;
            EXPECT_EQ(finished, flips) << "flip " << flips << " came without the drawing finished before its wait";
        }
    }
    EXPECT_EQ(flips, kFrames);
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

// A race load runs in one call that cannot return to the loop, and on a
// fixed frame time the game's clock stands still between its loading
// frames. Each still reaches the frame function, which keeps a network
// game's link alive by the machine's clock: through twelve real seconds of
// loading frames the server hears from the game and keeps it.
TEST_F(MainFrame, EveryFrameKeepsANetworkGamesLinkAliveByTheMachinesClock)
{
    FakeClock clock{9'000'000'000};
    platform::clock_SetFixedFrame(10'000'000);
    auto server = std::make_unique<AprotServer>();
    server->clock = [] { return double(platform::clock_GetSource()()) * 1e-9; };
    ServerSettings settings = server_DefaultSettings();
    ASSERT_EQ(startOnLoopback(server.get(), &settings), APROT_OK);
    const auto serve = [&server] {
        std::vector<uint32_t> results;
        for (;;) {
            uint32_t client = 0, length = 0;
            const uint8_t* message = nullptr;
            const uint32_t result = server_Poll(server.get(), &client, &message, &length, 0.0);
            if (result == APROT_NOTHING)
                return results;
            results.push_back(result);
        }
    };
    AprotClient* client = multi_Client();
    *client = AprotClient{};
    ASSERT_EQ(client_Init(client, APROT_GAME_VERSION, CHANNEL_CLIENT_WINDOW), APROT_OK);
    const std::string address = "127.0.0.1:" + std::to_string(settings.port);
    ASSERT_EQ(client_ConnectStart(client, address.c_str(), "", 10.0), APROT_OK);
    uint32_t step = APROT_NOTHING;
    for (int tries = 0; tries < 100 && step == APROT_NOTHING; ++tries) {
        serve();
        SocketRecord* sockets[] = {&client->socket};
        socket_Wait(sockets, 1, 0.05);
        step = client_ConnectStep(client);
    }
    ASSERT_EQ(step, APROT_OK);
    EXPECT_EQ(serve(), std::vector<uint32_t>{uint32_t(SERVER_JOINED)});
    platform::clock_BeginFrame(); // the game's clock now moves only from frame to frame
    for (int second = 1; second <= 12; ++second) {
        clock.advanceSeconds(1);
        EXPECT_EQ(frame_Present(FRAME_PRESENT_UNPACED), 1);
        EXPECT_TRUE(serve().empty()) << "after " << second << " s";
    }
    EXPECT_TRUE(server_IsConnected(server.get(), 1));
    client_Disconnect(client);
    *client = AprotClient{};
    server_Stop(server.get());
}

} // namespace
