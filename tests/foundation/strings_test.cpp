/*
 * Checks the str_ functions on plain C strings: copying, comparing, case mapping, number parsing
 * and printing, splitting a line into arguments, and 16-bit texts. Tables of cases drive much of
 * it, with the failing case streamed into the message. Two things recur: '|' ends a text for
 * several functions, and buffers filled with '#' beforehand reveal writes beyond the allowed size.
 * str_ToDouble also leaves state behind, its parse end and decimal point, which the tests read
 * through getters after the call.
 */
#include "foundation/strings.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A copy of the text in a heap block of exactly its size, so that the
// sanitizers catch any read past its terminator.
std::unique_ptr<char[]> exact(const std::string& text)
{
    auto block = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(block.get(), text.c_str(), text.size() + 1);
    return block;
}

TEST(Strings, CopyNKeepsShortTextsWholeAndCutsLongOnesToSizeMinusTwo)
{
    // size counts the whole destination, yet a cut text keeps only size - 2 characters: 40 into 32
    // gives 30, and so does 31, though 31 and a terminator would fit.
    struct Case {
        size_t sourceLength;
        int32_t size;
        size_t expected;
    } cases[] = {
        {40, 32, 30}, {30, 32, 30}, {31, 32, 30}, {0, 32, 0}, {5, 2, 0}, {1, 3, 1}, {5, 7, 5}, {6, 7, 5},
    };
    for (const Case& c : cases) {
        std::string source(c.sourceLength, 'x');
        // Eight guard bytes past the size belong to the vector, so a short overrun shows as a
        // changed '#' instead of corrupting the heap.
        std::vector<char> destination(size_t(c.size) + 8, '#');
        str_CopyN(destination.data(), source.c_str(), c.size);
        EXPECT_EQ(std::strlen(destination.data()), c.expected) << c.sourceLength << " into " << c.size;
        // Nothing written past the size.
        for (size_t i = size_t(c.size); i < destination.size(); ++i)
            EXPECT_EQ(destination[i], '#') << c.sourceLength << " into " << c.size;
    }
    char one[2] = {'#', '#'};
    str_CopyN(one, "abc", 1);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(one[1], '#');
    str_CopyN(one, "abc", 0);
    str_CopyN(one, "abc", -4);
    EXPECT_EQ(one[1], '#');
}

