/*
 * Keeps particle effects alive from frame to frame and turns them into screen-space quads. The
 * tables, camera view, quad buffer and random state all sit in one record, g_pfx, and the setters
 * reach a record by handle and only store values. The work happens in pfx_EmitterUpdate: emit
 * decides whether an element is due, spawn writes it into the emitter's ring, move advances it,
 * and particlesDraw projects it and appends a quad. pfx_Init has to succeed before anything can be
 * drawn, and the view must be read before a drawing update, since particlesDraw uses whatever
 * g_pfx.view holds.
 */
#include "effects/particles.h"

#include "effects/effect_common_detail.h"
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "foundation/sim_math.h"
#include "renderer/drender.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kHalfPi = 1.57079632679489661923f;
constexpr float kMaxLife = 30.0f;    // s
constexpr float kMaxRadius = 10.0f;  // units
constexpr float kMaxRate = 300.0f;   // elements per second
constexpr float kMaxSpeed = 100.0f;  // units/s
constexpr float kMinStep = 0.001f;   // s; shorter steps are dropped
constexpr float kMinEmitRate = 0.1f; // elements per second
// Checked after the type's rate factor is applied, so 1 / rate in emit stays finite and its
// interval is below 1000 s.
constexpr float kMinEffectiveRate = 0.001f;
// Elements whose life comes out at or below this are not spawned, which keeps the reciprocal taken
// in spawn finite.
constexpr float kMinLife = 0.001f;       // s
constexpr float kDrag = 0.97f;           // velocity kept per move step
constexpr float kNearMargin = 1.7f;      // units in front of the near plane that stay clear
constexpr float kDepthBiasRange = 20.0f; // units: nearer elements get the depth factor
// Reached at a speed of 7 units/s, because move takes half the speed as the spin speed.
constexpr float kMaxSpinSpeed = 3.5f;

struct ParticleState {
    uint32_t initialised;
    PFX_PARTICLE* particles[PFX_TABLE_SIZE];
    PFX_SYSTEM* systems[PFX_TABLE_SIZE];
    PFX_EMITTER* emitters[PFX_TABLE_SIZE];
    // Read once in pfx_Init and handed to the texture loader by pfx_ParticleSetTexture.
    EFFECT_TEXTURE_CAPS caps;
    // Filled in by both pfx_ViewUpdate and pfx_FogUpdate, then read by particlesDraw.
    EFFECT_VIEW view;
    GD_PRIMQUAD* primBuffer;
    // Quads written since the last pfx_PrimBufferReset; also the index of the next free one.
    uint32_t primCount;
    uint32_t randomState;
    uint16_t script[PFX_RANDOM_SCRIPT_SIZE];
    // While scriptCount is non-zero the script replaces the generator; scriptNext stays below
    // scriptCount.
    uint32_t scriptCount, scriptNext;
};

// Emitters keep addresses of slots inside these tables, so the record must stay at a fixed address
// for as long as emitters exist.
ParticleState g_pfx{};

PFX_PARTICLE* particleOf(uint32_t handle) { return effect_TableLookUp(g_pfx.particles, handle); }
PFX_SYSTEM* systemOf(uint32_t handle) { return effect_TableLookUp(g_pfx.systems, handle); }
PFX_EMITTER* emitterOf(uint32_t handle) { return effect_TableLookUp(g_pfx.emitters, handle); }

// A full table and a failed allocation both give false without a message.
template <typename T>
bool allocate(T* (&table)[PFX_TABLE_SIZE], uint32_t* handle)
{
    return handle && effect_TableAllocate(table, handle) == EffectSlot::TAKEN;
}

