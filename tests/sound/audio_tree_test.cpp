// Audio tweak trees: reading AUT3 files, refusing corrupt ones, paths,
// categories, parameters and the buffers of a node.
#include "sound/audio_tree.h"

#include "foundation/byte_io.h"
#include "sound/audio_platform.h"
#include "sound/audio_tree_sample.h"
#include "sound/samples_sample.h"
#include "sound/sounder_ds_detail.h"
#include "sound_fixture.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The root tree and its node pool are global, so they are reset on both sides of a test. The
// fixture holds one loaded file at a time, together with the bytes it was read from.
class AudioTreeTest : public ::testing::Test {
protected:
    void SetUp() override { audio_TreeReset(); }
    void TearDown() override
    {
        // Not every test loads a file, so this also runs with a null tree.
        audio_TreeFree(m_tree);
        audio_TreeReset();
    }
    AudioTree* load(const std::vector<uint8_t>& image, const char* name = "test.aut")
    {
        // The old tree goes first, because the next line overwrites the image its tail points
        // into. After a refused file m_tree is null, so nothing is freed twice.
        audio_TreeFree(m_tree);
        m_image = image; // the tree's tail points into it
        m_tree = audio_TreeLoad(m_image.data(), uint32_t(m_image.size()), name);
        return m_tree;
    }
    // Mounts the materials file at "CAR_MATERIAL".
    SoundInstance* mountMaterials()
    {
        if (!load(audio_SampleMaterialsTree()))
            return nullptr;
        // The path makes MATERIAL below CAR, and the nodes of the file are then hung under it,
        // which is why lookups start with CAR_MATERIAL.
        SoundInstance* at = audio_TreeCreatePath(audio_TreeRoot(), "CAR_MATERIAL");
        audio_TreeMount(at, m_tree->nodes);
        return at;
    }

    AudioTree* m_tree = nullptr;
    std::vector<uint8_t> m_image;
};

// A top-level "A" with the children "B" and "C"; A has two records.
std::vector<uint8_t> small()
{
    AudioWriteNode a;
    a.name = "A";
    AudioWriteRecord position{AUDIO_PARAM_POSITION, {1, 2, 3, 4, 5}};
    AudioWriteRecord fade{AUDIO_PARAM_FADE, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}};
    a.records = {position, fade};
    AudioWriteNode b, c;
    b.name = "B";
    c.name = "C";
    // The children are copied in, so their names have to be set before this line.
    a.children = {b, c};
    return audio_TreeWrite({a}, {1, 0, 0, 0});
}

// Byte offsets into the image of small(): a 12-byte header, then nodes of 64 bytes in the order A,
// B, C. node(1) = 76 is B.
constexpr size_t node(size_t i) { return 12 + 64 * i; }
// The records follow the three nodes, so this holds only for small(): record(0) = 204 and
// record(1) = 232. The link to the next record is at byte 24 of the 28.
constexpr size_t record(size_t i) { return 12 + 64 * 3 + 28 * i; }
// Offsets of the link fields within a node. A link is itself a byte offset into its table, so 64
// means node 1 and 28 means record 1, with 0xFFFFFFFF for none.
enum : size_t { PARAMS = 48, NEXT = 52, PARENT = 56, CHILD = 60 };

std::vector<uint8_t> patched(size_t offset, uint32_t value)
{
    // One 32-bit field of a good image is replaced and the length stays the same, so a refusal can
    // only come from that field.
    std::vector<uint8_t> image = small();
    ByteWriter w(image.data() + offset, 4);
    w.u32le(value);
    return image;
}

