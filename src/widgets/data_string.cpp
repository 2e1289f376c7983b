/*
 * Holds a text either in memory of its own or in a buffer lent by the caller, with m_owns telling
 * which. An owned text is replaced by a new copy on each write; a lent buffer is overwritten in
 * place and the text cut to fit. Load switches to owned memory once the name is read, and
 * SetBuffer switches to a lent one. Both call freeOwned before changing m_owns, which until then
 * describes the old pointer.
 */
#include "widgets/data_string.h"

#include "widgets/number_text.h"
#include "widgets/record_io.h"

#include <algorithm>
#include <cstring>

ME_DEFINE_CLASS(DaString)

DaString::DaString(MeSystem* owner) : DaObject(owner) {}

DaString::DaString(MeSystem* owner, char* buffer, int32_t capacity, const char* name)
    : DaObject(owner, name), m_text(buffer), m_capacity(capacity), m_owns(0)
{
}

DaString::DaString(MeSystem* owner, const char* text, const char* name) : DaObject(owner, name)
{
    m_text = me_CopyText(text);
    m_capacity = m_text ? int32_t(std::strlen(m_text)) : 0;
}

DaString::~DaString() { freeOwned(); }

void DaString::freeOwned()
{
    if (m_owns)
        me_Free(m_text);
    m_text = nullptr;
}

void DaString::SetFloat(float value)
{
    char text[ME_NUMBER_TEXT_SIZE];
    me_FormatGcvt(text, value, 7, true);
    SetFromText(text);
}

void DaString::SetFromText(const char* text)
{
    if (m_owns) {
        // Copied before the old text is freed, since text may be this variable's own GetText, as
        // when CopyValue is given the variable itself.
        char* copy = me_CopyText(text);
        me_Free(m_text);
        m_text = copy;
        m_capacity = m_text ? int32_t(std::strlen(m_text)) : 0;
        return;
    }
    if (!text || !m_text)
        return;
    size_t n = std::strlen(text);
    if (n == 0) {
        m_text[0] = 0;
        return;
    }
    // A negative capacity limits the write to the present length: over "abc", "hello" is stored as
    // "hel".
    const size_t limit = m_capacity < 0 ? std::strlen(m_text) : size_t(m_capacity);
    n = std::min(n, limit);
    // memmove, because text may point into this same buffer.
    std::memmove(m_text, text, n);
    // With a capacity of 4, "hello" becomes "hell" and the terminator goes to index 4, so a lent
    // buffer needs capacity + 1 bytes.
    m_text[n] = 0;
}

const char* DaString::GetText() { return m_text; }

float DaString::GetFloat() { return m_text ? float(me_TextToDouble(m_text)) : 0.0f; }

uint32_t DaString::TextLength()
{
    if (!m_text)
        return 0;
    const size_t length = std::strlen(m_text);
    return uint32_t(m_capacity < 0 ? length : std::min(length, size_t(m_capacity)));
}

bool DaString::Save(OutStream* stream)
{
    const uint32_t length = TextLength();
    if (length > DASTRING_MAX_STORED)
        return false;
    // Only the low 16 bits are stored, raised to the length where needed because Load rejects a
    // length above the capacity. A capacity of 65540 gives 4, and a text of 10 characters makes it
    // 10.
    const uint16_t capacity = std::max<uint16_t>(uint16_t(uint32_t(m_capacity) & 0xFFFF), uint16_t(length));
    return DaObject::Save(stream) && me_WriteU16(stream, capacity) && me_WriteU16(stream, uint16_t(length)) &&
           me_WriteBytes(stream, m_text, length);
}

bool DaString::Load(InStream* stream, MeSystem* system)
{
    if (!DaObject::Load(stream, system))
        return false;
    freeOwned();
    // Set before the first read that can fail; freeOwned has left m_text null, so an early return
    // leaves nothing stale to free.
    m_owns = 1;
    m_capacity = 0;
    uint16_t capacity = 0, length = 0;
    if (!me_ReadU16(stream, &capacity) || !me_ReadU16(stream, &length) || length > capacity)
        return false;
    m_capacity = capacity;
    // The length is 0 as well, by the check above, and the text stays null.
    if (capacity == 0)
        return true;
    // Sized by what is stored, not by the capacity that is kept for saving.
    m_text = static_cast<char*>(me_Alloc(size_t(length) + 1));
    if (!m_text)
        return false;
    m_text[0] = 0;
    if (!me_ReadBytes(stream, m_text, length))
        return false;
    m_text[length] = 0;
    return true;
}

void DaString::SetBuffer(char* buffer, int32_t capacity)
{
    freeOwned();
    m_text = buffer;
    m_capacity = capacity;
    m_owns = 0;
}
