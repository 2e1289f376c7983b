/*
 * Keeps a zero-terminated text behind one pointer and measures its length anew each time instead
 * of storing it. Edits that change the length build a new buffer with allocate and pass it to
 * adopt, which swaps it in before freeing the old one, so an argument may point into the string
 * being changed. Empty strings share s_emptyText; getting it back for a nonzero length means the
 * allocation failed. Upper, Lower and the character Replace write in place, and their loops end at
 * once on the shared text.
 */
#include "foundation/str_class.h"

#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "foundation/strings.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Every empty string shares this; it is never written and never freed, so an
// allocation failure leaves a valid (empty) string behind.
char s_emptyText[1] = {'\0'};

// A buffer of length + 1 bytes, terminated at length.
char* allocate(size_t length)
{
    if (length == 0)
        return s_emptyText;
    // The size with its terminator has to fit 32 bits; at UINT32_MAX, adding 1 would wrap to 0.
    if (length >= UINT32_MAX) {
        LOG_ERROR("String too long");
        return s_emptyText;
    }
    auto* buffer = static_cast<char*>(mem_Alloc(nullptr, uint32_t(length + 1), 1));
    if (!buffer) {
        LOG_TRACE();
        return s_emptyText;
    }
    buffer[length] = '\0';
    return buffer;
}

char* copyOf(const char* text, size_t length)
{
    char* buffer = allocate(length);
    if (buffer != s_emptyText)
        std::memcpy(buffer, text, length);
    return buffer;
}

void release(char* buffer)
{
    if (buffer != s_emptyText)
        mem_Free(buffer);
}

// Writes prefix and formatted text into a new buffer while the caller still holds the old one, so
// AppendFormat can pass its own text as the prefix or as an argument.
char* formatted(const char* prefix, size_t prefixLength, const char* format, va_list args)
{
    if (!format)
        return copyOf(prefix, prefixLength);
    va_list measure;
    // Formatting uses up a va_list: the measuring pass takes a copy so that args is still good for
    // the writing pass.
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // When the format can't be converted, AppendFormat keeps its text and FormatV ends up empty.
    if (length < 0)
        return copyOf(prefix, prefixLength);
    char* buffer = allocate(prefixLength + size_t(length));
    if (buffer == s_emptyText)
        return buffer;
    std::memcpy(buffer, prefix, prefixLength);
    std::vsnprintf(buffer + prefixLength, size_t(length) + 1, format, args);
    return buffer;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

Str::Str() : m_text(s_emptyText) {}

Str::Str(const Str& other) : m_text(copyOf(other.m_text, other.Length())) {}

// The source falls back to the shared text, so its destructor frees nothing.
Str::Str(Str&& other) noexcept : m_text(other.m_text) { other.m_text = s_emptyText; }

Str::Str(const char* text, uint32_t length) : m_text(s_emptyText)
{
    if (!text)
        return;
    // A length of 0 means "up to the terminator", not "empty". Code that has computed a length
    // must handle 0 itself, as Field does.
    if (length == 0)
        m_text = copyOf(text, std::strlen(text));
    else
        m_text = copyOf(text, length);
}

Str::Str(int32_t value) : m_text(s_emptyText)
{
    // The longest value, -2147483648, takes 11 characters and a terminator.
    char digits[16];
    int length = std::snprintf(digits, sizeof digits, "%i", int(value));
    m_text = copyOf(digits, size_t(length));
}

Str::~Str() { release(m_text); }

// Takes ownership: the buffer must come from allocate or be s_emptyText, and must not be the
// current heap buffer, which is freed here.
void Str::adopt(char* buffer)
{
    char* old = m_text;
    m_text = buffer;
    release(old);
}

// A zero byte inside the buffer ends the text; later edits don't carry over what follows it.
uint32_t Str::Length() const { return uint32_t(std::strlen(m_text)); }

Str& Str::operator=(const Str& other)
{
    if (this != &other)
        adopt(copyOf(other.m_text, other.Length()));
    return *this;
}

Str& Str::operator=(Str&& other) noexcept
{
    // Moving a string onto itself would free the very text it should keep.
    if (this != &other) {
        adopt(other.m_text);
        other.m_text = s_emptyText;
    }
    return *this;
}

Str& Str::operator=(const char* text)
{
    // The text may lie inside this string's own buffer: copy before freeing.
    adopt(text ? copyOf(text, std::strlen(text)) : s_emptyText);
    return *this;
}

Str& Str::operator=(char c)
{
    adopt(c ? copyOf(&c, 1) : s_emptyText);
    return *this;
}

// Appending a string to itself works, because splice has copied both parts before the old buffer
// is freed.
Str& Str::operator+=(const Str& other) { return splice(Length(), 0, other.m_text, other.Length()); }

Str& Str::operator+=(const char* text)
{
    if (!text)
        return *this;
    return splice(Length(), 0, text, uint32_t(std::strlen(text)));
}

Str& Str::operator+=(char c)
{
    if (!c)
        return *this;
    return splice(Length(), 0, &c, 1);
}

Str operator+(const Str& a, const Str& b)
{
    Str result(a);
    result += b;
    return result;
}

Str operator+(const Str& a, const char* b)
{
    Str result(a);
    result += b;
    return result;
}

bool Str::operator==(const Str& other) const { return std::strcmp(m_text, other.m_text) == 0; }

// A null text equals nothing, not even an empty string.
bool Str::operator==(const char* text) const { return text && std::strcmp(m_text, text) == 0; }

Str& Str::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
    return *this;
}

