/*
 * Checks the LightWave object and scene readers and the object writer on files made in memory, in
 * a package or in a temporary folder. Small helpers produce chunk payloads in big-endian order and
 * Lwob wraps them into a whole file; scene texts mostly run through SceneRun, which parses, keeps
 * the console output and frees the result. Objects are also encoded and parsed back, which holds
 * the writer to what the reader takes. Refusals are judged by the return value and, in many cases,
 * by the stderr message and the pointers left null.
 */
#include "foundation/byte_io.h"
#include "foundation/memory.h"
#include "scene/lightwave.h"
#include "support/data_package.h"
#include "support/temp_dir.h"
#include "support/test_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// LWOB files built chunk by chunk, so each test shows the bytes it means.
struct Lwob {
    ByteWriter body;

    // Appends a four-letter id, the payload size as a big-endian 32-bit number and the payload. No
    // pad byte is added after an odd payload, so the callers' helpers have to deliver even sizes.
    void chunk(const char* id, const std::vector<uint8_t>& payload)
    {
        body.bytes(id, 4);
        body.u32be(uint32_t(payload.size()));
        body.bytes(payload.data(), payload.size());
    }
    std::vector<uint8_t> bytes() const
    {
        ByteWriter w;
        w.bytes("FORM", 4);
        // The form size counts what follows it: the chunks plus the four bytes of "LWOB", but not
        // "FORM" or the size itself.
        w.u32be(uint32_t(body.size() + 4));
        w.bytes("LWOB", 4);
        w.bytes(body.data(), body.size());
        return w.take();
    }
};

