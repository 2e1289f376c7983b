/*
 * Holds named objects and groups, where a group owns an ordered array of placed controls. Adding a
 * control allocates an LoEntry, and RemoveControl or the destructor deletes it. Before either
 * delete, the system is told to forget the entry, because its hover and focus keep entry
 * addresses. Reordering and growth move only pointers, so an entry keeps its address for as long
 * as it is in the group. Save and Load share one record order: name, description, count, then a
 * control name and position per entry.
 */
#include "widgets/layout.h"

#include "widgets/control.h"
#include "widgets/record_io.h"
#include "widgets/system.h"

#include <cstring>
#include <vector>

ME_DEFINE_CLASS(LoObject)
ME_DEFINE_CLASS(LoGroup)

// ---------------------------------------------------------------- LoObject

LoObject::LoObject(MeSystem* system, const char* name, const char* description)
{
    if (name)
        SetName(system, name);
    if (description)
        SetDescription(system, description);
}

LoObject::~LoObject()
{
    m_description.Clear();
    m_name.Clear();
}

void LoObject::setText(MeSystem* system, DaStringRef* reference, const char* text)
{
    // An empty text swaps in a new string and leaves the old object as it was, whereas the branch
    // below rewrites the existing object in place, so every other holder of that string sees the
    // new text.
    if (!text || !*text) {
        *reference = DaStringRef(new DaString(system, static_cast<const char*>(text ? text : ""), nullptr));
        return;
    }
    if (reference->Get())
        reference->Get()->SetFromText(text);
    else
        *reference = DaStringRef(new DaString(system, text, nullptr));
}

void LoObject::SetName(MeSystem* system, const char* text) { setText(system, &m_name, text); }

void LoObject::SetDescription(MeSystem* system, const char* text) { setText(system, &m_description, text); }

const char* LoObject::GetNameText() const { return m_name ? m_name->GetText() : nullptr; }

const char* LoObject::GetDescriptionText() const { return m_description ? m_description->GetText() : nullptr; }

// ---------------------------------------------------------------- LoGroup

LoGroup::LoGroup(MeSystem* system, const char* name, const char* description)
    : LoObject(system, name, description), m_system(system)
{
}

LoGroup::~LoGroup()
{
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_entries[i]) {
            forget(m_entries[i]);
            delete m_entries[i];
        }
    me_Free(m_entries);
}

void LoGroup::forget(LoEntry* entry) { MeSystem::ForgetEntryOf(m_system, entry); }

bool LoGroup::grow(uint32_t capacity)
{
    // The new array is filled before the old one is freed, so a failed allocation leaves the group
    // unchanged. Slots from m_count up start as null.
    auto** entries = static_cast<LoEntry**>(me_Alloc(sizeof(LoEntry*) * capacity));
    if (!entries)
        return false;
    for (uint32_t i = 0; i < capacity; ++i)
        entries[i] = i < m_count ? m_entries[i] : nullptr;
    me_Free(m_entries);
    m_entries = entries;
    m_capacity = capacity;
    return true;
}

LoEntry* LoGroup::AddControl(LoControl* control, float x, float y)
{
    // Room is made before the entry is created, so a failed growth allocates nothing and returns
    // null.
    if (!control || (m_count == m_capacity && !grow(m_capacity + 1)))
        return nullptr;
    auto* entry = new LoEntry{LoControlRef(control), x, y};
    // Shifting runs from the end downward so that no pointer is overwritten before it is copied:
    // [a, b] becomes [new, a, b].
    for (uint32_t i = m_count; i > 0; --i)
        m_entries[i] = m_entries[i - 1];
    m_entries[0] = entry;
    ++m_count;
    return entry;
}

LoEntry* LoGroup::AppendControl(LoControl* control, float x, float y)
{
    if (!control)
        return nullptr;
    // A reused slot lies below m_count, so the count stays as it is and the new entry takes that
    // slot's place in the order.
    for (uint32_t i = 0; i < m_count; ++i)
        if (!m_entries[i])
            return m_entries[i] = new LoEntry{LoControlRef(control), x, y};
    // Capacity goes 0, 1, 2, 4, 8, so repeated appends copy the array only now and then.
    if (m_count == m_capacity && !grow(m_capacity ? m_capacity * 2 : 1))
        return nullptr;
    m_entries[m_count] = new LoEntry{LoControlRef(control), x, y};
    return m_entries[m_count++];
}

int32_t LoGroup::indexOf(const LoEntry* entry) const
{
    // A null entry gives -1 even when the array has a null slot. The entry is compared by address
    // and not followed, so a pointer to a deleted one may be asked about.
    for (uint32_t i = 0; i < m_count; ++i)
        if (entry && m_entries[i] == entry)
            return int32_t(i);
    return -1;
}

bool LoGroup::HoldsEntry(const LoEntry* entry) const { return indexOf(entry) >= 0; }

LoEntry* LoGroup::FindEntry(const LoControl* control) const
{
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_entries[i] && m_entries[i]->control.Get() == control)
            return m_entries[i];
    return nullptr;
}

