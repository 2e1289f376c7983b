/*
 * Tests the particle engine through its handles and, where a value cannot be reached that way,
 * through the emitter's own record. MakeEmitter sets up a type and a started emitter, Step opens a
 * frame and updates the emitter once, and the tests then read the elements in the ring and the
 * quads of that frame. Place writes an element straight into the ring where a spawn would only get
 * in the way. A new emitter's first step spawns nothing, so many tests step twice before they
 * look. Scripted random draws make spawned values exact.
 */
#include "effects_fixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float kStep = 0.02f; // 50 steps a second

// A plain function pointer cannot carry a value of its own, so the size that constantSize returns
// is kept here.
float g_size = 0.5f;
void constantSize(float* x, float* y, float, float) { *x = *y = g_size; }
void white(float* a, float* r, float* g, float* b, float, float) { *a = *r = *g = *b = 1.0f; }

// The members belong to the last MakeEmitter call. A second call overwrites them without freeing
// what came before, so a test that loops has to free the old slots itself.
class Particles : public EffectsTest {
public:
    void SetUp() override
    {
        EffectsTest::SetUp();
        g_size = 0.5f;
    }

    // A white type of size 0.5 living `life` seconds, and a started emitter of
    // it at `at` (identity frame) with a ring of `ring`.
    void MakeEmitter(uint32_t ring, float rate, GE_VECTOR at = {0, 0, 10}, float life = 10)
    {
        // The update refuses an emitter without a ring, a type or either of the type's functions,
        // so all of these are in place before the first Step. No speed is set, so elements stay
        // where they are born unless a test gives one.
        ASSERT_EQ(pfx_ParticleAllocate(&type), 1u);
        ASSERT_EQ(pfx_ParticleSetLifeTime(type, life, 0), 1u);
        ASSERT_EQ(pfx_ParticleSetColour(type, 1, 1, 1), 1u);
        ASSERT_EQ(pfx_ParticleSetSizeFunction(type, constantSize), 1u);
        ASSERT_EQ(pfx_ParticleSetColourFunction(type, white), 1u);
        ASSERT_EQ(pfx_EmitterAllocate(&emitter), 1u);
        ASSERT_TRUE(pfx_EmitterAllocateElementBuffer(emitter, ring));
        ASSERT_EQ(pfx_EmitterAssignParticle(emitter, type), 1u);
        ASSERT_EQ(pfx_EmitterSetMatrixIdentity(emitter), 1u);
        ASSERT_EQ(pfx_EmitterSetPosition(emitter, at.x, at.y, at.z), 1u);
        ASSERT_EQ(pfx_EmitterSetRate(emitter, rate), 1u);
        ASSERT_EQ(pfx_EmitterStart(emitter), 1u);
        ASSERT_EQ(pfx_EmitterGetPointer(&e, emitter), 1u);
    }

    void Step(float dt, uint32_t mode = PFX_UPDATE_MOVE_DRAW)
    {
        // Opening a frame empties the quad buffer, so ParticleQuads afterwards counts this step
        // alone. A failing ASSERT below leaves only Step, not the test that called it.
        BeginFrame();
        ASSERT_TRUE(pfx_EmitterUpdate(e, mode, dt));
    }

    // A live white element of size 0.5 put straight into ring slot i.
    void Place(uint32_t i, GE_VECTOR at, uint32_t mode = 0, float depthFactor = 1)
    {
        PFX_ELEMENT& el = e->elements[i];
        el = PFX_ELEMENT{};
        el.drawMode = mode;
        el.flags = PFX_ELEMENT_ALIVE;
        el.life = 10;
        el.lifeReciprocal = 0.1f;
        el.position = at;
        el.sizeX = el.sizeY = 0.5f;
        el.alpha = el.red = el.green = el.blue = 1;
        el.startCos = 1;
        el.depthFactor = depthFactor;
        // The spawning code is bypassed, so the emitter has to be told that it holds something
        // alive. liveCount is not set here; the update counts it.
        e->flags |= PFX_EMITTER_LIVE;
    }

    uint32_t type = 0, emitter = 0;
    PFX_EMITTER* e = nullptr;
};

