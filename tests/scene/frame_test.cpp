// The scene frame: its buffers, the lists triangles land in, the colours of
// lit corners, the sky and the limits of one frame.
#include "frame_fixture.h"

#include "scene_draw/textures.h"

#include <array>
#include <cmath>
#include <random>

namespace {

// Counts the blocks the memory manager holds by walking its list through the older links.
// Comparing two counts reveals a leak without knowing which block it was.
uint32_t liveBlocks()
{
    uint32_t n = 0;
    for (MemBlockHeader* h = mem_RootHead(); h; h = h->older)
        ++n;
    return n;
}

TEST_F(SceneEngine, TheFrameListsHaveTheirCapacitiesAndAllocatingAgainDoesNotLeak)
{
    GE_FRAME* f = ge_FrameGet();
    // Pairs of list word and the number of heads that list has. A word names either a list or a
    // single head, so asking for word 10 as a head gives null, and word 11 is no list.
    const std::pair<uint32_t, uint32_t> capacities[] = {{10, 250}, {12, 150}, {14, 200}, {16, 250},
                                                        {18, 250}, {20, 150}, {22, 250}, {24, 150},
                                                        {33, 250}, {35, 150}, {37, 250}, {39, 150}};
    for (auto [word, capacity] : capacities) {
        ASSERT_NE(ge_FrameList(f, word), nullptr) << word;
        EXPECT_EQ(ge_FrameList(f, word)->capacity, capacity) << word;
        EXPECT_NE(ge_FrameList(f, word)->heads, nullptr) << word;
    }
    EXPECT_EQ(ge_FrameList(f, 11), nullptr);
    EXPECT_EQ(ge_FrameHead(f, 10), nullptr);
    // The fixture's start has already allocated these buffers. Allocating again has to succeed and
    // leave the number of blocks as it is, whether the old buffer is kept or replaced.
    const uint32_t blocks = liveBlocks();
    for (uint32_t (*alloc)() :
         {ge_FrameListsAlloc, ge_PolygonBufferAlloc, ge_VertexBufferAlloc, ge_ColourCacheAlloc, ge_LightListsAlloc})
        EXPECT_EQ(alloc(), 1u);
    EXPECT_EQ(liveBlocks(), blocks);
    for (uint32_t (*free)() :
         {ge_FrameListsFree, ge_PolygonBufferFree, ge_VertexBufferFree, ge_ColourCacheFree, ge_LightListsFree}) {
        EXPECT_EQ(free(), 1u);
        EXPECT_EQ(free(), 1u) << "a second free finds nothing";
    }
    // Freeing also resets the capacity, so a loop over the heads runs zero times instead of
    // following a freed array.
    EXPECT_EQ(ge_FrameList(f, 10)->capacity, 0u);
    EXPECT_EQ(ge_CameraTableFree(), 1u);
    EXPECT_EQ(ge_CameraTableFree(), 1u);
    EXPECT_EQ(ge_SetMaxCameras(50), 0u) << "the tables keep their size once the engine runs";
}

TEST_F(SceneFrame, NoFrameWithoutCameraWorldOrAValidProjection)
{
    EXPECT_NE(ge_FramePrepare(), nullptr);
    GE_CAMERA* c = cameraRecord(camera);
    // The ends of both ranges are accepted (near 0.2 to 5, far 1 to 1000), and a step outside
    // either end gives no frame.
    for (auto [nearClip, farClip, ok] : {std::tuple{0.2f, 1.0f, true},
                                         {5.0f, 1000.0f, true},
                                         {0.19f, 300.0f, false},
                                         {5.01f, 300.0f, false},
                                         {0.5f, 0.99f, false},
                                         {0.5f, 1000.1f, false}}) {
        // Written straight into the record because the setters would pull the values back into
        // range and the invalid cases could not arise.
        c->nearClip = nearClip;
        c->farClip = farClip;
        // A direct write raises no flag, so it is raised by hand to have the projection worked out
        // again from the new distances.
        c->flags |= GE_CAMERA_PROJECTION_CHANGED;
        EXPECT_EQ(ge_FramePrepare() != nullptr, ok) << nearClip << " " << farClip;
    }
    ge_CameraClearCurrent();
    EXPECT_EQ(ge_FramePrepare(), nullptr);
    // The camera is put back before the world is taken away, so each missing part is tested alone.
    ge_CameraSetCurrent(camera);
    ge_WorldClearCurrent();
    EXPECT_EQ(ge_FramePrepare(), nullptr);
}

TEST_F(SceneFrame, ASphereTouchingAPlaneIsVisibleAndOneBeyondIsNot)
{
    // Preparing a frame first brings the camera's clipping planes up to date for the tests below.
    ASSERT_NE(ge_FramePrepare(), nullptr);
    const GE_CAMERA* c = cameraRecord(camera);
    // The far plane lies at z = 300 facing +z.
    const GE_VECTOR touching{0, 0, 302}, beyond{0, 0, 302.01f};
    // The centre is 2 beyond the plane at 300 and the radius is 2, so the sphere just touches and
    // still counts as visible. At 302.01 the distance exceeds the radius.
    EXPECT_EQ(ge_SphereVisible(&touching, 2), 1u);
    EXPECT_EQ(ge_CameraSphereVisible(camera, &touching, 2), 1u);
    EXPECT_EQ(ge_SphereVisible(&beyond, 2), 0u);
    EXPECT_EQ(ge_SphereClipFlags(c, touching, 2), 0u) << "touching exactly is not crossing";
    // A sphere from 297 to 301 straddles the far plane and gets bit 2; one around 0.5 straddles
    // the near plane and gets bit 1.
    EXPECT_EQ(ge_SphereClipFlags(c, {0, 0, 299}, 2), 2u);
    EXPECT_EQ(ge_SphereClipFlags(c, {0, 0, 0.5f}, 0.1f), 1u);
    // At z = 100 a 90 degree lens reaches 100 to either side, so x = -400 is far outside. The mask
    // ignores other bits that may be set with it.
    EXPECT_EQ(ge_SphereClipFlags(c, {-400, 0, 100}, 2) & GE_CLIP_OUTSIDE, uint32_t(GE_CLIP_OUTSIDE));
    // A moved camera is rebuilt before the test.
    ge_CameraSetPosition(camera, 0, 0, 1000);
    EXPECT_EQ(ge_SphereVisible(&touching, 2), 0u);
    ge_CameraClearCurrent();
    EXPECT_EQ(ge_SphereVisible(&touching, 2), 0u);
}

TEST_F(SceneFrame, VertexPassesFlagFarAndScreenEdgesAndWriteNothingForNoVertices)
{
    ASSERT_NE(ge_FramePrepare(), nullptr);
    TMAT3 identity;
    tmat3_Identity(&identity);
    // depth = 1 - near / z: 0.9999 at z = 5000, just beyond at 5001.
    const GE_VECTOR in[] = {{0, 0, 10}, {-20, 0, 10}, {20, 0, 10}, {0, 20, 10}, {0, -20, 10}, {0, 0, 5001}};
    GE_VERTEX out[7] = {};
    // One vertex more than is projected, with a marker value: if the pass wrote past its count,
    // the check below would see it.
    out[6].flags = 0xDEAD;
    ge_ProjectVerticesOutcode(out, in, &identity, 6, 1, 0);
    const uint32_t expected[] = {0, GE_VERTEX_LEFT, GE_VERTEX_RIGHT, GE_VERTEX_TOP, GE_VERTEX_BOTTOM, GE_VERTEX_FAR};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i].flags, expected[i]) << i;
    EXPECT_FLOAT_EQ(out[0].x, 320);
    // For z = 10: 1 - 0.5 / 10 = 0.95. The reciprocal is 1 / 10, and the separate depth is the
    // distance as a share of far, 10 / 300.
    EXPECT_FLOAT_EQ(out[0].z, 0.95f);
    EXPECT_FLOAT_EQ(out[0].rhw, 0.1f);
    EXPECT_FLOAT_EQ(out[0].depth, 10.0f / 300.0f);
    EXPECT_EQ(out[6].flags, 0xDEADu);
    // The far test is on the depth as computed: find the input whose depth
    // is 0.9999 exactly and check it is not beyond.
    GE_VECTOR atFar{0, 0, 0.5f / (1.0f - 0.9999f)};
    GE_VERTEX v{};
    ge_ProjectVerticesOutcode(&v, &atFar, &identity, 1, 1, 0);
    // Rounding decides whether this input lands exactly on 0.9999, so the boundary is asserted
    // only when it does.
    if (v.z == 0.9999f) {
        EXPECT_EQ(v.flags, 0u);
    }
    GE_VERTEX untouched{};
    untouched.flags = 77;
    // A count of 0 is legal and must leave the output alone, since a level may have no vertices.
    for (auto pass : {ge_ProjectVertices, ge_ProjectVerticesFront, ge_ViewVertices, ge_RotateVertices})
        pass(&untouched, in, &identity, 0);
    EXPECT_EQ(untouched.flags, 77u);
    // The point is at 10 / 300, about 0.03 of far, which is before the fog start at 0.1, so it
    // keeps the full 255.
    ge_ViewVerticesFog(out, in, &identity, 1, 1);
    EXPECT_EQ(out[0].fog, 255) << "before the fog start";
}