float clamped(float value, float low, float high)
{
    // Written as a negated test so that NaN, which fails every comparison, also ends up as the low
    // limit.
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

float length(const GE_VECTOR& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Directions and spins come out the same on every machine, as the
// simulation's do; a non-finite angle gives no turn.
void sinCos(float angle, float& s, float& c)
{
    if (!std::isfinite(angle)) {
        s = 0.0f;
        c = 1.0f;
        return;
    }
    s = sim_Sin(angle);
    c = sim_Cos(angle);
}

// R / 32768 for a fresh random number R.
float unitRandom() { return float(pfx_Random()) * (1.0f / 32768.0f); }

// The elements of every emitter that were made from this type die with it:
// they point at its texture field.
void killElementsOf(const PFX_PARTICLE* particle)
{
    // Every emitter is searched, not just those now assigned to this type, because a ring can
    // still hold elements spawned before its emitter was given another type.
    for (PFX_EMITTER* e : g_pfx.emitters)
        if (e && e->elements)
            for (uint32_t i = 0; i < e->elementCount; ++i)
                if (e->elements[i].texture == &particle->texture)
                    e->elements[i].flags &= ~PFX_ELEMENT_ALIVE;
}

void freeForces(PFX_SYSTEM* system)
{
    for (PFX_FORCE* f = system->forces; f;) {
        // The link is read before the node is freed, as it lives inside that node.
        PFX_FORCE* next = f->next;
        mem_Free(f);
        f = next;
    }
    system->forces = nullptr;
}

void freeSlot(PFX_PARTICLE*& slot)
{
    // Must run before the free: the elements are recognised by the address of the texture field in
    // this record.
    killElementsOf(slot);
    mem_Free(slot);
    slot = nullptr;
}

void freeSlot(PFX_SYSTEM*& slot)
{
    freeForces(slot);
    mem_Free(slot);
    slot = nullptr;
}

void freeSlot(PFX_EMITTER*& slot)
{
    if (slot->elements)
        mem_Free(slot->elements);
    mem_Free(slot);
    slot = nullptr;
}

// Freeing handle 0 counts as success, so freeing the same variable twice is harmless. A handle
// that finds no record fails and keeps its value. Only the caller's own variable is cleared;
// copies held elsewhere keep the old number.
template <typename T>
bool freeHandle(T* (&table)[PFX_TABLE_SIZE], uint32_t* handle)
{
    if (!handle)
        return false;
    if (*handle == 0)
        return true;
    if (!effect_TableLookUp(table, *handle))
        return false;
    // Indexing is valid here because the lookup above has just found a record for this handle.
    freeSlot(table[*handle - 1]);
    *handle = 0;
    return true;
}

template <typename T>
void freeAll(T* (&table)[PFX_TABLE_SIZE])
{
    for (T*& slot : table)
        if (slot)
            freeSlot(slot);
}

// Runs a change on a valid type's record.
template <typename F>
bool withParticle(uint32_t handle, F change)
{
    PFX_PARTICLE* p = particleOf(handle);
    if (!p)
        return false;
    change(*p);
    return true;
}

template <typename F>
bool withEmitter(uint32_t handle, F change)
{
    PFX_EMITTER* e = emitterOf(handle);
    if (!e)
        return false;
    change(*e);
    return true;
}

// Writes one new element into the ring and marks the emitter live. The value r is the one emit
// used for the life, so life and heading vary together, while pitch gets its own random number.
// Size and colour are not set here: emit only runs in a moving update, whose loop then calls move
// on the element before it can be drawn.
void spawn(PFX_EMITTER& e, const PFX_PARTICLE& type, float age, float life, float r)
{
    // The ring wraps after its last slot and takes the next slot without looking at its state, so
    // a ring too small for rate times life overwrites elements that are still alive. With 4 slots
    // the fifth spawn reuses slot 0.
    if (!e.current || e.current == e.elements + (e.elementCount - 1))
        e.current = e.elements;
    else
        ++e.current;
    PFX_ELEMENT& el = *e.current;
    e.flags |= PFX_EMITTER_LIVE;
    el.drawMode = type.drawMode;
    el.flags = PFX_ELEMENT_ALIVE;
    el.age = age;
    el.life = life;
    el.lifeReciprocal = 1.0f / life;

    // Between -0.5 and 0.5, so a spread is the full width around its mean.
    const float r2 = unitRandom() - 0.5f;
    GE_VECTOR dir = e.direction;
    if (!(e.flags & PFX_EMITTER_FIXED_DIRECTION)) {
        float sh, ch, sp, cp;
        sinCos((r * e.headingSpread + e.headingMean) * kTwoPi, sh, ch);
        sinCos((r2 * e.pitchSpread + e.pitchMean) * kHalfPi, sp, cp);
        // Heading 0 and pitch 0 point along +z of the emitter's frame. A heading of 0.25 turns
        // gives -x, and a pitch of 1, a quarter turn, gives +y.
        dir = {-sh * cp, sp, ch * cp};
    }
    const TMAT3& m = e.frame;
    // A direction takes only the axes of the frame. The position below takes the translation as
    // well, and is then pushed out by the radius along this same direction, so elements leave the
    // surface of a sphere moving outwards.
    const GE_VECTOR d = {dir.x * m.xAxis.x + dir.y * m.yAxis.x + dir.z * m.zAxis.x,
                         dir.x * m.xAxis.y + dir.y * m.yAxis.y + dir.z * m.zAxis.y,
                         dir.x * m.xAxis.z + dir.y * m.yAxis.z + dir.z * m.zAxis.z};
    const GE_VECTOR& p = e.position;
    el.position = {p.x * m.xAxis.x + p.y * m.yAxis.x + p.z * m.zAxis.x + m.position.x + e.radius * d.x,
                   p.x * m.xAxis.y + p.y * m.yAxis.y + p.z * m.zAxis.y + m.position.y + e.radius * d.y,
                   p.x * m.xAxis.z + p.y * m.yAxis.z + p.z * m.zAxis.z + m.position.z + e.radius * d.z};
    el.velocity = {d.x * e.speed, d.y * e.speed, d.z * e.speed};
    // The emitter's velocity is already in world space, so it is added after the frame has been
    // applied.
    if (type.inheritVelocity != 0.0f) {
        el.velocity.x += type.inheritVelocity * e.velocity.x;
        el.velocity.y += type.inheritVelocity * e.velocity.y;
        el.velocity.z += type.inheritVelocity * e.velocity.z;
    }
    el.speed = length(el.velocity);

    el.drag = type.drag;
    el.texture = &type.texture;
    el.corners[0] = {0.001f, 0.001f};
    el.corners[1] = {0.999f, 0.001f};
    el.corners[2] = {0.999f, 0.999f};
    el.corners[3] = {0.001f, 0.999f};
    // Each element gets its own rate from 0 up to spin turns, in radians. With a spin of 0 it
    // keeps its random start angle for life.
    el.spinRate = unitRandom() * type.spin * kTwoPi;
    const float first = unitRandom();
    // Two random numbers are summed, giving 0 up to a full turn with angles near half a turn the
    // most frequent.
    const float start = (first + unitRandom()) * kPi;
    el.spinAngle = start;
    sinCos(start, el.startSin, el.startCos);
    el.redFactor = type.redFactor;
    el.greenFactor = type.greenFactor;
    el.blueFactor = type.blueFactor;
    el.alphaFactor = type.alphaFactor;
    // A bias or scale of 0 gives a factor of 1, which leaves the depth unchanged.
    el.depthFactor = type.depthBias * type.depthBiasScale + 1.0f;
}

// Adds the step to the accumulator and spawns when it passes the interval between elements. At a
// rate of 10 the interval is 0.1 s, so steps of 0.04 s bring the accumulator to 0.04, 0.08 and
// 0.12; the third spawns one element and leaves 0.02.
void emit(PFX_EMITTER& e, const PFX_PARTICLE& type, float t)
{
    // Drawn before the rate is checked, so each call uses up a random number even when nothing
    // spawns. Moving it would change the sequence a seeded or scripted run sees.
    const float r = unitRandom() - 0.5f;
    const float rate = e.rate * type.rateFactor;
    if (!(rate > kMinEffectiveRate))
        return;
    float interval = 1.0f / rate;
    // The interval is never shorter than the step, which holds a steady emitter to about one
    // element per update: a rate of 100 with a 0.02 s step uses 0.02 s instead of 0.01 s.
    if (interval < t)
        interval = t;
    e.accumulator += t;
    while (e.accumulator > interval) {
        const float age = e.accumulator - t;
        // A life of 2 with a spread of 1 gives 1.5 to 2.5 s.
        const float life = r * type.lifeSpread + type.life;
        if (age >= 0.0f && life > kMinLife)
            spawn(e, type, age, life, r);
        e.accumulator -= interval;
        if (e.accumulator < 0.0f)
            e.accumulator = 0.0f;
    }
}

// Velocity is updated before position, so a new acceleration already acts in this step. The size
// and colour functions are called without a check; pfx_EmitterUpdate has made sure that both are
// set.
void move(PFX_ELEMENT& el, const PFX_PARTICLE& type, const PFX_SYSTEM* system, float t)
{
    if (system) {
        el.velocity.x += t * system->acceleration.x;
        el.velocity.y += t * system->acceleration.y;
        el.velocity.z += t * system->acceleration.z;
    }
    el.position.x += t * el.velocity.x;
    el.position.y += t * el.velocity.y;
    el.position.z += t * el.velocity.z;
    // Applied once per call whatever the length of t, so the number of steps decides the slowdown:
    // after 60 steps about 16% of the velocity is left.
    if (el.drag) {
        el.velocity.x *= kDrag;
        el.velocity.y *= kDrag;
        el.velocity.z *= kDrag;
    }
    el.speed = length(el.velocity);
    // At most about 1, because the update loop retires elements older than their life before it
    // moves them.
    const float fraction = el.age * el.lifeReciprocal;
    type.sizeFunction(&el.sizeX, &el.sizeY, fraction, el.speed);
    type.colourFunction(&el.alpha, &el.red, &el.green, &el.blue, fraction, el.speed);
    el.red *= el.redFactor;
    el.green *= el.greenFactor;
    el.blue *= el.blueFactor;
    el.alpha *= el.alphaFactor;
    if (el.spinRate != 0.0f) {
        // Turning follows the movement: at 4 units/s the spin speed is 2, from 7 units/s on it
        // stays at 3.5, and an element at rest does not turn.
        const float spinSpeed = el.speed * 0.5f < kMaxSpinSpeed ? el.speed * 0.5f : kMaxSpinSpeed;
        el.spinAngle += spinSpeed * el.spinRate * t;
    }
}

// Projects one element and appends its quad. It does not check for a missing or full buffer
// itself; pfx_EmitterUpdate tests both before calling.
void particlesDraw(const PFX_ELEMENT& el)
{
    const EFFECT_VIEW& view = g_pfx.view;
    const GE_VECTOR v = effect_ToView(view.view, el.position);
    const float margin = el.drawMode == PFX_DRAW_MODE_NO_FOG ? 0.0f : kNearMargin;
    // Phrased so that a NaN depth is rejected too.
    if (!(view.nearClip + margin < v.z && v.z < view.farClip))
        return;
    // Alpha rises from 0 to full over the first unit behind the near limit, so elements do not pop
    // in or out as the camera passes them.
    float fade = v.z - view.nearClip - margin;
    if (fade > 1.0f)
        fade = 1.0f;
    const float w = 1.0f / v.z;
    const float cx = v.x * w * view.scaleX + view.centreX;
    const float cy = v.y * w * view.scaleY + view.centreY;
    const float wd = v.z < kDepthBiasRange ? w * el.depthFactor : w;
    // Depth is 0 at the near plane and approaches 1 far away. A factor above 1 pulls the element
    // forward: with a near plane of 1 and a depth of 10, a factor of 1 gives 0.9 and 1.5 gives
    // 0.85. The clamp keeps strong factors from going below 0.
    float z = 1.0f - wd * view.nearClip;
    if (z < 0.0f)
        z = 0.0f;
    const float hx = w * el.sizeX * view.scaleX;
    const float hy = w * el.sizeY * view.scaleY;
    const uint32_t colour =
        effect_PackColour(el.alpha * fade * 255.0f, el.red * 255.0f, el.green * 255.0f, el.blue * 255.0f);
    float s = el.startSin, c = el.startCos;
    if (el.spinRate != 0.0f)
        sinCos(el.spinAngle, s, c);
    // Used as it is when fog is off or the draw mode takes none.
    uint32_t specular = 0xFF000000u;
    if (view.fogEnable && el.drawMode != PFX_DRAW_MODE_NO_FOG)
        specular = effect_FogSpecular(view, v.z * view.farReciprocal);

    GD_PRIMQUAD& q = g_pfx.primBuffer[g_pfx.primCount++];
    q.kind = el.drawMode;
    q.texture = el.texture ? *el.texture : nullptr;
    // The corners of a square from -1 to 1 turned by the angle, then scaled by the half sizes. An
    // angle of 0 gives (-1,-1), (1,-1), (1,1), (-1,1), the same order as the texture corners set
    // in spawn.
    const float offsets[4][2] = {{s - c, -s - c}, {s + c, s - c}, {c - s, s + c}, {-c - s, c - s}};
    for (int i = 0; i < 4; ++i) {
        VideoTLVertex& vx = q.vertices[i];
        vx.x = cx + offsets[i][0] * hx;
        vx.y = cy + offsets[i][1] * hy;
        vx.z = z;
        vx.rhw = w;
        vx.diffuse = colour;
        vx.specular = specular;
        vx.u = el.corners[i].u;
        vx.v = el.corners[i].v;
    }
}

} // namespace

// --- Random numbers.

void pfx_RandomSeed(uint32_t seed) { g_pfx.randomState = seed; }

void pfx_RandomScript(const uint16_t* values, uint32_t count)
{
    // A null list counts as an empty one, which ends any running script.
    if (!values)
        count = 0;
    if (count > PFX_RANDOM_SCRIPT_SIZE)
        count = PFX_RANDOM_SCRIPT_SIZE;
    // Masked to 15 bits so that scripted values keep to the generator's range, which unitRandom
    // relies on to stay below 1.
    for (uint32_t i = 0; i < count; ++i)
        g_pfx.script[i] = uint16_t(values[i] & 0x7FFF);
    g_pfx.scriptCount = count;
    g_pfx.scriptNext = 0;
}

uint32_t pfx_Random()
{
    if (g_pfx.scriptCount) {
        const uint32_t value = g_pfx.script[g_pfx.scriptNext];
        g_pfx.scriptNext = (g_pfx.scriptNext + 1) % g_pfx.scriptCount;
        return value;
    }
    // A linear congruential step that relies on unsigned wrap-around. The result comes from the
    // upper half of the state; a seed of 1 gives 41 first.
    g_pfx.randomState = g_pfx.randomState * 214013u + 2531011u;
    return (g_pfx.randomState >> 16) & 0x7FFF;
}

// --- Particle types.

uint32_t pfx_ParticleAllocate(uint32_t* handle)
{
    if (!allocate(g_pfx.particles, handle))
        return 0;
    PFX_PARTICLE* p = g_pfx.particles[*handle - 1];
    // Both are multipliers: a rate factor of 0 would make emit return early, and an alpha factor
    // of 0 would make the elements fully transparent.
    p->rateFactor = 1.0f;
    p->alphaFactor = 1.0f;
    return 1;
}

uint32_t pfx_ParticleFree(uint32_t* handle) { return freeHandle(g_pfx.particles, handle); }

uint32_t pfx_ParticleFreeAll()
{
    freeAll(g_pfx.particles);
    return 1;
}

uint32_t pfx_ParticleGetPointer(PFX_PARTICLE** out, uint32_t handle)
{
    return effect_TablePointer(g_pfx.particles, out, handle, "pfx_ParticleGetPointer: ppParticle==NULL");
}

uint32_t pfx_ParticleSetDrawMode(uint32_t handle, uint32_t mode)
{
    return withParticle(handle, [&](PFX_PARTICLE& p) { p.drawMode = mode; });
}

uint32_t pfx_ParticleSetTexture(uint32_t handle, const char* fileName, float scale)
{
    PFX_PARTICLE* p = particleOf(handle);
    // A bad handle is passed on as a null destination, so the loader decides the result in that
    // case.
    return effect_TextureLoad(g_pfx.caps, "pfx_ParticleSetTexture: ", fileName, scale, p ? &p->texture : nullptr);
}

uint32_t pfx_ParticleSetLifeTime(uint32_t handle, float life, float spread)
{
    return withParticle(handle, [&](PFX_PARTICLE& p) {
        // The life is limited first because the spread is then held to the limited value. A life
        // of 4 with a spread of 10 stores 4 and 4, so elements live from 2 s to just under 6 s.
        p.life = clamped(life, 0.0f, kMaxLife);
        p.lifeSpread = spread > p.life ? p.life : spread;
    });
}

uint32_t pfx_ParticleSetRateScale(uint32_t handle, float factor)
{
    return withParticle(handle, [&](PFX_PARTICLE& p) { p.rateFactor = factor; });
}

uint32_t pfx_ParticleSetColour(uint32_t handle, float red, float green, float blue)
{
    return withParticle(handle, [&](PFX_PARTICLE& p) {
        p.redFactor = red;
        p.greenFactor = green;
        p.blueFactor = blue;
    });
}

uint32_t pfx_ParticleSetAlpha(uint32_t handle, float alpha)
{
    return withParticle(handle, [&](PFX_PARTICLE& p) { p.alphaFactor = alpha; });
}

uint32_t pfx_ParticleSetInheritVelocity(uint32_t handle, float factor)
{
    return withParticle(handle, [&](PFX_PARTICLE& p) { p.inheritVelocity = factor; });
}

uint32_t pfx_ParticleSetDrag(uint32_t handle, uint32_t drag)
{
    return withParticle(handle, [&](PFX_PARTICLE& p) { p.drag = drag; });
}

uint32_t pfx_ParticleSetSpin(uint32_t handle, float spin)
{
    return withParticle(handle, [&](PFX_PARTICLE& p) { p.spin = spin; });
}

uint32_t pfx_ParticleSetDepthBias(uint32_t handle, float bias)
{
    return withParticle(handle, [&](PFX_PARTICLE& p) { p.depthBias = bias; });
}

uint32_t pfx_ParticleSetDepthBiasScale(uint32_t handle, float scale)
{
    return withParticle(handle, [&](PFX_PARTICLE& p) { p.depthBiasScale = scale; });
}

uint32_t pfx_ParticleSetSizeFunction(uint32_t handle, PFX_SIZE_FUNCTION function)
{
    return withParticle(handle, [&](PFX_PARTICLE& p) { p.sizeFunction = function; });
}

uint32_t pfx_ParticleSetColourFunction(uint32_t handle, PFX_COLOUR_FUNCTION function)
{
    return withParticle(handle, [&](PFX_PARTICLE& p) { p.colourFunction = function; });
}

// --- Particle systems.

uint32_t pfx_SystemAllocate(uint32_t* handle) { return allocate(g_pfx.systems, handle); }

uint32_t pfx_SystemFree(uint32_t* handle) { return freeHandle(g_pfx.systems, handle); }

uint32_t pfx_SystemFreeAll()
{
    freeAll(g_pfx.systems);
    return 1;
}

uint32_t pfx_SystemGetPointer(PFX_SYSTEM** out, uint32_t handle)
{
    return effect_TablePointer(g_pfx.systems, out, handle, "pfx_SystemGetPointer: ppSystem==NULL");
}

// Rebuilds the sum from the whole list, so it has to run after any change to a force, including
// one made through pfx_SystemGetPointer. Directions are not normalised: strength 2 along (0,-1,0)
// plus strength 0.5 along (1,0,0) gives (0.5,-2,0).
void pfx_SystemUpdateForces(PFX_SYSTEM* system)
{
    if (!system)
        return;
    GE_VECTOR sum = {0, 0, 0};
    for (const PFX_FORCE* f = system->forces; f; f = f->next) {
        sum.x += f->strength * f->direction.x;
        sum.y += f->strength * f->direction.y;
        sum.z += f->strength * f->direction.z;
    }
    system->acceleration = sum;
}

// Names need not be unique. Adding a name again makes a second force that acts along with the
// first, and pfx_SystemSetForce then finds the newer one.
bool pfx_SystemAddForce(uint32_t handle, const char* name, float x, float y, float z, float strength)
{
    PFX_SYSTEM* system = systemOf(handle);
    if (!system)
        return false;
    PFX_FORCE* force = effect_NewRecord<PFX_FORCE>();
    if (!force)
        return false;
    force->strength = strength;
    force->direction = {x, y, z};
    // Copies at most 79 characters and leaves the last byte as the new record had it.
    if (name)
        std::strncpy(force->name, name, PFX_FORCE_NAME_SIZE - 1);
    force->next = system->forces;
    system->forces = force;
    pfx_SystemUpdateForces(system);
    return true;
}

// Fails when no force matches. A name longer than 79 characters never matches, because the stored
// one was cut.
bool pfx_SystemSetForce(uint32_t handle, const char* name, float x, float y, float z, float strength)
{
    PFX_SYSTEM* system = systemOf(handle);
    if (!system || !name)
        return false;
    for (PFX_FORCE* f = system->forces; f; f = f->next) {
        if (std::strcmp(f->name, name) != 0)
            continue;
        f->direction = {x, y, z};
        f->strength = strength;
        pfx_SystemUpdateForces(system);
        return true;
    }
    return false;
}

// --- Emitters.

uint32_t pfx_EmitterAllocate(uint32_t* handle) { return allocate(g_pfx.emitters, handle); }

uint32_t pfx_EmitterFree(uint32_t* handle) { return freeHandle(g_pfx.emitters, handle); }

uint32_t pfx_EmitterFreeAll()
{
    freeAll(g_pfx.emitters);
    return 1;
}

uint32_t pfx_EmitterGetPointer(PFX_EMITTER** out, uint32_t handle)
{
    return effect_TablePointer(g_pfx.emitters, out, handle, "pfx_EmitterGetPointer: ppEmitter==NULL");
}

bool pfx_EmitterAllocateElementBuffer(uint32_t handle, uint32_t count)
{
    PFX_EMITTER* e = emitterOf(handle);
    // A ring of none would have its first spawn written outside it.
    if (!e || count == 0 || count > UINT32_MAX / sizeof(PFX_ELEMENT))
        return false;
    if (e->elements)
        mem_Free(e->elements);
    // The emitter is put into its state without a ring before the allocation, so if that fails no
    // pointer to the freed elements remains and pfx_EmitterUpdate refuses to run.
    e->elements = nullptr;
    e->elementCount = 0;
    e->liveCount = 0;
    e->current = nullptr;
    e->flags &= ~PFX_EMITTER_LIVE;
    const uint32_t bytes = count * uint32_t(sizeof(PFX_ELEMENT));
    void* ring = mem_Alloc(nullptr, bytes, alignof(PFX_ELEMENT));
    if (!ring)
        return false;
    std::memset(ring, 0, bytes);
    e->elements = static_cast<PFX_ELEMENT*>(ring);
    e->elementCount = count;
    return true;
}

uint32_t pfx_EmitterStart(uint32_t handle)
{
    // pfx_EmitterClear leaves this flag alone, so after a clear a new rate is enough to resume.
    return withEmitter(handle, [](PFX_EMITTER& e) { e.flags |= PFX_EMITTER_EMITTING; });
}

uint32_t pfx_EmitterSetPosition(uint32_t handle, float x, float y, float z)
{
    return withEmitter(handle, [&](PFX_EMITTER& e) { e.position = {x, y, z}; });
}

uint32_t pfx_EmitterSetVelocity(uint32_t handle, float x, float y, float z)
{
    // Does not move the emitter; it only feeds the share that new elements inherit.
    return withEmitter(handle, [&](PFX_EMITTER& e) { e.velocity = {x, y, z}; });
}

uint32_t pfx_EmitterSetRadius(uint32_t handle, float radius)
{
    return withEmitter(handle, [&](PFX_EMITTER& e) { e.radius = clamped(radius, 0.0f, kMaxRadius); });
}

uint32_t pfx_EmitterSetRate(uint32_t handle, float rate)
{
    // A rate of 0.1 or less stops emission in pfx_EmitterUpdate, before the type's rate factor is
    // considered.
    return withEmitter(handle, [&](PFX_EMITTER& e) { e.rate = clamped(rate, 0.0f, kMaxRate); });
}

uint32_t pfx_EmitterSetSpeed(uint32_t handle, float speed)
{
    return withEmitter(handle, [&](PFX_EMITTER& e) { e.speed = clamped(speed, 0.0f, kMaxSpeed); });
}

uint32_t pfx_EmitterSetHeading(uint32_t handle, float mean, float spread)
{
    return withEmitter(handle, [&](PFX_EMITTER& e) {
        e.headingMean = mean;
        e.headingSpread = spread;
        e.flags &= ~PFX_EMITTER_FIXED_DIRECTION;
    });
}

uint32_t pfx_EmitterSetPitch(uint32_t handle, float mean, float spread)
{
    return withEmitter(handle, [&](PFX_EMITTER& e) {
        e.pitchMean = mean;
        e.pitchSpread = spread;
        e.flags &= ~PFX_EMITTER_FIXED_DIRECTION;
    });
}

uint32_t pfx_EmitterSetDirection(uint32_t handle, float x, float y, float z)
{
    return withEmitter(handle, [&](PFX_EMITTER& e) {
        // Stored without normalising, so its length scales both the launch speed and the distance
        // set by the radius. The emitter's frame still turns it.
        e.direction = {x, y, z};
        e.flags |= PFX_EMITTER_FIXED_DIRECTION;
    });
}

uint32_t pfx_EmitterSetMatrix(uint32_t handle, const float* m)
{
    if (!m)
        return 0;
    return withEmitter(handle, [&](PFX_EMITTER& e) {
        e.frame.xAxis = {m[0], m[1], m[2]};
        e.frame.yAxis = {m[3], m[4], m[5]};
        e.frame.zAxis = {m[6], m[7], m[8]};
        e.frame.position = {m[9], m[10], m[11]};
    });
}

uint32_t pfx_EmitterSetMatrixIdentity(uint32_t handle)
{
    return withEmitter(handle, [](PFX_EMITTER& e) {
        e.frame.xAxis = {1, 0, 0};
        e.frame.yAxis = {0, 1, 0};
        e.frame.zAxis = {0, 0, 1};
    });
}

uint32_t pfx_EmitterAssignParticle(uint32_t handle, uint32_t particle)
{
    if (!particleOf(particle))
        return 0;
    // The address of the table slot is stored, not the record. It reads as null once the type is
    // freed, and a new type put into that slot is picked up by the emitter.
    return withEmitter(handle, [&](PFX_EMITTER& e) { e.particle = &g_pfx.particles[particle - 1]; });
}

uint32_t pfx_EmitterAssignSystem(uint32_t handle, uint32_t system)
{
    if (!systemOf(system))
        return 0;
    // As with the type, but a freed system is no error: the elements simply move on without
    // acceleration.
    return withEmitter(handle, [&](PFX_EMITTER& e) { e.system = &g_pfx.systems[system - 1]; });
}

// Checks the emitter and its type, spawns, then walks the ring to age, move and draw. A pure draw
// runs the same loop with a step of 0, so nothing ages.
bool pfx_EmitterUpdate(PFX_EMITTER* emitter, uint32_t mode, float dt)
{
    if (!emitter) {
        LOG_ERROR("pfx_EmitterUpdate: pEmitter==NULL");
        return false;
    }
    PFX_EMITTER& e = *emitter;
    if (!e.elements) {
        LOG_ERROR("pfx_EmitterUpdate: ElementBuffer has not been initiated");
        return false;
    }
    if (!e.particle) {
        LOG_ERROR("pfx_EmitterUpdate: No Particle has been assigned to Emitter");
        return false;
    }
    const PFX_PARTICLE* type = *e.particle;
    if (!type) {
        LOG_ERROR("pfx_EmitterUpdate: Assigned Particle doesn't exist");
        return false;
    }
    if (!type->colourFunction) {
        LOG_ERROR("pfx_EmitterUpdate: Particle - missing ColourFunction");
        return false;
    }
    if (!type->sizeFunction) {
        LOG_ERROR("pfx_EmitterUpdate: Particle - missing SizeFunction");
        return false;
    }
    const bool drawing = (mode == PFX_UPDATE_DRAW || mode == PFX_UPDATE_MOVE_DRAW) && g_pfx.primBuffer;
    // A step shorter than kMinStep is dropped: nothing moves, ages or spawns.
    const bool moving = (mode == PFX_UPDATE_MOVE || mode == PFX_UPDATE_MOVE_DRAW) && dt >= kMinStep;
    const float t = moving ? dt : 0.0f;
    // Spawning comes before the loop so that new elements get their first move, and with it size
    // and colour, in this same update.
    if (moving && (e.flags & PFX_EMITTER_EMITTING) && e.rate > kMinEmitRate)
        emit(e, *type, t);

    uint32_t live = 0;
    if (e.flags & PFX_EMITTER_LIVE) {
        const PFX_SYSTEM* system = e.system ? *e.system : nullptr;
        for (uint32_t i = 0; i < e.elementCount; ++i) {
            PFX_ELEMENT& el = e.elements[i];
            if (!(el.flags & PFX_ELEMENT_ALIVE))
                continue;
            el.age += t;
            // Tested before moving and drawing, so an element past its life is neither counted nor
            // shown in this step.
            if (el.age > el.life) {
                el.flags &= ~PFX_ELEMENT_ALIVE;
                continue;
            }
            ++live;
            if (moving)
                move(el, *type, system, t);
            // When the buffer is full, the remaining elements still age and move but get no quad
            // this frame.
            if (drawing && g_pfx.primCount < GD_PRIMQUAD_BUFFER_COUNT)
                particlesDraw(el);
        }
    }
    e.liveCount = live;
    // With the flag cleared, later updates skip the walk over the ring until spawn sets it again.
    if (!live)
        e.flags &= ~PFX_EMITTER_LIVE;
    return true;
}

uint32_t pfx_EmitterUpdateByHandle(uint32_t handle, uint32_t mode, float dt)
{
    PFX_EMITTER* e = emitterOf(handle);
    return e ? pfx_EmitterUpdate(e, mode, dt) : 0;
}

uint32_t pfx_EmitterClear(uint32_t handle)
{
    return withEmitter(handle, [](PFX_EMITTER& e) {
        // The flags are zeroed with the rest, so all elements are dead at once. The emitter's live
        // flag and count catch up at the next update.
        if (e.elements)
            std::memset(static_cast<void*>(e.elements), 0, size_t(e.elementCount) * sizeof(PFX_ELEMENT));
        e.accumulator = 0.0f;
        e.rate = 0.0f;
    });
}

void pfx_EmitterClearAll()
{
    for (uint32_t i = 0; i < PFX_TABLE_SIZE; ++i)
        if (g_pfx.emitters[i])
            pfx_EmitterClear(i + 1);
}

// --- Frame.

bool pfx_Init()
{
    // A repeated call leaves the random state and any running script as they are.
    if (g_pfx.initialised)
        return true;
    if (!drender_IsInitiated()) {
        LOG_WARNING("pfx_Init: DRender not initiated");
        return false;
    }
    effect_TextureCapsRead(&g_pfx.caps);
    g_pfx.primBuffer = effect_PrimBufferAllocate();
    if (!g_pfx.primBuffer) {
        // Leaves initialised at 0, so a later call can try again.
        LOG_ERROR("fx_EffectsInitPlatform: Couldn't allocate PrimBuffer");
        return false;
    }
    g_pfx.primCount = 0;
    pfx_RandomSeed(1);
    pfx_RandomScript(nullptr, 0);
    g_pfx.initialised = 1;
    return true;
}

void pfx_Exit()
{
    // With the emitters gone first, freeing the types finds no elements left to search.
    freeAll(g_pfx.emitters);
    freeAll(g_pfx.particles);
    freeAll(g_pfx.systems);
    if (g_pfx.primBuffer)
        mem_Free(g_pfx.primBuffer);
    // Resets the random state, script and view too, and clears initialised so that pfx_Init can
    // start afresh.
    g_pfx = ParticleState{};
}

bool pfx_ViewUpdate() { return effect_ViewRead(&g_pfx.view); }

bool pfx_FogUpdate() { return effect_FogRead(&g_pfx.view); }

void pfx_PrimBufferReset()
{
    // Only the count is reset; old quads stay in the buffer until they are overwritten.
    g_pfx.primCount = 0;
}

// Lends out the engine's own buffer: the caller must not free it, and pfx_Exit ends its life. On
// failure neither output is written.
uint32_t pfx_GetPrimBuffer(uint32_t* count, GD_PRIMQUAD** buffer)
{
    if (!g_pfx.initialised || !count || !buffer)
        return 0;
    *count = g_pfx.primCount;
    *buffer = g_pfx.primBuffer;
    return 1;
}
