// The debug menu's glue: entry callbacks that step race set-up values within
// their bounds, and the value menu that edits a list of named numbers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum : uint32_t {
    DBG_MAX_GAME_TYPE = 9,
    DBGCHAMP_TABLE_SIZE = 20,
    DBGCHAMP_SORT_MAX = 19,
};

bool dbgmenu_GameTypeNext();
bool dbgmenu_GameTypePrev();
bool dbgmenu_ConditionNext();
bool dbgmenu_ConditionPrev();
bool dbgmenu_CircuitNext();
bool dbgmenu_CircuitPrev();

struct DbgValueRecord {
    float value, minimum, maximum, step;
};
void dbgchamp_SetValueRecord(DbgValueRecord* record, float value, float minimum, float maximum, float step);
uint32_t dbgchamp_IsNonNull(uint32_t value);

// The table dbgchamp_SortTable sorts: entries of two 16-bit words, sorted by
// the first.
struct DbgSortEntry {
    uint16_t key;
    uint16_t value;
};
DbgSortEntry* dbgchamp_Table();
// Sorts the first n entries (any n outside 0..19 means 19), smallest first.
void dbgchamp_SortTable(uint32_t n);

// The value menu: named values, the current one, and the direction the
// player asks for (+1, -1 or 0).
struct DbgValueEntry {
    std::string name;
    uint32_t code;
    DbgValueRecord record;
    std::string text; // name and value, as drawn
};
struct DbgValueMenu {
    std::vector<DbgValueEntry> entries;
    uint32_t current = 0;
    int32_t direction = 0;
};
// One pass without its drawing and input: moves the current value by its
// step in the asked direction, keeps it inside its bounds and makes its
// text. The code of the current entry (0 without entries).
uint32_t dbgchamp_ValueMenuStep(DbgValueMenu* menu);
