// The lists and number fields of the HUD state block: last laps, the gap
// table, the standings, the results and records pages, and the information
// and network panels.
#include "foundation/strings.h"
#include "physics/car.h"
#include "race/hud_detail.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "race/records.h"
#include "shell_media/input_poll.h"

#include <cstdio>

namespace hud_detail {

namespace {

// Sector 0 of a lap's row holds the moment the lap began. A lap past the table reads its last row,
// so the index never leaves the array.
uint32_t lapStart(const PHY_CAR& car, uint32_t lap)
{
    return lap < PHY_LAP_ROWS ? car.race.sectorTime[lap][0] : car.race.sectorTime[PHY_LAP_ROWS - 1][0];
}

// Cut to whole hundredths, in ticks.
uint32_t roundedCrossing(const PHY_CAR& car) { return car.race.lastCrossTime / 100 * 100; }

// The times are unsigned, so a plain subtraction in the wrong order would wrap to a huge gap; this
// gives 0 instead.
uint32_t difference(uint32_t later, uint32_t earlier) { return later > earlier ? later - earlier : 0; }

void percentText(char* out, size_t size, int32_t value) { std::snprintf(out, size, "%d%%", value); }

} // namespace

void lastLaps(HudState& h, const PHY_CAR& car)
{
    // Past the end of the table the lap stays at the last row, so the three times stop changing
    // instead of reading beyond it.
    const uint32_t lap = car.race.currentLap < PHY_LAP_ROWS ? car.race.currentLap : PHY_LAP_ROWS - 1;
    uint32_t* out[3] = {&h.LastLaps1, &h.LastLaps2, &h.LastLaps3};
    // A lap's time is the start of the next lap less its own start, newest first. In lap 4 the
    // slots take laps 3, 2 and 1; in lap 2 only the first is filled and the others are 0. The
    // division turns ticks into hundredths.
    for (uint32_t k = 0; k < 3; ++k)
        *out[k] = lap > k + 1 ? (lapStart(car, lap - k) - lapStart(car, lap - k - 1)) / 100 : 0;
}

// Rows go in race order: leader, car ahead, shown car, car behind, at most the four the table
// holds. The count is cleared before the early return, so the table is empty outside the first
// sector of a lap and when there is only one car.
void gapTable(HudState& h, const PHY_CAR& s, uint32_t shown)
{
    h.NDiffTimes = 0;
    const uint32_t count = race_PlayerCount();
    if (count <= 1 || s.race.currentSector != 0)
        return;
    const uint32_t p = s.race.position;
    const uint32_t lap = s.race.currentLap;
    const bool finished = s.statusFlags & PHY_STATUS_FINISHED;
    const PHY_CAR* leader = nullptr;
    const PHY_CAR* ahead = nullptr;
    const PHY_CAR* behind = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const PHY_CAR& c = RaceSetup.Cars[i];
        if (p != 0 && c.race.position == 0)
            leader = &c;
        // The test for p != 0 also keeps p - 1 from wrapping when the shown car leads.
        if (p != 0 && c.race.position == p - 1)
            ahead = &c;
        // The car behind counts only once it has begun the shown car's lap, or has finished if the
        // shown car has; before that it has no moment to compare.
        if (p != count - 1 && c.race.position == p + 1 && c.race.currentLap >= lap &&
            (!finished || (c.statusFlags & PHY_STATUS_FINISHED)))
            behind = &c;
    }
    // How far c is from the shown car: finishing times once it has finished,
    // else the moments both began the shown car's lap.
    auto gap = [&](const PHY_CAR& c, bool isBehind) {
        // Both crossings are cut to hundredths before subtracting: 1000199 and 1000200 ticks
        // become 1000100 and 1000200, a gap of one hundredth although they are one tick apart.
        const uint32_t mine = finished ? roundedCrossing(s) : lapStart(s, lap);
        const uint32_t theirs = finished ? roundedCrossing(c) : lapStart(c, lap);
        return isBehind ? difference(theirs, mine) : difference(mine, theirs);
    };
    // A sign of 0 marks the shown car's own row, which gets the zero text. The initials and names
    // are pointers into the car records, not copies.
    auto add = [&](const PHY_CAR& c, uint32_t position, char sign, uint32_t ticks) {
        const uint32_t n = h.NDiffTimes++;
        h.DiffPositions[n] = position;
        h.DiffInitials[n] = c.race.initials;
        h.DiffNames[n] = c.name;
        if (sign)
            textTicks(h.timeText[n], sign, ticks);
        else
            str_CopyCut(h.timeText[n], HUD_TIME_TEXT, TEXT_ZERO_TIME);
        h.MiscTimesList[n] = h.timeText[n];
        return n;
    };
    if (leader)
        add(*leader, 1, '-', gap(*leader, false));
    // In second place the leader is also the car ahead and must not be listed twice.
    if (ahead && ahead != leader)
        add(*ahead, ahead->race.position + 1, '-', gap(*ahead, false));
    // The row index of the shown car: 0 when it leads, 1 in second place, 2 further back.
    h.DiffPlayer = add(RaceSetup.Cars[shown], p + 1, 0, 0);
    if (behind)
        add(*behind, behind->race.position + 1, '+', gap(*behind, true));
}