Str& Str::FormatV(const char* format, va_list args)
{
    adopt(formatted("", 0, format, args));
    return *this;
}

Str& Str::AppendFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    adopt(formatted(m_text, Length(), format, args));
    va_end(args);
    return *this;
}

Str& Str::Assign(const void* data, uint32_t length)
{
    if (!data)
        length = 0;
    adopt(copyOf(static_cast<const char*>(data), length));
    return *this;
}

Str& Str::SetLength(uint32_t length)
{
    // The new buffer is all zeros and the old text is gone, so Length() gives 0 until characters
    // are written.
    char* buffer = allocate(length);
    if (buffer != s_emptyText)
        std::memset(buffer, 0, length);
    adopt(buffer);
    return *this;
}

Str& Str::DropLast()
{
    uint32_t length = Length();
    if (length)
        adopt(copyOf(m_text, length - 1));
    return *this;
}

char* Str::Duplicate() const
{
    uint32_t length = Length();
    // Even an empty string gets a byte of its own here instead of the shared text, so a non-null
    // result belongs to the caller, to be freed with mem_Free.
    auto* copy = static_cast<char*>(mem_Alloc(nullptr, length + 1, 1));
    if (!copy) {
        LOG_TRACE();
        return nullptr;
    }
    std::memcpy(copy, m_text, length + 1);
    return copy;
}

bool Str::Contains(const char* text) const { return Find(text) >= 0; }

Str Str::Substring(uint32_t start) const
{
    uint32_t length = Length();
    if (start >= length)
        return Str();
    return Str(m_text + start, length - start);
}

// Here end is the last character taken, not the one after it: Substring(1, 3) of "engine" is
// "ngi". An end past the text is pulled back to its last character.
Str Str::Substring(uint32_t start, uint32_t end) const
{
    uint32_t length = Length();
    if (start >= length || end < start)
        return Str();
    if (end >= length)
        end = length - 1;
    return Str(m_text + start, end - start + 1);
}

