/*
 * Builds packages on disk and loads them back through pi_LoadObject and pi_LoadWorld. The
 * index.toc member is checked for magic, size and checksum, and its entry kinds then decide what
 * is made: a single object, a hierarchy of levels and placed children, or a world. Lighting
 * variants of a world are stored as run-length coded XOR deltas against the base image, so the
 * decoder is tested both alone and through a load. A load that fails has to leave no object or
 * world behind.
 */
#include "image_fixtures.h"
#include "scene/images.h"
#include "scene/objects.h"
#include "scene/package_index.h"
#include "scene/worlds.h"
#include "scene_draw/engine_start.h"
#include "shell/package_build.h"
#include "support/game_folder.h"
#include "texture_fixture.h"

namespace {

class Packages : public SceneTextures {
protected:
    void write(const char* name, std::vector<PackageMember> members)
    {
        // ASSERT_TRUE returns from this helper alone; after a failed write the calling test
        // carries on.
        ASSERT_TRUE(package_Write(name, members, 946684800));
    }
    static std::vector<uint8_t> bytes(const std::vector<unsigned char>& file) { return {file.begin(), file.end()}; }
    // An object package: the index and the square object with its pictures.
    std::vector<PackageMember> objectMembers(const std::vector<PiIndexEntry>& entries)
    {
        // The index has to stay first, because the damaged-index test overwrites members[0].
        return {
            {"index.toc", pi_WriteIndex(entries)},
            {"square.xo", ge_WriteObjectImage(squareObject())},
            {"textures\\a.tga", bytes(tgaFile(8, 8))},
            {"textures\\b.tga", bytes(tgaFile(8, 8, 0))},
        };
    }
    static PiIndexEntry entry(uint16_t kind, const char* name = "", uint32_t switchValue = 0)
    {
        PiIndexEntry e;
        e.kind = kind;
        e.name = name;
        e.switchValue = switchValue;
        return e;
    }
    GameFolder folder;
};

TEST_F(Packages, OneObjectIndexLoadsTheObjectWithItsTextures)
{
    const std::vector<uint8_t> index = pi_WriteIndex({entry(PI_KIND_SINGLE, "square.xo")});
    EXPECT_EQ(index.size(), 66u) << "magic, count, one entry and the checksum";
    write("one.pdo", objectMembers({entry(PI_KIND_SINGLE, "square.xo")}));
    uint32_t h = 0;
    ASSERT_EQ(pi_LoadObject("one.pdo", &h), 1u);
    GE_OBJECT* o = nullptr;
    ASSERT_EQ(ge_ObjectGetPointer(&o, h), 1u);
    EXPECT_NE(o->lod->triangles[1].texture, 0u);
    EXPECT_EQ(o->lod->triangles[1].flags, GE_TRIANGLE_KEYED);
    EXPECT_EQ(drender_TextureCount(), 2u);
    // One more than the textures made; the next test finds 1 with none made.
    EXPECT_EQ(ge_ObjectTextureCount(), 3u);
}

// A program that draws nothing (the engine's record side alone) loads the
// same package into records, without a texture made or named.
TEST_F(Packages, WithoutTheTextureMakersAnObjectLoadsAsRecordsAlone)
{
    write("one.pdo", objectMembers({entry(PI_KIND_SINGLE, "square.xo")}));
    pi_SetTextureHooks(nullptr);
    uint32_t h = 0;
    ASSERT_EQ(pi_LoadObject("one.pdo", &h), 1u);
    GE_OBJECT* o = nullptr;
    ASSERT_EQ(ge_ObjectGetPointer(&o, h), 1u);
    ASSERT_GT(o->lod->triangleCount, 1u);
    EXPECT_EQ(o->lod->triangles[1].texture, 0u);
    EXPECT_EQ(drender_TextureCount(), 0u);
    EXPECT_EQ(ge_ObjectTextureCount(), 1u);
    // The engine's next start gives the loads their texture makers again.
    ge_Exit();
    ASSERT_EQ(ge_Init(), 1u);
    ASSERT_EQ(pi_LoadObject("one.pdo", &h), 1u);
    EXPECT_EQ(drender_TextureCount(), 2u);
}

// Each index is broken in a way that passes the checks before the one named in its message: magic
// first, then size, then checksum.
TEST_F(Packages, DamagedIndicesAreRefused)
{
    const std::vector<uint8_t> good = pi_WriteIndex({entry(PI_KIND_SINGLE, "square.xo")});
    struct Case {
        const char* what;
        std::vector<uint8_t> index;
        const char* message;
    } cases[] = {
        {"magic", {'P', 'T', 'O', 'X', 0, 0, 0, 0, 0x44, 0xEE, 0x33, 0xFF}, "(header error)"},
        {"too short for a magic", {'P', 'T'}, "(header error)"},
        {"count beyond the size", {}, "(size error)"},
        {"count that would wrap", {}, "(size error)"},
        {"a changed entry byte", {}, "(crc error)"},
    };
    cases[2].index = good;
    // Two entries would need 8 + 2 * 54 + 4 = 120 bytes, and the index has 66.
    patchU32(cases[2].index, 4, 2);
    cases[3].index = good;
    patchU32(cases[3].index, 4, 0x80000001); // 8 + 54 n + 4 is 66 again in 32 bits
    cases[4].index = good;
    // Entries start at byte 8, so this leaves magic, count and length intact and only the checksum
    // can tell.
    cases[4].index[10] ^= 1;
    for (const Case& c : cases) {
        auto members = objectMembers({});
        members[0].data = c.index;
        write("bad.pdo", members);
        log.clear();
        // Starts nonzero, so that the 0 below shows the failed load clearing it.
        uint32_t h = 5;
        EXPECT_EQ(pi_LoadObject("bad.pdo", &h), 0u) << c.what;
        EXPECT_EQ(h, 0u) << c.what;
        EXPECT_TRUE(log.contains(std::string("index.toc is corrupt in package ") + c.message)) << c.what;
    }
    EXPECT_EQ(ge_ObjectCount(), 0u);
    uint32_t h = 0;
    EXPECT_EQ(pi_LoadObject("missing.pdo", &h), 0u);
}

// Object entries up to the group form the root: the first is the object, the others become its
// levels, sorted by distance. The group starts a child with its own placement, and the entries
// after it fill that child in the same way. The kind 5 entry is passed over.
TEST_F(Packages, HierarchiesMakeLevelsOfDetailAndPlacedChildren)
{
    PiIndexEntry group = entry(PI_KIND_GROUP);
    group.position = {1, 2, 3};
    group.direction = {1, 0, 0};
    group.up = {0, 1, 0};
    write("tree.pdo", objectMembers({entry(PI_KIND_HIERARCHY, "tree"), entry(PI_KIND_OBJECT, "square.xo", 0),
                                     entry(PI_KIND_OBJECT, "square.xo", 40), entry(PI_KIND_OBJECT, "square.xo", 20),
                                     entry(5, "skipped"), group, entry(PI_KIND_OBJECT, "square.xo"),
                                     entry(PI_KIND_OBJECT, "square.xo", 10)}));
    uint32_t h = 0;
    ASSERT_EQ(pi_LoadObject("tree.pdo", &h), 1u);
    EXPECT_EQ(ge_ObjectCount(), 2u) << "the levels' own objects are deleted once added";
    GE_OBJECT* o = nullptr;
    ASSERT_EQ(ge_ObjectGetPointer(&o, h), 1u);
    std::vector<float> distances;
    for (GE_OBJECT_DATA* l = o->lod; l; l = l->next)
        distances.push_back(l->switchDistance);
    EXPECT_EQ(distances, (std::vector<float>{0, 20, 40}));
    GE_OBJECT* child = o->firstChild;
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->parent, o);
    EXPECT_EQ(child->transform.position.y, 2.0f);
    EXPECT_FLOAT_EQ(child->transform.zAxis.x, 1.0f);
    ASSERT_NE(child->lod->next, nullptr);
    EXPECT_EQ(child->lod->next->switchDistance, 10.0f);

