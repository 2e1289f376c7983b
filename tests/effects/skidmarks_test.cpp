/*
 * These tests drive a skid mark generator frame by frame and inspect both the ring of segments it
 * keeps and the quads it hands to the renderer. The fixture sets a wheel position, switches the
 * generator on or off and updates it; the tests then read the generator's record directly through
 * g. A strip first takes a start point, then stretches an open segment after the wheel, and lays
 * that segment into the ring once it passes the segment length. Later tests place segments in the
 * ring by hand to check dimming, projection, fog and a full buffer, and the last ones cover
 * handles, refused calls and their log messages.
 */
#include "effects_fixture.h"

#include <string>
#include <vector>

namespace {

// A wheel 1 unit below the camera rolling away from it along +z, the tyre
// 0.4 wide, its marks of alpha 200 and colour (10, 20, 30).
class Skidmarks : public EffectsTest {
public:
    // Builds a complete generator: an update is refused without a ring or a type. A second call
    // overwrites type, generator and g, so a test that needs the earlier generator must save them
    // first. A failed ASSERT leaves only this helper, not the test that called it.
    void MakeGenerator(uint32_t ring, float segmentLength = 0.5f, float breakDistance = 5)
    {
        ASSERT_EQ(skidmark_TypeAllocate(&type), 1u);
        ASSERT_TRUE(skidmark_TypeSetColour(type, 200, 10, 20, 30));
        ASSERT_TRUE(skidmark_GeneratorCreate(&generator, ring));
        ASSERT_EQ(skidmark_GeneratorAssignType(generator, type), 1u);
        // The side vector (1, 0, 0) and the half width 0.2 put the tyre's edges at x = -0.2 and x
        // = 0.2 around a wheel at x = 0, which is what expectEdge checks.
        ASSERT_EQ(skidmark_GeneratorSetSide(generator, 1, 0, 0), 1u);
        ASSERT_EQ(skidmark_GeneratorSetHalfWidth(generator, 0.2f), 1u);
        ASSERT_EQ(skidmark_GeneratorSetSegmentLength(generator, segmentLength), 1u);
        ASSERT_EQ(skidmark_GeneratorSetBreakDistance(generator, breakDistance), 1u);
        ASSERT_EQ(skidmark_GeneratorGetPointer(&g, generator), 1u);
    }

    // One frame with the wheel at z.
    void Frame(float z, bool on = true)
    {
        // Position and switch come before the update, which works from both. A frame with the
        // generator off still draws the segments already in the ring, so some tests use one to
        // draw without laying.
        ASSERT_EQ(skidmark_GeneratorSetPosition(generator, 0, -1, z), 1u);
        ASSERT_EQ(on ? skidmark_GeneratorOn(generator) : skidmark_GeneratorOff(generator), 1u);
        BeginFrame();
        ASSERT_EQ(skidmark_GeneratorUpdateByHandle(generator), 1u);
    }

    uint32_t Laid() const
    {
        // The whole ring is scanned through g on each call, so the count stays right after the
        // ring is replaced. The open segment is held outside the ring and is not counted.
        uint32_t n = 0;
        for (uint32_t i = 0; i < g->elementCount; ++i)
            n += g->elements[i].used;
        return n;
    }

