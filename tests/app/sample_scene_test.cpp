// The scene data of the sample game folder, loaded headless as a race load
// would: the oval's world, the car with its levels and damage members, the
// cockpit with its steering wheel, the lighting variants, horizon and sky.
#include "mkdata/sample_folder.h"
#include "foundation/package_handler.h"
#include "renderer/drender_fixture.h"
#include "scene/engine.h"
#include "scene/objects.h"
#include "scene/package_index.h"
#include "scene/worlds.h"
#include "scene_draw/engine_start.h"
#include "scene_draw/textures.h"
#include "shell/main_package.h"
#include "support/game_folder.h"
#include "support/sample_game.h"

#include <set>

namespace {

// Loads scene data headless and checks the structures it becomes. The fixture copies the sample
// game folder, starts the renderer and then the engine, and opens the main package as the global
// handler, so the tests can load objects, worlds, horizon and sky by game path. A load yields a
// handle, which the static helpers turn into a pointer for walking levels, triangles and grid
// cells. Teardown shuts the engine down while the package is still open, then drops the package
// and the renderer.
class SampleScene : public DRenderTest {
protected:
    void SetUp() override
    {
        DRenderTest::SetUp();
        ASSERT_TRUE(copySampleGameFolder("."));
        Start();
        ASSERT_EQ(ge_Init(), 1u);
        package = new UGP007_PakFileHandler();
        ASSERT_EQ(package->Init("Data\\Main.dta", 0, 1, 4096), 0u);
        main_PakHandler = package;
    }
    void TearDown() override
    {
        ge_Exit();
        // The global only borrows the handler that this fixture owns, so it is cleared before the
        // delete and never points at a freed object.
        main_PakHandler = nullptr;
        delete package;
        DRenderTest::TearDown();
    }
    static GE_OBJECT* object(uint32_t h)
    {
        GE_OBJECT* o = nullptr;
        // An EXPECT, because gtest's ASSERT macros return without a value and so cannot be used in
        // a function that returns one.
        EXPECT_EQ(ge_ObjectGetPointer(&o, h), 1u);
        return o;
    }
    static GE_WORLD* world(uint32_t h)
    {
        GE_WORLD* w = nullptr;
        EXPECT_EQ(ge_WorldGetPointer(&w, h), 1u);
        return w;
    }
    // The 16-bit word of a texture's pixel (the sample pictures are opaque: 565).
    static uint32_t texel(uint32_t number, uint32_t x, uint32_t y)
    {
        const DRENDER_TEXTURE* t = drender_TextureGetRecord(ge_TexturePointer(number));
        VideoSurfaceDesc desc;
        // All ones marks a failure and cannot be mistaken for a texel, as a 16-bit word is at most
        // 0xFFFF. A successful lock is paired with the Unlock below.
        if (!t || t->systemSurface->Lock(&desc, VIDEO_LOCK_WAIT | VIDEO_LOCK_READONLY) != VIDEO_OK)
            return 0xFFFFFFFF;
        // The pitch is the row length in bytes and may exceed two bytes times the width, so rows
        // are found by pitch and only the column by texel size.
        const auto* row = static_cast<const uint8_t*>(desc.pixels) + size_t(y) * size_t(desc.pitch);
        // Low byte first: bytes 0x34, 0x12 give 0x1234.
        const uint32_t v = row[x * 2] | row[x * 2 + 1] << 8;
        t->systemSurface->Unlock();
        return v;
    }