void LoGroup::RemoveControl(LoControl* control, MeSystem* system)
{
    LoEntry* entry = FindEntry(control);
    if (!entry)
        return;
    // The system passed in takes precedence over the group's own. This must come before the delete
    // below, while the address still belongs to this entry.
    MeSystem::ForgetEntryOf(system ? system : m_system, entry);
    const int32_t index = indexOf(entry);
    for (uint32_t i = uint32_t(index) + 1; i < m_count; ++i)
        m_entries[i - 1] = m_entries[i];
    // After the shift the last pointer stands twice; clearing that slot keeps the unused part of
    // the array null.
    m_entries[--m_count] = nullptr;
    delete entry;
}

void LoGroup::MoveUp(LoEntry* entry)
{
    const int32_t index = indexOf(entry);
    if (index > 0)
        std::swap(m_entries[index - 1], m_entries[index]);
}

void LoGroup::MoveDown(LoEntry* entry)
{
    const int32_t index = indexOf(entry);
    if (index >= 0 && uint32_t(index) + 1 < m_count)
        std::swap(m_entries[index], m_entries[index + 1]);
}

void LoGroup::MoveToFront(LoEntry* entry)
{
    const int32_t index = indexOf(entry);
    // With [a, b, c] and c this gives [c, a, b]. For an entry that is not in the group the index
    // is -1 and neither the loop nor the store runs.
    for (int32_t i = index; i > 0; --i)
        m_entries[i] = m_entries[i - 1];
    if (index >= 0)
        m_entries[0] = entry;
}

void LoGroup::MoveToBack(LoEntry* entry)
{
    const int32_t index = indexOf(entry);
    if (index < 0)
        return;
    // With [a, b, c] and a, the shift leaves [b, c, null] and the loop below puts a into the null
    // slot, giving [b, c, a]. An earlier null slot would be taken first.
    for (uint32_t i = uint32_t(index) + 1; i < m_count; ++i)
        m_entries[i - 1] = m_entries[i];
    m_entries[m_count - 1] = nullptr;
    for (uint32_t i = 0; i < m_count; ++i)
        if (!m_entries[i]) {
            m_entries[i] = entry;
            return;
        }
}

bool LoGroup::Update(float dt)
{
    // The entries are taken first: a control may leave the group (a dialog
    // closing itself) while the walk goes on.
    std::vector<std::pair<LoEntry*, LoControlRef>> walk;
    walk.reserve(m_count);
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_entries[i] && m_entries[i]->control)
            walk.emplace_back(m_entries[i], m_entries[i]->control);
    for (auto& [entry, control] : walk) {
        // An entry removed by an earlier control's Update is skipped here without being
        // dereferenced. The reference kept in walk holds a control during its own Update even if
        // that call deletes its entry. Controls added meanwhile wait for the next update.
        if (!HoldsEntry(entry))
            continue;
        if (!control->Update(dt, entry))
            return false;
    }
    return true;
}

bool LoGroup::Save(OutStream* stream)
{
    DaObjectRef name(*GetNameRef());
    DaObjectRef description(*GetDescriptionRef());
    if (!DaObject::SaveByName(stream, &name) || !DaObject::SaveByName(stream, &description))
        return false;
    // The count is stored in 16 bits, so a group of more than 65535 entries fails to save, after
    // its name and description have already been written.
    if (m_count > 0xFFFF || !me_WriteU16(stream, uint16_t(m_count)))
        return false;
    for (uint32_t i = 0; i < m_count; ++i) {
        LoEntry* entry = m_entries[i];
        // An empty slot or a control without a name is still written, with length 0, so that the
        // number of records matches the count; Load passes over it.
        const char* text = entry && entry->control ? entry->control->GetNameText() : nullptr;
        const size_t length = text ? std::strlen(text) : 0;
        if (length > 0xFFFF || !me_WriteU16(stream, uint16_t(length)) ||
            !me_WriteBytes(stream, text, uint32_t(length)) || !me_WriteF32(stream, entry ? entry->x : 0.0f) ||
            !me_WriteF32(stream, entry ? entry->y : 0.0f))
            return false;
    }
    return true;
}

bool LoGroup::Load(InStream* stream, MeSystem* system)
{
    m_system = system;
    DaObjectRef name, description;
    if (!DaObject::LoadByName(stream, &name, system) || !DaObject::LoadByName(stream, &description, system))
        return false;
    *GetNameRef() = DaStringRef(ObjectRef(name));
    *GetDescriptionRef() = DaStringRef(ObjectRef(description));
    uint16_t count = 0;
    if (!me_ReadU16(stream, &count))
        return false;
    std::vector<char> text;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t length = 0;
        if (!me_ReadU16(stream, &length))
            return false;
        // The extra zero byte ends the name, since the stream holds only its characters.
        text.assign(size_t(length) + 1, 0);
        float x = 0.0f, y = 0.0f;
        if (!me_ReadBytes(stream, text.data(), length) || !me_ReadF32(stream, &x) || !me_ReadF32(stream, &y))
            return false;
        // Skipped only after the position has been read, so the stream stands at the next record.
        if (length == 0)
            continue;
        LoControlRef control = system ? system->Objects().LoadControl(text.data()) : LoControlRef();
        // Appending keeps the saved front-to-back order, and a control that is left out leaves no
        // gap. Entries added before a later read fails stay in the group.
        if (control)
            AppendControl(control.Get(), x, y);
    }
    return true;
}