TEST_F(SceneFrame, FogAndFadeRampsWithTheDefaults)
{
    // The byte falls in a straight line from 255 at the start to 0 at far: (1 - 0.46) / 0.9 x 255
    // = 153, and 0.99 gives 2.83, rounded to 3. Beyond far it stays 0.
    EXPECT_EQ(ge_FogByte(0.46f), 153);
    EXPECT_EQ(ge_FogByte(0.1f), 255) << "fog starts at a tenth of far";
    EXPECT_EQ(ge_FogByte(0.99f), 3);
    EXPECT_EQ(ge_FogByte(1.0f), 0);
    EXPECT_EQ(ge_FogByte(2.0f), 0);
    // With the start moved to 0.5, a depth of 0.46 is again before the fog.
    ge_SetFogStart(0.5f);
    EXPECT_EQ(ge_FogByte(0.46f), 255);
}

TEST_F(SceneFrame, TrianglesLandInTheirLists)
{
    // Names the lists expected to fill and how many polygons each holds at texture index 1. The
    // total over the whole frame is compared as well, so a triangle that strays into another list
    // is caught.
    struct Case {
        const char* what;
        std::vector<Corners> triangles;
        uint32_t flags;
        uint32_t lighting;
        std::vector<std::pair<uint32_t, uint32_t>> lists; // list word, polygons at index 1
    };
    // The view ends at x = -10 at this distance, so the corners at -12 put the second triangle
    // across the edge. It goes to a different list from its neighbour, which is wholly on the
    // screen.
    const std::vector<Corners> acrossLeft = {onScreen()[0], Corners{{{-12, -1, 10}, {-12, 1, 10}, {-2, -1, 10}}}};
    // One corner at z = 0.2 is nearer than 0.5, so that triangle is cut into two. The untouched
    // triangle lands in the same list here, which makes 1 + 2 = 3.
    const std::vector<Corners> behindNear = {onScreen()[0], Corners{{{0, -1, 10}, {0, 1, 10}, {0.2f, -1, 0.2f}}}};
    const Case cases[] = {
        {"on screen", onScreen(), GE_TRIANGLE_OPAQUE, 1, {{33, 2}}},
        {"across the left edge", acrossLeft, GE_TRIANGLE_OPAQUE, 1, {{10, 1}, {33, 1}}},
        {"a corner behind near", behindNear, GE_TRIANGLE_OPAQUE, 1, {{10, 3}}},
        {"keyed, lighting on", onScreen(), GE_TRIANGLE_KEYED, 1, {{37, 2}}},
        {"keyed, lighting off", onScreen(), GE_TRIANGLE_KEYED, 0, {}},
        {"none of 1, 2, 4", onScreen(), 0, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GE_WORLD* w = worldRecord(world);
        // oneCellWorld overwrites the grid pointer without freeing the old one, so the previous
        // grid is released here first.
        ge_GridFree(w->grid);
        w->grid = nullptr;
        oneCellWorld(levelOf(c.triangles, c.flags));
        ge_SetTransformOption(c.lighting);
        GE_FRAME* f = ge_FramePrepare();
        ASSERT_NE(f, nullptr);
        size_t expected = 0;
        for (auto [word, n] : c.lists) {
            EXPECT_EQ(list(f, word, 1), n) << word;
            expected += n;
        }
        // For keyed triangles without lighting the table names no list; only the total of 2 is
        // checked.
        if (c.flags == GE_TRIANGLE_KEYED && !c.lighting)
            expected = 2;
        EXPECT_EQ(drawn(f), expected);
    }
}

TEST_F(SceneFrame, TranslucentTrianglesGoToTheirDepthHead)
{
    oneCellWorld(levelOf(onScreen(), GE_TRIANGLE_TRANSLUCENT));
    GE_FRAME* f = ge_FramePrepare();
    ASSERT_NE(f, nullptr);
    const float d = 10.0f / 300.0f;
    // The index grows as the depth shrinks, so distant polygons have low indexes and near ones
    // high. Here (1 - 1/30) x 199 = 192.4, which rounds to 192.
    const uint32_t index = uint32_t(lrintf((1 - d) * 199));
    EXPECT_EQ(list(f, GE_FRAME_SORTED, index), 2u);
    EXPECT_EQ(drawn(f), 2u);
}

TEST_F(SceneFrame, NearClippingMakesTwoOneOrNoTriangles)
{
    struct Case {
        Corners corners;
        uint32_t made;
    };
    // One corner behind the near plane leaves a four-sided piece, made into two triangles. Two
    // corners behind leave a single smaller triangle, and three leave nothing.
    const Case cases[] = {
        {{{{-1, -1, 0.2f}, {-1, 1, 10}, {1, -1, 10}}}, 2},
        {{{{-1, -1, 0.2f}, {-1, 1, 0.3f}, {1, -1, 10}}}, 1},
        {{{{-1, -1, 0.2f}, {-1, 1, 0.3f}, {1, -1, 0.1f}}}, 0},
    };
    for (const Case& c : cases) {
        GE_WORLD* w = worldRecord(world);
        ge_GridFree(w->grid);
        w->grid = nullptr;
        GE_OBJECT* o = oneCellWorld(levelOf({c.corners}, GE_TRIANGLE_OPAQUE));
        o->sphereRadius += 1; // reaches the near plane in every case
        GE_FRAME* f = ge_FramePrepare();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(list(f, GE_FRAME_WORLD, 1), c.made);
        for (const GE_POLYGON* p = ge_FrameList(f, GE_FRAME_WORLD)->heads[1]; p; p = p->link) {
            EXPECT_EQ(p->kind, uint32_t(GE_TRIANGLE_OPAQUE)) << "the pieces keep the triangle's flags";
            EXPECT_EQ(p->texture, 7u);
        }
    }
}

TEST_F(SceneFrame, NoEmittedVertexOfTrianglesCrossingNearLeavesTheDepthRange)
{
    // A fixed seed starts the generator from the same state on every run, so a failure can be
    // repeated.
    std::mt19937 random(4);
    // Depths from -2 to 4 put corners behind the camera, between the camera and the near plane,
    // and in front of it.
    std::uniform_real_distribution<float> side(-3, 3), depth(-2, 4);
    std::vector<Corners> triangles;
    for (int i = 0; i < 500; ++i) {
        Corners c;
        for (GE_VECTOR& v : c)
            v = {side(random), side(random), depth(random)};
        c[0].z = 0.5f + std::fabs(depth(random)); // at least one corner before near
        triangles.push_back(c);
    }
    oneCellWorld(levelOf(triangles, GE_TRIANGLE_OPAQUE));
    GE_FRAME* f = ge_FramePrepare();
    ASSERT_NE(f, nullptr);
    size_t corners = 0;
    for (const GE_POLYGON* p : all(f)) {
        // Sky polygons share one constant depth and are recognised by it.
        if (p->v[0].z == 0.999999f)
            continue; // sky
        for (const VideoTLVertex& v : p->v) {
            EXPECT_GE(v.z, 0.0f);
            // The reciprocal of the depth is largest at the near plane, 1 / 0.5 = 2. A larger
            // value means that a corner nearer than that escaped the clipping; one at depth 0
            // would not even be finite.
            EXPECT_LE(v.rhw, 1.0f / 0.5f);
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
            ++corners;
        }
    }
    // Without this the test would also pass if no triangle had been drawn and the loop had checked
    // nothing.
    EXPECT_GT(corners, 500u);
}

TEST_F(SceneFrame, APointLightAtHalfItsRangeAddsAQuarter)
{
    GE_WORLD* w = worldRecord(world);
    // World light is switched off so that the colour read back comes from the point light alone.
    w->ambient = {0, 0, 0};
    w->lightColour = {0, 0, 0};
    oneCellWorld(nullptr); // the grid that places the lights
    // One untextured white triangle facing the camera, lit by the light in
    // front of its origin.
    GE_OBJECT* o = movableAhead(0);
    uint32_t light = 0;
    ASSERT_TRUE(ge_LightCreatePoint(&light));
    ge_LightSetRange(light, 4);
    ge_LightSetColour(light, 1, 1, 1);
    ge_LightPutInWorld(light, world);
    struct Case {
        float distance;
        uint32_t colour;
    };
    // The strength is the square of the unused part of the range: (1 - 2/4)^2 = 0.25 gives 64
    // (0x40), (1 - 1/4)^2 = 0.5625 gives 143 (0x8F), and the full range gives 0. The distance runs
    // from the light to the object's origin; the corner at (-2, -1) would be 3 away in the first
    // case and much darker.
    for (const Case c : {Case{2, 0x404040}, Case{4, 0}, Case{1, 0x8F8F8F}}) {
        ge_LightSetPosition(light, 0, 0, o->transform.position.z - c.distance);
        GE_FRAME* f = ge_FramePrepare();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(head(f, GE_FRAME_IN_UNTEXTURED), 1u) << c.distance;
        const GE_POLYGON* p = *ge_FrameHead(f, GE_FRAME_IN_UNTEXTURED);
        EXPECT_EQ(p->v[0].diffuse & 0xFFFFFF, c.colour) << c.distance;
        // Only the colour channels are lit; alpha stays full.
        EXPECT_EQ(p->v[0].diffuse >> 24, 0xFFu);
    }
}

// A car takes the light under it as its tint; on a dark stretch of track
// (level below 0.59) the square root of that light; an object without a car
// number is never tinted.
TEST_F(SceneFrame, ACarIsTintedByTheGroundUnderItAndLiftedWhereTheTrackIsDark)
{
    GE_WORLD* w = worldRecord(world);
    // Full ambient and no directional colour make an untinted corner white, so the channels read
    // back are the tint itself.
    w->ambient = {1, 1, 1};
    w->lightColour = {0, 0, 0};
    GE_OBJECT* o = movableAhead(0);
    // Static so that the lambdas below can use them without capturing anything.
    static float level;
    static uint32_t askedFor;
    GE_TINT_SOURCE source{};
    source.groundLight = [](uint32_t car, GE_RGB* light) {
        askedFor = car;
        *light = {0.25f, 0.5f, 1.0f};
        return true;
    };
    source.trackLevel = [] { return level; };
    ge_SetTintSource(source);
    // Prepares a new frame on every call and splits the first corner's colour into red, green and
    // blue, so each case sees the owner and level set just before it.
    auto channels = [&]() {
        GE_FRAME* f = ge_FramePrepare();
        EXPECT_NE(f, nullptr);
        const GE_POLYGON* p = *ge_FrameHead(f, GE_FRAME_IN_UNTEXTURED);
        EXPECT_NE(p, nullptr);
        const uint32_t d = p ? p->v[0].diffuse : 0;
        return std::array<int, 3>{int((d >> 16) & 0xFF), int((d >> 8) & 0xFF), int(d & 0xFF)};
    };
    struct Case {
        uint32_t owned;
        float level;
        std::array<float, 3> tint;
    };
    // A level of exactly 0.59 leaves the ground light as it is. At 0.58 the square root lifts 0.25
    // to 0.5 and 0.5 to 0.707, while 1 stays 1; the first row has no owner and keeps white.
    for (const Case& c : {Case{0, 1.0f, {1, 1, 1}}, Case{1, 1.0f, {0.25f, 0.5f, 1}}, Case{1, 0.59f, {0.25f, 0.5f, 1}},
                          Case{1, 0.58f, {0.5f, 0.70710678f, 1}}}) {
        o->owned = c.owned;
        o->ownerIndex = 3;
        level = c.level;
        const auto got = channels();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], 255 * c.tint[i], 1.0)
                << "owned " << c.owned << " level " << c.level << " channel " << i;
    }
    // The source was asked with the owner index of the object being drawn.
    EXPECT_EQ(askedFor, 3u);
    ge_SetTintSource(GE_TINT_SOURCE{});
    o->owned = 1;
    const auto untinted = channels();
    EXPECT_EQ(untinted[0], 255) << "without a source cars are not tinted";
}