// Packs names as zero-terminated strings, each padded to an even length. "road" takes 4 + 1 + 1 =
// 6 bytes, while "grass" is even with its terminator and gets no pad. Testing the total size is
// enough, because each name leaves it even.
std::vector<uint8_t> names(std::initializer_list<const char*> list)
{
    std::vector<uint8_t> out;
    for (const char* n : list) {
        out.insert(out.end(), n, n + std::strlen(n) + 1);
        if (out.size() & 1)
            out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> points(std::initializer_list<float> xyz)
{
    ByteWriter w;
    for (float v : xyz)
        w.f32be(v);
    return w.take();
}

// Used for POLS payloads, where a polygon is its corner count, the corner indexes and a surface
// number that starts at 1.
std::vector<uint8_t> words(std::initializer_list<uint16_t> list)
{
    ByteWriter w;
    for (uint16_t v : list)
        w.u16be(v);
    return w.take();
}

// A surface block is its padded name followed directly by the subchunks; the name is what ties it
// to an entry of the SRFS list.
std::vector<uint8_t> surf(const char* name, std::vector<uint8_t> subchunks)
{
    std::vector<uint8_t> out = names({name});
    out.insert(out.end(), subchunks.begin(), subchunks.end());
    return out;
}

// A subchunk gives its size in two bytes (0, 4), not in four like a chunk; the fourth data byte is
// filler after the three colours.
std::vector<uint8_t> colr(uint8_t r, uint8_t g, uint8_t b) { return {'C', 'O', 'L', 'R', 0, 4, r, g, b, 0}; }

// Corners 0 to 3 of a unit square at height 0, so a corner index of 4 is the first one out of
// range.
const std::vector<uint8_t> kFourPoints = points({0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1});

class LightWave : public ::testing::Test {
protected:
    void TearDown() override { mem_FreeAll(); }
};

TEST_F(LightWave, ObjectKeepsTrianglesAndQuadsAndSkipsOtherPolygons)
{
    Lwob f;
    f.chunk("SRFS", names({"road", "grass"}));
    f.chunk("PNTS", kFourPoints);
    // A five-corner polygon, then a triangle on surface 2 and a quad on 1.
    f.chunk("POLS", words({5, 0, 1, 2, 3, 0, 1, 3, 2, 1, 0, 2, 4, 0, 1, 2, 3, 1}));
    // The blocks come in the opposite order to the names, so matching them by position would swap
    // the colours.
    f.chunk("SURF", surf("grass", colr(10, 200, 30)));
    f.chunk("SURF", surf("road", colr(90, 90, 95)));
    std::vector<uint8_t> bytes = f.bytes();
    LW_OBJECT o;
    ASSERT_TRUE(lw_ObjectParse(&o, bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(o.pointCount, 4u);
    EXPECT_EQ(o.points[6], 1.0f);
    EXPECT_EQ(o.points[8], 1.0f);
    // The words split into {5: 0 1 2 3 0, surface 1}, {3: 2 1 0, surface 2} and {4: 0 1 2 3,
    // surface 1}. The first is dropped, but its seven words must still be stepped over or the rest
    // would be misread. File surface 2 becomes index 1, and a triangle's unused fourth corner is
    // 0.
    ASSERT_EQ(o.polygonCount, 2u);
    EXPECT_EQ(o.polygons[0].count, 3);
    EXPECT_EQ(o.polygons[0].points[0], 2);
    EXPECT_EQ(o.polygons[0].points[2], 0);
    EXPECT_EQ(o.polygons[0].points[3], 0);
    EXPECT_EQ(o.polygons[0].surface, 1);
    EXPECT_EQ(o.polygons[1].count, 4);
    EXPECT_EQ(o.polygons[1].points[3], 3);
    EXPECT_EQ(o.polygons[1].surface, 0);
    // Surfaces in the order of the name list.
    ASSERT_EQ(o.surfaceCount, 2u);
    EXPECT_STREQ(o.surfaces[0].name, "road");
    EXPECT_EQ(o.surfaces[0].red[0], 90);
    EXPECT_STREQ(o.surfaces[1].name, "grass");
    EXPECT_EQ(o.surfaces[1].green[0], 200);
    lw_ObjectFree(&o);
    // Freeing clears the pointers and counts in the record, so it does not go on describing
    // released memory.
    EXPECT_EQ(o.polygons, nullptr);
    EXPECT_EQ(o.polygonCount, 0u);
}

TEST_F(LightWave, SurfacesWithoutBlocksAreMagentaDefaults)
{
    Lwob f;
    f.chunk("SRFS", names({"kerb", "wall"}));
    f.chunk("PNTS", kFourPoints);
    f.chunk("POLS", words({3, 0, 1, 2, 2}));
    // A texture block: the byte before the name, then a word and two bytes skipped.
    std::vector<uint8_t> bdit = {'B', 'D', 'I', 'T', 0, 24, 7, 'k', 'e', 'r', 'b', '.', 't', 'g', 'a',
                                 0,   0,   0,   0,   0, 0,  0, 1,   2,   3,   4,   5,   6,   7,   8};
    f.chunk("SURF", surf("kerb", bdit));
    std::vector<uint8_t> bytes = f.bytes();
    LW_OBJECT o;
    ASSERT_TRUE(lw_ObjectParse(&o, bytes.data(), uint32_t(bytes.size())));
    // The count follows the name list, not the blocks: "wall" has no SURF block but keeps its
    // place as entry 1, so the polygon's surface number still fits. Its name is replaced by
    // "default".
    ASSERT_EQ(o.surfaceCount, 2u);
    EXPECT_EQ(o.surfaces[0].flags, uint32_t(LW_SURFACE_BDIT));
    EXPECT_STREQ(o.surfaces[0].texture, "kerb.tga");
    // The last eight bytes of the block, 1 to 8, are read as four pairs, so the first value is 1
    // and the last is 8.
    EXPECT_EQ(o.surfaces[0].pairs[0][0], 1);
    EXPECT_EQ(o.surfaces[0].pairs[3][1], 8);
    EXPECT_STREQ(o.surfaces[1].name, "default");
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(o.surfaces[1].red[k], 255);
        EXPECT_EQ(o.surfaces[1].green[k], 0);
        EXPECT_EQ(o.surfaces[1].blue[k], 255);
    }
    lw_ObjectFree(&o);
}

TEST_F(LightWave, BadObjectsAreRefused)
{
    // Builds an object that is sound apart from the polygons and names passed in, so a refusal can
    // be put down to those. With one name, surface 1 is the highest valid number; 0 and 2 both
    // fall outside.
    auto object = [](std::vector<uint8_t> pols, std::initializer_list<const char*> surfaceNames) {
        Lwob f;
        f.chunk("SRFS", names(surfaceNames));
        f.chunk("PNTS", kFourPoints);
        f.chunk("POLS", pols);
        return f.bytes();
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"short", {'F', 'O', 'R', 'M', 0, 0, 0, 4}},
        {"another form", {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'L', 'W', 'O', '2'}},
        {"a point past the points", object(words({3, 0, 1, 4, 1}), {"a"})},
        {"a surface past the list", object(words({3, 0, 1, 2, 2}), {"a"})},
        {"surface number 0", object(words({3, 0, 1, 2, 0}), {"a"})},
        {"a surface without any list but the first", object(words({3, 0, 1, 2, 2}), {})},
    };
    for (const Case& c : cases) {
        // The record starts uninitialized, so the null checks below hold only if the parser sets
        // the pointers even when it refuses the file.
        LW_OBJECT o;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(lw_ObjectParse(&o, c.bytes.data(), uint32_t(c.bytes.size()))) << c.what;
        EXPECT_FALSE(testing::internal::GetCapturedStderr().empty()) << c.what;
        EXPECT_EQ(o.polygons, nullptr) << c.what;
        EXPECT_EQ(o.points, nullptr) << c.what;
    }
}

TEST_F(LightWave, CutObjectsAndLongNamesStayInBounds)
{
    Lwob f;
    const std::string longName(300, 'n');
    f.chunk("SRFS", names({longName.c_str()}));
    f.chunk("PNTS", kFourPoints);
    f.chunk("POLS", words({4, 0, 1, 2, 3, 1}));
    f.chunk("SURF", surf(longName.c_str(), colr(1, 2, 3)));
    const std::vector<uint8_t> whole = f.bytes();
    LW_OBJECT o;
    ASSERT_TRUE(lw_ObjectParse(&o, whole.data(), uint32_t(whole.size())));
    // The 300 letters are cut to leave room for the terminator. The list and the block must be cut
    // to the same length, or the block would find no entry and its colour would be lost.
    EXPECT_EQ(std::strlen(o.surfaces[0].name), size_t(LW_NAME_SIZE - 1));
    EXPECT_EQ(o.surfaces[0].red[0], 1); // the cut names still match
    lw_ObjectFree(&o);
    // Every cut of the file reads only what it holds (the sanitizers watch).
    testing::internal::CaptureStderr();
    for (size_t n = 0; n < whole.size(); ++n) {
        // Each cut gets a vector of exactly n bytes, so a read past the end leaves the allocation
        // instead of landing in the rest of the file. Either result is accepted, and a record that
        // parses is freed.
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + n);
        if (lw_ObjectParse(&o, cut.data(), uint32_t(n)))
            lw_ObjectFree(&o);
    }
    testing::internal::GetCapturedStderr();
}

// Five points and three polygons, each given as corner count, four corner slots and a surface
// index from 0. The triangles fill their fourth slot with 0. The polygons use the surfaces in
// mixed order, so a writer that sorted them by surface would be noticed.
TestObject twoSurfaceObject()
{
    TestObject t({0, 0, 0, 4, 0, 0, 4, 1, 3, 0, 2, 3, -1.5f, 0.25f, 7},
                 {{4, {0, 1, 2, 3}, 1}, {3, {1, 4, 2, 0}, 0}, {3, {0, 4, 3, 0}, 1}}, {"pitstart", "reset"});
    t.surfaces[0].red[0] = 200;
    t.surfaces[1].blue[0] = 100;
    t.surfaces[1].green[2] = 7; // a second colour makes the whole block
    return t;
}

TEST_F(LightWave, SavedObjectsReadBackTheSame)
{
    TestObject t = twoSurfaceObject();
    const LW_OBJECT o = t.record();
    const std::vector<float>& pts = t.points;
    std::vector<LW_POLYGON>& polys = t.polygons;
    const std::vector<uint8_t> bytes = lw_ObjectEncode(&o);
    // The name list is exactly the surfaces, and surface 0 is written as 1.
    const std::vector<uint8_t> expectedNames = names({"pitstart", "reset"});
    ASSERT_GE(bytes.size(), 20 + expectedNames.size());
    // "FORM", its size and "LWOB" take bytes 0 to 11, the SRFS id 12 to 15 and its size 16 to 19.
    // The names take 10 + 6 = 16 bytes, so the size fits in its lowest byte, number 19, and the
    // names begin at 20.
    EXPECT_EQ(std::memcmp(bytes.data() + 12, "SRFS", 4), 0);
    EXPECT_EQ(bytes[19], expectedNames.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 20, bytes.begin() + 20 + long(expectedNames.size())), expectedNames);

    LW_OBJECT back;
    ASSERT_TRUE(lw_ObjectParse(&back, bytes.data(), uint32_t(bytes.size())));
    ASSERT_EQ(back.pointCount, o.pointCount);
    for (uint32_t i = 0; i < 15; ++i)
        EXPECT_EQ(back.points[i], pts[i]) << i;
    ASSERT_EQ(back.polygonCount, 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.polygons[i].count, polys[i].count) << i;
        EXPECT_EQ(back.polygons[i].surface, polys[i].surface) << i;
        for (int k = 0; k < polys[i].count; ++k)
            EXPECT_EQ(back.polygons[i].points[k], polys[i].points[k]) << i;
    }
    ASSERT_EQ(back.surfaceCount, 2u);
    EXPECT_STREQ(back.surfaces[0].name, "pitstart");
    EXPECT_EQ(back.surfaces[0].red[0], 200);
    EXPECT_STREQ(back.surfaces[1].name, "reset");
    EXPECT_EQ(back.surfaces[1].blue[0], 100);
    EXPECT_EQ(back.surfaces[1].green[2], 7);
    lw_ObjectFree(&back);

    // Without surfaces the list holds only "Default", read back magenta.
    LW_OBJECT bare = o;
    // With no surfaces the written list has a single name, so each polygon must point at index 0,
    // stored as 1, to be readable again. The name returns in lower case, as for a listed surface
    // without a block.
    bare.surfaceCount = 0;
    for (LW_POLYGON& p : polys)
        p.surface = 0;
    const std::vector<uint8_t> bareBytes = lw_ObjectEncode(&bare);
    ASSERT_TRUE(lw_ObjectParse(&back, bareBytes.data(), uint32_t(bareBytes.size())));
    ASSERT_EQ(back.surfaceCount, 1u);
    EXPECT_STREQ(back.surfaces[0].name, "default");
    EXPECT_EQ(back.surfaces[0].red[0], 255);
    lw_ObjectFree(&back);
}

