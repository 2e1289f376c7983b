// Starts another program from a command line and does not wait for it. The
// line is split into arguments as the game splits every command line (blanks
// separate, quotes group) and handed over as they are: no shell ever sees
// it. The first argument names the program: an absolute path, or a bare name
// of a program beside the game's executable (never one from the current
// folder or from PATH).
#pragma once
#include <cstdint>

// 1 when the process was created, else 0 (reported).
uint32_t process_Launch(const char* commandLine);
