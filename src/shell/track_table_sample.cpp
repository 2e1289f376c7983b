#include "shell/track_table_sample.h"

#include "foundation/byte_io.h"
#include "shell/track_table.h"

std::vector<uint8_t> track_SampleTable()
{
    TrackEntry tracks[TRACK_SAMPLE_COUNT] = {};
    for (uint32_t i = 0; i < TRACK_SAMPLE_COUNT; ++i) {
        TrackEntry& t = tracks[i];
        t.trackId = (1u << 16) | (i % TRACK_SAMPLE_VARIANTS); // the first location, short and long
        t.flags = (1u << 24) | (1u << 25) | (1u << 28) | (1u << 29);
        t.fogColour[0] = 0x808890;
        t.fogColour[1] = 0x606468;
        t.fogStart[0] = 40;
        t.fogStart[1] = 20;
        t.fogEnd[0] = 100;
        t.fogEnd[1] = 80;
        t.fogRange[0] = t.fogRange[1] = 100;
        t.drawDistance[0] = 40; // 200 m at the cockpit's field of view
        t.drawDistance[1] = 30;
        // Start line at sector 5, half way along the start straight; the
        // second track mode drives the circuit the other way round.
        for (uint32_t mode = 0; mode < 2; ++mode) {
            ByteWriter w(t.modeBlock[mode], TRACK_MODE_BLOCK_SIZE);
            w.zeros(2);
            w.i16le(int16_t(mode));
            w.zeros(4);
            w.u16le(TRACK_SAMPLE_START_SECTOR);
        }
    }
    return track_WriteTable(tracks, TRACK_SAMPLE_COUNT);
}
