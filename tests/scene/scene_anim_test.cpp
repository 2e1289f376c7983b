// Scene animation files: opening and its checks, time, cursors and the
// evaluated transforms.
#include "foundation/memory.h"
#include "scene/scene_anim.h"
#include "scene/scene_anim_sample.h"
#include "scene/tmat3.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Each test builds a scene file in memory, damages or edits it where needed, and opens it through
// the fixture, which owns the one open scene. The tests then walk the scene with its cursors: a
// First or Next call picks the current object or light, and the handle, value and evaluate calls
// act on that one, so their order matters. Refusals are checked twice, by the null result and by
// the text caught in the log.
class SceneAnimTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The scene must be closed before the heap check, or its own blocks would count as left
        // behind. The final free keeps a failed check from spilling into the next test.
        scene_Close(scene);
        EXPECT_EQ(mem_RootHead(), nullptr);
        mem_FreeAll();
    }

    SCENE* Open(const std::vector<uint8_t>& file)
    {
        // Closes the scene of an earlier call, so a test can open many files in turn. Callers
        // often pass a temporary vector that is gone after the call, so the scene must not depend
        // on the file's bytes later.
        scene_Close(scene);
        scene = scene_Open(file.data(), file.size());
        return scene;
    }

    SCENE* scene = nullptr;
    LogCapture log;
};

// Channels go in the order x, y, z, heading, pitch, bank: six floats, the 24 bytes a key that the
// damage test counts on.
SceneKeyDesc key(float x, float y, float z, float heading = 0, float pitch = 0, float bank = 0)
{
    SceneKeyDesc k;
    const float c[6] = {x, y, z, heading, pitch, bank};
    std::memcpy(k.channels, c, sizeof c);
    return k;
}

// An object on one key, its child on another, an object without keys and a light.
SceneDesc family()
{
    SceneDesc d;
    d.length = 10.0f;
    d.a = 4.0f;
    d.b = 2.0f;
    SceneObjectDesc parent, child, still;
    parent.number = 7;
    parent.motion.keys = {key(1, 2, 3, 90)};
    child.number = 8;
    // The parent is given by its place in d.objects, not by its number, which is 7.
    child.parent = 0;
    child.motion.keys = {key(0, 0, 1)};
    still.number = 9;
    SceneLightDesc light;
    light.value = 0.5f;
    light.number = 3;
    light.motion.keys = {key(0, 10, 0)};
    d.objects = {parent, child, still};
    d.lights = {light};
    return d;
}

void expectVector(const GE_VECTOR& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-6f);
    EXPECT_NEAR(v.y, y, 1e-6f);
    EXPECT_NEAR(v.z, z, 1e-6f);
}

TEST_F(SceneAnimTest, TheMagicIsComparedWholeIgnoringCase)
{
    std::vector<uint8_t> file = scene_Write(family());
    ASSERT_NE(Open(file), nullptr);
    std::vector<uint8_t> lower = file;
    for (size_t i = 0; i < std::strlen(SCENE_MAGIC); ++i)
        lower[i] = uint8_t(std::tolower(lower[i]));
    EXPECT_NE(Open(lower), nullptr);
    // One more character before the terminator, or a shorter text, is another file.
    for (size_t at : {std::strlen(SCENE_MAGIC), std::strlen(SCENE_MAGIC) - 1}) {
        std::vector<uint8_t> other = file;
        // The first pass overwrites the terminator, making the text longer; the second puts a zero
        // over the last character.
        other[at] = at == std::strlen(SCENE_MAGIC) ? 'X' : 0;
        log.clear();
        EXPECT_EQ(Open(other), nullptr) << at;
        EXPECT_TRUE(log.contains("This is not a zq scene, or it is an invalid version"));
    }
}

TEST_F(SceneAnimTest, TimeWrapsByTheLengthAndTheHeaderValuesAreOffered)
{
    ASSERT_NE(Open(scene_Write(family())), nullptr);
    // With a length of 10, -2.5 comes up to 7.5, 23 drops two lengths to 3, and 10 itself gives 0,
    // so the end is never reached.
    const std::pair<float, float> cases[] = {{-2.5f, 7.5f}, {10.0f, 0.0f}, {23.0f, 3.0f}, {4.0f, 4.0f}};
    for (auto [t, expected] : cases) {
        EXPECT_TRUE(scene_SetTime(scene, t));
        EXPECT_FLOAT_EQ(scene_GetTime(scene), expected) << t;
    }
    EXPECT_FLOAT_EQ(scene_GetBOverA(scene), 0.5f);

    SceneDesc still = family();
    // A length of zero pins the time at 0, and a zero divisor gives a ratio of 0 instead of
    // infinity.
    still.length = 0.0f;
    still.a = 0.0f;
    ASSERT_NE(Open(scene_Write(still)), nullptr);
    scene_SetTime(scene, 3.0f);
    EXPECT_EQ(scene_GetTime(scene), 0.0f);
    EXPECT_EQ(scene_GetBOverA(scene), 0.0f);
}

