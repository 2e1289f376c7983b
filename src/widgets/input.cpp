#include "widgets/input.h"

#include "widgets/action.h"
#include "widgets/button.h"
#include "widgets/dialog.h"
#include "widgets/edit_box.h"
#include "widgets/frame.h"
#include "widgets/popup_menu.h"
#include "widgets/system.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Shown, enabled and able to take the focus: a control the keys reach.
bool takesKeys(LoControl* control);
} // namespace

MeInput::MeInput(MeSystem& system, float width, float height)
    : m_system(system), m_activeEntry(*system.GetActiveEntry()), m_firstEntry(*system.GetFirstEntry()),
      m_pointerX(width * 0.5f), m_pointerY(height * 0.5f)
{
}

void MeInput::Step(float dt)
{
    if (m_velocityX != 0.0f || m_velocityY != 0.0f) {
        m_pointerX += m_velocityX * dt;
        m_pointerY += m_velocityY * dt;
        RefreshHover();
    }
    settleHover();
}

void MeInput::settleHover()
{
    const std::vector<MeKeyTarget> targets = KeyTargets();
    LoEntry* start = startAmong(targets);
    const bool changed = m_reopened || start != m_lastStart;
    m_lastStart = start;
    m_reopened = 0;
    if (changed)
        rememberLeft(targets);
    takeHover(targets, start, changed);
    // What the player is on as this update ends: the control left when the
    // next one finds the screen changed (a hover given between the two, by
    // the pointer resting where a page's button was, is no choice of his).
    if (std::any_of(targets.begin(), targets.end(), [this](const MeKeyTarget& t) { return t.entry == m_hovered; }))
        m_lastOn = m_hovered;
}

void MeInput::takeHover(const std::vector<MeKeyTarget>& targets, LoEntry* start, bool changed)
{
    // A screen on its way out takes no new hover.
    if (!start || m_capture || m_focused || !(m_keysLead || changed) || m_system.IsQuitting())
        return;
    auto reached = [&targets](const LoEntry* entry) {
        return entry && std::any_of(targets.begin(), targets.end(),
                                    [entry](const MeKeyTarget& t) { return t.entry == entry; });
    };
    if (reached(m_hovered))
        return;
    // The player's pointer resting on a control picks it; where the keys
    // lead, the pointer lies where they left it, and they start anew.
    LoEntry* under = m_keysLead ? nullptr : GetControlAt(m_pointerX, m_pointerY);
    if (reached(under)) {
        hoverInPlace(under);
        return;
    }
    // The keys go back where they left; a player on the pointer finds what
    // lies under it, else where the screen starts, as before.
    LoEntry* back = changed && m_keysLead ? recall(targets) : nullptr;
    hoverInPlace(back ? back : start);
}

void MeInput::rememberLeft(const std::vector<MeKeyTarget>& targets)
{
    const LoEntry* left = m_lastOn;
    if (!left || std::any_of(targets.begin(), targets.end(), [left](const MeKeyTarget& t) { return t.entry == left; }))
        return;
    std::erase(m_left, left);
    // Deep enough for a page within a page within a page and a question
    // over it; the oldest goes first.
    constexpr size_t kRemembered = 8;
    if (m_left.size() >= kRemembered)
        m_left.erase(m_left.begin());
    m_left.push_back(left);
}

LoEntry* MeInput::recall(const std::vector<MeKeyTarget>& targets)
{
    for (size_t i = m_left.size(); i-- > 0;)
        for (const MeKeyTarget& t : targets)
            if (t.entry == m_left[i]) {
                m_left.erase(m_left.begin() + long(i), m_left.end());
                return t.entry;
            }
    return nullptr;
}

void MeInput::hoverInPlace(LoEntry* entry)
{
    if (entry == m_hovered)
        return;
    LoEntry* old = m_hovered;
    SetHover(entry, true);
    m_hoverInPlace = 1;
    if (old)
        Send(old, MeEvent{ME_EVENT_POINTER_OUT, 0}, 0);
    Send(m_hovered, MeEvent{ME_EVENT_POINTER_IN, 0}, 0);
}

