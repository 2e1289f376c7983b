// The track table, "Data\Location\Tracks.Bin": entries of 268 bytes, one a
// track variant, read field by field into TrackEntry records.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum : uint32_t {
    TRACK_ENTRY_SIZE = 268,
    TRACK_MODE_BLOCK_SIZE = 52,
};

struct TrackEntry {
    uint32_t flags;   // bits 24 + c: world drawing option, 28 + c: fog available, c = 0 day, 1 rain
    uint32_t trackId; // high 16 bits location index (1..8), low 16 bits variant index (0 short, 1 long)
    uint8_t reserved8[16];
    uint32_t fogColour[2]; // per condition, 0x00RRGGBB
    uint8_t reserved32[8];
    uint8_t drawDistance[2]; // per condition: the cameras' far distance in units of 5 m
    uint8_t reserved42[2];
    uint8_t fogEnd[2]; // hundredths
    uint8_t reserved46[2];
    int8_t fogStart[2]; // hundredths
    uint8_t reserved50[2];
    uint8_t fogRange[2]; // hundredths
    uint8_t reserved54[10];
    uint8_t modeBlock[2][TRACK_MODE_BLOCK_SIZE]; // per track mode
    uint8_t reserved168[100];
};

inline uint32_t track_LocationIndex(const TrackEntry& entry) { return entry.trackId >> 16; }
inline uint32_t track_VariantIndex(const TrackEntry& entry) { return entry.trackId & 0xFFFF; }

// "Ashvale" .. "Larkspur" for 1..8, "Short" and "Long" for 0 and 1; null otherwise.
const char* track_LocationName(uint32_t locationIndex);
const char* track_VariantName(uint32_t variantIndex);

// Reads a whole table image into a new memory-manager block of count entries
// (no owner). A size that is not a whole number of entries is refused as
// corrupt. Null with count 0 for an empty image, or on failure (reported).
TrackEntry* track_ReadTable(const void* data, size_t size, uint32_t* count);
// The file image of a table, for tests and the sample-data builder.
std::vector<uint8_t> track_WriteTable(const TrackEntry* entries, uint32_t count);