TEST_F(SceneFrame, ManyLightsStayWithinAChannelAndTheThirtyFirstIsNotUsed)
{
    GE_WORLD* w = worldRecord(world);
    w->ambient = {0, 0, 0};
    w->lightColour = {0, 0, 0};
    oneCellWorld(nullptr);
    GE_OBJECT* o = movableAhead(0);
    auto colour = [&] {
        GE_FRAME* f = ge_FramePrepare();
        EXPECT_NE(f, nullptr);
        const GE_POLYGON* p = f ? *ge_FrameHead(f, GE_FRAME_IN_UNTEXTURED) : nullptr;
        return p ? p->v[0].diffuse & 0xFFFFFF : 0xBAD;
    };
    // The oldest light is the last of the world's list; thirty newer dark
    // ones fill the frame's list before it.
    std::vector<uint32_t> lights(31);
    for (uint32_t i = 0; i < 31; ++i) {
        ASSERT_TRUE(ge_LightCreatePoint(&lights[i]));
        ge_LightSetRange(lights[i], 4);
        // Only light 0 is bright, and only in red. It is put into the world first, which places it
        // behind all the others.
        ge_LightSetColour(lights[i], i == 0 ? 1.0f : 0.0f, 0, 0);
        ge_LightSetPosition(lights[i], 0, 0, o->transform.position.z - 1);
        ge_LightPutInWorld(lights[i], world);
    }
    EXPECT_EQ(colour(), 0u);
    // Removing one dark light makes room for the bright one at the end of the list.
    ge_LightDelete(lights[30]);
    EXPECT_NE(colour(), 0u) << "with thirty lights the bright one is used";
    // The 29 other lights, at five times full strength, add up far beyond a channel. The sum has
    // to stop at 255 in each channel and not wrap round into a neighbouring one.
    for (uint32_t i = 1; i < 30; ++i)
        ge_LightSetColour(lights[i], 5, 5, 5);
    EXPECT_EQ(colour(), 0xFFFFFFu);
}

