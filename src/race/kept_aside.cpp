/*
 * Renames a refused file to the first free backup name and queues a notice in one shared list,
 * where it waits until a take empties that list.
 */
#include "race/kept_aside.h"

#include "foundation/error_reporter.h"
#include "platform/files.h"

#include <utility>

namespace {

struct KeptAsideState {
    std::vector<KeptAsideNotice> untold;
};
KeptAsideState g_keptAside;

} // namespace

bool race_KeepAside(const char* name, const char* reason)
{
    if (!name) {
        LOG_NULL_ARG();
        return false;
    }
    const std::string why = reason ? reason : "";
    for (int n = 0; n < 100; ++n) {
        std::string backup = name;
        if (n)
            backup.append(".").append(std::to_string(n));
        backup += ".bak";
        if (files::exists(backup.c_str()))
            continue;
        // A failed move ends the search: no other name is tried and no notice is queued.
        if (files::moveFile(name, backup.c_str()) != files::ERR_NONE)
            break;
        LOG_WARNING((why + " ").c_str(), name, ("kept aside as " + backup).c_str());
        // A reason "damaged, " is stored as "damaged"; one of commas and spaces only, or an empty
        // one, finds npos and is stored empty.
        const size_t end = why.find_last_not_of(", ");
        g_keptAside.untold.push_back({why.substr(0, end == std::string::npos ? 0 : end + 1), name, backup});
        return true;
    }
    return false;
}

void race_NoteKeptAside(KeptAsideNotice notice) { g_keptAside.untold.push_back(std::move(notice)); }

std::vector<KeptAsideNotice> race_TakeKeptAside()
{
    std::vector<KeptAsideNotice> taken;
    taken.swap(g_keptAside.untold);
    return taken;
}
