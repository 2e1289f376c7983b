/*
 * Holds one current group and forwards drawing, hit tests, focus search, updates and events to its
 * controls, moving each point by the scroll offset on the way down. SetGroup starts a change: the
 * new group becomes current at once while the old one stays as the outgoing group, and later
 * Update calls advance both fades and send the old group its hide event. Save and Load keep the
 * group by name, and a loaded group fades in as well. Groups that lead back to the frame are
 * refused by SetGroup and trimmed by Load, and MeFrameDepth bounds the recursive walks. The
 * optional stack feeds PopGroup and, with the current group, the description text.
 */
#include "widgets/frame.h"

#include "foundation/error_reporter.h"
#include "widgets/data_object.h"
#include "widgets/record_io.h"
#include "widgets/system.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

ME_DEFINE_CLASS(MeFrame)

MeFrame::MeFrame(MeSystem* system) : LoControl(system, 30.0f, 30.0f) {}

// The group is current from the start: no fade runs and no show event is sent, unlike with
// SetGroup.
MeFrame::MeFrame(MeSystem* system, float width, float height, LoGroupRef group)
    : LoControl(system, width, height), m_group(std::move(group))
{
}

MeFrame::~MeFrame()
{
    // The references were built by placement new in raw memory, so each needs its destructor
    // called before the block is freed.
    for (uint32_t i = 0; i < m_stackCount; ++i)
        m_stack[i].~LoGroupRef();
    me_Free(m_stack);
    me_Free(m_stackText);
    m_outgoing.Clear();
    m_incoming.Clear();
    m_effects.Clear();
    m_group.Clear();
}

// Adds offsets on the way down, so on success the point has moved by the position of the entry
// inside this frame. With a scroll of 20, a child at x 50 turns x 0 into 30.
bool MeFrame::PointToLocal(const LoEntry* entry, MePoint* point)
{
    MeFrameDepth depth;
    LoGroup* group = m_group.Get();
    if (!depth.ok() || !group)
        return false;
    for (uint32_t i = 0; i < group->GetCount(); ++i) {
        LoEntry* child = group->GetControl(i);
        if (!child || !child->control)
            continue;
        // Each branch works on its own copy, so a search that fails leaves the caller's point as
        // it was.
        MePoint inner{point->x + child->x - m_scrollX, point->y + child->y - m_scrollY};
        if (child == entry || child->control->PointToLocal(entry, &inner)) {
            *point = inner;
            return true;
        }
    }
    return false;
}

LoEntry* MeFrame::HitTest(MePoint point, LoEntry* entry, const MeClass* filter)
{
    MeFrameDepth depth;
    if (!depth.ok() || !LoControl::HitTest(point, entry, nullptr))
        return nullptr;
    // The filter asks for exactly this class. A frame that does not match can still return a
    // matching child, but not itself.
    LoEntry* self = !filter || filter == GetClass() ? entry : nullptr;
    LoGroup* group = m_group.Get();
    if (!group || group->GetCount() == 0)
        return self;
    // From the parent's coordinates to those of the group: x 100 with the frame at 40 and a scroll
    // of 20 gives 80.
    const MePoint inner{point.x - entry->x + m_scrollX, point.y - entry->y + m_scrollY};
    LoEntry* first = nullptr;
    for (uint32_t i = 0; i < group->GetCount(); ++i) {
        LoEntry* child = group->GetControl(i);
        if (!child || !child->control)
            continue;
        LoEntry* hit = child->control->HitTest(inner, child, filter);
        if (!hit)
            continue;
        // Focusable controls win over decorations lying above them.
        if (hit->control && hit->control->CanFocus())
            return hit;
        // The lowest index is the front, so the first hit is the topmost one. It is used only when
        // no focusable control turns up behind it.
        if (!first)
            first = hit;
    }
    return first ? first : self;
}