TEST_F(SceneFrame, AFrameStopsAtItsPolygonLimitAndItsMemoryStaysPut)
{
    // One triangle's three vertices shared by more triangles than a frame holds.
    GE_OBJECT_DATA* l = levelOf({onScreen()[0]}, GE_TRIANGLE_OPAQUE);
    // Copied before its array is freed, because it is the pattern for every entry of the larger
    // array.
    const GE_TRIANGLE one = l->triangles[0];
    mem_Free(l->triangles);
    // Only the triangle count is raised. The vertex count stays 3, so the polygon limit is what
    // stops the frame and not the size of the vertex buffer.
    l->triangleCount = GE_FRAME_MAX_POLYGONS + 500;
    l->triangles = block<GE_TRIANGLE>(l->triangleCount);
    std::fill(l->triangles, l->triangles + l->triangleCount, one);
    oneCellWorld(l);
    GE_FRAME* f = ge_FramePrepare();
    ASSERT_NE(f, nullptr);
    // The surplus 500 are dropped and the frame is still returned with exactly its maximum.
    EXPECT_EQ(ge_FramePolygonCount(), uint32_t(GE_FRAME_MAX_POLYGONS));
    EXPECT_EQ(list(f, GE_FRAME_IN_WORLD, 1), uint32_t(GE_FRAME_MAX_POLYGONS));
}

