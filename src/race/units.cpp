/*
 * Converts and prints quantities through five tables of units, each scaled against its family's
 * base unit. The shared state is g_units, which holds for each family its table, the table's
 * length and the indices of the source and display units. The setters and unit_ApplySettings move
 * those indices, and converting and formatting read them at the moment of the call, so the
 * settings must be in place first. Converting uses exactly the display unit, while formatting may
 * pick another unit of its group.
 */
#include "race/units.h"

#include <cmath>
#include <cstdio>

namespace {

// Rows are picked by position (5 is m, 9 is yd), here and in unit_ApplySettings, so inserting or
// reordering a row means changing those numbers too.
const UnitRecord kLength[UNIT_LENGTH_COUNT] = {
    {"nm", 0, 1, 1e-9f, 1e9f},
    {"um", 0, 1, 1e-6f, 1e6f},
    {"mm", 0, 1, 0.001f, 1000.0f},
    {"cm", 0, 100, 0.01f, 100.0f},
    {"dm", 0, 100, 0.1f, 10.0f},
    {"m", 0, 1, 1.0f, 1.0f},
    {"km", 0, 1, 1000.0f, 0.001f},
    {"in", 1, 1, 0.0254f, 39.370079f},
    {"ft", 1, 1, 0.3048f, 3.2808399f},
    {"yd", 1, 1, 0.9144f, 1.0936133f},
    {"miles", 1, 1, 1609.344f, 0.00062137120f},
    {"nmiles", 2, 1, 1852.0f, 0.00053995679f},
};
// Each speed unit has a group of its own, so a formatted speed stays in the display unit whatever
// its size.
const UnitRecord kSpeed[UNIT_SPEED_COUNT] = {
    {"kph", 0, 1, 0.27777779f, 3.5999999f},
    {"mph", 1, 1, 0.44704f, 2.2369363f},
    {"m/s", 2, 1, 1.0f, 1.0f},
    {"knot", 3, 1, 0.51444447f, 1.9438444f},
};
const UnitRecord kMass[UNIT_MASS_COUNT] = {
    {"g", 0, 1, 0.001f, 1000.0f},
    {"kg", 0, 1, 1.0f, 1.0f},
    {"ton", 0, 1, 1000.0f, 0.001f},
    {"lb", 1, 1, 0.45359236f, 2.2046225f},
};
const UnitRecord kVolume[UNIT_VOLUME_COUNT] = {
    {"cc", 0, 1, 1.0f, 1.0f},
    {"cm", 0, 1, 100000.0f, 0.00001f}, // named so, and 100000 cc
    {"cin", 1, 1, 16.387064f, 0.061023746f},
    {"cft", 1, 1, 28316.846f, 0.000035314668f},
};
// Base unit hp: 1 hp is 745.7 W.
const UnitRecord kPower[UNIT_POWER_COUNT] = {
    {"hp", 0, 1, 1.0f, 1.0f},
    {"mW", 1, 1, 0.0000013410221f, 745699.88f},
    {"W", 1, 1, 0.0013410221f, 745.69989f},
    {"kW", 1, 1, 1.3410221f, 0.74569988f},
};

struct Family {
    const UnitRecord* table;
    uint32_t count;
    uint32_t source;
    uint32_t display;
};

// The values index UnitState::f, so the rows of kInitial must keep this order.
enum { LENGTH, SPEED, MASS, VOLUME, POWER, FAMILIES };

struct UnitState {
    Family f[FAMILIES];
};

// Each row gives table, count, source index and display index; speed, for instance, is held in m/s
// (2) and shown in kph (0).
const UnitState kInitial = {{
    {kLength, UNIT_LENGTH_COUNT, 5, 5},
    {kSpeed, UNIT_SPEED_COUNT, 2, 0},
    {kMass, UNIT_MASS_COUNT, 1, 1},
    {kVolume, UNIT_VOLUME_COUNT, 0, 1},
    {kPower, UNIT_POWER_COUNT, 0, 0},
}};

UnitState g_units = kInitial;

// An index at or past count leaves the slot as it was, so the table lookups in convert and format
// stay in range.
uint32_t setIndex(uint32_t& slot, uint32_t count, uint32_t index)
{
    const uint32_t previous = slot;
    if (index < count)
        slot = index;
    return previous;
}
uint32_t setSource(int family, uint32_t index) { return setIndex(g_units.f[family].source, g_units.f[family].count, index); }
uint32_t setDisplay(int family, uint32_t index) { return setIndex(g_units.f[family].display, g_units.f[family].count, index); }

// Goes through the base unit: with the initial indices a speed of 10 m/s is 10 x 1.0 x 3.6, which
// gives 36 kph.
float convert(int family, float value)
{
    const Family& f = g_units.f[family];
    return value * f.table[f.source].toBase * f.table[f.display].fromBase;
}

// The unit of the display unit's group whose number lies nearest 500
// (weighted); a tie keeps the earlier unit.
void format(int family, float value, char* text)
{
    const Family& f = g_units.f[family];
    const uint32_t group = f.table[f.display].group;
    uint32_t chosen = f.display;
    // Lets the first unit of the group be taken whatever its score; after that only a strictly
    // lower score replaces it.
    bool held = false;
    float best = 0.0f;
    for (uint32_t i = 0; i < f.count; ++i) {
        const UnitRecord& u = f.table[i];
        if (u.group != group)
            continue;
        const float v = value * f.table[f.source].toBase * u.fromBase;
        // With metres as source, 1500 scores 1000 as m and 498.5 as km, so km wins. The weight of
        // 100 lets cm win only very near 500: 5 m becomes 500.000 cm, but 4 m scores 10000 as cm
        // against 496 as m and stays in metres.
        const float score = std::fabs(v - 499.99899f) * float(u.weight);
        if (!held || score < best) {
            held = true;
            best = score;
            chosen = i;
        }
    }
    const float shown = value * f.table[f.source].toBase * f.table[chosen].fromBase;
    // The largest float has 39 digits before the point, so with sign, decimals and unit name the
    // text still fits UNIT_TEXT_SIZE.
    std::snprintf(text, UNIT_TEXT_SIZE, "%.3f %s", double(shown), f.table[chosen].name);
}

} // namespace

