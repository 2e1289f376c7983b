/*
 * Writes the input out as a replay file, points the recordings folder at it and runs two readers
 * over it: the header into RaceSetup, then the control stream. The second runs even when the first
 * refuses the header. Both work between replay_Init and replay_Exit.
 */
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "race/replay.h"
#include "shell/config_values.h"
#include "support/fuzz_file.h"
#include "support/race_tables.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The temporary replay file from outside (a recording copied over it): its
// header turned into a race set-up, then every control record played.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzFile file("$Temp$.RC");
    static TrackEntry tracks[2] = {};
    static CarDataRecord cars[3] = {};
    static DriverEntry drivers[4] = {};
    if (!file.write(data, size))
        return 0;
    std::string folder = file.path();
    // Drops the file name, since pathRecordings takes only the folder.
    folder.resize(folder.size() - std::strlen("$Temp$.RC"));
    std::snprintf(main_Settings.pathRecordings, sizeof main_Settings.pathRecordings, "%s", folder.c_str());
    tracks[0].trackId = (1u << 16) | 0;
    tracks[1].trackId = (1u << 16) | 1;
    resetRaceSetup(tracks, cars, drivers);
    replay_Init();
    if (replay_SetupFromHeader()) {
        if (RaceSetup.NumPlayers > REPLAY_MAX_PLAYERS || RaceSetup.TrackId >= RaceSetup.TrackCount)
            std::abort();
        for (uint32_t i = 0; i < RaceSetup.NumPlayers; ++i)
            if (RaceSetup.Cars[i].carModelId >= RaceSetup.CarDataCount || RaceSetup.Cars[i].tyre > 2 ||
                std::memchr(RaceSetup.Cars[i].name, 0, sizeof RaceSetup.Cars[i].name) == nullptr)
                std::abort();
        replay_SetupRestore();
    }
    RaceSetup.State = STATE_REPLAY;
    if (replay_RunBegin()) {
        // Every record takes at least one byte of the stream's groups.
        PlayerControl record{};
        size_t records = 0;
        while (replay_PlayControls(&record)) {
            // Catches a stream that never ends: a 10-byte input may yield 88 records, and the 89th
            // aborts.
            if (++records > size * 8 + 8)
                std::abort();
            // Actions in this range are either fully on or off, with nothing between.
            for (uint32_t a = ACTION_FOURTH_AXIS; a <= ACTION_LAST_GEAR_KEY; ++a)
                if (record.values[a] != 0 && record.values[a] != GINPUT_FULL)
                    std::abort();
            // The same record is passed to each call, so the next one starts with these values as
            // its previous.
            std::memcpy(record.previous, record.values, sizeof record.previous);
        }
        replay_RunEnd();
    }
    replay_Exit();
    return 0;
}
