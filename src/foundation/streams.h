// Byte streams: serialising code is written once against InStream and
// OutStream and reads or writes files, memory blocks or connections alike.
// No stream reports through the error reporter: a stream whose file failed to
// open answers 0 to every read and write.
#pragma once
#include "foundation/path.h"
#include "foundation/str_class.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

class InStream {
public:
    virtual ~InStream() = default;
    // How much can be read now (see each class).
    virtual uint32_t Available() = 0;
    // 1 when count bytes were passed over, else 0.
    virtual uint32_t Skip(uint32_t count) = 0;
    // 1 when a byte was read, else 0.
    virtual uint32_t GetByte(uint8_t* out) = 0;
    virtual uint32_t Read(void* buffer, uint32_t count) = 0;
};

class OutStream {
public:
    virtual ~OutStream() = default;
    // 1 on success, else 0.
    virtual uint32_t PutByte(uint8_t byte) = 0;
    virtual uint32_t Write(const void* buffer, uint32_t count) = 0;
    virtual void Flush() = 0;
};

// Reads a file through stdio. The path is made absolute first.
class FileStream : public InStream {
public:
    FileStream() = default;
    FileStream(const char* path, bool text);
    // Both reopen the other stream's file from its start.
    FileStream(const FileStream& other);
    FileStream& operator=(const FileStream& other);
    ~FileStream() override;

    bool IsOpen() const { return m_file != nullptr; }
    const Path& GetPath() const { return m_path; }

    // Always 0: a file does not say how much is left.
    uint32_t Available() override { return 0; }
    // Fails (and stays put) when fewer than count bytes are left.
    uint32_t Skip(uint32_t count) override;
    uint32_t GetByte(uint8_t* out) override;
    // The number of bytes read.
    uint32_t Read(void* buffer, uint32_t count) override;
    int64_t Tell();
    // origin as for fseek; 1 on success.
    uint32_t Seek(int64_t offset, int origin);
    uint32_t Error();

private:
    void open();
    void close();

    FILE* m_file = nullptr;
    Path m_path;
    uint32_t m_text = 0;
};

// Writes a file through stdio, flushing after every write.
class StdioFile : public OutStream {
public:
    // Appends to, or else replaces, the file.
    StdioFile(const char* path, bool text, bool append);
    StdioFile(const StdioFile&) = delete;
    StdioFile& operator=(const StdioFile&) = delete;
    ~StdioFile() override;

    bool IsOpen() const { return m_file != nullptr; }
    uint32_t PutByte(uint8_t byte) override;
    // 1 when the whole block was written, else 0.
    uint32_t Write(const void* buffer, uint32_t count) override;
    void Flush() override;

private:
    FILE* m_file = nullptr;
};

// Reads a caller's buffer.
class MemReader : public InStream {
public:
    MemReader(const void* buffer, uint32_t size);

    // The bytes left.
    uint32_t Available() override { return m_left; }
    uint32_t Skip(uint32_t count) override;
    uint32_t GetByte(uint8_t* out) override;
    // All count bytes and 1, or nothing and 0 when fewer are left.
    uint32_t Read(void* buffer, uint32_t count) override;

private:
    const uint8_t* m_current;
    uint32_t m_left;
};

// Writes into a caller's buffer.
class MemWriter : public OutStream {
public:
    MemWriter(void* buffer, uint32_t size);

    uint32_t Room() const { return m_room; }
    uint32_t PutByte(uint8_t byte) override;
    // Copies as much as fits and returns that count.
    uint32_t Write(const void* buffer, uint32_t count) override;
    void Flush() override {}

private:
    uint8_t* m_current;
    uint32_t m_room;
};

// Writes into a buffer of its own that grows as needed.
class BufferWriter : public OutStream {
public:
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    std::vector<uint8_t> Take() { return std::move(m_bytes); }

    uint32_t PutByte(uint8_t byte) override;
    // Always the whole block: 1.
    uint32_t Write(const void* buffer, uint32_t count) override;
    void Flush() override {}

private:
    std::vector<uint8_t> m_bytes;
};

// Reads bytes of its own, as a MemReader does.
class BufferReader : public InStream {
public:
    explicit BufferReader(std::vector<uint8_t> bytes)
        : m_bytes(std::move(bytes)), m_reader(m_bytes.data(), uint32_t(m_bytes.size()))
    {
    }
    BufferReader(const BufferReader&) = delete;
    BufferReader& operator=(const BufferReader&) = delete;

    uint32_t Available() override { return m_reader.Available(); }
    uint32_t Skip(uint32_t count) override { return m_reader.Skip(count); }
    uint32_t GetByte(uint8_t* out) override { return m_reader.GetByte(out); }
    uint32_t Read(void* buffer, uint32_t count) override { return m_reader.Read(buffer, count); }

private:
    std::vector<uint8_t> m_bytes;
    MemReader m_reader;
};

// The C runtime's standard output, one character at a time.
class StdoutStream : public OutStream {
public:
    uint32_t PutByte(uint8_t byte) override;
    // The number of bytes written.
    uint32_t Write(const void* buffer, uint32_t count) override;
    void Flush() override;
};

// Formats texts and numbers onto another OutStream.
class TextWriter : public OutStream {
public:
    using Manipulator = TextWriter& (*)(TextWriter&);

    explicit TextWriter(OutStream* target) : m_target(target) {}

    uint32_t PutByte(uint8_t byte) override;
    uint32_t Write(const void* buffer, uint32_t count) override;
    void Flush() override;

    // A null text writes "<null>".
    TextWriter& operator<<(const char* text);
    TextWriter& operator<<(const Str& text);
    TextWriter& operator<<(int16_t value);
    TextWriter& operator<<(uint16_t value);
    TextWriter& operator<<(int32_t value);
    TextWriter& operator<<(uint32_t value);
    TextWriter& operator<<(float value);
    TextWriter& operator<<(double value);
    TextWriter& operator<<(Manipulator manipulator) { return manipulator(*this); }
    // printf-style output of any length.
    TextWriter& Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    OutStream* m_target;
};

// Manipulators: a line end; a flush of the target.
TextWriter& text_EndLine(TextWriter& writer);
TextWriter& text_Flush(TextWriter& writer);

// Both write to one standard-output stream, for the whole life of the program.
TextWriter& stream_ErrorWriter();
TextWriter& stream_OutWriter();