TEST_F(LightWave, SaveWritesAFileAndSaysWhenItCannot)
{
    TestObject t = twoSurfaceObject();
    const LW_OBJECT o = t.record();
    TempDir dir;
    const std::string path = (dir / "zones.lwo").string();
    ASSERT_EQ(lw_ObjectSave(path.c_str(), &o), 1u);
    const std::vector<unsigned char> written = dir.read("zones.lwo");
    // The file must hold exactly the encoder's bytes, so the checks on lw_ObjectEncode cover saved
    // files too.
    EXPECT_EQ(written, lw_ObjectEncode(&o));

    // Neither folder exists, and saving does not create them; the call returns 0 and names the
    // full path on stderr.
    const std::string nowhere = (dir / "missing" / "folder" / "zones.lwo").string();
    testing::internal::CaptureStderr();
    EXPECT_EQ(lw_ObjectSave(nowhere.c_str(), &o), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "lw_ObjectSave-> Can't open file: " + nowhere + "\n");
}

TEST_F(LightWave, LoadReadsThroughThePackagesAndGivesBareObjectsASurface)
{
    DataPackage pak;
    Lwob f;
    // This object has neither a name list nor a surface block, yet its polygon names surface 1.
    // Loading supplies one magenta surface with an empty name and no flags, so index 0 has
    // something to refer to.
    f.chunk("PNTS", kFourPoints);
    f.chunk("POLS", words({3, 0, 1, 2, 1}));
    ASSERT_TRUE(pak.add("Data\\Zones\\bare.lwo", f.bytes()));
    LW_OBJECT o;
    ASSERT_TRUE(lw_ObjectLoad(&o, "Data\\Zones\\bare.lwo"));
    ASSERT_EQ(o.surfaceCount, 1u);
    EXPECT_STREQ(o.surfaces[0].name, "");
    EXPECT_EQ(o.surfaces[0].flags, 0u);
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(o.surfaces[0].red[k] == 255 && o.surfaces[0].green[k] == 0 && o.surfaces[0].blue[k] == 255);
    EXPECT_EQ(o.polygons[0].surface, 0);
    lw_ObjectFree(&o);

    EXPECT_FALSE(lw_ObjectLoad(&o, "Data\\Zones\\none.lwo"));
    ASSERT_TRUE(pak.add("Data\\Zones\\text.lwo", std::string("not an object")));
    // The text file is found but cannot be parsed. The capture just keeps the parser's message out
    // of the test output.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(lw_ObjectLoad(&o, "Data\\Zones\\text.lwo"));
    testing::internal::GetCapturedStderr();
}

