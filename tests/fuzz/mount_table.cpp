// The kernel's mount table as the data-disc search reads it.
#include "platform/mounts.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const std::string& mount : platform::mounts_ParseCdRoms(reinterpret_cast<const char*>(data), size))
        if (mount.empty() || mount[0] != '/')
            __builtin_trap();
    return 0;
}
