/*
 * Gathers descriptive text about the machine from os-release, uname, /proc/cpuinfo and SDL. A
 * source that fails raises no error: its field stays empty, or a string from uname stands in for
 * it.
 */
#include "platform_media/system_info.h"

#include <SDL2/SDL.h>
#include <sys/utsname.h>

#include <fstream>

namespace platform {

namespace {

// The value of "KEY=value" in os-release, quotes taken off.
std::string osReleaseValue(const char* key)
{
    // The second path is tried when the first cannot be opened and also when it lacks the key.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path);
        std::string line;
        const std::string prefix = std::string(key) + "=";
        while (std::getline(in, line)) {
            if (line.compare(0, prefix.size(), prefix) != 0)
                continue;
            std::string value = line.substr(prefix.size());
            // The length check keeps a single quote character from counting as both ends of a
            // pair.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

} // namespace

SystemFacts sysinfo_Facts()
{
    SystemFacts facts;
    // Zeroed so that, if uname fails, the product fallback below reads an empty string.
    utsname names{};
    if (uname(&names) == 0) {
        facts.kernel = std::string(names.sysname) + " " + names.release;
        facts.build = names.version;
        facts.machine = names.machine;
    }
    facts.product = osReleaseValue("PRETTY_NAME");
    if (facts.product.empty())
        facts.product = names.sysname;
    SDL_version linked{};
    // Reports the SDL library running now, which can differ from the headers compiled against.
    SDL_GetVersion(&linked);
    facts.graphics =
        "SDL " + std::to_string(linked.major) + "." + std::to_string(linked.minor) + "." + std::to_string(linked.patch);
    return facts;
}

std::string sysinfo_ProcessorName()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 10, "model name") != 0)
            continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        // Skips the blanks after the colon; an empty value moves on to the next line.
        size_t start = line.find_first_not_of(" \t", colon + 1);
        if (start != std::string::npos)
            return line.substr(start);
    }
    utsname names{};
    return uname(&names) == 0 ? std::string(names.machine) : std::string("unknown processor");
}

} // namespace platform
