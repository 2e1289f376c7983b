// The vrax2 program. Its game folder is the folder it lies in.
#include "app/main_function.h"
#include "app/program_entry.h"
#include "platform/heap.h"
#include "platform/start_clock.h"
#include "platform_media/window.h"

#include <cstdio>

int main(int argc, char** argv)
{
    // The start is timed from here (the log's line of the main menu's first frame).
    platform::clock_MarkMain();
    platform::heap_KeepFreedMemory();
    // Asked what it takes, the program says so and starts nothing.
    if (gmain_WantsHelp(argc, argv)) {
        gmain_PrintHelp(stdout);
        return 0;
    }
    // First of all: a close asked for by signal during start-up still shuts
    // the game down in order.
    platform::window_CatchCloseSignals();
    return WinMain(argc, argv) ? 0 : 1;
}
