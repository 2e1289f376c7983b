/*
 * Exercises the engine's object records: their lists of detail levels, parent and child links,
 * world membership, drawing values and the data attached to a level's triangles. A test creates
 * objects with newObject or objectWithLevel, acts on them through ge_ calls, and then looks at the
 * record behind the handle or at what a getter returns. Refusals are judged by the return value,
 * often by the log as well, and by the lists being left as they were.
 */
#include "scene_fixture.h"

#include "foundation/byte_io.h"
#include "scene/engine_detail.h"

#include <cmath>

namespace {

using Objects = SceneEngine;

// Distances of an object's levels, in list order.
std::vector<float> distances(const GE_OBJECT* o)
{
    std::vector<float> d;
    for (const GE_OBJECT_DATA* l = o->lod; l; l = l->next)
        d.push_back(l->switchDistance);
    return d;
}

// Levels are inserted by distance, a new one after those with an equal distance. Adding 50, 20 and
// 50 to the level at 0 gives 0, 20, 50, 50, with the second 50 last.
TEST_F(Objects, LevelsOfDetailRunInAscendingDistanceAndKeepTheOrderOfEqualOnes)
{
    const uint32_t car = objectWithLevel(triangleLevel());
    GE_OBJECT* o = record(car);
    GE_OBJECT_DATA* source = triangleLevel();
    for (float d : {50.0f, 20.0f, 50.0f}) {
        // On the first pass the object has a single level, so x is 50; the later passes add a half
        // and give 20.5 and 50.5.
        source->vertices[0].x = d + (o->lod->next ? 0.5f : 0.0f); // tells the two 50s apart
        ASSERT_TRUE(ge_ObjectAddLOD(o, source, d));
        source->vertices[0].x = 0;
    }
    EXPECT_EQ(distances(o), (std::vector<float>{0, 20, 50, 50}));
    EXPECT_EQ(o->lod->next->next->vertices[0].x, 50.0f); // the first 50 added
    EXPECT_EQ(o->lod->next->next->next->vertices[0].x, 50.5f);
    // Each level owns its copies, texture names included.
    EXPECT_NE(o->lod->next->vertices, source->vertices);
    // The names lie one after another in a single block: the first with its terminator fills six
    // bytes, so the second starts at offset 6.
    EXPECT_STREQ(o->lod->next->textureNames + 6, "b.tga");
    EXPECT_EQ(o->lod->next->textureNameCount, 2u);

    // A distance below the first level's puts the new level first.
    o->lod->switchDistance = 5;
    ASSERT_TRUE(ge_ObjectAddLOD(o, source, 1));
    EXPECT_EQ(distances(o), (std::vector<float>{1, 5, 20, 50, 50}));

    // NAN compares false with any number, so a plain test for distance <= 0 would let it in. The
    // last row has a valid distance of 10, so its message must come from the triangle count of 0.
    struct Refusal {
        float distance;
        uint32_t clearTriangles;
        const char* message;
    } refusals[] = {
        {0, 0, "ge_ObjectAddLOD: Distance invalid"},
        {-3, 0, "ge_ObjectAddLOD: Distance invalid"},
        {NAN, 0, "ge_ObjectAddLOD: Distance invalid"},
        {10, 1, "ge_ObjectAddLOD: LOD-Data invalid"},
    };
    for (const Refusal& r : refusals) {
        log.clear();
        const uint32_t triangles = source->triangleCount;
        if (r.clearTriangles)
            source->triangleCount = 0;
        EXPECT_FALSE(ge_ObjectAddLOD(o, source, r.distance)) << r.message;
        EXPECT_TRUE(log.contains(r.message)) << r.message;
        source->triangleCount = triangles;
    }
    EXPECT_EQ(distances(o).size(), 5u);
    ge_LevelFree(source);

    // A second object's first level joins; the second object goes.
    uint32_t other = objectWithLevel(triangleLevel());
    // Kept now because the call sets other to 0 on success; 0x30000 with this slot then rebuilds a
    // handle to ask about.
    const uint32_t otherSlot = other & 0xFFFF;
    EXPECT_TRUE(ge_ObjectAddLODObject(car, other, 70));
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(ge_ObjectValid(0x30000 | otherSlot), 0u);
    EXPECT_EQ(distances(o).back(), 70.0f);
    uint32_t self = car;
    EXPECT_FALSE(ge_ObjectAddLODObject(car, self, 80)); // would delete itself
    EXPECT_EQ(ge_ObjectValid(car), 1u);

    GE_VECTOR* vertices = nullptr;
    uint32_t count = 0;
    // The object now has six levels, at 1, 5, 20, 50, 50 and 70, so index 5 is the last and 6 is
    // past the end.
    EXPECT_EQ(ge_ObjectGetLODVertices(&vertices, &count, car, 5), 1u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(ge_ObjectGetLODNormals(&vertices, &count, car, 6), 0u);
    EXPECT_EQ(ge_ObjectGetLODVertices(nullptr, &count, car, 0), 0u);
}

// New children go to the end of the parent's list. An object that is itself a child cannot take
// children of its own.
TEST_F(Objects, ChildrenHangOneLayerDeepInAttachmentOrder)
{
    const uint32_t parent = newObject(), first = newObject(), second = newObject(), grandchild = newObject();
    ASSERT_EQ(ge_ObjectAttachChild(parent, first), 1u);
    ASSERT_EQ(ge_ObjectAttachChild(parent, second), 1u);
    uint32_t h = 0;
    ASSERT_EQ(ge_ObjectGetFirstChild(&h, parent), 1u);
    EXPECT_EQ(h, first);
    ASSERT_EQ(ge_ObjectGetNextSibling(&h, first), 1u);
    EXPECT_EQ(h, second);
    EXPECT_EQ(ge_ObjectGetNextSibling(&h, second), 0u);
    ASSERT_EQ(ge_ObjectGetParent(&h, second), 1u);
    EXPECT_EQ(h, parent);
    EXPECT_EQ(ge_ObjectGetParent(&h, parent), 0u);

    EXPECT_EQ(ge_ObjectAttachChild(first, grandchild), 0u);
    EXPECT_TRUE(log.contains("ge_ObjectAttach: No support for multiple layers of childs. (ParentObject is a child to "
                             "another object)"));
    // Linking first a second time would put it behind second and close the list into a ring, so
    // the repeated call must succeed without touching the links.
    EXPECT_EQ(ge_ObjectAttachChild(parent, first), 1u); // again: nothing changes
    ASSERT_EQ(ge_ObjectGetNextSibling(&h, first), 1u);
    EXPECT_EQ(h, second);
    EXPECT_EQ(ge_ObjectGetNextSibling(&h, second), 0u);

    ASSERT_EQ(ge_ObjectDetach(first), 1u);
    ASSERT_EQ(ge_ObjectGetFirstChild(&h, parent), 1u);
    EXPECT_EQ(h, second);
    EXPECT_EQ(ge_ObjectDetach(first), 1u); // no child any more: still 1
}

TEST_F(Objects, AChildIsRefusedWhereItsLinksAreAlreadyInUse)
{
    // The child's next and previous links are shared by every list that
    // holds it: a second list would break the first.
    const uint32_t world = newWorld(), otherWorld = newWorld();
    const uint32_t parent = newObject(), other = newObject(), inWorld = newObject(), withChild = newObject(),
                   itsChild = newObject(), taken = newObject();
    ASSERT_TRUE(ge_ObjectPutInWorld(inWorld, world));
    ASSERT_EQ(ge_ObjectAttachChild(withChild, itsChild), 1u);
    ASSERT_EQ(ge_ObjectAttachChild(other, taken), 1u);
    // Each of these is refused for its own reason: inWorld is linked into a world's list,
    // withChild would bring a second layer, taken belongs to other, and parent would become its
    // own child.
    for (uint32_t child : {inWorld, withChild, taken, parent}) {
        log.clear();
        EXPECT_EQ(ge_ObjectAttachChild(parent, child), 0u) << std::hex << child;
        EXPECT_TRUE(log.contains("Warning!")) << std::hex << child;
    }
    uint32_t h = 0;
    EXPECT_EQ(ge_ObjectGetFirstChild(&h, parent), 0u);
    EXPECT_EQ(worldRecord(world)->objects, record(inWorld));
    EXPECT_EQ(record(inWorld)->next, nullptr);

    // A child never goes into a world; an object stays in one world.
    EXPECT_FALSE(ge_ObjectPutInWorld(world, taken));
    EXPECT_TRUE(log.contains("ge_ObjectPutWorld: Object is a Child."));
    EXPECT_FALSE(ge_ObjectPutInWorld(otherWorld, inWorld));
    EXPECT_TRUE(log.contains("ge_ObjectPutWorld: Object is in another world."));
    EXPECT_EQ(worldRecord(otherWorld)->objects, nullptr);
}

// New entries go to the head of the world's list, so a, b, c read back as c, b, a.
TEST_F(Objects, WorldListsHoldEachObjectOnceNewestFirst)
{
    const uint32_t world = newWorld();
    const uint32_t a = newObject(), b = newObject(), c = newObject();
    ASSERT_TRUE(ge_ObjectPutInWorld(a, world));
    ASSERT_TRUE(ge_ObjectPutInWorld(world, b)); // either order
    ASSERT_TRUE(ge_ObjectPutInWorld(c, world));
    ASSERT_TRUE(ge_ObjectPutInWorld(c, world)); // twice: one entry
    EXPECT_EQ(ge_ObjectIsShown(c), 1u);
    auto list = [&] {
        std::vector<GE_OBJECT*> v;
        for (GE_OBJECT* o = worldRecord(world)->objects; o; o = o->next)
            v.push_back(o);
        return v;
    };
    EXPECT_EQ(list(), (std::vector<GE_OBJECT*>{record(c), record(b), record(a)}));

    uint32_t newest = c;
    ASSERT_EQ(ge_ObjectDelete(newest), 1u);
    EXPECT_EQ(list(), (std::vector<GE_OBJECT*>{record(b), record(a)}));
    ASSERT_TRUE(ge_ObjectRemoveFromWorld(world, a));
    EXPECT_EQ(list(), (std::vector<GE_OBJECT*>{record(b)}));
    EXPECT_TRUE(ge_ObjectRemoveFromWorld(a, world)); // not in it: still 1
    EXPECT_FALSE(ge_ObjectRemoveFromWorld(a, b));     // two objects

    // Refused because no world is current yet. Once one is, the removed object can go in again and
    // lands at the head.
    EXPECT_FALSE(ge_ObjectPutInCurrentWorld(a));
    ASSERT_TRUE(ge_WorldSetCurrent(world));
    EXPECT_TRUE(ge_ObjectPutInCurrentWorld(a));
    EXPECT_EQ(list(), (std::vector<GE_OBJECT*>{record(a), record(b)}));
}

// Counts the allocator's blocks before and after, so that anything a deletion forgets shows up as
// a difference, however it was attached.
TEST_F(Objects, DeletingAParentTakesItsChildrenAndLeavesNoBlock)
{
    auto countBlocks = [] {
        int n = 0;
        for (MemBlockHeader* b = mem_RootHead(); b; b = b->older)
            ++n;
        return n;
    };
    const int engine = countBlocks(); // the slot tables and the frame's buffers
    const uint32_t world = newWorld();
    const uint32_t parent = objectWithLevel(triangleLevel());
    const uint32_t kept = newObject();
    std::vector<uint32_t> children;
    for (int i = 0; i < 3; ++i) {
        children.push_back(objectWithLevel(triangleLevel()));
        ASSERT_EQ(ge_ObjectAttachChild(parent, children.back()), 1u);
    }
    // These calls give the deletion more to undo than the bare records: a second level on the
    // parent, marks on one child and a world's pointer to another.
    ASSERT_TRUE(ge_ObjectAddLOD(record(parent), record(children[0])->lod, 25));
    ASSERT_EQ(ge_ObjectMarkTrianglesByColour(children[1]), 1u);
    ASSERT_TRUE(ge_ObjectPutInWorld(parent, world));
    ASSERT_TRUE(ge_ObjectPutInWorld(kept, world));
    ASSERT_EQ(ge_WorldSetExtraObject(world, children[2]), 1u);
    ASSERT_EQ(ge_ObjectCount(), 5u);

    uint32_t h = parent;
    ASSERT_EQ(ge_ObjectDelete(h), 1u);
    EXPECT_EQ(ge_ObjectCount(), 1u);
    for (uint32_t child : children)
        EXPECT_EQ(ge_ObjectValid(child), 0u);
    EXPECT_EQ(worldRecord(world)->objects, record(kept));
    EXPECT_EQ(worldRecord(world)->extraObject, nullptr); // not left pointing at a freed child

    // What is left: the tables, the world and the kept object.
    h = kept;
    ASSERT_EQ(ge_ObjectDelete(h), 1u);
    h = world;
    ASSERT_EQ(ge_WorldDelete(h), 1u);
    EXPECT_EQ(countBlocks(), engine);
}

// Setters differ in how they treat values out of range: ge_ObjectSetLevel refuses them, the
// parameter and colour setters clamp, and the texture offsets wrap.
TEST_F(Objects, DrawingValuesAreClampedOrRefused)
{
    const uint32_t h = newObject();
    GE_OBJECT* o = record(h);
    EXPECT_EQ(o->kindFlags, uint32_t(GE_OBJECT_MOVABLE));
    EXPECT_EQ(o->transform.xAxis.x, 1.0f);
    EXPECT_EQ(ge_ObjectSetLevel(h, 21), 0u);
    EXPECT_EQ(ge_ObjectSetLevel(h, 20), 1u);
    EXPECT_EQ(o->level, 20u);
    ge_ObjectSetOwnerIndex(h, 7);
    EXPECT_EQ(o->owned, 1u);
    EXPECT_EQ(o->ownerIndex, 7u);

    // A setter, the value passed, the value expected and the field it should reach. Texture
    // offsets lose their whole part only beyond 1 in size and keep their sign: 1.5 becomes 0.5 and
    // -1.25 becomes -0.25, but -1 stays -1.
    struct Case {
        uint32_t (*set)(uint32_t, float);
        float value, want;
        const float* field;
    } cases[] = {
        {ge_ObjectSetParamPositive, -2.0f, 0.0f, &o->paramPositive},
        {ge_ObjectSetParamPositive, 3.5f, 3.5f, &o->paramPositive},
        {ge_ObjectSetParamUnit, 1.5f, 1.0f, &o->paramUnit},
        {ge_ObjectSetParamUnit, -0.5f, 0.0f, &o->paramUnit},
        {ge_ObjectSetTextureU, -1.0f, -1.0f, &o->textureU},
        {ge_ObjectSetTextureU, 1.5f, 0.5f, &o->textureU},
        {ge_ObjectSetTextureV, -1.25f, -0.25f, &o->textureV},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.set(h, c.value), 1u);
        EXPECT_FLOAT_EQ(*c.field, c.want) << c.value;
    }
    // Scrolling adds to the offset and wraps the sum: 0.9 + 0.3 = 1.2, which becomes 0.2. The
    // tolerance covers float rounding.
    ASSERT_EQ(ge_ObjectSetTextureU(h, 0.9f), 1u);
    ASSERT_EQ(ge_ObjectScrollTextureU(h, 0.3f), 1u);
    EXPECT_NEAR(o->textureU, 0.2f, 1e-6f);

    ASSERT_EQ(ge_ObjectSetColour(h, 300, -5, 128), 1u);
    EXPECT_EQ(o->colour.r, 255.0f);
    EXPECT_EQ(o->colour.g, 0.0f);
    EXPECT_EQ(o->colour.b, 128.0f);
    ASSERT_EQ(ge_ObjectSetExtraTexture4(h, 99), 1u);
    EXPECT_EQ(o->extraTexture[4], 99u);

    ASSERT_EQ(ge_ObjectSetFlag2(h), 1u);
    EXPECT_EQ(ge_ObjectTestFlag2(h), 2u);
    ASSERT_EQ(ge_ObjectClearFlag2(h), 1u);
    EXPECT_EQ(ge_ObjectTestFlag2(h), 0u);
    ASSERT_EQ(ge_ObjectSetFlag32(h), 1u);
    EXPECT_EQ(o->kindFlags, uint32_t(GE_OBJECT_MOVABLE | GE_OBJECT_FRONT));
    EXPECT_EQ(ge_ObjectSetLevel(0x30099, 1), 0u);
}

// The comparison ignores the top byte, and a triangle counts as painted only if its three corners
// match. Matching corners turn to 0x646464 under their old top byte, so 0x80FF00FF becomes
// 0x80646464.
TEST_F(Objects, MarkingByColourGreysTheMagentaTrianglesAndKeepsTheirAlpha)
{
    const uint32_t body = objectWithLevel(level({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}}));
    GE_OBJECT_DATA* l = record(body)->lod;
    const uint32_t magenta[3] = {0xFF00FF, 0x80FF00FF, 0xFF00FF};
    std::copy(magenta, magenta + 3, l->triangles[0].colour);
    l->triangles[1].colour[0] = l->triangles[1].colour[1] = 0xFF00FF; // one corner is not
    l->triangles[1].colour[2] = 0xFF00FE;
    // This flag gives the triangle an entry marked as reflection, without paint, so the list names
    // triangles 0 and 2 and skips 1.
    l->triangles[2].flags |= GE_TRIANGLE_REFLECTIVE;
    ASSERT_EQ(ge_ObjectMarkTrianglesByColourCall(body), 1u);
    EXPECT_EQ(l->triangles[0].colour[0], 0x646464u);
    EXPECT_EQ(l->triangles[0].colour[1], 0x80646464u);
    EXPECT_EQ(l->triangles[0].colour[2], 0x646464u);
    EXPECT_EQ(l->triangles[1].colour[2], 0xFF00FEu);
    ASSERT_EQ(l->markedCount, 2u);
    EXPECT_EQ(l->marked[0].triangle, 0u);
    EXPECT_EQ(l->marked[0].mark, GE_MARK_PAINT);
    EXPECT_EQ(l->marked[1].triangle, 2u);
    EXPECT_EQ(l->marked[1].mark, GE_MARK_REFLECTION);
}

