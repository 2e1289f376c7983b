/*
 * Converts text to numbers and numbers to text. The readers skip leading blanks and a sign, stop
 * at the first character that does not fit, and give zero for null or for text with no number. The
 * formatters write a zero-terminated text into the caller's buffer, which must hold
 * ME_NUMBER_TEXT_SIZE bytes.
 */
#include "widgets/number_text.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Past the leading blanks and an optional sign.
const char* skipSign(const char* text, bool* negative)
{
    while (isBlank(*text))
        ++text;
    *negative = *text == '-';
    return *text == '-' || *text == '+' ? text + 1 : text;
}

// The decimal exponent's sign of an out-of-range number: positive means too
// large. Reads the same characters from_chars matched.
bool overflows(const char* first, const char* last)
{
    long digitsBefore = 0; // significant digits before the point
    long zerosAfter = 0;   // zeros between the point and the first significant digit
    bool seenSignificant = false, afterPoint = false;
    const char* p = first;
    for (; p < last && (isDigit(*p) || *p == '.'); ++p) {
        if (*p == '.') {
            afterPoint = true;
        } else if (*p != '0' || seenSignificant) {
            seenSignificant = true;
            if (!afterPoint)
                ++digitsBefore;
        } else if (afterPoint) {
            ++zerosAfter;
        }
    }
    long exponent = 0;
    if (p < last && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = p < last && *p == '-';
        if (p < last && (*p == '-' || *p == '+'))
            ++p;
        // The exponent stops growing once it reaches 100000, so a long run of digits cannot
        // overflow it, and its sign still decides the result.
        for (; p < last && isDigit(*p); ++p)
            exponent = exponent < 100000 ? exponent * 10 + (*p - '0') : exponent;
        if (negative)
            exponent = -exponent;
    }
    // Estimates the power of ten of the first significant digit. "123e400" gives 3 + 400 = 403,
    // too large; "0.001e-400" gives -400 - 2 = -402, too small.
    const long magnitude = digitsBefore > 0 ? digitsBefore + exponent : exponent - zerosAfter;
    return magnitude > 0;
}

} // namespace

int32_t me_TextToInt(const char* text)
{
    if (!text)
        return 0;
    bool negative = false;
    text = skipSign(text, &negative);
    int64_t value = 0;
    // The negative limit is one larger, 2147483648, so the smallest int32_t can be reached
    // exactly. Clamping after each digit also keeps the 64-bit value from overflowing, however
    // long the text is.
    const int64_t limit = negative ? -int64_t(std::numeric_limits<int32_t>::min()) : std::numeric_limits<int32_t>::max();
    for (; isDigit(*text); ++text) {
        value = value * 10 + (*text - '0');
        if (value > limit)
            value = limit;
    }
    return int32_t(negative ? -value : value);
}

double me_TextToDouble(const char* text)
{
    if (!text)
        return 0.0;
    bool negative = false;
    text = skipSign(text, &negative);
    const char* last = text + std::strlen(text);
    double value = 0.0;
    const std::from_chars_result r = std::from_chars(text, last, value, std::chars_format::general);
    // from_chars leaves value untouched when the number is out of range and does not tell which
    // way, so the matched characters are examined again to choose infinity or zero.
    if (r.ec == std::errc::result_out_of_range)
        value = overflows(text, r.ptr) ? std::numeric_limits<double>::infinity() : 0.0;
    else if (r.ec != std::errc())
        value = 0.0;
    return negative ? -value : value;
}

int64_t me_Truncate(double value)
{
    constexpr double limit = 9223372036854775808.0; // 2^63
    // Tested before the cast, because converting a NaN or an out-of-range double to an integer is
    // undefined. Values in range lose their fraction toward zero: -2.9 gives -2.
    if (std::isnan(value) || value >= limit || value <= -limit)
        return 0;
    return int64_t(value);
}

void me_FormatInt(char* destination, int64_t value)
{
    const std::to_chars_result r = std::to_chars(destination, destination + ME_NUMBER_TEXT_SIZE - 1, value);
    *r.ptr = 0;
}

void me_FormatGcvt(char* destination, double value, int digits, bool keepPoint)
{
    fmt::memory_buffer text;
    fmt::format_to(std::back_inserter(text), "{:.{}g}", value, digits);
    std::string s(text.data(), text.size());
    // The point goes before an exponent, otherwise at the end: 5 becomes "5." and 1e+20 becomes
    // "1.e+20". Infinity and NaN are left as words.
    if (keepPoint && std::isfinite(value) && s.find('.') == std::string::npos) {
        const size_t e = s.find('e');
        s.insert(e == std::string::npos ? s.size() : e, 1, '.');
    }
    s.resize(std::min<size_t>(s.size(), ME_NUMBER_TEXT_SIZE - 1));
    std::memcpy(destination, s.c_str(), s.size() + 1);
}

// Infinity and NaN take the fixed form, which prints them as words. With two decimals 1234.5 gives
// "1234.50" and 1e21 gives "1.00e+21".
void me_FormatFixed(char* destination, double value, int decimals)
{
    // Beyond about 1e20 the fixed form outgrows the buffer: the exponent form
    // stands in.
    const std::string s = std::fabs(value) < 1e20 || !std::isfinite(value)
                              ? fmt::format("{:.{}f}", value, decimals)
                              : fmt::format("{:.{}e}", value, decimals);
    // Many decimals can still make the text too long; it is cut to leave room for the closing
    // zero.
    const size_t n = std::min<size_t>(s.size(), ME_NUMBER_TEXT_SIZE - 1);
    std::memcpy(destination, s.data(), n);
    destination[n] = 0;
}
