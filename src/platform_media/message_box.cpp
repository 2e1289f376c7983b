#include "platform_media/message_box.h"

#include <atomic>
#include <cstdio>

namespace platform {

namespace {

void showOnStderr(const char* title, const char* text, MessageBoxIcon)
{
    std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
    std::fflush(stderr);
}

struct MessageBoxState {
    std::atomic<MessageBoxFn> shower{&showOnStderr};
};

MessageBoxState g_messageBox;

} // namespace

MessageBoxFn messagebox_SetShower(MessageBoxFn shower)
{
    MessageBoxFn previous = g_messageBox.shower.exchange(shower ? shower : &showOnStderr);
    return previous == &showOnStderr ? nullptr : previous;
}

void messagebox_Show(const char* title, const char* text, MessageBoxIcon icon)
{
    // What a box says goes to stderr too: a box that cannot be drawn (a
    // display server without the fonts it needs) leaves it there, as does a
    // run started from a terminal or a launcher that keeps its output.
    const MessageBoxFn shower = g_messageBox.shower.load();
    showOnStderr(title, text, icon);
    if (shower != &showOnStderr)
        shower(title, text, icon);
}

} // namespace platform
