/*
 * Moves fixed-width numbers, raw blocks and class-name prefixes between memory and the byte
 * streams, answering false once a step fails. The numeric functions pass a small lambda to
 * readField or writeField, which hold the whole field in a local array between the stream and the
 * conversion. A failed call does not rewind the stream, so a caller cannot simply retry the field.
 */
#include "widgets/record_io.h"

#include "foundation/byte_io.h"
#include "foundation/streams.h"

#include <cstring>

bool me_GetByte(InStream* stream, uint8_t* out) { return stream && out && stream->GetByte(out) == 1; }

bool me_ReadBytes(InStream* stream, void* buffer, uint32_t count)
{
    // A null buffer is accepted only with a count of 0, which succeeds without touching the
    // stream.
    if (!stream || (!buffer && count))
        return false;
    auto* p = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < count; ++i)
        if (stream->Read(p + i, 1) != 1)
            return false;
    return true;
}

namespace {

// A field of N bytes read whole, then decoded.
template <size_t N, class T, class Decode> bool readField(InStream* stream, T* out, Decode decode)
{
    uint8_t bytes[N];
    // The output is assigned only after all N bytes have arrived, so a short read leaves the
    // caller's old value in place.
    if (!out || !me_ReadBytes(stream, bytes, N))
        return false;
    ByteReader in(bytes, N);
    *out = decode(in);
    return true;
}

// A field of N bytes encoded, then written whole.
template <size_t N, class Encode> bool writeField(OutStream* stream, Encode encode)
{
    uint8_t bytes[N];
    ByteWriter out(bytes, N);
    encode(out);
    return me_WriteBytes(stream, bytes, N);
}

} // namespace

bool me_ReadU16(InStream* stream, uint16_t* out)
{
    return readField<2>(stream, out, [](ByteReader& in) { return in.u16le(); });
}

bool me_ReadU32(InStream* stream, uint32_t* out)
{
    return readField<4>(stream, out, [](ByteReader& in) { return in.u32le(); });
}

bool me_ReadF32(InStream* stream, float* out)
{
    return readField<4>(stream, out, [](ByteReader& in) { return in.f32le(); });
}

bool me_PutByte(OutStream* stream, uint8_t byte) { return stream && stream->PutByte(byte) == 1; }

bool me_WriteBytes(OutStream* stream, const void* buffer, uint32_t count)
{
    if (!stream || (!buffer && count))
        return false;
    const auto* p = static_cast<const uint8_t*>(buffer);
    // A failure at the third of four bytes leaves the first two already written.
    for (uint32_t i = 0; i < count; ++i)
        if (stream->Write(p + i, 1) != 1)
            return false;
    return true;
}

bool me_WriteU16(OutStream* stream, uint16_t value)
{
    return writeField<2>(stream, [value](ByteWriter& out) { out.u16le(value); });
}

bool me_WriteU32(OutStream* stream, uint32_t value)
{
    return writeField<4>(stream, [value](ByteWriter& out) { out.u32le(value); });
}

bool me_WriteF32(OutStream* stream, float value)
{
    return writeField<4>(stream, [value](ByteWriter& out) { out.f32le(value); });
}

bool me_ReadClassName(InStream* stream, char* name, uint8_t* length)
{
    name[0] = 0;
    *length = 0;
    if (!me_GetByte(stream, length))
        return false;
    // On failure only the name is emptied; *length keeps the count that was read, so callers must
    // go by the answer.
    if (!me_ReadBytes(stream, name, *length)) {
        name[0] = 0;
        return false;
    }
    // The u8 length is at most 255, so the terminator lands at index 255 at the latest, the last
    // one in the buffer.
    name[*length] = 0;
    return true;
}

bool me_WriteClassName(OutStream* stream, const char* name)
{
    const size_t length = name ? std::strlen(name) : 0;
    // The length has to fit one byte: 256 would be cast to 0, which readers take for a null
    // object.
    if (!name || length == 0 || length > 255)
        return false;
    return me_PutByte(stream, uint8_t(length)) && me_WriteBytes(stream, name, uint32_t(length));
}