    uint32_t type = 0, generator = 0;
    SKIDMARK_GENERATOR* g = nullptr;
};

// The corners run a, b along the front and c, d along the back, with a and d on the left. A front
// edge is therefore passed as (a, b) and a back edge as (d, c).
void expectEdge(const GE_VECTOR& left, const GE_VECTOR& right, float z, const char* what)
{
    EXPECT_FLOAT_EQ(left.x, -0.2f) << what;
    EXPECT_FLOAT_EQ(right.x, 0.2f) << what;
    EXPECT_FLOAT_EQ(left.z, z) << what;
    EXPECT_FLOAT_EQ(right.z, z) << what;
}

// With exactly 0.1 a frame the fifth frame's distance equals the length,
// which keeps the segment open; a wheel a little faster passes it.
TEST_F(Skidmarks, ASegmentEveryFifthFrameAndTheOpenSegmentFollowsTheWheel)
{
    MakeGenerator(20);
    // Five steps make 0.505, just past the segment length of 0.5, while four make only 0.404.
    // Twenty steps therefore lay four segments, at k = 5, 10, 15 and 20.
    const float start = 5, step = 0.101f;
    Frame(start);
    EXPECT_EQ(g->flags, uint32_t(SKIDMARK_ON | SKIDMARK_START_TAKEN));
    EXPECT_EQ(SkidmarkQuads(), 0u) << "a strip's first frame only takes its start";
    for (int k = 1; k <= 20; ++k) {
        const float z = start + step * float(k);
        Frame(z);
        const bool lays = k % 5 == 0;
        ASSERT_EQ(Laid(), uint32_t(k / 5)) << k;
        if (lays) {
            // The frame that lays a segment has no open one left, so the quads equal the laid
            // count. In the frames between, the open segment adds one.
            EXPECT_FALSE(g->flags & SKIDMARK_OPEN_VALID) << k;
            EXPECT_EQ(SkidmarkQuads(), Laid()) << k;
            expectEdge(g->current->a, g->current->b, z, "laid");
            EXPECT_FLOAT_EQ(g->lastPoint.z, z) << k;
            continue;
        }
        EXPECT_TRUE(g->flags & SKIDMARK_OPEN_VALID) << k;
        EXPECT_EQ(SkidmarkQuads(), Laid() + 1) << k;
        expectEdge(g->open.a, g->open.b, z, "open front");
        // Its back edge: the strip's start until a segment is laid, then the last segment's front.
        const float back = k < 5 ? start : g->current->a.z;
        expectEdge(g->open.d, g->open.c, back, "open back");
        EXPECT_EQ(g->open.back.alpha, 0.0f) << k;
        EXPECT_EQ(g->open.front.alpha, 200.0f) << k;
    }
    // Each segment joins the one before; the first starts at the strip's start, faded in.
    const SKIDMARK_SEGMENT* s = g->elements;
    // Nothing has wrapped yet: four segments in a ring of 20 lie in slots 0 to 3 in the order they
    // were laid.
    expectEdge(s[0].d, s[0].c, start, "first back");
    EXPECT_EQ(s[0].back.alpha, 0.0f);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(s[i].c.z, s[i - 1].b.z) << i;
        EXPECT_EQ(s[i].d.z, s[i - 1].a.z) << i;
    }
}

TEST_F(Skidmarks, AJumpBeyondTheBreakDistanceEndsTheStrip)
{
    // The thirteen frames cover 1.2 units, enough for two segments longer than 0.5 but not for
    // three.
    MakeGenerator(20);
    for (int k = 0; k <= 12; ++k)
        Frame(5 + 0.1f * float(k));
    ASSERT_EQ(Laid(), 2u);
    const SKIDMARK_SEGMENT* last = g->current;
    // The wheel jumps nearly 14 units, well past the break distance of 5. This frame only ends the
    // strip; it takes no new start, which is why the same position is given again below.
    Frame(20);
    EXPECT_EQ(Laid(), 2u) << "nothing across the gap";
    EXPECT_EQ(g->current, last);
    EXPECT_EQ(g->flags & (SKIDMARK_STRIP | SKIDMARK_START_TAKEN | SKIDMARK_OPEN_VALID), 0u);
    Frame(20); // a new strip starts where the wheel is
    EXPECT_TRUE(g->flags & SKIDMARK_START_TAKEN);
    Frame(20.6f);
    ASSERT_EQ(Laid(), 3u);
    expectEdge(g->current->d, g->current->c, 20, "the new strip's start");
    EXPECT_EQ(g->current->back.alpha, 0.0f);

    // The same jump before a strip's first segment drops the strip.
    Frame(40);
    // The first frame at 40 breaks the strip begun at 20, and this one takes a new start. The
    // strip then has a start but no segment when the wheel jumps to 60.
    Frame(40);
    ASSERT_TRUE(g->flags & SKIDMARK_START_TAKEN);
    Frame(60);
    EXPECT_EQ(g->flags & SKIDMARK_START_TAKEN, 0u);
    EXPECT_EQ(Laid(), 3u);
}

TEST_F(Skidmarks, OffThenOnMakesTwoStripsFadingOutAndIn)
{
    MakeGenerator(20);
    for (int k = 0; k <= 12; ++k)
        Frame(5 + 0.1f * float(k));
    ASSERT_EQ(Laid(), 2u);
    SKIDMARK_SEGMENT* firstEnd = g->current;
    Frame(6.3f, false);
    EXPECT_EQ(firstEnd->front.alpha, 0.0f) << "the first strip fades out over its last segment";
    EXPECT_EQ(g->flags, 0u);
    EXPECT_EQ(SkidmarkQuads(), 2u);
    // A further frame with the generator off changes nothing, although the wheel moves on.
    Frame(6.4f, false);
    EXPECT_EQ(Laid(), 2u);

    Frame(7);
    Frame(7.6f);
    ASSERT_EQ(Laid(), 3u);
    SKIDMARK_SEGMENT* secondStart = g->current;
    EXPECT_NE(secondStart, firstEnd);
    expectEdge(secondStart->d, secondStart->c, 7, "second strip's start");
    EXPECT_EQ(secondStart->back.alpha, 0.0f) << "the second fades in";
    EXPECT_EQ(firstEnd->front.alpha, 0.0f);

    // Off before the first segment: the strip is dropped without a mark.
    Frame(7.7f, false);
    Frame(9);
    Frame(9.1f, false);
    // If the strip started at 9 had survived, this frame would lay a segment, as 0.7 is longer
    // than 0.5. Instead it only takes a new start.
    Frame(9.7f);
    EXPECT_EQ(Laid(), 3u);
}

