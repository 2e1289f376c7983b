/*
 * Checks how object and world images become engine records, and what a damaged image leaves
 * behind. The tests take a small image from the fixtures, some changing it before it is written
 * and some patching its bytes afterwards, and pass the bytes to ge_ObjectBuild or ge_WorldLoad.
 * They then read the fields of the GE_OBJECT or GE_WORLD record directly. The patches use fixed
 * byte offsets, so a change to the layout the writer produces must be followed here. The
 * CreateLoad calls go through a file handler instead and also check that a refused file adds no
 * object or world.
 */
#include "image_fixtures.h"
#include "scene/images.h"
#include "scene_draw/textures.h"
#include "scene_fixture.h"
#include "support/game_folder.h"

#include "foundation/file_handler.h"

#include <functional>

namespace {

using ObjectImages = SceneEngine;
using WorldImages = SceneEngine;

// Offsets of what the writer puts where in squareObject().
constexpr size_t kPolygons = 76 + 4 * 12 + 4 * 12;
// Length of a record as the writer makes it by default, 56 + 52 x 1 bytes. The count at offset 48
// of a record stretches it: 3 gives 56 + 52 x 3 = 212, and 0 gives 56. Stepping by 108 is
// therefore right only while the image keeps the default count.
constexpr size_t kPolygonRecord = 108;

// The first record is lengthened so that the second can be found only by reading the first one's
// count. A fixed step of 108 bytes would land inside the first record and spoil the values
// expected of triangle 1.
TEST_F(ObjectImages, BuildsTheFirstLevelAndTheValuesOfAFreshLoad)
{
    ObjectImage image = squareObject();
    ImagePolygon& first = image.polygons[0];
    first.extra = 3; // 212 bytes: the second record starts there
    // The extra bit 0x80 here, like 0x100 on the second polygon, must not reach the triangle: the
    // flags are compared whole below, so a stray bit fails the test.
    first.flags = GE_TRIANGLE_WRAPPED | GE_TRIANGLE_KEYED | GE_TRIANGLE_OPAQUE | 0x80;
    first.colour[0][0] = 0x12;
    ImagePolygon& second = image.polygons[1];
    second.flags = GE_TRIANGLE_REFLECTIVE | 0x100;
    // Four different bytes expose the packing order. The fourth byte of the file goes to the top
    // and the first three follow it, giving 0x44112233.
    const uint8_t corner[4] = {0x11, 0x22, 0x33, 0x44};
    for (auto& c : second.colour)
        std::memcpy(c, corner, 4);
    second.uv[2] = {3.5f, -2.0f};
    second.plane = {0, 0, 1, -2};
    const std::vector<uint8_t> bytes = ge_WriteObjectImage(image);
    ASSERT_EQ(readU32(bytes, kPolygons + 48), 3u);

    const uint32_t h = newObject();
    GE_OBJECT* o = record(h);
    // Set before building so that the 255 read back for green shows the build overwriting what the
    // record held.
    o->colour = {1, 2, 3};
    ASSERT_TRUE(ge_ObjectBuild(o, bytes.data(), uint32_t(bytes.size())));
    const GE_OBJECT_DATA* level = o->lod;
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->vertexCount, 4u);
    EXPECT_EQ(level->normalCount, 4u);
    EXPECT_EQ(level->planeCount, 2u);
    EXPECT_EQ(level->triangleCount, 2u);
    EXPECT_EQ(level->switchDistance, 0.0f);
    EXPECT_EQ(level->next, nullptr);
    EXPECT_EQ(level->vertices[2].z, 1.0f);
    EXPECT_EQ(level->textureNameCount, 2u);
    EXPECT_STREQ(ge_TextureNameAt(level->textureNames, level->textureNamesSize, 1), "b.tga");

    const GE_TRIANGLE& a = level->triangles[0];
    EXPECT_EQ(a.flags, GE_TRIANGLE_WRAPPED | GE_TRIANGLE_KEYED | GE_TRIANGLE_OPAQUE);
    for (uint32_t c : a.colour)
        EXPECT_EQ(c, 0xA0A0A0A0u) << "flag 0x10000 makes the corners grey whatever the record says";
    const GE_TRIANGLE& b = level->triangles[1];
    EXPECT_EQ(b.plane, 1u);
    EXPECT_EQ(b.flags, GE_TRIANGLE_REFLECTIVE);
    EXPECT_EQ(b.colour[1], 0x44112233u);
    EXPECT_EQ(b.vertex[2], 3u);
    EXPECT_EQ(b.textureName, 1u);
    // The build keeps the index of the name and leaves texture at 0, so finding the texture itself
    // is a separate step.
    EXPECT_EQ(b.texture, 0u);
    EXPECT_EQ(b.uv[2].u, 3.5f) << "object coordinates are not shifted";
    EXPECT_EQ(level->planes[1].d, -2.0f);

