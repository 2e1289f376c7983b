// Splitting a line into arguments never reads past its terminator and never
// hands back more than the argument buffer holds.
#include "foundation/strings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(size + 1, '\0');
    if (size)
        std::memcpy(text.data(), data, size);
    int32_t count = str_ArgCount(text.data());
    if (count < 1 || count > int32_t(STR_ARG_COUNT_MAX))
        std::abort();
    for (int32_t i = 0; i <= count && i < 70; ++i)
        if (std::strlen(str_ArgGet(text.data(), i)) >= STR_ARG_BUFFER_SIZE)
            std::abort();
    str_IncrementNumber(text.data());
    std::vector<char> other(text.rbegin(), text.rend());
    other.push_back('\0');
    str_EqualNoCase(text.data(), other.data() + 1);
    str_EqualNoCase(other.data() + 1, text.data());
    return 0;
}
