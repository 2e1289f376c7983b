// Installed languages: the "*.ZQLanguage" packages found under
// "Data\Languages\" (in the game folder, then under the data root), the
// selection of one of them as the language package, and its texts.
//
// A language package holds "Language.BIN" (the texts: zero-terminated 16-bit
// little-endian strings one after the other), "Language.TXT" (key/value
// lines: Name, Readme, Font1 .. Font6) and "menu.txt" (the dialog texts).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum : uint32_t {
    LANGUAGE_NAME_SIZE = 32,
    LANGUAGE_PATH_SIZE = 512,
    LANGUAGE_FONTS = 6,
};

extern const char LANGUAGE_FOLDER[];         // "Data\Languages\"
extern const char LANGUAGE_MASK[];           // "*.ZQLanguage"
extern const char LANGUAGE_TEXTS_FILE[];     // "Language.BIN"
extern const char LANGUAGE_INFO_FILE[];      // "Language.TXT"
extern const char LANGUAGE_FONT_FOLDER[];    // "Data\Fonts\"
extern const char LANGUAGE_README_DEFAULT[]; // "readme.txt"

struct LanguageRecord {
    char name[LANGUAGE_NAME_SIZE];
    char packagePath[LANGUAGE_PATH_SIZE];
    char font[LANGUAGE_FONTS][LANGUAGE_NAME_SIZE]; // "Data\Fonts\" and the package's name
    char readme[LANGUAGE_NAME_SIZE];               // a bare file name of the game folder
};

// The table, in scan order, and the names as a choice list (also handed to
// the settings as the language list). Null and 0 before a scan.
const LanguageRecord* language_Table();
uint32_t language_Count();
const char* language_Names();

// Forgets every language found (and the list in the settings).
void language_Free();
// Scans both folders and appends every usable package. True, or false when out of memory.
bool main_LanguageScan();
// One line of "Language.TXT" for the record being built.
void main_LanguageTxtLine(int32_t argCount, char** args);
// Reads a whole "Language.TXT" into the record (fields it does not name stay
// as they are). True, or false for null arguments.
bool language_ReadInfo(const void* data, size_t size, LanguageRecord* record);

// Opens the language's package as the language package and writes the
// choice back. True or false.
bool main_LanguageSelect(int32_t index);
// Closes the language package. 1.
uint32_t main_LanguageClose();
// Loads "Language.BIN" of the language package into a new memory-manager
// block: 1 with *texts and *size set, false when there is none.
bool main_LanguageLoadTexts(void** texts, uint32_t* size);
// Frees the block and clears the pointer;
void main_LanguageFreeTexts(void** texts);

// The hook the preferences run before they apply the settings.
void main_Stub();

// A font or readme name as a package gives it is used only when it is a bare
// file name: no folder separators, no drive, no "..", printable characters.
bool language_IsBareFileName(const char* name);

// The text naming a car: 102 + the car's id for cars 0 to 36; the three cars
// after them, whose ids there would be the best-time titles (139, 140) and
// the text after them, from 823 on. -1 for a car beyond them.
enum : uint32_t {
    LANGUAGE_CAR_NAME_TEXT = 102,
    LANGUAGE_CARS_BEFORE_TITLES = 37,
    LANGUAGE_LATE_CAR_NAME_TEXT = 823,
    LANGUAGE_NAMED_CARS = 40,
};
int32_t language_CarNameText(uint32_t car);

// The texts naming the tracks, one for each of the track table's first
// entries in its order: what the menus call a track.
enum : uint32_t {
    LANGUAGE_TRACK_NAME_TEXT = 227,
    LANGUAGE_NAMED_TRACKS = 9,
};

// The text file image of a list of texts.
std::vector<uint8_t> language_EncodeTexts(const std::vector<std::u16string>& texts);