int32_t MeFrame::Paint(LoEntry* entry, MePoint position, const MeClipRect& clip, FxPainter* context)
{
    MeFrameDepth depth;
    if (!depth.ok() || !LoControl::Paint(entry, position, clip, context))
        return 0;
    // The part of the clip that lies inside the frame. A clip from 0 to 100 and a frame from 80 to
    // 140 leave x 80 and width 20.
    MeClipRect inner;
    inner.x = std::fmax(clip.x, position.x);
    inner.y = std::fmax(clip.y, position.y);
    inner.width = std::fmin(clip.x + clip.width, position.x + GetWidth()) - inner.x;
    inner.height = std::fmin(clip.y + clip.height, position.y + GetHeight()) - inner.y;
    const GrPaintState outer = context ? context->GetState() : GrPaintState();
    auto paintGroup = [&](LoGroup* group, float factor, uint8_t showing) {
        if (!group)
            return;
        // Keeps the group alive while its controls paint, even if one of them makes the frame drop
        // it.
        LoGroupRef hold(group);
        FxPainter painter(m_effects, GrPaintState{outer.fade * factor, outer.level, outer.focusing, showing},
                          context);
        // From the back: the front lies on top.
        for (uint32_t i = group->GetCount(); i > 0; --i) {
            LoEntry* child = group->GetControl(i - 1);
            if (!child || !child->control)
                continue;
            LoControlRef control(child->control);
            // Set again for each child, so that a change made to the chain while one child paints
            // does not carry over to the next.
            painter.chain = m_effects;
            control->Paint(child,
                           MePoint{position.x + child->x - m_scrollX, position.y + child->y - m_scrollY}, inner,
                           &painter);
        }
    };
    // The outgoing group is painted first and so lies under the new one. It is marked as not
    // showing, the incoming one as showing, and a settled group takes the state of its
    // surroundings.
    paintGroup(m_outgoing.Get(), m_fadeOut, 0);
    if (m_incoming)
        paintGroup(m_incoming.Get(), m_fadeIn, 1);
    else
        paintGroup(m_group.Get(), 1.0f, outer.showing);
    return 1;
}

void MeFrame::FocusCandidate(const LoEntry* current, MePoint from, float angle, MePoint offset, LoEntry* candidate,
                             float* bestDistance, LoEntry** best)
{
    MeFrameDepth depth;
    if (!depth.ok())
        return;
    LoControl::FocusCandidate(current, from, angle, offset, candidate, bestDistance, best);
    LoGroup* group = m_group.Get();
    if (!group || !candidate)
        return;
    // The candidate is this frame's own entry. Adding its position and taking off the scroll keeps
    // nested controls in the coordinate space of the starting point.
    const MePoint inner{offset.x + candidate->x - m_scrollX, offset.y + candidate->y - m_scrollY};
    for (uint32_t i = 0; i < group->GetCount(); ++i) {
        LoEntry* child = group->GetControl(i);
        // Children scrolled out of the rectangle are passed over, so the focus cannot land on them
        // from here.
        if (child && child->control && IsEntryVisible(child))
            child->control->FocusCandidate(current, from, angle, inner, child, bestDistance, best);
    }
}

// False stops the walk and is handed up at once. Too great a depth answers true, so that the rest
// of the walk goes on.
bool MeFrame::Update(float dt, LoEntry* entry)
{
    MeFrameDepth depth;
    if (!depth.ok())
        return true;
    if (!LoControl::Update(dt, entry))
        return false;
    if (m_outgoing) {
        m_fadeOut -= dt * m_fadeOutRate;
        if (m_fadeOut > 0.0f) {
            LoGroupRef outgoing(m_outgoing);
            if (!outgoing->Update(dt))
                return false;
        } else {
            // broadcast always addresses m_group, so the outgoing group takes its place for the
            // hide event and the current one is put back afterwards. Going past HandleEvent also
            // keeps auto-clear from acting here.
            LoGroupRef current = std::move(m_group);
            m_group = m_outgoing;
            broadcast(MePoint{0.0f, 0.0f}, MeEvent{ME_EVENT_HIDE, 0}, 0);
            m_group = std::move(current);
            // Cleared before the hook runs, so OnFadeOutDone already finds no outgoing group.
            m_outgoing.Clear();
            OnFadeOutDone();
        }
    }
    if (m_incoming) {
        // Progress is the elapsed time multiplied by the rate. A fade of 0.25 has rate 4, so steps
        // of 0.125 add 0.5 each and the second one completes it.
        m_fadeIn += dt * m_fadeInRate;
        if (m_fadeIn >= 1.0f) {
            m_incoming.Clear();
            OnFadeInDone();
            rebuildStackText();
            RefreshPointer();
        }
    }
    // The group is current from the start of its fade, so it is updated here during the fade too.
    // The local reference keeps it alive if its own update replaces it.
    LoGroupRef group(m_group);
    return !group || group->Update(dt);
}

void MeFrame::ReleaseReferences()
{
    LoControl::ReleaseReferences();
    m_outgoing.Clear();
    m_group.Clear();
}

