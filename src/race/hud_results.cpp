// The race result step: the human drivers' times go to the best-time
// records, then every car gets its result words, measured for the cars that
// finished and estimated for the others from what they still had to drive.
#include "foundation/lap_tracker.h"
#include "race/hud_detail.h"
#include "race/race_pace.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "race/records.h"

#include <algorithm>

namespace {

// Hundredths added to an estimated lap per level index 0-4.
const uint32_t kLevelPenalty[5] = {1600, 1200, 800, 400, 0};
// Hundredths of a typical lap, by track id 0-7.
const uint32_t kBaseLap[8] = {9811, 3860, 6500, 5700, 4500, 7800, 8700, 6000};

bool finished(const PHY_CAR& car) { return car.statusFlags & PHY_STATUS_FINISHED; }

// The estimates' draws (0..32767). They come from a generator of their own,
// seeded from where every car's race ended, not from the race logic's: a
// replay's file keeps no best laps, and the replay of a race run to the
// same end must draw the laps its live finish drew.
class ResultDraws {
public:
    ResultDraws()
    {
        // FNV-1a over the cars' race words.
        m_seed = 2166136261u;
        for (uint32_t i = 0; i < race_PlayerCount(); ++i) {
            const PHY_CARRACE& r = RaceSetup.Cars[i].race;
            for (const uint32_t word : {r.raceTime, r.bestLap, r.segment, r.currentLap, r.position})
                m_seed = (m_seed ^ word) * 16777619u;
        }
    }
    uint32_t next()
    {
        m_seed = m_seed * 214013u + 2531011u;
        return (m_seed >> 16) & 0x7FFFu;
    }

private:
    uint32_t m_seed;
};

uint32_t humanTime(const PHY_CAR& car) { return finished(car) ? car.race.raceTime / 100 : HUD_NO_TIME; }

// The pace the field drives on this track: the mean best lap (hundredths)
// of the cars that have one; 0 when none has.
uint32_t fieldLap()
{
    uint64_t sum = 0;
    uint32_t laps = 0;
    for (uint32_t i = 0; i < race_PlayerCount(); ++i)
        if (const uint32_t best = RaceSetup.Cars[i].race.bestLap / 100) {
            sum += best;
            ++laps;
        }
    return laps ? uint32_t(sum / laps) : 0;
}

// A lap for a computer car that has none yet. Once the field has driven
// laps here, it is the field's pace and up to a twentieth more (the table's
// laps and spreads belong to other tracks: on a short one they gave laps
// twice as long as any car drove); before that, from its driver's speed at
// the drivers' pace on the track.
uint32_t estimatedLap(const PHY_CAR& car, uint32_t field, ResultDraws& draws)
{
    if (field)
        return field + draws.next() % (field / 20 + 1);
    const RaceSetupBlock& rs = RaceSetup;
    float speed = 0.0f;
    if (rs.Drivers && car.driverId < rs.DriverCount)
        speed = float(rs.Drivers[car.driverId].speed) * 0.003921569f;
    // A fast driver gives a negative n, which as an unsigned number draws
    // from the generator's whole range.
    uint32_t n = uint32_t(1 - int32_t((1.0f - 2.55f * speed) * -6000.0f));
    if (n == 0)
        n = 1;
    const uint32_t level = rs.GameDifficulty < 5 ? rs.GameDifficulty : 4;
    const uint32_t draw = draws.next() % n;
    // The drivers' race pace on this track where it has a recorded lap.
    if (const uint32_t pace = pace_TrackLap(rs.TrackId, level))
        return pace_SimulatedLap(pace, rs.TrackId, level, draw, 0, rs.GameAtmosphere);
    const uint32_t track = rs.TrackId < 8 ? rs.TrackId : 7;
    return draw + kLevelPenalty[level] + kBaseLap[track];
}

// The race time of a car that did not finish: its time so far plus the
// reference time's share of the race it still had to drive. A race left in
// its countdown has not yet given the cars its laps or their line (no step
// of the race was made): the whole race of the set-up is still to drive.
uint32_t estimatedTime(const PHY_CAR& car, uint32_t lap, uint32_t reference, ResultDraws& draws)
{
    const PHY_CARRACE& r = car.race;
    const bool atStart = r.segmentsPerLap == 0;
    const uint32_t laps = atStart && r.totalLaps == 0 ? RaceSetup.GameNLaps : r.totalLaps;
    const uint64_t segments = atStart ? 1 : r.segmentsPerLap;
    const uint64_t whole = uint64_t(laps) * segments;
    if (whole == 0)
        return HUD_NO_TIME;
    if (reference == HUD_NO_TIME)
        reference = (lap - draws.next() % 400 + 200) * laps;
    const uint64_t done = atStart ? 0 : uint64_t(r.currentLap > 0 ? r.currentLap - 1 : 0) * segments + r.segment;
    const uint64_t left = done < whole ? whole - done : 0;
    return uint32_t(r.raceTime / 100 + uint64_t(reference) * left / whole);
}

// The human drivers' times offered to the best-time records; the time of
// the last human handled, the estimates' reference.
uint32_t offerRecords(bool offer)
{
    RaceSetupBlock& rs = RaceSetup;
    uint32_t reference = HUD_NO_TIME;
    for (uint32_t i = 0; i < race_PlayerCount(); ++i) {
        const PHY_CAR& car = rs.Cars[i];
        if (car.playerType != PHY_PLAYER_HUMAN)
            continue;
        const uint32_t best = car.race.bestLap / 100;
        const uint32_t time = humanTime(car);
        if (offer && car.carModelId < 37 &&
            records_Insert(hud_detail::recordKey(), rs.RaceOptions & 1, rs.GameNLaps, best, time, car.name,
                           car.carModelId, 0, 0, 0) >= 0)
            rs.State |= HUD_STATE_NEW_RECORD;
        reference = time;
    }
    return reference;
}

// The places of the cars still on their way when the race ended, in the
// order of their result times (ties in their race order, then the grid's):
// the places they hold among them, the finishers keeping theirs. A race
// left early is scored on those times, and its results are listed in the
// order they score; the player who left it has no time and comes last,
// wherever he stood on the road. In the countdown the race has no order yet
// (every car stands first): the places behind the finishers are theirs.
void placeUnfinished(uint32_t count)
{
    RaceSetupBlock& rs = RaceSetup;
    count = count < PHY_MAX_CARS ? count : uint32_t(PHY_MAX_CARS);
    uint32_t cars[PHY_MAX_CARS], places[PHY_MAX_CARS];
    bool taken[PHY_MAX_CARS + 1] = {};
    bool ordered = true;
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t place = rs.Cars[i].resultPosition;
        ordered = ordered && place >= 1 && place <= count && !taken[place];
        if (ordered)
            taken[place] = true;
        if (!finished(rs.Cars[i])) {
            cars[n] = i;
            places[n] = place;
            ++n;
        }
    }
    if (ordered)
        std::sort(places, places + n);
    else
        for (uint32_t k = 0; k < n; ++k)
            places[k] = count - n + 1 + k;
    std::stable_sort(cars, cars + n, [&](uint32_t a, uint32_t b) {
        const PHY_CAR& x = rs.Cars[a];
        const PHY_CAR& y = rs.Cars[b];
        if (x.resultRaceTime != y.resultRaceTime)
            return x.resultRaceTime < y.resultRaceTime;
        return x.race.position < y.race.position;
    });
    for (uint32_t k = 0; k < n; ++k)
        rs.Cars[cars[k]].resultPosition = places[k];
}

