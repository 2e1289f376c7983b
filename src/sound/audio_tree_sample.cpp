#include "sound/audio_tree_sample.h"

#include "sound/audio_tree.h"

namespace {

AudioWriteRecord values(uint32_t type, float a, float b, float c, float d, float e)
{
    AudioWriteRecord r{};
    r.typeMask = type;
    r.values[0] = a;
    r.values[1] = b;
    r.values[2] = c;
    r.values[3] = d;
    r.values[4] = e;
    return r;
}

AudioWriteNode leaf(const char* name, uint16_t sample)
{
    AudioWriteNode n;
    n.name = name;
    n.sample = sample;
    return n;
}

// A positional node with its distances.
AudioWriteNode placed(const char* name, uint16_t sample, float minDistance, float maxDistance)
{
    AudioWriteNode n = leaf(name, sample);
    n.flags = SOUND_FLAG_POSITIONAL;
    n.records.push_back(values(AUDIO_PARAM_POSITION, 0, 0, 0, minDistance, maxDistance));
    return n;
}

} // namespace

std::vector<uint8_t> audio_SampleMaterialsTree()
{
    // Rolling sounds outside and inside the car, on every surface of the
    // sample track, each with a sliding variant on asphalt.
    AudioWriteNode outside = leaf("OUTSIDE", 0), inside = leaf("INSIDE", 0);
    uint16_t sample = 1;
    for (AudioWriteNode* side : {&outside, &inside})
        for (const char* surface : {"RASPHALT", "RASPHALTSLIDE", "RGRASS", "RGRAVEL"}) {
            AudioWriteNode n = placed(surface, sample++, 35, 240);
            n.flags |= SOUND_FLAG_LOOP | SOUND_FLAG_FADE_PARAMS;
            n.records.push_back(values(AUDIO_PARAM_FADE, 0.2f, 0.5f, 0.5f, 0.0f, 1.0f));
            side->children.push_back(n);
        }
    // Friction: the asphalt slide follows the sliding speed along three curves.
    AudioWriteNode friction = leaf("FRICTION", 0);
    AudioWriteNode asphalt = placed("RASPHALT", sample++, 35, 240);
    asphalt.flags |= uint32_t(SOUND_FLAG_LOOP) | AUDIO_FLAG_CURVE0 | AUDIO_FLAG_CURVE1 | AUDIO_FLAG_CURVE2;
    for (uint32_t c = 0; c < AUDIO_CURVES; ++c) {
        asphalt.records.push_back(values(AUDIO_PARAM_CURVE_X << c, 0, 5, 10, 20, 40));
        asphalt.records.push_back(values(AUDIO_PARAM_CURVE_Y << c, 0, 0.25f, 0.5f, 0.75f, 1.0f));
    }
    friction.children.push_back(asphalt);
    for (const char* partner : {"RGRASS", "RGRAVEL", "WINVISIBLE", "WCARBODY"})
        friction.children.push_back(placed(partner, sample++, 35, 240));
    // Impacts pick one of their variants; the two sets share a sample.
    AudioWriteNode impulse = leaf("IMPULSE", 0);
    for (const char* partner : {"RASPHALT", "RGRASS", "RGRAVEL", "WINVISIBLE", "WCARBODY"})
        impulse.children.push_back(placed(partner, sample++, 35, 240));
    AudioWriteNode springs = placed("WSPRINGS", 0, 35, 240);
    springs.flags |= 0x10000000u | SOUND_FLAG_NO_DOPPLER;
    AudioWriteRecord first{}, second{};
    first.typeMask = second.typeMask = AUDIO_PARAM_VARIANTS;
    const uint8_t kFirst[] = {18, 19, 20}, kSecond[] = {20, 17};
    std::copy(std::begin(kFirst), std::end(kFirst), first.variants);
    std::copy(std::begin(kSecond), std::end(kSecond), second.variants);
    springs.records.push_back(first);
    springs.records.push_back(second);
    impulse.children.push_back(springs);
    return audio_TreeWrite({outside, inside, friction, impulse});
}
