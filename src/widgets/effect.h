// The effect base: effects tint, fade, move or hide what a graphical draws,
// each only in the paint modes its mask names. Chains run head first; the
// painter that runs a chain hands the draw outward to its target painter,
// and the outermost chain is the system's FxPaint, which really draws.
#pragma once
#include "widgets/class_registry.h"
#include "widgets/paint.h"

#include <cstdint>
#include <string>

class InStream;
class OutStream;
class MeMenuItem;

// The paint modes, one bit each.
enum : uint32_t {
    FX_MODE_NORMAL = 1,
    FX_MODE_NORMAL_IN = 2,
    FX_MODE_NORMAL_OUT = 4,
    FX_MODE_FOCUS = 8,
    FX_MODE_FOCUS_IN = 16,
    FX_MODE_FOCUS_OUT = 32,
    FX_MODE_PRESSED = 64,
    FX_MODE_PRESSED_LOCKED = 128,
    FX_MODE_HIGH = 256, // a level above 2 with no name: no hook runs for it
};

class FxObject : public MeObject {
public:
    explicit FxObject(MeSystem* owner = nullptr, MeTypedRef<FxObject> next = MeTypedRef<FxObject>());
    ~FxObject() override;

    ME_DECLARE_CLASS();

    virtual bool PassRect(MeSystem* system, GrPaintRecord* record, GrPainter* painter);
    virtual bool PassText(MeSystem* system, const char* text, const char* font, uint32_t length,
                          GrPaintRecord* record, GrPainter* painter);
    virtual bool PassPicture(MeSystem* system, const char* picture, GrPaintRecord* record, GrPainter* painter);
    virtual void ReleaseReferences();
    virtual bool Step(uint32_t context, float dt);
    // The mode mask (u32), then the class's fields.
    virtual bool Save(OutStream* stream);
    virtual bool Load(InStream* stream, MeSystem* system);
    // Hooks change the record and answer false to stop the draw.
    virtual bool OnRect(MeSystem* system, GrPaintRecord* record, uint32_t mode, float value);
    virtual bool OnText(MeSystem* system, const char* text, const char* font, uint32_t length,
                        GrPaintRecord* record, uint32_t mode, float value);
    virtual bool OnPicture(MeSystem* system, const char* picture, GrPaintRecord* record, uint32_t mode,
                           float value);
    // Appends the effect's entries under the menu entry ("Paint events").
    virtual void BuildEditMenu(MeSystem* system, MeMenuItem* menu);
    // The editor's submenu of a chain: each effect, then "Add new".
    // The owner holds the chain (kept while a dialog may write it).
    static MeMenuItem* BuildEffectMenu(MeSystem* system, MeTypedRef<FxObject>* chain, const char* title,
                                       ObjectRef owner = ObjectRef());

    uint32_t* GetPaintModeMask() { return &m_modeMask; }
    MeTypedRef<FxObject>* GetNextRef() { return &m_next; }

    static uint32_t ComputePaintModes(const GrPaintState& state);
    // Takes this effect's next mode out of *remaining (0 when none is left).
    uint32_t NextPaintMode(const GrPaintState& state, uint32_t* remaining, float* value) const;

    // The whole chain from its tail to its head; the first false ends it.
    static bool StepChain(FxObject* head, uint32_t context, float dt);
    // Each record from the head, then the byte 0.
    static bool SaveChain(OutStream* stream, MeTypedRef<FxObject>* chain);
    static bool LoadChain(InStream* stream, MeTypedRef<FxObject>* chain, MeSystem* system);
    // The system's shared effect never stays inside a stored chain.
    static void AppendToChain(MeSystem* system, MeTypedRef<FxObject>* chain, FxObject* effect);

protected:
    // True for a class whose pass replaces the base's (it draws or passes on
    // by itself): the base's walk along the chain hands the draw to it.
    virtual bool OwnsPass() const { return false; }

private:
    template <class Hook, class Forward, class Finish>
    bool pass(GrPainter* painter, Hook hook, Forward forward, Finish finish);

    MeTypedRef<FxObject> m_next;
    uint32_t m_modeMask = 0;
};

using FxObjectRef = MeTypedRef<FxObject>;

// Runs the chain of the current draw, then hands the draw to its target.
class FxPainter : public GrPainter {
public:
    FxPainter(FxObjectRef chain, const GrPaintState& state, GrPainter* target);

    bool DrawRect(MeSystem* system, GrPaintRecord* record, GrPainter* caller) override;
    bool DrawText(MeSystem* system, const char* text, const char* font, uint32_t length, GrPaintRecord* record,
                  GrPainter* caller) override;
    bool DrawPicture(MeSystem* system, const char* picture, GrPaintRecord* record, GrPainter* caller) override;

    GrPainter* GetTarget() const { return m_target; }

private:
    GrPainter* m_target;
};

// The system's shared effect: draws through the system object's operations,
// whatever its mask, and passes nothing on.
class FxPaint : public FxObject {
public:
    explicit FxPaint(MeSystem* system);

    ME_DECLARE_CLASS();

    bool PassRect(MeSystem* system, GrPaintRecord* record, GrPainter* painter) override;
    bool PassText(MeSystem* system, const char* text, const char* font, uint32_t length, GrPaintRecord* record,
                  GrPainter* painter) override;
    bool PassPicture(MeSystem* system, const char* picture, GrPaintRecord* record, GrPainter* painter) override;

protected:
    bool OwnsPass() const override { return true; }

private:
    MeSystem* m_system;
    // A long run's terminated copy: kept, so that its room is made once.
    std::string m_longLine;
};
