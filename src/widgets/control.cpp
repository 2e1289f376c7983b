/*
 * Gives controls their default behaviour and the services that derived controls build on.
 * me_SendEvent shows an event to the observer and passes it to HandleEvent, which sorts it by
 * category and code to the virtual handlers. Hover, focus and capture are asked of the system's
 * input object each time, so no copy here can go stale; Paint turns them into a highlight level
 * and calls Draw. Save and Load must keep the same field order, and Copy and Paste reuse both
 * through the clipboard.
 */
#include "widgets/control.h"

#include "foundation/streams.h"
#include "widgets/editor_dialogs.h"
#include "widgets/frame.h"
#include "widgets/record_io.h"
#include "widgets/system.h"

#include <cmath>
#include <cstring>

ME_DEFINE_CLASS(LoControl)

enum : uint32_t {
    CONTROL_CLASS_NAME_SIZE = 64, // a stored class name this long or longer is no control's
};

// Lets a control drop the references it holds before the caller's own goes. The local hold keeps
// the object alive while ReleaseReferences runs, even if that call reaches back and clears the
// caller's reference. A null pointer or an empty reference is left alone.
void ObjectRef::ReleaseControl(MeTypedRef<LoControl>* reference)
{
    if (!reference || !reference->Get())
        return;
    MeTypedRef<LoControl> hold(*reference);
    hold->ReleaseReferences();
    reference->Clear();
}

bool me_SendEvent(MeSystem* system, LoEntry* entry, MePoint point, MeEvent event, uint32_t data)
{
    if (!entry || !entry->control)
        return false;
    // A handler may take its own control out of the group, as Close does; this reference keeps the
    // object alive until HandleEvent has returned.
    LoControlRef hold(entry->control);
    // The observer hears of the event before the handler runs, so it also sees events that the
    // handler then refuses.
    if (system && system->GetObserver())
        system->GetObserver()->OnEvent(hold.Get(), event, point);
    return hold->HandleEvent(entry, point, event, data);
}

LoControl::LoControl(MeSystem* system, float width, float height)
    : LoObject(system), m_system(system), m_width(width), m_height(height)
{
}

LoControl::~LoControl() = default;

bool LoControl::PointToLocal(const LoEntry*, MePoint*) { return false; }

LoEntry* LoControl::HitTest(MePoint point, LoEntry* entry, const MeClass* filter)
{
    // The filter is compared with the exact class: a control of a class derived from the filter is
    // not hit.
    if (!entry || (filter && filter != GetClass()))
        return nullptr;
    // Left and top edges belong to the control, right and bottom do not, so two adjoining controls
    // never both claim a point. At x 40 and 160 wide, 40 hits and 200 misses.
    if (entry->x <= point.x && point.x < entry->x + m_width && entry->y <= point.y && point.y < entry->y + m_height)
        return entry;
    return nullptr;
}

int32_t LoControl::Paint(LoEntry* entry, MePoint position, const MeClipRect& clip, FxPainter* context)
{
    // Merely touching the clip counts as outside: at x 40 and 160 wide, nothing is painted when
    // the clip begins at x 200.
    if (clip.x + clip.width <= position.x || clip.y + clip.height <= position.y ||
        position.x + m_width <= clip.x || position.y + m_height <= clip.y)
        return 0;
    // Levels are 0 for disabled, 1 for idle, between 1 and 2 while a hover fades, 2 for hovered
    // and 3 for focused. Disabled is tested first, then focus, then hover, so a focused control
    // under the pointer gets 3.
    float level = 1.0f;
    uint8_t focusing = 1;
    float fading = 0.0f;
    if (!IsEnabled())
        level = 0.0f;
    else if (IsFocused())
        level = 3.0f;
    else if (IsHovered())
        level = m_system && m_system->Input().GetHoverFade() >= 1.0f
                    ? 2.0f
                    : (m_system ? m_system->Input().GetHoverFade() : 0.0f) + 1.0f;
    else if (m_system && entry && m_system->Input().GetFadingValue(entry, &fading)) {
        // Not hovered, but the entry still has a fading value: 0.4 gives level 1.4. The cleared
        // flag tells this level apart from a hover, which may have the same number.
        level = fading + 1.0f;
        focusing = 0;
    }
    // Fade and showing are taken over from the enclosing painter, while level and focusing are
    // this control's own. Without a context the default state stands in.
    const GrPaintState outer = context ? context->GetState() : GrPaintState();
    FxPainter painter(FxObjectRef(), GrPaintState{outer.fade, level, focusing, outer.showing}, context);
    Draw(entry, position, clip, &painter);
    return 1;
}