// A wrapped triangle gets both marks, texture coordinates made from its corner positions, and
// white corners. A reflective one gets just an entry, and one with neither flag is left as it was.
TEST_F(Objects, MarkingByFlagWrapsTheDecalAroundTheBody)
{
    const uint32_t body =
        objectWithLevel(level({{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0, 0, 0.5f}}, {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}}));
    GE_OBJECT_DATA* l = record(body)->lod;
    l->triangles[0].flags |= GE_TRIANGLE_WRAPPED;
    l->triangles[1].flags |= GE_TRIANGLE_REFLECTIVE;
    l->triangles[2].colour[0] = 0x123456;
    ASSERT_EQ(ge_ObjectMarkTrianglesByFlagCall(body), 1u);
    ASSERT_EQ(l->markedCount, 2u);
    const GE_MARKED_TRIANGLE& wrapped = l->marked[0];
    EXPECT_EQ(wrapped.mark, GE_MARK_PAINT | GE_MARK_REFLECTION);
    // u runs around the y axis at two units a turn. The third corner, on +z, gets 3.0; the other
    // two lie 135 degrees to either side, 0.375 of a turn, and get 3.0 + 0.75 and 3.0 - 0.75. v is
    // the same for the three because their heights are equal.
    const float want[3][2] = {{3.75f, -0.72f}, {2.25f, -0.72f}, {3.0f, -0.72f}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(wrapped.uv[k].u, want[k][0], 1e-5f) << k;
        EXPECT_NEAR(wrapped.uv[k].v, want[k][1], 1e-5f) << k;
        EXPECT_EQ(l->triangles[0].colour[k], 0xFFFFFFFFu);
    }
    EXPECT_EQ(l->marked[1].triangle, 1u);
    EXPECT_EQ(l->marked[1].mark, GE_MARK_REFLECTION);
    EXPECT_EQ(l->marked[1].uv[0].u, 0.0f);
    EXPECT_EQ(l->triangles[2].colour[0], 0x123456u);
    // Marking again replaces the entries.
    ASSERT_EQ(ge_ObjectMarkTrianglesByFlag(body), 1u);
    EXPECT_EQ(l->markedCount, 2u);
}

