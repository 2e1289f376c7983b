/*
 * Computes computer drivers' laps in hundredths of a second. pace_TrackLap turns the recorded lap
 * in a track's telemetry file into a pace, and pace_SimulatedLap takes that pace and lays a
 * driver's draw over it. A pace of 0 switches the second step to the championship tables. No state
 * is kept here between calls, so the telemetry is requested and parsed anew each time.
 */
#include "race/race_pace.h"

#include "foundation/memory.h"
#include "physics/telemetry.h"
#include "race/championship.h"
#include "race/race_hooks.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "shell/file_load.h"
#include "shell/track_table.h"

#include <cmath>
#include <cstdio>

namespace {

// The tables' base time of a track and its difficulty offset, 1/100 s.
uint32_t paceTableBase(uint32_t trackId) { return CHAMP_TRACK_BASE_TIME[trackId < CHAMP_TRACKS ? trackId : 0]; }

uint32_t paceTableOffset(uint32_t difficulty)
{
    // The clamp reads index CHAMP_MAX_DIFFICULTY itself, so the table must hold one entry more
    // than that.
    return CHAMP_DIFFICULTY_OFFSET[difficulty < CHAMP_MAX_DIFFICULTY ? difficulty : uint32_t(CHAMP_MAX_DIFFICULTY)];
}

// The recorded lap of a track, s; 0 without one.
float recordedLap(uint32_t trackId)
{
    const RaceSetupBlock& r = RaceSetup;
    if (!r.Tracks || trackId >= r.TrackCount)
        return 0.0f;
    const TrackEntry& entry = r.Tracks[trackId];
    const char* location = track_LocationName(track_LocationIndex(entry));
    const char* variant = track_VariantName(track_VariantIndex(entry));
    if (!location || !variant)
        return 0.0f;
    char name[160];
    std::snprintf(name, sizeof name, "Data\\Location\\%s\\%s\\Track.tmd", location, variant);
    uint32_t size = 0;
    char* text = file_Exists(name, &size, 0) ? static_cast<char*>(file_Load(name, &size)) : nullptr;
    if (!text)
        return 0.0f;
    TM_DATA* data = tm_Parse(text, size);
    const float lap = data && std::isfinite(data->lapTime) && data->lapTime > 0.0f ? data->lapTime : 0.0f;
    if (data)
        mem_Free(data);
    file_Free(text);
    return lap;
}

} // namespace

uint32_t pace_TrackLap(uint32_t trackId, uint32_t difficulty)
{
    const float lap = recordedLap(trackId);
    if (lap <= 0.0f)
        return 0;
    const RaceDriverHooks& h = race_DriverHooks();
    const float factor = h.paceFactor ? h.paceFactor(trackId, difficulty) : 1.0f;
    // Negated so that a NaN factor is refused along with zero and negative ones.
    if (!(factor > 0.0f))
        return 0;
    // 90 s at a factor of 0.9 gives 100 s, returned as 10000.
    return uint32_t(std::lround(double(lap) / double(factor) * 100.0));
}

uint32_t pace_SimulatedLap(uint32_t pace, uint32_t trackId, uint32_t difficulty, uint32_t draw, uint32_t tableExtra,
                           uint32_t wet)
{
    if (pace == 0)
        return draw + paceTableBase(trackId) + paceTableOffset(difficulty) + tableExtra + (wet ? PACE_WET_TABLE : 0u);
    const uint64_t within = draw < PACE_TABLE_SPREAD ? draw : uint32_t(PACE_TABLE_SPREAD);
    // Multiplying in 64 bits before the one division keeps the fraction: pace 9000 with draw 3150
    // gives 1010 per mille, 9090.
    uint64_t lap = uint64_t(pace) *
                   (uint64_t(PACE_FASTEST_PER_MILLE) * PACE_TABLE_SPREAD + within * PACE_SPREAD_PER_MILLE) /
                   (uint64_t(PACE_TABLE_SPREAD) * 1000);
    // With a base time of 10000 the penalty is a tenth, so 9090 becomes 9999.
    if (wet)
        lap += lap * PACE_WET_TABLE / paceTableBase(trackId);
    return uint32_t(lap);
}
