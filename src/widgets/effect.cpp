#include "widgets/effect.h"

#include "widgets/data_object.h"
#include "widgets/palette.h"
#include "widgets/record_io.h"
#include "widgets/system.h"

#include <cstring>
#include <string>
#include <vector>

ME_DEFINE_CLASS(FxObject)
ME_DEFINE_CLASS(FxPaint)

GrPainter::~GrPainter() = default;

void ObjectRef::ReleaseEffect(MeTypedRef<FxObject>* reference)
{
    if (!reference || !reference->Get())
        return;
    MeTypedRef<FxObject> hold(*reference);
    hold->ReleaseReferences();
    reference->Clear();
}

FxObject::FxObject(MeSystem*, FxObjectRef next) : m_next(std::move(next)) {}

FxObject::~FxObject()
{
    // A long chain is taken apart from here on, one link at a time, so that
    // the destructors do not nest along its length.
    FxObjectRef rest = std::move(m_next);
    while (rest && rest->GetCount() == 1) {
        FxObjectRef after = std::move(rest->m_next);
        rest = std::move(after);
    }
}

uint32_t FxObject::ComputePaintModes(const GrPaintState& state)
{
    uint32_t modes = 0;
    if (state.fade < 1.0f)
        modes = state.showing > 0 ? FX_MODE_NORMAL_IN : FX_MODE_NORMAL_OUT;
    if (state.level == 1.0f)
        modes |= FX_MODE_NORMAL;
    else if (state.level < 2.0f)
        modes |= state.focusing ? FX_MODE_FOCUS_IN : FX_MODE_FOCUS_OUT;
    else if (state.level == 2.0f)
        modes |= FX_MODE_FOCUS;
    else if (state.level == 3.0f)
        modes |= FX_MODE_PRESSED;
    else if (state.level == 4.0f)
        modes |= FX_MODE_PRESSED_LOCKED;
    else
        modes |= FX_MODE_HIGH;
    return modes;
}

uint32_t FxObject::NextPaintMode(const GrPaintState& state, uint32_t* remaining, float* value) const
{
    static const uint32_t order[] = {FX_MODE_NORMAL,  FX_MODE_FOCUS_IN,       FX_MODE_FOCUS_OUT, FX_MODE_FOCUS,
                                     FX_MODE_PRESSED, FX_MODE_PRESSED_LOCKED, FX_MODE_NORMAL_IN, FX_MODE_NORMAL_OUT};
    for (uint32_t mode : order) {
        if (!(*remaining & m_modeMask & mode))
            continue;
        *remaining &= ~mode;
        switch (mode) {
        case FX_MODE_NORMAL_IN:
        case FX_MODE_NORMAL_OUT:
            *value = state.fade;
            break;
        case FX_MODE_FOCUS_IN:
        case FX_MODE_FOCUS_OUT:
            *value = state.level - 1.0f;
            break;
        default:
            *value = 1.0f;
        }
        return mode;
    }
    return 0;
}

// Effects apply head first. The walk along the chain is a loop: each link
// runs its hooks, and a link that overrides its pass (the system's FxPaint)
// takes the draw over from there.
template <class Hook, class Forward, class Finish>
bool FxObject::pass(GrPainter* painter, Hook hook, Forward forward, Finish finish)
{
    const GrPaintState state = painter ? painter->GetState() : GrPaintState();
    const uint32_t modes = ComputePaintModes(state);
    for (FxObject* effect = this; effect;) {
        uint32_t remaining = modes;
        float value = 0.0f;
        while (uint32_t mode = effect->NextPaintMode(state, &remaining, &value))
            if (!hook(effect, mode, value))
                return false;
        FxObject* next = effect->m_next.Get();
        if (!next)
            break;
        if (next->OwnsPass())
            return forward(next);
        effect = next;
    }
    return painter ? finish() : false;
}

bool FxObject::PassRect(MeSystem* system, GrPaintRecord* record, GrPainter* painter)
{
    return pass(
        painter, [&](FxObject* e, uint32_t mode, float value) { return e->OnRect(system, record, mode, value); },
        [&](FxObject* next) { return next->PassRect(system, record, painter); },
        [&] { return painter->DrawRect(system, record, painter); });
}

bool FxObject::PassText(MeSystem* system, const char* text, const char* font, uint32_t length,
                        GrPaintRecord* record, GrPainter* painter)
{
    return pass(
        painter,
        [&](FxObject* e, uint32_t mode, float value) {
            return e->OnText(system, text, font, length, record, mode, value);
        },
        [&](FxObject* next) { return next->PassText(system, text, font, length, record, painter); },
        [&] { return painter->DrawText(system, text, font, length, record, painter); });
}

bool FxObject::PassPicture(MeSystem* system, const char* picture, GrPaintRecord* record, GrPainter* painter)
{
    return pass(
        painter,
        [&](FxObject* e, uint32_t mode, float value) { return e->OnPicture(system, picture, record, mode, value); },
        [&](FxObject* next) { return next->PassPicture(system, picture, record, painter); },
        [&] { return painter->DrawPicture(system, picture, record, painter); });
}

void FxObject::ReleaseReferences() {}

bool FxObject::Step(uint32_t, float) { return true; }

bool FxObject::Save(OutStream* stream) { return me_WriteU32(stream, m_modeMask); }

