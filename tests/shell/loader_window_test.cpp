/*
 * These tests run the loader window with a worker callback and a setup callback and check what the
 * run returns. A good run hands back the worker's own result, while a missing or failing setup
 * turns it into 0. The last argument tells whether choices are already known: with 0 the setup
 * runs at once, with 1 it is left to a button. Each test needs the window that the fixture creates
 * first.
 */
#include "platform/dialogs.h"
#include "platform/window.h"
#include "shell/loader_window.h"
#include "shell/main_window.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> g_setupRuns{0};

// Returning the value behind the parameter lets a result of 7 prove that the argument went in and
// the result came back out.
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

// Repaints of the loader window: the percentage is drawn by the loader's hook.
int g_paints = 0;
void countPaint()
{
    ++g_paints;
    // The hook must be in place during each repaint; the test that uses this painter checks that
    // it is gone after the run.
    EXPECT_EQ(windows_GetPaintHook(), windows_PaintProgress);
}

class LoaderWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(windows_Create(LOADER_WIDTH, LOADER_HEIGHT), 1u);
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

TEST_F(LoaderWindow, HeadlessRunTakesItsTimeAndCloses)
{
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(windows_RunLoader(startWork, &seven, setupOk, 1), 7u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(windows_GetProgress(), 100u);
    // With no display the dialog takes its default button, and that does not start the setup.
    EXPECT_EQ(g_setupRuns, 0);
    EXPECT_EQ(windows_FullSetupChosen(), 0u);
    EXPECT_TRUE(log.contains("Dialog answered with its default button (no display): VRAX 2"));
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

TEST_F(LoaderWindow, DrawnSetupButtonIsClosedByTheLoaderThreadAndRepaintsTheLoaderUnderItself)
{
    platform::dialog_SetForceInteractive(1);
    g_paints = 0;
    windows_SetLoaderPainter(countPaint);
    EXPECT_EQ(windows_RunLoader(startWork, &seven, setupOk, 1), 7u);
    // The painter outlives the run, so it is taken out here to keep it from later tests.
    windows_SetLoaderPainter(nullptr);
    EXPECT_EQ(g_setupRuns, 0);
    // The first picture and at least one step of the percentage.
    EXPECT_GE(g_paints, 2);
    EXPECT_EQ(windows_GetPaintHook(), nullptr);
}

} // namespace
