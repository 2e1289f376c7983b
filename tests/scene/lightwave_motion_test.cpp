/*
 * Builds small Lightwave motion files as text, parses them, and checks the resulting record, its
 * evaluation and its projection against values worked out by hand. Keys go through motionText into
 * parse, and eval1 samples the motion that comes back; most malformed input is written out as raw
 * strings. The straight-line mode is a switch outside the motion record, so the fixture resets it
 * after each test. The nine-channel reader at the end fills key records of its own and reports on
 * stderr instead of the captured log.
 */
#include "foundation/memory.h"
#include "scene/lightwave_motion.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct Key {
    std::vector<float> values;
    float frame, linear, tension, continuity, bias;
};

std::string motionText(uint32_t channels, const std::vector<Key>& keys, const char* version = "1")
{
    std::string t =
        "LWMO\n" + std::string(version) + "\n" + std::to_string(channels) + "\n" + std::to_string(keys.size()) + "\n";
    char line[256];
    for (const Key& k : keys) {
        for (size_t c = 0; c < k.values.size(); ++c)
            t += (c ? " " : "") + std::to_string(k.values[c]);
        std::snprintf(line, sizeof line, "\n%g %g %g %g %g\n", k.frame, k.linear, k.tension, k.continuity, k.bias);
        t += line;
    }
    return t;
}

LW_MOTION* parse(const std::string& text) { return lw_MotionParse(text.data(), text.size(), 77, 0.0f); }

// The evaluator fills one float a channel, so the buffer takes its size from the record. The -999
// start value makes a result that was not written stand out.
float eval1(LW_MOTION* m, float t)
{
    std::vector<float> out(m->channelCount, -999.0f);
    lw_MotionEvaluate(m, out.data(), t);
    return out[0];
}

class Motion : public ::testing::Test {
protected:
    LogCapture log;
    void TearDown() override
    {
        // Reset here because a failed ASSERT leaves a test before its own reset runs; later tests
        // would then evaluate in straight lines.
        lw_MotionSetLinear(0);
        mem_FreeAll();
    }
};

TEST_F(Motion, LoaderFillsTheRecord)
{
    LW_MOTION* m =
        parse(motionText(3, {{{1, 2, 3}, 5, 0, 0, 0, 0}, {{4, 5, 6}, 15, 0, 0, 0, 0}, {{7, 8, 9}, 45, 1, 0, 0, 0}}));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->keyCount, 3u);
    EXPECT_EQ(m->channelCount, 3u);
    EXPECT_EQ(m->startTime, 5.0f);
    EXPECT_EQ(m->loopLength, 40.0f);
    EXPECT_EQ(m->flags, uint32_t(LW_MOTION_LOOP));
    EXPECT_EQ(m->cachedKey, 1);
    EXPECT_EQ(m->speed, 1.0f); // 0 stands for 1
    EXPECT_EQ(m->userValue, 77u);
    EXPECT_EQ(m->line, 0u);
    // The result is the key that opens the segment holding the time: 15 already belongs to key 1,
    // and the last key's own frame opens no segment, hence -1.
    EXPECT_EQ(lw_MotionFindKey(m, 5.0f), 0);
    EXPECT_EQ(lw_MotionFindKey(m, 15.0f), 1);
    EXPECT_EQ(lw_MotionFindKey(m, 44.9f), 1);
    EXPECT_EQ(lw_MotionFindKey(m, 45.0f), -1);
    float out[3];
    // Frame 30 is halfway from 15 to 45, so channel 1 gives (5 + 8) / 2 = 6.5 and channel 2 gives
    // 7.5. The linear flag of the key that ends the segment decides its shape.
    lw_MotionEvaluate(m, out, 30.0f); // the last key is linear
    EXPECT_FLOAT_EQ(out[1], 6.5f);
    EXPECT_FLOAT_EQ(m->values[2], 7.5f);
    EXPECT_EQ(m->currentTime, 30.0f);
    lw_MotionFree(m);
    EXPECT_EQ(m, nullptr);
}

