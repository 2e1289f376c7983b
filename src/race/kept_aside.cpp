#include "race/kept_aside.h"

#include "foundation/error_reporter.h"
#include "platform/files.h"

#include <string>

uint32_t race_KeepAside(const char* name, const char* reason)
{
    if (!name) {
        LOG_NULL_ARG();
        return 0;
    }
    for (int n = 0; n < 100; ++n) {
        const std::string backup = std::string(name) + (n ? "." + std::to_string(n) : std::string()) + ".bak";
        if (files::exists(backup.c_str()))
            continue;
        if (files::moveFile(name, backup.c_str()) != files::ERR_NONE)
            break;
        LOG_WARNING((std::string(reason) + " ").c_str(), name, ("kept aside as " + backup).c_str());
        return 1;
    }
    return 0;
}
