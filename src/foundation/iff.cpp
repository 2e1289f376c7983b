/*
 * Reads and builds big-endian IFF data held in memory. On the reading side, iff_Parse checks the
 * FORM header and passes the rest to deliverHunks; a callback that meets a hunk with subhunks can
 * hand that hunk's data to iff_ParseSubhunks, which runs the same loop with the smaller header. On
 * the writing side, headers, numbers and raw bytes all go through append, which has iff_Reserve
 * make room and then moves the position on. Open hunks are remembered as offsets, not pointers,
 * because growing replaces the buffer. A subhunk must be closed before its hunk, and
 * iff_WriterFinish or iff_WriterFree ends the writer's life.
 */
#include "foundation/iff.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/memory.h"

#include <cstring>

namespace {

constexpr uint32_t FORM_HEADER_SIZE = 12;
constexpr uint32_t HUNK_HEADER_SIZE = 8;
constexpr uint32_t SUBHUNK_HEADER_SIZE = 6;
// Offsets and sizes are 32-bit in the format and the capacity doubles: stay
// well below the point where either would wrap.
constexpr uint64_t IFF_MAX_SIZE = 0x80000000u;

const char NOT_IFF[] = "This is not valid IFF data ";

// Appends big-endian bytes at the writer's position; room is made first.
bool append(IffWriter* writer, const void* bytes, uint32_t count)
{
    if (!writer) {
        LOG_NULL_ARG();
        return false;
    }
    if (count == 0)
        return true;
    if (!bytes) {
        LOG_NULL_ARG();
        return false;
    }
    // This may free the old buffer and put a larger one in its place, so bytes must not point into
    // the writer's own buffer, and writer->buffer is read only afterwards.
    if (!iff_Reserve(writer, count)) {
        LOG_TRACE();
        return false;
    }
    std::memcpy(writer->buffer + writer->position, bytes, count);
    writer->position += count;
    return true;
}

// Encodes a value into a small scratch array and appends its first count bytes. Count may not
// exceed 8, and fill must produce at least that many bytes, or uninitialised ones would be stored.
template <typename Fill>
bool appendField(IffWriter* writer, uint32_t count, Fill fill)
{
    uint8_t bytes[8];
    ByteWriter out(bytes, sizeof bytes);
    fill(out);
    return append(writer, bytes, count);
}

// Appends a hunk or subhunk header: the id and a zero size, filled in when
// the hunk is closed. openAt notes where the header stands.
bool appendHeader(IffWriter* writer, uint32_t id, uint32_t headerSize, uint32_t& openAt)
{
    // Taken before the append moves the position. openAt is set only on success, so a failed open
    // does not leave the writer believing a hunk is open.
    uint32_t at = writer->position;
    if (!appendField(writer, headerSize, [id](ByteWriter& out) {
            out.u32be(id);
            out.u32be(0); // a subhunk header takes the first two bytes
        })) {
        LOG_TRACE();
        return false;
    }
    openAt = at;
    return true;
}

bool checkParseArguments(const void* data, uint32_t size, IffHunkFn callback)
{
    if (!callback) {
        LOG_ERROR("Must have a callback function to parse IFF data");
        return false;
    }
    // Null data with size 0 passes: an empty hunk has no subhunks and still parses successfully,
    // while iff_Parse turns it down at its own size check.
    if (!data && size) {
        LOG_NULL_ARG();
        return false;
    }
    return true;
}

// Delivers the hunks (u32 sizes) or subhunks (u16 sizes) from the reader's
// position to its end.
bool deliverHunks(ByteReader& in, bool subhunks, IffHunkFn callback, void* user)
{
    while (!in.atEnd()) {
        if (in.remaining() < (subhunks ? SUBHUNK_HEADER_SIZE : HUNK_HEADER_SIZE)) {
            LOG_ERROR(subhunks ? "Data left is to small to contain any subhunks"
                               : "Data left is to small to contain any hunks");
            return false;
        }
        uint32_t id = in.u32be();
        uint32_t size = subhunks ? in.u16be() : in.u32be();
        // Comparing with what remains, rather than adding size to an offset, cannot overflow
        // however large the stored size is.
        if (size > in.remaining()) {
            LOG_ERROR(subhunks ? "Data left is to small to contain this subhunk"
                               : "Data left is to small to contain this hunk");
            return false;
        }
        const uint8_t* data = in.view(size);
        // A callback that stops gives the same 0 as damaged data, and hunks delivered before
        // either event are not taken back. Callers that need all or nothing must discard partial
        // results themselves.
        if (!callback(user, id, size, data)) {
            LOG_TRACE();
            return false;
        }
    }
    return true;
}

} // namespace