// Values out of range are held at the nearest limit and the call still returns 1; 0 is kept for a
// bad handle. Life runs from 0 to 30 and the spread from 0 to the life: 40 becomes 30, and a
// spread of 50 on a life of 10 becomes 10.
TEST_F(Particles, SettersHoldTheirRanges)
{
    MakeEmitter(1, 0);
    PFX_PARTICLE* p = nullptr;
    ASSERT_EQ(pfx_ParticleGetPointer(&p, type), 1u);
    struct Life {
        float life, spread, wantLife, wantSpread;
    } lives[] = {{40, 0, 30, 0}, {10, 50, 10, 10}, {-1, 0, 0, 0}, {5, 2, 5, 2}};
    for (const Life& c : lives) {
        ASSERT_EQ(pfx_ParticleSetLifeTime(type, c.life, c.spread), 1u);
        EXPECT_EQ(p->life, c.wantLife) << c.life << " " << c.spread;
        EXPECT_EQ(p->lifeSpread, c.wantSpread) << c.life << " " << c.spread;
    }
    // Each row pairs a setter with the address of the field it writes, so one loop covers them
    // all: rate 0 to 300, radius 0 to 10, speed up to 100.
    struct Clamp {
        uint32_t (*set)(uint32_t, float);
        const float* field;
        float value, want;
    } clamps[] = {
        {pfx_EmitterSetRate, &e->rate, 400, 300},   {pfx_EmitterSetRate, &e->rate, -1, 0},
        {pfx_EmitterSetRadius, &e->radius, 11, 10}, {pfx_EmitterSetRadius, &e->radius, -2, 0},
        {pfx_EmitterSetSpeed, &e->speed, 150, 100}, {pfx_EmitterSetSpeed, &e->speed, 50, 50},
    };
    for (const Clamp& c : clamps) {
        ASSERT_EQ(c.set(emitter, c.value), 1u);
        EXPECT_EQ(*c.field, c.want) << c.value;
        EXPECT_EQ(c.set(emitter + 1, c.value), 0u) << "a free slot";
    }
    EXPECT_EQ(pfx_ParticleSetLifeTime(0, 1, 0), 0u);
    EXPECT_EQ(pfx_ParticleSetLifeTime(PFX_TABLE_SIZE + 1, 1, 0), 0u);

    // Heading and pitch leave a fixed direction; a direction sets it.
    ASSERT_EQ(pfx_EmitterSetDirection(emitter, 0, 1, 0), 1u);
    EXPECT_TRUE(e->flags & PFX_EMITTER_FIXED_DIRECTION);
    ASSERT_EQ(pfx_EmitterSetPitch(emitter, 0, 0), 1u);
    EXPECT_FALSE(e->flags & PFX_EMITTER_FIXED_DIRECTION);
}

// Types, systems and emitters share one handle scheme: handles count from 1, and a new one takes
// the lowest free number. Freeing the seventh, at index 6, therefore makes 7 the next one handed
// out by a full table.
TEST_F(Particles, TablesHandOutTheLowestFreeSlot)
{
    struct Kind {
        const char* name;
        uint32_t (*allocate)(uint32_t*);
        uint32_t (*free)(uint32_t*);
        uint32_t (*freeAll)();
    } kinds[] = {
        {"type", pfx_ParticleAllocate, pfx_ParticleFree, pfx_ParticleFreeAll},
        {"system", pfx_SystemAllocate, pfx_SystemFree, pfx_SystemFreeAll},
        {"emitter", pfx_EmitterAllocate, pfx_EmitterFree, pfx_EmitterFreeAll},
    };
    for (const Kind& k : kinds) {
        std::vector<uint32_t> handles(PFX_TABLE_SIZE);
        for (uint32_t i = 0; i < PFX_TABLE_SIZE; ++i) {
            ASSERT_EQ(k.allocate(&handles[i]), 1u) << k.name;
            EXPECT_EQ(handles[i], i + 1) << k.name;
        }
        uint32_t extra = 0;
        EXPECT_EQ(k.allocate(&extra), 0u) << k.name << ": the table is full";
        ASSERT_EQ(k.free(&handles[6]), 1u) << k.name;
        // Free writes 0 back through the pointer, which is why freeing the same variable twice
        // does no harm; a null pointer is refused.
        EXPECT_EQ(handles[6], 0u) << k.name;
        EXPECT_EQ(k.free(&handles[6]), 1u) << k.name << ": a 0 handle is accepted";
        ASSERT_EQ(k.allocate(&extra), 1u) << k.name;
        EXPECT_EQ(extra, 7u) << k.name;
        EXPECT_EQ(k.free(nullptr), 0u) << k.name;
        ASSERT_EQ(k.freeAll(), 1u) << k.name;
        ASSERT_EQ(k.allocate(&extra), 1u) << k.name;
        EXPECT_EQ(extra, 1u) << k.name;
        ASSERT_EQ(k.freeAll(), 1u) << k.name;
    }

    EXPECT_EQ(pfx_ParticleGetPointer(nullptr, 1), 0u);
    EXPECT_EQ(pfx_SystemGetPointer(nullptr, 1), 0u);
    EXPECT_EQ(pfx_EmitterGetPointer(nullptr, 1), 0u);
    for (const char* m : {"pfx_ParticleGetPointer: ppParticle==NULL", "pfx_SystemGetPointer: ppSystem==NULL",
                          "pfx_EmitterGetPointer: ppEmitter==NULL"})
        EXPECT_TRUE(log.contains(m)) << m;
    PFX_EMITTER* none = nullptr;
    EXPECT_EQ(pfx_EmitterGetPointer(&none, 3), 0u);
    EXPECT_EQ(none, nullptr);

    uint32_t p = 0;
    ASSERT_EQ(pfx_ParticleAllocate(&p), 1u);
    PFX_PARTICLE* record = nullptr;
    ASSERT_EQ(pfx_ParticleGetPointer(&record, p), 1u);
    EXPECT_EQ(record->rateFactor, 1.0f);
    EXPECT_EQ(record->alphaFactor, 1.0f);
    EXPECT_EQ(record->life, 0.0f);
    EXPECT_EQ(record->redFactor, 0.0f);
}