// A corner takes two floats, u and v, so two triangles need 2 * 3 * 8 = 48 bytes, and the size
// must match exactly. 24 would cover one triangle; 47 and 49 miss by a byte.
TEST_F(Objects, CornerDataMustCoverEveryTriangleCorner)
{
    const uint32_t body = objectWithLevel(level({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}, {2, 1, 0}}));
    ByteWriter w;
    for (int i = 0; i < 12; ++i)
        w.f32le(0.25f * float(i));
    const std::vector<uint8_t> bytes(w.data(), w.data() + w.size());
    for (uint32_t size : {0u, 24u, 47u, 49u})
        EXPECT_FALSE(ge_ObjectSetLODCornerData(body, 0, bytes.data(), size)) << size;
    EXPECT_FALSE(ge_ObjectSetLODCornerData(body, 1, bytes.data(), 48)); // no such level
    EXPECT_EQ(record(body)->lod->corners, nullptr);
    // Per-vertex words that cannot be allocated: refused, nothing kept.
    record(body)->lod->vertexCount = 0x40000001;
    // At four bytes a vertex, the size for 0x40000001 vertices wraps to 4 in 32 bits, so an
    // unchecked product would ask for a far too small block.
    EXPECT_FALSE(ge_ObjectSetLODCornerData(body, 0, bytes.data(), 48));
    EXPECT_EQ(record(body)->lod->corners, nullptr);
    EXPECT_EQ(record(body)->lod->cornerCount, 0u);
    record(body)->lod->vertexCount = 3;

    ASSERT_TRUE(ge_ObjectSetLODCornerData(body, 0, bytes.data(), 48));
    const GE_OBJECT_DATA* l = record(body)->lod;
    ASSERT_EQ(l->cornerCount, 6u);
    EXPECT_EQ(l->corners[5].u, 2.5f);
    EXPECT_EQ(l->corners[5].v, 2.75f);
    float* words = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(ge_ObjectGetLODVertexWords(&words, &count, body, 0), 1u);
    EXPECT_EQ(count, 3u);
    words[1] = 0.5f;
    ASSERT_TRUE(ge_ObjectSetLODCornerData(body, 0, bytes.data(), 48)); // again: fresh zeroed words
    ASSERT_EQ(ge_ObjectGetLODVertexWords(&words, &count, body, 0), 1u);
    EXPECT_EQ(words[1], 0.0f);
}

