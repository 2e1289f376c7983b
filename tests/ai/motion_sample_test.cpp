/*
 * Checks the reading of a recorded lap at a given distance: finding the segment, blending its two
 * samples and converting each channel's units. Each test builds a small lap, asks for channels by
 * bit mask and compares the values and the returned mask. The sample's index carries over between
 * calls as the place where the next search starts, so some tests reuse one sample on purpose. The
 * last test holds the speed-only function to the same results.
 */
#include "ai/motion_sample.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <vector>

namespace {

// A lap with the given distances; every other channel is a copy of the
// values given, so each conversion can be read off one table.
struct Lap {
    std::vector<float> distance, values;
    // Points into the two vectors above, so a Lap must stay in place and its vectors must not grow
    // while the set is in use.
    AI_MOTION_SET set{};
    Lap(std::vector<float> d, std::vector<float> v, float period, uint32_t mask = (1u << TM_CHANNELS) - 1)
        : distance(std::move(d)), values(std::move(v))
    {
        set.channelMask = mask;
        set.sampleCount = uint32_t(distance.size());
        set.scale = 1.0f;
        set.period = period;
        set.channels[TM_LAP_DISTANCE] = distance.data();
        // Starting at 1 relies on the lap distance being channel 0. Pointers are set even for
        // channels outside the mask, so the mask alone marks a channel as missing.
        for (uint32_t k = 1; k < TM_CHANNELS; ++k)
            set.channels[k] = values.data();
    }
};

TEST(MotionSample, BlendsAndConvertsEachChannel)
{
    // Position 15 is halfway, so the blended value is 54 before conversion; as a speed, 54 km/h
    // becomes 15 m/s.
    Lap lap({10, 20}, {36, 72}, 100.0f);
    AI_MOTION_SAMPLE s{};
    EXPECT_EQ(ai_MotionSample(lap.set, &s, 15.0f, ~0u), (1u << TM_CHANNELS) - 1);
    EXPECT_FLOAT_EQ(s.value[TM_LAP_DISTANCE].f, 15.0f);
    EXPECT_FLOAT_EQ(s.value[TM_RPM].f, 54.0f);
    EXPECT_FLOAT_EQ(s.value[TM_THROTTLE].f, 54.0f * 0.2f);
    EXPECT_FLOAT_EQ(s.value[TM_SPEED].f, 15.0f);
    EXPECT_FLOAT_EQ(s.value[TM_FRONT_BRAKE].f, 0.108f);
    EXPECT_EQ(s.value[TM_GEAR_POS].i, 36); // sample i's own value, not blended
    EXPECT_FLOAT_EQ(s.value[TM_STEER].f, -54.0f * 0.017452778f);
    EXPECT_FLOAT_EQ(s.value[TM_INLINE_ACCEL].f, 54.0f);

    // The front brake's factor above is 0.108 / 54 = 0.002; at that factor 600 would give 1.2, and
    // the result is held at 1.
    Lap brakes({0, 10}, {600, 600}, 100.0f);
    ai_MotionSample(brakes.set, &s, 5.0f, 1u << TM_BACK_BRAKE);
    EXPECT_EQ(s.value[TM_BACK_BRAKE].f, 1.0f);

    Lap steer({0, 10}, {10, 10}, 100.0f);
    ai_MotionSample(steer.set, &s, 5.0f, 1u << TM_STEER);
    EXPECT_EQ(s.value[TM_STEER].f, -0.17452778f);
}

TEST(MotionSample, PositionsWrapIntoTheLapButThePeriodItselfStays)
{
    Lap lap({0, 50, 100}, {0, 5, 10}, 100.0f);
    const struct {
        // The scale is applied before the offset: 10 * 2 + 5 = 25. A distance of -1 marks a case
        // where just the range is checked, since at 1e30 a float cannot resolve a lap of 100.
        float t, offset, scale, distance;
    } cases[] = {
        {100.0f, 0, 1, 100.0f},     {-10.0f, 0, 1, 90.0f}, {230.0f, 0, 1, 30.0f},
        {10.0f, 5.0f, 2.0f, 25.0f}, {1e30f, 0, 1, -1.0f}, // far laps: anywhere in the lap, quickly
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        lap.set.offset = c.offset;
        lap.set.scale = c.scale;
        AI_MOTION_SAMPLE s{};
        ai_MotionSample(lap.set, &s, c.t, 1u << TM_LAP_DISTANCE);
        if (c.distance >= 0.0f)
            EXPECT_FLOAT_EQ(s.value[TM_LAP_DISTANCE].f, c.distance);
        else
            EXPECT_TRUE(s.value[TM_LAP_DISTANCE].f >= 0.0f && s.value[TM_LAP_DISTANCE].f <= 100.0f);
    }
}

TEST(MotionSample, MissingChannelsAreLeftAndTheirBitsClear)
{
    const uint32_t mask = (1u << TM_LAP_DISTANCE) | (1u << TM_RPM);
    Lap lap({0, 10}, {1, 2}, 100.0f, mask);
    AI_MOTION_SAMPLE s{};
    // A marker value: it must still be there after the call, as the lap has no speed channel.
    s.value[TM_SPEED].f = 123.0f;
    EXPECT_EQ(ai_MotionSample(lap.set, &s, 5.0f, (1u << TM_SPEED) | (1u << TM_RPM)), 1u << TM_RPM);
    EXPECT_EQ(s.value[TM_SPEED].f, 123.0f);
}

TEST(MotionSample, OddLapsNeitherHangNorDivideByZero)
{
    AI_MOTION_SAMPLE s{};
    // No period: nothing to wrap into.
    Lap still({0, 10}, {0, 10}, 0.0f);
    ai_MotionSample(still.set, &s, 5.0f, 1u << TM_RPM);
    EXPECT_FLOAT_EQ(s.value[TM_RPM].f, 5.0f);
    // Equal distances: the first of the two samples.
    Lap flat({10, 10, 10}, {1, 2, 3}, 100.0f);
    ai_MotionSample(flat.set, &s, 10.0f, 1u << TM_RPM);
    EXPECT_TRUE(s.value[TM_RPM].f >= 1.0f && s.value[TM_RPM].f <= 3.0f);
    // A cached index past the last sample, and a position past it: the last segment.
    Lap lap({0, 10, 20}, {0, 10, 20}, 100.0f);
    // Position 50 is inside the period of 100 but past the last sample at 20. The index comes back
    // to 1, the last segment, and the value stays at 20 instead of being extended.
    s.index = 1000;
    ai_MotionSample(lap.set, &s, 50.0f, 1u << TM_RPM);
    EXPECT_EQ(s.index, 1u);
    EXPECT_FLOAT_EQ(s.value[TM_RPM].f, 20.0f);
    // Not a number of a position.
    ai_MotionSample(lap.set, &s, std::numeric_limits<float>::infinity(), 1u << TM_RPM);
    // An infinite position reads as the start of the lap, where the value is 0.
    EXPECT_FLOAT_EQ(s.value[TM_RPM].f, 0.0f);
    // One sample, or none.
    Lap one({5}, {7}, 100.0f);
    EXPECT_EQ(ai_MotionSample(one.set, &s, 50.0f, 1u << TM_RPM), 1u << TM_RPM);
    EXPECT_EQ(s.value[TM_RPM].f, 7.0f);
    Lap none({}, {}, 100.0f);
    EXPECT_EQ(ai_MotionSample(none.set, &s, 50.0f, 1u << TM_RPM), 0u);
}

TEST(MotionSample, SearchesFromTheCachedIndexBothWays)
{
    Lap lap({0, 10, 20, 30, 40}, {0, 1, 2, 3, 4}, 40.0f);
    AI_MOTION_SAMPLE s{};
    // The order jumps back and forth, so each search starts from an index on the wrong side or
    // further off.
    for (const float t : {35.0f, 5.0f, 25.0f, 15.0f, 0.0f}) {
        SCOPED_TRACE(t);
        ai_MotionSample(lap.set, &s, t, 1u << TM_RPM);
        EXPECT_FLOAT_EQ(s.value[TM_RPM].f, t / 10.0f);
    }
}

TEST(MotionSample, TheSpeedAloneGivesTheSampleOfTheSpeedChannel)
{
    // Uneven speeds make a wrong segment show up in the result.
    Lap lap({0, 10, 20, 30, 40}, {36, 72, 18, 90, 36}, 40.0f);
    TM_DATA data{};
    data.channelMask = lap.set.channelMask;
    data.sampleCount = lap.set.sampleCount;
    data.lapLength = lap.set.period;
    for (uint32_t k = 0; k < TM_CHANNELS; ++k)
        data.channels[k] = const_cast<float*>(lap.set.channels[k]);
    const float scale = 0.75f;
    // Scaled by 0.75 these positions run from -52.5 to about 97, more than a lap of 40 on either
    // side of the start. The start indices include the last sample and one far past the end.
    for (float t = -70.0f; t < 130.0f; t += 3.7f) {
        for (uint32_t start : {0u, 2u, 4u, 99u}) {
            SCOPED_TRACE(testing::Message() << "t " << t << " from " << start);
            AI_MOTION_SAMPLE s{};
            s.index = start;
            EXPECT_EQ(ai_MotionSample(ai_MotionSet(&data, scale), &s, t, 1u << TM_SPEED), 1u << TM_SPEED);
            uint32_t index = start;
            float speed = -1.0f;
            ASSERT_TRUE(ai_MotionSpeed(&data, scale, t, &index, &speed));
            EXPECT_EQ(index, s.index);
            // Compared as bits, since a float comparison with tolerance would let a different
            // rounding pass.
            EXPECT_EQ(std::bit_cast<uint32_t>(speed), std::bit_cast<uint32_t>(s.value[TM_SPEED].f));
        }
    }
    // No speed channel, or no lap: nothing written.
    uint32_t index = 3;
    float speed = -1.0f;
    data.channelMask &= ~(1u << TM_SPEED);
    EXPECT_FALSE(ai_MotionSpeed(&data, scale, 5.0f, &index, &speed));
    EXPECT_FALSE(ai_MotionSpeed(nullptr, scale, 5.0f, &index, &speed));
    EXPECT_EQ(index, 3u);
    EXPECT_EQ(speed, -1.0f);
}

} // namespace