// Dimming walks four fifths of the ring forward from a fifth behind the
// newest segment.
TEST_F(Skidmarks, LayingDimsAWindowOfTheRing)
{
    MakeGenerator(10);
    // The type's alpha matches the 1 given to the segments below, so the new segment is dimmed
    // from the same value as the old ones.
    ASSERT_TRUE(skidmark_TypeSetColour(type, 1, 10, 20, 30));
    for (uint32_t i = 0; i < 10; ++i) {
        g->elements[i].used = 1;
        g->elements[i].front.alpha = g->elements[i].back.alpha = 1;
        g->elements[i].a = g->elements[i].b = {0, -1, 5};
    }
    // The state is that of a strip whose newest segment is in slot 4, with its front at z = 5.
    // Moving to 5.6 covers 0.6, so the frame lays slot 5.
    g->current = g->elements + 4;
    g->flags = SKIDMARK_ON | SKIDMARK_STRIP;
    g->lastPoint = {0, -1, 5};
    Frame(5.6f);
    ASSERT_EQ(g->current, g->elements + 5);
    // Each pair is front alpha, then back alpha. The newest slot is 5 and a fifth of ten is 2, so
    // the window starts at slot 3 and runs over eight slots: 3 to 9, then 0. Slots 1 and 2 lie
    // outside it and keep 1. The edge that slots 3 and 4 share has the same 0.9 on both sides.
    const float want[10][2] = {
        {0.75f, 0.75f}, {1, 1},         {1, 1},         {0.9f, 0.8f},   {1, 0.9f},
        {0.75f, 0.75f}, {0.75f, 0.75f}, {0.75f, 0.75f}, {0.75f, 0.75f}, {0.75f, 0.75f},
    };
    for (int i = 0; i < 10; ++i) {
        EXPECT_FLOAT_EQ(g->elements[i].front.alpha, want[i][0]) << i;
        EXPECT_FLOAT_EQ(g->elements[i].back.alpha, want[i][1]) << i;
    }
}

