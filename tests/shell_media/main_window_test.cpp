/*
 * Drives the main window's message pump without a display: a test injects events, calls
 * windows_PumpMessages and checks its result, the input rings, the log and the timers. The pump
 * answers 1 while the program goes on and 0 once it is to end. The cursor mode decides whether
 * losing the focus counts as a deactivation, so tests of that set the mode before they inject
 * anything. The last two tests do without the fixture: one makes a whole windows_Run, the other
 * checks how windows_OpenDocument reports refusals and failed starts.
 */
#include "input_fixture.h"
#include "foundation/timers.h"
#include "platform_media/window.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "shell/window_handle.h"
#include "support/sdl_events.h"

#include <atomic>
#include <csignal>
#include <string>
#include <vector>

namespace {

class MainWindow : public InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        // Without the delay a test that regains the focus does not have to wait for it.
        windows_SetReactivationDelay(0);
        // Empties the queue, so that events from making the window are not taken for the test's
        // own; scratch only receives what is thrown away.
        while (windows_PumpMessages() && platform::window_NextEvent(&scratch)) {
        }
    }
    void TearDown() override
    {
        // The mode outlives the test: left at CURSOR_MODE_GAME, a focus loss in a later test would
        // count as a deactivation.
        windows_SetCursorMode(CURSOR_MODE_LOADER);
        InputFixture::TearDown();
    }
    platform::WindowEvent scratch{};
};

TEST_F(MainWindow, HeadlessWindowIsActive)
{
    EXPECT_EQ(platform::window_IsHeadless(), 1u);
    EXPECT_EQ(windows_IsActive(), 1u);
    EXPECT_EQ(windows_PumpMessages(), 1u);
}

TEST_F(MainWindow, CharacterWithRepeatsFillsBothRings)
{
    input_CharsClear();
    input_KeyEventsClear();
    // One event with a repeat count of 3 becomes three entries in the character ring, but a single
    // key event that carries the count.
    platform::window_PostEvent(platform::WindowEvent{platform::WINDOW_EVENT_CHAR, 'x', 3, 0});
    windows_PumpMessages();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(input_PopChar(), 'x');
    // An empty character ring answers 0.
    EXPECT_EQ(input_PopChar(), 0);
    uint32_t kind, count;
    uint8_t code;
    ASSERT_EQ(input_PopKeyEvent(&kind, &count, &code), 1u);
    EXPECT_EQ(kind, KEY_EVENT_CHAR);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(code, 'x');
    EXPECT_EQ(input_PopKeyEvent(&kind, &count, &code), 0u);
}

TEST_F(MainWindow, EnterAndEscapeAreTyped)
{
    input_CharsClear();
    inject::tap(28);
    inject::tap(1);
    windows_PumpMessages();
    EXPECT_EQ(input_PopChar(), 13);
    EXPECT_EQ(input_PopChar(), 27);
}

TEST_F(MainWindow, SignalsArriveAsClose)
{
    for (int sig : {SIGINT, SIGTERM}) {
        // The window is made anew for each signal; the pump's 1 before the raise shows that no
        // earlier quit request is left.
        windows_Destroy();
        platform::window_Quit();
        ASSERT_TRUE(windows_Create(LOADER_WIDTH, LOADER_HEIGHT));
        EXPECT_EQ(windows_PumpMessages(), 1u);
        // std::raise returns only after the handler has run, so the very next pump has to see the
        // request.
        std::raise(sig);
        EXPECT_EQ(windows_PumpMessages(), 0u) << sig;
        EXPECT_EQ(windows_QuitRequested(), 1u);
    }
}

TEST_F(MainWindow, FocusLossPausesTheGameAndItsTimersUntilRegained)
{
    FakeClock clock(1000000000);
    timer_Restart();
    Timer race{};
    timer_Reset(&race);
    clock.advanceMs(100);
    timer_Update(&race);
    windows_SetCursorMode(CURSOR_MODE_GAME);
    LogCapture log;
    std::atomic<bool> cameBack{false};
    {
        // The pump does not return while the game is inactive, so the time away has to pass in
        // this callback, during the call.
        inject::AwayFromTheGame away([&] {
            clock.advanceSeconds(5.0); // the player was away 5 s
            cameBack = true;
        });
        EXPECT_EQ(windows_PumpMessages(), 1u);
        EXPECT_TRUE(cameBack) << "the pump waited for the player to come back";
    }
    EXPECT_TRUE(log.contains("Application deactivated"));
    EXPECT_TRUE(log.contains("Application reactivated"));
    EXPECT_EQ(windows_IsActive(), 1u);
    // The 5 s away do not count.
    clock.advanceMs(10);
    // 100 ms before the focus loss and 10 ms after it make 0.11 s; with the time away counted it
    // would be 5.11 s.
    EXPECT_NEAR(timer_Update(&race), 0.11, 1e-9);
    EXPECT_EQ(timer_ResumeAll(), 0u); // not paused any more
    timer_Restart();
}

