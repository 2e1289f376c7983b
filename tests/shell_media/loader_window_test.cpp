#include "platform_media/dialogs.h"
#include "platform_media/window.h"
#include "shell_media/loader_window.h"
#include "shell_media/main_window.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> g_setupRuns{0};

uint32_t startWork(void* parameter)
{
    windows_SetProgress(100); // all loaded at once: the shown value still follows the clock
    return *static_cast<uint32_t*>(parameter);
}

uint32_t setupOk()
{
    ++g_setupRuns;
    return 1;
}

uint32_t setupFails() { return 0; }

// Repaints of the loader window: the percentage is drawn by the loader's
// hook; the percentages painted while the setup button's dialog is up.
int g_paints = 0;
std::set<uint32_t> g_paintedUnderDialog;
void countPaint()
{
    ++g_paints;
    EXPECT_EQ(windows_GetPaintHook(), windows_PaintProgress);
    if (platform::dialog_IsRunning())
        g_paintedUnderDialog.insert(windows_GetProgress());
}

class LoaderWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(windows_Create(LOADER_WIDTH, LOADER_HEIGHT));
        g_setupRuns = 0;
    }
    void TearDown() override
    {
        platform::dialog_SetForceInteractive(0);
        windows_Destroy();
        platform::window_Quit();
    }
    uint32_t seven = 7;
};

// What the start hook sees of its own progress, and the clock that the
// test moves by hand: a shown loader holds the percentage to its minimum
// time, a headless one has no one to show it to and ends with the work.
std::atomic<uint32_t> g_seenProgress{0};
FakeClock* g_clock = nullptr;

uint32_t loadAll(void*)
{
    windows_SetProgress(100);
    g_seenProgress = windows_GetProgress();
    // Time passes after the work, so a loader that waits does not wait for ever.
    g_clock->advanceSeconds(LOADER_MINIMUM_SECONDS + 0.5);
    return 7;
}

TEST_F(LoaderWindow, OnlyAShownLoaderStaysUpItsMinimumTime)
{
    FakeClock clock(1000000000);
    g_clock = &clock;
    LogCapture log;
    EXPECT_EQ(windows_RunLoader(loadAll, nullptr, setupOk, 1), 7u);
    EXPECT_EQ(g_seenProgress, 100u) << "headless: the work's own progress";
    EXPECT_EQ(windows_GetProgress(), 100u);
    EXPECT_EQ(g_setupRuns, 0);
    EXPECT_EQ(windows_FullSetupChosen(), 0u);
    EXPECT_TRUE(log.contains("Dialog answered with its default button (no display): VRAX 2"));

    platform::dialog_SetForceInteractive(1);
    EXPECT_EQ(windows_RunLoader(loadAll, nullptr, setupOk, 1), 7u);
    EXPECT_EQ(g_seenProgress, 0u) << "shown: no further than the time allows";
    EXPECT_EQ(windows_GetProgress(), 100u);
    g_clock = nullptr;
}

TEST_F(LoaderWindow, WithoutKnownChoicesTheFullSetupRunsAtOnce)
{
    EXPECT_EQ(windows_RunLoader(startWork, &seven, setupOk, 0), 7u);
    EXPECT_EQ(g_setupRuns, 1);
    EXPECT_EQ(windows_FullSetupChosen(), 1u);
}

TEST_F(LoaderWindow, SetupFailuresFailTheRunAfterTheThreadEnds)
{
    LogCapture log;
    EXPECT_EQ(windows_RunLoader(startWork, &seven, nullptr, 0), 0u);
    EXPECT_TRUE(log.contains("Must have a setup callback"));
    EXPECT_EQ(windows_RunLoader(startWork, &seven, setupFails, 0), 0u);
    EXPECT_TRUE(log.contains("Called by module ->"));
}

// The game's preparations while the loader shows: on the main thread, once a
// shown run, in none without a display (nothing waits there to hide them in).
int g_prepared = 0;
std::thread::id g_preparedOn;
void countPrepare()
{
    ++g_prepared;
    g_preparedOn = std::this_thread::get_id();
}

TEST_F(LoaderWindow, DrawnSetupButtonIsClosedByTheLoaderThreadAndRepaintsTheLoaderUnderItself)
{
    g_prepared = 0;
    windows_SetLoaderPrepare(countPrepare);
    EXPECT_EQ(windows_RunLoader(startWork, &seven, setupOk, 1), 7u);
    EXPECT_EQ(g_prepared, 0) << "headless";
    platform::dialog_SetForceInteractive(1);
    g_paints = 0;
    g_paintedUnderDialog.clear();
    windows_SetLoaderPainter(countPaint);
    EXPECT_EQ(windows_RunLoader(startWork, &seven, setupOk, 1), 7u);
    windows_SetLoaderPainter(nullptr);
    windows_SetLoaderPrepare(nullptr);
    EXPECT_EQ(g_prepared, 1);
    EXPECT_EQ(g_preparedOn, std::this_thread::get_id());
    EXPECT_EQ(g_setupRuns, 0);
    // The first picture and the percentage moving under the dialog.
    EXPECT_GE(g_paints, 2);
    EXPECT_GE(g_paintedUnderDialog.size(), 2u) << ::testing::PrintToString(g_paintedUnderDialog);
    EXPECT_EQ(windows_GetPaintHook(), nullptr);
}

} // namespace