TEST_F(AudioTreeTest, ReadsNodesRecordsAndTheTail)
{
    AudioTree* t = load(small());
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->nodeCount, 3u);
    SoundInstance* a = t->nodes;
    EXPECT_STREQ(a->name, "A");
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(a->next, nullptr);
    ASSERT_NE(a->firstChild, nullptr);
    EXPECT_STREQ(a->firstChild->name, "B");
    EXPECT_STREQ(a->firstChild->next->name, "C");
    EXPECT_EQ(a->firstChild->next->parent, a);
    ASSERT_NE(a->params, nullptr);
    EXPECT_EQ(a->params->typeMask, uint32_t(AUDIO_PARAM_POSITION));
    EXPECT_EQ(audio_ParamValue(a->params, 3), 4.0f);
    // 0.2 has no exact 16.16 form: it is stored as 13107 / 65536, about 0.199997, hence the
    // tolerance. Whole numbers such as the 4 above compare exactly.
    EXPECT_NEAR(audio_ParamValue(a->params->next, 1), 0.2f, 1e-4);
    EXPECT_EQ(a->params->next->next, nullptr);
    EXPECT_EQ(a->firstChild->params, nullptr);
    ASSERT_EQ(t->tailSize, 4u);
    EXPECT_EQ(t->tail[0], 1);
}

TEST_F(AudioTreeTest, ValuesAreSigned16Dot16HighHalfFirst)
{
    SoundParamRecord r{};
    // Each half is little-endian. 01 00 is 1 and 00 80 is 0x8000 / 65536 = 0.5, together 1.5. In
    // the second value FF FF is -1, and -1 + 0.5 = -0.5: the fraction is added even when the whole
    // part is negative.
    const uint8_t kOneAndHalf[4] = {0x01, 0x00, 0x00, 0x80}, kMinusHalf[4] = {0xFF, 0xFF, 0x00, 0x80};
    std::memcpy(r.raw, kOneAndHalf, 4);
    std::memcpy(r.raw + 4, kMinusHalf, 4);
    EXPECT_EQ(audio_ParamValue(&r, 0), 1.5f);
    EXPECT_EQ(audio_ParamValue(&r, 1), -0.5f);
}

TEST_F(AudioTreeTest, ANodeLinkedNowhereIsATopLevelLeaf)
{
    AudioWriteNode lone;
    lone.name = "LONE";
    AudioTree* t = load(audio_TreeWrite({lone}));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->nodes->params, nullptr);
    EXPECT_EQ(t->nodes->next, nullptr);
    EXPECT_EQ(t->nodes->parent, nullptr);
    EXPECT_EQ(t->nodes->firstChild, nullptr);
}

TEST_F(AudioTreeTest, RefusesCorruptFiles)
{
    {
        LogCapture log;
        std::vector<uint8_t> image = small();
        // The version digit is the fourth byte. It has its own message, unlike the structural
        // faults below.
        image[3] = '2';
        EXPECT_EQ(load(image), nullptr);
        EXPECT_TRUE(log.contains("Wrong version of audio tweekdata file. Not version 3."));
    }
    std::vector<uint8_t> noNul = small();
    // Fills the whole 20-byte name field of B, leaving no terminator in it.
    std::memset(noNul.data() + node(1), 'X', 20);
    std::vector<uint8_t> cut = small();
    // The image ends at byte 242, ten bytes into the second record, while the header still counts
    // two.
    cut.resize(record(1) + 10);
    // Offsets 4 and 8 are the node and record counts in the header. Links must land on the start
    // of an entry that exists: 70 is no multiple of 64, and 64 * 3 and 28 * 2 are the first
    // offsets past the three nodes and two records.
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
    } cases[] = {
        {"no nodes", patched(4, 0)},
        {"negative node count", patched(4, 0xFFFFFFFF)},
        {"more nodes than the file holds", patched(4, 1000)},
        {"negative record count", patched(8, 0x80000000)},
        {"more records than the file holds", patched(8, 50)},
        {"records cut short", cut},
        {"child link inside a node", patched(node(0) + CHILD, 70)},
        {"child link past the nodes", patched(node(0) + CHILD, 64 * 3)},
        {"record link past the records", patched(node(1) + PARAMS, 28 * 2)},
        {"record link inside a record", patched(node(1) + PARAMS, 3)},
        {"next record past the records", patched(record(0) + 24, 28 * 5)},
        {"record chain loops", patched(record(1) + 24, 0)},
        {"name without its end", noNul},
        {"sibling loop", patched(node(2) + NEXT, 64)},
        {"child naming another parent", patched(node(2) + PARENT, 128)},
        {"top-level node with a parent", patched(node(0) + PARENT, 64)},
        {"a node its own child", patched(node(1) + CHILD, 64)},
        {"a child list reached twice", patched(node(1) + CHILD, 128)},
        {"a node outside the tree", patched(node(1) + NEXT, 0xFFFFFFFF)},
    };
    // The loop cases close a cycle: C's next becomes B, which already leads to C, and record 1
    // leads back to record 0. A child link from B to C reaches C a second time, as A's list
    // already holds it. Cutting B's next link leaves C unreached, and that is refused as well.
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(load(c.image, "bad.aut"), nullptr) << c.what;
        EXPECT_TRUE(log.contains("Corrupt audio tweak file: bad.aut")) << c.what;
    }
}

