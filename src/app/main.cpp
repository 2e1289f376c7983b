// The vrax2 program. Its game folder is the folder it lies in.
#include "app/program_entry.h"

int main(int argc, char** argv) { return WinMain(argc, argv) ? 0 : 1; }