// At 300 a second a step of 0.02 s owes six elements, yet one is spawned. A rate of 0.1 still
// counts as no emission. The first step spawns none, so at the high rate the count equals the
// loop's step number and ends at 49; the ring of 100 and the life of 10 s lose none of them.
TEST_F(Particles, AtMostOneSpawnAStepAndNoneBelowTheEmitThreshold)
{
    struct Case {
        float rate;
        uint32_t perStep; // spawns in every step after the first
    } cases[] = {{300, 1}, {0.05f, 0}, {0.1f, 0}};
    for (const Case& c : cases) {
        MakeEmitter(100, c.rate);
        Step(kStep);
        EXPECT_EQ(e->liveCount, 0u) << c.rate << ": the first step owes its interval";
        for (uint32_t step = 1; step < 50; ++step) {
            Step(kStep);
            ASSERT_EQ(e->liveCount, step * c.perStep) << c.rate << " step " << step;
        }
        pfx_EmitterFree(&emitter);
        pfx_ParticleFree(&type);
    }
}

// Steps under 0.001 s are thrown away, not saved up: 1000 of 0.0004 s make 0.4 s, and neither age,
// position nor the spawn debt moves. The element is still drawn. A step of 0.001 s counts.
TEST_F(Particles, StepsBelowAMillisecondAreDropped)
{
    MakeEmitter(4, 300);
    ASSERT_EQ(pfx_EmitterSetDirection(emitter, 0, 0, 1), 1u);
    ASSERT_EQ(pfx_EmitterSetSpeed(emitter, 1), 1u);
    Step(kStep);
    Step(kStep);
    ASSERT_EQ(e->liveCount, 1u);
    const PFX_ELEMENT& el = *e->current;
    const PFX_ELEMENT before = el;
    const float owed = e->accumulator;
    for (int i = 0; i < 1000; ++i)
        Step(0.0004f);
    EXPECT_EQ(e->liveCount, 1u) << "nothing spawned";
    EXPECT_EQ(el.age, before.age);
    EXPECT_EQ(el.position.z, before.position.z);
    EXPECT_EQ(e->accumulator, owed);
    EXPECT_EQ(ParticleQuads(), 1u) << "still drawn";

    ASSERT_EQ(pfx_EmitterSetRate(emitter, 0), 1u);
    Step(0.001f);
    EXPECT_FLOAT_EQ(el.age, before.age + 0.001f);
    EXPECT_FLOAT_EQ(el.position.z, before.position.z + 0.001f);
}

// Twelve spawns go into ten slots: numbers 1 to 10 fill slots 0 to 9, then 11 and 12 overwrite
// slots 0 and 1, so current ends at slot 1 and liveCount stays at 10.
TEST_F(Particles, ARingKeepsItsNewestElements)
{
    MakeEmitter(10, 300);
    for (int i = 0; i < 13; ++i) // 12 spawns
        Step(kStep);
    EXPECT_EQ(e->liveCount, 10u);
    EXPECT_EQ(e->current, e->elements + 1) << "the 11th and 12th wrapped to the front";
    float oldest = 0, newest = 1;
    for (uint32_t i = 0; i < 10; ++i) {
        oldest = std::max(oldest, e->elements[i].age);
        newest = std::min(newest, e->elements[i].age);
    }
    // The third spawn is the oldest kept: 11 steps of age on top of its first.
    EXPECT_NEAR(oldest, 0.02f + 10 * kStep, 1e-5f);
    EXPECT_NEAR(newest, 0.02f + kStep, 1e-5f);
}

TEST_F(Particles, ElementsDieWhenTheirAgePassesTheirLife)
{
    MakeEmitter(10, 300, {0, 0, 10}, 0.05f);
    Step(kStep);
    Step(kStep); // spawned at age 0.02, aged to 0.04
    ASSERT_EQ(e->liveCount, 1u);
    // Without this the third step would spawn a new element and hide the death of the first.
    ASSERT_EQ(pfx_EmitterSetRate(emitter, 0), 1u);
    Step(kStep); // 0.06: gone
    EXPECT_EQ(e->liveCount, 0u);
    EXPECT_FALSE(e->flags & PFX_EMITTER_LIVE);
    EXPECT_EQ(ParticleQuads(), 0u);
}

