// The editor's lists of controls: every loaded control (or those of exactly
// one class), and the controls of one group in its order, which a drag of
// an entry reorders. A right click on an entry opens that control's own
// edit menu. Also the check that keeps a frame out of a group it shows.
#pragma once
#include "widgets/focusable.h"
#include "widgets/layout.h"

// True when putting control into group would make a frame show itself:
// control is a frame whose group is group, or holds (through nested frames)
// a frame that shows it.
bool ed_WouldContainItself(const LoControl* control, const LoGroup* group);
// True when group shows control, directly or through nested frames.
bool ed_GroupShows(const LoGroup* group, const LoControl* control);

class EdControlList : public LoListBox {
public:
    // filter: only controls of exactly this class; null lists all.
    EdControlList(MeSystem* system, float width, float height, const MeClass* filter);
    uint32_t GetSize() const override { return sizeof(*this); }

    LoControlRef GetSelectedControl();
    // Without scrolling; lists without a filter only.
    void SelectControl(LoControlRef control);
    LoControlRef ControlAt(int32_t row);

    bool SeekItem(int32_t row) override;
    bool NextItem() override;
    int32_t GetItemCount() override;
    const char* GetItemText() override;
    const char* GetItemSecondText() override;
    void OnMenuRelease(LoEntry* entry, MePoint point) override;

private:
    // The index in the system's list of the row-th control that passes.
    int32_t loadedIndex(int32_t row);

    int32_t m_iterator = -1;
    const MeClass* m_filter;
};

class EdGroupControlList : public LoListBox {
public:
    EdGroupControlList(MeSystem* system, float width, float height, LoGroupRef group);
    uint32_t GetSize() const override { return sizeof(*this); }
    void ReleaseReferences() override;

    void SetGroup(LoGroupRef group);
    LoGroup* GetGroup() const { return m_group.Get(); }
    LoEntry* GetSelectedEntry();
    void SelectControl(LoControlRef control);

    bool SeekItem(int32_t row) override;
    bool NextItem() override;
    int32_t GetItemCount() override;
    const char* GetItemText() override;
    const char* GetItemSecondText() override;
    bool OnPress(LoEntry* entry, MePoint point, uint32_t data) override;
    bool OnRelease(LoEntry* entry, MePoint point) override;
    void OnPointerMove(LoEntry* entry, MePoint point) override;
    // A drag ends when the pointer leaves the list.
    void OnPointerOut(LoEntry* entry) override;
    void OnMenuRelease(LoEntry* entry, MePoint point) override;

private:
    LoControl* controlAt(int32_t row);

    int32_t m_iterator = -1;
    LoGroupRef m_group;
    bool m_held = false; // the primary button went down on a row here
};

// A class name without its two-letter family prefix.
const char* ed_ShortClassName(const MeObject* object);
// What the dialogs of these lists take to show their names whole (for
// EdDialog::WidthForNames): the widest loaded control's name (of the class
// given, else every control's with its class beside it, as the rows show
// them) and the widest group's name.
float ed_ControlNamesWidth(MeSystem* system, const MeClass* filter);
float ed_GroupNamesWidth(MeSystem* system);