// The caller sets *bestDistance to its search limit before the first call. Only a strictly nearer
// candidate replaces the best, so of two at equal distance the one offered first stays.
void LoControl::FocusCandidate(const LoEntry* current, MePoint from, float angle, MePoint offset,
                               LoEntry* candidate, float* bestDistance, LoEntry** best)
{
    if (!candidate || candidate == current || !IsEnabled() || !CanFocus() || !(m_width > 0.0f) ||
        !(m_height > 0.0f))
        return;
    const float cx = offset.x + candidate->x + m_width * 0.5f;
    const float cy = offset.y + candidate->y + m_height * 0.5f;
    const float dx = cx - from.x;
    // Screen y grows downwards; turning the difference round makes a quarter turn of the angle
    // point up.
    const float dy = from.y - cy;
    const float d = std::sqrt(dx * dx + dy * dy);
    // A centre exactly at the starting point has no direction, and the division below would be by
    // zero.
    if (!(d > 0.0f))
        return;
    // Cosine of the angle between the wanted direction and the line to the candidate. From (100,
    // 100) to a centre at (130, 60), dx is 30, dy 40 and d 50: going up gives 0.8, going right
    // 0.6.
    const float cosine = std::cos(angle) * dx / d + std::sin(angle) * dy / d;
    // Accepts up to 45 degrees to either side: 0.8 is about 37 degrees and passes, 0.6 about 53
    // and fails. Rounding can push the cosine just past 1, where acos gives NaN, hence the clamp.
    if (std::acos(std::fmax(-1.0f, std::fmin(1.0f, cosine))) <= 0.7853975f && d < *bestDistance) {
        *bestDistance = d;
        *best = candidate;
    }
}

// Not the scale Paint uses: there is no fade or disabled value here, and focus is 2 instead of 3.
float LoControl::GetHighlight()
{
    if (IsFocused())
        return 2.0f;
    return IsHovered() ? 1.0f : 0.0f;
}

bool LoControl::IsEnabled() { return true; }

// Compares controls, not entries, so a control placed by two entries counts as hovered at both.
bool LoControl::IsHovered()
{
    return m_system && m_system->Input().GetHovered() && m_system->Input().GetHovered()->control.Get() == this;
}

bool LoControl::IsFocused()
{
    return m_system && m_system->Input().GetFocused() && m_system->Input().GetFocused()->control.Get() == this;
}

// The input object is asked about capture without naming a control, so it counts as this one's
// only while hovered. IsHovered goes first because it also proves that m_system is not null.
bool LoControl::IsCaptured() { return IsHovered() && m_system->Input().IsCaptured(); }

bool LoControl::CanFocus() { return false; }

bool LoControl::RaisesOnPress() { return false; }

bool LoControl::HoldsKeys() { return false; }

LoControl* LoControl::KeysStartAt() { return nullptr; }
bool LoControl::OnSelectKey(LoEntry*) { return false; }
void LoControl::OnKeysArrive(LoEntry*) {}

void LoControl::Draw(LoEntry*, MePoint, const MeClipRect&, FxPainter*) {}

bool LoControl::Update(float, LoEntry*) { return true; }

void LoControl::ReservedNotify(uint32_t) {}

void LoControl::ReleaseReferences() {}

bool LoControl::Save(OutStream* stream)
{
    const MeClass* descriptor = GetClass();
    if (!descriptor || !me_WriteClassName(stream, descriptor->GetName()))
        return false;
    // Saving can change the control: an empty description is dropped, so that its record is
    // written from a null reference.
    DaStringRef* description = GetDescriptionRef();
    if (description->Get() && description->Get()->TextLength() == 0)
        description->Clear();
    DaObjectRef name(*GetNameRef());
    DaObjectRef text(*description);
    return DaObject::SaveByName(stream, &name) && DaObject::SaveByName(stream, &text) &&
           me_WriteF32(stream, m_width) && me_WriteF32(stream, m_height);
}

