// The in-race screen's own widgets: its pages and the results lists.
//
// A page of the in-race screen: a frame that is there only while its
// variable (an Activate word of the HUD) is not 0. Hidden, it draws
// nothing and takes neither the pointer nor the keys' focus, so the buttons
// of a page that is not shown cannot be pressed through it.
#pragma once
#include "widgets/data_object.h"
#include "widgets/frame.h"
#include "widgets/text_graphical.h"

#include <utility>

class MePageVrax : public MeFrame {
public:
    explicit MePageVrax(MeSystem* system);
    MePageVrax(MeSystem* system, float width, float height, LoGroupRef group, DaObjectRef variable);

    ME_DECLARE_CLASS();

    LoEntry* HitTest(MePoint point, LoEntry* entry, const MeClass* filter) override;
    int32_t Paint(LoEntry* entry, MePoint position, const MeClipRect& clip, FxPainter* context) override;
    void FocusCandidate(const LoEntry* current, MePoint from, float angle, MePoint offset, LoEntry* candidate,
                        float* bestDistance, LoEntry** best) override;
    void ReleaseReferences() override;
    // The frame's record, then the variable record.
    bool Save(OutStream* stream) override;
    bool Load(InStream* stream) override;

    // Shown: no variable, or one that is not 0, and no page over it shown.
    bool Shown();
    bool ShowsGroup() override { return Shown(); }
    DaObjectRef* GetVariableRef() { return &m_variable; }
    // A page over others (the pause panel) keeps the keys while shown; the
    // screen says which, it is not part of the record.
    void SetHoldsKeys(bool holds) { m_holdsKeys = holds; }
    bool HoldsKeys() override { return m_holdsKeys && Shown(); }
    // Where the keys start as it opens (the pause panel's Continue, not the
    // Restart above it, so that Enter at once goes on racing); not part of
    // the record either.
    void SetKeysStart(LoControlRef control) { m_keysStart = std::move(control); }
    LoControl* KeysStartAt() override { return m_keysStart.Get(); }
    // A page that takes this one's place while it shows (the pause menu
    // over the weekend's menu: the two would lie panel over panel); not
    // part of the record either.
    void SetCoveredBy(LoControlRef page) { m_coveredBy = std::move(page); }

private:
    // Its own word says it shows, whatever lies over it.
    bool ownWordSet();

    DaObjectRef m_variable;
    LoControlRef m_keysStart;
    LoControlRef m_coveredBy;
    bool m_holdsKeys = false;
};

enum : uint32_t {
    GRLIST_MAX_ROWS = 64,
};

// A list variable's items one under the other, a row each, in the text's
// font: as many rows as the list has, and no more than its count variable
// (NDrivers) says when it has one. A null item draws an empty row.
class GrListVrax : public GrText {
public:
    explicit GrListVrax(MeSystem* owner = nullptr);
    GrListVrax(MeSystem* owner, DaObjectRef list, DaObjectRef count, float rowHeight, const char* fontName);

    ME_DECLARE_CLASS();

    bool Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter) override;
    void ReleaseReferences() override;
    // The text's record, the row height (f32), then the count variable.
    bool Save(OutStream* stream) override;
    bool Load(InStream* stream, MeSystem* system) override;

    // The rows it draws now.
    uint32_t Rows();
    float GetRowHeight() const { return m_rowHeight; }

protected:
    // The text of the selected item of the list; null or "" draws nothing.
    virtual const char* RowText(DaObject* list, char* buffer, size_t size);

private:
    DaObjectRef m_count;
    float m_rowHeight = 16.0f;
};

// A list of times in hundredths, each row "mm:ss:hh" (as GrTime shows one):
// "--:--:--" for the no-time value, nothing for 0 (a row with no time of
// this kind, such as a best-time record's best lap). Saved as GrListVrax.
class GrTimeListVrax : public GrListVrax {
public:
    using GrListVrax::GrListVrax;

    ME_DECLARE_CLASS();

protected:
    const char* RowText(DaObject* list, char* buffer, size_t size) override;
};
