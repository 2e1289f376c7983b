// Opens arbitrary bytes as a package, then looks up, lists and loads what it
// claims to hold.
#include "foundation/package_handler.h"

#include "support/fuzz_file.h"

#include <cstdint>
#include <string>

namespace {

// Recurses through folders, sharing one budget through the pointer, so wide and deep trees draw on
// the same allowance. The depth limit separately bounds the call stack when folders nest
// endlessly.
void walk(UGP007_PakFileHandler& pak, const std::string& folder, int depth, int* budget)
{
    if (depth > 40)
        return;
    FILE_DIR_ENTRY entry;
    // A first argument of 1 starts the listing and 0 continues it. A budget of 2000 admits 1999
    // entries; once it is spent, the outer loops stop at their next entry too.
    for (uint32_t r = pak.ListDir(1, folder.c_str(), "*.*", &entry); r == FILE_OK && --*budget > 0;
         r = pak.ListDir(0, folder.c_str(), "*.*", &entry)) {
        std::string full = entry.fullPath;
        if (entry.kind == FILE_KIND_FOLDER) {
            walk(pak, full + "\\", depth + 1, budget);
            continue;
        }
        uint32_t size = 0;
        pak.GetFileSize(full.c_str(), &size, 1);
        pak.GetFileTime(full.c_str(), &size);
        if (void* data = pak.LoadFile(full.c_str(), &size))
            pak.FreeBuffer(data);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzFile file("fuzz.dta");
    if (!file.write(data, size))
        return 0;
    UGP007_PakFileHandler pak;
    if (pak.Init(file.path(), 0, 1, 4096) != FILE_OK)
        return 0;
    // Results are ignored: nested, foreign-separator and empty paths only have to be survived.
    for (const char* path : {"A", "A\\B", "DATA\\MAIN.DTA", "x/y/z", "\\", ""})
        pak.Exists(path);
    int budget = 2000;
    walk(pak, "", 0, &budget);
    FILE_DIR_ENTRY entry;
    for (const char* mask : {"*.TXT", "A*", "B.TGA"}) {
        // Each mask gets its own cap, so a listing that never ends still stops.
        int steps = 0;
        for (uint32_t r = pak.ListDir(1, "A\\", mask, &entry); r == FILE_OK && ++steps < 2000;)
            r = pak.ListDir(0, "A\\", mask, &entry);
    }
    return 0;
}
