/*
 * Answers the platform's dialogs from a queue of button labels. Installing splits the environment
 * variable into that queue and registers the hook, which spends one label per dialog while any are
 * left and returns the matching button's result. The queue position is shared state, so labels
 * must stand in the order the dialogs open.
 */
#include "app/dialog_script.h"

#include "foundation/error_reporter.h"
#include "platform_media/dialogs.h"
#include "platform/open_document.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Script {
    std::vector<std::string> labels;
    size_t next = 0;
};

Script g_dialogScript;

bool answer(void*, const platform::DialogSpec* spec, uint32_t* result)
{
    *result = spec->defaultResult;
    if (g_dialogScript.next >= g_dialogScript.labels.size())
        return true;
    // The label is spent even when no button matches, so a mismatch does not shift the labels
    // meant for later dialogs.
    const std::string& label = g_dialogScript.labels[g_dialogScript.next++];
    const std::string dialog = std::string("Dialog '") + (spec->title ? spec->title : "") + "'";
    for (uint32_t i = 0; i < spec->itemCount; ++i) {
        const platform::DialogItem& item = spec->items[i];
        // Layout flags share this word with the kind; unmasked, a button flagged DIALOG_SAME_LINE
        // would not equal DIALOG_BUTTON.
        const uint32_t kind = item.kind & ~uint32_t(platform::DIALOG_SAME_LINE | platform::DIALOG_MANY_LINES);
        if (kind == platform::DIALOG_BUTTON && item.label && label == item.label &&
            !platform::dialog_ItemDisabled(item)) {
            LOG_INFO((dialog + " answered with its button '" + label + "'").c_str());
            *result = item.result;
            return true;
        }
    }
    LOG_WARNING((dialog + " has no button '" + label + "': its default answer").c_str());
    return true;
}

} // namespace

void dialogscript_Install()
{
    g_dialogScript = Script{};
    if (const char* program = std::getenv("VRAX2_OPEN_PROGRAM"); program && program[0])
        platform::desktop_SetOpenProgram(program);
    const char* buttons = std::getenv("VRAX2_DIALOG_BUTTONS");
    if (!buttons || !buttons[0])
        return;
    for (const char* p = buttons;;) {
        const char* end = std::strchr(p, ';');
        // Empty parts count: "OK;;No" gives three labels, and the empty one uses up a dialog.
        g_dialogScript.labels.emplace_back(p, end ? size_t(end - p) : std::strlen(p));
        if (!end)
            break;
        p = end + 1;
    }
    platform::dialog_SetAnswerHook(answer, nullptr);
}
