// The sample track table: one circuit in a short and a long variant, made
// with the table's own writer. The championships' calendar names seven
// tracks, so the table repeats the two variants up to seven entries: a season
// on the sample folder races the oval, short and long in turn.
#pragma once
#include <cstdint>
#include <vector>

enum : uint32_t {
    TRACK_SAMPLE_COUNT = 7,
    TRACK_SAMPLE_VARIANTS = 2,
    TRACK_SAMPLE_START_SECTOR = 5, // of the sample oval's collision map, in both track modes
};

// "Data\Location\Tracks.Bin": entry N is variant N % 2, with day and rain graphics and fog;
// track mode 0 drives the oval forwards, mode 1 in reverse.
std::vector<uint8_t> track_SampleTable();
