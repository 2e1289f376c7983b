// The text code: a text in a fixed alphabet (blank, letters, digits, a few
// marks) packed into 6 bits per character and unpacked with a choice of
// letter case. Upper- and lower-case letters share one code; characters
// outside the alphabet pack as blanks. Bits are packed from the most
// significant bit of each byte on, each code with its highest bit first.
#pragma once
#include <cstdint>

enum : uint32_t {
    TEXTCODE_ALPHABET_SLOTS = 64,
    TEXTCODE_BITS = 6,
    TEXTCODE_BLANK = 1, // the code of the blank, and of everything outside the alphabet

    // Case modes of textcode_UnpackCase (only the lowest two bits count).
    TEXTCODE_CAPITALISE = 0,
    TEXTCODE_AS_PACKED = 1, // lower case
    TEXTCODE_UPPER = 2,
    TEXTCODE_LOWER = 3,
};

// The packed size of a text of length characters (its terminator included).
constexpr uint32_t textcode_PackedSize(uint32_t length)
{
    return uint32_t((uint64_t(length + 1) * TEXTCODE_BITS + 7) / 8);
}

// Kept for callers that prepare the tables up front; every call below works
// without it.
void textcode_Init();
// 0 for the terminator, else 1..63.
uint8_t textcode_CharToCode(char c);
// The terminator for code 0; codes past the alphabet give a blank.
char textcode_CodeToChar(uint8_t code);
// Packs the text and its terminator. The number of bytes used, or 0 (and an
// error report) when the destination is too small.
uint32_t textcode_Pack(const char* text, uint8_t* destination, uint32_t capacity);
// Unpacks up to and including the terminator: the characters written, the
// terminator included. 0 (and an error report, the destination left empty)
// when the packed bytes end before a terminator or the text does not fit.
uint32_t textcode_Unpack(const uint8_t* packed, uint32_t packedSize, char* destination, uint32_t capacity);
uint32_t textcode_UnpackCase(const uint8_t* packed, uint32_t packedSize, char* destination, uint32_t capacity,
                             uint32_t caseMode);
