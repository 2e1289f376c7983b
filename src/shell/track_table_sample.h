// The sample track table: one circuit in a short and a long variant, made
// with the table's own writer.
#pragma once
#include <cstdint>
#include <vector>

enum : uint32_t { TRACK_SAMPLE_COUNT = 2 };

// "Data\Location\Tracks.Bin": both variants with day and rain graphics and fog.
std::vector<uint8_t> track_SampleTable();
