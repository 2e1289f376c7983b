/*
 * Follows an error message from being set to being shown, with a recorder in place of the real
 * message box. The tests set a pending text, ask for it to be shown and look at what reached the
 * recorder or stderr. The pending text and the installed shower outlast a test, so each test puts
 * its own in place and leaves neither behind.
 */
#include "platform_media/message_box.h"
#include "shell_media/main_window.h"
#include "shell/window_handle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_shown;

// Joins the three arguments with bars so that one string comparison covers title, text and icon.
void recordBox(const char* title, const char* text, platform::MessageBoxIcon icon)
{
    g_shown.push_back(std::string(title) + "|" + text + "|" + std::to_string(int(icon)));
}

TEST(WindowHandle, OnlyTheLastPendingMessageIsShownOnce)
{
    g_shown.clear();
    platform::messagebox_SetShower(&recordBox);
    windows_ClearErrorMessage();
    windows_ShowErrorMessage();
    EXPECT_TRUE(g_shown.empty());

    windows_SetErrorMessage("Out of VideoMemory. Try a lower resolution.");
    windows_SetErrorMessage("Couldn't create Z-Buffer. Try a lower resolution.");
    windows_ShowErrorMessage();
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0], "Error!|Couldn't create Z-Buffer. Try a lower resolution.|" +
                              std::to_string(int(platform::MessageBoxIcon::Stop)));
    windows_ClearErrorMessage();
    EXPECT_EQ(windows_GetErrorMessage(), nullptr);
    // SetShower hands back the shower it replaces, so this line both removes the recorder and
    // proves it was installed.
    EXPECT_EQ(platform::messagebox_SetShower(nullptr), &recordBox);
}

// A box may not show (a display server without the fonts it draws with):
// what it says is on stderr all the same.
TEST(WindowHandle, WithAWindowServiceTheTextGoesToStderrToo)
{
    g_shown.clear();
    platform::messagebox_SetShower(&recordBox);
    windows_SetErrorMessage("Couldn't play the replay 'readme.txt'");
    testing::internal::CaptureStderr();
    windows_ShowErrorMessage();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error!: Couldn't play the replay 'readme.txt'\n");
    EXPECT_EQ(g_shown.size(), 1u);
    windows_ClearErrorMessage();
    platform::messagebox_SetShower(nullptr);
}

TEST(WindowHandle, WithoutAWindowServiceTheTextGoesToStderr)
{
    platform::messagebox_SetShower(nullptr);
    windows_SetErrorMessage("Player must see this");
    testing::internal::CaptureStderr();
    windows_ShowErrorMessage();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error!: Player must see this\n");
    windows_ClearErrorMessage();

    EXPECT_EQ(windows_GetHwnd(), nullptr);
    int window = 0;
    windows_SetHwnd(&window);
    EXPECT_EQ(windows_GetHwnd(), &window);
    // The stored handle points at a local variable, so it has to be cleared before that variable's
    // lifetime ends.
    windows_SetHwnd(nullptr);
}

} // namespace