bool FxObject::Load(InStream* stream, MeSystem*) { return me_ReadU32(stream, &m_modeMask); }

bool FxObject::OnRect(MeSystem*, GrPaintRecord*, uint32_t, float) { return true; }

bool FxObject::OnText(MeSystem*, const char*, const char*, uint32_t, GrPaintRecord*, uint32_t, float) { return true; }

bool FxObject::OnPicture(MeSystem*, const char*, GrPaintRecord*, uint32_t, float) { return true; }

bool FxObject::StepChain(FxObject* head, uint32_t context, float dt)
{
    // The tail steps first; the links are gathered rather than recursed into.
    std::vector<FxObject*> links;
    for (FxObject* effect = head; effect; effect = effect->m_next.Get())
        links.push_back(effect);
    for (size_t i = links.size(); i > 0; --i)
        if (!links[i - 1]->Step(context, dt))
            return false;
    return true;
}

bool FxObject::SaveChain(OutStream* stream, FxObjectRef* chain)
{
    for (FxObject* effect = chain ? chain->Get() : nullptr; effect; effect = effect->m_next.Get())
        if (!me_SaveClassAndRecord(stream, effect))
            return false;
    return me_PutByte(stream, 0);
}

bool FxObject::LoadChain(InStream* stream, FxObjectRef* chain, MeSystem* system)
{
    if (!chain)
        return false;
    ObjectRef::ReleaseEffect(chain);
    FxObjectRef* into = chain;
    for (;;) {
        ObjectRef made;
        if (!me_ReadClassAndCreate(stream, ME_KIND_EFFECT, "Unknown effect class", system, &made))
            return false;
        if (!made)
            return true;
        *into = FxObjectRef(std::move(made));
        if (!into->Get() || !into->Get()->Load(stream, system))
            return false;
        into = &into->Get()->m_next;
        into->Clear();
    }
}

void FxObject::AppendToChain(MeSystem* system, FxObjectRef* chain, FxObject* effect)
{
    if (!chain || !effect)
        return;
    FxObject* shared = system ? system->GetPainter() : nullptr;
    if (!chain->Get() || chain->Get() == shared) {
        *chain = FxObjectRef(effect);
        return;
    }
    FxObject* last = chain->Get();
    while (last->m_next.Get() && last->m_next.Get() != shared)
        last = last->m_next.Get();
    effect->m_next.Clear();
    last->m_next = FxObjectRef(effect);
}

// ---------------------------------------------------------------- FxPainter

FxPainter::FxPainter(FxObjectRef chainHead, const GrPaintState& state, GrPainter* target) : m_target(target)
{
    chain = std::move(chainHead);
    m_state = state;
}

bool FxPainter::DrawRect(MeSystem* system, GrPaintRecord* record, GrPainter* caller)
{
    if (caller != this && chain)
        return chain->PassRect(system, record, this);
    return m_target && m_target->DrawRect(system, record, nullptr);
}

bool FxPainter::DrawText(MeSystem* system, const char* text, const char* font, uint32_t length,
                         GrPaintRecord* record, GrPainter* caller)
{
    if (caller != this && chain)
        return chain->PassText(system, text, font, length, record, this);
    return m_target && m_target->DrawText(system, text, font, length, record, nullptr);
}

bool FxPainter::DrawPicture(MeSystem* system, const char* picture, GrPaintRecord* record, GrPainter* caller)
{
    if (caller != this && chain)
        return chain->PassPicture(system, picture, record, this);
    return m_target && m_target->DrawPicture(system, picture, record, nullptr);
}

// ---------------------------------------------------------------- FxPaint

FxPaint::FxPaint(MeSystem* system) : FxObject(system), m_system(system) {}

static MeRectRecord rectOf(const GrPaintRecord* record)
{
    MeRectRecord rect;
    rect.left = record->rect[0];
    rect.top = record->rect[1];
    rect.width = record->rect[2];
    rect.height = record->rect[3];
    for (int i = 0; i < 4; ++i)
        rect.colour[i] = me_ColorClamp(record->colour[i]);
    rect.flags = uint32_t(record->scale) | uint32_t(record->align) << 8;
    return rect;
}

bool FxPaint::PassRect(MeSystem*, GrPaintRecord* record, GrPainter*)
{
    const MeRectRecord rect = rectOf(record);
    return m_system && m_system->Device().DeviceDrawRect(&rect);
}

bool FxPaint::PassText(MeSystem*, const char* text, const char* font, uint32_t length, GrPaintRecord* record,
                       GrPainter*)
{
    if (!m_system)
        return false;
    const MeRectRecord rect = rectOf(record);
    // The device takes a terminated text: a line's run is copied, on the
    // stack when it is short (every text of every frame comes through here).
    char line[256];
    if (!text || length < sizeof line) {
        const uint32_t used = text ? length : 0;
        if (used)
            std::memcpy(line, text, used);
        line[used] = 0;
        return m_system->Device().DeviceDrawText(line, font, &rect, rect.flags);
    }
    m_longLine.assign(text, length);
    return m_system->Device().DeviceDrawText(m_longLine.c_str(), font, &rect, rect.flags);
}

bool FxPaint::PassPicture(MeSystem*, const char* picture, GrPaintRecord* record, GrPainter*)
{
    const MeRectRecord rect = rectOf(record);
    return m_system && m_system->Device().DeviceDrawPicture(picture, &rect);
}