    EXPECT_EQ(o->kindFlags, GE_OBJECT_MOVABLE);
    EXPECT_EQ(o->textureU, 0.5f);
    EXPECT_EQ(o->textureV, 0.5f);
    EXPECT_EQ(o->colour.g, 255.0f);
    EXPECT_EQ(o->paramPositive, 1.0f);
    EXPECT_EQ(o->extraTexture[3], 0u) << "no environment map without the effects";
    EXPECT_EQ(o->sphereRadius, 0.75f);
    EXPECT_EQ(o->sphereCentre.x, 0.5f);
}

// Every object built takes the effects' environment map as its fourth extra
// texture, loaded before anything else; the engine's release frees it.
TEST_F(ObjectImages, AnObjectTakesTheEnvironmentMapAndTheReleaseFreesIt)
{
    // Static because the callbacks capture nothing and could not reach ordinary locals. They are
    // zeroed on entry since their values would survive a repeated run.
    static int loads, releases;
    static char envMapStandIn; // only its address is handed around
    loads = releases = 0;
    GE_ENVMAP_SOURCE source{};
    // The comparison is made after the increment, so one expression both counts the call and
    // reports success as 1.
    source.load = [] { return uint32_t(++loads > 0); };
    source.texture = [] { return reinterpret_cast<VideoTexture*>(&envMapStandIn); };
    source.release = [] { ++releases; };
    ge_SetEnvMapSource(source);
    const std::vector<uint8_t> bytes = ge_WriteObjectImage(squareObject());
    GE_OBJECT* o = record(newObject());
    ASSERT_TRUE(ge_ObjectBuild(o, bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(loads, 1);
    ASSERT_NE(o->extraTexture[3], 0u);
    EXPECT_EQ(ge_TexturePointer(o->extraTexture[3]), reinterpret_cast<VideoTexture*>(&envMapStandIn));
    ge_TexturesReleaseAll();
    EXPECT_EQ(releases, 1);
    // An empty source goes back in so that a later build does not call these lambdas. The test
    // above relies on having no source when it expects extraTexture[3] to be 0.
    ge_SetEnvMapSource(GE_ENVMAP_SOURCE{});
}

TEST_F(ObjectImages, ARefusedImageLeavesTheObjectWithoutALevel)
{
    const std::vector<uint8_t> good = ge_WriteObjectImage(squareObject());
    // The name block starts after both default records, at 172 + 2 x 108 = 388. Cutting at 391
    // therefore ends inside the names, and cutting at 378 ends inside the second polygon.
    const size_t names = kPolygons + 2 * kPolygonRecord;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"short header", [](auto& b) { b.resize(60); }},
        {"cut in the names", [&](auto& b) { b.resize(names + 3); }},
        {"cut in the last polygon", [&](auto& b) { b.resize(names - 10); }},
        {"vertex offset far out", [](auto& b) { patchU32(b, 44, 0xFFFFFFF0); }},
        {"vertex array past the end", [](auto& b) { patchU32(b, 40, 100); }},
        {"2001 vertices", [](auto& b) { patchU32(b, 40, 2001); }},
        {"2001 normals", [](auto& b) { patchU32(b, 52, 2001); }},
        {"polygon count far out", [](auto& b) { patchU32(b, 28, 0xFFFFFFFF); }},
        {"polygon offset far out", [](auto& b) { patchU32(b, 32, 0xFFFFFF00); }},
        {"n pushes the next record out", [](auto& b) { patchU32(b, kPolygons + 48, 0x7FFFFFFF); }},
        {"a record too short for its fields",
         [&](auto& b) {
             // A count of 0 shrinks the second record to 56 bytes and the image is cut to exactly
             // that length, yet the texture name is read at offset 80 of a record. The name
             // block's size is zeroed too, so that a missing name block is not what causes the
             // refusal.
             patchU32(b, kPolygons + kPolygonRecord + 48, 0);
             b.resize(kPolygons + kPolygonRecord + 56);
             patchU32(b, 72, 0);
         }},
        {"vertex index at the count", [](auto& b) { patchU32(b, kPolygons + 28, 4); }},
        {"normal index past the count", [](auto& b) { patchU32(b, kPolygons + 44, 0x10000); }},
        {"texture name past the names", [](auto& b) { patchU32(b, kPolygons + 80, 3); }},
        {"name block past the end", [](auto& b) { patchU32(b, 72, 1000); }},
        {"more names counted than held", [](auto& b) { patchU32(b, 64, 3); }},
    };
    const uint32_t h = newObject();
    GE_OBJECT* o = record(h);
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        // The fixture's log keeps growing, so without this the message from the first case would
        // satisfy the check in every later one.
        log.clear();
        EXPECT_FALSE(ge_ObjectBuild(o, bytes.data(), uint32_t(bytes.size()))) << c.what;
        EXPECT_EQ(o->lod, nullptr) << c.what;
        EXPECT_TRUE(log.contains("ge_ObjectLoad: Image is damaged")) << c.what;
    }
    // An index equal to the name count names the spare entry: no texture.
    std::vector<uint8_t> bytes = good;
    // With two names, 2 is accepted while 3 is refused above. Vertex indices have no such spare
    // entry: index 4 among four vertices is refused.
    patchU32(bytes, kPolygons + 80, 2);
    EXPECT_TRUE(ge_ObjectBuild(o, bytes.data(), uint32_t(bytes.size())));
}