void infoPanel(HudState& h, const PHY_CAR* car)
{
    h.FPS = uint32_t(input_GetFrameRate());
    h.AFPS = uint32_t(input_GetAverageFrameRate());
    // Without a car the control texts keep their last values.
    if (!car)
        return;
    // The cast drops the fraction towards zero, so a steering of -0.558 reads "-55%".
    percentText(h.Wheel, sizeof(h.Wheel), int32_t(100.0f * car->controls.steering));
    percentText(h.Throttle, sizeof(h.Throttle), int32_t(100.0f * car->controls.axisA));
    percentText(h.Brakes, sizeof(h.Brakes), int32_t(100.0f * car->controls.axisB));
}

// Scanning all cars once per position gives the order without a sort. A car out of the race leaves
// a gap in the numbers, not in the rows: with the second car out, the rows show 1, 3, 4.
void standings(HudState& h)
{
    h.NDrivers = 0;
    const uint32_t count = race_PlayerCount();
    for (uint32_t q = 0; q < count; ++q)
        for (uint32_t i = 0; i < count && h.NDrivers < HUD_LIST_ROWS; ++i) {
            const PHY_CAR& c = RaceSetup.Cars[i];
            if ((c.carFlags & PHY_CARFLAG_OUT_OF_RACE) || c.race.position != q)
                continue;
            const uint32_t row = h.NDrivers++;
            h.PositionsList[row] = q + 1;
            h.DriverList[row] = c.name;
            h.TotalTimesList[row] = c.resultRaceTime;
        }
}

