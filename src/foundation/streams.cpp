/*
 * Moves bytes through stdio files, memory blocks, vectors and standard output, and puts a layer on
 * top that formats text onto another stream. Failure is told by return values alone, and a null
 * file handle is caught before each use. What a block call returns differs by stream: some answer
 * 1 or 0 for the whole block, others the number of bytes moved. Formatted values pass through a
 * string and reach the target as one Write, and the two global writers share one standard-output
 * stream.
 */
#include "foundation/streams.h"

#include "platform/files.h"

#include <cstring>

// ---------------------------------------------------------------- FileStream

FileStream::FileStream(const char* path, bool text) : m_path(path), m_text(text ? 1 : 0) { open(); }

// Opens a second handle instead of copying the pointer, since both destructors would otherwise
// close the same FILE. A copy of a stream that is not open stays closed.
FileStream::FileStream(const FileStream& other) : m_path(other.m_path), m_text(other.m_text)
{
    if (other.m_file)
        open();
}

FileStream& FileStream::operator=(const FileStream& other)
{
    // Assigning a stream to itself must do nothing: close() would clear the handle that the test
    // of other.m_file relies on, and the stream would stay closed.
    if (this != &other) {
        close();
        m_path = other.m_path;
        m_text = other.m_text;
        if (other.m_file)
            open();
    }
    return *this;
}

FileStream::~FileStream() { close(); }

void FileStream::open()
{
    // Drops an earlier handle first, so each early return below leaves the stream closed, with
    // m_file null.
    close();
    if (m_path.Full().IsEmpty())
        return;
    // A folder opens for reading here, but is not a file.
    if (files::isDirectory(m_path.Text()))
        return;
    m_file = files::openStream(m_path.Text(), "r"); // text and binary read the same here
}

void FileStream::close()
{
    if (m_file)
        std::fclose(m_file);
    // The null marks the stream as closed, so a second close() or the destructor does nothing.
    m_file = nullptr;
}

// Finds the file's size by seeking to its end, then seeks to the wanted place. With 10 bytes and
// the position at 8, a skip of 2 lands on 10 and gives 1; a skip of 3 returns to 8 and gives 0.
uint32_t FileStream::Skip(uint32_t count)
{
    if (!m_file)
        return 0;
    long position = std::ftell(m_file);
    if (position < 0 || std::fseek(m_file, 0, SEEK_END) != 0)
        return 0;
    long end = std::ftell(m_file);
    // fseek happily passes the end; passing over bytes that are not there
    // is not a skip.
    const bool enough = end >= 0 && int64_t(position) + count <= int64_t(end);
    // This seek is needed in both cases, because the position now stands at the end of the file.
    if (std::fseek(m_file, enough ? position + long(count) : position, SEEK_SET) != 0)
        return 0;
    return enough ? 1 : 0;
}

uint32_t FileStream::GetByte(uint8_t* out)
{
    if (!m_file || !out)
        return 0;
    // Kept as an int so that a byte of 255 stays distinct from EOF.
    int c = std::fgetc(m_file);
    if (c == EOF)
        return 0;
    *out = uint8_t(c);
    return 1;
}

uint32_t FileStream::Read(void* buffer, uint32_t count)
{
    if (!m_file || !buffer)
        return 0;
    // An element size of 1 makes the result a byte count, so a short read near the end shows how
    // much arrived. Callers compare it with count, not with 1.
    return uint32_t(std::fread(buffer, 1, count, m_file));
}

int64_t FileStream::Tell() { return m_file ? int64_t(std::ftell(m_file)) : -1; }

uint32_t FileStream::Seek(int64_t offset, int origin)
{
    return m_file && std::fseek(m_file, long(offset), origin) == 0 ? 1 : 0;
}

// A stream that is not open also answers 0, so this does not tell whether opening worked.
uint32_t FileStream::Error() { return m_file && std::ferror(m_file) ? 1 : 0; }

// ----------------------------------------------------------------- StdioFile

StdioFile::StdioFile(const char* path, bool /*text*/, bool append)
{
    Path full(path);
    if (!full.Full().IsEmpty())
        m_file = files::openStream(full.Text(), append ? "a" : "w");
}

StdioFile::~StdioFile()
{
    if (m_file) {
        std::fflush(m_file);
        std::fclose(m_file);
    }
}

uint32_t StdioFile::PutByte(uint8_t byte)
{
    if (!m_file || std::fputc(byte, m_file) == EOF)
        return 0;
    // Flushing here lets a failure to hand the byte on show in this call's result.
    return std::fflush(m_file) == 0 ? 1 : 0;
}

uint32_t StdioFile::Write(const void* buffer, uint32_t count)
{
    if (!m_file || (!buffer && count))
        return 0;
    // The block is written as one element, so the result is 1 only when all of it went out. A
    // count of 0 skips the call, since fwrite then returns 0, which would look like a failure.
    if (count && std::fwrite(buffer, count, 1, m_file) != 1)
        return 0;
    return std::fflush(m_file) == 0 ? 1 : 0;
}

void StdioFile::Flush()
{
    if (m_file)
        std::fflush(m_file);
}

// ----------------------------------------------------------------- MemReader

MemReader::MemReader(const void* buffer, uint32_t size)
    : m_current(static_cast<const uint8_t*>(buffer)), m_left(buffer ? size : 0)
{
}