bool MeFrame::Save(OutStream* stream)
{
    if (!LoControl::Save(stream))
        return false;
    // Saving ends a running fade-in: the group is drawn in full from now on, and OnFadeInDone is
    // not called for it.
    if (m_incoming) {
        m_group = m_incoming;
        m_incoming.Clear();
    }
    const char* name = m_group ? m_group->GetNameText() : nullptr;
    const size_t length = name ? std::strlen(name) : 0;
    // The order of these writes is the record's layout and must match the reads in Load. Of the
    // stack and its text only their presence is stored, not the groups or the characters.
    return length <= 0xFFFF && me_PutByte(stream, m_autoClear ? 1 : 0) && me_WriteU16(stream, uint16_t(length)) &&
           me_WriteBytes(stream, name, uint32_t(length)) && me_PutByte(stream, m_stack ? 1 : 0) &&
           me_PutByte(stream, m_stackText ? 1 : 0) && SaveEffects(stream, &m_effects);
}

bool MeFrame::Load(InStream* stream)
{
    if (!LoControl::Load(stream))
        return false;
    uint8_t autoClear = 0, stack = 0, stackText = 0;
    uint16_t length = 0;
    if (!me_GetByte(stream, &autoClear) || !me_ReadU16(stream, &length))
        return false;
    m_autoClear = autoClear ? 1 : 0;
    // Any length a group name can be stored at is read.
    std::vector<char> name(size_t(length) + 1, 0);
    // The buffer is one byte longer than the name and filled with zeros, so the name ends in a
    // terminator.
    if (!me_ReadBytes(stream, name.data(), length))
        return false;
    m_group.Clear();
    m_incoming.Clear();
    if (length > 0 && m_system) {
        // The cycle check has to come before the fade is set up, since until the entries are
        // trimmed the group may contain this frame.
        m_group = m_system->Objects().LoadGroup(name.data());
        if (m_group && me_GroupReaches(m_group.Get(), this))
            refuseCycle();
        if (m_group) {
            m_incoming = m_group;
            m_fadeIn = 0.0f;
            // A rate of 2.5 completes the fade after 0.4 units of the time passed to Update.
            m_fadeInRate = 2.5f;
        }
    }
    if (!me_GetByte(stream, &stack) || !me_GetByte(stream, &stackText))
        return false;
    if (stack) {
        // Switching off first releases the groups of an earlier stack, so the loaded frame starts
        // with an empty one.
        EnableStack(false);
        EnableStack(true);
    }
    EnableStackText(stackText != 0);
    return LoadEffects(stream, &m_effects);
}

bool me_GroupReaches(const LoGroup* group, const void* goal)
{
    std::vector<const LoGroup*> walk;
    if (group)
        walk.push_back(group);
    // The list grows while it is walked, which is why it is indexed. A group already in it is not
    // added again, so loops end.
    for (size_t i = 0; i < walk.size(); ++i) {
        if (walk[i] == goal)
            return true;
        for (uint32_t e = 0; e < walk[i]->GetCount(); ++e) {
            const LoEntry* entry = walk[i]->GetControl(e);
            const LoControl* control = entry ? entry->control.Get() : nullptr;
            if (control == goal)
                return true;
            auto* frame = dynamic_cast<const MeFrame*>(control);
            const LoGroup* inner = frame ? frame->GetGroup() : nullptr;
            if (inner && std::find(walk.begin(), walk.end(), inner) == walk.end())
                walk.push_back(inner);
        }
    }
    return false;
}

void MeFrame::refuseCycle()
{
    // The group just read leads back to this frame, which would be drawn
    // inside itself: the entries that lead back are left out (the one that
    // closed the loop, the frames before were loaded first), as the editor
    // refuses to add one.
    LoGroupRef group(m_group);
    // The index moves on only past entries that stay. After a removal the next entry has taken the
    // same index.
    for (uint32_t e = 0; e < group->GetCount();) {
        LoEntry* entry = group->GetControl(e);
        LoControlRef control = entry ? entry->control : LoControlRef();
        auto* frame = dynamic_cast<MeFrame*>(control.Get());
        if (control.Get() != this && !(frame && me_GroupReaches(frame->GetGroup(), this))) {
            ++e;
            continue;
        }
        me_ShowMessage(m_system, "Frame would contain itself", GetNameText());
        LOG_WARNING("Group left without the frame that shows it", group->GetNameText(), control->GetNameText());
        group->RemoveControl(control.Get(), m_system);
    }
}

