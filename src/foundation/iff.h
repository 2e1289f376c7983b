// The game's IFF container: a "FORM" header (big-endian size and type) with
// hunks behind it (u32 id, u32 size, data, no pad byte), each of which may hold
// subhunks (u32 id, u16 size, data). Reading walks a caller's buffer and calls
// back per hunk; writing builds a growing buffer whose sizes are filled in when
// a hunk or subhunk is closed.
#pragma once
#include <cstdint>

constexpr uint32_t iff_MakeId(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
           uint32_t(uint8_t(d));
}

constexpr uint32_t IFF_ID_FORM = iff_MakeId('F', 'O', 'R', 'M');
constexpr uint32_t IFF_WRITER_INITIAL_CAPACITY = 65536;

// Returns non-zero to go on with the next hunk, 0 to stop the parse.
using IffHunkFn = uint32_t (*)(void* user, uint32_t id, uint32_t size, const uint8_t* data);

// 1 when every hunk of a FORM of the expected type was delivered, else 0.
uint32_t iff_Parse(const void* data, uint32_t size, uint32_t expectedType, IffHunkFn callback, void* user);
// 1 when every subhunk of a hunk's data was delivered (also for size 0), else 0.
uint32_t iff_ParseSubhunks(const void* data, uint32_t size, IffHunkFn callback, void* user);

struct IffWriter {
    uint8_t* buffer;      // bytes written so far
    void* owner;          // memory-manager owner of the record and every buffer
    uint32_t capacity;    // buffer size, bytes
    uint32_t position;    // bytes written
    uint32_t openHunk;    // offset of the open hunk's header, 0 = none
    uint32_t openSubhunk; // offset of the open subhunk's header, 0 = none
};

IffWriter* iff_WriterCreate(void* owner, uint32_t type);
uint32_t iff_HunkOpen(IffWriter* writer, uint32_t id);
uint32_t iff_HunkClose(IffWriter* writer);
uint32_t iff_SubhunkOpen(IffWriter* writer, uint32_t id);
uint32_t iff_SubhunkClose(IffWriter* writer);
uint32_t iff_WriteU32(IffWriter* writer, uint32_t value);
uint32_t iff_WriteU16(IffWriter* writer, uint16_t value);
uint32_t iff_WriteU8(IffWriter* writer, uint8_t value);
uint32_t iff_WriteF32(IffWriter* writer, float value);
uint32_t iff_WriteBytes(IffWriter* writer, const void* source, uint32_t count);
// Fills in the FORM size, frees the writer record and hands the buffer (still
// hanging under the writer's owner) to the caller. Open hunks are not closed.
uint8_t* iff_WriterFinish(IffWriter* writer, uint32_t* outSize);
bool iff_WriterFree(IffWriter* writer);
// Makes room for count more bytes.
bool iff_Reserve(IffWriter* writer, uint32_t count);
