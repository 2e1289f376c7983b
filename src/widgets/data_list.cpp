/*
 * Presents the selected item of a table that stays in the caller's memory. SelectItem keeps the
 * selection inside the table, so the readers test only for an empty list before indexing. The
 * table is neither copied nor freed here and must stay valid while it is read.
 */
#include "widgets/data_list.h"

#include <cstring>

ME_DEFINE_CLASS(DaStringArray)
ME_DEFINE_CLASS(DaULArray)

// ------------------------------------------------------------- DaStringArray

DaStringArray::DaStringArray(MeSystem* owner) : DaObject(owner) {}

// A null table or a negative count becomes a count of 0, the one thing GetText checks.
DaStringArray::DaStringArray(MeSystem* owner, char** strings, int32_t count, const char* name)
    : DaObject(owner, name), m_strings(strings), m_count(strings && count > 0 ? count : 0)
{
}

const char* DaStringArray::GetText() { return m_count > 0 ? m_strings[m_selected] : nullptr; }

// With 3 items, both -1 and 3 select item 0.
void DaStringArray::SelectItem(int32_t index) { m_selected = index >= 0 && index < m_count ? index : 0; }

int32_t DaStringArray::GetItemCount() { return m_count; }

// ----------------------------------------------------------------- DaULArray

DaULArray::DaULArray(MeSystem* owner) : DaObject(owner) {}

DaULArray::DaULArray(MeSystem* owner, uint32_t* values, int32_t count, const char* name) : DaObject(owner, name)
{
    if (!values || count <= 0)
        return;
    m_lastValues = static_cast<uint32_t*>(me_Alloc(sizeof(uint32_t) * size_t(count)));
    m_texts = static_cast<Text*>(me_Alloc(sizeof(Text) * size_t(count)));
    // m_count is still 0 here, so nothing gets indexed; the destructor frees whichever block was
    // made.
    if (!m_lastValues || !m_texts)
        return; // an empty list
    // Value and text start out agreeing, so GetText first formats an item when it is not 0.
    for (int32_t i = 0; i < count; ++i) {
        m_lastValues[i] = 0;
        std::strcpy(m_texts[i], "0");
    }
    m_values = values;
    m_count = count;
}

DaULArray::~DaULArray()
{
    me_Free(m_lastValues);
    me_Free(m_texts);
}

const char* DaULArray::GetText()
{
    if (m_count <= 0)
        return nullptr;
    const int32_t i = m_selected;
    if (m_values[i] != m_lastValues[i]) {
        m_lastValues[i] = m_values[i];
        me_FormatInt(m_texts[i], m_lastValues[i]);
    }
    return m_texts[i];
}

float DaULArray::GetFloat() { return m_count > 0 ? float(m_values[m_selected]) : 0.0f; }

void DaULArray::SelectItem(int32_t index) { m_selected = index >= 0 && index < m_count ? index : 0; }

int32_t DaULArray::GetItemCount() { return m_count; }
