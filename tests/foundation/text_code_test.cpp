#include "foundation/text_code.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string roundTrip(const std::string& text, uint32_t mode = TEXTCODE_AS_PACKED)
{
    std::vector<uint8_t> packed(textcode_PackedSize(uint32_t(text.size())));
    uint32_t used = textcode_Pack(text.c_str(), packed.data(), uint32_t(packed.size()));
    EXPECT_EQ(used, packed.size()) << text;
    std::vector<char> out(text.size() + 1, 'X');
    uint32_t written = textcode_UnpackCase(packed.data(), used, out.data(), uint32_t(out.size()), mode);
    EXPECT_EQ(written, text.size() + 1) << text;
    return std::string(out.data());
}

TEST(TextCode, EveryAlphabetCharacterRoundTrips)
{
    const std::string alphabet = " abcdefghijklmnopqrstuvwxyz0123456789,.!?#%()+-\xb4*";
    EXPECT_EQ(roundTrip(alphabet), alphabet);
    for (size_t i = 0; i < alphabet.size(); ++i) {
        EXPECT_EQ(textcode_CharToCode(alphabet[i]), i + 1) << i;
        EXPECT_EQ(textcode_CodeToChar(uint8_t(i + 1)), alphabet[i]);
    }
    // Every single character, and texts of every length up to a few bytes
    // (codes straddle byte borders in every position).
    for (char c : alphabet)
        EXPECT_EQ(roundTrip(std::string(1, c)), std::string(1, c));
    for (size_t n = 0; n <= 17; ++n) {
        std::string text = alphabet.substr(alphabet.size() - n);
        EXPECT_EQ(roundTrip(text), text);
    }
}

TEST(TextCode, CaseAndCharactersOutsideTheAlphabet)
{
    EXPECT_EQ(textcode_CharToCode('Q'), textcode_CharToCode('q'));
    EXPECT_EQ(textcode_CharToCode('\0'), 0);
    EXPECT_EQ(roundTrip("Mixed CASE"), "mixed case");
    EXPECT_EQ(roundTrip("a_b@c~d\x01"
                        "e"),
              "a b c d e");
    // '|' is an end mark for the case tables, but not inside a packed text.
    EXPECT_EQ(roundTrip("a|b"), "a b");
    EXPECT_EQ(textcode_CodeToChar(63), ' ');

    struct Case {
        uint32_t mode;
        const char* expected;
    } cases[] = {
        {TEXTCODE_CAPITALISE, "Hello World 2X"}, // a digit ends a run of letters,
        {TEXTCODE_AS_PACKED, "hello world 2x"},  {TEXTCODE_UPPER, "HELLO WORLD 2X"},
        {TEXTCODE_LOWER, "hello world 2x"},      {TEXTCODE_UPPER | 4, "HELLO WORLD 2X"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roundTrip("hELLO wORLD 2x", c.mode), c.expected) << c.mode;
}

TEST(TextCode, PackedSizesAndBitOrder)
{
    uint8_t packed[8];
    std::fill(std::begin(packed), std::end(packed), 0xFF);
    EXPECT_EQ(textcode_Pack("", packed, sizeof packed), 1u);
    EXPECT_EQ(packed[0] & 0xFC, 0);                              // the terminator's six bits are cleared
    EXPECT_EQ(textcode_Pack("abcd", packed, sizeof packed), 4u); // 30 bits
    // 'a' = 2 and 'b' = 3, each highest bit first from the top of the byte.
    EXPECT_EQ(packed[0], 0b00001000);
    EXPECT_EQ(packed[1] >> 4, 0b0011);
}

TEST(TextCode, BoundedBuffers)
{
    LogCapture log;
    uint8_t packed[4];
    EXPECT_EQ(textcode_Pack("abcde", packed, 4), 0u); // needs 5 bytes
    EXPECT_EQ(log.count("Error!!"), 1);

    ASSERT_EQ(textcode_Pack("abcd", packed, 4), 4u);
    char out[8] = "zzzzzzz";
    EXPECT_EQ(textcode_Unpack(packed, 4, out, 4), 0u); // no room for the terminator
    EXPECT_STREQ(out, "");
    EXPECT_EQ(textcode_Unpack(packed, 3, out, sizeof out), 0u); // terminator cut off
    EXPECT_EQ(textcode_Unpack(nullptr, 0, out, sizeof out), 0u);
    EXPECT_EQ(textcode_Unpack(packed, 4, out, 0), 0u);
    EXPECT_EQ(log.count("Error!!"), 5);
    EXPECT_EQ(textcode_Unpack(packed, 4, out, 5), 5u);
    EXPECT_STREQ(out, "abcd");
}

} // namespace
