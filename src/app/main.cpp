// The vrax2 program. Its game folder is the folder it lies in.
#include "app/program_entry.h"
#include "platform/window.h"

int main(int argc, char** argv)
{
    // First of all: a close asked for by signal during start-up still shuts
    // the game down in order.
    platform::window_CatchCloseSignals();
    return WinMain(argc, argv) ? 0 : 1;
}
