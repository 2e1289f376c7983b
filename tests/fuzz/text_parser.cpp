// The line parser works inside the caller's buffer: it must stay within its
// length and give the buffer back unchanged, whatever the text.
#include "foundation/text_parser.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
uint32_t onLine(void* user, uint32_t, int32_t argCount, char** args)
{
    if (argCount < 1 || argCount > int32_t(PARSE_MAX_ARGS) || args[argCount])
        std::abort();
    size_t total = 0;
    for (int32_t i = 0; i < argCount; ++i)
        total += std::strlen(args[i]);
    *static_cast<size_t*>(user) += total;
    // Some inputs stop or fail the parse part way.
    return total % 17 == 5 ? PARSE_STOP : total % 23 == 7 ? PARSE_ERROR : PARSE_CONTINUE;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    std::vector<char> text(data, data + size);
    size_t total = 0;
    char empty = 0;
    parse_SplitLine(size ? text.data() : &empty, int32_t(size), &onLine, &total);
    if (size && std::memcmp(text.data(), data, size) != 0)
        std::abort();
    return 0;
}
