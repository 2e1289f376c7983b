// The settings, each declared once: the value the settings file keeps it
// under (name, how it is stored, its group, its default) and, for a setting
// the player edits, the variable the menus bind it by, how they bind it, its
// range, how its value is named, and the pages that show it with their
// captions. The settings file's reader and writer (config_values.cpp), the
// menus' bindings and names (frontend/setup_variables.h) and the sample
// options pages of the main menu and the in-race menu walk this one table,
// so a new setting is a line here and the screens and the file follow.
#pragma once
#include <cstddef>
#include <cstdint>

// How a value is kept in the settings file.
enum class SettingStore : uint8_t {
    None,         // not a value of the file by itself (a bit of another value's word)
    Dword,        // u32 field
    Percent,      // float field, stored x 100
    PercentPref,  // the same, its default from the field's current value
    Degrees,      // float field, stored unscaled
    Choice,       // i32 field, stored as a name of the list
    DeviceChoice, // i32 field, a name of the list the field at `size` points to (-1: not found)
    Unit,         // bits of the units word, stored as a name of the list
    Text,         // char field of `size` bytes
};

// Read together, and written back together when read in this run.
enum class SettingGroup : uint8_t { Devices, Game };

// How the menus bind a setting's variable.
enum class SettingBind : uint8_t {
    None,         // no menu edits it
    Round,        // float field in whole steps
    Percent,      // float field edited in percent
    Signed,       // i32 field
    Word,         // u32 field
    GraphicsFlag, // the bit `bit` of the player's graphics choices, changed through the race module
    RaceMusic,    // the music volume the race set-up plays at, in percent (the file keeps the menus' copy)
    Own,          // bound where its screen's own code binds it (sound device and output, speed units, name)
};

// The menus that bind it (bits).
enum : uint8_t { SETTING_MENU_MAIN = 1, SETTING_MENU_RACE = 2 };

// How a value is named beside its slider: its number, or the variable
// "<variable>Name" giving its word.
enum class SettingNames : uint8_t {
    Number,
    Switch,     // off, on
    Detail,     // very low .. high
    SpeedUnits, // the speed units' names
    Device,     // the device's own name (its screen's own variable)
    Text,       // a text, edited in a box rather than on a slider
};

// An options page: the main menu's Graphics, Sound and Player pages; the
// in-race menu's Graphics and Sound pages.
enum class SettingPage : uint8_t { None, Graphics, Sound, Player };

struct SettingPlace {
    SettingPage page = SettingPage::None;
    uint8_t row = 0;                // from the page's top, column by column
    const char* caption = nullptr;
};

struct SettingDecl {
    // The settings file. A null name: the file keeps it in another value.
    const char* fileName = nullptr;
    SettingStore store = SettingStore::None;
    SettingGroup group = SettingGroup::Game;
    bool writeBack = true;
    size_t offset = 0;               // its field of ConfigSettings
    uint32_t defaultValue = 0;       // Dword, Percent, Degrees, Choice, DeviceChoice
    const char* defaultText = nullptr; // Text
    const char* choices = nullptr;   // Choice, Unit
    size_t size = 0;                 // Text: field size; Unit: bit mask; DeviceChoice: offset of the list

    // The menus. A null variable: no menu edits it.
    const char* variable = nullptr;
    SettingBind bind = SettingBind::None;
    uint32_t bit = 0;                // GraphicsFlag
    uint8_t menus = 0;               // SETTING_MENU_* that bind it
    uint8_t bindOrder = 0;           // its place among the settings the menus bind
    float minimum = 0.0f, maximum = 0.0f;
    SettingNames names = SettingNames::Number;
    SettingPlace options;            // on the main menu's options pages
    SettingPlace race;               // on the in-race menu's options pages
};

struct SettingTable {
    const SettingDecl* rows = nullptr;
    uint32_t count = 0;
};

// The table in use: the game's, unless another was set.
SettingTable setting_Table();
// The game's own table.
SettingTable setting_GameTable();
// Makes every walker take this table (a test's, with a setting added); an
// empty table gives the game's back.
void setting_UseTable(SettingTable table);

// The row a menu variable is bound by, or null.
const SettingDecl* setting_FindVariable(SettingTable table, const char* variable);
// The row the settings file keeps under this name, or null.
const SettingDecl* setting_FindFileName(SettingTable table, const char* fileName);
// The row shown at this row of an options page (main menu or in-race), or null.
const SettingDecl* setting_AtRow(SettingTable table, SettingPage page, uint32_t row, bool inRace);
// The rows of an options page (one past the last row used).
uint32_t setting_PageRows(SettingTable table, SettingPage page, bool inRace);

// The sound device's slider runs from 0 to this whatever the number of
// drivers: the list is spread evenly over it.
enum : uint32_t { SETTING_SOUND_DEVICE_STEPS = 5 };
