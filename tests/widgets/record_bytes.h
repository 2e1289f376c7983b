// Byte images of widget records for the tests: built by hand field by field,
// and made by the framework's writers.
#pragma once
#include "foundation/byte_io.h"
#include "foundation/streams.h"
#include "widgets/data_object.h"

#include <cstring>
#include <string>
#include <vector>

struct RecordBytes {
    ByteWriter out;
    RecordBytes& u8(uint8_t v)
    {
        out.u8(v);
        return *this;
    }
    RecordBytes& u16(uint16_t v)
    {
        out.u16le(v);
        return *this;
    }
    RecordBytes& u32(uint32_t v)
    {
        out.u32le(v);
        return *this;
    }
    // The bytes without a terminator.
    RecordBytes& text(const std::string& s)
    {
        out.bytes(s.data(), s.size());
        return *this;
    }
    // A u8 length and the text (a class name, a variable's name).
    RecordBytes& named(const std::string& s) { return u8(uint8_t(s.size())).text(s); }
    RecordBytes& bytes(const std::vector<uint8_t>& b)
    {
        out.bytes(b.data(), b.size());
        return *this;
    }
    std::vector<uint8_t> take() { return out.take(); }
};

// The record SaveByName writes for the reference (empty when it fails).
inline std::vector<uint8_t> saveRecord(DaObjectRef reference)
{
    BufferWriter out;
    if (!DaObject::SaveByName(&out, &reference))
        return {};
    return out.Take();
}
