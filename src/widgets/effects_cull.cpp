/*
 * Decides whether a draw goes on along the effect chain, and puts particles beneath it. The
 * culling effects ask Shows before forwarding and report a withheld draw as success. The particle
 * effect owns a linked list: stepping ages its nodes and deletes those that have gone, while
 * drawing starts expired ones again at the record's corner, so a lasting swarm needs both calls.
 * The random numbers behind the particles come from one shared state, so their values depend on
 * the order of calls.
 */
#include "widgets/effects_cull.h"

#include <cmath>
#include <utility>

ME_DEFINE_CLASS(FxCull)
ME_DEFINE_CLASS(FxCullVariable)
ME_DEFINE_CLASS(FxGroup)
ME_DEFINE_CLASS(FxParticle)

namespace {
uint32_t g_randState = 1;
}

uint32_t me_Rand()
{
    // The classic linear congruence, its high bits as the number.
    g_randState = g_randState * 214013u + 2531011u;
    // The low bits of such a generator repeat after short periods, hence the shift. From state 1
    // the next state is 2745024, whose high half is 41.
    return (g_randState >> 16) & 0x7FFFu;
}

void me_SeedRand(uint32_t seed) { g_randState = seed; }

// ---------------------------------------------------------------- FxCull

FxCull::FxCull(MeSystem* owner) : FxForwarding(owner) {}

// An exact comparison: a level on its way to 4, such as 3.9, does not show, nor does a missing
// painter.
bool FxCull::Shows(GrPainter* painter) { return painter && painter->GetState().level == 4.0f; }

bool FxCull::PassRect(MeSystem* system, GrPaintRecord* record, GrPainter* painter)
{
    // A hidden draw counts as done, so a caller that stops at the first failure carries on.
    if (!Shows(painter))
        return true;
    return ForwardRect(system, record, painter);
}

bool FxCull::PassText(MeSystem* system, const char* text, const char* font, uint32_t length, GrPaintRecord* record,
                      GrPainter* painter)
{
    if (!Shows(painter))
        return true;
    return ForwardText(system, text, font, length, record, painter);
}

bool FxCull::PassPicture(MeSystem* system, const char* picture, GrPaintRecord* record, GrPainter* painter)
{
    if (!Shows(painter))
        return true;
    return ForwardPicture(system, picture, record, painter);
}

FxCullVariable::FxCullVariable(MeSystem* owner, DaObjectRef variable)
    : FxCull(owner), m_variable(std::move(variable))
{
}

// The painter plays no part here, so unlike in the base a null one does not hide the draw at this
// point.
bool FxCullVariable::Shows(GrPainter*) { return !m_variable || m_variable->GetFloat() != 0.0f; }

void FxCullVariable::ReleaseReferences() { ObjectRef::ReleaseData(&m_variable); }

bool FxCullVariable::Save(OutStream* stream)
{
    return FxObject::Save(stream) && DaObject::SaveByName(stream, &m_variable);
}

bool FxCullVariable::Load(InStream* stream, MeSystem* system)
{
    return FxObject::Load(stream, system) && DaObject::LoadByName(stream, &m_variable, system);
}

FxGroup::FxGroup(MeSystem* owner, FxObjectRef next) : FxObject(owner, std::move(next)) {}

// ---------------------------------------------------------------- particles

FxParticle::ParticleBase::~ParticleBase()
{
    // The rest of the list goes one particle at a time, not by nested
    // destructors.
    ParticleBase* rest = next;
    // Both this link and each node's link are cleared before a delete, so every nested destructor
    // finds an empty rest. Otherwise a long list would recurse once per particle, and nodes would
    // be deleted twice.
    next = nullptr;
    while (rest) {
        ParticleBase* after = rest->next;
        rest->next = nullptr;
        delete rest;
        rest = after;
    }
}

bool FxParticle::ParticleBase::Advance(float) { return true; }

bool FxParticle::ParticleBase::DrawOne(MeSystem*, const GrPaintRecord*, FxObject*, GrPainter*) { return false; }

