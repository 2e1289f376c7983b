// The utility library's string: one owned, zero-terminated buffer of exactly
// the needed size, with value semantics. Every change builds a new buffer and
// frees the old one, so a pointer from Text() is valid only until the next
// change. Positions are 0-based; positions past the end are clamped to it.
#pragma once
#include <cstdarg>
#include <cstdint>

class Str {
public:
    Str();
    Str(const Str& other);
    Str(Str&& other) noexcept;
    // The whole text for length 0, else its first length bytes; null is empty.
    Str(const char* text, uint32_t length = 0);
    explicit Str(int32_t value);
    ~Str();

    Str& operator=(const Str& other);
    Str& operator=(Str&& other) noexcept;
    Str& operator=(const char* text);
    Str& operator=(char c);
    Str& operator+=(const Str& other);
    Str& operator+=(const char* text);
    Str& operator+=(char c);
    friend Str operator+(const Str& a, const Str& b);
    friend Str operator+(const Str& a, const char* b);

    // A null text is unequal to every string.
    bool operator==(const Str& other) const;
    bool operator==(const char* text) const;
    bool operator!=(const Str& other) const { return !(*this == other); }
    bool operator!=(const char* text) const { return !(*this == text); }

    const char* Text() const { return m_text; }
    operator const char*() const { return m_text; }
    uint32_t Length() const;
    bool IsEmpty() const { return m_text[0] == '\0'; }

    // printf-style output replacing, or appended to, the content.
    Str& Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    Str& FormatV(const char* format, va_list args);
    Str& AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Copies length bytes (zeros included) and terminates.
    Str& Assign(const void* data, uint32_t length);
    // A fresh buffer of length + 1 bytes, cleared and terminated at length.
    Str& SetLength(uint32_t length);
    Str& DropLast();
    // A copy from the memory manager that the caller frees with mem_Free.
    char* Duplicate() const;

    bool Contains(const char* text) const;
    Str Substring(uint32_t start) const;
    // The characters from start to end, both included.
    Str Substring(uint32_t start, uint32_t end) const;
    Str& Upper();
    Str& Lower();
    int32_t Find(char c, uint32_t from = 0) const;
    int32_t Find(const char* text) const;
    int32_t FindLast(char c) const;
    Str& Insert(char c, uint32_t position);
    Str& Insert(const char* text, uint32_t position);
    Str& Delete(uint32_t position, uint32_t count);
    Str& Left(uint32_t count);
    // Replace every occurrence; the result is how many were replaced.
    uint32_t Replace(char from, char to);
    uint32_t ReplaceAll(const char* from, const char* to);
    // Inserts count copies of c at the position (-1: at the end).
    Str& Pad(char c, uint32_t count, int32_t position = -1);
    // 0 when equal over n characters, else the difference of the first
    // differing bytes.
    int32_t CompareN(const char* text, uint32_t n) const;
    // The index-th field (0-based) between separators; empty past the last.
    Str Field(uint32_t index, char separator) const;
    // Each pair of c counts 1, an unpaired last one 1 more.
    uint32_t CountGroups(char c) const;
    bool IsInteger() const;
    bool IsNumber() const;
    double ToDouble() const;
    int32_t ToInteger() const;
    bool IsTrue() const;

private:
    // Takes over a buffer from allocate(); frees the old one.
    void adopt(char* buffer);
    Str& splice(uint32_t position, uint32_t removeCount, const char* insert, uint32_t insertLength);

    char* m_text;
};
