#include "widgets/record_io.h"

#include "foundation/byte_io.h"
#include "foundation/streams.h"

#include <cstring>

bool me_GetByte(InStream* stream, uint8_t* out) { return stream && out && stream->GetByte(out) == 1; }

bool me_ReadBytes(InStream* stream, void* buffer, uint32_t count)
{
    if (!stream || (!buffer && count))
        return false;
    auto* p = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < count; ++i)
        if (stream->Read(p + i, 1) != 1)
            return false;
    return true;
}

bool me_ReadU16(InStream* stream, uint16_t* out)
{
    uint8_t bytes[2];
    if (!me_ReadBytes(stream, bytes, 2))
        return false;
    *out = ByteReader(bytes, 2).u16le();
    return true;
}

bool me_ReadU32(InStream* stream, uint32_t* out)
{
    uint8_t bytes[4];
    if (!me_ReadBytes(stream, bytes, 4))
        return false;
    *out = ByteReader(bytes, 4).u32le();
    return true;
}

bool me_ReadF32(InStream* stream, float* out)
{
    uint8_t bytes[4];
    if (!me_ReadBytes(stream, bytes, 4))
        return false;
    *out = ByteReader(bytes, 4).f32le();
    return true;
}

bool me_PutByte(OutStream* stream, uint8_t byte) { return stream && stream->PutByte(byte) == 1; }

bool me_WriteBytes(OutStream* stream, const void* buffer, uint32_t count)
{
    if (!stream || (!buffer && count))
        return false;
    const auto* p = static_cast<const uint8_t*>(buffer);
    for (uint32_t i = 0; i < count; ++i)
        if (stream->Write(p + i, 1) != 1)
            return false;
    return true;
}

bool me_WriteU16(OutStream* stream, uint16_t value)
{
    uint8_t bytes[2];
    ByteWriter out(bytes, 2);
    out.u16le(value);
    return me_WriteBytes(stream, bytes, 2);
}

bool me_WriteU32(OutStream* stream, uint32_t value)
{
    uint8_t bytes[4];
    ByteWriter out(bytes, 4);
    out.u32le(value);
    return me_WriteBytes(stream, bytes, 4);
}

bool me_WriteF32(OutStream* stream, float value)
{
    uint8_t bytes[4];
    ByteWriter out(bytes, 4);
    out.f32le(value);
    return me_WriteBytes(stream, bytes, 4);
}

bool me_ReadClassName(InStream* stream, char* name, uint8_t* length)
{
    name[0] = 0;
    *length = 0;
    if (!me_GetByte(stream, length))
        return false;
    if (!me_ReadBytes(stream, name, *length)) {
        name[0] = 0;
        return false;
    }
    name[*length] = 0;
    return true;
}

bool me_WriteClassName(OutStream* stream, const char* name)
{
    const size_t length = name ? std::strlen(name) : 0;
    if (!name || length == 0 || length > 255)
        return false;
    return me_PutByte(stream, uint8_t(length)) && me_WriteBytes(stream, name, uint32_t(length));
}
