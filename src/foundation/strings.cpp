/*
 * Works on plain zero-terminated strings: copying, comparing, changing case, converting to and
 * from numbers, and splitting a line into arguments. Case folding goes through shared tables, and
 * several loops end where the folded character is 0 rather than at the raw terminator. The double
 * parser and the argument reader leave their results in one shared state, which a later call
 * overwrites. Apart from str_CopyCut, the narrow functions do not test their pointers for null,
 * and the unbounded copies rely on the caller for enough room.
 */
#include "foundation/strings.h"

#include "foundation/error_reporter.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

struct StringsState {
    // Changes only when a parsed number holds a separator, so after "12" it still tells of an
    // earlier number.
    char decimalPoint = '.';
    const char* parseEnd = nullptr;
    char argBuffer[STR_ARG_BUFFER_SIZE];
};

StringsState g_strings;

// Exponents beyond this already make every double 0 or infinite.
constexpr int32_t kExponentLimit = 4000;

// The cast keeps characters above 127 from indexing before the table where char is signed. The
// table gives 0 for '|' too, so loops that test the folded character end there as well.
inline uint8_t upper(char c) { return str_UpperTable[uint8_t(c)]; }

inline bool isLineEnd(char c) { return c == '\0' || c == '\n' || c == '\r'; }

// Line ends and the terminator count as separators here, so a loop that skips separators must test
// isLineEnd as well or it would run off the string.
inline bool isSeparator(char c) { return uint8_t(c) <= 32; }

inline bool isQuote(char c) { return c == '"' || c == '\''; }

// Walks a line argument by argument: p is where the current argument begins;
// next() moves it to the start of the following one and is false at the
// line's end.
struct ArgWalker {
    const char* p;

    // Blanks inside quotes do not split. In the line a "b c" d, p goes from a to the opening quote
    // and then to d. Leading blanks end an empty first argument, so the first word after them is
    // argument 1.
    bool next()
    {
        while (!isLineEnd(*p)) {
            char c = *p;
            if (isQuote(c)) {
                ++p;
                while (!isLineEnd(*p) && *p != c)
                    ++p;
                // A quote left open ends at the line's end, which must not be stepped over.
                if (*p == c)
                    ++p;
            } else if (isSeparator(c)) {
                while (!isLineEnd(*p) && isSeparator(*p))
                    ++p;
                // Blanks at the end of the line begin no further argument.
                if (!isLineEnd(*p))
                    return true;
            } else {
                ++p;
            }
        }
        return false;
    }
};

} // namespace

uint32_t str_Length(const char* text)
{
    uint32_t n = 0;
    while (text[n])
        ++n;
    return n;
}

char* str_End(char* text) { return text + str_Length(text); }

const char* str_End(const char* text) { return text + str_Length(text); }

uint32_t str_Copy(char* destination, const char* source)
{
    while ((*destination++ = *source++) != '\0') {
    }
    return 1;
}

// With size 5, "abc" is copied whole, while "abcdef" first copies four characters and then loses
// the fourth to the terminator, leaving "abc". A size below 1 writes nothing.
uint32_t str_CopyN(char* destination, const char* source, int32_t size)
{
    if (size < 1)
        return 1;
    for (int32_t i = 0; i < size - 1; ++i) {
        destination[i] = source[i];
        if (source[i] == '\0')
            return 1;
    }
    // Cut: the terminator goes over the last copied character, which callers
    // rely on (they pass n + 2 to take n characters).
    destination[size >= 2 ? size - 2 : 0] = '\0';
    return 1;
}

// Cuts to the capacity and terminates whenever there is any room: "hello" into 4 bytes stores
// "hel" and returns 3. A null source is fine with length 0, as the copy is then skipped.
size_t str_CopyCut(char* destination, size_t capacity, const char* source, size_t length)
{
    if (capacity == 0)
        return 0;
    size_t n = length < capacity - 1 ? length : capacity - 1;
    if (n)
        std::memcpy(destination, source, n);
    destination[n] = '\0';
    return n;
}

size_t str_CopyCut(char* destination, size_t capacity, const char* source)
{
    // strnlen looks at no more than capacity - 1 characters, so a long source is not scanned to
    // its end. A null source gives an empty string.
    size_t n = source && capacity ? strnlen(source, capacity - 1) : 0;
    return str_CopyCut(destination, capacity, source, n);
}