TEST_F(Motion, BadFilesAreRefusedWithTheirReason)
{
    const std::vector<Key> one = {{{1, 2}, 0, 0, 0, 0, 0}};
    // The cases fail at successive points of the file: magic word, version, counts, then the
    // numbers on a key's two lines. Two billion keys must be refused by the count itself, and one
    // value too many is as wrong as one too few.
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"LWMX\n1\n2\n1\n1 2\n0 0 0 0 0\n", "This is NOT a Lightwave motion file"},
        {motionText(2, one, "2"), "Illegal Lighwave motion file"},
        {"LWMO\n1\n0\n1\n", "Illegal number of info channels in Lighwave motion file"},
        {"LWMO\n1\n-3\n1\n", "Illegal number of info channels in Lighwave motion file"},
        {"LWMO\n1\n2\n0\n", "Illegal number of controlpoints in Lighwave motion file"},
        {"LWMO\n1\n2\n", "Illegal number of controlpoints in Lighwave motion file"},
        {"LWMO\n1\n9\n2000000000\n", "Illegal number of controlpoints in Lighwave motion file"},
        {"LWMO\n1\n2\n1\n1 2 3\n0 0 0 0 0\n", "Illegal number of info elements in motion data"},
        {"LWMO\n1\n2\n1\n1 2\n0 0 0 0\n", "Illegal number of control elements in motion data"},
    };
    for (const Case& c : cases) {
        log.clear();
        EXPECT_EQ(parse(c.text), nullptr) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << c.text;
    }
    EXPECT_EQ(mem_RootHead(), nullptr); // nothing of a refused file stays

    TempDir dir;
    log.clear();
    EXPECT_EQ(lw_MotionLoad((dir / "none.mot").c_str(), 0, 1.0f), nullptr);
    EXPECT_TRUE(log.contains("Couldn't open file '"));
    dir.write("cam.mot", motionText(2, one));
    LW_MOTION* m = lw_MotionLoad((dir / "cam.mot").c_str(), 3, 2.0f);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->speed, 2.0f);
}

TEST_F(Motion, ExtraKeyLinesAreIgnoredWithAWarningEach)
{
    // The header still announces one key, so the two appended lines are surplus. Warnings go by
    // line, not by key: one surplus key gives two.
    std::string text = motionText(1, {{{4}, 0, 0, 0, 0, 0}}) + "9\n1 0 0 0 0\n";
    LW_MOTION* m = parse(text);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(log.count("Too many control points in Lightwave motion file"), 2);
    EXPECT_EQ(log.count("Warning!"), 2);
    // One key: its values at every time.
    for (float t : {-10.0f, 0.0f, 3.0f, 1e6f})
        EXPECT_EQ(eval1(m, t), 4.0f) << t;
}

TEST_F(Motion, EvenlySpacedKeysOnALineStayOnIt)
{
    // Zero tension, continuity and bias reproduce a straight line through
    // evenly spaced keys, from a first key at frame 0 or elsewhere.
    for (float first : {0.0f, 5.0f}) {
        std::vector<Key> keys;
        for (int i = 0; i < 4; ++i)
            keys.push_back({{float(i) * 10.0f}, first + float(i) * 10.0f, 0, 0, 0, 0});
        LW_MOTION* m = parse(motionText(1, keys));
        ASSERT_NE(m, nullptr);
        // The loader turns looping on; without it the four keys are an open path from first to
        // first + 30.
        m->flags = 0;
        for (float t : {1.0f, 5.0f, 12.5f, 20.0f, 27.0f, 29.9f})
            EXPECT_NEAR(eval1(m, first + t), t, 1e-4f) << "first key " << first << ", t " << t;
        lw_MotionFree(m);
    }
}

TEST_F(Motion, CurvedKeysFollowTheKochanekBartelsFormula)
{
    // Keys 0, 10, 0, 10 at frames 0, 10, 20, 40; halfway between keys 1 and 2.
    LW_MOTION* m = parse(
        motionText(1, {{{0}, 0, 0, 0, 0, 0}, {{10}, 10, 0, 0, 0, 0}, {{0}, 20, 0, 0, 0, 0}, {{10}, 40, 0, 0, 0, 0}}));
    ASSERT_NE(m, nullptr);
    // a = b = c = d = 1; p0 - pp = 10, p1 - p0 = -10, pn - p1 = 10.
    const float outgoing = (10.0f - 10.0f) * (10.0f / 20.0f);
    const float incoming = (10.0f + -10.0f) * (10.0f / 30.0f);
    // Each tangent is the sum of the two neighbouring differences, scaled by this segment's share
    // of the frames: 10 of 20 before, 10 of 30 after. Both sums are zero here, which leaves the
    // midpoint of 10 and 0, so 5.
    const float expected = 0.5f * 10.0f + 0.5f * 0.0f + 0.125f * outgoing - 0.125f * incoming;
    EXPECT_FLOAT_EQ(eval1(m, 15.0f), expected);
    // Tension 1 at both keys: flat tangents, so only the basis blends.
    LW_MOTION* tense = parse(
        motionText(1, {{{0}, 0, 0, 1, 0, 0}, {{10}, 10, 0, 1, 0, 0}, {{0}, 20, 0, 1, 0, 0}, {{10}, 40, 0, 1, 0, 0}}));
    ASSERT_NE(tense, nullptr);
    // Frame 12.5 is a quarter into the segment: the weight is 0.1875 - 0.03125 = 0.15625, so 10
    // falls to 8.4375, where a straight line gives 7.5.
    EXPECT_FLOAT_EQ(eval1(tense, 12.5f), 10.0f * (1.0f - (3 * 0.0625f - 2 * 0.015625f)));
    // The linear switch overrides every key.
    EXPECT_EQ(lw_MotionSetLinear(1), 0u);
    EXPECT_FLOAT_EQ(eval1(tense, 12.5f), 7.5f);
    EXPECT_EQ(lw_MotionSetLinear(0), 1u);
}

