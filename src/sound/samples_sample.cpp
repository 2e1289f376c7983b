#include "sound/samples_sample.h"

#include "physics/car_sample.h"

#include "sound/audio_tree_sample.h"
#include "sound/audio_platform.h"
#include "sound/samples.h"
#include "sound/sounder_ds.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int16_t kHalfScale = 16384;
constexpr double kSampleSeconds = 0.2;
constexpr double kLoopHz[2] = {100.0, 150.0}; // left, right engine loop

std::vector<uint8_t> toneWave(uint32_t id)
{
    const uint32_t frames = uint32_t(kSampleSeconds * double(SAMPLE_FOLDER_RATE));
    std::vector<int16_t> pcm = sample_Tone(sample_ToneHz(id), frames, SAMPLE_FOLDER_RATE, kHalfScale);
    return wave_Write16(pcm.data(), frames, 1, SAMPLE_FOLDER_RATE);
}

std::vector<uint8_t> speech(uint32_t id)
{
    const uint32_t frames = uint32_t(kSampleSeconds * double(SPEECH_RATE));
    std::vector<int16_t> pcm = sample_Tone(sample_ToneHz(id), frames, SPEECH_RATE, kHalfScale);
    return adpcm_Encode(pcm.data(), frames);
}

} // namespace

std::vector<int16_t> sample_Tone(double hz, uint32_t frames, uint32_t rate, int16_t amplitude)
{
    std::vector<int16_t> pcm(frames);
    for (uint32_t i = 0; i < frames; ++i)
        pcm[i] = int16_t(std::lround(amplitude * std::sin(kTwoPi * hz * double(i) / double(rate))));
    return pcm;
}

double sample_ToneHz(uint32_t id) { return 50.0 + 5.0 * double(id); }

void sample_AddSampleMembers(std::vector<PackageMember>& main, std::vector<PackageMember>& language)
{
    // Every sample below the language's ids that the folder can play; two
    // menu files serve two ids each, and sound at the first one's tone.
    std::set<std::string> named;
    for (uint32_t id = 1; id < SAMPLE_FIRST_LANGUAGE_ID; ++id) {
        const char* name = sample_FileName(id);
        if (name && name[0] && named.insert(name).second)
            main.push_back({name, toneWave(id)});
    }
    const uint32_t loopFrames = SAMPLE_FOLDER_RATE; // 1 s
    for (uint32_t side = 0; side < 2; ++side) {
        std::vector<int16_t> pcm = sample_Tone(kLoopHz[side], loopFrames, SAMPLE_FOLDER_RATE, kHalfScale);
        main.push_back(
            {side ? DS_ENGINE_RIGHT : DS_ENGINE_LEFT, wave_Write16(pcm.data(), loopFrames, 1, SAMPLE_FOLDER_RATE)});
    }
    main.push_back({AUDIO_MATERIALS_FILE, audio_SampleMaterialsTree()});
    // A tree for every sample car. The sample names give 25 cars five samples
    // each; the cars past those play the samples of the car 25 before them.
    for (uint32_t car = 1; car <= CARDATA_SAMPLE_COUNT; ++car) {
        char name[64];
        std::snprintf(name, sizeof name, "data\\car\\car%02u\\car.aut", car);
        const uint32_t sampleCar = (car - 1) % SAMPLE_CAR_SETS;
        main.push_back({name, audio_SampleCarTree(uint16_t(sampleCar * SAMPLE_CAR_SAMPLES + 1))});
    }
    for (uint32_t layout = 0; layout < 2; ++layout) {
        char name[64];
        audio_TrackFileName(0x10000u | layout, name, sizeof name);
        main.push_back({name, audio_SampleTrackTree(layout == 1)});
    }
    // Of the commentary bank, the files the subject tables name (samples up
    // to 72, played as file n + 1); the bank's other files would only grow
    // the folder.
    const uint32_t lastId = SAMPLE_FIRST_COMMENTARY_ID - 1 + SAMPLE_FOLDER_COMMENTARY_FILES;
    for (uint32_t id = SAMPLE_FIRST_LANGUAGE_ID; id <= lastId; ++id) {
        const char* name = sample_FileName(id);
        if (name && name[0])
            language.push_back({name, id >= SAMPLE_FIRST_SPEECH_ID ? speech(id) : toneWave(id)});
    }
}
