// The program's start as a player waits for it. clock_MarkMain, first thing
// in main, notes main's entry; clock_StartText then says how long the program
// has run: wall time since main and, when the launcher put its wall clock
// (seconds since the epoch, as `date +%s.%N` prints it) into
// VRAX2_LAUNCH_CLOCK, since the launch; the CPU it used, before main too (the
// libraries mapped and the static initialisers); and how long the calling
// thread stood ready while its core ran something else. The last is what a
// loaded machine adds, so a bench can take it off.
#pragma once
#include <cstdint>

namespace platform {

void clock_MarkMain();
// Writes the text into `out` (cut at `size`) and returns `out`.
const char* clock_StartText(char* out, uint32_t size);

} // namespace platform