uint32_t MemReader::Skip(uint32_t count)
{
    // Tested before anything moves, so a refused skip leaves the position alone and m_left cannot
    // wrap below 0.
    if (count > m_left)
        return 0;
    m_current += count;
    m_left -= count;
    return 1;
}

uint32_t MemReader::GetByte(uint8_t* out)
{
    if (!m_left || !out)
        return 0;
    *out = *m_current++;
    --m_left;
    return 1;
}

// There are no partial reads: with 4 bytes left, a request for 6 copies nothing, returns 0 and
// leaves those 4 readable.
uint32_t MemReader::Read(void* buffer, uint32_t count)
{
    if (count > m_left || (!buffer && count))
        return 0;
    if (count)
        std::memcpy(buffer, m_current, count);
    m_current += count;
    m_left -= count;
    return 1;
}

// -------------------------------------------------------------- VectorWriter

uint32_t VectorWriter::PutByte(uint8_t byte)
{
    m_target->push_back(byte);
    return 1;
}

uint32_t VectorWriter::Write(const void* buffer, uint32_t count)
{
    if (!buffer && count)
        return 0;
    // Grown and copied into by hand: a record is written a few bytes at a
    // time, and the vector's general insert (which may insert in the middle)
    // weighs on every write, most under the fuzzers' comparison tracing.
    if (count) {
        // An offset rather than a pointer, because resize may move the storage. For the same
        // reason buffer must not point into the target vector itself.
        const size_t at = m_target->size();
        m_target->resize(at + count);
        std::memcpy(m_target->data() + at, buffer, count);
    }
    return 1;
}

// ----------------------------------------------------------------- MemWriter

MemWriter::MemWriter(void* buffer, uint32_t size) : m_current(static_cast<uint8_t*>(buffer)), m_room(buffer ? size : 0)
{
}

uint32_t MemWriter::PutByte(uint8_t byte)
{
    if (!m_room)
        return 0;
    *m_current++ = byte;
    --m_room;
    return 1;
}

uint32_t MemWriter::Write(const void* buffer, uint32_t count)
{
    if (!buffer)
        return 0;
    // A block that is too large is cut: 10 bytes with room for 4 store 4, return 4 and leave no
    // room. A result below count is the sign of the cut.
    uint32_t n = count < m_room ? count : m_room;
    if (n)
        std::memcpy(m_current, buffer, n);
    m_current += n;
    m_room -= n;
    return n;
}

// -------------------------------------------------------------- StdoutStream

uint32_t StdoutStream::PutByte(uint8_t byte) { return std::putchar(byte) == EOF ? 0 : 1; }

uint32_t StdoutStream::Write(const void* buffer, uint32_t count)
{
    if (!buffer)
        return 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    uint32_t written = 0;
    // Stops at the first character refused, so the result is exact even when output fails midway.
    while (written < count && std::putchar(bytes[written]) != EOF)
        ++written;
    return written;
}

void StdoutStream::Flush() { std::fflush(stdout); }

// ---------------------------------------------------------------- TextWriter

uint32_t TextWriter::PutByte(uint8_t byte) { return m_target ? m_target->PutByte(byte) : 0; }

// The result is the target's own, so it may be 1 or a byte count depending on the stream behind
// it.
uint32_t TextWriter::Write(const void* buffer, uint32_t count) { return m_target ? m_target->Write(buffer, count) : 0; }

void TextWriter::Flush()
{
    if (m_target)
        m_target->Flush();
}

TextWriter& TextWriter::operator<<(const char* text)
{
    if (!text)
        text = "<null>";
    // The result is dropped, so a chain of << does not tell whether the target took the text.
    Write(text, uint32_t(std::strlen(text)));
    return *this;
}

TextWriter& TextWriter::operator<<(const Str& text)
{
    if (!text.IsEmpty())
        Write(text.Text(), text.Length());
    return *this;
}

TextWriter& TextWriter::operator<<(int16_t value) { return Format("%i", int(value)); }

TextWriter& TextWriter::operator<<(uint16_t value) { return Format("%u", unsigned(value)); }

TextWriter& TextWriter::operator<<(int32_t value) { return Format("%i", int(value)); }

TextWriter& TextWriter::operator<<(uint32_t value) { return Format("%u", unsigned(value)); }

// Prints six decimals, so 1.5 gives "1.500000".
TextWriter& TextWriter::operator<<(float value) { return Format("%f", double(value)); }

TextWriter& TextWriter::operator<<(double value) { return Format("%f", value); }

TextWriter& TextWriter::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The whole text is built first, so the target gets a single Write, or none when the result is
    // empty.
    Str text;
    text.FormatV(format, args);
    va_end(args);
    return *this << text;
}

// Has the Manipulator signature, so it can stand in a chain of <<. It adds no flush of its own.
TextWriter& text_EndLine(TextWriter& writer)
{
    writer.PutByte('\n');
    return writer;
}

TextWriter& text_Flush(TextWriter& writer)
{
    writer.Flush();
    return writer;
}

namespace {
// Built on first use, so it is ready even when another file's static initialiser writes text.
StdoutStream& standardOutput()
{
    static StdoutStream stream;
    return stream;
}
} // namespace

// Goes to standard output, not stderr, so its text keeps its order with that of stream_OutWriter.
TextWriter& stream_ErrorWriter()
{
    static TextWriter writer(&standardOutput());
    return writer;
}

TextWriter& stream_OutWriter()
{
    static TextWriter writer(&standardOutput());
    return writer;
}
