// The player's preferences in the run-time settings: their defaults before
// the settings are read, their legal ranges after, and the two text tables
// that the text drawers use (the built-in characters and the texts of the
// chosen language).
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
    PREFS_CHAR_COUNT = 159,
    PREFS_TEXT_COUNT = 827,
    PREFS_MAX_LAPS = 25,
    PREFS_MAX_OPPONENTS = 18,
};

// Writes every default. 1.
uint32_t prefs_Init();
void prefs_SoundDefaults();
void prefs_CarSetupDefaults();
void prefs_UnitsDefault();

// Hands over the chosen language's text file: zero-terminated 16-bit
// (little-endian) strings one after the other. The texts are copied; up to
// PREFS_TEXT_COUNT of them are kept, and the slots the file does not fill
// stay empty. The number of strings found.
uint32_t prefs_SetLanguageTexts(const void* data, size_t size);

// Builds the text tables from the texts of the chosen language (selecting
// it, loading its texts and closing it again; none: "No strings found" and
// 0), then clamps every setting into its range. The car
// is limited by the number of cars in the car table, and becomes 0 when the
// car-override word is set. 1 or 0.
uint32_t prefs_Apply(uint32_t carCount, uint32_t carOverride);
// The clamps alone, in the order prefs_Apply runs them.
void prefs_ClampSettings(uint32_t carCount, uint32_t carOverride);
void prefs_CarSetupClamp();

// Points the character table at the built-in characters (prefs_Apply
// does it first).
void prefs_BuildCharTable();

// Text n of the language (empty for a slot the file did not fill), and the
// one-character string of built-in character n; both empty out of range.
const char16_t* prefs_Text(uint32_t n);
// Text n of those the language file holds after the table's PREFS_TEXT_COUNT
// (the format is a plain run of strings, so a file may carry more): the
// game's own words that have no slot of the table, such as the difficulty
// levels' names. Empty when the file stops before it.
const char16_t* prefs_LaterText(uint32_t n);
const char16_t* prefs_Char(uint32_t n);