TEST_F(AudioTreeTest, PathsFindExactComponentsBelowTheMount)
{
    SoundInstance* root = audio_TreeRoot();
    EXPECT_STREQ(root->name, "ROOT");
    SoundInstance* material = mountMaterials();
    ASSERT_NE(material, nullptr);
    // The search starts at the root's first child, so the root's own name is not part of a path;
    // "ROOT" is among the misses below.
    EXPECT_EQ(audio_TreeFind(root->firstChild, "CAR_MATERIAL"), material);
    EXPECT_STREQ(material->name, "MATERIAL");
    EXPECT_EQ(material->parent, audio_TreeFind(root->firstChild, "CAR"));
    SoundInstance* asphalt = audio_TreeFind(root->firstChild, "CAR_MATERIAL_OUTSIDE_RASPHALT");
    ASSERT_NE(asphalt, nullptr);
    EXPECT_EQ(asphalt->sampleId, 1);
    // This name begins with the whole of RASPHALT, so the two are told apart only by comparing
    // entire components. The misses below try the reverse, a shortened component, and a path that
    // goes on past a leaf.
    ASSERT_NE(audio_TreeFind(root->firstChild, "CAR_MATERIAL_OUTSIDE_RASPHALTSLIDE"), nullptr);
    for (const char* missing : {"CAR_MATERIAL_OUTSIDE_RASPHAL", "CAR_MATERIAL_OUTSIDE_NONE", "CAR_MATERIAL_OUT",
                                "CAR_MATERIAL_OUTSIDE_RASPHALT_MORE", "TRACK_01", "ROOT"})
        EXPECT_EQ(audio_TreeFind(root->firstChild, missing), nullptr) << missing;
    // Creating an existing path makes nothing new.
    EXPECT_EQ(audio_TreeCreatePath(root, "CAR_MATERIAL_INSIDE_RGRASS"),
              audio_TreeFind(root->firstChild, "CAR_MATERIAL_INSIDE_RGRASS"));
    SoundInstance* made = audio_TreeCreatePath(root, "TRACK_01_LONG");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(audio_TreeFind(root->firstChild, "TRACK_01_LONG"), made);
    EXPECT_EQ(made->flags & 0xFFFF, 1u);
}

// Siblings may share a name, so a search that fails below the first match has to go on with the
// next one.
TEST_F(AudioTreeTest, APathIsSoughtBelowEverySiblingOfItsName)
{
    // Top level: A (leaf), A (B (C), B (D)), E.
    AudioWriteNode a1, a2, b1, b2, c, d, e;
    a1.name = a2.name = "A";
    b1.name = b2.name = "B";
    c.name = "C", d.name = "D", e.name = "E";
    // The sample numbers serve as labels that tell which of the equally named nodes was found.
    a1.sample = 1, a2.sample = 2, b1.sample = 3, b2.sample = 4, c.sample = 5, d.sample = 6;
    // Built from the bottom up, since adding a child copies it as it is at that moment.
    b1.children = {c};
    b2.children = {d};
    a2.children = {b1, b2};
    ASSERT_NE(load(audio_TreeWrite({a1, a2, e})), nullptr);
    SoundInstance* mount = audio_TreeCreatePath(audio_TreeRoot(), "TRACK_07");
    audio_TreeMount(mount, m_tree->nodes);
    SoundInstance* top = audio_TreeRoot()->firstChild;
    // A alone gives the first match, sample 1. A_B passes over the leaf A and finds B in the
    // second, sample 3. A_B_D also has to leave the first B, which holds only C, and ends at
    // sample 6. E exists but not below B, and A_C skips a level, so both fail.
    const struct {
        const char* path;
        int sample; // -1: not found
    } cases[] = {{"TRACK_07_A", 1},     {"TRACK_07_A_B", 3},    {"TRACK_07_A_B_C", 5},
                 {"TRACK_07_A_B_D", 6}, {"TRACK_07_A_B_E", -1}, {"TRACK_07_A_C", -1}};
    for (const auto& c : cases) {
        const SoundInstance* found = audio_TreeFind(top, c.path);
        EXPECT_EQ(found ? int(found->sampleId) : -1, c.sample) << c.path;
    }
}