void MeInput::StepFades(float dt)
{
    for (size_t i = 0; i < m_fading.size();) {
        Fading& fading = m_fading[i];
        fading.value = m_focusOut == 0.0f ? 0.0f : fading.value - dt / m_focusOut;
        if (fading.value <= 0.0f)
            m_fading.erase(m_fading.begin() + long(i));
        else
            ++i;
    }
    if (m_hoverFade < 1.0f && m_focusIn != 0.0f)
        m_hoverFade = std::min(1.0f, m_hoverFade + dt / m_focusIn);
}

void MeInput::clear()
{
    m_lastOn = nullptr;
    m_left.clear();
    m_hovered = m_focused = nullptr;
    m_hoverInPlace = 0;
    m_fading.clear();
}

// ---------------------------------------------------------------- pointer, keys and characters

bool MeInput::Send(LoEntry* entry, MeEvent event, uint32_t extra)
{
    if (!entry || !entry->control)
        return false;
    float x = 0.0f, y = 0.0f;
    if (!GetControlOrigin(entry, &x, &y))
        return false;
    return me_SendEvent(&m_system, entry, MePoint{m_pointerX - x, m_pointerY - y}, event, extra);
}

void MeInput::MovePointer(float x, float y)
{
    if (x == m_pointerX && y == m_pointerY)
        return;
    m_pointerX = x;
    m_pointerY = y;
    m_pointerMoved = 1;
    m_pointerShown = 1;
    m_keysLead = 0;
    m_hoverInPlace = 0;
    RefreshHover();
}

void MeInput::PointerButtonPress(uint32_t count)
{
    // The pointer's own button presses what lies under it, wherever the
    // keys last left the hover.
    if (m_keysLead) {
        m_keysLead = 0;
        m_hoverInPlace = 0;
        RefreshHover();
    }
    PointerPress(count);
}

void MeInput::PlacePointer(float x, float y)
{
    m_pointerX = x;
    m_pointerY = y;
    m_reopened = 1;
    m_hoverInPlace = 0;
    RefreshHover();
}

void MeInput::raisePressed()
{
    LoGroup* group = m_system.GetActiveGroup();
    if (!group)
        return;
    for (uint32_t i = 0; i < group->GetCount(); ++i) {
        LoEntry* entry = group->GetControl(i);
        if (!entry || !entry->control)
            continue;
        LoControl* control = entry->control.Get();
        if (m_pointerX >= entry->x && m_pointerX < entry->x + control->GetWidth() && m_pointerY >= entry->y &&
            m_pointerY < entry->y + control->GetHeight()) {
            if (control->RaisesOnPress())
                group->MoveToFront(entry);
            return;
        }
    }
}

void MeInput::PointerPress(uint32_t button)
{
    if (button <= 1) {
        if (!m_capture)
            raisePressed();
        m_focused = m_hovered;
        // A control pressed is the one left if the press changes the page,
        // though no update has seen it hovered (a click as the pointer came).
        if (m_hovered && takesKeys(m_hovered->control.Get()))
            m_lastOn = m_hovered;
    }
    if (m_focused)
        Send(m_focused, MeEvent{ME_EVENT_PRESS, 1}, button);
    RefreshHover();
}

void MeInput::PointerOntoKeysHover()
{
    if (m_hovered && !m_capture && GetControlAt(m_pointerX, m_pointerY) != m_hovered && HoverIsKeyTarget())
        HoverWithKeys(m_hovered);
}

void MeInput::SelectPress(uint32_t count)
{
    // Where the pointer leads and rests on the control, the select is its
    // click (a menu may take the pointer's button as the select key too).
    const bool pointerOnIt = !m_keysLead && GetControlAt(m_pointerX, m_pointerY) == m_hovered;
    if (m_hovered && m_hovered->control && !m_capture && !m_focused && !pointerOnIt && HoverIsKeyTarget()) {
        m_lastOn = m_hovered;
        LoControlRef hold(m_hovered->control);
        if (hold->OnSelectKey(m_hovered))
            return;
    }
    PointerOntoKeysHover();
    PointerPress(count);
}

