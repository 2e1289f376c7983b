#include "widgets/graphical.h"

#include "widgets/record_io.h"
#include "widgets/system.h"

#include <vector>

ME_DEFINE_CLASS(GrObject)

namespace {
// The element of a list whose own Paint or Step the list's walk is calling:
// its base part then leaves the rest of the list to the walk, so that lists
// are painted and stepped in a loop rather than by recursing along them.
const GrObject* s_walked = nullptr;

template <class Call> bool walkChildren(GrObject* head, Call call)
{
    std::vector<GrObject*> list;
    for (GrObject* child = head->GetChildRef()->Get(); child; child = child->GetChildRef()->Get())
        list.push_back(child);
    // The tail first: each element lies over the ones behind it.
    for (size_t i = list.size(); i > 0; --i) {
        s_walked = list[i - 1];
        const bool ok = call(list[i - 1]);
        s_walked = nullptr;
        if (!ok)
            return false;
    }
    return true;
}

bool takeWalk(const GrObject* object)
{
    if (s_walked != object)
        return false;
    s_walked = nullptr;
    return true;
}
} // namespace

void ObjectRef::ReleaseGraphic(MeTypedRef<GrObject>* reference)
{
    if (!reference || !reference->Get())
        return;
    MeTypedRef<GrObject> hold(*reference);
    hold->ReleaseReferences();
    reference->Clear();
}

GrObject::GrObject(MeSystem*) {}

GrObject::~GrObject()
{
    m_effects.Clear();
    // Taken apart one link at a time, not by nested destructors.
    GrObjectRef rest = std::move(m_child);
    while (rest && rest->GetCount() == 1) {
        GrObjectRef after = std::move(rest->m_child);
        rest = std::move(after);
    }
}

bool GrObject::Step(uint32_t context, float dt)
{
    if (!takeWalk(this) && !walkChildren(this, [&](GrObject* child) { return child->Step(context, dt); }))
        return false;
    return FxObject::StepChain(m_effects.Get(), context, dt);
}

const char* GrObject::GetSourceText() { return nullptr; }

void GrObject::SetFont(const char*) {}

const char* GrObject::GetFont() { return nullptr; }

void GrObject::SetVariable(DaObjectRef) {}

DaObjectRef* GrObject::GetVariableRef()
{
    static DaObjectRef none;
    none.Clear();
    return &none;
}

bool GrObject::Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter)
{
    if (takeWalk(this))
        return true;
    // Every element gets its own copy of the record: what one element's
    // effects change stays out of the others' draws.
    walkChildren(this, [&](GrObject* child) {
        GrPaintRecord copy = *record;
        child->Paint(system, &copy, painter);
        return true;
    });
    return true;
}

void GrObject::ReleaseReferences() { ObjectRef::ReleaseEffect(&m_effects); }

bool GrObject::Save(OutStream* stream)
{
    return SaveByName(stream, &m_child) && FxObject::SaveChain(stream, &m_effects);
}

bool GrObject::Load(InStream* stream, MeSystem* system)
{
    return LoadByName(stream, &m_child, system) && FxObject::LoadChain(stream, &m_effects, system);
}

bool GrObject::SaveByName(OutStream* stream, GrObjectRef* reference)
{
    return me_SaveByName(stream, reference ? reference->Get() : nullptr);
}

bool GrObject::LoadByName(InStream* stream, GrObjectRef* reference, MeSystem* system)
{
    if (!reference)
        return false;
    ObjectRef::ReleaseGraphic(reference);
    // A child list is nested record in record: its length is bounded like
    // every other nesting of records.
    MeRecordDepth depth;
    if (!depth.ok())
        return false;
    ObjectRef made;
    if (!me_ReadClassAndCreate(stream, ME_KIND_GRAPHICAL, "Unknown graphical class", system, &made))
        return false;
    if (!made)
        return true;
    *reference = GrObjectRef(std::move(made));
    return reference->Get() && reference->Get()->Load(stream, system);
}

bool GrObject::PaintRect(MeSystem* system, GrPaintRecord* record, GrPainter* painter)
{
    if (!painter)
        return false;
    painter->chain = m_effects;
    return painter->DrawRect(system, record, nullptr);
}

bool GrObject::PaintText(MeSystem* system, const char* text, const char* font, uint32_t length,
                         GrPaintRecord* record, GrPainter* painter)
{
    if (!painter)
        return false;
    painter->chain = m_effects;
    return painter->DrawText(system, text, font, length, record, nullptr);
}

bool GrObject::PaintPicture(MeSystem* system, const char* picture, GrPaintRecord* record, GrPainter* painter)
{
    if (!painter)
        return false;
    painter->chain = m_effects;
    return painter->DrawPicture(system, picture, record, nullptr);
}