uint32_t iff_Parse(const void* data, uint32_t size, uint32_t expectedType, IffHunkFn callback, void* user)
{
    if (!checkParseArguments(data, size, callback))
        return 0;
    if (size < FORM_HEADER_SIZE) {
        LOG_ERROR(NOT_IFF, "(Size to small)");
        return 0;
    }
    ByteReader in(data, size);
    if (in.u32be() != IFF_ID_FORM) {
        LOG_ERROR(NOT_IFF, "(FORM hunk header not found)");
        return 0;
    }
    // The stored size leaves out the id and the size field itself, so a FORM without hunks is 12
    // bytes long and stores 4. The sum is made in 64 bits because a stored 0xFFFFFFFF would
    // otherwise wrap to 7. Trailing bytes also fail this test.
    if (uint64_t(in.u32be()) + 8 != size) {
        LOG_ERROR("IFF data size not equal to real data size");
        return 0;
    }
    if (in.u32be() != expectedType) {
        LOG_ERROR("Wrong IFF type");
        return 0;
    }
    return deliverHunks(in, false, callback, user);
}

uint32_t iff_ParseSubhunks(const void* data, uint32_t size, IffHunkFn callback, void* user)
{
    if (!checkParseArguments(data, size, callback))
        return 0;
    ByteReader in(data, size);
    return deliverHunks(in, true, callback, user);
}

IffWriter* iff_WriterCreate(void* owner, uint32_t type)
{
    auto* writer = static_cast<IffWriter*>(mem_Alloc(owner, sizeof(IffWriter), 8));
    if (!writer) {
        LOG_TRACE();
        return nullptr;
    }
    writer->buffer = static_cast<uint8_t*>(mem_Alloc(owner, IFF_WRITER_INITIAL_CAPACITY, 4));
    if (!writer->buffer) {
        mem_Free(writer);
        LOG_TRACE();
        return nullptr;
    }
    writer->owner = owner;
    writer->capacity = IFF_WRITER_INITIAL_CAPACITY;
    writer->position = 0;
    // Zero can mean "none" because the FORM header fills the first 12 bytes, so no hunk header
    // ever stands at offset 0.
    writer->openHunk = 0;
    writer->openSubhunk = 0;
    ByteWriter header(writer->buffer, FORM_HEADER_SIZE);
    header.u32be(IFF_ID_FORM);
    header.u32be(0);
    header.u32be(type);
    writer->position = FORM_HEADER_SIZE;
    return writer;
}

bool iff_Reserve(IffWriter* writer, uint32_t count)
{
    if (!writer) {
        LOG_NULL_ARG();
        return false;
    }
    uint64_t needed = uint64_t(writer->position) + count;
    // Strictly less, so at least one byte stays spare: at position 65530, a request for 6 bytes
    // needs 65536 and already grows a 65536-byte buffer to 131072.
    if (needed < writer->capacity)
        return true;
    if (needed >= IFF_MAX_SIZE) {
        LOG_ERROR("IFF data too large");
        return false;
    }
    uint64_t capacity = writer->capacity ? writer->capacity : IFF_WRITER_INITIAL_CAPACITY;
    // With needed below 2^31, doubling from the initial capacity ends at 2^31 at the latest, which
    // still fits the 32-bit field.
    while (needed >= capacity)
        capacity *= 2;
    auto* grown = static_cast<uint8_t*>(mem_Alloc(writer->owner, uint32_t(capacity), 4));
    if (!grown) {
        // The old buffer stays in use: what was written is kept.
        LOG_TRACE();
        return false;
    }
    std::memcpy(grown, writer->buffer, writer->position);
    mem_Free(writer->buffer);
    writer->buffer = grown;
    writer->capacity = uint32_t(capacity);
    return true;
}

uint32_t iff_HunkOpen(IffWriter* writer, uint32_t id)
{
    if (!writer) {
        LOG_NULL_ARG();
        return 0;
    }
    if (writer->openHunk) {
        LOG_ERROR("Can't create a hunk inside another hunk!!");
        return 0;
    }
    return appendHeader(writer, id, HUNK_HEADER_SIZE, writer->openHunk);
}

