// A file the game refuses to use is moved aside rather than overwritten or
// offered again: the player (or whoever mends it) still has it.
#pragma once
#include <cstdint>

// Moves NAME to NAME.bak, or NAME.1.bak and on when older ones are there
// (none is replaced), with a warning: reason, the name and where it went.
// 1, or 0 when it could not be moved (the caller says what follows).
uint32_t race_KeepAside(const char* name, const char* reason);