TEST_F(AudioTreeTest, TheNodePoolRunsOutWithAReport)
{
    SoundInstance* root = audio_TreeRoot();
    // Every path adds one leaf below the same MENU. As AUDIO_POOL_NODES leaves fit, neither ROOT
    // nor MENU is charged to the pool.
    for (uint32_t i = 0; i < AUDIO_POOL_NODES; ++i)
        ASSERT_NE(audio_TreeCreatePath(root, ("MENU_" + std::to_string(i)).c_str()), nullptr) << i;
    LogCapture log;
    EXPECT_EQ(audio_TreeCreatePath(root, "MENU_LAST"), nullptr);
    EXPECT_TRUE(log.contains("MENU_LAST"));
    // The reset gives the nodes back; the root is asked for again instead of using the earlier
    // pointer.
    audio_TreeReset();
    EXPECT_NE(audio_TreeCreatePath(audio_TreeRoot(), "MENU_AGAIN"), nullptr);
}

TEST_F(AudioTreeTest, CategoriesComeFromTheNearestNamedAncestor)
{
    SoundInstance* root = audio_TreeRoot();
    ASSERT_NE(mountMaterials(), nullptr);
    // The nearest ancestor wins: MATERIAL lies below CAR and still gives the material base. Track
    // and menu nodes get a base only below ENV or SPEECH here.
    struct Case {
        const char* path;
        uint16_t base;
    } cases[] = {
        {"CAR_MATERIAL_OUTSIDE_RGRASS", AUDIO_BASE_MATERIAL}, {"CAR_01_ENGINE", AUDIO_BASE_CAR},
        {"TRACK_01_LONG_NORMAL_ENV_BIRDS", AUDIO_BASE_ENV},   {"TRACK_01_LONG_NORMAL_SPEECH_TURN", AUDIO_BASE_SPEECH},
        {"TRACK_01_LONG_NORMAL", AUDIO_NO_CATEGORY},          {"MENU_CLICK", AUDIO_NO_CATEGORY},
    };
    for (const Case& c : cases) {
        SoundInstance* n = audio_TreeCreatePath(root, c.path);
        ASSERT_NE(n, nullptr) << c.path;
        EXPECT_EQ(audio_NodeCategoryBase(n), c.base) << c.path;
    }
    // CAR hands its category to the nodes below it but has none itself.
    EXPECT_EQ(audio_NodeCategoryBase(audio_TreeFind(root->firstChild, "CAR")), AUDIO_NO_CATEGORY);
}