uint32_t str_Append(char* destination, const char* source) { return str_Copy(str_End(destination), source); }

uint32_t str_Equal(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        if (*a != *b)
            return 0;
        if (*a == '\0')
            return 1;
    }
}

// Compares folded characters until a ends or n are done, so n = 0 counts as equal.
uint32_t str_EqualNoCaseN(const char* a, const char* b, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        if (upper(a[i]) != upper(b[i]))
            return 0;
        if (a[i] == '\0')
            return 1;
        // b ended (a holds '|', which compares as an end): never read past it.
        if (b[i] == '\0')
            return 0;
    }
    return 1;
}

uint32_t str_EqualNoCase(const char* a, const char* b) { return str_EqualNoCaseN(a, b, UINT32_MAX); }

uint32_t str_IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char str_CharToUpper(char c) { return char(upper(c)); }

char str_CharToLower(char c) { return char(str_LowerTable[uint8_t(c)]); }

uint32_t str_ToUpper(char* text)
{
    for (; *text; ++text)
        *text = str_CharToUpper(*text);
    return 1;
}

uint32_t str_ToLower(char* text)
{
    for (; *text; ++text)
        *text = str_CharToLower(*text);
    return 1;
}

// A letter is raised when the character before it was not a letter, and all others are lowered:
// "hELLO wORLD" becomes "Hello World".
uint32_t str_Capitalise(char* text)
{
    bool inWord = false;
    for (; *text; ++text) {
        bool letter = str_IsLetter(*text);
        *text = letter && !inWord ? str_CharToUpper(*text) : str_CharToLower(*text);
        inWord = letter;
    }
    return 1;
}

// Reads an optional '-', digits with '.' or ',' as the separator, and an exponent. "1.5e-2" builds
// 1.5, then multiplies it twice by 0.1. A leading '+' or blank ends the parse at once with 0, and
// the parse end then points at it.
double str_ToDouble(const char* text)
{
    double sign = 1.0;
    const char* p = text;
    if (*p == '-') {
        sign = -1.0;
        ++p;
    }
    double value = 0.0;
    double fractionScale = 1.0;
    bool fraction = false;
    bool exponentMode = false;
    bool exponentNegative = false;
    int32_t exponent = 0;
    for (;; ++p) {
        uint8_t c = upper(*p);
        if (c >= '0' && c <= '9') {
            int digit = c - '0';
            if (exponentMode) {
                // The check comes before the multiplication, so the exponent can reach 39999 at
                // most and cannot overflow however many digits follow.
                if (exponent < kExponentLimit)
                    exponent = exponent * 10 + digit;
            } else if (fraction) {
                fractionScale *= 0.1;
                value += digit * fractionScale;
            } else {
                value = value * 10.0 + digit;
            }
        } else if (c == '.' || c == ',') {
            // A second separator makes the whole number 0, with the parse end left on that
            // separator.
            if (fraction) {
                g_strings.parseEnd = p;
                return 0.0;
            }
            fraction = true;
            g_strings.decimalPoint = char(c);
        } else if (c == 'E' && !exponentMode) {
            // An E counts only when an exponent can follow. In "5em" the parse stops at the e and
            // gives 5, so a unit after the number is left for the caller.
            char next = p[1];
            if (!(next == '+' || next == '-' || next == '.' || next == ',' || (next >= '0' && next <= '9')))
                break;
            exponentMode = true;
            if (next == '-' || next == '+') {
                exponentNegative = next == '-';
                // Steps onto the sign; the loop's own step then reaches the first exponent digit.
                ++p;
            }
        } else {
            break;
        }
    }
    g_strings.parseEnd = p;
    double result = sign * value;
    // Repeated multiplication, as the game always did; stops once the result
    // can no longer change.
    double factor = exponentNegative ? 0.1 : 10.0;
    for (int32_t i = 0; i < exponent && result != 0.0 && std::isfinite(result); ++i)
        result *= factor;
    return result;
}

const char* str_GetParseEnd() { return g_strings.parseEnd; }

char str_GetDecimalPoint() { return g_strings.decimalPoint; }