TEST_F(SceneFrame, AHundredFramesLeaveTheMemoryManagerAsTheyFoundIt)
{
    oneCellWorld(levelOf(onScreen(), GE_TRIANGLE_OPAQUE));
    movableAhead(7);
    // Counted once the level and the object exist, so any difference afterwards comes from
    // preparing frames.
    const uint32_t blocks = liveBlocks();
    for (int i = 0; i < 100; ++i)
        ASSERT_NE(ge_FramePrepare(), nullptr);
    EXPECT_EQ(liveBlocks(), blocks);
}

TEST_F(SceneFrame, ALevelBeyondTheVertexBufferIsNotDrawn)
{
    std::vector<Corners> triangles(700, onScreen()[0]); // 2100 vertices
    oneCellWorld(levelOf(triangles, GE_TRIANGLE_OPAQUE));
    GE_FRAME* f = ge_FramePrepare();
    ASSERT_NE(f, nullptr);
    // The level is left out as a whole; it is not cut off at the last vertex that would fit.
    EXPECT_EQ(drawn(f), 0u);
}

TEST_F(SceneFrame, WithoutGridOnlyTheObjectListIsDrawn)
{
    movable(levelOf(onScreen(), GE_TRIANGLE_OPAQUE));
    GE_FRAME* f = ge_FramePrepare();
    ASSERT_NE(f, nullptr);
    // The world has no grid here, yet the movable object still reaches its list through the
    // world's object list.
    EXPECT_EQ(list(f, GE_FRAME_IN_OBJECT, 1), 2u);
    EXPECT_EQ(drawn(f), 2u);
}

TEST_F(SceneFrame, TheVisibleCellRangeReachesThreeCellsBeyondAndIsClamped)
{
    GE_WORLD* w = worldRecord(world);
    w->grid = grid(20, 20); // cells of 10 from -5
    ge_CameraSetFar(camera, 20);
    ASSERT_NE(ge_FramePrepare(), nullptr);
    // A reference to the live state, so the second preparation below changes the values read
    // through it.
    const GE_FRAME_STATE& f = ge_FrameState();
    ASSERT_TRUE(f.flags & 1);
    // The view from the origin reaches x -20..20, z 0..20.
    EXPECT_EQ(f.range[0], 0);
    EXPECT_EQ(f.range[1], 0);
    // (20 + 5) / 10 is 2.5, so the view ends in cell 2, and three more cells make 5.
    EXPECT_EQ(f.range[2], int32_t((20.0f + 5) / 10) + 3);
    EXPECT_EQ(f.range[3], int32_t((20.0f + 5) / 10) + 3);
    ge_CameraSetPosition(camera, 1000, 0, 1000);
    ASSERT_NE(ge_FramePrepare(), nullptr);
    // At 1000 the camera is far past the twenty cells. Both ends stop at the last index, 19, so
    // the range can still be used to index the cells.
    EXPECT_EQ(f.range[0], 19);
    EXPECT_EQ(f.range[2], 19);
}

TEST_F(SceneFrame, AnObjectOutsideTheViewMakesNothingAndAChildIsCulledOnItsOwn)
{
    GE_OBJECT* parent = movable(levelOf(onScreen(), GE_TRIANGLE_OPAQUE));
    ASSERT_NE(parent, nullptr);
    const uint32_t child = objectWithLevel(levelOf(onScreen(), GE_TRIANGLE_OPAQUE));
    // Attaching a child does not work out its sphere, so the test gives it one; culling goes by
    // each object's own sphere.
    enclose(record(child));
    ASSERT_EQ(ge_ObjectAttachChild(ge_HandleOf(GE_KIND_OBJECT, parent), child), 1u);
    GE_FRAME* f = ge_FramePrepare();
    ASSERT_NE(f, nullptr);
    // Two triangles from the parent and two from the child, both in the same list.
    EXPECT_EQ(list(f, GE_FRAME_IN_OBJECT, 1), 4u);
    ge_ObjectSetPosition(child, 0, 0, -50); // behind the camera
    f = ge_FramePrepare();
    // The parent keeps drawing its two triangles while the child behind the camera adds none.
    EXPECT_EQ(list(f, GE_FRAME_IN_OBJECT, 1), 2u);
    EXPECT_EQ(record(child)->clipFlags & GE_CLIP_OUTSIDE, uint32_t(GE_CLIP_OUTSIDE));
    ge_ObjectSetPosition(child, 0, 0, 0);
    // The child is back at offset 0 from its parent, so moving the parent to x = 500 takes both
    // out of view.
    ge_ObjectSetPosition(ge_HandleOf(GE_KIND_OBJECT, parent), 500, 0, 0);
    f = ge_FramePrepare();
    EXPECT_EQ(drawn(f), 0u);
}

TEST_F(SceneFrame, ALevelBiasBeyondTheLevelsStopsAtTheLast)
{
    GE_OBJECT* o = movable(levelOf(onScreen(), GE_TRIANGLE_OPAQUE));
    // Gives the object a chain of two levels with two triangles and one, so the polygon count
    // tells which level was drawn.
    o->lod->next = levelOf({onScreen()[0]}, GE_TRIANGLE_OPAQUE);
    o->lod->next->switchDistance = 100;
    o->levelFlag = 1;
    GE_FRAME* f = ge_FramePrepare();
    EXPECT_EQ(list(f, GE_FRAME_IN_OBJECT, 1), 2u) << "near: the first level";
    // A bias of 20 goes far past the second level. The choice has to end at the last one instead
    // of following a null link.
    o->level = 20;
    f = ge_FramePrepare();
    EXPECT_EQ(list(f, GE_FRAME_IN_OBJECT, 1), 1u);
    // Turns the choice of level off; the bias is still 20 but no longer counts.
    ge_SetDrawPassValue(0);
    f = ge_FramePrepare();
    EXPECT_EQ(list(f, GE_FRAME_IN_OBJECT, 1), 2u) << "without the choice the first level is drawn";
}