bool LoControl::Load(InStream* stream)
{
    uint8_t length = 0;
    if (!me_GetByte(stream, &length))
        return false;
    char name[ME_CLASS_NAME_SIZE];
    const MeClass* descriptor = GetClass();
    if (!me_ReadBytes(stream, name, length))
        return false;
    name[length] = 0;
    // The stored class must be exactly this one, because derived classes append fields of their
    // own and a record of another class would be misread.
    if (length >= CONTROL_CLASS_NAME_SIZE || !descriptor || std::strcmp(name, descriptor->GetName()) != 0) {
        me_ShowMessage(m_system, "Error loading control", GetNameText() ? GetNameText() : "");
        return false;
    }
    // A control loaded under a file's name keeps it while its body reads:
    // what the body loads by name must not find it under the stored one.
    DaObjectRef read;
    const char* loadedAs = GetNameText();
    // LoadByName stands first in the condition so that the name record is consumed even when the
    // present name is kept; otherwise the description would be read from the wrong place.
    if (DaObject::LoadByName(stream, &read, m_system) && (!loadedAs || !*loadedAs))
        *GetNameRef() = DaStringRef(ObjectRef(read));
    if (DaObject::LoadByName(stream, &read, m_system))
        *GetDescriptionRef() = DaStringRef(ObjectRef(read));
    // When the height fails to read, the width has already been replaced. A control whose Load
    // returned false is half changed and best discarded, as Paste does.
    return me_ReadF32(stream, &m_width) && me_ReadF32(stream, &m_height);
}

void LoControl::OnQuit(LoEntry*) {}
void LoControl::OnPointerIn(LoEntry*) {}
void LoControl::OnPointerOut(LoEntry*) {}
void LoControl::OnShow(LoEntry*) {}
void LoControl::OnHide(LoEntry*) {}
bool LoControl::OnPress(LoEntry*, MePoint, uint32_t) { return true; }
bool LoControl::OnRelease(LoEntry*, MePoint) { return true; }
void LoControl::OnMenuPress(LoEntry*, MePoint, uint32_t) {}
void LoControl::OnPointerMove(LoEntry*, MePoint) {}
// The false of these four defaults becomes the result of HandleEvent, which tells the sender that
// the event was not consumed.
bool LoControl::OnPressOther(uint16_t, LoEntry*, MePoint, uint32_t) { return false; }
bool LoControl::OnReleaseOther(uint16_t, LoEntry*, MePoint) { return false; }
bool LoControl::OnCharPress(uint16_t, LoEntry*, MePoint, uint32_t) { return false; }
bool LoControl::OnCharRelease(uint16_t, LoEntry*, MePoint) { return false; }

bool LoControl::HandleEvent(LoEntry* entry, MePoint point, MeEvent event, uint32_t data)
{
    switch (event.category) {
    case ME_EVENT_PRESS:
        // The comma drops the handler's own result: codes 1 and 3 count as consumed whatever
        // OnPress returns.
        if (event.code == 1)
            return OnPress(entry, point, data), true;
        // Code 2 is consumed without a handler and does not reach OnPressOther.
        if (event.code == 2)
            return true;
        if (event.code == 3)
            return OnMenuPress(entry, point, data), true;
        return OnPressOther(event.code, entry, point, data);
    // Both releases take the same path, so a handler can't tell from its arguments whether the
    // pointer was still inside.
    case ME_EVENT_RELEASE:
    case ME_EVENT_RELEASE_OUTSIDE:
        if (event.code == 1)
            return OnRelease(entry, point), true;
        if (event.code == 2)
            return true;
        if (event.code == 3)
            return OnMenuRelease(entry, point), true;
        return OnReleaseOther(event.code, entry, point);
    case ME_EVENT_CHAR_PRESS:
        return OnCharPress(event.code, entry, point, data);
    case ME_EVENT_CHAR_RELEASE:
        return OnCharRelease(event.code, entry, point);
    case ME_EVENT_POINTER_IN:
        OnPointerIn(entry);
        return true;
    case ME_EVENT_POINTER_OUT:
        OnPointerOut(entry);
        return true;
    case ME_EVENT_POINTER_MOVE:
        OnPointerMove(entry, point);
        return true;
    case ME_EVENT_SHOW:
        OnShow(entry);
        return true;
    case ME_EVENT_HIDE:
        OnHide(entry);
        return true;
    case ME_EVENT_QUIT:
        OnQuit(entry);
        return true;
    // Categories without a case, such as ME_EVENT_DISABLE or ME_EVENT_CHAR_RELEASE_OUTSIDE, count
    // as consumed.
    default:
        return true;
    }
}

// ---------------------------------------------------------------- services

bool LoControl::LoadVariable(InStream* stream, DaObjectRef* reference)
{
    return DaObject::LoadByName(stream, reference, m_system);
}

bool LoControl::SaveVariable(OutStream* stream, DaObjectRef* reference)
{
    return DaObject::SaveByName(stream, reference);
}

bool LoControl::LoadGraphical(InStream* stream, GrObjectRef* reference)
{
    return GrObject::LoadByName(stream, reference, m_system);
}

bool LoControl::SaveGraphical(OutStream* stream, GrObjectRef* reference)
{
    return GrObject::SaveByName(stream, reference);
}

