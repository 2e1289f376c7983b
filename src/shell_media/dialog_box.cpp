/*
 * Runs modal dialogs through the platform layer, turning its answer code into true or false and
 * logging failed and unseen runs. The yes/no question builds its items, wraps them in a spec and
 * runs it; the network-game question builds on that.
 */
#include "shell_media/dialog_box.h"

#include "foundation/error_reporter.h"

bool dlgbox_Run(const platform::DialogSpec* spec, uint32_t* result)
{
    if (!spec || !result) {
        LOG_NULL_ARG();
        return false;
    }
    const uint32_t answered = platform::dialog_RunModal(spec, result);
    // A run without a display still counts as success, so callers need no separate path for it.
    if (answered == platform::DIALOG_ANSWERED_HEADLESS) {
        LOG_INFO("Dialog answered with its default button (no display): ", spec->title ? spec->title : log_EmptyText);
        return true;
    }
    if (answered != platform::DIALOG_ANSWERED) {
        LOG_ERROR("Couldn't show dialog: ", spec->title ? spec->title : log_EmptyText);
        return false;
    }
    return true;
}

platform::DialogSpec dlgbox_Centred(const char* title, int32_t width, const std::vector<platform::DialogItem>& items,
                                    uint32_t defaultResult, uint32_t cancelResult)
{
    // The spec holds the vector's data pointer, not a copy, so items must outlive the spec and
    // keep its size until the dialog has run.
    return platform::DialogSpec{title,        width, 0, items.data(), uint32_t(items.size()), defaultResult,
                                cancelResult, -1,    -1};
}

bool dlgbox_AskYesNo(const char* title, const char* question)
{
    enum : uint32_t { ANSWER_NO = 0, ANSWER_YES = 1 };
    const std::vector<platform::DialogItem> items = {
        {platform::DIALOG_TEXT, question, nullptr, nullptr, 0, 0, 0, 0},
        {platform::DIALOG_BUTTON, "No", nullptr, nullptr, 0, 0, 0, ANSWER_NO},
        {platform::DIALOG_BUTTON | platform::DIALOG_SAME_LINE, "Yes", nullptr, nullptr, 0, 0, 0, ANSWER_YES},
    };
    const platform::DialogSpec spec = dlgbox_Centred(title, 0, items, ANSWER_NO, ANSWER_NO);
    uint32_t answer = ANSWER_NO;
    // A dialog that could not run gives false just as No does; the log tells the two apart.
    return dlgbox_Run(&spec, &answer) && answer == ANSWER_YES;
}

bool dlgbox_AskLeaveNetworkGame()
{
    LOG_INFO("Network game: asked whether the player leaves it");
    const bool leave = dlgbox_AskYesNo("Network game", "Leave the network game?");
    LOG_INFO(leave ? "Network game: the player leaves it" : "Network game: the player stays");
    return leave;
}