void MeInput::PointerRelease()
{
    if (LoEntry* focused = m_focused) {
        m_focused = nullptr;
        Send(focused, MeEvent{focused == m_hovered ? ME_EVENT_RELEASE : ME_EVENT_RELEASE_OUTSIDE, 1}, 0);
    }
    RefreshHover();
}

void MeInput::PressKey(uint16_t code)
{
    // The menu key is the pointer's second button, which opens the editor's
    // menu over what lies under the pointer: it leaves the lead where it was.
    if (code != ME_KEY_MENU)
        m_keysLead = 1;
    // Escape ends the typing of a text being edited; anything else that
    // holds the pointer (a popup menu, a drag) lets it step back.
    const bool typing = m_capture && m_hovered && dynamic_cast<MeEditBox*>(m_hovered->control.Get());
    if (code == ME_KEY_BACK && !typing) {
        Back();
        return;
    }
    const bool direction = code >= ME_KEY_LEFT && code <= ME_KEY_DOWN;
    const bool consumed = m_hovered && Send(m_hovered, MeEvent{ME_EVENT_PRESS, code}, 0);
    if (consumed || !direction)
        return;
    m_pointerMoved = 0;
    // The directions' angles, from ME_KEY_LEFT on.
    static const float angles[] = {3.14159f, 1.570795f, 0.0f, 4.712385f};
    if (m_capture || HoverIsKeyTarget()) {
        // With nothing that way, the keys' control stays, and the pointer
        // goes onto it when a screen opened with it hovered elsewhere: a
        // click then lands where the keys show.
        if (!Navigate(angles[code - ME_KEY_LEFT]))
            PointerOntoKeysHover();
        return;
    }
    // Nothing to go on from (the pointer off every control): the first
    // control, not whichever lies nearest that way from the pointer.
    FocusFirst();
}

void MeInput::GameKeyPressed(bool opened)
{
    m_keysLead = 1;
    m_pointerMoved = 0;
    if (!opened)
        return;
    const std::vector<MeKeyTarget> targets = KeyTargets();
    std::erase_if(m_left, [&targets](const LoEntry* left) {
        return std::any_of(targets.begin(), targets.end(), [left](const MeKeyTarget& t) { return t.entry == left; });
    });
    // The row lit when the key last closed the menu is lit still (hidden,
    // nothing took it since): opened again, the menu would show it for
    // Enter to press (Retire, the race lost). It starts at its first choice.
    if (LoEntry* start = startAmong(targets); start && !m_capture && !m_focused)
        hoverInPlace(start);
}