bool MeFrame::broadcast(MePoint point, MeEvent event, uint32_t data)
{
    LoGroupRef group(m_group);
    if (!group)
        return true;
    // Handlers may add or remove entries, so the walk runs over a copy whose references keep the
    // controls alive.
    std::vector<std::pair<LoEntry*, LoControlRef>> walk;
    for (uint32_t i = 0; i < group->GetCount(); ++i)
        if (LoEntry* child = group->GetControl(i); child && child->control)
            walk.emplace_back(child, child->control);
    for (auto& [child, control] : walk) {
        // Checked before the entry is read, because an earlier handler may have removed it.
        if (!group->HoldsEntry(child))
            continue;
        // The first control to answer false ends the round, and those after it do not get the
        // event.
        if (!me_SendEvent(m_system, child, MePoint{point.x - child->x, point.y - child->y}, event, data))
            return false;
    }
    return true;
}

bool MeFrame::HandleEvent(LoEntry* entry, MePoint point, MeEvent event, uint32_t data)
{
    if (!LoControl::HandleEvent(entry, point, event, data))
        return false;
    MeFrameDepth depth;
    if (!depth.ok())
        return true;
    switch (event.category) {
    case ME_EVENT_SHOW:
    case ME_EVENT_QUIT:
        return broadcast(point, event, data);
    case ME_EVENT_HIDE: {
        const bool answer = broadcast(point, event, data);
        // Cleared only after the children have had the event, since broadcast needs the group.
        if (m_autoClear)
            m_group.Clear();
        return answer;
    }
    default:
        return true;
    }
}

void MeFrame::SetGroup(LoGroupRef group, float timeIn, float timeOut, bool pushOld)
{
    // A group already fading in, or already settled, is left alone, so repeated calls do not
    // restart the fade.
    if (group.Get() == m_incoming.Get() && m_incoming)
        return;
    if (!m_incoming && group.Get() == m_group.Get())
        return;
    // A group that leads back to this frame would have it drawn inside
    // itself, and a save would write what the next load cuts: an action may
    // not make what a load refuses.
    if (group && me_GroupReaches(group.Get(), this)) {
        me_ShowMessage(m_system, "Frame would contain itself", GetNameText());
        return;
    }
    // A negative time would be a fade that never ends.
    timeIn = timeIn > 0.0f ? timeIn : 0.0f;
    timeOut = timeOut > 0.0f ? timeOut : 0.0f;
    LoGroupRef old = m_group;
    m_incoming = group;
    m_outgoing = old;
    // Both hooks run before m_group changes: GetGroup still gives the old group, GetIncoming the
    // new one.
    OnGroupChanging();
    OnGroupChanged();
    if (pushOld && m_stack && old)
        push(old);
    m_group = group;
    // Sent after the switch, so that it reaches the controls of the new group.
    HandleEvent(nullptr, MePoint{0.0f, 0.0f}, MeEvent{ME_EVENT_SHOW, 0}, 0);
    // A time of zero avoids the division and sets the end value, so the next Update finishes the
    // fade and calls its hook.
    if (timeIn == 0.0f) {
        m_fadeIn = 1.0f;
        m_fadeInRate = 0.0f;
    } else {
        m_fadeIn = 0.0f;
        m_fadeInRate = 1.0f / timeIn;
    }
    if (timeOut == 0.0f) {
        m_fadeOut = 0.0f;
        m_fadeOutRate = 0.0f;
    } else {
        m_fadeOut = 1.0f;
        m_fadeOutRate = 1.0f / timeOut;
    }
    rebuildStackText();
}

void MeFrame::PopGroup(float timeIn, float timeOut)
{
    if (!m_stack || m_stackCount == 0)
        return;
    LoGroupRef top = std::move(m_stack[--m_stackCount]);
    m_stack[m_stackCount].~LoGroupRef();
    // The group being left is not pushed, or the next pop would bring it straight back.
    SetGroup(std::move(top), timeIn, timeOut, false);
    // SetGroup can return early without building the text, yet the stack has become shorter.
    rebuildStackText();
}

float MeFrame::GetClientX() { return 0.0f; }
float MeFrame::GetClientY() { return 0.0f; }
float MeFrame::GetClientWidth() { return GetWidth(); }
float MeFrame::GetClientHeight() { return GetHeight(); }
void MeFrame::OnGroupChanging() {}
void MeFrame::OnFadeInDone() {}
void MeFrame::OnGroupChanged() {}
void MeFrame::OnFadeOutDone() {}

