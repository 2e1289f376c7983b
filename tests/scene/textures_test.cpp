/*
 * Checks how pictures become renderer textures: the arithmetic of sizes, memory budget and pixel
 * formats first, then the loaders on a started engine. In the picture tests, bytes from tgaFile
 * are decoded to an Image, ge_CreateTexture converts it and hands back a number, and rendered()
 * turns that number into the renderer's record. The object and world tests write the pictures to a
 * game folder, load geometry that names them, create the textures, and then read the texture
 * numbers, indices and flags stored in triangles and sprites. A world must have its textures
 * created before ge_WorldIndexTextures runs.
 */
#include "image_fixtures.h"
#include "scene/images.h"
#include "scene/objects.h"
#include "scene/worlds.h"
#include "scene_draw/textures.h"
#include "support/game_folder.h"
#include "texture_fixture.h"

#include "foundation/file_handler.h"
#include "renderer/image.h"

namespace {

// The rows pin the edges. Zero is no power of two and gives 0 everywhere. A tie goes down: 3 lies
// midway between 2 and 4 and gives 2, and 96 gives 64, while 60 is closer to 64 than to 32. For
// 0x80000001 the next power would be 2^32, which 32 bits cannot hold, so the ceiling is 0.
TEST(TextureRules, PowersOfTwo)
{
    struct Case {
        uint32_t n, isPower, floor, ceil, nearest;
    } cases[] = {
        {0, 1, 0, 0, 0},      {1, 1, 1, 1, 1},         {3, 0, 2, 4, 2},
        {6, 0, 4, 8, 4},      {60, 0, 32, 64, 64},     {100, 0, 64, 128, 128},
        {96, 0, 64, 128, 64}, {256, 1, 256, 256, 256}, {0x80000001u, 0, 0x80000000u, 0, 0x80000000u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ge_IsPowerOfTwo(c.n), c.isPower) << c.n;
        EXPECT_EQ(ge_PowerOfTwoFloor(c.n), c.floor) << c.n;
        EXPECT_EQ(ge_PowerOfTwoCeil(c.n), c.ceil) << c.n;
        EXPECT_EQ(ge_PowerOfTwoNearest(c.n), c.nearest) << c.n;
    }
}

// Scales are given up in steps as memory shrinks or the factors grow: the world alone goes to a
// half, then all three to a half, then all three to a quarter. With both factors at 1, 20000000
// keeps full size and 15000000 halves only the world. At 1000000, less than the 3000000 that gives
// quarters, all three are back at 1, so a result of 1 does not prove that the textures fit.
TEST(TextureRules, BudgetStepsFollowTheFreeMemory)
{
    struct Case {
        uint32_t memory;
        float f, d, world, object, sky;
    } cases[] = {
        {20000000, 1, 1, 1, 1, 1},
        {15000000, 1, 1, 0.5f, 1, 1},
        {3000000, 1, 1, 0.25f, 0.25f, 0.25f},
        {1000000, 1, 1, 1, 1, 1},
        {19000000, 1, 1, 0.5f, 1, 1}, // a need equal to the memory does not fit
        {20000000, 4.0f / 3.0f, 1, 0.5f, 1, 1},
        {20000000, 1, 2, 0.5f, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        float w = 0, o = 0, s = 0;
        ge_TextureBudgetStep(c.memory, c.f, 1, c.d, &w, &o, &s);
        EXPECT_EQ(w, c.world) << c.memory << " " << c.f << " " << c.d;
        EXPECT_EQ(o, c.object) << c.memory << " " << c.f << " " << c.d;
        EXPECT_EQ(s, c.sky) << c.memory << " " << c.f << " " << c.d;
    }
}

TEST(TextureRules, FadeTextureRows)
{
    std::vector<uint16_t> p(GE_FADE_TEXTURE_SIZE * GE_FADE_TEXTURE_SIZE);
    ge_FadeTexturePixels(p.data());
    // Alpha is the top four bits of a 16-bit pixel, so it runs from 0 to 15, and 0xF000 is fully
    // opaque black. Column 5 stands for its whole row.
    const auto alpha = [&](uint32_t row) { return p[row * GE_FADE_TEXTURE_SIZE + 5] >> 12; };
    for (uint32_t row : {0u, 1u, 2u})
        EXPECT_EQ(alpha(row), 0) << row;
    EXPECT_EQ(alpha(8), 9);
    EXPECT_EQ(alpha(15), 14);
    for (uint32_t row = 16; row < 64; ++row)
        EXPECT_EQ(p[row * GE_FADE_TEXTURE_SIZE], 0xF000) << row;
    EXPECT_EQ(p[3 * GE_FADE_TEXTURE_SIZE] & 0x0FFF, 0) << "black";
}

TEST(TextureRules, FormatKindsAreRecognisedFromTheirRecords)
{
    // Each record holds the bits per pixel, the widths of red, green, blue and alpha, then their
    // shifts in the same order. A kind with no matching record, such as 4 or 8, must come out as
    // unavailable.
    const DRENDER_PIXELFORMAT formats[] = {
        {16, 5, 5, 5, 1, 10, 5, 0, 15}, // kind 5
        {16, 4, 4, 4, 4, 8, 4, 0, 12},  // kind 6
        {16, 5, 6, 5, 0, 11, 5, 0, 3},  // kind 3, whatever its alpha shift
        {8, 3, 3, 2, 0, 0, 0, 0, 0},    // kind 1
    };
    struct Case {
        uint32_t kind, available;
    } cases[] = {{1, 1}, {3, 1}, {4, 0}, {5, 1}, {6, 1}, {8, 0}, {10, 0}, {0, 0}, {14, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ge_TextureFormatAvailable(4, formats, c.kind), c.available) << c.kind;
}

// Mode 2 rounds down, so 100x60 becomes 64x32, while modes 1 and 3 both give 128x64 for that size.
// Long thin pictures have the short side raised to 8: 4x64 becomes 8x64 and 1024x2 becomes 1024x8.
// The square 3x3 at scale 0.1 is not raised, but stops at 1x1 instead of reaching zero.
TEST_F(SceneTextures, SizesFollowScaleRoundingAndAspect)
{
    struct Case {
        uint32_t width, height;
        float scale;
        uint32_t mode, outWidth, outHeight;
    } cases[] = {
        {256, 256, 0.5f, 2, 128, 128}, {100, 60, 1, 2, 64, 32},  {100, 60, 1, 1, 128, 64}, {100, 60, 1, 3, 128, 64},
        {4, 64, 1, 2, 8, 64},          {1024, 2, 1, 2, 1024, 8}, {3, 3, 0.1f, 2, 1, 1},
    };
    for (const Case& c : cases) {
        uint32_t w = 0, h = 0;
        ge_TextureSize(c.width, c.height, c.scale, c.mode, &w, &h);
        EXPECT_EQ(w, c.outWidth) << c.width << "x" << c.height << " mode " << c.mode;
        EXPECT_EQ(h, c.outHeight) << c.width << "x" << c.height << " mode " << c.mode;
    }
}

// Alpha 128 needs the four alpha bits of 4444, but 230 is near enough to opaque to share the
// one-bit 1555 format with alpha 0. A palette counts as keyed only when its first entry is exactly
// magenta: red 255 gives 1555, red 240 gives plain 565.
TEST_F(SceneTextures, TransparencyChoosesTheFormat)
{
    struct Case {
        const char* what;
        std::vector<unsigned char> file;
        uint32_t format, keyed, translucent;
    } cases[] = {
        {"alphas 0 and 255", tgaFile(8, 8, 0), IMAGE_FORMAT_ARGB1555, 1, 0},
        {"alpha 128", tgaFile(8, 8, 128), IMAGE_FORMAT_ARGB4444, 0, 1},
        {"alpha 230 and 255", tgaFile(8, 8, 230), IMAGE_FORMAT_ARGB1555, 1, 0},
        {"palette with magenta first", tgaFile(8, 8, 255, true, 255), IMAGE_FORMAT_ARGB1555, 1, 0},
        {"palette with 240, 0, 255 first", tgaFile(8, 8, 255, true, 240), IMAGE_FORMAT_RGB565, 0, 0},
    };
    for (const Case& c : cases) {
        Image* image = picture(c.file);
        ASSERT_NE(image, nullptr) << c.what;
        uint32_t number = 0;
        ASSERT_TRUE(ge_CreateTexture(&number, image, c.what, 1, 0, 2, 1.0f)) << c.what;
        // ge_CreateTexture converts the caller's image in place, so the format read here is the
        // one chosen, not the one decoded.
        EXPECT_EQ(image->format, c.format) << c.what;
        const DRENDER_TEXTURE* t = rendered(number);
        ASSERT_NE(t, nullptr) << c.what;
        EXPECT_EQ(t->keyed, c.keyed) << c.what;
        EXPECT_EQ(t->translucent, c.translucent) << c.what;
        image_Free(image);
    }

    // The keyed palette's entry 0 takes the mean colour of the entries after
    // it, (20, 30, 40), which its transparent pixels keep in 1555.
    Image* image = picture(tgaFile(4, 4, 255, true, 255));
    // Confirms that the picture starts out palettised, so the 1555 found below comes from the
    // conversion.
    ASSERT_EQ(image->format, IMAGE_FORMAT_PAL8);
    uint32_t number = 0;
    ASSERT_TRUE(ge_CreateTexture(&number, image, "mean", 1, 0, 2, 1.0f));
    EXPECT_EQ(rendered(number)->width, 4u);
    ASSERT_EQ(image->format, IMAGE_FORMAT_ARGB1555);
    // Entries (10, 20, 30) and (30, 40, 50) average to (20, 30, 40). Cut to five bits each they
    // are 2, 3 and 5, which pack to 0x0865 with the alpha bit clear. The pixel is put together low
    // byte first.
    EXPECT_EQ(image->pixels[0] | image->pixels[1] << 8, (20 >> 3) << 10 | (30 >> 3) << 5 | 40 >> 3);
    image_Free(image);
}

TEST_F(SceneTextures, PicturesWithoutPixelsOrPaletteAreRefused)
{
    Image* image = picture(tgaFile(4, 4));
    uint8_t* pixels = image->pixels;
    image->pixels = nullptr;
    // A value other than zero, so that the check below proves the failed call wrote 0.
    uint32_t number = 7;
    EXPECT_FALSE(ge_CreateTexture(&number, image, "x", 1, 0, 2, 1));
    EXPECT_EQ(number, 0u);
    EXPECT_TRUE(log.contains("ge_CreateTexture: Image doesn't contain a bitmap"));
    // The pixels go back so that image_Free gets the picture whole. Marking it palettised next is
    // enough for the second refusal, since a 32-bit picture has no palette.
    image->pixels = pixels;
    image->format = IMAGE_FORMAT_PAL8;
    EXPECT_FALSE(ge_CreateTexture(&number, image, "x", 1, 0, 2, 1));
    EXPECT_TRUE(log.contains("ge_CreateTexture: Image doesn't contain a palette"));
    image->format = IMAGE_FORMAT_ABGR32;
    image_Free(image);
    EXPECT_FALSE(ge_CreateTexture(nullptr, nullptr, "x", 1, 0, 2, 1));
}

TEST_F(SceneTextures, ObjectsShareTexturesByNameAndIndexThem)
{
    GameFolder folder;
    folder.dir().write("textures/a.tga", tgaFile(16, 16, 0));
    folder.dir().write("textures/b.tga", tgaFile(16, 16, 255));
    const std::vector<uint8_t> bytes = ge_WriteObjectImage(squareObject());
    UGP007_FileHandler handler;
    uint32_t objects[2] = {};
    for (uint32_t& h : objects) {
        ASSERT_EQ(ge_ObjectCreate(&h), 1u);
        GE_OBJECT* o = nullptr;
        ge_ObjectGetPointer(&o, h);
        ASSERT_TRUE(ge_ObjectBuild(o, bytes.data(), uint32_t(bytes.size())));
        ASSERT_TRUE(ge_ObjectCreateTexturesAndInit(&handler, h, "textures"));
    }
    EXPECT_EQ(drender_TextureCount(), 2u) << "two objects naming the same pictures share their textures";
    // The list holds one entry more than the two textures, and that entry stays after the release
    // at the end, where the count is 1.
    EXPECT_EQ(ge_ObjectTextureCount(), 3u);
    GE_OBJECT* o = nullptr;
    // The second object is inspected because its textures were already there when it was set up;
    // its triangles must still get numbers and indices.
    ge_ObjectGetPointer(&o, objects[1]);
    const GE_TRIANGLE& keyed = o->lod->triangles[0];
    const GE_TRIANGLE& opaque = o->lod->triangles[1];
    EXPECT_NE(keyed.texture, 0u);
    EXPECT_EQ(ge_ObjectTextureAt(keyed.textureIndex), keyed.texture);
    EXPECT_NE(keyed.textureIndex, opaque.textureIndex);
    EXPECT_EQ(keyed.flags & (GE_TRIANGLE_OPAQUE | GE_TRIANGLE_KEYED), GE_TRIANGLE_KEYED);
    // Object textures are registered under the folder and the file name joined by a backslash,
    // even though the file was written with a forward slash.
    EXPECT_NE(drender_TextureFind("textures\\a.tga"), nullptr);

    // A missing picture fails the object's textures.
    uint32_t third = 0;
    ASSERT_EQ(ge_ObjectCreate(&third), 1u);
    ObjectImage other = squareObject();
    other.textureNames[1] = "missing.tga";
    const std::vector<uint8_t> otherBytes = ge_WriteObjectImage(other);
    ge_ObjectGetPointer(&o, third);
    ASSERT_TRUE(ge_ObjectBuild(o, otherBytes.data(), uint32_t(otherBytes.size())));
    EXPECT_FALSE(ge_ObjectCreateTexturesAndInit(&handler, third, "textures"));
    EXPECT_FALSE(ge_ObjectCreateTexturesAndInit(nullptr, third, "textures"));

    // An object that was created but never built has no data, and ge_InitObject must report that
    // and fail.
    uint32_t empty = 0;
    ASSERT_EQ(ge_ObjectCreate(&empty), 1u);
    ge_ObjectGetPointer(&o, empty);
    EXPECT_FALSE(ge_InitObject(o));
    EXPECT_TRUE(log.contains("ge_InitObject: pObject->pObjectData==NULL"));

    ge_TexturesReleaseAll();
    EXPECT_EQ(drender_TextureCount(), 0u);
    EXPECT_EQ(ge_ObjectTextureCount(), 1u);
}

TEST_F(SceneTextures, WorldTexturesPreferTheVariantFolderAndGetIndexed)
{
    GameFolder folder;
    folder.dir().write("tex/road.tga", tgaFile(16, 16, 255));
    folder.dir().write("tex/03/road.tga", tgaFile(32, 32, 255));
    folder.dir().write("tex/tree.tga", tgaFile(16, 16, 0));
    WorldImage image = squareWorld();
    image.textureNames[0] = "multi_road.tga";
    folder.dir().write("tex/03/multi_road.tga", tgaFile(32, 32, 255));
    const std::vector<uint8_t> bytes = ge_WriteWorldImage(image);
    uint32_t world = 0;
    ASSERT_EQ(ge_WorldCreate(&world), 1u);
    GE_WORLD* w = nullptr;
    ge_WorldGetPointer(&w, world);
    ASSERT_TRUE(ge_WorldLoad(w, bytes.data(), uint32_t(bytes.size())));
    UGP007_FileHandler handler;
    // Variant 3 selects sub-folder 03. The tree picture exists only in tex itself, so this call
    // also needs the fall-back to the parent folder.
    ASSERT_TRUE(ge_WorldCreateTextures(&handler, w, "tex", 3));
    ASSERT_EQ(ge_WorldIndexTextures(w), 1u);

    const GE_OBJECT_DATA* level = w->grid->cells[2].staticObjects->lod;
    const GE_TRIANGLE& multi = level->triangles[0];
    EXPECT_EQ(rendered(multi.texture)->width, 32u) << "the picture of sub-folder 03";
    EXPECT_EQ(multi.flags, GE_TRIANGLE_MULTI | GE_TRIANGLE_KEYED) << "a 32-bit picture with alpha 255 is keyed";
    EXPECT_NE(drender_TextureFind("multi_road.tga"), nullptr) << "created under the bare name";
    const GE_TRIANGLE& tree = level->triangles[1];
    EXPECT_EQ(tree.flags, GE_TRIANGLE_KEYED);
    EXPECT_EQ(ge_WorldTextureAt(tree.textureIndex), tree.texture);
    // Sprites go through the same indexing as triangles: one that shares the tree picture gets the
    // same texture, index and keyed flag.
    const GE_SPRITE& sprite = level->sprites[0];
    EXPECT_EQ(sprite.texture, tree.texture);
    EXPECT_EQ(sprite.word, GE_TRIANGLE_KEYED);
    EXPECT_EQ(sprite.textureIndex, tree.textureIndex);
    EXPECT_EQ(ge_WorldTextureCount(), 3u);
    const DRENDER_TEXTURE* fade = rendered(ge_FadeTexture());
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->width, 64u);

    // Variant 1 has no sub-folder: the texture folder's own pictures.
    ge_TexturesReleaseAll();
    ASSERT_FALSE(ge_WorldCreateTextures(&handler, w, "tex", 1)) << "no tex\\multi_road.tga";
    image.textureNames[0] = "road.tga";
    const std::vector<uint8_t> plain = ge_WriteWorldImage(image);
    uint32_t second = 0;
    ASSERT_EQ(ge_WorldCreate(&second), 1u);
    ge_WorldGetPointer(&w, second);
    ASSERT_TRUE(ge_WorldLoad(w, plain.data(), uint32_t(plain.size())));
    ASSERT_TRUE(ge_WorldCreateTextures(&handler, w, "tex", 1));
    // Width 16 identifies tex/road.tga; 32 would mean that the copy in sub-folder 03 had been
    // taken.
    EXPECT_EQ(rendered(w->grid->cells[1].staticObjects->lod->triangles[0].texture)->width, 16u);
}

TEST_F(SceneTextures, SkyLayersScroll)
{
    struct Case {
        uint32_t layer, result;
        float u, v;
    } cases[] = {{0, 1, 0.1f, 0.2f}, {1, 1, 0.2f, 0.1f}, {2, 0, 0, 0}};
    // Each layer is scrolled once, by 1.0, so the offsets expected are those of a single step.
    // Layer 2 is refused with 0 and its offsets read as zero.
    for (const Case& c : cases) {
        EXPECT_EQ(ge_SkyScroll(c.layer, 1.0f), c.result);
        float u = 0, v = 0;
        ge_SkyGetOffsets(c.layer, &u, &v);
        EXPECT_FLOAT_EQ(u, c.u);
        EXPECT_FLOAT_EQ(v, c.v);
    }
}

} // namespace