// Every random draw 0: heading and pitch at their means, no spin, start
// angle 0, life at its mean minus half the spread.
TEST_F(Particles, AnElementTenUnitsAheadWorkedByHand)
{
    // Far is 13.333 so that depth 10 lies at 10 / 13.333 = 0.75 of the range. Past the fog start
    // of 0.5 that is 0.25 x 510 = 127.5, cut to 127, and 255 - 127 leaves the fog byte at 128.
    SetClip(0.2f, 13.333f);
    ASSERT_EQ(ge_SetFogEnable(1), 1u);
    ASSERT_EQ(ge_SetFogStart(0.5f), 1u); // factor 510
    MakeEmitter(4, 300);
    const uint16_t zero = 0;
    pfx_RandomScript(&zero, 1);
    Step(kStep);
    Step(kStep);
    GD_PRIMQUAD* q = nullptr;
    ASSERT_EQ(ParticleQuads(&q), 1u);
    EXPECT_EQ(q->kind, 0u);
    EXPECT_EQ(q->texture, nullptr);
    // Size over depth times the scale is 0.5 / 10 x 320 = 16 pixels to each side, so the quad
    // spans 320 -/+ 16 and 240 -/+ 16. Depth is 1 - near / z = 1 - 0.2 / 10 = 0.98, and rhw is 1 /
    // 10. The texture coordinates stay 0.001 inside the edges.
    const float want[4][4] = {
        {304, 224, 0.001f, 0.001f}, {336, 224, 0.999f, 0.001f}, {336, 256, 0.999f, 0.999f}, {304, 256, 0.001f, 0.999f}};
    for (int i = 0; i < 4; ++i) {
        const VideoTLVertex& v = q->vertices[i];
        EXPECT_FLOAT_EQ(v.x, want[i][0]) << i;
        EXPECT_FLOAT_EQ(v.y, want[i][1]) << i;
        EXPECT_FLOAT_EQ(v.z, 0.98f) << i;
        EXPECT_FLOAT_EQ(v.rhw, 0.1f) << i;
        EXPECT_EQ(v.diffuse, 0xFFFFFFFFu) << i;
        EXPECT_EQ(v.specular, 0x80000000u) << i << ": fog byte 128";
        EXPECT_EQ(v.u, want[i][2]) << i;
        EXPECT_EQ(v.v, want[i][3]) << i;
    }
}

// The margin of mode 0 ends at 0.2 + 1.7 = 1.9. At 2.4 the fade is 0.5, and 0.5 x 255 = 127.5 is
// cut to 127.
TEST_F(Particles, NearMarginFadeAndFarLimit)
{
    // Near 0.2: mode 0 keeps 1.7 units clear in front of it and fades in over
    // the next unit; mode 5 has no margin.
    struct Case {
        uint32_t mode;
        float z;
        bool drawn;
        uint32_t alpha;
    } cases[] = {
        {0, 1.7f, false, 0},   // 1.5 beyond near
        {5, 1.7f, true, 255},  //
        {0, 2.4f, true, 127},  // half a unit beyond the margin: half alpha
        {0, 3.4f, true, 255},  // 1.5 beyond the margin: full
        {5, 0.1f, false, 0},   // behind the near plane
        {0, 600.0f, false, 0}, // beyond far (500)
    };
    MakeEmitter(1, 0);
    for (const Case& c : cases) {
        Place(0, {0, 0, c.z}, c.mode);
        Step(0, PFX_UPDATE_DRAW);
        GD_PRIMQUAD* q = nullptr;
        ASSERT_EQ(ParticleQuads(&q), c.drawn ? 1u : 0u) << c.mode << " at " << c.z;
        if (c.drawn) {
            EXPECT_EQ(q->vertices[0].diffuse >> 24, c.alpha) << c.mode << " at " << c.z;
            EXPECT_EQ(q->kind, c.mode);
        }
    }
}

// Depth is 1 - near x factor / z: at z = 10 with factor 1.5 that is 1 - 0.2 x 0.15 = 0.97, while
// at 25 the factor is ignored and 1 - 0.2 / 25 = 0.992. At z = 2 a factor of 50 would give -4,
// which is held at 0.
TEST_F(Particles, DepthFactorNearbyAndFogUnlessModeFive)
{
    SetClip(0.2f, 100);
    ASSERT_EQ(ge_SetFogStart(0.1f), 1u); // factor 255 / 0.9
    struct Case {
        uint32_t mode;
        float z, depthFactor;
        uint32_t fog;
        float wantZ;
        uint32_t wantFog;
    } cases[] = {
        {0, 10, 1.5f, 0, 1 - 0.1f * 1.5f * 0.2f, 255},
        {0, 25, 1.5f, 0, 1 - 0.04f * 0.2f, 255}, // 20 units and beyond: no factor
        {0, 0.3f + 1.7f, 50, 0, 0, 255},         // held at 0
        {0, 55, 1, 1, 1 - 0.2f / 55, 255 - 127}, // (0.55 - 0.1) x 283.3 = 127.5
        {5, 55, 1, 1, 1 - 0.2f / 55, 255},       //
        {0, 5, 1, 1, 1 - 0.2f / 5, 255},         // nearer than the fog start
    };
    MakeEmitter(1, 0);
    for (const Case& c : cases) {
        ASSERT_EQ(ge_SetFogEnable(c.fog), 1u);
        Place(0, {0, 0, c.z}, c.mode, c.depthFactor);
        Step(0, PFX_UPDATE_DRAW);
        GD_PRIMQUAD* q = nullptr;
        ASSERT_EQ(ParticleQuads(&q), 1u) << c.z;
        for (const VideoTLVertex& v : q->vertices) {
            EXPECT_NEAR(v.z, c.wantZ, 1e-6f) << c.mode << " at " << c.z;
            EXPECT_EQ(v.specular, c.wantFog << 24) << c.mode << " at " << c.z;
        }
    }
}

