#include "scene/spline.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

namespace {

// One channel per point, no times or control blocks.
SPLINE_DATA plain(const std::vector<float>& values, uint32_t flags)
{
    SPLINE_DATA s{};
    s.flags = flags;
    s.numInfo = 1;
    s.numPoints = uint32_t(values.size());
    s.info = values.data();
    s.stride = sizeof(float);
    return s;
}

float at(const SPLINE_DATA& s, float t)
{
    float out = -999.0f;
    EXPECT_EQ(spline_Interpolate(&s, &out, t), 1u);
    return out;
}

TEST(Spline, EvaluatesPlainCurves)
{
    const std::vector<float> one = {7}, two = {0, 10}, three = {0, 10, 20}, line = {0, 10, 20, 30};
    struct Case {
        const char* what;
        const std::vector<float>* values;
        uint32_t flags;
        float t;
        float expected;
    } cases[] = {
        {"one point, any parameter", &one, 0, -50.0f, 7.0f},
        {"one point, wrapped", &one, SPLINE_FLAG_WRAP, 123.0f, 7.0f},
        {"two points are straight", &two, 0, 0.25f, 2.5f},
        {"linear flag", &line, SPLINE_FLAG_LINEAR, 1.5f, 15.0f},
        {"below the first knot", &line, 0, -4.0f, 0.0f},
        {"exactly the last knot", &line, 0, 3.0f, 30.0f},
        {"past the last knot: 0.001 before it", &line, SPLINE_FLAG_LINEAR, 9.0f, 30.0f - 0.01f},
        {"closing segment of a closed curve", &three, SPLINE_FLAG_CLOSED, 2.5f, 10.625f},
        {"closed and wrapped, a span below", &three, SPLINE_FLAG_CLOSED | SPLINE_FLAG_WRAP, -0.5f, 10.625f},
        {"closed and wrapped, a span above", &three, SPLINE_FLAG_CLOSED | SPLINE_FLAG_WRAP, 5.5f, 10.625f},
        {"knot time starts its segment", &three, SPLINE_FLAG_CLOSED, 1.0f, 10.0f},
    };
    for (const Case& c : cases) {
        SPLINE_DATA s = plain(*c.values, c.flags);
        EXPECT_NEAR(at(s, c.t), c.expected, 1e-4f) << c.what;
    }
}

TEST(Spline, KnotsOfOpenAndClosedCurves)
{
    const std::vector<float> three = {0, 10, 20};
    SPLINE_DATA open = plain(three, 0);
    SPLINE_DATA closed = plain(three, SPLINE_FLAG_CLOSED);
    SPLINE_DATA selfClosing = plain(three, SPLINE_FLAG_CLOSED | SPLINE_FLAG_NO_CLOSE);
    EXPECT_EQ(spline_KnotCount(&open), 3);
    EXPECT_EQ(spline_KnotCount(&closed), 4);
    EXPECT_EQ(spline_KnotCount(&selfClosing), 3);
    EXPECT_EQ(spline_LastKnot(&closed), 3);
    EXPECT_EQ(spline_KnotTime(&closed, 3), 3.0f);
    EXPECT_EQ(*spline_KnotData(&closed, 3), 0.0f); // the closing knot repeats point 0
    EXPECT_EQ(spline_FindSegment(&closed, 2.0f), 2);
    EXPECT_EQ(spline_FindSegment(&closed, 1.999f), 1);
}

// A guess at the segment only saves the search: any guess, right, wrong or
// past the ends, gives the bits the search gives, on knot times that never
// decrease (repeated ones among them); out of order they are refused.
TEST(Spline, AGuessedSegmentGivesTheSameBits)
{
    // x, y, z, time per point, as the drivers' lines hold them.
    std::vector<float> keys;
    const float times[] = {0, 1, 1, 2.5f, 4, 4, 4, 7, 8, 12};
    for (float t : times)
        for (float v : {t * 3.0f, t * t - 5.0f, 10.0f - t, t})
            keys.push_back(v);
    SPLINE_DATA s{};
    s.flags = SPLINE_FLAG_TIME | SPLINE_FLAG_WRAP | SPLINE_FLAG_CLOSED | SPLINE_FLAG_NO_CLOSE;
    s.numInfo = 3;
    s.numPoints = uint32_t(std::size(times));
    s.info = keys.data();
    s.time = keys.data() + 3;
    s.stride = 4 * sizeof(float);
    ASSERT_TRUE(spline_TimesNeverDecrease(&s));
    // The segment table gives the same bits too, for every guess.
    std::vector<float> table(spline_SegmentTableFloats(&s));
    ASSERT_EQ(table.size(), 4 + (std::size(times) - 1) * (4 + 4 * 4)); // channels padded to four
    spline_SegmentTableFill(&s, table.data());
    // The inline look-up answers where it can, with the same bits again.
    ASSERT_TRUE(spline_TableTakesPoint3(&s, table.data()));
    uint32_t quickAnswers = 0, quickRefusals = 0;
    for (float t = -3.0f; t < 15.0f; t += 0.37f) {
        for (float u : {t, 1.0f, 4.0f, 12.0f, std::nextafter(4.0f, 0.0f)}) {
            float want[3], got[3], tabled[3];
            spline_Interpolate(&s, want, u);
            for (int32_t guess = -1; guess <= int32_t(std::size(times)) + 1; ++guess) {
                spline_InterpolateNear(&s, got, u, guess);
                spline_InterpolateTable(&s, table.data(), tabled, u, guess);
                float quick[3] = {-1.0f, -1.0f, -1.0f};
                const bool answered = spline_TablePoint3(table.data(), spline_LastKnot(&s), quick, u, guess);
                ++(answered ? quickAnswers : quickRefusals);
                for (int c = 0; c < 3; ++c) {
                    EXPECT_EQ(std::bit_cast<uint32_t>(got[c]), std::bit_cast<uint32_t>(want[c]))
                        << "t " << u << ", guess " << guess << ", channel " << c;
                    EXPECT_EQ(std::bit_cast<uint32_t>(tabled[c]), std::bit_cast<uint32_t>(want[c]))
                        << "table: t " << u << ", guess " << guess << ", channel " << c;
                    EXPECT_EQ(std::bit_cast<uint32_t>(quick[c]), std::bit_cast<uint32_t>(answered ? want[c] : -1.0f))
                        << "inline: t " << u << ", guess " << guess << ", channel " << c;
                }
            }
        }
    }
    // Both ways are taken: the near guesses inside the span, and the rest.
    EXPECT_GT(quickAnswers, 100u);
    EXPECT_GT(quickRefusals, 100u);
    // An open curve's end segments have one neighbour only.
    SPLINE_DATA open = s;
    open.flags = SPLINE_FLAG_TIME;
    std::vector<float> openTable(spline_SegmentTableFloats(&open));
    ASSERT_FALSE(openTable.empty());
    spline_SegmentTableFill(&open, openTable.data());
    EXPECT_FALSE(spline_TableTakesPoint3(&open, openTable.data())); // it does not wrap
    for (float u = -1.0f; u < 13.0f; u += 0.29f) {
        float want[3], tabled[3];
        spline_Interpolate(&open, want, u);
        spline_InterpolateTable(&open, openTable.data(), tabled, u, spline_FindSegment(&open, u));
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(std::bit_cast<uint32_t>(tabled[c]), std::bit_cast<uint32_t>(want[c])) << "open: t " << u;
    }
    // No table where the curve is straight, shaped by control blocks, or
    // its times go back.
    for (uint32_t flag : {uint32_t(SPLINE_FLAG_LINEAR), uint32_t(SPLINE_FLAG_CONTROL)}) {
        SPLINE_DATA other = s;
        other.flags |= flag;
        EXPECT_EQ(spline_SegmentTableFloats(&other), 0u) << flag;
    }
    keys[4 * 5 + 3] = 3.0f; // point 5 now before point 4
    EXPECT_FALSE(spline_TimesNeverDecrease(&s));
    EXPECT_EQ(spline_SegmentTableFloats(&s), 0u);
}

TEST(Spline, TheSegmentTableGivesTheSameBitsForAnyStartAndChannelCount)
{
    // Curves that start past zero (the wrap then takes its full course)
    // and with more channels than one group of four blends at once.
    struct Case {
        float start;
        int32_t channels;
    };
    for (const Case c : {Case{0.0f, 1}, Case{0.0f, 5}, Case{0.5f, 3}, Case{-2.25f, 4}, Case{3.0f, 9}}) {
        const float times[] = {0, 1, 1, 2.5f, 4, 4, 4, 7, 8, 12};
        const size_t floats = size_t(c.channels) + 1;
        std::vector<float> keys;
        for (float t : times) {
            for (int32_t k = 0; k < c.channels; ++k)
                keys.push_back(t * float(k + 1) - float(k * k) + 0.25f * t * t);
            keys.push_back(t + c.start);
        }
        SPLINE_DATA s{};
        s.flags = SPLINE_FLAG_TIME | SPLINE_FLAG_WRAP | SPLINE_FLAG_CLOSED | SPLINE_FLAG_NO_CLOSE;
        s.numInfo = c.channels;
        s.numPoints = uint32_t(std::size(times));
        s.info = keys.data();
        s.time = keys.data() + c.channels;
        s.stride = uint32_t(floats * sizeof(float));
        std::vector<float> table(spline_SegmentTableFloats(&s));
        ASSERT_FALSE(table.empty());
        spline_SegmentTableFill(&s, table.data());
        for (float t = -3.0f; t < 17.0f; t += 0.31f) {
            const float u = t + c.start;
            std::vector<float> want(size_t(c.channels)), tabled(size_t(c.channels) + 1, 99.0f);
            spline_Interpolate(&s, want.data(), u);
            spline_InterpolateTable(&s, table.data(), tabled.data(), u, spline_FindSegment(&s, spline_ClampTime(&s, u)));
            for (int32_t k = 0; k < c.channels; ++k)
                EXPECT_EQ(std::bit_cast<uint32_t>(tabled[size_t(k)]), std::bit_cast<uint32_t>(want[size_t(k)]))
                    << "start " << c.start << ", channels " << c.channels << ", t " << u << ", channel " << k;
            EXPECT_EQ(tabled[size_t(c.channels)], 99.0f) << "written past the channels";
        }
    }
}

TEST(Spline, WrappingGivesOneResultPerPeriod)
{
    const std::vector<float> four = {0, 10, 5, 20};
    SPLINE_DATA s = plain(four, SPLINE_FLAG_CLOSED | SPLINE_FLAG_WRAP);
    for (float t : {0.0f, 0.3f, 1.7f, 2.5f, 3.9f}) {
        const float base = at(s, t);
        for (float k : {-3.0f, -1.0f, 1.0f, 2.0f})
            EXPECT_NEAR(at(s, t + 4.0f * k), base, 1e-3f) << t << " + " << k << " periods";
    }
    struct Case {
        float a, p, expected;
    } cases[] = {
        {7.5f, 3.0f, 1.5f}, {-0.5f, 3.0f, 2.5f}, {-3.0f, 3.0f, 0.0f},  {0.0f, 3.0f, 0.0f},
        {5.0f, 0.0f, 0.0f}, {5.0f, -1.0f, 0.0f}, {-1e-9f, 3.0f, 0.0f}, // a hair below 0 does not give p
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(spline_WrapTime(c.a, c.p), c.expected) << c.a << " mod " << c.p;
    // Quotients far past 32 bits stay defined and inside the period.
    for (float a : {3e12f, -3e12f, 1e30f, -1e30f}) {
        const float r = spline_WrapTime(a, 3.0f);
        EXPECT_TRUE(r >= 0.0f && r < 3.0f) << a << " gives " << r;
    }
}

// Points 0, 1, 4, 9 at times 0..3 with control blocks: the middle segment
// shows both tangents.
struct Keyed {
    struct Point {
        float time;
        SPLINE_CONTROL control;
        float value;
    } points[4];
    SPLINE_DATA spline{};

    Keyed()
    {
        const float values[4] = {0, 1, 4, 9};
        for (int i = 0; i < 4; ++i)
            points[i] = {float(i), {0, 0, 0, 0}, values[i]};
        spline.flags = SPLINE_FLAG_TIME | SPLINE_FLAG_CONTROL;
        spline.numInfo = 1;
        spline.numPoints = 4;
        spline.time = &points[0].time;
        spline.control = &points[0].control;
        spline.info = &points[0].value;
        spline.stride = sizeof(Point);
    }
};

TEST(Spline, ControlBlocksShapeTheTangents)
{
    // u = 0.5: h1 = h2 = 0.5, h3 = 0.125, h4 = -0.125; d01 = 1, d12 = 3, d23 = 5.
    Keyed k;
    // Zero tension, continuity and bias: M1 = d01/2 + d12 = 3.5, M2 = (d12 + d23)/2 = 4.
    EXPECT_FLOAT_EQ(at(k.spline, 1.5f), 2.5f + 0.125f * 3.5f - 0.125f * 4.0f);
    SPLINE_DATA without = k.spline;
    without.flags = SPLINE_FLAG_TIME;
    // Without blocks both tangents are Catmull-Rom: M1 = 2, M2 = 4.
    EXPECT_FLOAT_EQ(at(without, 1.5f), 2.5f + 0.125f * 2.0f - 0.125f * 4.0f);
    // The end point's linear flag straightens the segment that ends there.
    k.points[2].control.flags = 1;
    EXPECT_FLOAT_EQ(at(k.spline, 1.5f), 2.5f);
    k.points[2].control.flags = 0;
    // Tension 1 at both ends flattens both tangents.
    k.points[1].control.tension = k.points[2].control.tension = 1.0f;
    EXPECT_FLOAT_EQ(at(k.spline, 1.5f), 2.5f);
    // Two knots on one time give u = 0 rather than a division by zero.
    k.points[2].time = 1.0f;
    EXPECT_EQ(spline_LocalTime(&k.spline, 1, 1.0f), 0.0f);
}

TEST(Spline, CheckNamesWhatIsMissing)
{
    const std::vector<float> two = {0, 1};
    SPLINE_DATA good = plain(two, 0);
    LogCapture log;
    EXPECT_EQ(spline_Check(&good), 1u);
    EXPECT_TRUE(log.lines().empty());
    struct Case {
        void (*spoil)(SPLINE_DATA&);
        const char* message;
    } cases[] = {
        {[](SPLINE_DATA& s) { s.info = nullptr; }, "Spline data info pointer is NULL"},
        {[](SPLINE_DATA& s) { s.numPoints = 0; }, "Must have atleast 1 controlpoint"},
        {[](SPLINE_DATA& s) { s.numInfo = 0; }, "Must have atleast 1 info channel"},
        {[](SPLINE_DATA& s) { s.flags |= SPLINE_FLAG_TIME; }, "Spline data time pointer is NULL"},
        {[](SPLINE_DATA& s) { s.flags |= SPLINE_FLAG_CONTROL; }, "Spline data control pointer is NULL"},
    };
    for (const Case& c : cases) {
        SPLINE_DATA s = good;
        c.spoil(s);
        log.clear();
        EXPECT_EQ(spline_Check(&s), 0u) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << c.message;
        EXPECT_TRUE(log.contains("Error!!"));
    }
    log.clear();
    EXPECT_EQ(spline_Check(nullptr), 0u);
    EXPECT_TRUE(log.contains("NULL pointer passed to function"));
}

} // namespace
