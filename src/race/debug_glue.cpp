/*
 * Steps race set-up values for debug menu entries, sorts a small shared table and edits named
 * numbers in a value menu. The menu callbacks change RaceSetup directly and return true even when
 * a value already stands at its bound. The table is filled through the pointer from dbgchamp_Table
 * and then sorted in place.
 */
#include "race/debug_glue.h"

#include "race/race_setup.h"
#include "race/race_setup_detail.h"

#include <cstdio>
#include <utility>

namespace {

struct DebugGlueState {
    DbgSortEntry table[DBGCHAMP_TABLE_SIZE] = {};
};

DebugGlueState g_debugGlue;

} // namespace

bool dbgmenu_GameTypeNext()
{
    if (RaceSetup.GameType < DBG_MAX_GAME_TYPE)
        ++RaceSetup.GameType;
    return true;
}

bool dbgmenu_GameTypePrev()
{
    if (RaceSetup.GameType > 0)
        --RaceSetup.GameType;
    return true;
}

bool dbgmenu_ConditionNext()
{
    if (RaceSetup.GameAtmosphere == 0)
        RaceSetup.GameAtmosphere = 1;
    return true;
}

bool dbgmenu_ConditionPrev()
{
    if (RaceSetup.GameAtmosphere != 0)
        --RaceSetup.GameAtmosphere;
    return true;
}

bool dbgmenu_CircuitNext()
{
    // The count is tested first because a count of 0 has no last index. With 9 tracks the id stops
    // at 8.
    if (RaceSetup.TrackCount > 0 && RaceSetup.TrackId < RaceSetup.TrackCount - 1)
        ++RaceSetup.TrackId;
    return true;
}

bool dbgmenu_CircuitPrev()
{
    if (RaceSetup.TrackId > 0)
        --RaceSetup.TrackId;
    return true;
}

void dbgchamp_SetValueRecord(DbgValueRecord* r, float value, float minimum, float maximum, float step)
{
    if (r)
        *r = DbgValueRecord{value, minimum, maximum, step};
}

uint32_t dbgchamp_IsNonNull(uint32_t value) { return value != 0 ? 1 : 0; }

DbgSortEntry* dbgchamp_Table() { return g_debugGlue.table; }

void dbgchamp_SortTable(uint32_t n)
{
    if (n > DBGCHAMP_SORT_MAX)
        n = DBGCHAMP_SORT_MAX;
    // Passes repeat until one makes no swap. Equal keys are not swapped, which keeps their order
    // and lets the loop end.
    for (bool swapped = n > 1; swapped;) {
        swapped = false;
        for (uint32_t i = 0; i + 1 < n; ++i)
            if (g_debugGlue.table[i].key > g_debugGlue.table[i + 1].key) {
                std::swap(g_debugGlue.table[i], g_debugGlue.table[i + 1]);
                swapped = true;
            }
    }
}

uint32_t dbgchamp_ValueMenuStep(DbgValueMenu* menu)
{
    if (!menu || menu->entries.empty())
        return 0;
    // A selection past the end, as after entries were removed, moves to the last entry.
    if (menu->current >= menu->entries.size())
        menu->current = uint32_t(menu->entries.size() - 1);
    DbgValueEntry& e = menu->entries[menu->current];
    DbgValueRecord& r = e.record;
    if (menu->direction == 1 || menu->direction == -1)
        r.value += r.step * float(menu->direction);
    // The bounds apply even without a step, so a value set out of range is corrected too. With
    // maximum 1.0, 0.9 plus a step of 0.25 ends at 1.0.
    if (r.value < r.minimum)
        r.value = r.minimum;
    if (r.value > r.maximum)
        r.value = r.maximum;
    char number[64];
    std::snprintf(number, sizeof number, "%.2f", double(r.value));
    // No separator is added, so any space before the number must be part of the name.
    e.text = e.name + number;
    return e.code;
}