    GameFolder folder;
    UGP007_PakFileHandler* package = nullptr;
};

TEST_F(SampleScene, TheTrackWorldLoadsOnItsGridWithIndexedTextures)
{
    uint32_t h = 0;
    ASSERT_EQ(pi_LoadObject("Data\\Objects\\Track01_Short01.PDW", &h), 1u);
    ASSERT_EQ(ge_HandleKind(h), GE_KIND_WORLD);
    const GE_GRID* grid = world(h)->grid;
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->cellsAcross, 4u);
    EXPECT_EQ(grid->cellsDown, 4u);
    EXPECT_EQ(grid->cellWidth, 64.0f);
    // Four cells of 64 from -128 end at -128 + 4 * 64 = 128, the easternmost vertex expected after
    // the loop.
    EXPECT_EQ(grid->firstCorner.x, -128.0f);
    uint32_t triangles = 0, sprites = 0;
    // Starts well below the grid's first corner, so the first vertex seen replaces it.
    float most = -1000;
    for (uint32_t c = 0; c < 16; ++c) {
        ASSERT_NE(grid->cells[c].staticObjects, nullptr) << "grass in every cell";
        for (const GE_OBJECT* o = grid->cells[c].staticObjects; o; o = o->next) {
            const GE_OBJECT_DATA* l = o->lod;
            for (uint32_t i = 0; i < l->triangleCount; ++i) {
                EXPECT_NE(l->triangles[i].texture, 0u);
                EXPECT_NE(l->triangles[i].textureIndex, 0u);
                EXPECT_GT(l->planes[i].b, 0.99f) << "flat, facing up";
                // Corners are indices into the level's vertex array, so only vertices that a
                // triangle really uses count towards the extent.
                for (uint16_t v : l->triangles[i].vertex)
                    most = std::max(most, l->vertices[v].x);
            }
            triangles += l->triangleCount;
            for (uint32_t i = 0; i < l->spriteCount; ++i) {
                EXPECT_EQ(l->sprites[i].word & GE_TRIANGLE_KEYED, GE_TRIANGLE_KEYED);
                ++sprites;
            }
        }
    }
    EXPECT_EQ(most, 128.0f);
    EXPECT_EQ(sprites, 1u);
    EXPECT_GT(triangles, 100u);
    EXPECT_EQ(ge_WorldTextureCount(), 4u) << "road, grass and the tree after the empty entry 0";
    EXPECT_NE(ge_FadeTexture(), 0u);

    uint32_t other = 0;
    EXPECT_EQ(pi_LoadObject("Data\\Objects\\Track01_Long01.PDW", &other), 1u);
}

TEST_F(SampleScene, TheCarHasFourLevelsAndItsDamageMembersMatchThem)
{
    uint32_t h = 0;
    ASSERT_EQ(pi_LoadObject("Data\\Objects\\Car01A.PDO", &h), 1u);
    std::vector<float> distances;
    std::set<uint32_t> flags;
    for (const GE_OBJECT_DATA* l = object(h)->lod; l; l = l->next) {
        distances.push_back(l->switchDistance);
        // Masked to the two flags of interest, so other bits add no entries. The expected set then
        // says that plain, wrapped and reflective triangles all occur across the levels, and that
        // none is both wrapped and reflective.
        for (uint32_t i = 0; i < l->triangleCount; ++i)
            flags.insert(l->triangles[i].flags & (GE_TRIANGLE_WRAPPED | GE_TRIANGLE_REFLECTIVE));
    }
    // Compared in list order: the levels must be linked from the nearest to the farthest.
    EXPECT_EQ(distances, (std::vector<float>{0, 20, 40, 80}));
    EXPECT_EQ(flags, (std::set<uint32_t>{0, GE_TRIANGLE_WRAPPED, GE_TRIANGLE_REFLECTIVE}));
    EXPECT_GE(object(h)->lod->triangleCount, 200u);
    EXPECT_EQ(ge_ObjectMarkTrianglesByFlag(h), 1u);

    UGP007_PakFileHandler car;
    ASSERT_TRUE(main_PakInit(&car, "Data\\Objects\\Car01A.PDO"));
    for (uint32_t d = 0; d < 4; ++d) {
        GE_VECTOR* vertices = nullptr;
        uint32_t count = 0;
        ASSERT_EQ(ge_ObjectGetLODVertices(&vertices, &count, h, d), 1u);
        // Level 2, for example, reads vertices\Car01_2_vertex.bin and vertices\Car01_2_uv.bin.
        const std::string prefix = "vertices\\Car01_" + std::to_string(d);
        uint32_t size = 0;
        void* damaged = car.LoadFile((prefix + "_vertex.bin").c_str(), &size);
        ASSERT_NE(damaged, nullptr) << d;
        // Twelve bytes a vertex: a level of 300 vertices needs a member of exactly 3,600 bytes.
        EXPECT_EQ(size, count * 12) << d;
        car.FreeBuffer(damaged);
        void* corners = car.LoadFile((prefix + "_uv.bin").c_str(), &size);
        ASSERT_NE(corners, nullptr) << d;
        EXPECT_TRUE(ge_ObjectSetLODCornerData(h, d, corners, size)) << d;
        car.FreeBuffer(corners);
    }
}