// ---- scenes -------------------------------------------------------------------

struct SceneRun {
    LW_SCENE scene{};
    uint32_t result = 0;
    std::string console;

    explicit SceneRun(const std::string& text, LwObjectCallback callback = nullptr)
    {
        testing::internal::CaptureStderr();
        result = lw_SceneParse(&scene, text.data(), text.size(), callback);
        console = testing::internal::GetCapturedStderr();
    }
    ~SceneRun() { lw_SceneFree(&scene); }
};

TEST_F(LightWave, SceneNeedsItsMagicWord)
{
    // The magic word must be the first word, complete and in capitals: a longer word, lower case,
    // an empty text and a later position are each refused with the same message.
    for (const char* text : {"LWSCX\n1\n", "lwsc\n", "", "Scene LWSC\n"}) {
        SceneRun run(text);
        EXPECT_EQ(run.result, 0u) << text;
        EXPECT_EQ(run.console, "lw_SceneLoad-> Not a LWSC file! \n") << text;
    }
    SceneRun ok("LWSC\n1\n");
    EXPECT_EQ(ok.result, 1u);
    EXPECT_EQ(ok.scene.objectCount, 0u);
    EXPECT_EQ(ok.scene.lightCount, 0u);
}

TEST_F(LightWave, SceneLightsAmbientAndShadowRule)
{
    // Each LightMotion carries nine channels and one key: position, then heading, pitch and bank,
    // then scale. The three blocks differ in ShadowType (1, 0 and 2), which decides whether a
    // light is kept.
    const std::string text = "LWSC\n1\n\nAmbientColor 10 20 300\nAmbIntensity 0.25\n"
                             "AddLight\nLightName Sun\nLightMotion (unnamed)\n9\n1\n"
                             "1.5 2 -3 90 0 0 1 1 1 0 0 0 0\n"
                             "LightColor 255 128 64\nLgtIntensity 0.75\nLightType 1\nLightRange 40\n"
                             "LensFlare 1\nShadowType 1\n"
                             "AddLight\nLightMotion (unnamed)\n9\n1\n0 0 0 0 0 0 1 1 1 0 0 0 0\nShadowType 0\n"
                             "AddLight\nLightMotion (unnamed)\n9\n1\n0 0 0 0 90 0 1 1 1 0 0 0 0\n"
                             "LightType 2\nShadowType 2\n";
    SceneRun run(text);
    ASSERT_EQ(run.result, 1u);
    EXPECT_EQ(run.scene.ambient[0], 10);
    EXPECT_EQ(run.scene.ambient[1], 20);
    // Colours are stored in a byte without clamping, so 300 becomes 300 - 256 = 44.
    EXPECT_EQ(run.scene.ambient[2], uint8_t(300));
    EXPECT_EQ(run.scene.ambientIntensity, 0.25f);
    ASSERT_EQ(run.scene.lightCount, 2u); // the light without shadows is dropped
    const LW_LIGHT& sun = run.scene.lights[0];
    EXPECT_EQ(sun.type, 1u);
    // The LensFlare line in this block leaves the flags at 0.
    EXPECT_EQ(sun.flags, 0u);
    EXPECT_EQ(sun.position[0], 1.5f);
    EXPECT_EQ(sun.position[2], -3.0f);
    // Heading 90, pitch 0 points along x.
    EXPECT_NEAR(sun.direction[0], 1.0f, 1e-6f);
    EXPECT_NEAR(sun.direction[1], 0.0f, 1e-6f);
    EXPECT_NEAR(sun.direction[2], 0.0f, 1e-6f);
    EXPECT_EQ(sun.red, 255);
    EXPECT_EQ(sun.green, 128);
    EXPECT_EQ(sun.blue, 64);
    EXPECT_EQ(sun.intensity, 0.75f);
    EXPECT_EQ(sun.range, 40.0f);
    // Pitch 90 points down.
    EXPECT_NEAR(run.scene.lights[1].direction[1], -1.0f, 1e-6f);
    // Entry 1 comes from the third block, because dropping the second closes the gap in the array.
    EXPECT_EQ(run.scene.lights[1].type, 2u);
    // The destructor of run frees the scene again afterwards, so the pointer and count have to be
    // cleared here.
    lw_SceneFreeLights(&run.scene);
    EXPECT_EQ(run.scene.lights, nullptr);
    EXPECT_EQ(run.scene.lightCount, 0u);

    // A light block the file ends inside is dropped, and the reading ends.
    SceneRun cut("LWSC\nAddLight\nLightType 1\n");
    // The text ends before a ShadowType line, so the block is not kept, but the scene as a whole
    // still counts as read.
    EXPECT_EQ(cut.result, 1u);
    EXPECT_EQ(cut.scene.lightCount, 0u);
}