bool LoControl::LoadEffects(InStream* stream, FxObjectRef* chain)
{
    return FxObject::LoadChain(stream, chain, m_system);
}

bool LoControl::SaveEffects(OutStream* stream, FxObjectRef* chain) { return FxObject::SaveChain(stream, chain); }

bool LoControl::ReadText(InStream* stream, char* buffer, uint32_t capacity)
{
    uint32_t length = 0;
    if (!buffer || capacity == 0 || !me_ReadU32(stream, &length))
        return false;
    buffer[0] = 0;
    if (length == 0)
        return true;
    if (length <= capacity - 1) {
        if (!me_ReadBytes(stream, buffer, length))
            return false;
        buffer[length] = 0;
        return true;
    }
    // Too long for the buffer: fill it, skip the rest, then let the terminator overwrite the last
    // byte read. With capacity 8 and length 10, 8 bytes are read, 2 skipped and 7 characters kept,
    // and the stream stands behind the text.
    if (!me_ReadBytes(stream, buffer, capacity) || stream->Skip(length - capacity) != 1)
        return false;
    buffer[capacity - 1] = 0;
    return true;
}

bool LoControl::WriteText(OutStream* stream, const char* text)
{
    // A null text is written as an empty one, a length of 0 with no bytes after it.
    const size_t length = text ? std::strlen(text) : 0;
    if (length > 0xFFFFFFFFu || !me_WriteU32(stream, uint32_t(length)))
        return false;
    return me_WriteBytes(stream, text, uint32_t(length));
}

void LoControl::SetHover(LoEntry* entry, bool notify)
{
    // Setting the same entry again changes nothing, so a capture in progress survives it.
    if (!m_system || entry == m_system->Input().GetHovered())
        return;
    m_system->Input().SetCapture(false);
    LoEntry* old = m_system->Input().GetHovered();
    // The old entry is told before the hover changes and the new one after it, so each handler
    // runs while its own entry is the hovered one.
    if (old && notify)
        m_system->Input().Send(old, MeEvent{ME_EVENT_POINTER_OUT, 0}, 0);
    m_system->Input().SetHover(entry, true);
    if (entry && entry->control && notify)
        m_system->Input().Send(entry, MeEvent{ME_EVENT_POINTER_IN, 0}, 0);
}

void LoControl::SetFocus(LoEntry* entry)
{
    if (m_system)
        m_system->Input().SetFocus(entry);
}

void LoControl::CapturePointer()
{
    if (m_system)
        m_system->Input().SetCapture(true);
}

void LoControl::ReleasePointer()
{
    if (m_system)
        m_system->Input().SetCapture(false);
}

void LoControl::RefreshPointer()
{
    if (m_system)
        m_system->Input().RefreshHover();
}

LoEntry* LoControl::AddToActiveFrame(LoControl* control, float x, float y, bool onTop)
{
    LoGroup* group = m_system ? m_system->GetActiveGroup() : nullptr;
    if (!group || !control)
        return nullptr;
    // Exactly -1 means centred on that axis alone, so it can't be used as a real position.
    if (x == -1.0f)
        x = m_system->GetCentreX(control->GetWidth());
    if (y == -1.0f)
        y = m_system->GetCentreY(control->GetHeight());
    return onTop ? group->AddControl(control, x, y) : group->AppendControl(control, x, y);
}

bool LoControl::Close()
{
    LoGroup* group = m_system ? m_system->GetActiveGroup() : nullptr;
    if (!group)
        return false;
    // Removal may drop the last other reference to this control; self carries it through
    // ReleaseControl. After that the object may be gone, so no member is touched below, and a
    // caller needs its own reference to go on using it.
    LoControlRef self(this);
    group->RemoveControl(this, m_system);
    ObjectRef::ReleaseControl(&self);
    return true;
}

bool LoControl::DrawRect(const MeClipRect& rect, const MeClipRect& clip, float grey, float alpha)
{
    if (!m_system)
        return false;
    const float left = std::fmax(rect.x, clip.x);
    const float top = std::fmax(rect.y, clip.y);
    const float right = std::fmin(rect.x + rect.width, clip.x + clip.width);
    const float bottom = std::fmin(rect.y + rect.height, clip.y + clip.height);
    // Nothing visible is a success, not a failure. A rectangle at x 10, 50 wide, under a clip
    // starting at x 30 keeps left 30 and right 60, a width of 30.
    if (right <= left || bottom <= top)
        return true;
    MeRectRecord record;
    record.left = left;
    record.top = top;
    record.width = right - left;
    record.height = bottom - top;
    record.colour[0] = record.colour[1] = record.colour[2] = grey;
    record.colour[3] = alpha;
    record.flags = 1;
    return m_system->Device().DeviceDrawRect(&record);
}