// Planes are recomputed from the current vertex positions. The moved corners (0,3,0), (0,3,2) and
// (2,3,0) have edges whose cross product is (0,4,0), which normalises to (0,1,0); with the points
// at y = 3, d is -3.
TEST_F(Objects, PlanesFollowMovedVertices)
{
    const uint32_t body = objectWithLevel(level({{0, 0, 0}, {0, 0, 2}, {2, 0, 0}, {9, 9, 9}}, {{0, 1, 2}, {0, 2, 1}}));
    GE_OBJECT_DATA* l = record(body)->lod;
    l->triangles[1].vertex[2] = 7; // names a vertex the level does not hold
    // A recognisable value: the triangle with the bad vertex index is passed over, so its old
    // plane must survive the call.
    l->planes[1] = {5, 5, 5, 5};
    for (uint32_t i = 0; i < 3; ++i)
        l->vertices[i].y = 3;
    ASSERT_TRUE(ge_ObjectComputePlanes(body));
    EXPECT_EQ(l->planes[0].a, 0.0f);
    EXPECT_EQ(l->planes[0].b, 1.0f);
    EXPECT_EQ(l->planes[0].c, 0.0f);
    EXPECT_EQ(l->planes[0].d, -3.0f);
    EXPECT_EQ(l->planes[1].d, 5.0f);
}

} // namespace