namespace {
// Decimal digits up to the end; a '-' sets *negative when given, any other
// character is reported once and ends the number.
uint32_t parseDecimal(const char* text, bool* negative)
{
    // Unsigned arithmetic wraps modulo 2^32, so 4294967297 gives 1. An empty text gives 0.
    uint32_t value = 0;
    for (const char* p = text;; ++p) {
        uint8_t c = upper(*p);
        if (c == 0)
            break;
        if (c >= '0' && c <= '9') {
            value = value * 10u + uint32_t(c - '0');
        } else if (c == '-' && negative) {
            *negative = true;
        } else {
            LOG_WARNING("Illegal char in string");
            break;
        }
    }
    return value;
}
} // namespace

// Without a place to store a sign, a '-' is an illegal character: "12-3" logs the warning and
// gives 12.
uint32_t str_ToUInt(const char* text) { return parseDecimal(text, nullptr); }

int32_t str_ToInt(const char* text)
{
    bool negative = false;
    uint32_t value = parseDecimal(text, &negative);
    // Negating as unsigned avoids signed overflow, so "-2147483648" comes out as the smallest
    // int32_t.
    return int32_t(negative ? 0u - value : value);
}

// Expects hex digits only and checks none of them. Past eight digits the highest ones are shifted
// out.
uint32_t str_HexToUInt(const char* text)
{
    uint32_t value = 0;
    for (const char* p = text; upper(*p); ++p) {
        uint32_t digit = uint32_t(upper(*p)) - '0';
        // In ASCII 'A' lies 17 after '0', and taking off 7 more gives 10; 'F' gives 15 in the same
        // way.
        if (digit > 9)
            digit -= 7;
        value = value * 16u + digit;
    }
    return value;
}

// Doubles and adds digit by digit: "1011" goes through 1, 2, 5 and 11. Characters other than 0 and
// 1 are not checked.
uint32_t str_BinToUInt(const char* text)
{
    uint32_t value = 0;
    for (const char* p = text; upper(*p); ++p)
        value = value * 2u + (uint32_t(upper(*p)) - '0');
    return value;
}

// The whole text must match one of the words, in any case; surrounding blanks make it false.
uint32_t str_IsTrue(const char* text)
{
    static const char* const kTrue[] = {"+", "true", "on", "yes", "1"};
    for (const char* word : kTrue)
        if (str_EqualNoCase(text, word))
            return 1;
    return 0;
}

// Writes the digits leftwards from just before end, lowest first, and returns how many there are.
// The caller needs up to 10 bytes of room before end, and no terminator is written.
uint32_t str_PutUIntBack(char* end, uint32_t value)
{
    uint32_t count = 0;
    // Testing after the first digit makes 0 come out as "0" instead of nothing.
    do {
        *--end = char('0' + value % 10);
        value /= 10;
        ++count;
    } while (value);
    return count;
}

uint32_t str_PutUInt(char* destination, uint32_t value)
{
    // Ten digits are enough for the largest value, 4294967295.
    char digits[10];
    uint32_t count = str_PutUIntBack(digits + sizeof(digits), value);
    for (uint32_t i = 0; i < count; ++i)
        destination[i] = digits[sizeof(digits) - count + i];
    return count;
}

// Scales the value to a rounded integer, takes its digits from the lowest up and reverses them at
// the end. With 6 decimals 1.5 becomes 1500000; the trailing zeros are dropped, "5.1" is written
// and turned into "1.5". NaN prints as zero.
uint32_t str_FloatToText(char* destination, float value, int32_t decimals)
{
    char* out = destination;
    double v = value;
    if (std::isnan(v))
        v = 0.0;
    if (v < 0.0) {
        *out++ = '-';
        v = -v;
    }
    if (v > double(FLT_MAX)) // infinity prints as the largest float
        v = FLT_MAX;
    if (decimals < 0)
        decimals = 0;
    if (decimals > 45) // the smallest float needs 45
        decimals = 45;
    double scale = std::pow(10.0, decimals);
    // Adds decimals until the first significant digit shows, so small values do not print as zero.
    // 0.0004 with 2 decimals goes up to 4 decimals and prints "0.0004".
    while (v != 0.0 && v * scale < 1.0) {
        ++decimals;
        scale *= 10.0;
    }
    // Digits come from a double holding an integer: exact for every value a
    // float prints with its significant digits.
    double n = std::floor(v * scale + 0.5);
    // Starts after the minus sign, so the reversal leaves the sign in front.
    char* digits = out;
    // Past 2^53 the double no longer holds every integer and n - 10 * (n / 10)
    // can be far outside 0..9; fmod is exact at any size, so the digit is
    // always one.
    auto takeDigit = [&n]() {
        const double digit = std::fmod(n, 10.0);
        n = std::floor(n / 10.0);
        return char('0' + int(digit));
    };
    if (decimals > 0) {
        // Zeros are dropped until the first other digit, as these are the number's trailing zeros.
        // If all are zero, one is kept, so 2 prints as "2.0".
        bool significant = false;
        for (int32_t i = 0; i < decimals; ++i) {
            char d = takeDigit();
            if (d != '0' || significant) {
                *out++ = d;
                significant = true;
            }
        }
        if (!significant)
            *out++ = '0';
        *out++ = '.';
    }
    // Runs at least once, which gives values below one their leading 0.
    do {
        *out++ = takeDigit();
    } while (n >= 1.0);
    for (char *lo = digits, *hi = out - 1; lo < hi; ++lo, --hi) {
        char t = *lo;
        *lo = *hi;
        *hi = t;
    }
    *out = '\0';
    return uint32_t(out - destination);
}

