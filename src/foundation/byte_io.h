// Bounds-checked reading and writing of exact byte layouts (files, packets).
// Every read past the end sets a sticky error flag and yields zeroes, so a
// parser can read a whole record and check once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(data ? size : 0) {}

    size_t size() const { return m_size; }
    size_t pos() const { return m_pos; }
    size_t remaining() const { return m_pos <= m_size ? m_size - m_pos : 0; }
    bool ok() const { return !m_error; }
    bool failed() const { return m_error; }
    bool atEnd() const { return m_pos >= m_size; }
    const uint8_t* data() const { return m_data; }
    const uint8_t* current() const { return m_data + m_pos; }
    void fail() { m_error = true; }

    // Moves to an absolute offset; past the end fails.
    bool seek(size_t offset);
    bool skip(size_t count);
    // Checks that count more bytes are there without reading them.
    bool has(size_t count) const { return !m_error && count <= remaining(); }

    uint8_t u8();
    int8_t i8() { return static_cast<int8_t>(u8()); }
    uint16_t u16le();
    // A little-endian word at p, which the caller has checked lies inside its
    // buffer: for a fixed offset read many times a step.
    static uint16_t u16leAt(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
    uint32_t u32le();
    uint64_t u64le();
    int16_t i16le() { return static_cast<int16_t>(u16le()); }
    int32_t i32le() { return static_cast<int32_t>(u32le()); }
    float f32le();
    double f64le();
    uint16_t u16be();
    uint32_t u32be();
    int16_t i16be() { return static_cast<int16_t>(u16be()); }
    int32_t i32be() { return static_cast<int32_t>(u32be()); }
    float f32be();

    // Copies count bytes; on failure the destination is zero-filled.
    bool bytes(void* destination, size_t count);
    // A pointer to count bytes inside the buffer, or null (and the error set).
    const uint8_t* view(size_t count);
    // A fixed-size text field of count bytes: copied into a buffer of
    // capacity bytes, always terminated, cut at capacity - 1.
    bool fixedString(char* destination, size_t capacity, size_t count);
    std::string fixedString(size_t count);

private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_pos = 0;
    bool m_error = false;
};

// Writes into a growing buffer, or into a caller's fixed buffer where writes
// past its end set the sticky error flag and are dropped.
class ByteWriter {
public:
    ByteWriter() = default;
    ByteWriter(void* fixed, size_t capacity) : m_fixed(static_cast<uint8_t*>(fixed)), m_capacity(capacity) {}

    size_t size() const { return m_fixed ? m_pos : m_buffer.size(); }
    bool ok() const { return !m_error; }
    bool failed() const { return m_error; }
    const uint8_t* data() const { return m_fixed ? m_fixed : m_buffer.data(); }
    const std::vector<uint8_t>& buffer() const { return m_buffer; }
    std::vector<uint8_t> take() { return std::move(m_buffer); }
    // Room for count more bytes of a growing buffer, where the writer knows
    // the size it will reach: a large buffer is not moved as it grows.
    void reserve(size_t count)
    {
        if (!m_fixed)
            m_buffer.reserve(m_buffer.size() + count);
    }

    void u8(uint8_t v) { put(&v, 1); }
    void i8(int8_t v) { u8(static_cast<uint8_t>(v)); }
    void u16le(uint16_t v);
    void u32le(uint32_t v);
    void u64le(uint64_t v);
    void i16le(int16_t v) { u16le(static_cast<uint16_t>(v)); }
    void i32le(int32_t v) { u32le(static_cast<uint32_t>(v)); }
    void f32le(float v);
    void f64le(double v);
    void u16be(uint16_t v);
    void u32be(uint32_t v);
    void i32be(int32_t v) { u32be(static_cast<uint32_t>(v)); }
    void f32be(float v);
    void bytes(const void* source, size_t count) { put(source, count); }
    void zeros(size_t count);
    // Writes text into a field of exactly count bytes, cut and zero-padded.
    void fixedString(const char* text, size_t count);
    // Overwrites already written bytes (sizes and offsets known only later).
    bool patchU32le(size_t offset, uint32_t v);
    bool patchU32be(size_t offset, uint32_t v);

private:
    void put(const void* source, size_t count);

    std::vector<uint8_t> m_buffer;
    uint8_t* m_fixed = nullptr;
    size_t m_capacity = 0;
    size_t m_pos = 0;
    bool m_error = false;
};

// One field list for both directions: a layout is written once, as a
// function template over an Io that visits each field of a record in order,
//
//     template <typename Io, typename R> void fields(Io& io, R& r) { io.u32(r.time); io.spare(1); }
//
// and FieldWriter writes the record (R const) while FieldReader reads it back
// (R mutable): a field cannot be written and then forgotten on reading.
// Little-endian throughout.
class FieldWriter {
public:
    explicit FieldWriter(ByteWriter& w) : m_w(w) {}
    void u8(uint8_t v) { m_w.u8(v); }
    void u16(uint16_t v) { m_w.u16le(v); }
    void u32(uint32_t v) { m_w.u32le(v); }
    void i32(int32_t v) { m_w.i32le(v); }
    void f32(float v) { m_w.f32le(v); }
    void bytes(const void* source, size_t count) { m_w.bytes(source, count); }
    void spare(size_t count) { m_w.zeros(count); }

private:
    ByteWriter& m_w;
};

class FieldReader {
public:
    explicit FieldReader(ByteReader& r) : m_r(r) {}
    void u8(uint8_t& v) { v = m_r.u8(); }
    void u16(uint16_t& v) { v = m_r.u16le(); }
    void u32(uint32_t& v) { v = m_r.u32le(); }
    void i32(int32_t& v) { v = m_r.i32le(); }
    void f32(float& v) { v = m_r.f32le(); }
    void bytes(void* destination, size_t count) { m_r.bytes(destination, count); }
    void spare(size_t count) { m_r.skip(count); }

private:
    ByteReader& m_r;
};