namespace {

bool takesKeys(LoControl* control)
{
    return control && control->CanFocus() && control->IsEnabled() && control->GetWidth() > 0.0f &&
           control->GetHeight() > 0.0f;
}

// The controls that can take the focus under a root, as shown: through
// every frame's current group, placed and scrolled as they are drawn.
void collectKeyTargets(LoEntry* entry, MePoint origin, std::vector<MeKeyTarget>* out)
{
    LoControl* control = entry ? entry->control.Get() : nullptr;
    if (!control)
        return;
    if (takesKeys(control)) {
        out->push_back(MeKeyTarget{entry, origin.x, origin.y});
        return;
    }
    auto* frame = dynamic_cast<MeFrame*>(control);
    LoGroup* group = frame && frame->ShowsGroup() ? frame->GetGroup() : nullptr;
    MeFrameDepth depth;
    if (!group || !depth.ok())
        return;
    const MePoint scroll = frame->GetScroll();
    for (uint32_t i = 0; i < group->GetCount(); ++i) {
        LoEntry* child = group->GetControl(i);
        if (child && frame->IsEntryVisible(child))
            collectKeyTargets(child, MePoint{origin.x + child->x - scroll.x, origin.y + child->y - scroll.y}, out);
    }
}

// The front-most shown control under an entry (at origin on the screen)
// that holds the keys, with its origin; null when none does.
LoEntry* keyHolderUnder(LoEntry* entry, MePoint origin, MePoint* at)
{
    LoControl* control = entry ? entry->control.Get() : nullptr;
    if (!control)
        return nullptr;
    if (control->HoldsKeys()) {
        *at = origin;
        return entry;
    }
    auto* frame = dynamic_cast<MeFrame*>(control);
    LoGroup* group = frame && frame->ShowsGroup() ? frame->GetGroup() : nullptr;
    MeFrameDepth depth;
    if (!group || !depth.ok())
        return nullptr;
    const MePoint scroll = frame->GetScroll();
    // The group's first entries lie in front.
    for (uint32_t i = 0; i < group->GetCount(); ++i) {
        LoEntry* child = group->GetControl(i);
        if (child && frame->IsEntryVisible(child))
            if (LoEntry* found =
                    keyHolderUnder(child, MePoint{origin.x + child->x - scroll.x, origin.y + child->y - scroll.y}, at))
                return found;
    }
    return nullptr;
}

// The deepest shown frame under a control whose stack holds a page to go
// back to; level counts the frames above.
void deepestWithPageBehind(LoControl* control, uint32_t level, MeFrame** deepest, uint32_t* deepestLevel)
{
    auto* frame = dynamic_cast<MeFrame*>(control);
    MeFrameDepth depth;
    if (!frame || !frame->ShowsGroup() || !depth.ok())
        return;
    if (frame->GetStackCount() > 0 && (!*deepest || level > *deepestLevel)) {
        *deepest = frame;
        *deepestLevel = level;
    }
    if (LoGroup* group = frame->GetGroup())
        for (uint32_t i = 0; i < group->GetCount(); ++i)
            if (LoEntry* child = group->GetControl(i); child && child->control)
                deepestWithPageBehind(child->control.Get(), level + 1, deepest, deepestLevel);
}

// The page's own Back: a shown, enabled button on the page that a frame
// shows whose actions step that frame back along its stack.
LoEntry* backButtonOf(MeFrame* frame)
{
    LoGroup* page = frame->GetGroup();
    if (!page)
        return nullptr;
    std::vector<MeKeyTarget> targets;
    for (uint32_t i = 0; i < page->GetCount(); ++i)
        if (LoEntry* child = page->GetControl(i); child && frame->IsEntryVisible(child))
            collectKeyTargets(child, MePoint{0.0f, 0.0f}, &targets);
    for (const MeKeyTarget& target : targets) {
        auto* button = dynamic_cast<MeButton*>(target.entry->control.Get());
        if (!button)
            continue;
        for (AcObject* action = button->GetActionsRef()->Get(); action; action = action->GetNextRef()->Get()) {
            auto* setGroup = dynamic_cast<AcSetGroup*>(action);
            if (setGroup && setGroup->StepsBack(frame))
                return target.entry;
        }
    }
    return nullptr;
}

} // namespace

LoEntry* MeInput::keyRoot(MePoint* origin, MePoint* offset)
{
    *origin = MePoint{m_firstEntry.x, m_firstEntry.y};
    LoEntry* root = &m_firstEntry;
    MePoint at{};
    if (LoEntry* holder = keyHolderUnder(&m_firstEntry, *origin, &at)) {
        root = holder;
        *origin = at;
    }
    *offset = MePoint{origin->x - root->x, origin->y - root->y};
    return root;
}

bool MeInput::HoverIsKeyTarget()
{
    if (!m_hovered)
        return false;
    std::vector<MeKeyTarget> targets;
    collectKeyTargets(&m_activeEntry, MePoint{m_activeEntry.x, m_activeEntry.y}, &targets);
    MePoint origin{}, offset{};
    if (m_active)
        if (LoEntry* root = keyRoot(&origin, &offset))
            collectKeyTargets(root, origin, &targets);
    return std::any_of(targets.begin(), targets.end(), [this](const MeKeyTarget& t) { return t.entry == m_hovered; });
}

std::vector<MeKeyTarget> MeInput::KeyTargets()
{
    std::vector<MeKeyTarget> targets;
    collectKeyTargets(&m_activeEntry, MePoint{m_activeEntry.x, m_activeEntry.y}, &targets);
    MePoint origin{}, offset{};
    if (targets.empty() && m_active)
        if (LoEntry* root = keyRoot(&origin, &offset))
            collectKeyTargets(root, origin, &targets);
    return targets;
}