// Running out of quads must not stop the simulation: each element of the ring is still aged and
// counted, and only the drawing ends at the buffer's size.
TEST_F(Particles, TheThousandAndFirstElementAgesButIsNotDrawn)
{
    MakeEmitter(GD_PRIMQUAD_BUFFER_COUNT + 1, 0);
    for (uint32_t i = 0; i <= GD_PRIMQUAD_BUFFER_COUNT; ++i)
        Place(i, {0, 0, 10});
    Step(kStep);
    EXPECT_EQ(ParticleQuads(), GD_PRIMQUAD_BUFFER_COUNT);
    EXPECT_EQ(e->liveCount, GD_PRIMQUAD_BUFFER_COUNT + 1);
    EXPECT_EQ(e->elements[GD_PRIMQUAD_BUFFER_COUNT].age, kStep);

    // Another emitter in the same frame draws nothing more.
    MakeEmitter(1, 0);
    Place(0, {0, 0, 10});
    // Called directly and not through Step, which would open a new frame and empty the buffer.
    ASSERT_EQ(pfx_EmitterUpdateByHandle(emitter, PFX_UPDATE_DRAW, 0), 1u);
    EXPECT_EQ(ParticleQuads(), GD_PRIMQUAD_BUFFER_COUNT);
}

// Heading is measured in turns, 0.25 pointing at -x, and a pitch of 1 points straight up. A fixed
// direction is not normalised: length 2 at speed 10 gives 20. The radius moves the start along the
// direction, 10 + 2 = 12. The frame takes the position (0, 0, 10) to 10 along x plus its own 5, so
// 15, and turns the velocity too. Inheriting 0.5 of an emitter velocity of 4 adds 2.
TEST_F(Particles, SpawnsTakeTheirDirectionFromTheEmitterFrame)
{
    // Every random draw is 16384: r = 0, so heading and pitch sit at their
    // means; spin and start angle are not looked at here.
    const uint16_t half = 16384;
    const float tx[12] = {0, 0, -1, 0, 1, 0, 1, 0, 0, 5, 0, 0}; // quarter turn about y, moved 5 along x
    struct Case {
        const char* what;
        float heading, pitch;
        const float* fixed;
        const float* frame;
        float radius;
        GE_VECTOR velocity; // of the emitter
        float inherit;
        GE_VECTOR wantStart, wantVelocity;
    };
    const float up2[3] = {0, 0, 2};
    const Case cases[] = {
        {"straight", 0, 0, nullptr, nullptr, 0, {}, 0, {0, 0, 10}, {0, 0, 10}},
        {"quarter turn left", 0.25f, 0, nullptr, nullptr, 0, {}, 0, {0, 0, 10}, {-10, 0, 0}},
        {"half turn", 0.5f, 0, nullptr, nullptr, 0, {}, 0, {0, 0, 10}, {0, 0, -10}},
        {"pitched up", 0, 1, nullptr, nullptr, 0, {}, 0, {0, 0, 10}, {0, 10, 0}},
        {"fixed direction", 0, 0, up2, nullptr, 0, {}, 0, {0, 0, 10}, {0, 0, 20}},
        {"radius", 0, 0, nullptr, nullptr, 2, {}, 0, {0, 0, 12}, {0, 0, 10}},
        {"frame", 0, 0, nullptr, tx, 0, {}, 0, {15, 0, 0}, {10, 0, 0}},
        {"inherit", 0, 0, nullptr, nullptr, 0, {0, 4, 0}, 0.5f, {0, 0, 10}, {0, 2, 10}},
    };
    for (const Case& c : cases) {
        MakeEmitter(4, 300);
        ASSERT_EQ(pfx_EmitterSetSpeed(emitter, 10), 1u);
        ASSERT_EQ(pfx_EmitterSetHeading(emitter, c.heading, 1), 1u);
        ASSERT_EQ(pfx_EmitterSetPitch(emitter, c.pitch, 1), 1u);
        if (c.fixed) {
            // Has to come after the pitch, as setting the pitch drops a fixed direction.
            ASSERT_EQ(pfx_EmitterSetDirection(emitter, c.fixed[0], c.fixed[1], c.fixed[2]), 1u);
        }
        if (c.frame) {
            ASSERT_EQ(pfx_EmitterSetMatrix(emitter, c.frame), 1u);
        }
        ASSERT_EQ(pfx_EmitterSetRadius(emitter, c.radius), 1u);
        ASSERT_EQ(pfx_EmitterSetVelocity(emitter, c.velocity.x, c.velocity.y, c.velocity.z), 1u);
        ASSERT_EQ(pfx_ParticleSetInheritVelocity(type, c.inherit), 1u);
        pfx_RandomScript(&half, 1);
        Step(kStep);
        Step(kStep);
        ASSERT_EQ(e->liveCount, 1u) << c.what;
        const PFX_ELEMENT& el = *e->current;
        const GE_VECTOR& v = c.wantVelocity;
        EXPECT_NEAR(el.velocity.x, v.x, 1e-4f) << c.what;
        EXPECT_NEAR(el.velocity.y, v.y, 1e-4f) << c.what;
        EXPECT_NEAR(el.velocity.z, v.z, 1e-4f) << c.what;
        EXPECT_NEAR(el.speed, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1e-4f) << c.what;
        // One move step of 0.02 s after the spawn.
        EXPECT_NEAR(el.position.x, c.wantStart.x + kStep * v.x, 1e-4f) << c.what;
        EXPECT_NEAR(el.position.y, c.wantStart.y + kStep * v.y, 1e-4f) << c.what;
        EXPECT_NEAR(el.position.z, c.wantStart.z + kStep * v.z, 1e-4f) << c.what;
        pfx_EmitterFree(&emitter);
        pfx_ParticleFree(&type);
    }
}