uint32_t iff_HunkClose(IffWriter* writer)
{
    if (!writer) {
        LOG_NULL_ARG();
        return 0;
    }
    if (!writer->openHunk) {
        LOG_ERROR("No hunk open");
        return 0;
    }
    // Closing now would leave the subhunk's size field at its zero placeholder, and a reader would
    // take its data for further subhunk headers.
    if (writer->openSubhunk) {
        LOG_ERROR("There's still an open subhunk left");
        return 0;
    }
    // The size field follows the 4-byte id. For a hunk opened at offset 12 with 5 data bytes, the
    // position is 25, so 25 - 12 - 8 = 5 is stored at offset 16.
    ByteWriter size(writer->buffer + writer->openHunk + 4, 4);
    size.u32be(writer->position - writer->openHunk - HUNK_HEADER_SIZE);
    writer->openHunk = 0;
    return 1;
}

uint32_t iff_SubhunkOpen(IffWriter* writer, uint32_t id)
{
    if (!writer) {
        LOG_NULL_ARG();
        return 0;
    }
    if (writer->openSubhunk) {
        LOG_ERROR("Can't create a subhunk inside another subhunk!!");
        return 0;
    }
    if (!writer->openHunk) {
        LOG_ERROR("Subhunks can only be created inside a hunk");
        return 0;
    }
    return appendHeader(writer, id, SUBHUNK_HEADER_SIZE, writer->openSubhunk);
}

uint32_t iff_SubhunkClose(IffWriter* writer)
{
    if (!writer) {
        LOG_NULL_ARG();
        return 0;
    }
    if (!writer->openSubhunk) {
        LOG_ERROR("No subhunk open");
        return 0;
    }
    if (!writer->openHunk) {
        LOG_ERROR("No hunk open");
        return 0;
    }
    uint32_t dataSize = writer->position - writer->openSubhunk - SUBHUNK_HEADER_SIZE;
    // The size field has 16 bits: a larger subhunk would be stored with a
    // wrapped size and read back as garbage.
    if (dataSize > 0xFFFF) {
        // The subhunk stays open after this error, so iff_HunkClose will refuse as well.
        LOG_ERROR("Subhunk too large");
        return 0;
    }
    ByteWriter size(writer->buffer + writer->openSubhunk + 4, 2);
    size.u16be(uint16_t(dataSize));
    writer->openSubhunk = 0;
    return 1;
}

// Values land at the current position, so a hunk should be open: deliverHunks would read bytes
// written between hunks as a header.
uint32_t iff_WriteU32(IffWriter* writer, uint32_t value)
{
    return appendField(writer, 4, [value](ByteWriter& out) { out.u32be(value); });
}

uint32_t iff_WriteU16(IffWriter* writer, uint16_t value)
{
    return appendField(writer, 2, [value](ByteWriter& out) { out.u16be(value); });
}

uint32_t iff_WriteU8(IffWriter* writer, uint8_t value) { return append(writer, &value, 1); }

uint32_t iff_WriteF32(IffWriter* writer, float value)
{
    return appendField(writer, 4, [value](ByteWriter& out) { out.f32be(value); });
}

uint32_t iff_WriteBytes(IffWriter* writer, const void* source, uint32_t count) { return append(writer, source, count); }

uint8_t* iff_WriterFinish(IffWriter* writer, uint32_t* outSize)
{
    if (!writer) {
        LOG_NULL_ARG();
        return nullptr;
    }
    // Counts everything after the first 8 bytes, which is the sum iff_Parse checks: a position of
    // 25 stores 17.
    ByteWriter size(writer->buffer + 4, 4);
    size.u32be(writer->position - 8);
    if (outSize)
        *outSize = writer->position;
    // Fetched before the record that holds it is freed; the writer pointer is invalid from then
    // on.
    uint8_t* buffer = writer->buffer;
    mem_Free(writer);
    return buffer;
}

// Abandons the data, unlike iff_WriterFinish. The buffer goes first because only the record knows
// its address.
bool iff_WriterFree(IffWriter* writer)
{
    if (!writer) {
        LOG_NULL_ARG();
        return false;
    }
    mem_Free(writer->buffer);
    mem_Free(writer);
    return true;
}
