/*
 * Writes racing lines as motion text. The sample builder sets evenly spaced keys round the oval,
 * with the pit lane's sideways offset where asked, and passes them to the writer, which puts out a
 * four-line header and two lines a key.
 */
#include "ai/racing_line_sample.h"

#include "ai/racing_line.h"
#include "scene/sample_oval.h"

#include <fmt/format.h>

#include <vector>

namespace {

std::string format(float v) { return fmt::format("{}", v); }

std::string sampleLine(bool pit)
{
    const float lap = oval_LapLength();
    std::vector<float> keys((AI_SAMPLE_KEYS + 1) * AI_KEY_FLOATS);
    for (uint32_t i = 0; i <= AI_SAMPLE_KEYS; ++i) {
        const uint32_t k = i % AI_SAMPLE_KEYS; // the closing key repeats the first
        const float s = lap * float(k) / float(AI_SAMPLE_KEYS);
        float* key = &keys[i * AI_KEY_FLOATS];
        oval_Point(s, pit ? oval_PitLine(s) : 0.0f, key);
        // The frame counts on to 100 at the closing key, which so shares key 0's point but not its
        // time.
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

std::string ai_SampleMainMotion() { return sampleLine(false); }
std::string ai_SamplePitMotion() { return sampleLine(true); }