TEST_F(ObjectImages, CreateLoadThroughAHandlerAddsNothingWhenTheFileIsRefused)
{
    GameFolder folder;
    std::vector<uint8_t> good = ge_WriteObjectImage(squareObject());
    // The normals take bytes 124 to 172, so 150 bytes end in the middle of them. This file can be
    // read and fails as an image, while missing.pdo fails at the read.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 150);
    folder.dir().write("good.pdo", std::vector<unsigned char>(good.begin(), good.end()));
    folder.dir().write("cut.pdo", std::vector<unsigned char>(cut.begin(), cut.end()));
    UGP007_FileHandler handler;
    uint32_t h = 0;
    ASSERT_EQ(ge_ObjectCreateLoad(&handler, &h, "good.pdo"), 1u);
    EXPECT_EQ(record(h)->lod->triangleCount, 2u);
    // Taken after the good load, so the baseline includes that object and the two refusals must
    // leave the number unchanged.
    const uint32_t count = ge_ObjectCount();
    uint32_t other = 0;
    EXPECT_EQ(ge_ObjectCreateLoad(&handler, &other, "cut.pdo"), 0u);
    EXPECT_EQ(ge_ObjectCreateLoad(&handler, &other, "missing.pdo"), 0u);
    EXPECT_TRUE(log.contains("ge_ObjectLoad: UGP007::Load() FAILED!"));
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(ge_ObjectCount(), count);
    EXPECT_EQ(ge_ObjectCreateLoad(nullptr, &other, "good.pdo"), 0u);
    EXPECT_TRUE(log.contains("NULL pointer passed to function"));
}

