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
    // A whole number at the start of the next word (held to 32 bits); false
    // when there is none.
    bool integer(int32_t* value)
    {
        return number(value, [](const char* text, char** end) {
            const long long v = std::strtoll(text, end, 10);
            return int32_t(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
        });
    }
    bool real(float* value)
    {
        return number(value, [](const char* text, char** end) { return std::strtof(text, end); });
    }
    size_t remaining() const { return size_t(m_end - m_at); }

private:
    template <typename T, typename Parse>
    bool number(T* value, Parse parse)
    {
        char text[64];
        if (!word(text, sizeof text))
            return false;
        char* end = nullptr;
        const T v = parse(text, &end);
        if (end == text)
            return false;
        *value = v;
        return true;
    }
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