TEST_F(SampleScene, TheCockpitCarriesItsSteeringWheelAsAChild)
{
    uint32_t h = 0;
    ASSERT_EQ(pi_LoadObject("Data\\Objects\\inside01.PDO", &h), 1u);
    uint32_t wheel = 0;
    ASSERT_EQ(ge_ObjectGetFirstChild(&wheel, h), 1u);
    const GE_OBJECT* w = object(wheel);
    // Asserted, since the next lines read through this second level.
    ASSERT_NE(w->lod->next, nullptr);
    EXPECT_EQ(w->lod->next->switchDistance, 10.0f);
    EXPECT_LT(w->lod->next->triangleCount, w->lod->triangleCount);
    EXPECT_NEAR(w->transform.position.x, -0.37f, 1e-6f);
    EXPECT_LT(w->transform.zAxis.z, 0.0f) << "turned towards the driver";
    // The cockpit and its wheel: the child counts as an object of its own.
    EXPECT_EQ(ge_ObjectCount(), 2u);
}

TEST_F(SampleScene, LightingVariantsDifferAndTheSecondHasItsOwnRoad)
{
    std::set<float> ambients;
    // Indexed by the light's number, 1 to 4; entry 0 stays unused.
    uint32_t road[5] = {};
    for (uint32_t light = 1; light <= 4; ++light) {
        ge_TexturesReleaseAll(); // each variant finds its own pictures
        uint32_t h = 0;
        ASSERT_TRUE(pi_LoadWorld("Data\\Objects\\Track01_Short01.PDW", light, &h)) << light;
        ambients.insert(world(h)->ambient.r);
        uint32_t roadTexture = 0;
        // Stops at the first object in the cell with a triangle whose texture name is entry 0,
        // which this test takes as the road.
        for (const GE_OBJECT* o = world(h)->grid->cells[6].staticObjects; o && !roadTexture; o = o->next)
            for (uint32_t i = 0; i < o->lod->triangleCount; ++i)
                if (o->lod->triangles[i].textureName == 0)
                    roadTexture = o->lod->triangles[i].texture;
        ASSERT_NE(roadTexture, 0u) << light;
        // Read within the same pass, because the next one releases the textures before loading its
        // variant.
        road[light] = texel(roadTexture, 10, 10);
    }
    // A set drops duplicates, so four entries mean that no two variants share a red ambient value.
    EXPECT_EQ(ambients.size(), 4u);
    EXPECT_NE(road[2], road[1]) << "light 2 uses textures\\02\\road.tga";
    EXPECT_EQ(road[3], road[1]);
    EXPECT_EQ(road[4], road[1]);
}

TEST_F(SampleScene, HorizonAndSkyComeFromTheMainPackage)
{
    ASSERT_EQ(ge_HorizonTextureLoad("Data\\Location\\Ashvale\\Short\\Horizon01.tga", 1.0f), 1u);
    const DRENDER_TEXTURE* horizon = drender_TextureGetRecord(ge_TexturePointer(ge_HorizonTexture()));
    ASSERT_NE(horizon, nullptr);
    EXPECT_EQ(horizon->width, 256u);
    EXPECT_EQ(horizon->height, 64u);
    // The hills' outline texels are partly opaque: drawn by their alpha.
    EXPECT_EQ(horizon->keyed, 0u);
    EXPECT_EQ(horizon->translucent, 1u);
    ASSERT_EQ(ge_SkyTextureLoad("Data\\Fx\\Sky01_0_B.tga", 0, 1.0f), 1u);
    ASSERT_EQ(ge_SkyTextureLoad("Data\\Fx\\Sky01_0_A.tga", 1, 1.0f), 1u);
    // The clouds are drawn by their alpha over the sky's own opaque layer.
    EXPECT_EQ(drender_TextureGetRecord(ge_TexturePointer(ge_SkyTexture(0)))->translucent, 1u);
    EXPECT_EQ(drender_TextureGetRecord(ge_TexturePointer(ge_SkyTexture(1)))->translucent, 0u);
    // Taken with both sky layers loaded. An equal count after reloading layer 1 shows that its
    // former texture was released rather than left beside the new one.
    const uint32_t textures = drender_TextureCount();
    ASSERT_EQ(ge_SkyTextureLoad("Data\\Fx\\Sky01_0_A.tga", 1, 0.5f), 1u) << "replaces the layer's texture";
    EXPECT_EQ(drender_TextureCount(), textures);
    EXPECT_TRUE(ge_SkyTextureFree(1));
    EXPECT_EQ(ge_SkyTexture(1), 0u);
    EXPECT_EQ(ge_HorizonTextureLoad("Data\\Fx\\Missing.tga", 1.0f), 0u);
}

} // namespace