TEST_F(AudioTreeTest, ParametersAndTheirDefaults)
{
    SoundInstance* root = audio_TreeRoot();
    ASSERT_NE(mountMaterials(), nullptr);
    AudioParamView view;
    SoundInstance* rolling = audio_TreeFind(root->firstChild, "CAR_MATERIAL_OUTSIDE_RGRASS");
    audio_NodeGetParams(rolling, &view, 0);
    // Index 4 is the minimum distance and 5 the maximum; the fade parameters count from 1.
    EXPECT_EQ(audio_NodeGetDistance(&view, 4), 35.0f);
    EXPECT_EQ(audio_NodeGetDistance(&view, 5), 240.0f);
    EXPECT_NEAR(audio_NodeGetFadeParam(&view, 1), 0.2f, 1e-4);
    EXPECT_EQ(audio_NodeGetFadeParam(&view, 6), 0.1f);
    EXPECT_EQ(view.curves, nullptr);

    // Without records: defaults by category.
    struct Case {
        const char* path;
        float minDistance, maxDistance;
    } cases[] = {
        {"CAR_01_X", 30, 240},
        {"CAR_MATERIAL_NEW", 35, 240},
        {"TRACK_01_ENV_X", 15, 120},
        {"MENU_X", 15, 120},
    };
    for (const Case& c : cases) {
        audio_NodeGetParams(audio_TreeCreatePath(root, c.path), &view, 0);
        EXPECT_EQ(audio_NodeGetDistance(&view, 4), c.minDistance) << c.path;
        EXPECT_EQ(audio_NodeGetDistance(&view, 5), c.maxDistance) << c.path;
    }
    // The view still holds MENU_X, the last case of the loop, so these are the fades of a node
    // without records.
    const float kFade[] = {0.2f, 0.5f, 0.5f, 0.0f, 1.0f};
    for (uint32_t i = 1; i <= 5; ++i)
        EXPECT_EQ(audio_NodeGetFadeParam(&view, i), kFade[i - 1]) << i;

    // Curves come from the pool and go back.
    SoundInstance* sliding = audio_TreeFind(root->firstChild, "CAR_MATERIAL_FRICTION_RASPHALT");
    // Filling the view takes a curve set when the node has curves, so such a view has to be
    // released or the set stays in use.
    audio_NodeGetParams(sliding, &view, 0);
    ASSERT_NE(view.curves, nullptr);
    EXPECT_EQ(view.curves->point[2][3][0], 20.0f);
    EXPECT_EQ(view.curves->point[1][4][1], 1.0f);
    EXPECT_EQ(audio_CurveSetsInUse(), 1u);
    audio_ReleaseParams(&view);
    EXPECT_EQ(audio_CurveSetsInUse(), 0u);

    SoundInstance* springs = audio_TreeFind(root->firstChild, "CAR_MATERIAL_IMPULSE_WSPRINGS");
    // The last argument picks one of the node's variant sets: set 0 has three variants, set 1 has
    // two, and set 2 does not exist and counts 0.
    audio_NodeGetParams(springs, &view, 0);
    EXPECT_EQ(view.variantCount, 3u);
    audio_NodeGetParams(springs, &view, 1);
    EXPECT_EQ(view.variantCount, 2u);
    EXPECT_EQ(view.variants->raw[1], 17);
    audio_NodeGetParams(springs, &view, 2);
    EXPECT_EQ(view.variantCount, 0u);
}

TEST_F(AudioTreeTest, SharedSamples)
{
    ASSERT_NE(mountMaterials(), nullptr);
    SoundInstance* first = audio_TreeRoot()->firstChild;
    SoundInstance* springs = audio_TreeFind(first, "CAR_MATERIAL_IMPULSE_WSPRINGS");
    SoundInstance* body = audio_TreeFind(first, "CAR_MATERIAL_IMPULSE_WCARBODY"); // sample 18
    SoundInstance* grass = audio_TreeFind(first, "CAR_MATERIAL_IMPULSE_RGRASS");
    ASSERT_EQ(body->sampleId, 18);
    // The springs' own sample number is 0; they match through a variant, 18, which is the body's
    // only sample. The answer must not depend on the order of the arguments.
    EXPECT_TRUE(audio_NodesShareSample(springs, body));
    EXPECT_TRUE(audio_NodesShareSample(body, springs));
    EXPECT_FALSE(audio_NodesShareSample(springs, grass));
    EXPECT_TRUE(audio_NodesShareSample(grass, grass));
    EXPECT_FALSE(audio_NodesShareSample(body, grass));
}