// A draw of 24576 is 0.75 of 32768, and 0.75 - 0.5 = 0.25 of the spread of 4 makes a life of 11.
// The two start draws add up, 32768 standing for half a turn: 16384 + 16384 gives pi and 8192 + 0
// gives pi / 4. The spin draw scales the type's spin, so 16384 with 1 / pi and 8192 with 2 / pi
// both come to a factor of 1.0.
TEST_F(Particles, LifeSpreadAndSpinComeFromTheRandomDraws)
{
    // Draws in order: r (life, heading), r2 (pitch), spin, two for the start angle.
    struct Case {
        uint16_t draws[5];
        float spin;
        float wantLife;
        float wantAngle; // after the spawn step, at speed 10 (spin speed 3.5)
    } cases[] = {
        {{0, 0, 0, 0, 0}, 1 / 3.14159265f, 10 - 0.5f * 4, 0},
        {{16384, 16384, 16384, 0, 0}, 1 / 3.14159265f, 10, 3.5f * 1.0f * kStep},
        {{16384, 16384, 0, 16384, 16384}, 0, 10, 3.14159265f}, // no spin: the start angle stays
        {{24576, 0, 8192, 8192, 0}, 2 / 3.14159265f, 11, 3.14159265f / 4 + 3.5f * 1.0f * kStep},
    };
    for (const Case& c : cases) {
        MakeEmitter(4, 300);
        ASSERT_EQ(pfx_ParticleSetLifeTime(type, 10, 4), 1u);
        ASSERT_EQ(pfx_ParticleSetSpin(type, c.spin), 1u);
        ASSERT_EQ(pfx_EmitterSetDirection(emitter, 0, 0, 1), 1u);
        ASSERT_EQ(pfx_EmitterSetSpeed(emitter, 10), 1u);
        Step(kStep);
        pfx_RandomScript(c.draws, 5);
        Step(kStep);
        ASSERT_EQ(e->liveCount, 1u);
        const PFX_ELEMENT& el = *e->current;
        EXPECT_FLOAT_EQ(el.life, c.wantLife) << c.draws[0];
        EXPECT_NEAR(el.spinAngle, c.wantAngle, 1e-5f) << c.draws[0];
        // The quad turns with the angle: corner 0 sits at (s - c, -s - c) half sizes.
        GD_PRIMQUAD* q = nullptr;
        ASSERT_EQ(ParticleQuads(&q), 1u);
        // The element has already moved 0.2 along z, so the size is worked out at its real depth
        // of 10.2: 0.5 / 10.2 x 320, about 15.7 pixels.
        const float w = 1 / el.position.z, h = w * 0.5f * 320;
        const float s = std::sin(c.wantAngle), co = std::cos(c.wantAngle);
        EXPECT_NEAR(q->vertices[0].x - 320, (s - co) * h, 1e-3f) << c.draws[0];
        EXPECT_NEAR(q->vertices[0].y - 240, (-s - co) * h, 1e-3f) << c.draws[0];
        EXPECT_NEAR(q->vertices[2].x - 320, (co - s) * h, 1e-3f) << c.draws[0];
        EXPECT_NEAR(q->vertices[2].y - 240, (s + co) * h, 1e-3f) << c.draws[0];
        pfx_EmitterFree(&emitter);
        pfx_ParticleFree(&type);
    }
}