void resultWords(uint32_t reference)
{
    RaceSetupBlock& rs = RaceSetup;
    const uint32_t count = race_PlayerCount();
    // A network race has its results from the server.
    if ((rs.State & STATE_NETWORK) || count == 0)
        return;
    const uint32_t field = fieldLap();
    ResultDraws draws;
    for (uint32_t i = 0; i < count; ++i) {
        PHY_CAR& car = rs.Cars[i];
        uint32_t lap = car.race.bestLap / 100;
        uint32_t time;
        if (car.playerType == PHY_PLAYER_HUMAN || finished(car)) {
            time = car.playerType == PHY_PLAYER_HUMAN ? humanTime(car) : car.race.raceTime / 100;
        } else {
            if (lap == 0)
                lap = estimatedLap(car, field, draws);
            time = estimatedTime(car, lap, reference, draws);
        }
        if (lap == 0)
            lap = HUD_NO_TIME;
        if (car.disqualified)
            lap = time = HUD_NO_TIME;
        car.resultPosition = car.race.position + 1;
        car.resultRaceTime = time;
        car.resultBestLap = lap;
    }
    placeUnfinished(count);
}

} // namespace

void hud_RaceResults() { resultWords(offerRecords(true)); }

void hud_RaceResultsReplayed() { resultWords(offerRecords(false)); }

void hud_CarRaceFromProgress(PHY_CAR* car, const ProgressState* progress, uint32_t position)
{
    if (!car || !progress)
        return;
    const ProgressState& p = *progress;
    PHY_CARRACE& r = car->race;
    const bool done = p.flags & PROGRESS_FINISHED;
    r.totalLaps = p.lapLimit;
    r.segmentsPerLap = p.nodeCount;
    r.position = position;
    r.lapStartTime = p.lapStartTime;
    r.bestLap = p.bestLapTime;
    r.lastCrossTime = p.lastSectorTime;
    // The finish line begins the lap after the last.
    r.currentLap = done ? p.lapLimit + 1 : p.lap;
    // The black-flag rules and the drivers' pace read the laps behind the car.
    car->lapsCompleted = uint16_t(std::min<uint32_t>(r.currentLap > 0 ? r.currentLap - 1 : 0, 0xFFFFu));
    r.segment = p.progress > 0 ? uint32_t(p.progress) : 0;
    if (done) {
        r.raceTime = p.lastSectorTime;
        r.currentSector = 0;
        if (r.currentLap < PHY_LAP_ROWS)
            r.sectorTime[r.currentLap][0] = p.lastSectorTime;
        return;
    }
    r.raceTime = p.time;
    const uint32_t passed = p.lap == 1 ? p.sectorBits & ~1u : p.sectorBits;
    int32_t sector = -1;
    for (int32_t s = PHY_SECTORS - 1; s >= 0; --s)
        if (passed & (1u << s)) {
            sector = s;
            break;
        }
    r.currentSector = sector;
    if (r.currentLap < PHY_LAP_ROWS) {
        r.sectorTime[r.currentLap][0] = p.lapStartTime;
        if (sector > 0 && p.lastSectorPassed == sector)
            r.sectorTime[r.currentLap][sector] = p.lastSectorTime;
    }
}