    // One entry: nothing to load, and still a success.
    write("empty.pdo", objectMembers({entry(PI_KIND_HIERARCHY)}));
    uint32_t none = 9;
    EXPECT_EQ(pi_LoadObject("empty.pdo", &none), 1u);
    EXPECT_EQ(none, 0u);
}

// A group is attached to the object read before it; with none yet there is no parent, so the load
// fails even though an object entry follows.
TEST_F(Packages, AGroupBeforeAnyObjectFailsTheLoad)
{
    write("group.pdo",
          objectMembers({entry(PI_KIND_HIERARCHY, "g"), entry(PI_KIND_GROUP), entry(PI_KIND_OBJECT, "square.xo")}));
    uint32_t h = 0;
    EXPECT_EQ(pi_LoadObject("group.pdo", &h), 0u);
    EXPECT_EQ(ge_ObjectCount(), 0u);
    EXPECT_TRUE(log.contains("(group before object)"));
}

// With the top bit set, a control byte repeats the next byte, low seven bits plus 3 times: 0x80
// covers 3 and 0xFF covers 130. With it clear, its value plus 1 literal bytes follow: 0x01 takes
// 2. The bytes are XORed into the destination, and the result is the count covered, or 0 when the
// stream is cut short or runs past the end.
TEST_F(Packages, XorDeltaControlBytes)
{
    struct Case {
        std::vector<uint8_t> stream;
        uint32_t covered;
        std::vector<uint8_t> after; // of a destination of 140 zero bytes, first bytes
    } cases[] = {
        {{0x80, 0x5A}, 3, {0x5A, 0x5A, 0x5A, 0}},
        {{0xFF, 0x01}, 130, {1, 1}},
        {{0x00, 0x33}, 1, {0x33, 0}},
        {{0x01, 0x10, 0x20, 0x81, 0x07}, 6, {0x10, 0x20, 7, 7, 7, 7, 0}},
        {{}, 0, {0}},
        {{0x02, 0x10}, 0, {}},       // wants three bytes, has one
        {{0x85}, 0, {}},             // no byte to repeat
        {{0xFF, 1, 0xFF, 1}, 0, {}}, // 260 bytes onto 140
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> destination(140, 0);
        EXPECT_EQ(pi_RleXorDecode(c.stream.data(), uint32_t(c.stream.size()), destination.data(), 140), c.covered);
        for (size_t i = 0; i < c.after.size(); ++i)
            EXPECT_EQ(destination[i], c.after[i]) << i;
    }
    std::vector<uint8_t> all(128, 0);
    std::vector<uint8_t> stream = {0x7F};
    stream.insert(stream.end(), 128, 0xAA);
    EXPECT_EQ(pi_RleXorDecode(stream.data(), uint32_t(stream.size()), all.data(), 128), 128u);
    EXPECT_EQ(all[127], 0xAA);

    // The encoder's stream turns the base into the variant.
    std::vector<uint8_t> base(1000), variant(1000);
    for (size_t i = 0; i < base.size(); ++i) {
        base[i] = uint8_t(i * 7);
        // The first 40 of each 100 bytes are equal, which gives the encoder long runs of zero
        // between stretches that differ.
        variant[i] = i % 100 < 40 ? base[i] : uint8_t(i * 13 + (i / 200));
    }
    const std::vector<uint8_t> delta = pi_RleXorEncode(base, variant);
    // Decoding works in place: zeros in the delta leave base as it is, and the other bytes turn it
    // into variant.
    EXPECT_EQ(pi_RleXorDecode(delta.data(), uint32_t(delta.size()), base.data(), uint32_t(base.size())), 1000u);
    EXPECT_EQ(base, variant);
}