uint32_t str_FloatToText6(char* destination, float value) { return str_FloatToText(destination, value, 6); }

// Starts at 1, so even an empty line counts as one argument, and stops at STR_ARG_COUNT_MAX.
int32_t str_ArgCount(const char* line)
{
    ArgWalker walker{line};
    int32_t count = 1;
    while (count < int32_t(STR_ARG_COUNT_MAX) && walker.next())
        ++count;
    return count;
}

// Returns the shared buffer, which the next call overwrites; it is empty for a negative index or
// one past the last argument. The line must not be that buffer itself, because it is cleared
// before the line is read.
char* str_ArgGet(const char* line, int32_t index)
{
    g_strings.argBuffer[0] = '\0';
    if (index < 0)
        return g_strings.argBuffer;
    ArgWalker walker{line};
    for (int32_t i = 0; i < index; ++i)
        if (!walker.next())
            return g_strings.argBuffer;
    const char* p = walker.p;
    char quote = 0;
    if (isQuote(*p))
        quote = *p++;
    uint32_t n = 0;
    // Unquoted text needs no line-end test, since the separators include line ends and the
    // terminator. Quoted text may hold blanks and needs the test.
    for (; quote ? (*p != quote && !isLineEnd(*p)) : !isSeparator(*p); ++p) {
        // Keeps the last byte of the buffer free for the terminator.
        if (n == STR_ARG_BUFFER_SIZE - 1) {
            LOG_WARNING("Argument too long, cut to 511 characters");
            break;
        }
        g_strings.argBuffer[n++] = *p;
    }
    g_strings.argBuffer[n] = '\0';
    return g_strings.argBuffer;
}

// Adds one in place, carrying from right to left: "a199" becomes "a200". Other characters are
// passed over, so the carry in "1-9" crosses the dash and gives "2-0". The text cannot grow: "99"
// becomes "00", and the result 0 tells that the carry was lost.
uint32_t str_IncrementNumber(char* text)
{
    char* end = text;
    while (upper(*end))
        ++end;
    while (end != text) {
        char& c = *--end;
        if (c >= '0' && c <= '8') {
            ++c;
            return 1;
        }
        if (c == '9')
            c = '0';
    }
    return 0;
}

uint32_t str_LengthWide(const char16_t* text)
{
    uint32_t n = 0;
    // The null test makes a null text count as length 0.
    while (text && text[n])
        ++n;
    return n;
}

uint32_t str_EqualWide(const char16_t* a, const char16_t* b)
{
    // Two null texts are equal, and a null differs from any real text, even an empty one.
    if (!a || !b)
        return a == b ? 1 : 0;
    for (; *a == *b; ++a, ++b)
        if (*a == 0)
            return 1;
    return 0;
}

// Returns the number of characters copied without the terminator, for which destination needs room
// too.
uint32_t str_CopyWide(char16_t* destination, const char16_t* source)
{
    uint32_t n = 0;
    while ((destination[n] = source[n]) != 0)
        ++n;
    return n;
}

int32_t str_CopyWideN(char16_t* destination, const char16_t* source, int32_t n)
{
    if (n < 1)
        return -1;
    int32_t i = 0;
    for (; i < n - 1; ++i) {
        destination[i] = source[i];
        if (source[i] == 0)
            return i;
    }
    // The terminator goes after the last copied character here, unlike in str_CopyN: with n = 5,
    // "abcdef" leaves "abcd".
    destination[i] = 0;
    return n - 2;
}
