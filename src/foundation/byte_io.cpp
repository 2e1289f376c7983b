/*
 * Reads and writes numbers, strings and raw bytes in either byte order at a moving position. The
 * reader takes its data through view, which checks the length and moves on; a failed read sets an
 * error that this code does not clear, and gives zeros or empty text. The writer sends its output
 * through put, into a fixed buffer that can fill up or a vector that grows, and the patch calls go
 * back over four bytes already written.
 */
#include "foundation/byte_io.h"

#include <bit>
#include <cstring>

bool ByteReader::seek(size_t offset)
{
    // An offset equal to the size is allowed and leaves nothing to read; after an earlier error a
    // seek is refused too.
    if (m_error || offset > m_size) {
        m_error = true;
        return false;
    }
    m_pos = offset;
    return true;
}

bool ByteReader::skip(size_t count)
{
    if (!has(count)) {
        m_error = true;
        return false;
    }
    m_pos += count;
    return true;
}

const uint8_t* ByteReader::view(size_t count)
{
    if (!has(count)) {
        m_error = true;
        return nullptr;
    }
    const uint8_t* p = m_data + m_pos;
    m_pos += count;
    return p;
}

bool ByteReader::bytes(void* destination, size_t count)
{
    const uint8_t* p = view(count);
    if (!p) {
        // Zeroed so that a caller who ignores the result does not see stale bytes.
        if (count)
            std::memset(destination, 0, count);
        return false;
    }
    if (count)
        std::memcpy(destination, p, count);
    return true;
}

uint8_t ByteReader::u8()
{
    const uint8_t* p = view(1);
    return p ? p[0] : 0;
}

uint16_t ByteReader::u16le()
{
    const uint8_t* p = view(2);
    return p ? u16leAt(p) : 0;
}

uint32_t ByteReader::u32le()
{
    const uint8_t* p = view(4);
    // Lowest byte first: 78 56 34 12 reads as 0x12345678.
    return p ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24 : 0;
}

uint64_t ByteReader::u64le()
{
    uint64_t lo = u32le();
    uint64_t hi = u32le();
    // Covers a failure in the second half, so half a value is not returned.
    return m_error ? 0 : lo | hi << 32;
}

float ByteReader::f32le() { return std::bit_cast<float>(u32le()); }

double ByteReader::f64le() { return std::bit_cast<double>(u64le()); }

uint16_t ByteReader::u16be()
{
    const uint8_t* p = view(2);
    return p ? uint16_t(p[0] << 8 | p[1]) : 0;
}

uint32_t ByteReader::u32be()
{
    const uint8_t* p = view(4);
    return p ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]) : 0;
}

float ByteReader::f32be() { return std::bit_cast<float>(u32be()); }

// The position moves by count however short the text is: an 8-byte field holding PODIUM, read with
// capacity 4, gives POD and true, with the position 8 further on.
bool ByteReader::fixedString(char* destination, size_t capacity, size_t count)
{
    const uint8_t* p = view(count);
    // With no room even for the terminator, the field is still consumed.
    if (capacity == 0)
        return p != nullptr;
    if (!p) {
        destination[0] = '\0';
        return false;
    }
    size_t n = 0;
    while (n < count && n < capacity - 1 && p[n])
        destination[n] = static_cast<char>(p[n]), ++n;
    destination[n] = '\0';
    return true;
}

std::string ByteReader::fixedString(size_t count)
{
    const uint8_t* p = view(count);
    if (!p)
        return {};
    size_t n = 0;
    while (n < count && p[n])
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

void ByteWriter::put(const void* source, size_t count)
{
    // Lets fixedString pass a null text with length 0.
    if (!count)
        return;
    if (m_fixed) {
        // Subtracting avoids the overflow that m_pos + count could have. A put that does not fit
        // writes nothing, and later ones are refused even if they would fit.
        if (m_error || count > m_capacity - m_pos) {
            m_error = true;
            return;
        }
        std::memcpy(m_fixed + m_pos, source, count);
        m_pos += count;
        return;
    }
    auto* s = static_cast<const uint8_t*>(source);
    m_buffer.insert(m_buffer.end(), s, s + count);
}

void ByteWriter::u16le(uint16_t v)
{
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    put(b, 2);
}

void ByteWriter::u32le(uint32_t v)
{
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    put(b, 4);
}

void ByteWriter::u64le(uint64_t v)
{
    u32le(uint32_t(v));
    u32le(uint32_t(v >> 32));
}

void ByteWriter::f32le(float v) { u32le(std::bit_cast<uint32_t>(v)); }

void ByteWriter::f64le(double v) { u64le(std::bit_cast<uint64_t>(v)); }

void ByteWriter::u16be(uint16_t v)
{
    uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
    put(b, 2);
}

void ByteWriter::u32be(uint32_t v)
{
    uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    put(b, 4);
}

void ByteWriter::f32be(float v) { u32be(std::bit_cast<uint32_t>(v)); }

void ByteWriter::zeros(size_t count)
{
    static const uint8_t zero[64] = {};
    while (count) {
        // Goes in blocks of the array's size: 150 zeros are put as 64, 64 and 22.
        size_t n = count < sizeof zero ? count : sizeof zero;
        put(zero, n);
        count -= n;
    }
}

// Fills exactly count bytes: AB in 4 gives 41 42 00 00, while a text of count characters or more
// is cut to count and gets no terminating zero.
void ByteWriter::fixedString(const char* text, size_t count)
{
    size_t n = text ? std::strlen(text) : 0;
    if (n > count)
        n = count;
    put(text, n);
    zeros(count - n);
}

namespace {

// Overwrites four written bytes at offset with what fill writes; past the
// written bytes sets the error.
template <typename Fill>
bool patch(uint8_t* written, size_t size, size_t offset, bool& error, Fill fill)
{
    // The second test catches offset + 4 wrapping round to a small number.
    if (offset + 4 > size || offset + 4 < offset) {
        error = true;
        return false;
    }
    // A fixed writer over just these four bytes reuses the byte-order code and leaves the real
    // writer's position alone.
    ByteWriter at(written + offset, 4);
    fill(at);
    return true;
}

} // namespace

bool ByteWriter::patchU32le(size_t offset, uint32_t v)
{
    return patch(m_fixed ? m_fixed : m_buffer.data(), size(), offset, m_error, [v](ByteWriter& at) { at.u32le(v); });
}

bool ByteWriter::patchU32be(size_t offset, uint32_t v)
{
    return patch(m_fixed ? m_fixed : m_buffer.data(), size(), offset, m_error, [v](ByteWriter& at) { at.u32be(v); });
}
