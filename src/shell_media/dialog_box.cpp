#include "shell_media/dialog_box.h"

#include "foundation/error_reporter.h"

bool dlgbox_Run(const platform::DialogSpec* spec, uint32_t* result)
{
    if (!spec || !result) {
        LOG_NULL_ARG();
        return false;
    }
    const uint32_t answered = platform::dialog_RunModal(spec, result);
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
    return platform::DialogSpec{title,        width, 0, items.data(), uint32_t(items.size()), defaultResult,
                                cancelResult, -1,    -1};
}