bool MeFrame::IsEntryVisible(const LoEntry* entry)
{
    if (!entry || !entry->control)
        return false;
    const float left = entry->x - m_scrollX;
    const float top = entry->y - m_scrollY;
    // With a scroll of 100, an entry at 70 that is 30 wide ends at 0 and is not visible. One that
    // starts exactly on the right or bottom edge still counts.
    return left + entry->control->GetWidth() > 0.0f && top + entry->control->GetHeight() > 0.0f &&
           left <= GetWidth() && top <= GetHeight();
}

// Moves only sideways and by the least needed, for the last highlighted child. In a frame 200 wide
// with no scroll, a child from 180 to 230 gives a scroll of 30.
void MeFrame::ScrollToHighlighted()
{
    LoGroup* group = m_group.Get();
    LoEntry* last = nullptr;
    for (uint32_t i = 0; group && i < group->GetCount(); ++i) {
        LoEntry* child = group->GetControl(i);
        if (child && child->control && child->control->GetHighlight() > 0.0f)
            last = child;
    }
    if (!last)
        return;
    const float right = last->x + last->control->GetWidth();
    if (last->x < m_scrollX)
        m_scrollX = last->x;
    else if (right > GetWidth() + m_scrollX)
        m_scrollX = right - GetWidth();
}

bool MeFrame::push(LoGroupRef group)
{
    if (m_stackCount == m_stackCapacity) {
        const uint32_t capacity = m_stackCount + 1;
        auto* stack = static_cast<LoGroupRef*>(me_Alloc(sizeof(LoGroupRef) * capacity));
        // The old block is untouched until the new one exists, so a failure leaves the stack as it
        // was.
        if (!stack)
            return false;
        for (uint32_t i = 0; i < m_stackCount; ++i) {
            new (stack + i) LoGroupRef(std::move(m_stack[i]));
            m_stack[i].~LoGroupRef();
        }
        me_Free(m_stack);
        m_stack = stack;
        m_stackCapacity = capacity;
    }
    new (m_stack + m_stackCount) LoGroupRef(std::move(group));
    ++m_stackCount;
    return true;
}

void MeFrame::EnableStack(bool on)
{
    if (on) {
        if (!m_stack) {
            // An empty stack is a block with room for one.
            m_stack = static_cast<LoGroupRef*>(me_Alloc(sizeof(LoGroupRef)));
            m_stackCapacity = m_stack ? 1 : 0;
            m_stackCount = 0;
        }
    } else {
        for (uint32_t i = 0; i < m_stackCount; ++i)
            m_stack[i].~LoGroupRef();
        me_Free(m_stack);
        m_stack = nullptr;
        m_stackCount = m_stackCapacity = 0;
    }
    rebuildStackText();
}

void MeFrame::ClearGroupStack()
{
    for (uint32_t i = 0; i < m_stackCount; ++i)
        m_stack[i].~LoGroupRef();
    // The block is kept, so HasStack stays true and PopGroup merely finds nothing to show.
    m_stackCount = 0;
    rebuildStackText();
}

void MeFrame::EnableStackText(bool on)
{
    if (!on) {
        me_Free(m_stackText);
        m_stackText = nullptr;
        return;
    }
    if (!m_stackText) {
        m_stackText = static_cast<char*>(me_Alloc(ME_STACK_TEXT_SIZE));
        // The rebuild compares against the old text, so the fresh buffer must hold a valid string
        // first.
        if (m_stackText)
            m_stackText[0] = 0;
    }
    rebuildStackText();
}

void MeFrame::rebuildStackText()
{
    if (!m_stackText)
        return;
    std::string text;
    auto add = [&text](LoGroup* group) {
        const char* description = group ? group->GetDescriptionText() : nullptr;
        if (!description || !*description)
            return;
        if (!text.empty())
            text += " | ";
        text += description;
    };
    // Oldest first and the current group last: "Main" and "Options" stacked under "Sound" give
    // "Main | Options | Sound". Groups without a description add no separator.
    for (uint32_t i = 0; i < m_stackCount; ++i)
        add(m_stack[i].Get());
    add(m_group.Get());
    // Descriptions are short: an overlong text is cut at the buffer's end.
    const size_t length = std::min(text.size(), size_t(ME_STACK_TEXT_SIZE - 1));
    // Compared before the copy overwrites the old text, so the observer is not called for an
    // unchanged short text.
    const bool changed = std::strncmp(m_stackText, text.c_str(), ME_STACK_TEXT_SIZE) != 0;
    std::memcpy(m_stackText, text.data(), length);
    m_stackText[length] = 0;
    if (changed && m_system && m_system->GetObserver())
        m_system->GetObserver()->OnStackText(this, m_stackText);
}
