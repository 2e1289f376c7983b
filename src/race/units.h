// Units of measure: each shown quantity (length, speed, mass, volume, power)
// is held in one unit inside the game and shown in the unit system the
// player chose. A family has a table of units, a source unit (the one the
// game holds) and a display unit; a value is converted, or converted and
// written with the unit of the display unit's group that shows it best.
#pragma once
#include <cstdint>

enum : uint32_t {
    UNIT_NAME_SIZE = 8,
    UNIT_TEXT_SIZE = 64, // room unit_Format* needs
    UNIT_LENGTH_COUNT = 12,
    UNIT_SPEED_COUNT = 4,
    UNIT_MASS_COUNT = 4,
    UNIT_VOLUME_COUNT = 4,
    UNIT_POWER_COUNT = 4,
};

struct UnitRecord {
    char name[UNIT_NAME_SIZE];
    uint32_t group; // units of one group can stand for each other in a text
    int32_t weight; // raises the distance score: 100 keeps a unit out unless nothing else fits
    float toBase;   // value in this unit x toBase = value in the family's base unit
    float fromBase;
};

// Back to the indices before any setting applies.
void unit_Init();
// Display units from the settings' unit word: bits 0-1 speed, bit 2
// imperial length, 3 imperial mass, 4 imperial volume, 5 the watt units.
void unit_ApplySettings(uint32_t unitWord);

// Each setter stores an index inside its table and returns the previous
// index; another index is refused and the index stays.
uint32_t unit_SetSourceLength(uint32_t index);
uint32_t unit_SetDisplayLength(uint32_t index);
uint32_t unit_SetSourceSpeed(uint32_t index);
uint32_t unit_SetDisplaySpeed(uint32_t index);
uint32_t unit_SetSourceMass(uint32_t index);
uint32_t unit_SetDisplayMass(uint32_t index);
uint32_t unit_SetSourceVolume(uint32_t index);
uint32_t unit_SetDisplayVolume(uint32_t index);
uint32_t unit_SetSourcePower(uint32_t index);
uint32_t unit_SetDisplayPower(uint32_t index);

float unit_ConvertLength(float value);
float unit_ConvertSpeed(float value);
float unit_ConvertMass(float value);
float unit_ConvertVolume(float value);
float unit_ConvertPower(float value);

// "1.500 km": three decimals, a blank and the unit. text needs UNIT_TEXT_SIZE bytes.
void unit_FormatLength(float value, char* text);
void unit_FormatSpeed(float value, char* text);
void unit_FormatMass(float value, char* text);
void unit_FormatVolume(float value, char* text);
void unit_FormatPower(float value, char* text);

// The tables, for the screens that list them.
const UnitRecord* unit_LengthTable();
const UnitRecord* unit_PowerTable();
