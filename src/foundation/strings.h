// The game's own functions over zero-terminated 8-bit strings: copies,
// comparisons, case conversion through two fixed tables, number parsing and
// printing, and the blank-separated argument splitter of command lines and
// text files.
//
// The upper-case table maps '|' to 0, so every scan that goes through it
// (case-insensitive comparison, number parsing, str_IncrementNumber) treats
// '|' as the end of the text.
//
// Main thread only: the argument buffer, the decimal point and the parse end
// are shared.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

enum : uint32_t {
    STR_ARG_BUFFER_SIZE = 512, // str_ArgGet's buffer, terminator included
    STR_ARG_COUNT_MAX = 32768,
    // Room str_FloatToText may need: sign, up to 46 fraction digits of the
    // smallest float, '.', 39 integer digits of the largest, terminator.
    STR_FLOAT_TEXT_SIZE = 96,
};

namespace str_detail {
constexpr std::array<uint8_t, 256> makeUpperTable()
{
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = uint8_t(i >= 'a' && i <= 'z' ? i - 'a' + 'A' : i);
    t['|'] = 0; // texts use '|' as an end mark
    return t;
}
constexpr std::array<uint8_t, 256> makeLowerTable()
{
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = uint8_t(i >= 'A' && i <= 'Z' ? i - 'A' + 'a' : i);
    return t;
}
} // namespace str_detail

// Indexed by the character as an unsigned byte.
inline constexpr std::array<uint8_t, 256> str_UpperTable = str_detail::makeUpperTable();
inline constexpr std::array<uint8_t, 256> str_LowerTable = str_detail::makeLowerTable();

uint32_t str_Length(const char* text);
char* str_End(char* text);
const char* str_End(const char* text);
uint32_t str_Copy(char* destination, const char* source);
// Bounded copy: a source shorter than size - 1 characters arrives whole, a
// longer one is cut to size - 2 characters (callers pass n + 2 to take the
// first n characters). A size below 1 writes nothing.
uint32_t str_CopyN(char* destination, const char* source, int32_t size);
// Bounded copy that keeps as much as fits: at most capacity - 1 characters of
// source (a null source counts as empty), always terminated. A capacity of 0
// writes nothing. Returns the number of characters copied.
size_t str_CopyCut(char* destination, size_t capacity, const char* source);
// The same over a counted text that need not be terminated: at most length
// bytes are read.
size_t str_CopyCut(char* destination, size_t capacity, const char* source, size_t length);
uint32_t str_Append(char* destination, const char* source);

uint32_t str_Equal(const char* a, const char* b);
uint32_t str_EqualNoCase(const char* a, const char* b);
// The same over the first n characters (or up to a's end).
uint32_t str_EqualNoCaseN(const char* a, const char* b, uint32_t n);

uint32_t str_IsLetter(char c);
char str_CharToUpper(char c);
char str_CharToLower(char c);
uint32_t str_ToUpper(char* text);
uint32_t str_ToLower(char* text);
// The first letter of each run of letters upper case, everything else lower.
uint32_t str_Capitalise(char* text);

// Accepts '.' or ',' as the decimal point and an exponent after 'E'/'e'.
// A second decimal point makes the whole result 0.
double str_ToDouble(const char* text);
// Where the last str_ToDouble stopped.
const char* str_GetParseEnd();
// The decimal point the last str_ToDouble accepted ('.' until then).
char str_GetDecimalPoint();
// Decimal digits; the first other character is reported and ends the number.
uint32_t str_ToUInt(const char* text);
// As str_ToUInt, but a '-' anywhere makes the result negative.
int32_t str_ToInt(const char* text);
// Hexadecimal and binary digits without any checking.
uint32_t str_HexToUInt(const char* text);
uint32_t str_BinToUInt(const char* text);
// Non-zero for "+", "true", "on", "yes" or "1", ignoring case.
uint32_t str_IsTrue(const char* text);

// Writes the decimal digits so that the last one lies just before end.
uint32_t str_PutUIntBack(char* end, uint32_t value);
// Writes the decimal digits from destination on, without a terminator.
uint32_t str_PutUInt(char* destination, uint32_t value);
// The value with at most decimals fraction digits, trailing zeros dropped
// (at least one); a small value gets more decimals so that its first
// significant digit shows. destination needs STR_FLOAT_TEXT_SIZE bytes.
// Returns the text's length.
uint32_t str_FloatToText(char* destination, float value, int32_t decimals);
uint32_t str_FloatToText6(char* destination, float value);

// Arguments of a line (ended by the terminator, LF or CR), separated by runs
// of characters of code 32 or below; "..." and '...' group blanks. An empty
// line counts 1.
int32_t str_ArgCount(const char* line);
// The index-th argument (0-based) without its quotes, in a shared buffer that
// the next call overwrites. Longer arguments are cut to fit the buffer.
char* str_ArgGet(const char* line, int32_t index);

// Raises the last number in the text by one, carrying through the digits:
// "Shot0009.TGA" becomes "Shot0010.TGA". 0 when every digit wrapped to 0 (or
// there is none).
uint32_t str_IncrementNumber(char* text);

// Texts of 16-bit characters (the language texts), zero-terminated.
uint32_t str_LengthWide(const char16_t* text);
uint32_t str_EqualWide(const char16_t* a, const char16_t* b);
// Copies up to and including the terminator; the length copied.
uint32_t str_CopyWide(char16_t* destination, const char16_t* source);
// Copies at most n - 1 characters and always terminates. The number copied
// when the whole source fitted, else n - 2; n 1 writes an empty text and
// gives -1, n below 1 writes nothing and gives -1.
int32_t str_CopyWideN(char16_t* destination, const char16_t* source, int32_t n);
