// The plain back end, listed as "Direct Sound": every sample plays through
// 2-D voices of the sound service, and the back end works out distance,
// left/right pan, rear and below attenuation and the Doppler shift itself,
// once a frame, from the listener and each sound's position. It also plays
// the viewed car's engine as a fixed stereo pair of loops ("data\audio\L.wav"
// left, "data\audio\R.wav" right) whose rate follows the engine speed and
// whose loudness ducks every positional sound.
#pragma once
#include "sound/samples.h"
#include "sound/sounder.h"

// One output voice of a sample; a chain of them per sample id.
struct DsSampleRecord {
    uint32_t flags; // DS_REC_*
    float volume;   // 0..1, clamped to 1 at each update
    float pitch;    // rate factor
    float pan;      // -1..+1
    char fileName[SAMPLE_NAME_SIZE];
    SoundInstance* instance; // bound instance, or null
    SampleFormat format;
    uint32_t voice;        // sound-service voice, 0 none
    const float* position; // live position given to Play, or null
    float previous[3];     // source position at the last update; 0,0,0 not yet known
    float minDistance;     // world units
    float maxDistance;     // world units (not used here)
    DsSampleRecord* next;
};

enum : uint32_t {
    DS_REC_START = 0x01,
    DS_REC_LOOP = 0x02,
    DS_REC_POSITIONAL = 0x04,
    DS_REC_NO_DOPPLER = 0x10,
};

extern const char DS_ENGINE_LEFT[];  // "data\audio\L.wav"
extern const char DS_ENGINE_RIGHT[]; // "data\audio\R.wav"

// True when the default output opens (or, with another output kind chosen for
// tests, at once).
bool sdr_ProbeDS();

class SOUNDER_DS : public SOUNDER {
public:
    int32_t SoundInit(void* window) override;
    int32_t SoundExit() override;
    int32_t Update(const float* listener, float dt, float engineLevel, int32_t engineSpeed,
                   const float* enginePosition) override;
    int32_t Load(void* record) override;
    int32_t Duplicate(void* record, void* source) override;
    int32_t Create(SoundInstance* sound, uint8_t copies, float minDistance, float maxDistance) override;
    int32_t Release(SoundInstance* sound) override;
    int32_t Play(SoundInstance* sound, const float* position) override;
    int32_t Stop(SoundInstance* sound) override;
    int32_t IsPlaying(SoundInstance* sound) override;
    int32_t SetVolume(SoundInstance* sound, float volume) override;
    int32_t SetPitch(SoundInstance* sound, float pitch) override;
    int32_t SetPan(SoundInstance* sound, float pan) override;
};

// Conversions into the service's units.
int32_t ds_VolumeFromGain(float gain);                       // 1/100 dB, -10000..0
int32_t ds_PanFromValue(float pan);                          // -10000..10000
uint32_t ds_Frequency(float factor, uint32_t samplesPerSec); // Hz, 100..100000
