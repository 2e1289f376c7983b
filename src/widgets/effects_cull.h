// The effects that decide whether, or what more, is drawn: shown only while
// the control is pressed and locked, hidden while a variable is 0, a group
// of effects without behaviour of its own, and a swarm of sparks or smoke
// drawn under the graphical.
#pragma once
#include "widgets/data_object.h"
#include "widgets/effects_colour.h"

#include <cstdint>

// The framework's own random numbers, 0 to 32767, from a fixed start: the
// particles look the same on every run and every machine.
uint32_t me_Rand();
void me_SeedRand(uint32_t seed);

// Draws only at the highlight level 4 ("PressedLocked").
class FxCull : public FxForwarding {
public:
    explicit FxCull(MeSystem* owner = nullptr);
    ME_DECLARE_CLASS();

    bool PassRect(MeSystem* system, GrPaintRecord* record, GrPainter* painter) override;
    bool PassText(MeSystem* system, const char* text, const char* font, uint32_t length, GrPaintRecord* record,
                  GrPainter* painter) override;
    bool PassPicture(MeSystem* system, const char* picture, GrPaintRecord* record, GrPainter* painter) override;

protected:
    // True when the draw goes on.
    virtual bool Shows(GrPainter* painter);
};

// Hides while its variable is exactly 0; draws without a variable.
class FxCullVariable : public FxCull {
public:
    explicit FxCullVariable(MeSystem* owner = nullptr, DaObjectRef variable = DaObjectRef());
    ME_DECLARE_CLASS();

    void ReleaseReferences() override;
    // The mode mask, then the variable record.
    bool Save(OutStream* stream) override;
    bool Load(InStream* stream, MeSystem* system) override;
    // "Paint events", then "Variable".
    void BuildEditMenu(MeSystem* system, MeMenuItem* menu) override;

    DaObjectRef* GetVariableRef() { return &m_variable; }

protected:
    bool Shows(GrPainter* painter) override;

private:
    DaObjectRef m_variable;
};

class FxGroup : public FxObject {
public:
    explicit FxGroup(MeSystem* owner = nullptr, FxObjectRef next = FxObjectRef());
    ME_DECLARE_CLASS();
};

// Draws its particles (each a picture taking the rest of the chain's
// effects), then the graphical. Particles are the game's to give; none are
// stored.
class FxParticle : public FxForwarding {
public:
    // A particle of a list the effect owns. Plain objects, not framework
    // ones; a list is stepped and drawn in a loop along it.
    class ParticleBase {
    public:
        ParticleBase() = default;
        ParticleBase(const ParticleBase&) = delete;
        ParticleBase& operator=(const ParticleBase&) = delete;
        // Deletes the rest of the list too.
        virtual ~ParticleBase();
        // Moves on by dt seconds; false when the particle has gone.
        virtual bool Advance(float dt);
        // Draws itself on a copy of the record; false when a draw failed.
        virtual bool DrawOne(MeSystem* system, const GrPaintRecord* record, FxObject* next, GrPainter* painter);

        // The whole list from *head; particles that have gone are taken out
        // and deleted.
        static void Step(float dt, ParticleBase** head);
        // This particle and the rest of the list; the first failed draw ends
        // it.
        bool Draw(MeSystem* system, const GrPaintRecord* record, FxObjectRef next, GrPainter* painter);

        ParticleBase* next = nullptr;
        float life = 0.0f;
        float x = 0.0f;
        float y = 0.0f;

    protected:
        // Born again at the record's corner when its life has run out.
        bool drawPicture(MeSystem* system, const char* picture, GrPaintRecord* copy, FxObject* nextEffect,
                         GrPainter* painter);
    };

    // Rises and thins out, then goes.
    class Smoke : public ParticleBase {
    public:
        // This one and count more behind it.
        explicit Smoke(int32_t count = 0);
        bool Advance(float dt) override;
        bool DrawOne(MeSystem* system, const GrPaintRecord* record, FxObject* next, GrPainter* painter) override;

        float remaining = 0.0f;
    };

    // A spark thrown up in one of seven bright colours, falling back, and
    // thrown again when its life runs out. With `lives` above 0 it goes once
    // it has been thrown that many times; with 0 it never goes.
    class Particle : public ParticleBase {
    public:
        explicit Particle(int32_t count = 0, uint32_t lives = 0);
        bool Advance(float dt) override;
        bool DrawOne(MeSystem* system, const GrPaintRecord* record, FxObject* next, GrPainter* painter) override;

        float vx = 0.0f;
        float vy = 0.0f;
        float colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        uint32_t lives = 0;
        uint32_t thrown = 0;
    };

    explicit FxParticle(MeSystem* owner = nullptr);
    ~FxParticle() override;
    ME_DECLARE_CLASS();

    bool PassRect(MeSystem* system, GrPaintRecord* record, GrPainter* painter) override;
    bool PassText(MeSystem* system, const char* text, const char* font, uint32_t length, GrPaintRecord* record,
                  GrPainter* painter) override;
    bool PassPicture(MeSystem* system, const char* picture, GrPaintRecord* record, GrPainter* painter) override;
    bool Step(uint32_t context, float dt) override;

    // At the end of the list; the effect owns the chain from then on.
    void AppendParticles(ParticleBase* chain);
    ParticleBase* GetParticles() const { return m_particles; }
    // How many particles the list holds.
    uint32_t CountParticles() const;

private:
    void drawParticles(MeSystem* system, const GrPaintRecord* record, GrPainter* painter);

    ParticleBase* m_particles = nullptr;
};