// The callback receives just a name and an object, with no context argument, so its notes go into
// a global that the test clears before use.
std::vector<std::string> g_loadedNames;
void remember(const char* name, LW_OBJECT* object)
{
    g_loadedNames.push_back(name + std::string(":") + std::to_string(object->polygonCount));
}

TEST_F(LightWave, SceneObjectsComeFromThePackages)
{
    DataPackage pak;
    Lwob f;
    f.chunk("SRFS", names({"a"}));
    f.chunk("PNTS", kFourPoints);
    f.chunk("POLS", words({3, 0, 1, 2, 1, 3, 0, 2, 3, 1}));
    ASSERT_TRUE(pak.add("Objects\\Tree.lwo", f.bytes()));
    g_loadedNames.clear();
    {
        // The two names differ in case but find the same package entry, and each line loads an
        // object of its own. The callback is given the name as the scene spells it, not as the
        // package does.
        SceneRun run("LWSC\nLoadObject Objects\\Tree.lwo\nLoadObject Objects\\tree.LWO\n", remember);
        ASSERT_EQ(run.result, 1u);
        ASSERT_EQ(run.scene.objectCount, 2u);
        EXPECT_EQ(run.scene.objects[1].polygonCount, 2u);
        EXPECT_EQ(run.scene.objects[1].surfaces[0].name, std::string("default"));
        EXPECT_EQ(g_loadedNames, (std::vector<std::string>{"Objects\\Tree.lwo:2", "Objects\\tree.LWO:2"}));
    }
    // One object that cannot be found fails the whole scene: the tree loaded before it is given up
    // too, and the console names the file at fault.
    SceneRun missing("LWSC\nLoadObject Objects\\Tree.lwo\nLoadObject Objects\\Bush.lwo\n");
    EXPECT_EQ(missing.result, 0u);
    EXPECT_EQ(missing.scene.objects, nullptr);
    EXPECT_NE(missing.console.find("Objects\\Bush.lwo"), std::string::npos);
}

