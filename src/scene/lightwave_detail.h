// The word reader shared by the LightWave text formats: white-space separated
// words over a buffer, each cut to the name field's size, and the numbers
// read the way the formats' own tools write them.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace lw_detail {

class WordReader {
public:
    WordReader(const char* text, size_t size) : m_at(text), m_end(text ? text + size : text) {}

    // The next word, cut to capacity - 1 characters; false at the end.
    bool word(char* destination, size_t capacity)
    {
        while (m_at < m_end && isBlank(*m_at))
            ++m_at;
        if (m_at >= m_end) {
            if (capacity)
                destination[0] = 0;
            return false;
        }
        size_t n = 0;
        while (m_at < m_end && !isBlank(*m_at)) {
            if (n + 1 < capacity)
                destination[n++] = *m_at;
            ++m_at;
        }
        if (capacity)
            destination[n] = 0;
        return true;
    }
    // A whole number at the start of the next word; false when there is none.
    bool integer(int32_t* value)
    {
        char text[64];
        if (!word(text, sizeof text))
            return false;
        char* end = nullptr;
        long long v = std::strtoll(text, &end, 10);
        if (end == text)
            return false;
        if (v > INT32_MAX)
            v = INT32_MAX;
        if (v < INT32_MIN)
            v = INT32_MIN;
        *value = int32_t(v);
        return true;
    }
    bool real(float* value)
    {
        char text[64];
        if (!word(text, sizeof text))
            return false;
        char* end = nullptr;
        float v = std::strtof(text, &end);
        if (end == text)
            return false;
        *value = v;
        return true;
    }
    size_t remaining() const { return size_t(m_end - m_at); }

private:
    static bool isBlank(char c)
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == 0;
    }
    const char* m_at;
    const char* m_end;
};

// Console lines of the LightWave readers and writer.
__attribute__((format(printf, 1, 2))) inline void console(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

} // namespace lw_detail