TEST_F(WorldImages, FillsTheGridItsObjectsSpritesAndLighting)
{
    WorldImage image = squareWorld();
    // The u values 3.2, 3.7 and 4.5 come out as 0.2, 0.7 and 1.5. All three corners lose the same
    // whole 3, which keeps the distances between them; wrapping each corner by itself would turn
    // 4.5 into 0.5 and distort the texture. The v values, starting at -0.5, stay as they are.
    image.objects[0].polygons[0].uv[0] = {3.2f, -0.5f};
    image.objects[0].polygons[0].uv[1] = {3.7f, 0.25f};
    image.objects[0].polygons[0].uv[2] = {4.5f, 0.75f};
    // Given so that the comparison with GE_TRIANGLE_OPAQUE alone shows the file's flag being
    // dropped, unlike in an object image, where it is kept.
    image.objects[0].polygons[0].flags = GE_TRIANGLE_KEYED;
    const uint8_t corner[4] = {1, 2, 3, 4};
    std::memcpy(image.objects[0].polygons[0].colour[2], corner, 4);
    const std::vector<uint8_t> bytes = ge_WriteWorldImage(image);

    GE_WORLD* w = worldRecord(newWorld());
    ASSERT_TRUE(ge_WorldLoad(w, bytes.data(), uint32_t(bytes.size())));
    EXPECT_FLOAT_EQ(w->ambient.r, 0.5f) << "sqrt(0.25) x 0.8 plus the light's mean";
    EXPECT_FLOAT_EQ(w->lightColour.g, 0.1f);
    EXPECT_EQ(w->lightDirection.y, -1.0f);
    const GE_GRID* g = w->grid;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->cellsAcross, 2u);
    EXPECT_EQ(g->cellWidth, 10.0f);
    EXPECT_EQ(g->secondCorner.x, 20.0f);
    EXPECT_EQ(g->textureNameCount, 2u);
    // Cells are stored row by row, at row x cellsAcross + column. Column 1 of row 0 is cell 1 and
    // column 0 of row 1 is 1 x 2 + 0 = cell 2, which leaves 0 and 3 empty.
    EXPECT_EQ(g->cells[0].staticObjects, nullptr);
    EXPECT_EQ(g->cells[3].staticObjects, nullptr);
    const GE_OBJECT* first = g->cells[1].staticObjects;
    const GE_OBJECT* second = g->cells[2].staticObjects;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->kindFlags, GE_OBJECT_STATIC);
    EXPECT_EQ(first->cell, &g->cells[1]);
    const GE_TRIANGLE& t = first->lod->triangles[0];
    EXPECT_EQ(t.flags, GE_TRIANGLE_OPAQUE) << "world triangles are always opaque at first";
    EXPECT_EQ(t.colour[2], 0x04010203u);
    EXPECT_FLOAT_EQ(t.uv[0].u, 0.2f);
    EXPECT_FLOAT_EQ(t.uv[1].u, 0.7f);
    EXPECT_FLOAT_EQ(t.uv[2].u, 1.5f);
    EXPECT_EQ(t.uv[0].v, -0.5f);
    EXPECT_EQ(t.uv[2].v, 0.75f);

    ASSERT_EQ(second->lod->spriteCount, 1u);
    const GE_SPRITE& s = second->lod->sprites[0];
    EXPECT_EQ(s.next, nullptr);
    EXPECT_EQ(s.size[1], 3.0f);
    EXPECT_EQ(s.textureName, 1u);
    // Factor 0.1 x 0.1 + 0.5 = 0.51 on each colour byte; alpha kept.
    EXPECT_EQ(s.colour, 0x80828282u);
}

TEST_F(WorldImages, AmbientTakesTheLightOnlyWhenItIsBrighter)
{
    WorldImage image = squareWorld();
    // The ambient part is sqrt(0.25) x 0.8 = 0.4 and the light's mean is now 1, so nothing is
    // added. With the fixture's light of 0.1 the same ambient ends at 0.5.
    image.lightColour = {1, 1, 1};
    const std::vector<uint8_t> bytes = ge_WriteWorldImage(image);
    GE_WORLD* w = worldRecord(newWorld());
    ASSERT_TRUE(ge_WorldLoad(w, bytes.data(), uint32_t(bytes.size())));
    EXPECT_FLOAT_EQ(w->ambient.g, 0.4f);
}

TEST_F(WorldImages, SpritesOfAWorldWithoutANumberForItsAmbientAreDark)
{
    WorldImage image = squareWorld();
    image.ambient = {-1.0f, 0.25f, 0.25f}; // its square root is not a number
    const std::vector<uint8_t> bytes = ge_WriteWorldImage(image);
    GE_WORLD* w = worldRecord(newWorld());
    ASSERT_TRUE(ge_WorldLoad(w, bytes.data(), uint32_t(bytes.size())));
    // Green and blue use 0.4, not 0.5, so the light's mean was not added to them either. Their
    // factor is 0.41, and 0.41 x 255 = 104.55 is cut to 104, or 0x68. Red must become 0 instead of
    // whatever converting a NaN would give, and the alpha 0x80 is kept.
    EXPECT_EQ(w->grid->cells[2].staticObjects->lod->sprites[0].colour, 0x80686800u)
        << "red 0, green and blue by 0.1 x 0.1 + 0.4";
}