LoEntry* MeInput::startAmong(const std::vector<MeKeyTarget>& targets)
{
    if (targets.empty())
        return nullptr;
    auto reached = [&targets](LoControl* start) -> LoEntry* {
        for (const MeKeyTarget& t : targets)
            if (start && t.entry->control.Get() == start)
                return t.entry;
        return nullptr;
    };
    auto named = [&reached](LoControl* layer) { return reached(layer ? layer->KeysStartAt() : nullptr); };
    // The front-most dialog first, then the layer that holds the keys.
    if (LoGroup* group = m_system.GetActiveGroup())
        for (uint32_t i = 0; i < group->GetCount(); ++i)
            if (LoEntry* entry = group->GetControl(i))
                if (LoEntry* found = named(entry->control.Get()))
                    return found;
    MePoint origin{}, offset{};
    if (m_active)
        if (LoEntry* root = keyRoot(&origin, &offset))
            if (LoEntry* found = named(root->control.Get()))
                return found;
    if (LoEntry* found = reached(m_system.KeysStartAt()))
        return found;
    return std::min_element(targets.begin(), targets.end(),
                            [](const MeKeyTarget& a, const MeKeyTarget& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; })
        ->entry;
}

LoEntry* MeInput::KeyStart() { return startAmong(KeyTargets()); }

bool MeInput::FocusFirst()
{
    LoEntry* start = KeyStart();
    return start && HoverWithKeys(start);
}

bool MeInput::FocusBelow()
{
    float x = 0.0f, y = 0.0f;
    if (!m_hovered || !m_hovered->control || !GetControlOrigin(m_hovered, &x, &y))
        return false;
    const float bottom = y + m_hovered->control->GetHeight();
    const std::vector<MeKeyTarget> targets = KeyTargets();
    const MeKeyTarget* first = nullptr;
    for (const MeKeyTarget& t : targets)
        if (t.y >= bottom && (!first || t.y < first->y || (t.y == first->y && t.x < first->x)))
            first = &t;
    return first && HoverWithKeys(first->entry);
}

bool MeInput::HoverWithKeys(LoEntry* entry)
{
    float x = 0.0f, y = 0.0f;
    if (!entry || !entry->control || !GetControlOrigin(entry, &x, &y))
        return false;
    x += entry->control->GetWidth() * 0.5f;
    y += entry->control->GetHeight() * 0.5f;
    float outX = x, outY = y;
    m_system.Device().DeviceSetPointerPosition(x, y, &outX, &outY);
    m_pointerX = outX;
    m_pointerY = outY;
    m_pointerMoved = 0;
    if (entry != m_hovered) {
        LoEntry* old = m_hovered;
        SetHover(entry, true);
        if (old)
            Send(old, MeEvent{ME_EVENT_POINTER_OUT, 0}, 0);
        Send(m_hovered, MeEvent{ME_EVENT_POINTER_IN, 0}, 0);
    }
    return true;
}

bool MeInput::Back()
{
    // The front-most open dialog or popup menu of the active frame.
    if (LoGroup* group = m_system.GetActiveGroup()) {
        for (uint32_t i = 0; i < group->GetCount(); ++i) {
            LoEntry* entry = group->GetControl(i);
            LoControl* control = entry ? entry->control.Get() : nullptr;
            if (auto* dialog = dynamic_cast<MeDialog*>(control)) {
                LoControlRef hold(dialog);
                dialog->Cancel();
                return true;
            }
            if (auto* menu = dynamic_cast<MePopupMenu*>(control)) {
                LoControlRef hold(menu);
                menu->Close();
                return true;
            }
        }
    }
    // The deepest shown frame with a page behind it.
    MeFrame* deepest = nullptr;
    uint32_t deepestLevel = 0;
    if (m_active && m_firstEntry.control)
        deepestWithPageBehind(m_firstEntry.control.Get(), 0, &deepest, &deepestLevel);
    if (deepest) {
        LoControlRef hold(deepest);
        // Escape presses the page's Back, so that all it does is done (a
        // setting kept on the way out); a page without one just goes back.
        if (LoEntry* back = backButtonOf(deepest)) {
            LoControlRef pressed(back->control);
            Send(back, MeEvent{ME_EVENT_PRESS, 1}, 1);
            Send(back, MeEvent{ME_EVENT_RELEASE, 1}, 0);
        } else {
            deepest->PopGroup(AcSetGroup::kStandardTime, AcSetGroup::kStandardTime);
        }
        return true;
    }
    return m_system.BackAtTop();
}

