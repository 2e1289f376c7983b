// The sound manager: the thin layer through which the game sound layer
// reaches the current driver. Each forwarder checks that a driver exists
// ("pSounder == NULL" otherwise) and answers true when the driver's
// operation succeeded. It brackets the driver's life with the save and
// restore of the mixer lines, gives the driver the listener every frame and
// loads the audio tweak files (tracks, cars, materials) as whole files.
#pragma once
#include "sound/sounder.h"

#include <cstdint>

extern const char AUDIO_MATERIALS_FILE[]; // "data\audio\materials\materials.aut"

enum : uint32_t {
    AUDIO_FILE_MATERIALS = 1,
    AUDIO_FILE_SCRIPTS = 2,
    AUDIO_FILES = 3,
    AUDIO_CAR_SLOTS = 19,
};

// The scene camera whose matrix is the listener while the race view is
// active, and from which distances to the camera are measured: the handle
// of the race's first camera record, 0 for none (the listener then stands
// at the origin looking along +z).
void audio_SetListenerCamera(uint32_t camera);
// Distance from that camera to a point (world units); 0 for null or
// without a camera.
float audio_DistanceToCamera(const float* point);

bool audio_InitPlatform();
bool audio_ExitPlatform();
bool audio_UpdatePlatform(float dt, float engineLevel, int32_t engineSpeed, const float* enginePosition);
uint32_t audio_SetMixerVolumes(float level);

bool audio_SoundCreatePlatform(SoundInstance* sound, uint8_t copies, float minDistance, float maxDistance);
bool audio_SoundReleasePlatform(SoundInstance* sound);
bool audio_SoundPlayPlatform(SoundInstance* sound, const float* position);
bool audio_SoundStopPlatform(SoundInstance* sound);
bool audio_SoundIsPlayingPlatform(SoundInstance* sound);
bool audio_SoundSetPitchPlatform(SoundInstance* sound, float pitch);
bool audio_SoundSetVolumePlatform(SoundInstance* sound, float volume);
bool audio_SoundSetPanPlatform(SoundInstance* sound, float pan);

// The track file's name for a code (location << 16 | layout 0 short, 1
// long): "data\location\glenmoor\long\track.aut"; null (reported) for an
// unknown location or layout.
const char* audio_TrackFileName(uint32_t trackCode, char* buffer, uint32_t size);
// Each loader keeps the buffer (freeing an older one) and returns it, or
// null; its size goes to *size when given.
void* audio_LoadTrackPlatform(uint32_t trackCode, uint32_t* size = nullptr);
uint32_t audio_UnloadTrackPlatform();
void* audio_LoadCarPlatform(uint32_t model, uint32_t slot, uint32_t* size = nullptr);
uint32_t audio_UnloadCarPlatform(uint32_t slot);
void* audio_LoadFilePlatform(uint32_t index, uint32_t* size = nullptr);
uint32_t audio_UnloadFilePlatform(uint32_t index);
