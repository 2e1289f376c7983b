// The number parsers read any text to its end (or a '|') and never fail.
#include "foundation/strings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The extra zero byte ends the text, as the parsers are given no length; a zero within the
    // input ends it sooner.
    std::vector<char> text(size + 1, '\0');
    if (size)
        std::memcpy(text.data(), data, size);
    const char* begin = text.data();
    str_ToDouble(begin);
    // Fetched before another parser runs, since the call does not say which parse it means.
    const char* end = str_GetParseEnd();
    // An end equal to begin + size is valid: it points at the terminator.
    if (end < begin || end > begin + size)
        std::abort();
    str_ToUInt(begin);
    str_ToInt(begin);
    str_HexToUInt(begin);
    str_BinToUInt(begin);
    str_IsTrue(begin);
    char out[STR_FLOAT_TEXT_SIZE];
    if (size >= 8) {
        float value;
        int32_t decimals;
        std::memcpy(&value, data, 4);
        std::memcpy(&decimals, data + 4, 4);
        // The remainder keeps its sign, so decimals run from -63 to 63.
        if (str_FloatToText(out, value, decimals % 64) >= STR_FLOAT_TEXT_SIZE)
            std::abort();
    }
    return 0;
}
