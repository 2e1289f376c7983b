// A file the game refuses to use is moved aside rather than overwritten or
// offered again: the player (or whoever mends it) still has it, and is told.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Moves NAME to NAME.bak, or NAME.1.bak and on when older ones are there
// (none is replaced), with a warning: reason, the name and where it went.
// The same is kept as a notice for the player (race_TakeKeptAside).
// True, or false when it could not be moved (the caller says what follows).
bool race_KeepAside(const char* name, const char* reason);

// One file kept aside: why (the reason without its closing comma), the file
// and where it now lies.
struct KeptAsideNotice {
    std::string reason;
    std::string name;
    std::string backup;
};

// A file that another part of the program kept aside (the settings store
// moves a damaged settings file itself), told to the player the same way.
void race_NoteKeptAside(KeptAsideNotice notice);

// The files kept aside since the last take, oldest first; the list empties.
// The menus show them, so the player learns what became of a file.
std::vector<KeptAsideNotice> race_TakeKeptAside();
