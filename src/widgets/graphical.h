// The graphical base: what a control shows. Every graphical carries a child
// (the rest of its list, drawn first and so lying under it) and an effect
// chain that acts on its own draws only.
#pragma once
#include "widgets/class_registry.h"
#include "widgets/data_object.h"
#include "widgets/effect.h"
#include "widgets/paint.h"

#include <cstdint>

class InStream;
class OutStream;
class MeMenuItem;

class GrObject : public MeObject {
public:
    explicit GrObject(MeSystem* owner = nullptr);
    ~GrObject() override;

    ME_DECLARE_CLASS();

    // context is the caller's and passed on unchanged; dt in seconds. The
    // list steps from its tail: each element's child before it, then its
    // effects.
    virtual bool Step(uint32_t context, float dt);
    virtual const char* GetSourceText();
    virtual void SetFont(const char* font);
    virtual const char* GetFont();
    // The base binds nothing and drops the variable.
    virtual void SetVariable(DaObjectRef variable);
    virtual DaObjectRef* GetVariableRef();
    // Classes call the base first (which paints the rest of the list under
    // them), then draw themselves.
    virtual bool Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter);
    virtual void ReleaseReferences();
    // The child record, then the effect chain, then the class's fields.
    virtual bool Save(OutStream* stream);
    virtual bool Load(InStream* stream, MeSystem* system);
    // Appends the graphical's entries under the menu entry ("Effect").
    virtual void BuildEditMenu(MeSystem* system, MeMenuItem* menu);

    // The editor's submenu of a list: "Add new", then each graphical.
    // The owner holds the list (kept while a dialog may write its head).
    static MeMenuItem* BuildListMenu(MeSystem* system, MeTypedRef<GrObject>* list, const char* title,
                                     ObjectRef owner = ObjectRef());

    MeTypedRef<GrObject>* GetChildRef() { return &m_child; }
    FxObjectRef* GetEffectRef() { return &m_effects; }

    // A null reference writes the byte 0.
    static bool SaveByName(OutStream* stream, MeTypedRef<GrObject>* reference);
    // "Unknown graphical class" for a name no graphical class has.
    static bool LoadByName(InStream* stream, MeTypedRef<GrObject>* reference, MeSystem* system);

    // What concrete classes draw through: the painter takes this graphical's
    // effects as its chain for the draw.
    bool PaintRect(MeSystem* system, GrPaintRecord* record, GrPainter* painter);
    bool PaintText(MeSystem* system, const char* text, const char* font, uint32_t length, GrPaintRecord* record,
                   GrPainter* painter);
    bool PaintPicture(MeSystem* system, const char* picture, GrPaintRecord* record, GrPainter* painter);

private:
    MeTypedRef<GrObject> m_child;
    FxObjectRef m_effects;
};

using GrObjectRef = MeTypedRef<GrObject>;
