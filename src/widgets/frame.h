// The container control: shows one group inside its rectangle, shifted by a
// scroll offset, cross-fades between groups, and can keep a stack of the
// groups it showed with a text of their descriptions.
#pragma once
#include "widgets/control.h"

#include <cstdint>

enum : uint32_t {
    ME_MAX_FRAME_DEPTH = 32, // frames inside frames a walk descends through
    ME_MAX_FRAME_VISITS = 4096, // frames one walk enters: frames holding each other branch out
    ME_STACK_TEXT_SIZE = 512,
};

class MeFrame : public LoControl {
public:
    explicit MeFrame(MeSystem* system);
    MeFrame(MeSystem* system, float width, float height, LoGroupRef group);
    ~MeFrame() override;

    ME_DECLARE_CLASS();

    bool PointToLocal(const LoEntry* entry, MePoint* point) override;
    LoEntry* HitTest(MePoint point, LoEntry* entry, const MeClass* filter) override;
    int32_t Paint(LoEntry* entry, MePoint position, const MeClipRect& clip, FxPainter* context) override;
    void FocusCandidate(const LoEntry* current, MePoint from, float angle, MePoint offset, LoEntry* candidate,
                        float* bestDistance, LoEntry** best) override;
    bool Update(float dt, LoEntry* entry) override;
    void ReleaseReferences() override;
    bool Save(OutStream* stream) override;
    bool Load(InStream* stream) override;
    bool HandleEvent(LoEntry* entry, MePoint point, MeEvent event, uint32_t data) override;
    void BuildEditMenu(LoEntry* entry, MePopupMenu* menu, bool editable) override;

    // Negative times count as 0.
    virtual void SetGroup(LoGroupRef group, float timeIn, float timeOut, bool push);
    virtual void PopGroup(float timeIn, float timeOut);
    virtual float GetClientX();
    virtual float GetClientY();
    virtual float GetClientWidth();
    virtual float GetClientHeight();
    virtual void OnGroupChanging();
    virtual void OnFadeInDone();
    virtual void OnGroupChanged();
    virtual void OnFadeOutDone();

    LoGroup* GetGroup() const { return m_group.Get(); }
    // Whether the group is shown at all (a page can hide itself): the keys
    // walk only shown groups.
    virtual bool ShowsGroup() { return true; }
    LoGroup* GetIncoming() const { return m_incoming.Get(); }
    LoGroup* GetOutgoing() const { return m_outgoing.Get(); }
    FxObjectRef* GetEffectRef() { return &m_effects; }
    float GetFadeIn() const { return m_fadeIn; }
    float GetFadeOut() const { return m_fadeOut; }
    float GetFadeInRate() const { return m_fadeInRate; }
    MePoint GetScroll() const { return {m_scrollX, m_scrollY}; }
    void SetScroll(float x, float y)
    {
        m_scrollX = x;
        m_scrollY = y;
    }
    bool GetAutoClear() const { return m_autoClear != 0; }
    void SetAutoClear(bool on) { m_autoClear = on ? 1 : 0; }

    bool IsEntryVisible(const LoEntry* entry);
    void ScrollToHighlighted();
    // A stack that starts empty, or none (its groups released).
    void EnableStack(bool on);
    bool HasStack() const { return m_stack != nullptr; }
    uint32_t GetStackCount() const { return m_stackCount; }
    LoGroup* GetStacked(uint32_t index) const { return index < m_stackCount ? m_stack[index].Get() : nullptr; }
    void ClearGroupStack();
    // Null when the frame builds none.
    void EnableStackText(bool on);
    const char* GetStackText() const { return m_stackText; }

private:
    // Offers the event to each control of the current group.
    bool broadcast(MePoint point, MeEvent event, uint32_t data);
    // Leaves out of the frame's group the entries that show the frame again.
    void refuseCycle();
    void rebuildStackText();
    bool push(LoGroupRef group);

    LoGroupRef m_group;
    FxObjectRef m_effects;
    LoGroupRef m_incoming;
    LoGroupRef m_outgoing;
    float m_fadeIn = 0.0f;
    float m_fadeInRate = 0.0f;
    float m_fadeOut = 0.0f;
    float m_fadeOutRate = 0.0f;
    float m_scrollX = 0.0f;
    float m_scrollY = 0.0f;
    uint8_t m_autoClear = 0;
    LoGroupRef* m_stack = nullptr;
    uint32_t m_stackCount = 0;
    uint32_t m_stackCapacity = 0;
    char* m_stackText = nullptr;
};

using MeFrameRef = MeTypedRef<MeFrame>;

// Whether the walk from group, through the groups of the frames it holds,
// meets goal (a group or a control). Each group is walked once: files can
// hold loops, and a group shown by many frames is walked once for all.
bool me_GroupReaches(const LoGroup* group, const void* goal);

// Held while a walk descends into a frame: refuses to go deeper than
// ME_MAX_FRAME_DEPTH, or into more than ME_MAX_FRAME_VISITS frames in one
// walk, so frames that hold themselves (or each other, many times over) end
// soon.
class MeFrameDepth {
public:
    MeFrameDepth()
    {
        if (s_depth++ == 0)
            s_visits = 0;
        ++s_visits;
    }
    ~MeFrameDepth() { --s_depth; }
    MeFrameDepth(const MeFrameDepth&) = delete;
    MeFrameDepth& operator=(const MeFrameDepth&) = delete;
    bool ok() const { return s_depth <= ME_MAX_FRAME_DEPTH && s_visits <= ME_MAX_FRAME_VISITS; }

private:
    static inline uint32_t s_depth = 0;
    static inline uint32_t s_visits = 0;
};