// The index names the base image alone; the light number picks the member, 01.XW as it stands and
// the others as a delta to lay over it.
TEST_F(Packages, WorldLightingVariantsComeFromDeltas)
{
    const std::vector<uint8_t> base = ge_WriteWorldImage(squareWorld());
    WorldImage brighter = squareWorld();
    brighter.ambient = {0.64f, 0.64f, 0.64f};
    const std::vector<uint8_t> second = ge_WriteWorldImage(brighter);
    std::vector<uint8_t> shortDelta = pi_RleXorEncode(base, second);
    // Losing its last two bytes leaves the stream unable to cover the whole image.
    shortDelta.erase(shortDelta.end() - 2, shortDelta.end());
    write("world.pdw", {
                           {"index.toc", pi_WriteIndex({entry(PI_KIND_WORLD, "01.XW")})},
                           {"01.XW", base},
                           {"02.XW", pi_RleXorEncode(base, second)},
                           {"03.XW", shortDelta},
                           {"Textures\\road.tga", bytes(tgaFile(8, 8))},
                           {"Textures\\tree.tga", bytes(tgaFile(8, 8, 0))},
                       });
    uint32_t one = 0, two = 0, three = 0;
    ASSERT_TRUE(pi_LoadWorld("world.pdw", 1, &one));
    ASSERT_TRUE(pi_LoadWorld("world.pdw", 2, &two));
    GE_WORLD* w1 = nullptr;
    GE_WORLD* w2 = nullptr;
    ge_WorldGetPointer(&w1, one);
    ge_WorldGetPointer(&w2, two);
    EXPECT_FLOAT_EQ(w1->ambient.r, 0.5f);
    // The loaded ambient is 0.1 above the 0.64 in the image.
    EXPECT_FLOAT_EQ(w2->ambient.r, 0.64f + 0.1f);
    EXPECT_NE(w2->grid->cells[1].staticObjects->lod->triangles[0].texture, 0u);
    const uint32_t worlds = ge_WorldCount();
    EXPECT_FALSE(pi_LoadWorld("world.pdw", 3, &three));
    EXPECT_TRUE(log.contains("RLE8 decompression failed"));
    // 4 is a permitted light, but the package has no member for it; 5 is out of range. Neither may
    // leave a world behind, nor may the shortened delta before them.
    EXPECT_FALSE(pi_LoadWorld("world.pdw", 4, &three));
    EXPECT_FALSE(pi_LoadWorld("world.pdw", 5, &three));
    EXPECT_TRUE(log.contains("pi_LoadWorld, ulLight must be [1,4]"));
    EXPECT_EQ(ge_WorldCount(), worlds);

    // The same package as an object package gives the base world.
    uint32_t world = 0;
    ASSERT_EQ(pi_LoadObject("world.pdw", &world), 1u);
    EXPECT_EQ(ge_HandleKind(world), GE_KIND_WORLD);
}

TEST_F(Packages, ADeltaOfAnotherLengthIsASizeMismatch)
{
    const std::vector<uint8_t> base = ge_WriteWorldImage(squareWorld());
    std::vector<uint8_t> shorter(base.begin(), base.end() - 10);
    // The stream is well formed but made for an image ten bytes shorter, so decoding ends early
    // and the size check has to catch it.
    write("world.pdw", {{"01.XW", base}, {"02.XW", pi_RleXorEncode(shorter, shorter)}});
    uint32_t h = 0;
    EXPECT_FALSE(pi_LoadWorld("world.pdw", 2, &h));
    EXPECT_TRUE(log.contains("RLE8 decompression failed, size mismatch"));
}

} // namespace
