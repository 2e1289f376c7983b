// The computer drivers' race pace, for the sessions they do not drive (the
// timed sessions the player drives alone, a race the weekend skips, the
// rest of a race the player left): laps simulated at the pace the drivers
// drive on the loaded track, so that the grid they set and the totals they
// get are those of the laps they race there.
//
// The season's tables give a driver's lap as a draw within his spread on
// top of a track's base time, in hundredths of the tracks those tables were
// made for. The pace model keeps the draws (so the order they put the field
// in stays) and lays them over the track's own pace: the recorded lap the
// drivers follow ("Track.tmd"), at the pace they take it at the difficulty.
#pragma once
#include <cstdint>

enum : uint32_t {
    // A draw of the tables' spread as wide as the slowest driver's
    // (speed 0), 1/100 s; wider draws count as this.
    PACE_TABLE_SPREAD = 6300,
    // The pace model's spread, per mille of the track's pace: the fastest
    // draw a fiftieth under it, the widest six hundredths over that, as
    // the drivers' own pace on the line varies by a fortieth either way.
    PACE_FASTEST_PER_MILLE = 980,
    PACE_SPREAD_PER_MILLE = 60,
    PACE_WET_TABLE = 1000, // 1/100 s a lap, the tables' wet penalty
};

// The drivers' lap at race pace on a track, 1/100 s: the track's recorded
// lap over the factor at which the drivers take its speeds at the
// difficulty (race_DriverHooks().paceFactor). 0 when the track has no
// recorded lap (or no folder in the track table).
uint32_t pace_TrackLap(uint32_t trackId, uint32_t difficulty);

// One simulated lap of a computer driver, 1/100 s. `draw` is the driver's
// draw within his spread (0..PACE_TABLE_SPREAD, in the tables' hundredths),
// `tableExtra` what the session adds to the tables' base. With a track pace
// (pace_TrackLap, not 0): pace x (PACE_FASTEST_PER_MILLE + draw's share of
// PACE_SPREAD_PER_MILLE) / 1000, a wet lap slower by the tables' wet
// penalty's share of the track's base time. Without one: the tables' lap,
// draw + base time + difficulty offset + extra, 1000 more when wet.
uint32_t pace_SimulatedLap(uint32_t pace, uint32_t trackId, uint32_t difficulty, uint32_t draw, uint32_t tableExtra,
                           uint32_t wet);