// A system keeps the sum of its forces, each one direction times strength: (0, 1, 0) x 0.5 and (1,
// 0, 0) x 2 add up to (2, 0.5, 0). Adding or changing a force renews the sum.
TEST_F(Particles, ForcesAccelerateElementsAndDragSlowsThem)
{
    uint32_t system = 0;
    ASSERT_EQ(pfx_SystemAllocate(&system), 1u);
    ASSERT_TRUE(pfx_SystemAddForce(system, "a", 0, 1, 0, 0.5f));
    ASSERT_TRUE(pfx_SystemAddForce(system, "b", 1, 0, 0, 2));
    PFX_SYSTEM* s = nullptr;
    ASSERT_EQ(pfx_SystemGetPointer(&s, system), 1u);
    EXPECT_EQ(s->acceleration.x, 2.0f);
    EXPECT_EQ(s->acceleration.y, 0.5f);
    EXPECT_EQ(s->acceleration.z, 0.0f);
    EXPECT_STREQ(s->forces->name, "b") << "newest first";

    ASSERT_TRUE(pfx_SystemSetForce(system, "a", 0, 0, 1, 4));
    EXPECT_EQ(s->acceleration.y, 0.0f);
    EXPECT_EQ(s->acceleration.z, 4.0f);
    EXPECT_FALSE(pfx_SystemSetForce(system, "A", 0, 0, 1, 4)) << "names are compared exactly";
    EXPECT_FALSE(pfx_SystemSetForce(system, nullptr, 0, 0, 1, 4));
    EXPECT_TRUE(pfx_SystemAddForce(system, nullptr, 0, 0, 0, 0));
    EXPECT_STREQ(s->forces->name, "");
    const std::string longName(100, 'x');
    ASSERT_TRUE(pfx_SystemAddForce(system, longName.c_str(), 0, 0, 0, 0));
    EXPECT_EQ(std::string(s->forces->name), longName.substr(0, 79));
    uint32_t empty = 0;
    ASSERT_EQ(pfx_SystemAllocate(&empty), 1u);
    EXPECT_FALSE(pfx_SystemSetForce(empty, "a", 0, 0, 1, 4));

    // Velocity takes the step's acceleration before the position moves; drag
    // acts after the move.
    MakeEmitter(4, 0);
    ASSERT_EQ(pfx_EmitterAssignSystem(emitter, system), 1u);
    Place(0, {0, 0, 10});
    // Acceleration (2, 0, 4) over 0.1 s gives velocity (0.2, 0, 0.4), and moving with that new
    // velocity adds 0.02 and 0.04. Moving first would leave the element where it was in this step.
    Step(0.1f);
    const PFX_ELEMENT& el = e->elements[0];
    EXPECT_FLOAT_EQ(el.velocity.x, 0.2f);
    EXPECT_FLOAT_EQ(el.velocity.z, 0.4f);
    EXPECT_FLOAT_EQ(el.position.x, 0.02f);
    EXPECT_FLOAT_EQ(el.position.z, 10.04f);
    e->elements[0].drag = 1;
    // The velocity rises to 0.4, the move uses all of it, 0.04, and only then drag takes 3
    // percent, which leaves 0.388.
    Step(0.1f);
    EXPECT_FLOAT_EQ(el.velocity.x, 0.4f * 0.97f);
    EXPECT_FLOAT_EQ(el.position.x, 0.02f + 0.04f);

    // A freed system no longer pushes.
    ASSERT_EQ(pfx_SystemFree(&system), 1u);
    const float vx = el.velocity.x;
    Step(0.1f);
    EXPECT_FLOAT_EQ(el.velocity.x, vx * 0.97f);
    EXPECT_EQ(pfx_EmitterAssignSystem(emitter, system), 0u);
}

// Each row makes one thing wrong in an otherwise working emitter and names the message the update
// must log before it returns false. The lambdas capture nothing, so they fit a plain function
// pointer and get the fixture as an argument.
TEST_F(Particles, UpdateRefusesAnIncompleteEmitter)
{
    struct Case {
        const char* message;
        void (*breakIt)(Particles&);
    } cases[] = {
        {"pfx_EmitterUpdate: pEmitter==NULL", [](Particles& t) { t.e = nullptr; }},
        {"pfx_EmitterUpdate: ElementBuffer has not been initiated",
         [](Particles& t) {
             // A ring of none is refused: it would be written outside.
             uint32_t h = 0;
             ASSERT_EQ(pfx_EmitterAllocate(&h), 1u);
             EXPECT_FALSE(pfx_EmitterAllocateElementBuffer(h, 0));
             ASSERT_EQ(pfx_EmitterAssignParticle(h, t.type), 1u);
             pfx_EmitterGetPointer(&t.e, h);
         }},
        {"pfx_EmitterUpdate: No Particle has been assigned to Emitter", [](Particles& t) { t.e->particle = nullptr; }},
        {"pfx_EmitterUpdate: Assigned Particle doesn't exist", [](Particles& t) { pfx_ParticleFree(&t.type); }},
        {"pfx_EmitterUpdate: Particle - missing ColourFunction",
         [](Particles& t) { pfx_ParticleSetColourFunction(t.type, nullptr); }},
        {"pfx_EmitterUpdate: Particle - missing SizeFunction",
         [](Particles& t) { pfx_ParticleSetSizeFunction(t.type, nullptr); }},
    };
    for (const Case& c : cases) {
        MakeEmitter(4, 300);
        c.breakIt(*this);
        log.clear();
        EXPECT_FALSE(pfx_EmitterUpdate(e, PFX_UPDATE_MOVE_DRAW, kStep)) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << c.message;
        EXPECT_TRUE(log.contains("Error!!")) << c.message;
        // Frees by table and not by handle: a row may have left an extra emitter, a null e or a
        // type that is already gone.
        pfx_EmitterFreeAll();
        pfx_ParticleFreeAll();
    }
    EXPECT_EQ(pfx_EmitterUpdateByHandle(77, PFX_UPDATE_MOVE, kStep), 0u);
}

// The elements point at their type's texture field: when the type goes, so
// do they, even if a new type takes over the slot and the emitter runs on.
TEST_F(Particles, ElementsOfAFreedTypeDieWithIt)
{
    MakeEmitter(8, 300);
    for (int i = 0; i < 4; ++i)
        Step(kStep);
    ASSERT_EQ(e->liveCount, 3u);
    ASSERT_EQ(pfx_ParticleFree(&type), 1u);
    EXPECT_EQ(type, 0u);
    log.clear();
    BeginFrame();
    EXPECT_FALSE(pfx_EmitterUpdate(e, PFX_UPDATE_MOVE_DRAW, kStep));
    EXPECT_TRUE(log.contains("pfx_EmitterUpdate: Assigned Particle doesn't exist"));

    uint32_t next = 0;
    ASSERT_EQ(pfx_ParticleAllocate(&next), 1u);
    ASSERT_EQ(next, 1u) << "the same slot again";
    ASSERT_EQ(pfx_ParticleSetLifeTime(next, 10, 0), 1u);
    ASSERT_EQ(pfx_ParticleSetSizeFunction(next, constantSize), 1u);
    ASSERT_EQ(pfx_ParticleSetColourFunction(next, white), 1u);
    // Keeps a new spawn from being mistaken for one of the three old elements in the count.
    ASSERT_EQ(pfx_EmitterSetRate(emitter, 0), 1u);
    // The emitter still refers to slot 1, now held by a new type, so the update works again; the
    // old elements must not come back with it.
    Step(kStep);
    EXPECT_EQ(e->liveCount, 0u);
    EXPECT_EQ(ParticleQuads(), 0u);
}