TEST_F(SceneFrame, ShadowOutlinesFacingUpAreDrawnAtTheShadowWord)
{
    // Raised by 2 so that the ground at y = 0 is seen from above; at ground height the outline
    // would be seen edge on.
    ge_CameraSetPosition(camera, 0, 2, 0);
    GE_FRAME* f = ge_FramePrepare();
    ASSERT_NE(f, nullptr);
    // Corners as x, y, z triples, a square on the ground from 5 to 7 ahead. Their order decides
    // which way the outline faces.
    const float up[] = {-1, 0, 5, -1, 0, 7, 1, 0, 7, 1, 0, 5};
    ge_PolygonViewClip(up, 4);
    // A four-cornered outline becomes two triangles, added to the frame that has already been
    // prepared.
    ASSERT_EQ(head(f, GE_FRAME_SHADOW), 2u);
    const GE_POLYGON* p = *ge_FrameHead(f, GE_FRAME_SHADOW);
    EXPECT_EQ(p->kind, uint32_t(GE_POLYGON_TEXTURED));
    EXPECT_EQ(p->v[0].diffuse, 0xA0000000u);
    for (const VideoTLVertex& v : p->v)
        EXPECT_GT(v.y, 240.0f) << "below the horizon";
    // The same square with its corners in the opposite order.
    const float down[] = {1, 0, 5, 1, 0, 7, -1, 0, 7, -1, 0, 5};
    ge_PolygonViewClip(down, 4);
    EXPECT_EQ(head(f, GE_FRAME_SHADOW), 2u) << "facing down: nothing";
    // Two corners enclose no area, a null list has no corners, and the last outline lies wholly
    // beyond far at 300. None of them may add to the two triangles already there.
    ge_PolygonViewClip(up, 2);
    ge_PolygonViewClip(nullptr, 4);
    const float far[] = {-1, 0, 400, -1, 0, 402, 1, 0, 402};
    ge_PolygonViewClip(far, 3);
    EXPECT_EQ(head(f, GE_FRAME_SHADOW), 2u);
}

TEST_F(SceneFrame, TheSkyObjectSetsTheBuiltFlagEvenWithoutTriangles)
{
    const uint32_t sky = objectWithLevel(levelOf({Corners{{{-50, 0, 100}, {50, 0, 100}, {0, 50, 100}}}}, 0));
    ge_CurrentWorldSetExtraObject(sky);
    // The sky object stays in place but has nothing to draw, so the flag has to depend on the
    // object and not on its triangles.
    record(sky)->lod->triangleCount = 0;
    ge_SetEffectsValue(1);
    ASSERT_NE(ge_FramePrepare(), nullptr);
    EXPECT_EQ(ge_SkyIsBuilt(), 1u);
    // Preparing the frame uses the effects value up and sets it back to 0, so it has to be set
    // again for the next flash.
    EXPECT_EQ(ge_GetSettings()->effectsValue, 0u);
    // A flash turns the sky's triangles grey and untextured for one frame.
    record(sky)->lod->triangleCount = 1;
    ge_SetEffectsValue(1);
    GE_FRAME* f = ge_FramePrepare();
    ASSERT_EQ(head(f, GE_FRAME_SKY), 1u);
    const GE_POLYGON* p = *ge_FrameHead(f, GE_FRAME_SKY);
    EXPECT_EQ(p->texture, 0u);
    EXPECT_EQ(p->v[0].diffuse, 0xFFD0D0D0u);
    // Sky corners get a constant depth just below 1 whatever their distance, which keeps them
    // behind the scene.
    EXPECT_EQ(p->v[0].z, 0.999999f);
    // The effect was used up by the frame before, so the sky is back to its own texture and to
    // white with alpha 0.
    f = ge_FramePrepare();
    p = *ge_FrameHead(f, GE_FRAME_SKY);
    EXPECT_EQ(p->texture, 7u);
    EXPECT_EQ(p->v[0].diffuse, 0x00FFFFFFu);
}

// The sky is seen through no lens narrower than 40 degrees: a television
// camera's zoom would blow the horizon's hills up into a wall of a few
// texels. Looking level, the sky through a 10 degree lens lies where a 40
// degree lens puts it, while a lens wider than that shows it as it is.
TEST_F(SceneFrame, TheSkyIsSeenThroughNoLensNarrowerThanFortyDegrees)
{
    const uint32_t sky = objectWithLevel(levelOf({Corners{{{0, 0, 100}, {-30, 40, 100}, {30, 40, 100}}}}, 0));
    ge_CurrentWorldSetExtraObject(sky);
    // Returns the three corners of the sky triangle as x, y pairs for a given lens. Without
    // exactly one sky triangle it returns zeros.
    const auto corners = [&](float fov) {
        ge_CameraSetFOV(camera, fov);
        std::array<float, 6> xy{};
        GE_FRAME* f = ge_FramePrepare();
        EXPECT_NE(f, nullptr);
        if (!f || head(f, GE_FRAME_SKY) != 1u)
            return xy;
        const GE_POLYGON* p = *ge_FrameHead(f, GE_FRAME_SKY);
        for (int k = 0; k < 3; ++k)
            xy[2 * k] = p->v[k].x, xy[2 * k + 1] = p->v[k].y;
        return xy;
    };
    const std::array<float, 6> at40 = corners(40), at10 = corners(10), at60 = corners(60);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(at10[i], at40[i], 0.01f) << i;
    // Index 2 is the x of the second corner. Its position has to move by more than 10 pixels,
    // which shows that the sky does follow lenses above 40 degrees.
    EXPECT_GT(std::fabs(at60[2] - at40[2]), 10.0f) << "a wider lens widens the sky";
}