void FxParticle::ParticleBase::Step(float dt, ParticleBase** head)
{
    // The link is the pointer that leads to the particle, be it the head or the previous node's
    // next, so removing the first one needs no special case. After a removal it stays put, as it
    // already leads to the following particle.
    for (ParticleBase** link = head; *link;) {
        ParticleBase* particle = *link;
        if (particle->Advance(dt)) {
            link = &particle->next;
            continue;
        }
        *link = particle->next;
        // Needed before the delete: the destructor would otherwise take the rest of the list
        // along, which is still in use.
        particle->next = nullptr;
        delete particle;
    }
}

bool FxParticle::ParticleBase::Draw(MeSystem* system, const GrPaintRecord* record, FxObjectRef next,
                                    GrPainter* painter)
{
    for (ParticleBase* particle = this; particle; particle = particle->next)
        if (!particle->DrawOne(system, record, next.Get(), painter))
            return false;
    return true;
}

bool FxParticle::ParticleBase::drawPicture(MeSystem* system, const char* picture, GrPaintRecord* copy,
                                           FxObject* nextEffect, GrPainter* painter)
{
    // The picture grows as life runs down: a factor of 0.3 at life 1, 1.05 at 0.5 and 1.3 at 0. A
    // rebirth gives a life below 1.09, which keeps the factor above 0.
    const float f = 1.3f - life * life;
    const float width = copy->rect[2] * f;
    const float height = copy->rect[3] * f;
    // The width serves for both offsets: the picture is centred on the
    // particle when it is square.
    copy->rect[0] = x - width * 0.5f;
    copy->rect[1] = y - width * 0.5f;
    copy->rect[2] = width;
    copy->rect[3] = height;
    // Sizes that truncate to 0 draw nothing (NaN included).
    if (!(std::fabs(width) >= 1.0f) || !(std::fabs(height) >= 1.0f))
        return true;
    // The chain is entered after the particle effect, so a particle's picture does not set off
    // another round of particles.
    if (nextEffect)
        return nextEffect->PassPicture(system, picture, copy, painter);
    return painter && painter->DrawPicture(system, picture, copy, painter);
}

namespace {
// A life that has run out starts again, at the record's corner.
bool reborn(FxParticle::ParticleBase* particle, const GrPaintRecord* record)
{
    if (!(particle->life < 0.0f))
        return false;
    particle->x = record->rect[0];
    particle->y = record->rect[1];
    // Dropping the whole part keeps a long step from leaving the life negative: -0.3 and -2.3 both
    // become 0.7, plus 0 to 0.09 at random.
    particle->life = particle->life + 1.0f - std::trunc(particle->life) + 0.01f * float(me_Rand() % 10);
    return true;
}

// Gives 0 down to -0.9 in tenths. Negative lives are reborn at the first draw with different
// amounts left, so the particles do not move in step.
float staggeredLife() { return 1.0f - (1.0f + 0.1f * float(me_Rand() % 10)); }

template <class P> void appendMore(P* first, int32_t count)
{
    FxParticle::ParticleBase* last = first;
    for (int32_t i = 0; i < count; ++i) {
        // A count of 0 makes a single node, which keeps the constructor and this loop from calling
        // each other without end.
        last->next = new P(0);
        last = last->next;
    }
}
} // namespace

FxParticle::Smoke::Smoke(int32_t count)
{
    life = staggeredLife();
    // Between 5 and 6.98, used up at 0.3 a second: roughly 17 to 23 seconds of smoke.
    remaining = 5.0f + 0.02f * float(me_Rand() % 100);
    appendMore(this, count);
}

bool FxParticle::Smoke::Advance(float dt)
{
    life -= 0.3f * dt;
    remaining -= 0.3f * dt;
    y -= 20.0f * dt;
    // Both must have run out, so a puff finishes its current rise before it goes.
    return !(remaining <= 0.0f && life <= 0.0f);
}

bool FxParticle::Smoke::DrawOne(MeSystem* system, const GrPaintRecord* record, FxObject* next, GrPainter* painter)
{
    // Comes before the alpha below, which would be negative with an expired life.
    reborn(this, record);
    GrPaintRecord copy = *record;
    copy.scale = 1;
    copy.colour[3] *= life * 0.3f;
    return drawPicture(system, "Smoke.tga", &copy, next, painter);
}