TEST_F(Skidmarks, SegmentsAreDrawnInPerspectiveWithFogPerCorner)
{
    SetClip(0.2f, 20);
    ASSERT_EQ(ge_SetFogEnable(1), 1u);
    ASSERT_EQ(ge_SetFogStart(0.5f), 1u); // factor 510
    MakeGenerator(2);
    SKIDMARK_SEGMENT& s = g->elements[0];
    s.used = 1;
    s.a = {-1, -1, 12};
    s.b = {1, -1, 12};
    s.c = {1, -1, 9};
    s.d = {-1, -1, 9};
    s.front = {200, 10, 20, 30};
    s.back = {0, 10, 20, 30};
    s.uvA = {0, 0};
    s.uvB = {1, 0};
    s.uvC = {1, 1};
    s.uvD = {0, 1};
    // The second reaches behind the camera: skipped.
    g->elements[1] = s;
    // One corner this close is enough to drop the whole quad, so only the first segment is drawn.
    g->elements[1].d.z = 0.005f;
    Frame(12, false);

    GD_PRIMQUAD* q = nullptr;
    ASSERT_EQ(SkidmarkQuads(&q), 1u);
    EXPECT_EQ(q->kind, 0u);
    EXPECT_EQ(q->texture, nullptr);
    // The corners are expected in the order a, b, c, d. With x = -1 at depth 12, screen x is 320 -
    // 320 / 12, about 293.3. Fog goes into the top byte of specular: with the far plane at 20,
    // depth 12 gives 510 * (1 - 12 / 20) = 204, while depth 9 gives 280.5 and is held at 255.
    // Diffuse packs alpha, red, green and blue, so 200, 10, 20, 30 becomes 0xC80A141E.
    struct Want {
        float x, y, z, rhw;
        uint32_t diffuse, specular;
        float u, v;
    } want[4] = {
        {320 - 320 / 12.0f, 240 - 320 / 12.0f, 1 - 0.2f / 12 * 1.05f, 1 / 12.0f, 0xC80A141E, 204u << 24, 0, 0},
        {320 + 320 / 12.0f, 240 - 320 / 12.0f, 1 - 0.2f / 12 * 1.05f, 1 / 12.0f, 0xC80A141E, 204u << 24, 1, 0},
        {320 + 320 / 9.0f, 240 - 320 / 9.0f, 1 - 0.2f / 9 * 1.05f, 1 / 9.0f, 0x000A141E, 255u << 24, 1, 1},
        {320 - 320 / 9.0f, 240 - 320 / 9.0f, 1 - 0.2f / 9 * 1.05f, 1 / 9.0f, 0x000A141E, 255u << 24, 0, 1},
    };
    for (int i = 0; i < 4; ++i) {
        const VideoTLVertex& v = q->vertices[i];
        EXPECT_NEAR(v.x, want[i].x, 1e-3f) << i;
        EXPECT_NEAR(v.y, want[i].y, 1e-3f) << i;
        EXPECT_NEAR(v.z, want[i].z, 1e-6f) << i;
        EXPECT_NEAR(v.rhw, want[i].rhw, 1e-7f) << i;
        EXPECT_EQ(v.diffuse, want[i].diffuse) << i;
        EXPECT_EQ(v.specular, want[i].specular) << i;
        EXPECT_EQ(v.u, want[i].u) << i;
        EXPECT_EQ(v.v, want[i].v) << i;
    }

    ASSERT_EQ(ge_SetFogEnable(0), 1u);
    Frame(12, false);
    ASSERT_EQ(SkidmarkQuads(&q), 1u);
    // With fog off the top byte is 255 even at depth 12, where it was 204 before.
    EXPECT_EQ(q->vertices[0].specular, 0xFF000000u);
}

TEST_F(Skidmarks, AFullBufferStopsDrawingButNotLaying)
{
    MakeGenerator(600);
    const uint32_t first = generator;
    for (uint32_t i = 0; i < 600; ++i) {
        SKIDMARK_SEGMENT& s = g->elements[i];
        s.used = 1;
        s.a = {-1, -1, 10};
        s.b = {1, -1, 10};
        s.c = {1, -1, 9};
        s.d = {-1, -1, 9};
    }
    SKIDMARK_GENERATOR* firstRecord = g;
    MakeGenerator(600);
    for (uint32_t i = 0; i < 600; ++i)
        g->elements[i] = firstRecord->elements[i];
    // Both updates follow a single BeginFrame, so their quads go to the same buffer. The two rings
    // offer 1200 segments, more than it takes.
    BeginFrame();
    ASSERT_EQ(skidmark_GeneratorUpdateByHandle(first), 1u);
    ASSERT_EQ(skidmark_GeneratorSetPosition(generator, 0, -1, 5), 1u);
    ASSERT_EQ(skidmark_GeneratorOn(generator), 1u);
    ASSERT_TRUE(skidmark_GeneratorUpdate(g));
    EXPECT_EQ(SkidmarkQuads(), GD_PRIMQUAD_BUFFER_COUNT);
    EXPECT_TRUE(g->flags & SKIDMARK_START_TAKEN) << "the strip still starts";
}

TEST_F(Skidmarks, TheTableHoldsOneHundredAndTwentyEightGenerators)
{
    std::vector<uint32_t> handles(SKIDMARK_TABLE_SIZE);
    for (uint32_t i = 0; i < SKIDMARK_TABLE_SIZE; ++i) {
        ASSERT_TRUE(skidmark_GeneratorAllocate(&handles[i]));
        // Handles count from 1, which leaves 0 to mean no generator.
        EXPECT_EQ(handles[i], i + 1);
    }
    uint32_t extra = 0;
    log.clear();
    EXPECT_FALSE(skidmark_GeneratorAllocate(&extra));
    EXPECT_TRUE(log.contains("skidmark_GeneratorAllocate: Maximum Number of Generators reached"));
    EXPECT_FALSE(skidmark_GeneratorCreate(&extra, 4));
    EXPECT_EQ(extra, 0u);
    // Index 40 holds handle 41. Freeing it zeroes the caller's handle and opens the one free place
    // in the table, so the next generator gets 41 again.
    ASSERT_TRUE(skidmark_GeneratorFree(&handles[40]));
    EXPECT_EQ(handles[40], 0u);
    ASSERT_TRUE(skidmark_GeneratorCreate(&extra, 4));
    EXPECT_EQ(extra, 41u);
    ASSERT_TRUE(skidmark_GeneratorFreeAll());
    EXPECT_EQ(skidmark_GeneratorGetPointer(nullptr, 1), 0u);
    EXPECT_TRUE(log.contains("skidmark_GeneratorGetPointer: ppSkidmark==NULL"));
}