int32_t LoControl::DrawGraphical(GrObjectRef graphical, const MeClipRect& rect, const float colour[4],
                                 const MeClipRect& clip, FxPainter* painter)
{
    if (!graphical)
        return 0;
    GrPaintRecord record;
    record.rect[0] = rect.x;
    record.rect[1] = rect.y;
    record.rect[2] = rect.width;
    record.rect[3] = rect.height;
    // Unlike DrawRect, nothing is cut here: the whole rectangle and the clip travel side by side
    // in the record.
    record.area[0] = clip.x;
    record.area[1] = clip.y;
    record.area[2] = clip.width;
    record.area[3] = clip.height;
    for (int i = 0; i < 4; ++i)
        record.colour[i] = colour[i];
    record.scale = 1;
    record.align = 0;
    return graphical->Paint(m_system, &record, painter) ? 1 : 0;
}

// ---------------------------------------------------------------- edit commands

void LoControl::Copy()
{
    if (!m_system)
        return;
    // The whole record: a clipboard of fixed size would cut a large control.
    BufferWriter out;
    const MeClass* descriptor = GetClass();
    // The class name goes in twice, here and again within Save. Paste needs the first to create
    // the object, and Load checks the second.
    if (!descriptor || !me_WriteClassName(&out, descriptor->GetName()) || !Save(&out))
        return;
    // Replaced only after everything was written, so a failed copy leaves the former clipboard in
    // place.
    m_system->GetEditState().clipboard = out.Take();
}

LoControlRef LoControl::Paste(float x, float y)
{
    if (!m_system || m_system->GetEditState().clipboard.empty())
        return LoControlRef();
    const std::vector<uint8_t>& clip = m_system->GetEditState().clipboard;
    MemReader in(clip.data(), uint32_t(clip.size()));
    char className[ME_CLASS_NAME_SIZE];
    uint8_t length = 0;
    if (!me_ReadClassName(&in, className, &length))
        return LoControlRef();
    MeClass* descriptor = MeClass::Find(className, ME_KIND_WIDGET);
    if (!descriptor)
        return LoControlRef();
    ObjectRef made;
    descriptor->Create(&made, m_system);
    LoControlRef control(std::move(made));
    if (!control || !control->Load(&in))
        return LoControlRef();
    // Load may have brought in the original's name, so the fresh one has to be set after it and
    // before the control is registered.
    control->SetName(m_system, m_system->Objects().MakeDefaultName());
    m_system->Objects().AddControl(control);
    // Into the innermost frame under the point, in its own coordinates.
    LoEntry* root = m_system->GetFirstEntry();
    MeFrame* frame = root->control ? dynamic_cast<MeFrame*>(root->control.Get()) : nullptr;
    MePoint point{x - root->x, y - root->y};
    for (uint32_t depth = 0; frame && depth < ME_MAX_FRAME_DEPTH; ++depth) {
        // A frame's children are placed in scrolled coordinates. The point (200, 150) with a
        // scroll of (0, 30) becomes (200, 180), and within an inner frame at (100, 100) it becomes
        // (100, 80).
        point.x += frame->GetScroll().x;
        point.y += frame->GetScroll().y;
        LoGroup* group = frame->GetGroup();
        MeFrame* inner = nullptr;
        for (uint32_t i = 0; group && i < group->GetCount() && !inner; ++i) {
            LoEntry* entry = group->GetControl(i);
            auto* candidate = entry ? dynamic_cast<MeFrame*>(entry->control.Get()) : nullptr;
            // The qualified call tests the frame's own rectangle; the virtual one could answer
            // with a child's entry. The first frame hit in group order is taken.
            if (candidate && candidate->LoControl::HitTest(point, entry, nullptr)) {
                inner = candidate;
                point.x -= entry->x;
                point.y -= entry->y;
            }
        }
        if (!inner)
            break;
        frame = inner;
    }
    // Without a frame to take it, the control is still registered and returned, only not placed.
    if (frame && frame->GetGroup())
        frame->GetGroup()->AppendControl(control.Get(), point.x, point.y);
    return control;
}

void LoControl::EditName()
{
    me_EdTextDialog(m_system, DaObjectRef(*GetNameRef()), "Control Name");
}

bool LoControl::SaveToFile()
{
    const char* name = GetNameText();
    const bool ok =
        m_system && m_system->Objects().SaveNamed(name, "control", [this](OutStream* out) { return Save(out); });
    if (!ok)
        me_ShowMessage(m_system, "Could not save control", name ? name : "");
    return ok;
}
