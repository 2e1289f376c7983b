/*
 * Makes the sounds for the two packages from sine tones, so that a file can be told by its pitch.
 * Member names come from the sample name table; waves go out as 16-bit mono and speech ids as
 * ADPCM. The materials tree is built from nested nodes, each copied into its parent once complete,
 * and then written as one image.
 */
#include "sound/sound_samples.h"

#include "sound/audio_platform.h"
#include "sound/audio_tree.h"
#include "sound/samples.h"
#include "sound/sounder_ds.h"

#include <cmath>
#include <set>
#include <string>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int16_t kHalfScale = 16384;
constexpr double kSampleSeconds = 0.2;
constexpr double kLoopHz[2] = {100.0, 150.0}; // left, right engine loop

std::vector<uint8_t> toneWave(uint32_t id)
{
    // 0.2 s at 22050 Hz is 4410 frames.
    const uint32_t frames = uint32_t(kSampleSeconds * double(SOUND_SAMPLE_RATE));
    std::vector<int16_t> pcm = sound_Tone(sound_SampleToneHz(id), frames, SOUND_SAMPLE_RATE, kHalfScale);
    return wave_Write16(pcm.data(), frames, 1, SOUND_SAMPLE_RATE);
}

std::vector<uint8_t> speech(uint32_t id)
{
    // 2205 frames, an odd count, so the encoder repeats the last sample and returns 1103 bytes.
    const uint32_t frames = uint32_t(kSampleSeconds * double(SPEECH_RATE));
    std::vector<int16_t> pcm = sound_Tone(sound_SampleToneHz(id), frames, SPEECH_RATE, kHalfScale);
    return adpcm_Encode(pcm.data(), frames);
}

// The meaning of the five numbers depends on the type, so they must be given in that type's order.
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

// The phase is computed from the frame number rather than added up, so long tones do not drift.
// The first frame is always 0.
std::vector<int16_t> sound_Tone(double hz, uint32_t frames, uint32_t rate, int16_t amplitude)
{
    std::vector<int16_t> pcm(frames);
    for (uint32_t i = 0; i < frames; ++i)
        pcm[i] = int16_t(std::lround(amplitude * std::sin(kTwoPi * hz * double(i) / double(rate))));
    return pcm;
}

double sound_SampleToneHz(uint32_t id) { return 50.0 + 5.0 * double(id); }

std::vector<uint8_t> sound_MaterialsTree()
{
    // Rolling sounds outside and inside the car, on every surface of the
    // sample track, each with a sliding variant on asphalt.
    AudioWriteNode outside = leaf("OUTSIDE", 0), inside = leaf("INSIDE", 0);
    // Counted up by each node in turn, so the order of the loops fixes the numbers: outside 1..4,
    // inside 5..8, friction 9..13, impacts 14..18. Adding a surface shifts all that follow, while
    // the spring variants below are fixed numbers.
    uint16_t sample = 1;
    for (AudioWriteNode* side : {&outside, &inside})
        for (const char* surface : {"RASPHALT", "RASPHALTSLIDE", "RGRASS", "RGRAVEL"}) {
            AudioWriteNode n = placed(surface, sample++, 35, 240);
            n.flags |= SOUND_FLAG_LOOP | SOUND_FLAG_FADE_PARAMS;
            n.records.push_back(values(AUDIO_PARAM_FADE, 0.2f, 0.5f, 0.5f, 0.0f, 1.0f));
            // The node is copied here, so its flags and records must be complete by now.
            side->children.push_back(n);
        }
    // Friction: the asphalt slide follows the sliding speed along three curves.
    AudioWriteNode friction = leaf("FRICTION", 0);
    AudioWriteNode asphalt = placed("RASPHALT", sample++, 35, 240);
    asphalt.flags |= uint32_t(SOUND_FLAG_LOOP) | AUDIO_FLAG_CURVE0 | AUDIO_FLAG_CURVE1 | AUDIO_FLAG_CURVE2;
    // Each curve is a pair of records whose type bits are the first curve's shifted by c. The
    // points pair up by position: 10 on the X side goes with 0.5 on the Y side.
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
    // The node's own sample is 0; its samples are named by the two variant records, 18, 19, 20 and
    // 20, 17.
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

void sound_AddSampleMembers(std::vector<PackageMember>& main, std::vector<PackageMember>& language)
{
    // Every sample below the language's ids that the folder can play; two
    // menu files serve two ids each, and sound at the first one's tone.
    std::set<std::string> named;
    // The lowest id sets the tone of a shared file: "menu\3.wav" belongs to ids 203 and 223 and
    // sounds at 50 + 5 x 203 = 1065 Hz.
    for (uint32_t id = 1; id < SAMPLE_FIRST_LANGUAGE_ID; ++id) {
        const char* name = sample_FileName(id);
        // Ids 1..10 are the five samples of cars 1 and 2; the other cars' ids are left out.
        if ((id <= 10 || id >= 136) && name && name[0] && named.insert(name).second)
            main.push_back({name, toneWave(id)});
    }
    const uint32_t loopFrames = SOUND_SAMPLE_RATE; // 1 s
    // One second holds exactly 100 or 150 cycles, so the end of a loop meets its start without a
    // jump.
    for (uint32_t side = 0; side < 2; ++side) {
        std::vector<int16_t> pcm = sound_Tone(kLoopHz[side], loopFrames, SOUND_SAMPLE_RATE, kHalfScale);
        main.push_back(
            {side ? DS_ENGINE_RIGHT : DS_ENGINE_LEFT, wave_Write16(pcm.data(), loopFrames, 1, SOUND_SAMPLE_RATE)});
    }
    main.push_back({AUDIO_MATERIALS_FILE, sound_MaterialsTree()});
    // No set of used names is needed here, as no two ids from 231 on share a file. Ids without a
    // name, such as 285..299, are skipped.
    for (uint32_t id = SAMPLE_FIRST_LANGUAGE_ID; id <= SOUND_MAX_SAMPLE_ID; ++id) {
        const char* name = sample_FileName(id);
        if (name && name[0])
            language.push_back({name, id >= SAMPLE_FIRST_SPEECH_ID ? speech(id) : toneWave(id)});
    }
}