TEST_F(WorldImages, AnObjectWithoutVertexBytesHasNoVertices)
{
    WorldImage image = squareWorld();
    image.objects.resize(1);
    // The polygons index the four vertices that are about to vanish, so they have to go first or
    // their indices would no longer be valid.
    image.objects[0].polygons.clear();
    std::vector<uint8_t> bytes = ge_WriteWorldImage(image);
    // The object's record starts at 128. A byte size of 0 overrides the count of 4, giving no
    // vertices and a null array, while the normals keep their own count.
    patchU32(bytes, 128 + 48, 0); // vertex byte size; the count stays 4
    GE_WORLD* w = worldRecord(newWorld());
    ASSERT_TRUE(ge_WorldLoad(w, bytes.data(), uint32_t(bytes.size())));
    const GE_OBJECT_DATA* level = w->grid->cells[1].staticObjects->lod;
    EXPECT_EQ(level->vertexCount, 0u);
    EXPECT_EQ(level->vertices, nullptr);
    EXPECT_EQ(level->normalCount, 4u);
}

TEST_F(WorldImages, ARefusedImageLeavesTheWorldAsItWas)
{
    const std::vector<uint8_t> good = ge_WriteWorldImage(squareWorld());
    // Object records follow one another in steps of 76 bytes from 128. In the case with too many
    // cells, 0x10000 x 0x10000 is 2^32, which wraps to 0 in 32 bits, so a product taken in 32 bits
    // would look harmless. For the 2001 normals the byte size is raised to match the count, so
    // that the two still agree.
    constexpr size_t kObject = 128, kSecond = 128 + 76;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"short header", [](auto& b) { b.resize(80); }},
        {"cut at the end", [](auto& b) { b.resize(b.size() - 20); }},
        {"no grid", [](auto& b) { patchU32(b, 52, 0); }},
        {"grid header out", [](auto& b) { patchU32(b, 56, uint32_t(b.size()) - 20); }},
        {"no cells", [](auto& b) { patchU32(b, 88, 0); }},
        {"too many cells", [](auto& b) { patchU32(b, 88, 0x10000), patchU32(b, 92, 0x10000); }},
        {"object records out", [](auto& b) { patchU32(b, 64, 0x1000000); }},
        {"column outside the grid", [](auto& b) { patchU32(b, kObject + 4, 2); }},
        {"row outside the grid", [](auto& b) { patchU32(b, kSecond + 8, 7); }},
        {"vertex bytes out", [](auto& b) { patchU32(b, kObject + 48, 0x10000000); }},
        {"more vertices than bytes", [](auto& b) { patchU32(b, kObject + 40, 5); }},
        {"2001 normals", [](auto& b) { patchU32(b, kObject + 52, 2001), patchU32(b, kObject + 60, 2001 * 12); }},
        {"polygons out", [](auto& b) { patchU32(b, kObject + 32, 0xFFFFFFF0); }},
        {"sprites out", [](auto& b) { patchU32(b, kSecond + 64, 0x1000000); }},
        {"sprite name past the names", [&](auto& b) { patchU32(b, readU32(b, kSecond + 68) + 28, 9); }},
        {"names out", [](auto& b) { patchU32(b, 84, 0x1000); }},
    };
    const uint32_t world = newWorld();
    GE_WORLD* w = worldRecord(world);
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        log.clear();
        EXPECT_FALSE(ge_WorldLoad(w, bytes.data(), uint32_t(bytes.size()))) << c.what;
        // The same world serves all the cases, so a grid left half built by one of them would show
        // up here.
        EXPECT_EQ(w->grid, nullptr) << c.what;
        EXPECT_EQ(w->ambient.r, 0.5f) << c.what;
        EXPECT_TRUE(log.contains("ge_WorldLoad: Image is damaged")) << c.what;
    }

    GameFolder folder;
    // The first object's record runs from 128 to 204, so 200 bytes cut it four bytes short.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 200);
    folder.dir().write("cut.xw", std::vector<unsigned char>(cut.begin(), cut.end()));
    UGP007_FileHandler handler;
    const uint32_t worlds = ge_WorldCount();
    uint32_t other = 0;
    EXPECT_EQ(ge_WorldCreateLoad(&handler, &other, "cut.xw"), 0u);
    EXPECT_EQ(ge_WorldCreateLoad(&handler, &other, "missing.xw"), 0u);
    EXPECT_EQ(ge_WorldCount(), worlds);
}

} // namespace