void MeInput::ReleaseKey(uint16_t code)
{
    if (m_hovered)
        Send(m_hovered, MeEvent{ME_EVENT_RELEASE, code}, 0);
}

void MeInput::CharPress(uint16_t character)
{
    if (m_hovered)
        Send(m_hovered, MeEvent{ME_EVENT_CHAR_PRESS, character}, 0);
}

void MeInput::CharRelease(uint16_t character)
{
    if (m_hovered)
        Send(m_hovered, MeEvent{ME_EVENT_CHAR_RELEASE, character}, 0);
}

void MeInput::SetActive(bool active)
{
    m_active = active ? 1 : 0;
    if (!active) {
        m_focused = m_hovered = nullptr;
        m_hoverInPlace = 0;
    }
    RefreshHover();
    // Taken up again while the keys lead (a dialog answered by Enter): the
    // keys' hover comes back at once, where the pointer's would have.
    if (active && m_keysLead)
        settleHover();
}

// ---------------------------------------------------------------- geometry and hover

bool MeInput::GetControlOrigin(const LoEntry* entry, float* x, float* y)
{
    if (!entry)
        return false;
    if (entry == &m_firstEntry || entry == &m_activeEntry) {
        *x = entry->x;
        *y = entry->y;
        return true;
    }
    for (LoEntry* root : {&m_activeEntry, &m_firstEntry}) {
        if (root == &m_firstEntry && !m_active)
            break;
        if (!root->control)
            continue;
        MePoint point{root->x, root->y};
        if (root->control->PointToLocal(entry, &point)) {
            *x = point.x;
            *y = point.y;
            return true;
        }
    }
    return false;
}

LoEntry* MeInput::GetControlAt(float x, float y)
{
    if (LoControl* active = m_activeEntry.control.Get()) {
        // The active frame itself takes no hit: what lies under it must stay
        // reachable.
        LoEntry* hit = active->HitTest(MePoint{x, y}, &m_activeEntry, nullptr);
        if (hit && hit != &m_activeEntry)
            return hit;
    }
    if (m_active && m_firstEntry.control)
        return m_firstEntry.control->HitTest(MePoint{x, y}, &m_firstEntry, nullptr);
    return nullptr;
}

void MeInput::RefreshHover()
{
    LoEntry* under = GetControlAt(m_pointerX, m_pointerY);
    if (!m_focused) {
        // A hover given where the pointer is not stays until the pointer
        // moves; so does the keys' hover: a pointer left resting since the
        // last key (a page opened under it by Enter) takes nothing.
        if (!m_capture && under != m_hovered && !m_hoverInPlace && !m_keysLead) {
            LoEntry* old = m_hovered;
            SetHover(under, true);
            if (old)
                Send(old, MeEvent{ME_EVENT_POINTER_OUT, 0}, 0);
            if (m_hovered)
                Send(m_hovered, MeEvent{ME_EVENT_POINTER_IN, 0}, 0);
        }
        if (m_hovered)
            Send(m_hovered, MeEvent{ME_EVENT_POINTER_MOVE, 0}, 0);
        return;
    }
    if (!m_capture) {
        if (m_focused == m_hovered && under != m_focused) {
            SetHover(nullptr, true);
            Send(m_focused, MeEvent{ME_EVENT_POINTER_OUT, 0}, 0);
        } else if (m_focused != m_hovered && under == m_focused) {
            SetHover(m_focused, true);
            Send(m_focused, MeEvent{ME_EVENT_POINTER_IN, 0}, 0);
        }
    }
    if (m_focused)
        Send(m_focused, MeEvent{ME_EVENT_POINTER_MOVE, 0}, 0);
}

