#include "ai/racing_line_sample.h"

#include "ai/racing_line.h"
#include "foundation/sim_math.h"

#include <fmt/format.h>

#include <vector>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kRadius = 40.0f, kStraight = 120.0f, kHalfStraight = 60.0f;
constexpr float kArc = kPi * kRadius;
constexpr float kLap = 2.0f * kStraight + 2.0f * kArc;
// The pit lane: fully out between these distances (wrapping round the start
// of the straight), easing in over kPitRamp on either side.
constexpr float kPitOut = 12.0f, kPitFrom = -40.0f, kPitTo = 160.0f, kPitRamp = 30.0f;

std::string format(float v) { return fmt::format("{}", v); }

float smooth(float t) { return t <= 0.0f ? 0.0f : t >= 1.0f ? 1.0f : t * t * (3.0f - 2.0f * t); }

// The pit lane's outward shift at a distance along the lap.
float pitShift(float s)
{
    if (s > kLap / 2.0f)
        s -= kLap; // the lane runs through the start of the straight
    if (s < kPitFrom)
        return kPitOut * smooth((s - (kPitFrom - kPitRamp)) / kPitRamp);
    if (s > kPitTo)
        return kPitOut * smooth(((kPitTo + kPitRamp) - s) / kPitRamp);
    return kPitOut;
}

std::string sampleLine(bool pit)
{
    std::vector<float> keys((AI_SAMPLE_KEYS + 1) * AI_KEY_FLOATS);
    for (uint32_t i = 0; i <= AI_SAMPLE_KEYS; ++i) {
        const uint32_t k = i % AI_SAMPLE_KEYS; // the closing key repeats the first
        const float s = kLap * float(k) / float(AI_SAMPLE_KEYS);
        float* key = &keys[i * AI_KEY_FLOATS];
        ai_SampleOvalPoint(s, pit ? pitShift(s) : 0.0f, key);
        key[3] = float(i);
    }
    return ai_MotionWrite(keys.data(), AI_SAMPLE_KEYS + 1);
}

} // namespace

std::string ai_MotionWrite(const float* keys, uint32_t keyCount)
{
    std::string text = "LWMO\n1\n9\n" + std::to_string(keyCount) + "\n";
    for (uint32_t k = 0; k < keyCount; ++k) {
        const float* key = keys + k * AI_KEY_FLOATS;
        text += format(key[0]) + " " + format(key[1]) + " " + format(key[2]) + " 0 0 0 1 1 1\n";
        text += format(key[3]) + " 0 0 0 0\n";
    }
    return text;
}

void ai_SampleOvalPoint(float s, float outward, float* point)
{
    // Evenly along the centre line, from the start of the straight at x = +40
    // driven towards +z, as the collision map lays its segments.
    float x, z, ox, oz;
    if (s < kStraight) {
        x = kRadius, z = -kHalfStraight + s, ox = 1.0f, oz = 0.0f;
    } else if ((s -= kStraight) < kArc) {
        const float a = s / kRadius;
        ox = sim_Cos(a), oz = sim_Sin(a);
        x = kRadius * ox, z = kHalfStraight + kRadius * oz;
    } else if ((s -= kArc) < kStraight) {
        x = -kRadius, z = kHalfStraight - s, ox = -1.0f, oz = 0.0f;
    } else {
        const float a = kPi + (s - kStraight) / kRadius;
        ox = sim_Cos(a), oz = sim_Sin(a);
        x = kRadius * ox, z = -kHalfStraight + kRadius * oz;
    }
    point[0] = x + outward * ox;
    point[1] = 0.0f;
    point[2] = z + outward * oz;
}

std::string ai_SampleMainMotion() { return sampleLine(false); }
std::string ai_SamplePitMotion() { return sampleLine(true); }
