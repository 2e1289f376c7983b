// The game sound layer: what the rest of the game calls to make noise. It
// starts and ends audio, mounts the tweak trees of the materials, the cars
// and the track, keeps the four user volume levels and fades between them,
// plays one-shot samples and named tree sounds, and runs the per-frame step
// that drives every car's sound layers, the track's environment and speech
// and the driver's update.
//
// Inputs come from the race set-up (number of cars, viewed car, clock, the
// viewed car's race values), from each car's sound block and from the view
// list the race's cameras give (audio_SetViews).
#pragma once
#include "sound/sounder.h"

#include <cstdint>

extern const char AUDIO_NO_MATERIALS[]; // "Could not get material audiostructs."
extern const char AUDIO_NO_CAR[];       // "Could not get car audiostructs."
extern const char AUDIO_NO_TRACK[];     // "Could not get track audiostructs."

enum : uint32_t {
    AUDIO_VOICES = 10,          // one-shot voices
    AUDIO_MAX_VIEWS = 4,        // camera views a race shows at once
    AUDIO_ENV_SLOTS = 4,        // environment nodes a view plays at once
    AUDIO_LEVEL_ENTRIES = 50,   // of the engine level table
    AUDIO_MATERIAL_NAMES = 62,  // entries of the material table
    AUDIO_VOICE_LIFE_MS = 2500, // a finished voice is reused after this
};

// One camera view as the sound layers see it: whom it follows, how, and
// where its listener stands.
struct AudioView {
    int32_t target;   // grid index of the followed car, -1 none
    uint32_t mode;    // camera mode
    uint32_t subMode; // the mode that mode 6 stands for
    float listener[3];
};

uint32_t audio_Init();
bool audio_Exit();
void audio_StopAll();

// The views of this frame (at most AUDIO_MAX_VIEWS); the race's cameras set
// them before audio_Update. Without any, no per-view step runs.
void audio_SetViews(const AudioView* views, uint32_t count);
// The materials the track shows (bit n for material n; the race load sets
// it). Until set, every material counts as present.
void audio_SetTrackMaterials(uint64_t mask);

bool audio_SampleLoad(uint32_t id);
bool audio_SampleUnload(uint32_t id);

void audio_CarUnassignAll();
bool audio_CarAssign(uint32_t model, int32_t car);
uint32_t audio_LoadCar(uint32_t model);
void audio_UnloadCars();
// code: location << 16 | layout (0 short, 1 long).
uint32_t audio_LoadTrack(uint32_t code);
void audio_UnloadTrack();

void audio_SetCarVolume(float level);
void audio_SetSpeechVolume(float level);
void audio_SetEnvironmentVolume(float level);
void audio_SetMusicVolume(float level);
float audio_GetCarVolume();
float audio_GetSpeechVolume();
float audio_GetEnvironmentVolume();
float audio_GetMusicVolume();
// Level, fade start and target at once: no fade.
void audio_SetCarVolumeInstant(float level);
void audio_SetSpeechVolumeInstant(float level);
void audio_SetEnvironmentVolumeInstant(float level);
// The outputs the fade has reached.
float audio_CarOutput();
float audio_SpeechOutput();
float audio_EnvironmentOutput();
// The music level reaches the CD line through this (the shell's music
// volume); until one is set, through the sound driver's CD line.
void audio_SetMusicHook(void (*apply)(float level));

void audio_Update(float dt, bool withCars);

SoundInstance* audio_PlaySample(uint32_t flags, uint32_t id, float volume, float pitch, const float* position);
SoundInstance* audio_PlayNode(const char* path);
bool audio_SoundIsPlaying(SoundInstance* node);
void audio_SoundStop(SoundInstance* node);
// Stops every one-shot voice playing the sample; 1 when one was playing.
uint32_t audio_SampleStop(uint32_t id);

// A uniform integer in a..b from the module's own generator.
int32_t audio_RandomRange(int32_t a, int32_t b);
void audio_RandomSeed(uint32_t seed);
// The level table's value for the viewed car's place on the track, kept by
// the last race frame (0 after a reset); the scene engine's car tint reads it.
float audio_TrackLevel();
void audio_ResetSpeechState();
