// Field reading and writing for the widget records on the byte streams, and
// the bounds every record reader keeps. One-byte fields go through
// GetByte/PutByte, wider ones through Read/Write, little-endian.
//
// The streams answer their reads differently (a memory reader 1 for the whole
// block, a file the count of bytes it got), so wider fields are moved one byte
// per call and every call's answer is checked: a short stream fails the field.
#pragma once
#include <cstdint>

class InStream;
class OutStream;

enum : uint32_t {
    ME_CLASS_NAME_SIZE = 256, // a u8 length and the terminator always fit
    ME_MAX_RECORD_DEPTH = 64, // records nested inside records, the outermost counted
};

bool me_GetByte(InStream* stream, uint8_t* out);
bool me_ReadBytes(InStream* stream, void* buffer, uint32_t count);
bool me_ReadU16(InStream* stream, uint16_t* out);
bool me_ReadU32(InStream* stream, uint32_t* out);
bool me_ReadF32(InStream* stream, float* out);

bool me_PutByte(OutStream* stream, uint8_t byte);
bool me_WriteBytes(OutStream* stream, const void* buffer, uint32_t count);
bool me_WriteU16(OutStream* stream, uint16_t value);
bool me_WriteU32(OutStream* stream, uint32_t value);
bool me_WriteF32(OutStream* stream, float value);

// The class-name prefix of an object record: the u8 length and the name,
// terminated, into a buffer of ME_CLASS_NAME_SIZE bytes. *length 0 stands for
// a null object.
bool me_ReadClassName(InStream* stream, char* name, uint8_t* length);
// Writes the prefix for a class name; names over 255 bytes fail.
bool me_WriteClassName(OutStream* stream, const char* name);

// Held for the length of one record's read or write: a record nested deeper
// than ME_MAX_RECORD_DEPTH is refused, which also ends the walk of a chain of
// variables that reaches itself.
class MeRecordDepth {
public:
    MeRecordDepth() { ++s_depth; }
    ~MeRecordDepth() { --s_depth; }
    MeRecordDepth(const MeRecordDepth&) = delete;
    MeRecordDepth& operator=(const MeRecordDepth&) = delete;

    bool ok() const { return s_depth <= ME_MAX_RECORD_DEPTH; }

private:
    static inline uint32_t s_depth = 0;
};