TEST_F(Particles, ClearEmptiesTheRingAndStopsSpawning)
{
    MakeEmitter(8, 300);
    for (int i = 0; i < 4; ++i)
        Step(kStep);
    ASSERT_EQ(e->liveCount, 3u);
    pfx_EmitterClearAll();
    for (int i = 0; i < 10; ++i)
        Step(kStep);
    EXPECT_EQ(e->liveCount, 0u);
    EXPECT_EQ(ParticleQuads(), 0u);
    // After the clear, the first step owes its interval again, so two steps give one element.
    ASSERT_EQ(pfx_EmitterSetRate(emitter, 300), 1u);
    Step(kStep);
    Step(kStep);
    EXPECT_EQ(e->liveCount, 1u);

    // A new ring starts empty, and the next spawn takes its first slot.
    ASSERT_TRUE(pfx_EmitterAllocateElementBuffer(emitter, 3));
    EXPECT_EQ(e->current, nullptr);
    Step(kStep);
    EXPECT_EQ(e->current, e->elements);
}

TEST_F(Particles, TheTextureFollowsTheTypeAndTheModeTheElement)
{
    MakeEmitter(4, 300);
    // Mode 3 is in force when the element is born, and the type changes to 4 afterwards. The quad
    // has to show 3, while the texture, also set on the type after the birth, is picked up when
    // drawing.
    ASSERT_EQ(pfx_ParticleSetDrawMode(type, 3), 1u);
    Step(kStep);
    Step(kStep);
    PFX_PARTICLE* p = nullptr;
    ASSERT_EQ(pfx_ParticleGetPointer(&p, type), 1u);
    auto* texture = reinterpret_cast<VideoTexture*>(&g_size); // any non-null handle: never dereferenced
    p->texture = texture;
    ASSERT_EQ(pfx_ParticleSetDrawMode(type, 4), 1u);
    Step(kStep, PFX_UPDATE_DRAW);
    GD_PRIMQUAD* q = nullptr;
    ASSERT_EQ(ParticleQuads(&q), 1u);
    EXPECT_EQ(q->texture, texture);
    EXPECT_EQ(q->kind, 3u) << "the mode is the element's, taken at its birth";
}

TEST(ParticleEngine, NeedsTheRendererAndKeepsItsOwnRandomNumbers)
{
    // No fixture is used here, so the test itself makes sure that no renderer is running, whatever
    // test came before.
    drender_Exit();
    LogCapture log;
    EXPECT_FALSE(pfx_Init());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("pfx_Init: DRender not initiated"), std::string::npos);
    EXPECT_NE(log.lines()[0].find("Warning!"), std::string::npos);
    uint32_t count = 0;
    GD_PRIMQUAD* buffer = nullptr;
    EXPECT_EQ(pfx_GetPrimBuffer(&count, &buffer), 0u);

    EXPECT_EQ(skidmark_Init(), 0u);
    EXPECT_TRUE(log.contains("skidmark_Init: DRender not initiated"));
    uint32_t handle = 0;
    EXPECT_FALSE(skidmark_GeneratorAllocate(&handle));
    EXPECT_EQ(skidmark_TypeAllocate(&handle), 0u);
    EXPECT_FALSE(skidmark_GeneratorUpdate(nullptr));
    EXPECT_EQ(skidmark_GetPrimBuffer(&count, &buffer), 0u);

    // Seeded runs repeat; a script is handed out in turn, over and over.
    pfx_RandomSeed(7);
    std::vector<uint32_t> first, second;
    for (int i = 0; i < 8; ++i)
        first.push_back(pfx_Random());
    pfx_RandomSeed(7);
    for (int i = 0; i < 8; ++i)
        second.push_back(pfx_Random());
    EXPECT_EQ(first, second);
    for (uint32_t r : first)
        EXPECT_LE(r, 32767u);
    const uint16_t script[] = {3, 40000, 9};
    // Scripted values are cut to 15 bits and so stay within 32767 like generated ones: 40000 -
    // 32768 = 7232. The fourth draw starts the script over.
    pfx_RandomScript(script, 3);
    EXPECT_EQ(pfx_Random(), 3u);
    EXPECT_EQ(pfx_Random(), 40000u & 0x7FFF);
    EXPECT_EQ(pfx_Random(), 9u);
    EXPECT_EQ(pfx_Random(), 3u);
    // A null script hands drawing back to the generator, and the same seed then gives the same
    // first number.
    pfx_RandomScript(nullptr, 0);
    pfx_RandomSeed(7);
    EXPECT_EQ(pfx_Random(), first[0]);
    pfx_Exit();
    mem_FreeAll();
}

} // namespace