void unit_Init() { g_units = kInitial; }

void unit_ApplySettings(uint32_t unitWord)
{
    // Two bits give 0 to 3, which are exactly the rows of kSpeed. The source units are left alone:
    // a word of 0x5 shows mph and yards, and keeps kg, the metric volume and hp.
    setDisplay(SPEED, unitWord & 3u);
    setDisplay(LENGTH, unitWord & 0x4 ? 9 : 5);
    setDisplay(MASS, unitWord & 0x8 ? 3 : 1);
    setDisplay(VOLUME, unitWord & 0x10 ? 3 : 1);
    setDisplay(POWER, unitWord & 0x20 ? 1 : 0);
}

uint32_t unit_SetSourceLength(uint32_t index) { return setSource(LENGTH, index); }
uint32_t unit_SetDisplayLength(uint32_t index) { return setDisplay(LENGTH, index); }
uint32_t unit_SetSourceSpeed(uint32_t index) { return setSource(SPEED, index); }
uint32_t unit_SetDisplaySpeed(uint32_t index) { return setDisplay(SPEED, index); }
uint32_t unit_SetSourceMass(uint32_t index) { return setSource(MASS, index); }
uint32_t unit_SetDisplayMass(uint32_t index) { return setDisplay(MASS, index); }
uint32_t unit_SetSourceVolume(uint32_t index) { return setSource(VOLUME, index); }
uint32_t unit_SetDisplayVolume(uint32_t index) { return setDisplay(VOLUME, index); }
uint32_t unit_SetSourcePower(uint32_t index) { return setSource(POWER, index); }
uint32_t unit_SetDisplayPower(uint32_t index) { return setDisplay(POWER, index); }

float unit_ConvertLength(float value) { return convert(LENGTH, value); }
float unit_ConvertSpeed(float value) { return convert(SPEED, value); }
float unit_ConvertMass(float value) { return convert(MASS, value); }
float unit_ConvertVolume(float value) { return convert(VOLUME, value); }
float unit_ConvertPower(float value) { return convert(POWER, value); }

void unit_FormatLength(float value, char* text) { format(LENGTH, value, text); }
void unit_FormatSpeed(float value, char* text) { format(SPEED, value, text); }
void unit_FormatMass(float value, char* text) { format(MASS, value, text); }
void unit_FormatVolume(float value, char* text) { format(VOLUME, value, text); }
void unit_FormatPower(float value, char* text) { format(POWER, value, text); }

// The table has no end mark; a caller walks it with UNIT_LENGTH_COUNT.
const UnitRecord* unit_LengthTable() { return kLength; }
const UnitRecord* unit_PowerTable() { return kPower; }
