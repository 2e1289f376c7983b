// Unpacks arbitrary bytes with the group decoder (with and without byte
// shuffles) and the item-by-item one: the first four bytes (little-endian,
// below 1 MiB) are the length to unpack to, the rest the packed stream. All
// must give the same answer and, when they accept, the same bytes; none may
// write outside the output.
#include "foundation/error_reporter.h"
#include "foundation/lzss.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
uint32_t silent(const char*) { return 1; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    log_SetOutput(silent);
    if (size < 4)
        return 0;
    size_t expected = (data[0] | data[1] << 8 | data[2] << 16 | size_t(data[3]) << 24) % (1u << 20);
    // The stream in a buffer of its own size, so reads past it are caught.
    std::vector<uint8_t> stream(data + 4, data + size);
    std::vector<uint8_t> fast(expected), careful(expected), portable(expected);
    bool fastOk = lzss_Unpack(stream.data(), stream.size(), fast.data(), expected);
    bool carefulOk = lzss_UnpackCareful(stream.data(), stream.size(), careful.data(), expected);
    bool portableOk = lzss_UnpackPortable(stream.data(), stream.size(), portable.data(), expected);
    if (fastOk != carefulOk || (fastOk && fast != careful) || portableOk != carefulOk ||
        (portableOk && portable != careful))
        std::abort();
    return 0;
}