TEST_F(LightWave, SceneFilesAreReadFromDisk)
{
    TempDir dir;
    dir.write("Track.lws", std::string("LWSC\n1\nAmbIntensity 0.5\n"));
    LW_SCENE scene;
    ASSERT_TRUE(lw_SceneLoad(&scene, (dir / "Track.lws").c_str(), nullptr));
    EXPECT_EQ(scene.ambientIntensity, 0.5f);
    lw_SceneFree(&scene);
    const std::string missing = (dir / "none.lws").string();
    testing::internal::CaptureStderr();
    // The record was freed above and is reused; a failed load needs no free of its own here.
    EXPECT_FALSE(lw_SceneLoad(&scene, missing.c_str(), nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "lw_SceneLoad-> Can't open file: " + missing + "\n");
}

TEST_F(LightWave, ListKeepsOrderAndCopiesItems)
{
    // A zeroed list is a valid empty one. Its items are the addresses of the values, and removal
    // is asked for by address, so the array must outlive the list.
    LW_LIST list{};
    uint32_t values[4] = {5, 6, 7, 8};
    for (uint32_t& v : values)
        ASSERT_TRUE(lw_ListAppend(&list, &v));
    lw_ListRemove(&list, &values[0]);
    lw_ListRemove(&list, &values[3]);
    EXPECT_EQ(list.count, 2u);
    uint32_t copy[2] = {};
    // Copies what the items point to into a plain array, in list order; the size says how many
    // bytes each item takes.
    lw_ListCopy(&list, copy, sizeof(uint32_t));
    EXPECT_EQ(copy[0], 6u);
    EXPECT_EQ(copy[1], 7u);
    ASSERT_TRUE(lw_ListAppend(&list, &values[3])); // the tail moved back when 8 left
    // The list keeps its own reading position, so it has to be rewound before a walk.
    lw_ListRewind(&list);
    std::vector<uint32_t> seen;
    for (; !lw_ListAtEnd(&list); lw_ListNext(&list))
        seen.push_back(*static_cast<uint32_t*>(lw_ListItem(&list)));
    EXPECT_EQ(seen, (std::vector<uint32_t>{6, 7, 8}));
    // Frees the nodes but not the items, which are stack variables here. The empty memory root
    // then shows that the two removed nodes were released as well.
    lw_ListFreeNodes(&list);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(mem_RootHead(), nullptr);
}

} // namespace