Str& Str::Upper()
{
    // Only the ASCII letters change; bytes of any other character stay as they are.
    for (char* p = m_text; *p; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = char(*p - 'a' + 'A');
    return *this;
}

Str& Str::Lower()
{
    for (char* p = m_text; *p; ++p)
        if (*p >= 'A' && *p <= 'Z')
            *p = char(*p - 'A' + 'a');
    return *this;
}

int32_t Str::Find(char c, uint32_t from) const
{
    uint32_t length = Length();
    for (uint32_t i = from; i < length; ++i)
        if (m_text[i] == c)
            return int32_t(i);
    return -1;
}

int32_t Str::Find(const char* text) const
{
    if (!text)
        return -1;
    size_t length = Length();
    size_t textLength = std::strlen(text);
    if (textLength > length)
        return -1;
    // An empty text is found at 0, in an empty string too.
    for (size_t i = 0; i + textLength <= length; ++i)
        if (std::strncmp(m_text + i, text, textLength) == 0)
            return int32_t(i);
    return -1;
}

int32_t Str::FindLast(char c) const
{
    // The signed 64-bit index starts at -1 for an empty string, which ends the loop at once.
    for (int64_t i = int64_t(Length()) - 1; i >= 0; --i)
        if (m_text[i] == c)
            return int32_t(i);
    return -1;
}

// Replaces removeCount characters at position by insertLength characters of insert; inserting,
// appending and deleting all come down to this. Both numbers are cut to the text: Delete(2, 9) on
// "track" removes 3 characters and leaves "tr".
Str& Str::splice(uint32_t position, uint32_t removeCount, const char* insert, uint32_t insertLength)
{
    uint32_t length = Length();
    if (position > length)
        position = length;
    // Compared with what is left after position, since position + removeCount could wrap.
    if (removeCount > length - position)
        removeCount = length - position;
    size_t newLength = size_t(length) - removeCount + insertLength;
    char* buffer = allocate(newLength);
    if (buffer == s_emptyText && newLength)
        return *this; // out of memory: the old content stays
    if (newLength) {
        std::memcpy(buffer, m_text, position);
        // Delete passes a null insert, which memcpy must not be given.
        if (insertLength)
            std::memcpy(buffer + position, insert, insertLength);
        std::memcpy(buffer + position + insertLength, m_text + position + removeCount, length - position - removeCount);
    }
    adopt(buffer);
    return *this;
}

Str& Str::Insert(char c, uint32_t position)
{
    if (!c)
        return *this;
    return splice(position, 0, &c, 1);
}

Str& Str::Insert(const char* text, uint32_t position)
{
    if (!text)
        return *this;
    return splice(position, 0, text, uint32_t(std::strlen(text)));
}

Str& Str::Delete(uint32_t position, uint32_t count)
{
    if (position >= Length() || count == 0)
        return *this;
    return splice(position, count, nullptr, 0);
}

Str& Str::Left(uint32_t count)
{
    if (count < Length())
        adopt(copyOf(m_text, count));
    return *this;
}

uint32_t Str::Replace(char from, char to)
{
    if (!from)
        return 0;
    uint32_t count = 0;
    for (char* p = m_text; *p; ++p)
        if (*p == from) {
            *p = to;
            ++count;
        }
    // A zero for "to" ends the text at the first hit: replacing ',' in "a,b,c" leaves "a". The
    // count is still 2, because the loop steps past each zero it writes.
    if (!to && count)
        adopt(copyOf(m_text, std::strlen(m_text))); // cut at the new end
    return count;
}

uint32_t Str::ReplaceAll(const char* from, const char* to)
{
    // An empty search text would match without moving forward, and the counting loop would not
    // end.
    if (!from || !*from)
        return 0;
    if (!to)
        to = "";
    size_t fromLength = std::strlen(from);
    size_t toLength = std::strlen(to);
    uint32_t count = 0;
    // Matches don't overlap: "aa" occurs once in "aaa". The copying loop below steps the same way,
    // so the size worked out from this count fits exactly.
    for (const char* p = std::strstr(m_text, from); p; p = std::strstr(p + fromLength, from))
        ++count;
    if (!count)
        return 0;
    size_t length = Length();
    // Replacing "-" by "::" in "a-b-c" needs 5 - 2 + 4 = 7 characters.
    char* buffer = allocate(length - count * fromLength + count * toLength);
    if (buffer == s_emptyText) {
        // A nonzero size here means out of memory, and the text stays; zero means the matches were
        // the whole text and nothing replaces them.
        if (length - count * fromLength + count * toLength)
            return 0;
        adopt(buffer);
        return count;
    }
    char* out = buffer;
    const char* in = m_text;
    for (const char* p = std::strstr(in, from); p; p = std::strstr(in, from)) {
        std::memcpy(out, in, size_t(p - in));
        out += p - in;
        std::memcpy(out, to, toLength);
        out += toLength;
        in = p + fromLength;
    }
    std::memcpy(out, in, std::strlen(in));
    adopt(buffer);
    return count;
}

Str& Str::Pad(char c, uint32_t count, int32_t position)
{
    if (!c || !count)
        return *this;
    uint32_t length = Length();
    // A negative position, or one past the end, pads at the end. Pad('0', 3, 0) turns "42" into
    // "00042".
    uint32_t at = position < 0 || uint32_t(position) > length ? length : uint32_t(position);
    char* buffer = allocate(size_t(length) + count);
    if (buffer == s_emptyText)
        return *this;
    std::memcpy(buffer, m_text, at);
    std::memset(buffer + at, c, count);
    std::memcpy(buffer + at + count, m_text + at, length - at);
    adopt(buffer);
    return *this;
}

int32_t Str::CompareN(const char* text, uint32_t n) const
{
    if (!text)
        return 1;
    for (uint32_t i = 0; i < n; ++i) {
        // Bytes compare unsigned, so those from 128 up sort after ASCII.
        auto a = uint8_t(m_text[i]);
        auto b = uint8_t(text[i]);
        if (a != b)
            return int32_t(a) - int32_t(b);
        // Both texts end here; reading on would leave their buffers.
        if (!a)
            break;
    }
    return 0;
}

Str Str::Field(uint32_t index, char separator) const
{
    const char* start = m_text;
    for (uint32_t i = 0; i < index; ++i) {
        const char* next = std::strchr(start, separator);
        // Searching for a zero finds the terminator, and the step after it would leave the text.
        // With a zero separator only field 0 exists, the whole text.
        if (!separator || !next)
            return Str();
        start = next + 1;
    }
    const char* end = separator ? std::strchr(start, separator) : nullptr;
    uint32_t length = uint32_t(end ? end - start : std::strlen(start));
    // Empty fields keep their place: in "a,,c" field 1 is empty and field 2 is "c".
    return length ? Str(start, length) : Str();
}

uint32_t Str::CountGroups(char c) const
{
    if (!c)
        return 0;
    uint32_t occurrences = 0;
    for (const char* p = m_text; *p; ++p)
        if (*p == c)
            ++occurrences;
    // Half the occurrences, rounded up: 5 give 2 + 1 = 3.
    return occurrences / 2 + occurrences % 2;
}

bool Str::IsInteger() const
{
    // Only digits pass, so a sign fails; an empty string passes.
    for (const char* p = m_text; *p; ++p)
        if (!isDigit(*p))
            return false;
    return true;
}

bool Str::IsNumber() const
{
    int points = 0;
    for (const char* p = m_text; *p; ++p) {
        if (*p == '.') {
            if (++points > 1)
                return false;
        } else if (!isDigit(*p)) {
            return false;
        }
    }
    return true;
}

double Str::ToDouble() const { return std::atof(m_text); }

int32_t Str::ToInteger() const
{
    // atoi's result is undefined past the int range; clamp instead.
    long long value = std::strtoll(m_text, nullptr, 10);
    // strtoll stops at its own limits for longer numbers, so these end up clamped as well:
    // "3000000000" gives 2147483647. Text without a leading number gives 0.
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

bool Str::IsTrue() const { return str_EqualNoCase(m_text, "true") != 0; }
