// Opens a web page or a document with the desktop's program for it
// (/usr/bin/xdg-open), started through the process launcher with an
// argument vector, never a shell. Only
// http and https addresses and existing files inside the game folder are
// opened.
#pragma once
#include <cstdint>

namespace platform {

enum : uint32_t {
    OPEN_STARTED = 1,
    OPEN_REFUSED = 0, // not an address or file we open
    OPEN_FAILED = 2,  // allowed, but the program could not be started
};

uint32_t desktop_Open(const char* target, const char* gameFolder);
// 1 for an http or https address without blanks or control characters.
bool desktop_IsWebAddress(const char* target);
// Tests: the program started in place of xdg-open (null: back to it).
void desktop_SetOpenProgram(const char* path);

} // namespace platform
