// The developers' quick-race menu: seven rows of race set-up values (game
// type, circuit, car, condition, tyre, transmission, start type) chosen with
// the cursor keys and drawn with the debug text in its fixed-cell font,
// without the widget screens. Enter or Space starts a quick race of the
// chosen values through the main menu's race start for the game type, with
// "Loading.." on the screen meanwhile; Escape leaves and quits.
//
// The loop ("-debugmenu" runs it in place of the main menu): dbgmenu_Start
// once, then dbgmenu_Loop until a key leaves it, then the quick race
// (dbgmenu_QuickRace) and the loop again unless the player quit.
#pragma once
#include "shell_media/activity_sequence.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    DBGMENU_ROWS = 7,
    DBGMENU_LAST_ROW = DBGMENU_ROWS - 1,
    DBGMENU_LEAVE = 0x1, // flags bit: the loop ends after this step
    DBGMENU_TEXT_SIZE = 96,
    DBGMENU_TITLE_COLOUR = 0xff0000,
    DBGMENU_SELECTED_COLOUR = 0x00ff00,
    DBGMENU_ROW_COLOUR = 0x008000,
    DBGMENU_LOADING_COLOUR = 0xffff96,
    DBGMENU_LOADING_FRAMES = 3,
    // Keys of the first keyboard, by their scan codes.
    DBGMENU_KEY_ESCAPE = 1,
    DBGMENU_KEY_ENTER = 28,
    DBGMENU_KEY_SPACE = 57,
    DBGMENU_KEY_V = 47, // opens the value menu of the race's numbers
    DBGMENU_KEY_UP = 200,
    DBGMENU_KEY_LEFT = 203,
    DBGMENU_KEY_RIGHT = 205,
    DBGMENU_KEY_DOWN = 208,
};

// The rows' y offsets from y0 (half the display's height less 70, where the
// title stands), row 0 first.
extern const uint32_t kDbgMenuRowOffsets[DBGMENU_ROWS];
// "data\fonts\FontMono16x12.TGA"
extern const char kDbgMenuFontName[];

// The menu's own words: flags (DBGMENU_LEAVE) and the
// start type (0 "Standing", 1 "Rolling"). All zero after dbgmenu_Reset.
struct DbgMenuState {
    uint32_t flags;
    uint32_t startType;
};
DbgMenuState& dbgmenu_State();
// The chosen row, 0 to 6; kept between visits of the menu.
extern uint32_t dbgmenu_SelectedRow;

// The keys that went down in one device read.
struct DbgMenuKeys {
    bool enter, escape, space, up, down, right, left;
};

// 1 on success, 0 on failure, reported.
uint32_t dbgmenu_LoadFont();
uint32_t dbgmenu_Reset();
// Reads the devices, then dbgmenu_ApplyKeys with the keys that went down. A
// closed window or the quit keys leave the menu and quit; V, while the menu
// stays, asks for the value menu (*valuesAsked; its caller runs
// dbgmenu_EditValues).
uint32_t dbgmenu_Input(bool* valuesAsked = nullptr);
// One input step on keys already read: a condition above 1 becomes 0; Enter
// and Space leave the menu, Escape leaves it and sets the game's quit bit;
// Up and Down choose the row (wrapping between 0 and 6); Right, then Left,
// change the chosen row's value.
void dbgmenu_ApplyKeys(const DbgMenuKeys& keys);
uint32_t dbgmenu_Draw();
uint32_t dbgmenu_Present();
// "Loading.." on frames of its own, each shown as it comes: a plain run,
// outside the program's stack.
uint32_t dbgmenu_ShowLoading();
// The text of a row as drawn ("GameType: TimeAttack"); false for a row past
// the last. Every name is read inside its table: a value past one shows as
// its number (a track past the name table: its track-table name).
bool dbgmenu_RowText(uint32_t row, char* out, size_t size);

// The value menu: each pass moves the current value the asked way, keeps it
// in its bounds, draws the entries (name and value, the current one
// highlighted) and reads the keys: Up and Down choose the entry, Right and
// Left ask for a step, Enter, Space or Escape end the run. The code of the
// current entry, or 21 when drawing or reading the input failed (reported).
// A closed window ends the run and the program.
constexpr uint32_t DBGCHAMP_VALUE_MENU_FAILED = 21;
struct DbgValueMenu;
ActivityTask<uint32_t> dbgchamp_ValueMenu(DbgValueMenu* menu);
// The race's numbers (laps, opponents) in the value menu, written back to
// the race set-up when it ends. True, or false when the menu failed.
ActivityTask<bool> dbgmenu_EditValues();

// The loop.
bool dbgmenu_Start();
ActivityTask<uint32_t> dbgmenu_Loop();
bool dbgmenu_Loading();

// The quick race of the chosen values: game type 4 a time attack, 5 and 6
// the single race of their class, any other a race against GameNOpponents
// computer drivers; started as the main menu starts its races, with
// "Loading.." shown while it loads and the menu's font back afterwards.
// The chosen game type and the player's start mode are kept. True when the
// race ran. A sequence (dbgmenu_Run awaits it); dbgmenu_QuickRace runs it
// to its end from plain code (the tests).
ActivityTask<bool> dbgmenu_QuickRaceTask();
bool dbgmenu_QuickRace();
// The whole menu: dbgmenu_Start, then the loop and a quick race after each
// Enter or Space until the game's quit bit is set. True, or false when a step of
// the menu failed.
ActivityTask<bool> dbgmenu_Run();