FxParticle::Particle::Particle(int32_t count, uint32_t lives_) : lives(lives_)
{
    life = staggeredLife();
    FxParticle::ParticleBase* last = this;
    for (int32_t i = 0; i < count; ++i) {
        last->next = new Particle(0, lives_);
        last = last->next;
    }
}

bool FxParticle::Particle::Advance(float dt)
{
    life -= 0.6f * dt;
    // An expired spark stays where it is until a draw throws it again. Positive vy is upward,
    // since it is taken from y; the pull of 100 a second turns a throw of 30 round after 0.3
    // seconds.
    if (life > 0.0f) {
        vy -= 100.0f * dt;
        vx -= vx * dt;
        y -= vy * dt;
        x += vx * dt;
    }
    // A spark of counted lives goes when its last one has run out.
    return lives == 0 || thrown < lives || life > 0.0f;
}

bool FxParticle::Particle::DrawOne(MeSystem* system, const GrPaintRecord* record, FxObject* next,
                                   GrPainter* painter)
{
    if (lives && thrown >= lives && !(life > 0.0f))
        return true; // spent: it goes at the next step
    if (reborn(this, record)) {
        // Throws are counted while drawing, so a spark that is stepped but not drawn keeps its
        // remaining lives.
        ++thrown;
        // Runs from 1 to 7, so at least one channel is lit; 5 gives red and blue.
        const uint32_t c = me_Rand() % 7 + 1;
        colour[0] = c & 1 ? 1.0f : 0.0f;
        colour[1] = c & 2 ? 1.0f : 0.0f;
        colour[2] = c & 4 ? 1.0f : 0.0f;
        colour[3] = 1.0f;
        vy = float(me_Rand() % 30) + 30.0f;
        vx = float(me_Rand() % 60) - 30.0f;
    }
    GrPaintRecord copy = *record;
    copy.scale = 1;
    copy.colour[0] = colour[0];
    copy.colour[1] = colour[1];
    copy.colour[2] = colour[2];
    copy.colour[3] = colour[3] * life;
    return drawPicture(system, "Flare.tga", &copy, next, painter);
}

// ---------------------------------------------------------------- FxParticle

FxParticle::FxParticle(MeSystem* owner) : FxForwarding(owner) {}

FxParticle::~FxParticle() { delete m_particles; }

void FxParticle::AppendParticles(ParticleBase* chain)
{
    if (!chain)
        return;
    // Walks to the null link at the end, which for an empty list is the head itself. The chain
    // must come from new, and must not be in the list already, or the links would form a ring.
    ParticleBase** end = &m_particles;
    while (*end)
        end = &(*end)->next;
    *end = chain;
}

uint32_t FxParticle::CountParticles() const
{
    uint32_t count = 0;
    for (const ParticleBase* p = m_particles; p; p = p->next)
        ++count;
    return count;
}

void FxParticle::drawParticles(MeSystem* system, const GrPaintRecord* record, GrPainter* painter)
{
    // The result is not passed on, so a failed particle does not keep the graphical from being
    // drawn.
    if (m_particles)
        m_particles->Draw(system, record, *GetNextRef(), painter);
}

bool FxParticle::PassRect(MeSystem* system, GrPaintRecord* record, GrPainter* painter)
{
    drawParticles(system, record, painter);
    return ForwardRect(system, record, painter);
}

bool FxParticle::PassText(MeSystem* system, const char* text, const char* font, uint32_t length,
                          GrPaintRecord* record, GrPainter* painter)
{
    drawParticles(system, record, painter);
    return ForwardText(system, text, font, length, record, painter);
}

bool FxParticle::PassPicture(MeSystem* system, const char* picture, GrPaintRecord* record, GrPainter* painter)
{
    drawParticles(system, record, painter);
    return ForwardPicture(system, picture, record, painter);
}

bool FxParticle::Step(uint32_t, float dt)
{
    // Takes the head by address, since the first particle may be the one that goes.
    ParticleBase::Step(dt, &m_particles);
    return true;
}
