#include "foundation/text_code.h"

#include "foundation/error_reporter.h"
#include "foundation/strings.h"

#include <array>
#include <cstddef>

namespace {

// Slot i holds the character of code i + 1; unused slots hold the blank.
constexpr std::array<char, TEXTCODE_ALPHABET_SLOTS> makeAlphabet()
{
    constexpr char used[] = " abcdefghijklmnopqrstuvwxyz0123456789,.!?#%()+-\xb4*";
    std::array<char, TEXTCODE_ALPHABET_SLOTS> slots{};
    size_t i = 0;
    for (; used[i]; ++i)
        slots[i] = used[i];
    for (; i < slots.size(); ++i)
        slots[i] = used[0];
    return slots;
}

constexpr std::array<char, TEXTCODE_ALPHABET_SLOTS> ALPHABET = makeAlphabet();

// Indexed by a character passed through the upper-case table: its code, or
// 255 outside the alphabet. All 256 bytes are covered, so the accent (0xB4)
// packs to its own code as well.
constexpr std::array<uint8_t, 256> makeReverse()
{
    std::array<uint8_t, 256> reverse{};
    for (auto& entry : reverse)
        entry = 255;
    reverse[0] = 0;
    // The filler slots behind the alphabet hold the blank again: the blank
    // keeps its first code.
    for (size_t i = 0; i < ALPHABET.size(); ++i) {
        uint8_t upper = str_UpperTable[uint8_t(ALPHABET[i])];
        if (reverse[upper] == 255)
            reverse[upper] = uint8_t(i + 1);
    }
    return reverse;
}

constexpr std::array<uint8_t, 256> REVERSE = makeReverse();

const char TOO_SMALL[] = "Text code buffer too small";

} // namespace

void textcode_Init() {}

uint8_t textcode_CharToCode(char c)
{
    if (c == '\0')
        return 0;
    uint8_t code = REVERSE[str_UpperTable[uint8_t(c)]];
    // '|' maps to 0 through the upper-case table; inside a text it is just a
    // character outside the alphabet, not an end.
    if (code == 0 || code == 255)
        return TEXTCODE_BLANK;
    return code;
}

char textcode_CodeToChar(uint8_t code)
{
    if (code == 0)
        return '\0';
    return ALPHABET[(code - 1u) % TEXTCODE_ALPHABET_SLOTS];
}

uint32_t textcode_Pack(const char* text, uint8_t* destination, uint32_t capacity)
{
    if (!text || !destination) {
        LOG_NULL_ARG();
        return 0;
    }
    uint32_t length = str_Length(text);
    uint32_t needed = textcode_PackedSize(length);
    if (length >= UINT32_MAX / TEXTCODE_BITS || needed > capacity) {
        LOG_ERROR(TOO_SMALL);
        return 0;
    }
    uint64_t cursor = 0;
    for (uint32_t i = 0; i <= length; ++i) {
        uint8_t code = textcode_CharToCode(text[i]);
        for (int bit = TEXTCODE_BITS - 1; bit >= 0; --bit, ++cursor) {
            uint8_t mask = uint8_t(0x80u >> (cursor % 8));
            if ((code >> bit) & 1)
                destination[cursor / 8] |= mask;
            else
                destination[cursor / 8] &= uint8_t(~mask);
        }
    }
    return uint32_t((cursor + 7) / 8);
}

uint32_t textcode_Unpack(const uint8_t* packed, uint32_t packedSize, char* destination, uint32_t capacity)
{
    if (!destination || (!packed && packedSize)) {
        LOG_NULL_ARG();
        return 0;
    }
    uint64_t bits = uint64_t(packedSize) * 8;
    uint64_t cursor = 0;
    for (uint32_t written = 0; written < capacity; ++written) {
        if (cursor + TEXTCODE_BITS > bits) {
            destination[0] = '\0';
            LOG_ERROR("Packed text has no end");
            return 0;
        }
        uint8_t code = 0;
        for (uint32_t bit = 0; bit < TEXTCODE_BITS; ++bit, ++cursor)
            code = uint8_t((code << 1) | ((packed[cursor / 8] >> (7 - cursor % 8)) & 1));
        destination[written] = textcode_CodeToChar(code);
        if (code == 0)
            return written + 1;
    }
    if (capacity)
        destination[0] = '\0';
    LOG_ERROR(TOO_SMALL);
    return 0;
}

uint32_t textcode_UnpackCase(const uint8_t* packed, uint32_t packedSize, char* destination, uint32_t capacity,
                             uint32_t caseMode)
{
    uint32_t written = textcode_Unpack(packed, packedSize, destination, capacity);
    if (!written) {
        LOG_TRACE();
        return 0;
    }
    switch (caseMode & 3) {
    case TEXTCODE_CAPITALISE: str_Capitalise(destination); break;
    case TEXTCODE_UPPER: str_ToUpper(destination); break;
    case TEXTCODE_LOWER: str_ToLower(destination); break;
    default: break;
    }
    return written;
}