TEST_F(SceneFrame, TheBuiltSkyShowsTheGradientOrItsColourBandCutByNear)
{
    ge_SetSkyColours(0xFF3060C0, 0xFF90B0E0);
    // A frame has to exist first, as the sky is built into its lists. No sky object has been set,
    // so the built flag stays 0.
    ASSERT_NE(ge_FramePrepare(), nullptr);
    ASSERT_EQ(ge_SkyBuild(), 1u);
    EXPECT_EQ(ge_SkyIsBuilt(), 0u);
    GE_FRAME* f = ge_FrameGet();
    ASSERT_EQ(head(f, GE_FRAME_SKY), 2u) << "sky enable off: the background alone";
    // The first colour given belongs to the top edge of the screen, y = 0, and the second to the
    // corners below it.
    for (const GE_POLYGON* p = *ge_FrameHead(f, GE_FRAME_SKY); p; p = p->link)
        for (const VideoTLVertex& v : p->v)
            EXPECT_EQ(v.diffuse, v.y == 0 ? 0xFF3060C0u : 0xFF90B0E0u);

    ge_SetSkyEnable(1);
    ge_CameraSetFar(camera, 1); // the band's radius 1.2 reaches behind the near plane at the sides
    ASSERT_NE(ge_FramePrepare(), nullptr);
    ASSERT_EQ(ge_SkyBuild(), 1u);
    uint32_t band = 0, cut = 0;
    for (const GE_POLYGON* p = *ge_FrameHead(f, GE_FRAME_SKY); p; p = p->link) {
        // With the band enabled the background is plain black with a reciprocal depth of 1, which
        // is how it is told apart here.
        if (p->v[0].rhw == 1.0f && p->v[0].diffuse == 0xFF000000u)
            continue; // the background
        ++band;
        EXPECT_EQ(p->kind, 0x20u) << "translucent, cut or not";
        for (const VideoTLVertex& v : p->v)
            if (v.rhw == 2.0f)
                ++cut;
    }
    EXPECT_GT(band, 0u);
    EXPECT_LT(band, 32u) << "those wholly behind are dropped";
    EXPECT_GT(cut, 0u);
}

} // namespace

namespace {

TEST(ExtraPassAlphas, GlossAndOverlayFollowTheDistance)
{
    // The alpha is (distance x 0.01 + 0.6) x 255, held at 230. At 0 it is 153 and at 30 it is
    // 229.5, so the limit is met just before 30.2.
    EXPECT_FLOAT_EQ(ge_GlossAlpha(0), 153.0f) << "the camera at the object's origin";
    EXPECT_LT(ge_GlossAlpha(30.0f), 230.0f);
    EXPECT_FLOAT_EQ(ge_GlossAlpha(30.2f), 230.0f);
    EXPECT_FLOAT_EQ(ge_GlossAlpha(100.0f), 230.0f);
    EXPECT_FLOAT_EQ(ge_OverlayAlpha(0), 255.0f);
    // The overlay runs the other way: (1 - 0.02 x distance) x 300, held between 0 and 255. At 7.5
    // it is exactly 255, at 8 it is 252, and from 50 on it is 0.
    EXPECT_FLOAT_EQ(ge_OverlayAlpha(7.5f), 255.0f);
    EXPECT_LT(ge_OverlayAlpha(8.0f), 255.0f);
    EXPECT_FLOAT_EQ(ge_OverlayAlpha(50.0f), 0.0f);
    EXPECT_FLOAT_EQ(ge_OverlayAlpha(80.0f), 0.0f);
}

// One marked triangle with the mark given, its level's only one.
void mark(GE_OBJECT* o, uint16_t markValue)
{
    GE_OBJECT_DATA* l = o->lod;
    l->marked = static_cast<GE_MARKED_TRIANGLE*>(mem_Alloc(nullptr, sizeof(GE_MARKED_TRIANGLE), 1));
    *l->marked = GE_MARKED_TRIANGLE{0, markValue, 0, {}};
    l->markedCount = 1;
}

TEST_F(SceneFrame, AMarkedTriangleOfACarGetsItsGlossLayer)
{
    GE_OBJECT* car = movableAhead(7);
    mark(car, GE_MARK_PAINT);
    // The gloss layer takes its texture from entry 0 of the object's extra textures, not from the
    // triangle, which keeps 7.
    car->extraTexture[0] = 9;
    // Moved from 10 to 20 so that the alpha lies between the two ends of the ramp.
    car->transform.position.z = 20;
    GE_FRAME* f = ge_FramePrepare();
    ASSERT_EQ(head(f, GE_FRAME_IN_GLOSS), 1u);
    const GE_POLYGON* p = *ge_FrameHead(f, GE_FRAME_IN_GLOSS);
    EXPECT_EQ(p->texture, 9u);
    EXPECT_EQ(p->kind, uint32_t(GE_MARK_PAINT));
    EXPECT_EQ(p->v[0].diffuse >> 24, 204u) << "(20 x 0.01 + 0.6) x 255";
    EXPECT_EQ(list(f, GE_FRAME_IN_OBJECT, 1), 1u) << "the triangle itself";
    ge_ObjectSetPosition(ge_HandleOf(GE_KIND_OBJECT, car), 0, 0, 100); // beyond the highlight range
    f = ge_FramePrepare();
    EXPECT_EQ(head(f, GE_FRAME_IN_GLOSS), 1u) << "the gloss does not follow the highlight strength";
}

TEST_F(SceneFrame, AChildOfACarIsOverlaidOrReflectedByItsMarks)
{
    GE_OBJECT* car = movableAhead(7);
    ge_ObjectSetOwnerIndex(ge_HandleOf(GE_KIND_OBJECT, car), 3);
    // Built with the same shape and at the same place as its parent, so both are in view and 10
    // units away.
    const uint32_t child = objectWithLevel(levelOf({Corners{{{-2, -1, 0}, {-2, 1, 0}, {0, -1, 0}}}}, 1, 7, 1));
    enclose(record(child));
    ASSERT_EQ(ge_ObjectAttachChild(ge_HandleOf(GE_KIND_OBJECT, car), child), 1u);
    // Both marks are set on purpose: which copy is made is then decided by the detail option
    // alone, and the two are never made together.
    mark(record(child), GE_MARK_PAINT | GE_MARK_REFLECTION);
    record(child)->extraTexture[3] = 11;
    record(child)->paramPositive = 1;
    // Adds up all the depth heads, so the test does not depend on which one the copy falls into.
    auto sorted = [](GE_FRAME* f) {
        uint32_t n = 0;
        for (uint32_t i = 0; i < GE_FRAME_SORTED_HEADS; ++i)
            n += list(f, GE_FRAME_SORTED, i);
        return n;
    };
    GE_FRAME* f = ge_FramePrepare();
    EXPECT_EQ(head(f, GE_FRAME_IN_REFLECTION), 1u) << "the environment copy only";
    EXPECT_EQ(sorted(f), 0u);
    // With the option off the reflection gives way to the overlay, which is translucent and so
    // goes to the depth-sorted list.
    ge_SetDetailOptionA(0);
    f = ge_FramePrepare();
    EXPECT_EQ(head(f, GE_FRAME_IN_REFLECTION), 0u);
    ASSERT_EQ(sorted(f), 1u) << "the overlay copy only";
    // The parent's unit parameter 0 overlays in grey 100, 100, 100: the
    // channels stay equal under a white light.
    const GE_POLYGON* p = nullptr;
    // Finds the one overlay polygon by taking the first head that is not empty.
    for (uint32_t i = 0; i < GE_FRAME_SORTED_HEADS && !p; ++i)
        p = ge_FrameList(f, GE_FRAME_SORTED)->heads[i];
    ASSERT_NE(p, nullptr);
    const uint32_t c = p->v[0].diffuse;
    EXPECT_EQ(c >> 16 & 0xFF, c & 0xFF);
    EXPECT_EQ(c >> 8 & 0xFF, c & 0xFF);
    // At distance 10 this is 0.8 x 300 = 240, still below the limit of 255.
    EXPECT_EQ(c >> 24, 240u) << "(1 - 0.02 x 10) x 300";
}

} // namespace

