#include "platform/close_signal.h"
#include "platform_media/window.h"
#include "shell_media/dialog_box.h"
#include "shell_media/main_window.h"
#include "support/log_capture.h"
#include "support/sdl_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>
#include <thread>

namespace {

// The set-up dialog's shape: a list, two checks, a slider, OK and Cancel.
struct SetupDialog {
    int32_t device = 1;
    int32_t windowed = 0;
    int32_t music = 1;
    int32_t detail = 3;
    const char* devices[3] = {"Software 16-bit", "Software 32-bit", nullptr};
    platform::DialogItem items[7];
    platform::DialogSpec spec;
    SetupDialog()
    {
        items[0] = platform::DialogItem{platform::DIALOG_LIST_BOX, "Device", &device, devices, 2, 0, 0, 0};
        items[1] = platform::DialogItem{platform::DIALOG_CHECK_BOX, "Windowed", &windowed, nullptr, 0, 0, 0, 0};
        items[2] = platform::DialogItem{platform::DIALOG_CHECK_BOX, "Music", &music, nullptr, 0, 0, 0, 0};
        items[3] = platform::DialogItem{platform::DIALOG_SLIDER, "Detail", &detail, nullptr, 0, 0, 5, 0};
        items[4] = platform::DialogItem{
            platform::DIALOG_TEXT, "Changes apply at the next start.", nullptr, nullptr, 0, 0, 0, 0};
        items[5] = platform::DialogItem{platform::DIALOG_BUTTON, "OK", nullptr, nullptr, 0, 0, 0, 1};
        items[6] = platform::DialogItem{
            platform::DIALOG_BUTTON | platform::DIALOG_SAME_LINE, "Cancel", nullptr, nullptr, 0, 0, 0, 2};
        spec = platform::DialogSpec{"Device Setup", 360, 0, items, 7, 1, 2, -1, -1};
    }
};

class DialogBox : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(windows_Create(LOADER_WIDTH, LOADER_HEIGHT)); }
    void TearDown() override
    {
        platform::dialog_SetForceInteractive(0);
        windows_Destroy();
        platform::window_Quit();
    }
};

TEST_F(DialogBox, HeadlessDialogTakesItsDefaultAndSaysSo)
{
    SetupDialog d;
    LogCapture log;
    uint32_t result = 0;
    ASSERT_TRUE(dlgbox_Run(&d.spec, &result));
    EXPECT_EQ(result, 1u);
    EXPECT_TRUE(log.contains("Dialog answered with its default button (no display): Device Setup"));
    EXPECT_EQ(d.device, 1); // values untouched
}

TEST_F(DialogBox, DrawnDialogEndsByKeysOrFromAnotherThread)
{
    platform::dialog_SetForceInteractive(1);
    SetupDialog d;
    LogCapture log;
    uint32_t result = 0;
    inject::tap(1); // Escape
    ASSERT_TRUE(dlgbox_Run(&d.spec, &result));
    EXPECT_EQ(result, 2u);
    inject::tap(28); // Enter
    ASSERT_TRUE(dlgbox_Run(&d.spec, &result));
    EXPECT_EQ(result, 1u);
    // The loader thread ends the setup-button dialog this way.
    // It waits for a few drawn frames of the dialog, counted by the frame hook.
    static std::atomic<int> frames;
    frames = 0;
    const platform::DialogFrameFn previous = platform::dialog_SetFrameHook([] {
        ++frames;
        frames.notify_all();
    });
    std::thread closer([] {
        for (int seen = frames; seen < 3; seen = frames)
            frames.wait(seen);
        EXPECT_EQ(platform::dialog_IsRunning(), 1u);
        platform::dialog_EndModal(0);
    });
    EXPECT_TRUE(dlgbox_Run(&d.spec, &result));
    frames = 1000; // a dialog that ended too soon must not hang the test
    frames.notify_all();
    closer.join();
    platform::dialog_SetFrameHook(previous);
    EXPECT_EQ(result, 0u);
    EXPECT_FALSE(log.contains("no display"));
}

// A close signal (SIGTERM, SIGINT: what the handler notes) while a dialog
// waits for its player ends it as a close of the window does, with its
// cancel result: a program stopped meanwhile is not held by its dialog.
TEST_F(DialogBox, ADrawnDialogEndsOnACloseSignal)
{
    platform::dialog_SetForceInteractive(1);
    SetupDialog d;
    static std::atomic<int> frames;
    frames = 0;
    const platform::DialogFrameFn previous = platform::dialog_SetFrameHook([] {
        const int frame = ++frames;
        if (frame == 3)
            platform::closeSignal_Note();
        if (frame == 50) // a dialog that missed the signal must not hang the test
            platform::dialog_EndModal(0);
    });
    uint32_t result = 0;
    EXPECT_TRUE(dlgbox_Run(&d.spec, &result));
    platform::dialog_SetFrameHook(previous);
    platform::closeSignal_Clear();
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(result, 2u);
}