TEST_F(SceneAnimTest, ObjectsFollowTheirKeysAndChildrenRideOnTheirParents)
{
    ASSERT_NE(Open(scene_Write(family())), nullptr);
    EXPECT_EQ(scene_ObjectFirst(scene), 7u);
    // Zero is refused as a handle because the handle walk returns it to mark its end.
    EXPECT_FALSE(scene_ObjectSetHandle(scene, 0));
    EXPECT_TRUE(log.contains("Objects can't have a NULL handle"));
    EXPECT_TRUE(scene_ObjectSetHandle(scene, 0x30001));
    EXPECT_EQ(scene_ObjectNext(scene), 8u);
    EXPECT_TRUE(scene_ObjectSetHandle(scene, 0x30002));
    EXPECT_EQ(scene_ObjectNext(scene), 9u);
    EXPECT_EQ(scene_ObjectNext(scene), 0u);

    EXPECT_EQ(scene_ObjectFirstHandle(scene), 0x30001u);
    const SCENE_OBJECT* parent = scene_ObjectEvaluate(scene);
    ASSERT_NE(parent, nullptr);
    // A heading of 90 degrees turns the x axis onto -z and the z axis onto +x.
    expectVector(parent->transform.xAxis, 0, 0, -1);
    expectVector(parent->transform.yAxis, 0, 1, 0);
    expectVector(parent->transform.zAxis, 1, 0, 0);
    expectVector(parent->transform.position, 1, 2, 3);
    EXPECT_EQ(scene_ObjectNextHandle(scene), 0x30002u);
    const SCENE_OBJECT* child = scene_ObjectEvaluate(scene);
    // The child's offset (0, 0, 1) runs along the parent's z axis, now (1, 0, 0), and is added to
    // (1, 2, 3).
    expectVector(child->transform.position, 2, 2, 3);
    expectVector(child->transform.xAxis, 0, 0, -1);
    // An object without keys keeps the transform it had.
    EXPECT_EQ(scene_ObjectNextHandle(scene), uint32_t(SCENE_NO_HANDLE));
    const SCENE_OBJECT* still = scene_ObjectEvaluate(scene);
    TMAT3 identity;
    tmat3_Identity(&identity);
    EXPECT_EQ(std::memcmp(&still->transform, &identity, sizeof identity), 0);
    EXPECT_EQ(scene_ObjectNextHandle(scene), 0u);
    EXPECT_EQ(scene_ObjectEvaluate(scene), nullptr);

    // The light's number is 3, yet this returns 1, so the number has to be asked for separately.
    ASSERT_EQ(scene_LightFirst(scene), 1u);
    EXPECT_FLOAT_EQ(scene_LightGetValue(scene), 0.5f);
    EXPECT_EQ(scene_LightGetNumber(scene), 3);
    EXPECT_FALSE(scene_LightSetHandle(scene, 0));
    EXPECT_TRUE(log.contains("Lights can't have a NULL handle"));
    expectVector(scene_LightEvaluate(scene)->transform.position, 0, 10, 0);
    EXPECT_EQ(scene_LightNext(scene), 0u);
}

TEST_F(SceneAnimTest, AClosedMotionComesRoundAgain)
{
    ASSERT_NE(Open(scene_SampleScene()), nullptr);
    ASSERT_EQ(scene_ObjectFirst(scene), 1u);
    ASSERT_TRUE(scene_ObjectSetHandle(scene, 1));
    GE_VECTOR at[2];
    for (int i = 0; i < 2; ++i) {
        scene_SetTime(scene, 1.0f + 4.0f * float(i));
        // Puts the cursor back on the object before each evaluation.
        scene_ObjectFirstHandle(scene);
        at[i] = scene_ObjectEvaluate(scene)->transform.position;
    }
    // Fixed coordinates are checked too, since two equal but wrong positions would pass the
    // comparison alone.
    expectVector(at[0], 5, 0, -5);
    expectVector(at[1], at[0].x, at[0].y, at[0].z);
}

TEST_F(SceneAnimTest, DamagedFilesAreRefusedWithAReport)
{
    const std::vector<uint8_t> good = scene_Write(family());
    auto put32 = [](std::vector<uint8_t>& f, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            f[at + i] = uint8_t(v >> (8 * i));
    };
    // The first object sits 4 bytes after the header; the parent's keys are 24 bytes.
    const size_t object0 = SCENE_HEADER_SIZE + 4, object1 = object0 + SCENE_OBJECT_SIZE + 24;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // Offsets count from the start of the file, but the parent links stored in it count from the
    // end of the header. The first record is at 4 there, so a link of 8 lands inside it and
    // matches no record. A key size of 28 disagrees with six channels of 4 bytes.
    const Case cases[] = {
        {"cut inside the header", [](std::vector<uint8_t>& f) { f.resize(300); }},
        {"cut inside the last light", [](std::vector<uint8_t>& f) { f.erase(f.end() - 10, f.end()); }},
        {"object count past the file", [&](std::vector<uint8_t>& f) { put32(f, 176, 40); }},
        {"huge light count", [&](std::vector<uint8_t>& f) { put32(f, 196, 0x7FFFFFFF); }},
        {"object offset not a whole word", [&](std::vector<uint8_t>& f) { put32(f, 180, 6); }},
        {"light offset past the end", [&](std::vector<uint8_t>& f) { put32(f, 200, 0x10000000); }},
        {"key size not matching", [&](std::vector<uint8_t>& f) { put32(f, object0 + 136, 28); }},
        {"five channels", [&](std::vector<uint8_t>& f) { put32(f, object0 + 148, 5); }},
        {"key count past the file", [&](std::vector<uint8_t>& f) { put32(f, object0 + 156, 0x1000000); }},
        {"parent after its child",
         [&](std::vector<uint8_t>& f) { put32(f, object0 + 140, uint32_t(object1 - SCENE_HEADER_SIZE)); }},
        {"parent at no record", [&](std::vector<uint8_t>& f) { put32(f, object1 + 140, 8); }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so only one fault is present at a time.
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        log.clear();
        EXPECT_EQ(Open(bad), nullptr) << c.what;
        EXPECT_TRUE(log.contains("Scene file refused")) << c.what;
    }
    // The undamaged file still opens, so the refusals came from the damage.
    EXPECT_NE(Open(good), nullptr);
}

} // namespace
