/*
 * Decides whether a target may be opened and passes it as a single argument to the opener program.
 * desktop_Open tries the target as a web address first and as a file second, so without a game
 * folder only addresses are left. An empty argument from either route means refusal before
 * anything is started.
 */
#include "platform/open_document.h"

#include "platform/process.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

namespace {

const char kXdgOpen[] = "/usr/bin/xdg-open";
struct OpenDocumentState {
    std::string program = kXdgOpen;
};

OpenDocumentState g_openDocument;

// The prefix must be lower case, as only the text is folded. A shorter text fails at its closing
// zero, so nothing past it is read.
bool startsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix)
        if (std::tolower(static_cast<unsigned char>(*text)) != *prefix)
            return false;
    return true;
}

// The canonical path of an existing file inside the folder, or empty.
std::string fileInside(const char* target, const char* folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path root = fs::canonical(folder, ec);
    if (ec)
        return {};
    fs::path path(target);
    // Relative names start from the game folder, not from the current folder.
    if (path.is_relative())
        path = root / path;
    const fs::path file = fs::canonical(path, ec); // links resolved: no way out through them
    if (ec || !fs::is_regular_file(file, ec))
        return {};
    // Compared part by part, not as strings: with root /game, the file /game2/a.txt fails at
    // "game2", though its text starts with "/game".
    auto r = root.begin();
    auto f = file.begin();
    for (; r != root.end(); ++r, ++f)
        if (f == file.end() || *r != *f)
            return {};
    return file.string();
}

} // namespace

void desktop_SetOpenProgram(const char* path) { g_openDocument.program = path ? path : kXdgOpen; }

bool desktop_IsWebAddress(const char* target)
{
    if (!target)
        return false;
    const char* rest = nullptr;
    if (startsWithNoCase(target, "http://"))
        rest = target + 7;
    else if (startsWithNoCase(target, "https://"))
        rest = target + 8;
    if (!rest || !*rest)
        return false;
    for (const char* p = target; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c <= ' ' || c == 0x7F)
            return false;
    }
    return true;
}

uint32_t desktop_Open(const char* target, const char* gameFolder)
{
    if (!target || !*target)
        return OPEN_REFUSED;
    std::string argument;
    if (desktop_IsWebAddress(target))
        argument = target;
    else if (gameFolder && *gameFolder)
        argument = fileInside(target, gameFolder);
    if (argument.empty())
        return OPEN_REFUSED;

    // The opener hands over to the desktop and ends; the launcher reaps it.
    const std::vector<std::string> args{"xdg-open", argument};
    return process_Spawn(g_openDocument.program.c_str(), args) >= 0 ? uint32_t{OPEN_STARTED} : uint32_t{OPEN_FAILED};
}

} // namespace platform
