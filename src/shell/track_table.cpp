/*
 * Turns the packed track table image into an array of records and back, and names a track's
 * location and variant. Reading checks the size, allocates one block and fills it entry by entry.
 * Writing walks the same fields in the same order, so readEntry and writeEntry must change
 * together, and each must cover exactly TRACK_ENTRY_SIZE bytes.
 */
#include "shell/track_table.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/memory.h"

namespace {

const char* const kLocations[] = {"Ashvale",   "Fernhill", "Glenmoor",   "Kestrel",
                                  "Moorfield", "Redstone", "Kingsridge", "Larkspur"};
const char* const kVariants[] = {"Short", "Long"};

// Each read moves the cursor on, so the order here is the file layout. The number in a reserved
// field's name is its byte offset: drawDistance fills 40 and 41, then reserved42 follows.
void readEntry(ByteReader& in, TrackEntry& e)
{
    e.flags = in.u32le();
    e.trackId = in.u32le();
    in.bytes(e.reserved8, sizeof e.reserved8);
    for (uint32_t& colour : e.fogColour)
        colour = in.u32le();
    in.bytes(e.reserved32, sizeof e.reserved32);
    in.bytes(e.drawDistance, sizeof e.drawDistance);
    in.bytes(e.reserved42, sizeof e.reserved42);
    in.bytes(e.fogEnd, sizeof e.fogEnd);
    in.bytes(e.reserved46, sizeof e.reserved46);
    for (int8_t& start : e.fogStart)
        start = in.i8();
    in.bytes(e.reserved50, sizeof e.reserved50);
    in.bytes(e.fogRange, sizeof e.fogRange);
    in.bytes(e.reserved54, sizeof e.reserved54);
    in.bytes(e.modeBlock, sizeof e.modeBlock);
    in.bytes(e.reserved168, sizeof e.reserved168);
}

void writeEntry(ByteWriter& out, const TrackEntry& e)
{
    out.u32le(e.flags);
    out.u32le(e.trackId);
    out.bytes(e.reserved8, sizeof e.reserved8);
    for (uint32_t colour : e.fogColour)
        out.u32le(colour);
    out.bytes(e.reserved32, sizeof e.reserved32);
    out.bytes(e.drawDistance, sizeof e.drawDistance);
    out.bytes(e.reserved42, sizeof e.reserved42);
    out.bytes(e.fogEnd, sizeof e.fogEnd);
    out.bytes(e.reserved46, sizeof e.reserved46);
    for (int8_t start : e.fogStart)
        out.i8(start);
    out.bytes(e.reserved50, sizeof e.reserved50);
    out.bytes(e.fogRange, sizeof e.fogRange);
    out.bytes(e.reserved54, sizeof e.reserved54);
    out.bytes(e.modeBlock, sizeof e.modeBlock);
    out.bytes(e.reserved168, sizeof e.reserved168);
}

} // namespace

const char* track_LocationName(uint32_t locationIndex)
{
    // Locations count from 1, so 0 must be refused before the subtraction: 8 gives kLocations[7],
    // 9 gives null.
    if (locationIndex < 1 || locationIndex > sizeof kLocations / sizeof kLocations[0])
        return nullptr;
    return kLocations[locationIndex - 1];
}

const char* track_VariantName(uint32_t variantIndex)
{
    if (variantIndex >= sizeof kVariants / sizeof kVariants[0])
        return nullptr;
    return kVariants[variantIndex];
}

TrackEntry* track_ReadTable(const void* data, size_t size, uint32_t* count)
{
    if (!count) {
        LOG_NULL_ARG();
        return nullptr;
    }
    *count = 0;
    if (!data || size == 0)
        return nullptr;
    // 1876 bytes make 7 entries; 1877 leave a remainder and are refused. The cap of 65535 entries
    // keeps the allocation size below well within 32 bits.
    if (size % TRACK_ENTRY_SIZE != 0 || size / TRACK_ENTRY_SIZE > 0xFFFF) {
        LOG_ERROR("Corrupt track table: size is not a whole number of entries");
        return nullptr;
    }
    uint32_t n = uint32_t(size / TRACK_ENTRY_SIZE);
    auto* entries = static_cast<TrackEntry*>(mem_Alloc(nullptr, n * uint32_t(sizeof(TrackEntry)), 4));
    if (!entries) {
        LOG_TRACE();
        return nullptr;
    }
    ByteReader in(data, size);
    for (uint32_t i = 0; i < n; ++i)
        readEntry(in, entries[i]);
    if (in.failed()) { // cannot happen with the size checked; kept as the parser's own guard
        mem_Free(entries);
        LOG_ERROR("Corrupt track table");
        return nullptr;
    }
    *count = n;
    // The count stayed 0 until the whole table was read; the block is now the caller's to release
    // with mem_Free.
    return entries;
}

std::vector<uint8_t> track_WriteTable(const TrackEntry* entries, uint32_t count)
{
    ByteWriter out;
    // A null table gives an empty image, whatever the count says.
    for (uint32_t i = 0; entries && i < count; ++i)
        writeEntry(out, entries[i]);
    return out.take();
}
