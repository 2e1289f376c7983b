// What the in-race display's files share: the shown car, the time texts and
// the steps of the lists, the gauges and the results.
#pragma once
#include "race/hud.h"

#include <cstdint>

struct PHY_CAR;

namespace hud_detail {

// The car race camera 0 follows, null when none is followed or it is not a player.
PHY_CAR* shownCar();
// Its grid index (only valid with a shown car).
uint32_t shownIndex();
// The hooks as installed.
const HudHooks& hooks();
// The track's best-time record key: location << 16 | variant.
uint32_t recordKey();

// Time texts: a difference in ticks or in hundredths, with its sign ('-'
// ahead, '+' behind); "--:--:--" and "00:00:00" stand alone.
void textTicks(char* out, char sign, uint32_t ticks);
void textHundredths(char* out, char sign, uint32_t hundredths);
extern const char TEXT_NO_TIME[];   // "--:--:--"
extern const char TEXT_ZERO_TIME[]; // "00:00:00"

// The lists of the block (hud_lists.cpp), in the order the step runs them.
void lastLaps(HudState& h, const PHY_CAR& car);
void gapTable(HudState& h, const PHY_CAR& car, uint32_t carIndex);
void infoPanel(HudState& h, const PHY_CAR* car);
void standings(HudState& h);
void resultsPanel(HudState& h, const PHY_CAR* car, uint32_t carIndex);
void networkPanel(HudState& h);

// The drawn gauges (hud_gauges.cpp).
void drawNeedle(float rpm);
void drawGearAndSpeed(const PHY_CAR& car);

} // namespace hud_detail