// Frames of the running dialog, counted by its frame hook, with an action at
// chosen frames.
std::atomic<int> g_frames;
void typeThenEnd()
{
    const int frame = ++g_frames;
    if (frame == 3)
        inject::text("abc");
    if (frame == 10)
        platform::dialog_EndModal(7);
}
void pressEnterThenEscape()
{
    const int frame = ++g_frames;
    if (frame == 2)
        inject::tap(28); // Enter: its button is disabled
    if (frame == 6)
        inject::tap(1); // Escape
}

TEST_F(DialogBox, TextFieldsTakeTypingAndRulesDisableButtons)
{
    platform::dialog_SetForceInteractive(1);
    char account[16] = "x";
    static bool allowed = false;
    platform::DialogItem items[3] = {
        {platform::DIALOG_TEXT_FIELD, "Account", nullptr, nullptr, 0, 0, 0, 0, account, sizeof account},
        {platform::DIALOG_BUTTON, "Upload", nullptr, nullptr, 0, 0, 0, 1},
        {platform::DIALOG_BUTTON | platform::DIALOG_SAME_LINE, "Cancel", nullptr, nullptr, 0, 0, 0, 2},
    };
    items[1].rule = [](void*) { return allowed; };
    EXPECT_EQ(platform::dialog_ItemDisabled(items[1]), 1u);
    EXPECT_EQ(platform::dialog_ItemDisabled(items[2]), 0u);
    const platform::DialogSpec spec{"Upload", 300, 0, items, 3, 1, 2, -1, -1};

    // The field has the keyboard from the start, its text selected as a
    // focused edit field's is: typing replaces it.
    g_frames = 0;
    const platform::DialogFrameFn previous = platform::dialog_SetFrameHook(typeThenEnd);
    uint32_t result = 0;
    ASSERT_TRUE(dlgbox_Run(&spec, &result));
    EXPECT_EQ(result, 7u);
    EXPECT_STREQ(account, "abc");

    // Without a text field Enter gives the default result, but not while the
    // default's button is disabled.
    platform::dialog_SetFrameHook(pressEnterThenEscape);
    platform::DialogSpec buttons = spec;
    buttons.items = items + 1;
    buttons.itemCount = 2;
    g_frames = 0;
    ASSERT_TRUE(dlgbox_Run(&buttons, &result));
    EXPECT_EQ(result, 2u);
    allowed = true;
    g_frames = 0;
    ASSERT_TRUE(dlgbox_Run(&buttons, &result));
    EXPECT_EQ(result, 1u);
    platform::dialog_SetFrameHook(previous);
}

TEST_F(DialogBox, CloseDuringADialogReachesTheGame)
{
    platform::dialog_SetForceInteractive(1);
    SetupDialog d;
    uint32_t result = 9;
    inject::quit();
    ASSERT_TRUE(dlgbox_Run(&d.spec, &result));
    EXPECT_EQ(result, 2u);
    EXPECT_EQ(windows_PumpMessages(), 0u);
}

} // namespace

namespace {

// A question's Yes is the only way to its action: Enter, Escape and a run no
// one sees answer No, drawn or not.
TEST_F(DialogBox, AYesNoQuestionIsAnsweredNoByEnterEscapeAndNobody)
{
    LogCapture log;
    EXPECT_FALSE(dlgbox_AskLeaveNetworkGame()) << "headless";
    EXPECT_TRUE(log.contains("Dialog answered with its default button (no display): Network game"));
    EXPECT_TRUE(log.contains("Network game: the player stays"));
    platform::dialog_SetForceInteractive(1);
    for (uint8_t key : {uint8_t(28), uint8_t(1)}) { // Enter, Escape
        inject::tap(key);
        EXPECT_FALSE(dlgbox_AskYesNo("End weekend?", "The weekend's results are lost.")) << int(key);
    }
    // A person who picks Yes: the dialog's first button is No, and No is the
    // default and the cancel.
    static uint32_t defaultResult, cancelResult, yesResult;
    static std::vector<std::string> buttons;
    buttons.clear();
    platform::dialog_SetAnswerHook(
        [](void*, const platform::DialogSpec* spec, uint32_t* result) {
            defaultResult = spec->defaultResult;
            cancelResult = spec->cancelResult;
            uint32_t yes = 99;
            for (uint32_t i = 0; i < spec->itemCount; ++i)
                if ((spec->items[i].kind & 0xFF) == platform::DIALOG_BUTTON) {
                    buttons.push_back(spec->items[i].label);
                    if (std::string(spec->items[i].label) == "Yes")
                        yes = spec->items[i].result;
                }
            yesResult = *result = yes;
            return true;
        },
        nullptr);
    EXPECT_TRUE(dlgbox_AskLeaveNetworkGame());
    platform::dialog_SetAnswerHook(nullptr, nullptr);
    EXPECT_EQ(buttons, (std::vector<std::string>{"No", "Yes"}));
    EXPECT_EQ(defaultResult, cancelResult);
    EXPECT_NE(defaultResult, yesResult) << "Yes must not be the default";
    EXPECT_TRUE(log.contains("Network game: the player leaves it"));
}

} // namespace