TEST_F(Motion, LoopingWrapsTimeIntoTheLoop)
{
    LW_MOTION* m = parse(motionText(1, {{{3}, 10, 0, 0, 0, 0}, {{8}, 20, 1, 0, 0, 0}}));
    ASSERT_NE(m, nullptr);
    const float start = eval1(m, 10.0f);
    // The loop starts at 10 and is 10 long, so frame 20 is the start again and yields the first
    // key, not the last.
    EXPECT_EQ(eval1(m, 20.0f), start); // start + length
    EXPECT_EQ(m->currentTime, 10.0f);
    EXPECT_FLOAT_EQ(eval1(m, 15.0f), 5.5f);
    EXPECT_FLOAT_EQ(eval1(m, 35.0f), 5.5f);
    // Times before the start wrap as well: -25 plus four loops of 10 is 15, halfway between 3 and
    // 8.
    EXPECT_FLOAT_EQ(eval1(m, -25.0f), 5.5f);
    EXPECT_FLOAT_EQ(eval1(m, 1e7f + 5.0f), eval1(m, 15.0f));
}

TEST_F(Motion, DegenerateTimingDividesByNothing)
{
    // All keys on one frame: no loop length; two keys sharing a frame.
    LW_MOTION* flat = parse(motionText(1, {{{1}, 5, 0, 0, 0, 0}, {{2}, 5, 0, 0, 0, 0}}));
    ASSERT_NE(flat, nullptr);
    // Neither this zero length nor the zero distance between the two keys may serve as a divisor,
    // or the result could be NaN.
    EXPECT_EQ(flat->loopLength, 0.0f);
    for (float t : {0.0f, 4.0f, 5.0f, 6.0f})
        EXPECT_FALSE(std::isnan(eval1(flat, t))) << t;
    LW_MOTION* shared = parse(
        motionText(1, {{{1}, 0, 0, 0, 0, 0}, {{2}, 10, 0, 0, 0, 0}, {{3}, 10, 0, 0, 0, 0}, {{4}, 20, 0, 0, 0, 0}}));
    ASSERT_NE(shared, nullptr);
    for (float t : {5.0f, 9.99f, 10.0f, 15.0f})
        EXPECT_FALSE(std::isnan(eval1(shared, t))) << t;
    // A path that never moves has no direction, and asking ends.
    float d[3] = {7, 7, 7};
    LW_MOTION* still = parse(motionText(3, {{{1, 1, 1}, 0, 0, 0, 0, 0}, {{1, 1, 1}, 10, 0, 0, 0, 0}}));
    ASSERT_NE(still, nullptr);
    lw_MotionTangent(still, d, 3.0f);
    EXPECT_EQ(d[0], 0.0f);
    EXPECT_EQ(d[1], 0.0f);
    EXPECT_EQ(d[2], 0.0f);
}

// A square path: (0,0,0), (10,0,0), (10,0,10), (0,0,10) at frames 0, 10, 20, 30,
// and back to the start at 40, all straight.
LW_MOTION* square()
{
    return parse(motionText(3, {{{0, 0, 0}, 0, 1, 0, 0, 0},
                                {{10, 0, 0}, 10, 1, 0, 0, 0},
                                {{10, 0, 10}, 20, 1, 0, 0, 0},
                                {{0, 0, 10}, 30, 1, 0, 0, 0},
                                {{0, 0, 0}, 40, 1, 0, 0, 0}}));
}

