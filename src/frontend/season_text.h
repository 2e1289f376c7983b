// A championship season in words, for the championship page (the chosen
// save: its class, weekend, points and leader) and the season's closing page
// (its class, champion and table).
#pragma once
#include "race/championship.h"

#include <cstdint>
#include <string>

class MeSystem;

enum : uint32_t {
    FE_SEASON_CLASS_TEXT = 144, // "VRAX class", then "ZID class"
    FE_SEASON_TABLE_ROWS = 6,   // rows of the closing page's table
    FE_SEASON_SUMMARY_LINES = 4,
    FE_SEASON_RESULT_LINES = 4 + FE_SEASON_TABLE_ROWS,
};

// Lines: the class, the weekend it stands at ("Weekend 3 of 8") or "Season
// over", the leader (the champion once over) with their points, the
// player's place and points; then up to `rows` rows of the table by points
// ("1. NAME  50"). An entry that is not active takes no place.
std::string fe_SeasonText(const ChampSaveSummary& season, uint32_t rows);
// The season the race logic holds now (its standings), at weekend `weekend`.
ChampSaveSummary fe_SeasonNow(uint8_t kind, uint32_t weekend);

// "ChampSummary": the chosen save's season in words, empty with none chosen
// (read again when the choice or the list changes); "SeasonResult": the
// season last ended, with its table, as fe_SetSeasonResult left it. Each
// also line by line, from "ChampSummary1" and "SeasonResult1" on (empty past
// the last line): a page shows each line in a box of its own.
void fe_AddSeasonVariables(MeSystem* screen);
// Any text made afresh at each read, under that name whole and line by line
// from NAME1 to NAME<lines> (empty past the last line).
void fe_AddTextLines(MeSystem* screen, const char* name, const std::string& (*text)(), uint32_t lines);
void fe_SetSeasonResult(const std::string& text);
// The saves were listed again: "ChampSummary" reads the chosen one afresh.
void fe_SeasonSavesListed();
