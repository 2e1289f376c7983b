// Named layout objects and groups: a group is a named, ordered set of placed
// controls (index 0 the front); a frame shows one group at a time.
#pragma once
#include "widgets/class_registry.h"
#include "widgets/data_string.h"

#include <cstdint>

class InStream;
class OutStream;
class LoControl;

class LoObject : public MeObject {
public:
    LoObject(MeSystem* system = nullptr, const char* name = nullptr, const char* description = nullptr);
    ~LoObject() override;

    ME_DECLARE_CLASS();

    DaStringRef* GetNameRef() { return &m_name; }
    DaStringRef* GetDescriptionRef() { return &m_description; }
    // A null or empty text gives a new empty name; else the text goes into
    // the name there is, or a new one.
    void SetName(MeSystem* system, const char* text);
    void SetDescription(MeSystem* system, const char* text);
    // The texts, null when there is none.
    const char* GetNameText() const;
    const char* GetDescriptionText() const;

private:
    static void setText(MeSystem* system, DaStringRef* reference, const char* text);

    DaStringRef m_name;
    DaStringRef m_description;
};

// One placed control of a group; its address is what the system's hover and
// focus hold.
struct LoEntry {
    MeTypedRef<LoControl> control;
    float x = 0.0f;
    float y = 0.0f;
};

class LoGroup : public LoObject {
public:
    explicit LoGroup(MeSystem* system = nullptr, const char* name = nullptr, const char* description = nullptr);
    ~LoGroup() override;

    ME_DECLARE_CLASS();

    // At the front; null for a null control.
    LoEntry* AddControl(LoControl* control, float x, float y);
    // In the first free slot, else at the end.
    LoEntry* AppendControl(LoControl* control, float x, float y);
    // Drops the system's hover, capture, focus and fading on it first.
    void RemoveControl(LoControl* control, MeSystem* system);
    LoEntry* FindEntry(const LoControl* control) const;
    // True when the entry is one of this group's.
    bool HoldsEntry(const LoEntry* entry) const;
    LoEntry* GetControl(uint32_t index) const { return index < m_count ? m_entries[index] : nullptr; }
    uint32_t GetCount() const { return m_count; }
    LoEntry** GetEntries() const { return m_entries; }
    void MoveUp(LoEntry* entry);
    void MoveDown(LoEntry* entry);
    void MoveToFront(LoEntry* entry);
    void MoveToBack(LoEntry* entry);
    // Each control's Update in list order; a control may leave the group
    // during the walk. The first false ends it.
    bool Update(float dt);
    // Name and description records, u16 count, per entry the control's name
    // (u16 length) and position. The controls are saved in their own files.
    bool Save(OutStream* stream);
    // Controls are found or loaded by name; one that cannot be had is left
    // out.
    bool Load(InStream* stream, MeSystem* system);

private:
    int32_t indexOf(const LoEntry* entry) const;
    bool grow(uint32_t capacity);
    void forget(LoEntry* entry);

    MeSystem* m_system = nullptr;
    LoEntry** m_entries = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
};

using LoGroupRef = MeTypedRef<LoGroup>;