TEST_F(Motion, NearestKeyAndProjectionOntoThePath)
{
    LW_MOTION* m = square();
    ASSERT_NE(m, nullptr);
    // The squared distance to key 2 is 1 + 9 + 1 = 11, against 91 to key 3 and 131 to key 1.
    const float near2[3] = {9, 3, 11};
    EXPECT_EQ(lw_MotionNearestKey(m, near2, nullptr), 2);
    int32_t hint = 0;
    EXPECT_EQ(lw_MotionNearestKey(m, near2, &hint), 2); // climbs from key 0
    EXPECT_EQ(hint, 2);
    hint = 99; // not a key: a full search, stored
    EXPECT_EQ(lw_MotionNearestKey(m, near2, &hint), 2);
    EXPECT_EQ(hint, 2);

    float p[3] = {4, 2, -1}; // beside the first side
    lw_MotionProject(m, p, 0.0f, nullptr);
    EXPECT_NEAR(p[0], 4.0f, 1e-4f);
    EXPECT_NEAR(p[1], 0.0f, 1e-4f);
    EXPECT_NEAR(p[2], 0.0f, 1e-4f);
    float q[3] = {12, 0, 6}; // beside the second side
    lw_MotionProject(m, q, 0.0f, nullptr);
    EXPECT_NEAR(q[0], 10.0f, 1e-4f);
    EXPECT_NEAR(q[2], 6.0f, 1e-4f);
    // Key 2 ends the side that starts at key 1, so the cached key is the segment's end, not its
    // start.
    EXPECT_EQ(m->cachedKey, 2);
    // The open form leaves the closing key out.
    float r[3] = {11, 0, 9};
    lw_MotionProjectOpen(m, r, 0.0f, nullptr);
    EXPECT_NEAR(r[0], 10.0f, 1e-4f);
    EXPECT_NEAR(r[2], 9.0f, 1e-4f);
    // The count must stand at five after the call, or later evaluations would lose the closing
    // side.
    EXPECT_EQ(m->keyCount, 5u);
    EXPECT_EQ(lw_MotionSetLinear(0), 0u); // the switch is put back

    float d[3];
    lw_MotionTangent(m, d, 15.0f);
    EXPECT_NEAR(d[0], 0.0f, 1e-5f);
    EXPECT_NEAR(d[2], 1.0f, 1e-5f);
    float h1, h2, h3, h4;
    // h1 and h2 weigh the two end values and add up to 1; h3 and h4 weigh the tangents. At 0.25
    // they are 0.84375, 0.15625, 0.140625 and -0.046875.
    lw_HermiteBasis(0.25f, &h1, &h2, &h3, &h4);
    EXPECT_FLOAT_EQ(h2, 3 * 0.0625f - 2 * 0.015625f);
    EXPECT_FLOAT_EQ(h1, 1.0f - h2);
    EXPECT_FLOAT_EQ(h3, 0.015625f - 2 * 0.0625f + 0.25f);
    EXPECT_FLOAT_EQ(h4, 0.015625f - 0.0625f);
}

TEST_F(Motion, NineChannelReader)
{
    const std::string good = "LWMO\n3\n9\n2\n1 2 3\n4 5 6\n7 8 9\n0 0 0 0 0\n"
                             "-1 -2 -3\n0 90 0\n1 1 1\n30 1 0.5 -0.5 0.25\n";
    LW_SPLINE9 s;
    ASSERT_TRUE(lw_SplineParse(&s, good.data(), good.size()));
    ASSERT_EQ(s.keyCount, 2u);
    EXPECT_EQ(s.keys[0].position[2], 3.0f);
    EXPECT_EQ(s.keys[0].scale[0], 7.0f);
    EXPECT_EQ(s.keys[1].rotation[1], 90.0f);
    EXPECT_EQ(s.keys[1].frame, 30.0f);
    EXPECT_EQ(s.keys[1].bias, 0.25f);
    lw_SplineFree(&s);

    // Taking 12 characters off the good text leaves its last line as "30 1 0.", so continuity and
    // bias are missing. The huge key count is refused as a count, before the short data is blamed.
    struct Case {
        std::string text;
        const char* console;
    } cases[] = {
        {"LWSC\n1\n9\n1\n", "lw_SplineLoad-> Not a LWMO file! \n"},
        {"LWMO\n1\n3\n1\n", "lw_SplineLoad-> Not 9 channels! \n"},
        {good.substr(0, good.size() - 12), "lw_SplineLoad-> Bad key data! \n"},
        {"LWMO\n1\n9\n1\n1 2 3 x 5 6 7 8 9 0 0 0 0 0\n", "lw_SplineLoad-> Bad key data! \n"},
        {"LWMO\n1\n9\n99999999\n1 2 3\n", "lw_SplineLoad-> Bad key count! \n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(lw_SplineParse(&s, c.text.data(), c.text.size())) << c.text;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.console) << c.text;
        // A refused parse must leave no key pointer behind, as s is reused for the next case
        // without being freed.
        EXPECT_EQ(s.keys, nullptr);
    }
    TempDir dir;
    dir.write("path.mot", good);
    ASSERT_EQ(lw_SplineLoad(&s, (dir / "path.mot").c_str()), 1u);
    lw_SplineFree(&s);
    const std::string missing = (dir / "none.mot").string();
    testing::internal::CaptureStderr();
    EXPECT_EQ(lw_SplineLoad(&s, missing.c_str()), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "lw_SplineLoad-> Can't open file: " + missing + "\n");
}

} // namespace