TEST(Strings, CopyCutKeepsCapacityMinusOneAndNeverWritesPastIt)
{
    // Unlike str_CopyN, a cut text fills the capacity: 31 characters and a terminator in 32.
    // Capacity 1 yields an empty text.
    struct Case {
        size_t sourceLength;
        size_t capacity;
        size_t expected;
    } cases[] = {
        {40, 32, 31}, {31, 32, 31}, {30, 32, 30}, {0, 32, 0}, {5, 1, 0}, {1, 2, 1}, {2, 2, 1},
    };
    for (const Case& c : cases) {
        std::string source(c.sourceLength, 'x');
        std::vector<char> destination(c.capacity + 8, '#');
        EXPECT_EQ(str_CopyCut(destination.data(), c.capacity, source.c_str()), c.expected);
        EXPECT_EQ(std::strlen(destination.data()), c.expected) << c.sourceLength << " into " << c.capacity;
        for (size_t i = c.capacity; i < destination.size(); ++i)
            EXPECT_EQ(destination[i], '#') << c.sourceLength << " into " << c.capacity;
    }
    char buffer[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
    str_CopyCut(buffer, 0, "abc");
    EXPECT_EQ(buffer[0], '#');
    str_CopyCut(buffer, sizeof buffer, nullptr);
    EXPECT_STREQ(buffer, "");
    // A counted text stops at its length even where no terminator follows.
    const char counted[] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(str_CopyCut(buffer, sizeof buffer, counted, 3), 3u);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(str_CopyCut(buffer, 3, counted, 4), 2u);
    EXPECT_STREQ(buffer, "ab");
}

TEST(Strings, CopyAppendLengthEnd)
{
    char buffer[32];
    str_Copy(buffer, "Data");
    str_Append(buffer, "\\Main.dta");
    EXPECT_STREQ(buffer, "Data\\Main.dta");
    EXPECT_EQ(str_Length(buffer), 13u);
    EXPECT_EQ(str_End(buffer), buffer + 13);
    EXPECT_EQ(str_Length(""), 0u);
}

TEST(Strings, Comparisons)
{
    // equal is the exact result, noCase the folded one. In the last pair '|' in the second text
    // counts as its end, so "ab" matches "AB|rest"; "ab|c" and "AB|D" both hold it at the same
    // place, the compare goes on, and 'c' against 'D' fails.
    struct Case {
        const char* a;
        const char* b;
        uint32_t equal, noCase;
    } cases[] = {
        {"Data", "Data", 1, 1},   {"Data", "DATA", 0, 1}, {"Data", "Dat", 0, 0},
        {"Dat", "Data", 0, 0},    {"", "", 1, 1},         {"\xE4", "\xC4", 0, 0},  // no Latin-1 folding
        {"\xE4x", "\xE4X", 0, 1}, {"ab|c", "AB|D", 0, 0}, {"ab", "AB|rest", 0, 1}, // '|' compares as the end
    };
    for (const Case& c : cases) {
        auto a = exact(c.a), b = exact(c.b);
        EXPECT_EQ(str_Equal(a.get(), b.get()), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(str_EqualNoCase(a.get(), b.get()), c.noCase) << c.a << " / " << c.b;
    }
}

TEST(Strings, NoCaseCompareStopsAtTheSecondStringsEnd)
{
    // The first string holds '|' (compares as 0) where the second ends: the
    // compare must stop there and not read on.
    auto a = exact("ab|cdef");
    auto b = exact("ab");
    // The folded '|' equals b's terminator, so testing for equal characters alone would carry on
    // past the end of b's block. The answer is 0, although the reversed order, "ab" against
    // "AB|rest", matches.
    EXPECT_EQ(str_EqualNoCase(a.get(), b.get()), 0u);
    EXPECT_EQ(str_EqualNoCaseN(a.get(), b.get(), 10), 0u);
    auto c = exact("|");
    auto empty = exact("");
    EXPECT_EQ(str_EqualNoCase(c.get(), empty.get()), 0u);
}

TEST(Strings, NoCaseCompareOfAPrefix)
{
    EXPECT_EQ(str_EqualNoCaseN("TEXTURES\\a.tga", "textures\\b.tga", 9), 1u);
    EXPECT_EQ(str_EqualNoCaseN("TEXTURES\\a.tga", "textures\\b.tga", 10), 0u);
    EXPECT_EQ(str_EqualNoCaseN("abc", "xyz", 0), 1u);
    EXPECT_EQ(str_EqualNoCaseN("ab", "AB", 5), 1u);
}

TEST(Strings, CaseTablesLeaveHighBytesAlone)
{
    for (int c = 128; c < 256; ++c) {
        EXPECT_EQ(uint8_t(str_CharToUpper(char(c))), c);
        EXPECT_EQ(uint8_t(str_CharToLower(char(c))), c);
    }
    // Of the two mappings, the upper-case one turns '|' into the terminator; the lower-case one
    // leaves it.
    EXPECT_EQ(str_CharToUpper('|'), '\0');
    EXPECT_EQ(str_CharToLower('|'), '|');
    EXPECT_EQ(str_CharToUpper('z'), 'Z');
    EXPECT_EQ(str_CharToLower('A'), 'a');
    EXPECT_EQ(str_CharToUpper('['), '[');

    char text[] = "MiXed 12 \xE4\xC4";
    str_ToUpper(text);
    EXPECT_STREQ(text, "MIXED 12 \xE4\xC4");
    str_ToLower(text);
    EXPECT_STREQ(text, "mixed 12 \xE4\xC4");
    char words[] = "hELLO wORLD x2y";
    str_Capitalise(words);
    // A letter after a digit starts a word too, hence X2Y, and letters inside a word are lowered.
    EXPECT_STREQ(words, "Hello World X2Y");
    EXPECT_EQ(str_IsLetter('q'), 1u);
    EXPECT_EQ(str_IsLetter('@'), 0u);
    EXPECT_EQ(str_IsLetter('\xE4'), 0u);
}

TEST(Strings, ToDouble)
{
    // value and end belong together: parsing stops at the first character that does not fit, so
    // "2.5e2xyz" gives 250 with end 5. A second decimal point is different: "1.2.3" drops the
    // value to 0 and ends at offset 3. An exponent counts only with digits after it, so "7e" ends
    // at 1.
    struct Case {
        const char* text;
        double value;
        size_t end; // parse end as an offset
    } cases[] = {
        {"12.5", 12.5, 4},
        {"-2,5", -2.5, 4},
        {"1.2.3", 0.0, 3},
        {"1e3", 1000.0, 3},
        {"1e+3", 1000.0, 4},
        {"1E+3", 1000.0, 4},
        {"5e-2", 0.05, 4},
        {"2.5e2xyz", 250.0, 5},
        {"7e", 7.0, 1}, // the 'E' is not an exponent here
        {"7ex", 7.0, 1},
        {"3+4", 3.0, 1},
        {"1-", 1.0, 1},
        {"", 0.0, 0},
        {"abc", 0.0, 0},
        {"4|5", 4.0, 1}, // '|' ends the text
        {".5", 0.5, 2},
        {"1e999999999999", INFINITY, 14},
        {"1e-999999999999", 0.0, 15},
    };
    for (const Case& c : cases) {
        auto text = exact(c.text);
        EXPECT_DOUBLE_EQ(str_ToDouble(text.get()), c.value) << c.text;
        // str_GetParseEnd takes no argument and reports on the latest parse, so no other
        // conversion may come between the two calls.
        EXPECT_EQ(str_GetParseEnd(), text.get() + c.end) << c.text;
    }
}

TEST(Strings, ToDoubleRemembersTheDecimalPoint)
{
    str_ToDouble("-2,5");
    EXPECT_EQ(str_GetDecimalPoint(), ',');
    // "17" has no decimal point, so the comma remembered from "-2,5" stays.
    str_ToDouble("17");
    EXPECT_EQ(str_GetDecimalPoint(), ',');
    str_ToDouble("1.5");
    EXPECT_EQ(str_GetDecimalPoint(), '.');
}

TEST(Strings, WholeNumbers)
{
    LogCapture log;
    EXPECT_EQ(str_ToUInt("4294967295"), 4294967295u);
    EXPECT_EQ(str_ToUInt(""), 0u);
    EXPECT_EQ(str_ToInt("-17"), -17);
    // A minus between digits negates the whole number and the digits carry on, without a warning:
    // the log is still empty two lines down.
    EXPECT_EQ(str_ToInt("1-7"), -17);
    EXPECT_EQ(str_ToInt("2147483647"), 2147483647);
    EXPECT_EQ(log.lines().size(), 0u);

    EXPECT_EQ(str_ToUInt("12a34"), 12u);
    EXPECT_EQ(log.count("Illegal char in string"), 1);
    EXPECT_EQ(str_ToInt("-3 4"), -3);
    EXPECT_EQ(log.count("Illegal char in string"), 2);
    EXPECT_TRUE(log.contains("Warning!"));

    EXPECT_EQ(str_HexToUInt("FF"), 255u);
    EXPECT_EQ(str_HexToUInt("deadBEEF"), 0xDEADBEEFu);
    EXPECT_EQ(str_BinToUInt("1011"), 11u);
}

TEST(Strings, IsTrue)
{
    for (const char* yes : {"+", "true", "TRUE", "on", "ON", "Yes", "1"})
        EXPECT_NE(str_IsTrue(yes), 0u) << yes;
    for (const char* no : {"no", "off", "0", "", "tru", "yes please", "-"})
        EXPECT_EQ(str_IsTrue(no), 0u) << no;
}

TEST(Strings, PutUInt)
{
    char buffer[16];
    std::memset(buffer, '#', sizeof(buffer));
    // No terminator is written: the eleventh byte is still '#'. Callers must end the text
    // themselves, using the returned digit count.
    EXPECT_EQ(str_PutUInt(buffer, 4294967295u), 10u);
    EXPECT_EQ(std::string(buffer, 11), "4294967295#");
    EXPECT_EQ(str_PutUInt(buffer, 0), 1u);
    EXPECT_EQ(buffer[0], '0');
    std::memset(buffer, '#', sizeof(buffer));
    // The pointer marks the end of the number: 305 fills offsets 5 to 7, and offset 8 is left
    // alone.
    EXPECT_EQ(str_PutUIntBack(buffer + 8, 305), 3u);
    EXPECT_EQ(std::string(buffer, 9), "#####305#");
}

TEST(Strings, FloatToText)
{
    // decimals is not a strict cap on the digits after the point: 0.0000001f with 6 prints seven,
    // and 0.3f with 0 still prints one. Whole values get ".0" unless decimals is 0, 0.999999f
    // rounds up to "1.0" at 2, and NaN prints as "0.0".
    struct Case {
        float value;
        int32_t decimals;
        const char* text;
    } cases[] = {
        {2.5f, 6, "2.5"},   {3.0f, 6, "3.0"},           {7.0f, 0, "7"},        {-1.25f, 6, "-1.25"},
        {0.0f, 6, "0.0"},   {0.1f, 6, "0.1"},           {0.3f, 0, "0.3"},      {0.0000001f, 6, "0.0000001"},
        {-0.5f, 2, "-0.5"}, {123456.0f, 2, "123456.0"}, {0.999999f, 2, "1.0"}, {1e10f, 0, "10000000000"},
        {NAN, 3, "0.0"},
    };
    for (const Case& c : cases) {
        char buffer[STR_FLOAT_TEXT_SIZE];
        uint32_t length = str_FloatToText(buffer, c.value, c.decimals);
        EXPECT_STREQ(buffer, c.text) << c.value;
        EXPECT_EQ(length, std::strlen(c.text)) << c.value;
    }
    char buffer[STR_FLOAT_TEXT_SIZE];
    str_FloatToText6(buffer, 0.75f);
    EXPECT_STREQ(buffer, "0.75");
    // The extremes fit the documented buffer.
    for (float extreme : {FLT_MAX, -FLT_MAX, 1.4e-45f, -1.4e-45f, INFINITY, -INFINITY}) {
        uint32_t length = str_FloatToText(buffer, extreme, 45);
        EXPECT_LT(length, uint32_t(STR_FLOAT_TEXT_SIZE));
        EXPECT_EQ(length, std::strlen(buffer));
    }
}

TEST(Strings, ArgumentSplitting)
{
    // Quotes group words and are removed, and an empty pair is an argument of its own. A line
    // break ends the line, so "second line" is not seen. An empty line counts as one empty
    // argument, while trailing spaces add none.
    struct Case {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"load \"two words\" 12", {"load", "two words", "12"}},
        {"a 'b c' \"d\"", {"a", "b c", "d"}},
        {"one\ttwo   three  ", {"one", "two", "three"}},
        {"first line\nsecond line", {"first", "line"}},
        {"cr\rend", {"cr"}},
        {"", {""}},
        {"\"open quote runs on", {"open quote runs on"}},
        {"x \"\" y", {"x", "", "y"}},
    };
    for (const Case& c : cases) {
        auto line = exact(c.line);
        ASSERT_EQ(str_ArgCount(line.get()), int32_t(c.args.size())) << c.line;
        for (size_t i = 0; i < c.args.size(); ++i)
            EXPECT_EQ(str_ArgGet(line.get(), int32_t(i)), c.args[i]) << c.line << " #" << i;
        // Indexes run from 0 to count - 1; one past that, or -1, gives an empty text instead of
        // null.
        EXPECT_STREQ(str_ArgGet(line.get(), int32_t(c.args.size())), "") << c.line;
        EXPECT_STREQ(str_ArgGet(line.get(), -1), "") << c.line;
    }
}

TEST(Strings, LongArgumentIsCutToTheBuffer)
{
    LogCapture log;
    std::string line = "x " + std::string(2000, 'a') + " y";
    auto text = exact(line);
    EXPECT_EQ(str_ArgCount(text.get()), 3);
    char* arg = str_ArgGet(text.get(), 1);
    EXPECT_EQ(std::strlen(arg), size_t(STR_ARG_BUFFER_SIZE - 1));
    EXPECT_EQ(log.lines().size(), 1u);
    // Cutting affects only the argument handed out; the scan still passes all 2000 characters, so
    // the next one is found.
    EXPECT_STREQ(str_ArgGet(text.get(), 2), "y");
    std::string quoted = "\"" + std::string(600, 'q');
    EXPECT_EQ(std::strlen(str_ArgGet(quoted.c_str(), 0)), size_t(STR_ARG_BUFFER_SIZE - 1));
}

TEST(Strings, ArgCountStopsAt32768)
{
    std::string line;
    for (int i = 0; i < 40000; ++i)
        line += "a ";
    EXPECT_EQ(str_ArgCount(line.c_str()), 32768);
}

TEST(Strings, IncrementNumber)
{
    // The digits keep their width. A carry moves left past letters, so "1a9" becomes "2a0"; when
    // it runs out of digits, "99" becomes "00" and the result is 0. That is also the answer when
    // there are no digits at all.
    struct Case {
        const char* before;
        const char* after;
        uint32_t result;
    } cases[] = {
        {"Shot0009.TGA", "Shot0010.TGA", 1},
        {"Shot0000.TGA", "Shot0001.TGA", 1},
        {"99", "00", 0},
        {"1a9", "2a0", 1},
        {"", "", 0},
        {"abc", "abc", 0},
        {"x19|88", "x20|88", 1}, // '|' ends the text
    };
    for (const Case& c : cases) {
        std::string text = c.before;
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        EXPECT_EQ(str_IncrementNumber(buffer.data()), c.result) << c.before;
        EXPECT_EQ(std::string(buffer.data(), text.size()), std::string(c.after)) << c.before;
    }
}

TEST(Strings, WideTexts)
{
    EXPECT_EQ(str_LengthWide(u"abc"), 3u);
    EXPECT_EQ(str_LengthWide(u""), 0u);
    EXPECT_EQ(str_EqualWide(u"ab", u"ab"), 1u);
    EXPECT_EQ(str_EqualWide(u"ab", u"abc"), 0u);
    char16_t copy[8] = {};
    EXPECT_EQ(str_CopyWide(copy, u"wide"), 4u);
    EXPECT_EQ(std::u16string(copy), u"wide");

    // n counts units including the terminator. Only a text that ends before n - 1 units answers
    // its length; one of n - 1 or more answers n - 2, so "abc" into 4 gives 2 although three are
    // stored.
    struct Case {
        const char16_t* source;
        int32_t n;
        const char16_t* result;
        int32_t returned;
    } cases[] = {
        {u"abc", 8, u"abc", 3},    // fits: the number copied
        {u"abcdef", 4, u"abc", 2}, // cut: n - 2
        {u"abc", 4, u"abc", 2},    // filled to n - 1 without meeting the terminator
        {u"abc", 1, u"", -1},      // only the terminator fits
        {u"", 3, u"", 0},
    };
    for (const Case& c : cases) {
        char16_t out[8];
        std::fill(std::begin(out), std::end(out), u'#');
        EXPECT_EQ(str_CopyWideN(out, c.source, c.n), c.returned) << c.n;
        EXPECT_EQ(std::u16string(out), std::u16string(c.result)) << c.n;
    }
    char16_t untouched[2] = {u'#', 0};
    EXPECT_EQ(str_CopyWideN(untouched, u"x", 0), -1);
    EXPECT_EQ(untouched[0], u'#');
}

} // namespace