// A ring of none would have its first segment written outside it.
TEST_F(Skidmarks, ARingOfNoneIsRefused)
{
    uint32_t handle = 7;
    log.clear();
    EXPECT_FALSE(skidmark_GeneratorCreate(&handle, 0));
    EXPECT_EQ(handle, 0u);
    EXPECT_TRUE(log.contains(LOG_CALLED_BY));
    MakeGenerator(4);
    EXPECT_EQ(generator, 1u) << "the refused generator was given back";
    // A refused size must leave the existing ring in place, with its count unchanged.
    EXPECT_FALSE(skidmark_GeneratorAllocateElementBuffer(generator, 0));
    EXPECT_NE(g->elements, nullptr);
    EXPECT_EQ(g->elementCount, 4u);
}

// Emptying or replacing the ring under a strip ends the strip: its next
// segment would otherwise join a zeroed edge at the world's origin, and
// switching off would write through a segment that is gone.
TEST_F(Skidmarks, AnEmptiedRingEndsTheStrip)
{
    struct Case {
        const char* what;
        void (*empty)(uint32_t generator);
    } cases[] = {
        {"clear all", [](uint32_t) { skidmark_GeneratorClearAll(); }},
        {"new ring", [](uint32_t h) { skidmark_GeneratorAllocateElementBuffer(h, 8); }},
    };
    for (const Case& c : cases) {
        MakeGenerator(8);
        for (int k = 0; k <= 12; ++k)
            Frame(5 + 0.1f * float(k));
        ASSERT_EQ(Laid(), 2u) << c.what;
        c.empty(generator);
        EXPECT_EQ(Laid(), 0u) << c.what;
        // The wheel is about 0.7 past its last position: longer than a segment but short of the
        // break distance. A strip still alive would lay a segment here; an ended one takes its
        // start at 6.9 and lays its first at 7.5.
        Frame(6.9f);
        Frame(7.5f);
        ASSERT_EQ(Laid(), 1u) << c.what;
        expectEdge(g->current->d, g->current->c, 6.9f, c.what);
        // Generators and types are both released so that the next case begins with empty tables.
        skidmark_GeneratorFreeAll();
        skidmark_TypeFreeAll();
    }
}

TEST_F(Skidmarks, UpdateRefusesAnIncompleteGenerator)
{
    MakeGenerator(4);
    uint32_t bare = 0;
    ASSERT_TRUE(skidmark_GeneratorAllocate(&bare));
    uint32_t ringOnly = 0;
    ASSERT_TRUE(skidmark_GeneratorCreate(&ringOnly, 4));
    struct Case {
        const char* message;
        SKIDMARK_GENERATOR* record;
    } cases[] = {
        {"skidmark_GeneratorUpdate: No Generator", nullptr},
        {"skidmark_GeneratorUpdate: No ElementBuffer", nullptr},
        {"skidmark_GeneratorUpdate: No Type assigned", nullptr},
    };
    // The bare generator was only allocated and has no ring; the other was created with a ring but
    // never given a type. Each therefore stops at a different check.
    skidmark_GeneratorGetPointer(&cases[1].record, bare);
    skidmark_GeneratorGetPointer(&cases[2].record, ringOnly);
    for (const Case& c : cases) {
        log.clear();
        EXPECT_FALSE(skidmark_GeneratorUpdate(c.record)) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << c.message;
    }
    // The generator still holds the handle of a type that is now gone. The update has to notice
    // this, and assigning the same dead handle again must fail too.
    ASSERT_TRUE(skidmark_TypeFreeAll());
    log.clear();
    EXPECT_FALSE(skidmark_GeneratorUpdate(g));
    EXPECT_TRUE(log.contains("skidmark_GeneratorUpdate: Assigned Type doesn't exist"));
    EXPECT_EQ(skidmark_GeneratorAssignType(generator, type), 0u);
    EXPECT_EQ(skidmark_GeneratorUpdateByHandle(99), 0u);

    uint32_t count = 0;
    log.clear();
    EXPECT_EQ(skidmark_GetPrimBuffer(&count, nullptr), 0u);
    EXPECT_TRUE(log.contains("skidmark_GetPrimBuffer: "));
    EXPECT_EQ(skidmark_TypeGetPointer(nullptr, 1), 0u);
}

} // namespace