namespace {

// Page 0 lists best laps; any other page lists race times for the lap count, taken from the race
// setup when there is no car.
void recordsPage(HudState& h, const PHY_CAR* car, uint32_t page)
{
    h.NDrivers = 0;
    h.PlayerNumber = HUD_NO_PLAYER;
    str_CopyCut(h.ResultsTitle, sizeof(h.ResultsTitle), page == 0 ? "SID_139" : "SID_140");
    const uint32_t kind = car ? car->statusFlags & 1 : 0;
    const uint32_t laps = car ? car->race.totalLaps : RaceSetup.GameNLaps;
    uint32_t first = HUD_NO_TIME;
    for (uint32_t i = 0; i < HUD_PAGE_ROWS; ++i) {
        uint32_t time = 0;
        char name[RECORDS_NAME_OUT_SIZE] = {};
        const uint32_t found =
            page == 0
                ? records_GetEntry(i, recordKey(), kind, &time, name, nullptr, nullptr, nullptr, nullptr)
                : records_GetLapsEntry(i, recordKey(), kind, laps, &time, name, nullptr, nullptr, nullptr, nullptr);
        if (!found || time == HUD_NO_TIME)
            continue;
        h.PositionsList[i] = i + 1;
        // The name was read into a local buffer, so it is copied into the block before the list
        // points at it.
        str_CopyCut(h.recordName[i], HUD_NAME_SIZE, name);
        h.DriverList[i] = h.recordName[i];
        h.TotalTimesList[i] = time;
        // The gap is to the table's best, which heads it.
        if (first == HUD_NO_TIME)
            first = time;
        h.MiscTimesList[i] = h.timeText[i];
        if (time == first)
            str_CopyCut(h.timeText[i], HUD_TIME_TEXT, TEXT_ZERO_TIME);
        else
            textHundredths(h.timeText[i], '+', time - first);
        const uint32_t mine = car ? (page == 0 ? car->resultBestLap : car->resultRaceTime) : HUD_NO_TIME;
        // Both time and name must match, ignoring case, so an older record under the same name is
        // not highlighted unless its time is equal.
        const bool own = car && time == mine && str_EqualNoCase(name, car->name);
        if (own)
            h.PlayerNumber = i;
        // A lap record is its best lap. A race-time record keeps no lap, so
        // only the player's own row of this session has one.
        h.BestLapTimesList[i] = page == 0 ? time : own ? car->resultBestLap : HUD_NO_TIME;
        ++h.NDrivers;
    }
}

void racePage(HudState& h, const PHY_CAR* car, uint32_t page)
{
    str_CopyCut(h.ResultsTitle, sizeof(h.ResultsTitle), "SID_043");
    h.NDrivers = 0;
    h.PlayerNumber = HUD_NO_PLAYER;
    const uint32_t count = race_PlayerCount();
    uint32_t winner = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (RaceSetup.Cars[i].resultPosition == 1)
            winner = RaceSetup.Cars[i].resultRaceTime;
    // Ten cars or fewer fit on one page, so the second, which would be empty, is never shown.
    if (count <= HUD_PAGE_ROWS)
        page = 0;
    for (uint32_t i = 0; i < HUD_PAGE_ROWS; ++i)
        for (uint32_t k = 0; k < count; ++k) {
            const PHY_CAR& c = RaceSetup.Cars[k];
            // Result positions count from 1: with page at 10, row 0 takes the eleventh car.
            if (c.resultPosition != page + i + 1)
                continue;
            const uint32_t time = c.resultRaceTime;
            h.PositionsList[i] = page + i + 1;
            h.DriverList[i] = c.name;
            h.TotalTimesList[i] = time;
            h.BestLapTimesList[i] = c.resultBestLap;
            if (&c == car)
                h.PlayerNumber = i;
            h.MiscTimesList[i] = h.timeText[i];
            // HUD_NO_TIME is a marker, not a time; subtracting it would print a false gap.
            if (time == HUD_NO_TIME || winner == HUD_NO_TIME)
                str_CopyCut(h.timeText[i], HUD_TIME_TEXT, TEXT_NO_TIME);
            else if (i == 0 && time == winner)
                str_CopyCut(h.timeText[i], HUD_TIME_TEXT, TEXT_ZERO_TIME);
            else
                textHundredths(h.timeText[i], '+', time - winner);
            ++h.NDrivers;
        }
}

} // namespace

void resultsPanel(HudState& h, const PHY_CAR* car, uint32_t)
{
    const RaceSetupBlock& rs = RaceSetup;
    // The flag is on for the first half of every 10000 of phase time, which makes it blink.
    if (rs.State & STATE_NETWORK)
        h.WaitingReplay = rs.PhaseTime % 10000 < 5000 ? 1 : 0;
    // The page is also the row offset: 0 or 10, changing every 20000 of phase time.
    const uint32_t page = rs.PhaseTime % 40000 < 20000 ? 0u : uint32_t(HUD_PAGE_ROWS);
    if (rs.GameType == 4)
        recordsPage(h, car, page);
    else
        racePage(h, car, page);
}

void networkPanel(HudState& h)
{
    if (!hooks().netStats)
        return;
    uint32_t counts[6] = {};
    uint32_t rate = 0, predict = 0, misses = 0;
    // The misses are counted since the previous call, so another caller would take some away from
    // this panel.
    hooks().netStats(counts, &rate, &predict, &misses);
    h.Ping = counts[2];
    // The packet counts cover the last 100 packets, so each is already a percentage.
    percentText(h.PacketLosses, sizeof(h.PacketLosses), int32_t(counts[3]));
    percentText(h.Multiple, sizeof(h.Multiple), int32_t(counts[5]));
    percentText(h.OutOfOrder, sizeof(h.OutOfOrder), int32_t(counts[4]));
    str_CopyCut(h.Prediction, sizeof(h.Prediction), misses <= 5 ? "SID_061" : "SID_062");
    h.Rate = rate;
    h.Predict = predict;
    std::snprintf(h.SendBandwidth, sizeof(h.SendBandwidth), "%d bytes/s", int32_t(counts[0]));
    std::snprintf(h.ReceiveBandwidth, sizeof(h.ReceiveBandwidth), "%d bytes/s", int32_t(counts[1]));
    std::snprintf(h.TotalBandwidth, sizeof(h.TotalBandwidth), "%d bytes/s", int32_t(counts[0] + counts[1]));
}

} // namespace hud_detail