// The hooks get no argument that could carry a test's data, so their calls are collected here.
std::vector<std::string> g_hookCalls;

TEST_F(MainWindow, LayersAboveJoinDeactivationAndAFailedRestoreEndsTheGame)
{
    g_hookCalls.clear();
    windows_SetDeactivatedHook([]() -> uint32_t {
        g_hookCalls.push_back("deactivated");
        return 1;
    });
    windows_SetRestoreHook([]() -> uint32_t {
        g_hookCalls.push_back("restore");
        return 0;
    });
    windows_SetReactivatedHook([]() -> uint32_t {
        g_hookCalls.push_back("reactivated");
        return 1;
    });
    windows_SetCursorMode(CURSOR_MODE_GAME);
    LogCapture log;
    {
        inject::AwayFromTheGame away;
        EXPECT_EQ(windows_PumpMessages(), 0u); // textures could not come back
    }
    // The reactivated hook still runs after the failed restore; only the pump's result tells of
    // the failure.
    EXPECT_EQ(g_hookCalls, (std::vector<std::string>{"deactivated", "restore", "reactivated"}));
    EXPECT_TRUE(log.contains("Called by module ->"));
    // The hooks stay set beyond the test, and the failing restore would end the game in later
    // ones.
    windows_SetDeactivatedHook(nullptr);
    windows_SetRestoreHook(nullptr);
    windows_SetReactivatedHook(nullptr);
}

TEST_F(MainWindow, FocusLossWhileLoadingIsNotADeactivation)
{
    windows_SetCursorMode(CURSOR_MODE_LOADER);
    LogCapture log;
    // Both events are queued before the pump runs, so even a pump that waited would find the focus
    // regained.
    inject::windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    inject::windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_EQ(windows_PumpMessages(), 1u);
    EXPECT_FALSE(log.contains("Application deactivated"));
}

TEST_F(MainWindow, CloseWhileInactiveEndsTheWait)
{
    windows_SetCursorMode(CURSOR_MODE_GAME);
    inject::windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    // No focus gain follows, so the quit alone has to end the pump's wait.
    inject::quit();
    EXPECT_EQ(windows_PumpMessages(), 0u);
}

TEST(WindowRun, RunsTheCallbackAndShowsTheErrorLeftBehind)
{
    testing::internal::CaptureStderr();
    static int calls = 0;
    static uint32_t argument = 7;
    const uint32_t result = windows_Run(
        [](void* argument) -> uint32_t {
            ++calls;
            EXPECT_NE(windows_GetHwnd(), nullptr);
            windows_SetErrorMessage("first");
            // The later message replaces the first, and only this one is printed when the run
            // ends.
            windows_SetErrorMessage("Out of VideoMemory. Try a lower resolution.");
            return *static_cast<uint32_t*>(argument);
        },
        &argument);
    EXPECT_EQ(result, 7u);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error!: Out of VideoMemory. Try a lower resolution.\n");
    EXPECT_EQ(windows_GetHwnd(), nullptr);
    windows_ClearErrorMessage();
    platform::window_Quit();
}

} // namespace

#include "platform/open_document.h"
#include "support/temp_dir.h"

namespace {

TEST(OpenDocument, RefusalsAndFailuresAreReported)
{
    TempDir dir;
    LogCapture log;
    // Nothing creates this program, so an address that passes the check still fails at the start;
    // the path with \"..\" is refused before that.
    platform::desktop_SetOpenProgram((dir / "missing-opener").c_str());
    EXPECT_FALSE(windows_OpenDocument("../secret.txt", dir.str().c_str()));
    EXPECT_TRUE(log.contains("windows_OpenDocument: Not a web address or a file of the game folder: ../secret.txt"));
    EXPECT_FALSE(windows_OpenDocument("https://example.org", dir.str().c_str()));
    EXPECT_TRUE(log.contains("windows_OpenDocument: Couldn't start the program for https://example.org"));
    platform::desktop_SetOpenProgram("/bin/true");
    EXPECT_TRUE(windows_OpenDocument("https://example.org", dir.str().c_str()));
    platform::desktop_SetOpenProgram(nullptr);
}

} // namespace
