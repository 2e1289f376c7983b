// Unpacks arbitrary bytes with the group decoder (with and without byte
// shuffles) and the item-by-item one: the first four bytes (little-endian,
// below 1 MiB) are the length to unpack to, the rest the packed stream. All
// must give the same answer and, when they accept, the same bytes; none may
// write outside the output.
#include "foundation/error_reporter.h"
#include "foundation/lzss.h"

#include <sanitizer/asan_interface.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
uint32_t silent(const char*) { return 1; }

constexpr size_t kLzssFuzzRoom = size_t(1) << 20;

// An output of up to 1 MiB, made once and reused: fresh megabytes an input
// cost more than the unpacking. The room past the length an input asks for
// is poisoned, so a write (or read) beyond the output is caught as it would
// be past a buffer of that size; the output starts zeroed, as a fresh one.
class LzssFuzzOutput {
public:
    LzssFuzzOutput() : m_room(kLzssFuzzRoom) {}
    uint8_t* take(size_t length)
    {
        ASAN_UNPOISON_MEMORY_REGION(m_room.data(), m_room.size());
        std::memset(m_room.data(), 0, length);
        ASAN_POISON_MEMORY_REGION(m_room.data() + length, m_room.size() - length);
        return m_room.data();
    }

private:
    std::vector<uint8_t> m_room;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    log_SetOutput(silent);
    if (size < 4)
        return 0;
    static LzssFuzzOutput outputs[3];
    size_t expected = (data[0] | data[1] << 8 | data[2] << 16 | size_t(data[3]) << 24) % kLzssFuzzRoom;
    // The stream in a buffer of its own size, so reads past it are caught.
    std::vector<uint8_t> stream(data + 4, data + size);
    uint8_t* fast = outputs[0].take(expected);
    uint8_t* careful = outputs[1].take(expected);
    uint8_t* portable = outputs[2].take(expected);
    bool fastOk = lzss_Unpack(stream.data(), stream.size(), fast, expected);
    bool carefulOk = lzss_UnpackCareful(stream.data(), stream.size(), careful, expected);
    bool portableOk = lzss_UnpackPortable(stream.data(), stream.size(), portable, expected);
    if (fastOk != carefulOk || (fastOk && std::memcmp(fast, careful, expected) != 0) || portableOk != carefulOk ||
        (portableOk && std::memcmp(portable, careful, expected) != 0))
        std::abort();
    return 0;
}