TEST_F(AudioTreeTest, BuffersForEveryVariantAndNoneWithoutACategory)
{
    SoundPackages packs;
    std::vector<PackageMember> main, language;
    // The packages get every main sample but one, so that a single known file is missing for the
    // last case.
    sample_AddSampleMembers(main, language);
    const char kLeftOut[] = "data\\car\\car24\\5.wav"; // sample 120, missing below
    for (const PackageMember& m : main)
        if (m.path != kLeftOut)
            packs.add(m.path, m.data);
    sdr_SetOutputKind(platform::SoundDeviceKind::Recording);
    sdr_EnumDrivers(nullptr);
    ASSERT_EQ(sdr_Create(sdr_IdDS), 1u);
    ASSERT_TRUE(audio_InitPlatform());

    ASSERT_NE(mountMaterials(), nullptr);
    SoundInstance* first = audio_TreeRoot()->firstChild;
    SoundInstance* springs = audio_TreeFind(first, "CAR_MATERIAL_IMPULSE_WSPRINGS");
    // Two copies of each variant in set 0.
    ASSERT_TRUE(audio_NodeCreateBuffers(springs, 2, 0));
    EXPECT_TRUE(springs->flags & SOUND_FLAG_BUFFERS);
    EXPECT_EQ(springs->sampleId, 0) << "the node keeps its own number";
    EXPECT_EQ(springs->idBase, AUDIO_BASE_MATERIAL);
    // Sample numbers in a node are relative to its category. The material base is 180, as
    // asphalt's sample 1 becomes 181 below, so the variants 18, 19 and 20 give these ids.
    for (uint32_t id : {198u, 199u, 200u}) {
        ASSERT_NE(ds_Chain(id), nullptr) << id;
        EXPECT_NE(ds_Chain(id)->next, nullptr) << "two copies of " << id;
        // 150 differs from the material default of 240, so the maximum comes from the node's own
        // record, while 35 equals the default minimum.
        EXPECT_EQ(ds_Chain(id)->maxDistance, 150.0f);
        EXPECT_EQ(ds_Chain(id)->minDistance, 35.0f);
    }
    // 197 is 17 + 180, a variant of set 1, which was not asked for.
    EXPECT_EQ(ds_Chain(197), nullptr);
    // Releases the same set that was created; afterwards the chain is gone and the flag is clear.
    audio_NodeReleaseBuffers(springs, 0);
    EXPECT_FALSE(springs->flags & SOUND_FLAG_BUFFERS);
    EXPECT_EQ(ds_Chain(198), nullptr);

    SoundInstance* asphalt = audio_TreeFind(first, "CAR_MATERIAL_OUTSIDE_RASPHALT");
    ASSERT_TRUE(audio_NodeCreateBuffers(asphalt, 1, 0));
    EXPECT_NE(ds_Chain(181), nullptr);
    audio_NodeReleaseBuffers(asphalt, 0);

    // A node without a category is not played as a wrapped id.
    SoundInstance* loose = audio_TreeCreatePath(audio_TreeRoot(), "TRACK_01_HUM");
    loose->sampleId = 5;
    {
        // The capture has its own scope so that its messages stay apart from those of the next
        // case.
        LogCapture log;
        EXPECT_FALSE(audio_NodeCreateBuffers(loose, 1, 0));
        EXPECT_TRUE(log.contains("TRACK_01_HUM") || log.contains("HUM"));
    }
    // A sample that is missing fails the node.
    SoundInstance* missing = audio_TreeCreatePath(audio_TreeRoot(), "CAR_01_MISSING");
    // The car base adds nothing to the number, so this is sample 120 itself, the file left out
    // above.
    missing->sampleId = 120;
    LogCapture log;
    EXPECT_FALSE(audio_NodeCreateBuffers(missing, 1, 0));
    // The flag stays clear after a failure, so the node does not claim buffers it has not got.
    EXPECT_FALSE(missing->flags & SOUND_FLAG_BUFFERS);
    EXPECT_TRUE(log.contains(std::string("Can't load sample: ") + kLeftOut));

    // The manager exits while the driver still exists, and the output kind goes back to the
    // default because this fixture does not reset it.
    audio_ExitPlatform();
    sdr_Destroy();
    sdr_SetOutputKind(platform::SoundDeviceKind::Default);
}

} // namespace