namespace {

TEST_F(SceneFrame, ASpriteIsTwoTrianglesUnlessItSitsAtTheNearPlane)
{
    GE_OBJECT* o = oneCellWorld(levelOf(onScreen(), GE_TRIANGLE_OPAQUE));
    GE_OBJECT_DATA* l = o->lod;
    l->sprites = block<GE_SPRITE>(2);
    l->spriteCount = 2;
    // The sprites form a chain through their last field. Both use texture 5 and index 3 and differ
    // in depth: one is 10 ahead, the other exactly on the near plane at 0.5.
    l->sprites[0] = GE_SPRITE{0, {0, 0, 10}, {1, 2}, 0xFF204080, 0, 5, 3, 0, &l->sprites[1]};
    l->sprites[1] = GE_SPRITE{0, {0, 0, 0.5f}, {1, 2}, 0xFF204080, 0, 5, 3, 0, nullptr};
    GE_FRAME* f = ge_FramePrepare();
    ASSERT_EQ(list(f, GE_FRAME_WORLD, 3), 2u) << "the one at the near plane is left out";
    const GE_POLYGON* p = ge_FrameList(f, GE_FRAME_WORLD)->heads[3];
    EXPECT_EQ(p->texture, 5u);
    // Red and blue change places on the way to the vertex colour: 0x204080 becomes 0x804020, with
    // green and alpha where they were.
    EXPECT_EQ(p->v[0].diffuse, 0xFF804020u) << "red in the lowest byte of the sprite's colour";
    EXPECT_FLOAT_EQ(p->v[0].rhw, 0.1f);
    // Its bottom edge is centred on the projected position.
    float low = 0, right = 0;
    for (const GE_POLYGON* q = p; q; q = q->link)
        for (const VideoTLVertex& v : q->v) {
            low = std::fmax(low, v.y);
            right = std::fmax(right, v.x);
        }
    // The position projects to the centre of the screen, (320, 240). No corner lies below it, so
    // the sprite stands on that point, and a width value of 1 reaches 1 x 320 / 10 = 32 pixels to
    // the right.
    EXPECT_FLOAT_EQ(low, 240.0f);
    EXPECT_FLOAT_EQ(right, 320.0f + 32.0f);
}

TEST_F(SceneFrame, FarWorldTrianglesFadeInTheirOwnLists)
{
    struct Case {
        uint32_t flags;
        uint32_t word;
    };
    const auto farAway = [] {
        std::vector<Corners> t = onScreen();
        for (Corners& c : t)
            for (GE_VECTOR& v : c)
                v = {v.x * 30, v.y * 30, 290};
        return t;
    };
    for (const Case c : {Case{GE_TRIANGLE_OPAQUE, GE_FRAME_WORLD_FADED}, Case{GE_TRIANGLE_KEYED, GE_FRAME_WORLD_FADED},
                         Case{GE_TRIANGLE_TRANSLUCENT, GE_FRAME_WORLD_FADED_SORTED}}) {
        GE_WORLD* w = worldRecord(world);
        ge_GridFree(w->grid);
        w->grid = nullptr;
        oneCellWorld(levelOf(farAway(), c.flags));
        // Fog is off so that only the fade acts on these distant triangles.
        ge_SetFogEnable(0);
        GE_FRAME* f = ge_FramePrepare();
        ASSERT_EQ(list(f, c.word, 1), 2u) << c.flags;
        const GE_POLYGON* p = ge_FrameList(f, c.word)->heads[1];
        const uint32_t alpha = p->v[0].diffuse >> 24;
        // The fade goes into the alpha byte and is worked out from the corner's own depth. It has
        // to be partial at this distance, neither full nor gone.
        EXPECT_EQ(alpha, ge_FadeAlpha(p->depth[0]) >> 24);
        EXPECT_LT(alpha, 255u);
        EXPECT_GT(alpha, 0u);
    }
    // The grid of the last case, the translucent one, is still in place, so the list just checked
    // has to be empty once the option is off.
    ge_SetWorldDrawOption(0);
    GE_FRAME* f = ge_FramePrepare();
    EXPECT_EQ(list(f, GE_FRAME_WORLD_FADED_SORTED, 1), 0u) << "far fade off";
}

} // namespace
