#include "shell/track_table_sample.h"

#include "shell/track_table.h"

std::vector<uint8_t> track_SampleTable()
{
    TrackEntry tracks[TRACK_SAMPLE_COUNT] = {};
    for (uint32_t i = 0; i < TRACK_SAMPLE_COUNT; ++i) {
        TrackEntry& t = tracks[i];
        t.trackId = (1u << 16) | i; // the first location, short and long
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
    }
    return track_WriteTable(tracks, TRACK_SAMPLE_COUNT);
}