void MeInput::SetHover(LoEntry* entry, bool remember)
{
    if (m_hovered && m_focusOut != 0.0f && remember)
        m_fading.push_back(Fading{m_hovered, m_hoverFade});
    m_hoverFade = 0.0f;
    m_hovered = entry;
    m_hoverInPlace = 0;
    if (entry && entry->control && m_keysLead) {
        LoControlRef hold(entry->control);
        hold->OnKeysArrive(entry);
    }
    for (size_t i = 0; i < m_fading.size(); ++i)
        if (m_fading[i].entry == entry) {
            m_hoverFade = m_fading[i].value;
            m_fading.erase(m_fading.begin() + long(i));
            break;
        }
}

bool MeInput::Navigate(float angle)
{
    float best = 1000000.0f;
    LoEntry* candidate = nullptr;
    // From the hovered control's centre: the pointer may lie elsewhere (a
    // screen taken up again after a race keeps the pointer where it was).
    MePoint from{m_pointerX, m_pointerY};
    float x = 0.0f, y = 0.0f;
    if (HoverIsKeyTarget() && GetControlOrigin(m_hovered, &x, &y))
        from = MePoint{x + m_hovered->control->GetWidth() * 0.5f, y + m_hovered->control->GetHeight() * 0.5f};
    // An open dialog keeps the keys to itself.
    std::vector<MeKeyTarget> inFront;
    collectKeyTargets(&m_activeEntry, MePoint{m_activeEntry.x, m_activeEntry.y}, &inFront);
    if (m_activeEntry.control)
        m_activeEntry.control->FocusCandidate(m_hovered, from, angle, MePoint{0.0f, 0.0f}, &m_activeEntry, &best,
                                              &candidate);
    // Below the active frame, a layer that holds the keys keeps them too.
    MePoint origin{}, offset{};
    LoEntry* root = keyRoot(&origin, &offset);
    const bool below = m_active && inFront.empty();
    if (below && root->control)
        root->control->FocusCandidate(m_hovered, from, angle, offset, root, &best, &candidate);
    // Nothing within 45 degrees: the nearest control anywhere on that side,
    // so that the keys never stop short of a control that lies that way.
    if (!candidate) {
        std::vector<MeKeyTarget> all = inFront;
        if (below)
            collectKeyTargets(root, origin, &all);
        for (const MeKeyTarget& t : all) {
            LoControl* c = t.entry->control.Get();
            const float dx = t.x + c->GetWidth() * 0.5f - from.x, dy = from.y - (t.y + c->GetHeight() * 0.5f);
            const float d = std::sqrt(dx * dx + dy * dy);
            if (t.entry != m_hovered && std::cos(angle) * dx + std::sin(angle) * dy > 0.5f && d < best) {
                best = d;
                candidate = t.entry;
            }
        }
    }
    if (!candidate || !GetControlOrigin(candidate, &x, &y))
        return false;
    x += candidate->control->GetWidth() * 0.5f;
    y += candidate->control->GetHeight() * 0.5f;
    float outX = x, outY = y;
    m_system.Device().DeviceSetPointerPosition(x, y, &outX, &outY);
    m_pointerX = outX;
    m_pointerY = outY;
    SetHover(candidate, true);
    return true;
}

void MeInput::ForgetEntry(const LoEntry* entry)
{
    if (!entry)
        return;
    if (m_hovered == entry) {
        m_capture = 0;
        SetHover(nullptr, false);
    }
    if (m_focused == entry)
        m_focused = nullptr;
    if (m_lastOn == entry)
        m_lastOn = nullptr;
    std::erase(m_left, entry);
    for (size_t i = 0; i < m_fading.size();)
        if (m_fading[i].entry == entry)
            m_fading.erase(m_fading.begin() + long(i));
        else
            ++i;
}

bool MeInput::GetFadingValue(const LoEntry* entry, float* value) const
{
    for (const Fading& fading : m_fading)
        if (fading.entry == entry) {
            *value = fading.value;
            return true;
        }
    return false;
}
