/*
 * Converts car and driver tables between their packed little-endian file images and arrays of
 * structs in memory. Both readers pass a per-record parser to one shared template, which checks
 * the size, allocates and fills the array. The writers emit the fields in the order the parsers
 * take them, so the two sides must change together.
 */
#include "physics/car.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "foundation/strings.h"

#include <cstring>

namespace {

// The count of whole records in an image, 0 with a report when the image is
// not a whole number of them or holds more than a table can index.
uint32_t recordCount(size_t size, size_t recordSize, const char* corruptText)
{
    // With 16-byte records, 40 bytes leave a remainder of 8 and are refused; 65535 whole records
    // pass, 65536 do not.
    if (size % recordSize != 0 || size / recordSize > 0xFFFF) {
        LOG_ERROR(corruptText);
        return 0;
    }
    return uint32_t(size / recordSize);
}

// The returned array comes from mem_Alloc and no pointer to it is kept here, so the caller owns
// it. On failure the result is null and a non-null count stays 0; missing or empty data gives the
// same without a report.
template <typename Record, typename ReadFn>
Record* readTable(const void* data, size_t size, size_t recordSize, const char* corruptText, uint32_t* count,
                  ReadFn readRecord)
{
    if (!count) {
        LOG_NULL_ARG();
        return nullptr;
    }
    *count = 0;
    if (!data || size == 0)
        return nullptr;
    uint32_t n = recordCount(size, recordSize, corruptText);
    if (n == 0)
        return nullptr;
    // Sized by the struct in memory, which may differ from the record size in the file.
    auto* records = static_cast<Record*>(mem_Alloc(nullptr, n * uint32_t(sizeof(Record)), 4));
    if (!records) {
        LOG_TRACE();
        return nullptr;
    }
    ByteReader in(data, size);
    for (uint32_t i = 0; i < n; ++i)
        readRecord(in, records[i]);
    if (in.failed()) { // cannot happen with the size checked; the parser's own guard
        mem_Free(records);
        LOG_ERROR(corruptText);
        return nullptr;
    }
    *count = n;
    return records;
}

} // namespace

CarDataRecord* cardata_ReadTable(const void* data, size_t size, uint32_t* count)
{
    return readTable<CarDataRecord>(data, size, CAR_DATA_SIZE, "Corrupt car table", count,
                                    [](ByteReader& in, CarDataRecord& r) {
                                        // Words move as raw 32-bit patterns, so no value is
                                        // converted.
                                        for (PhyWord& w : r.word)
                                            w.u = in.u32le();
                                    });
}

DriverEntry* driver_ReadTable(const void* data, size_t size, uint32_t* count)
{
    return readTable<DriverEntry>(data, size, DRIVER_ENTRY_SIZE, "Corrupt driver table", count,
                                  [](ByteReader& in, DriverEntry& e) {
                                      std::memset(e.name, 0, sizeof e.name);
                                      in.fixedString(e.name, sizeof e.name, DRIVER_NAME_SIZE);
                                      e.speed = in.u8();
                                      e.aggression = in.u8();
                                      in.bytes(e.reserved, sizeof e.reserved);
                                  });
}

std::vector<uint8_t> cardata_WriteTable(const CarDataRecord* records, uint32_t count)
{
    ByteWriter out;
    // A null table writes nothing, whatever the count.
    for (uint32_t i = 0; records && i < count; ++i)
        for (const PhyWord& w : records[i].word)
            out.u32le(w.u);
    return out.take();
}

std::vector<uint8_t> driver_WriteTable(const DriverEntry* entries, uint32_t count)
{
    ByteWriter out;
    for (uint32_t i = 0; entries && i < count; ++i) {
        // Zeroed afresh for each entry, so a short name is not followed by remains of a longer one
        // before it.
        char name[DRIVER_NAME_SIZE] = {};
        // Zero-padded and always terminated in the file.
        str_CopyCut(name, sizeof name, entries[i].name);
        out.bytes(name, sizeof name);
        out.u8(entries[i].speed);
        out.u8(entries[i].aggression);
        out.bytes(entries[i].reserved, sizeof entries[i].reserved);
    }
    return out.take();
}
