/*
 * Passes sound requests to the driver behind pSounder and turns its numeric answers into bool,
 * with anything above zero counting as success. One shared state struct holds the listener camera,
 * whether the mixer volumes were saved, and the file buffers owned for the track, the cars and the
 * indexed files. audio_InitPlatform saves the mixer volumes and audio_ExitPlatform restores them,
 * while the per-frame update hands over the listener and engine data. The loaders work out a path
 * and replace the buffer in its slot; the unloaders empty it.
 */
#include "sound/audio_platform.h"

#include "foundation/error_reporter.h"
#include "scene/cameras.h"
#include "shell/file_load.h"
#include "shell/window_handle.h"

#include <cmath>
#include <cstdio>

const char AUDIO_MATERIALS_FILE[] = "data\\audio\\materials\\materials.aut";

namespace {

// Indexed by the upper half of a track code, which counts from 1, so entry 0 is a null filler. The
// range check in audio_TrackFileName has to match this table, or a bad pointer would reach the
// formatting.
const char* const kLocations[] = {nullptr,     "ashvale",  "fernhill",   "glenmoor", "kestrel",
                                  "moorfield", "redstone", "kingsridge", "larkspur"};
const char* const kFiles[AUDIO_FILES] = {"", AUDIO_MATERIALS_FILE, "data\\audio\\audioscripts.bin"};

struct AudioPlatformState {
    bool initiated = false;
    uint32_t camera = 0; // scene camera handle
    void* track = nullptr;
    void* cars[AUDIO_CAR_SLOTS] = {};
    void* files[AUDIO_FILES] = {};
};
AudioPlatformState g_audioPlatform;

bool haveDriver()
{
    if (pSounder)
        return true;
    LOG_ERROR("pSounder == NULL");
    return false;
}

// Frees before loading, so a failed load leaves the slot null and the size 0 instead of keeping
// the old data. Pointers handed out earlier for this slot are dead either way.
void* keep(void** slot, const char* name, uint32_t* size)
{
    file_Free(*slot);
    uint32_t bytes = 0;
    *slot = file_Load(name, &bytes);
    if (size)
        *size = *slot ? bytes : 0;
    return *slot;
}

void drop(void** slot)
{
    file_Free(*slot);
    *slot = nullptr;
}

} // namespace

void audio_SetListenerCamera(uint32_t camera) { g_audioPlatform.camera = camera; }

float audio_DistanceToCamera(const float* point)
{
    TMAT3 m;
    // The 0 returned on failure looks the same as a point exactly at the camera.
    if (!point || !g_audioPlatform.camera || !ge_CameraGetMatrix(g_audioPlatform.camera, &m))
        return 0;
    const float dx = point[0] - m.position.x, dy = point[1] - m.position.y, dz = point[2] - m.position.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool audio_InitPlatform()
{
    if (!pSounder) {
        LOG_ERROR("pSounder == NULL");
        return false;
    }
    sdr_SaveMixerVolumes();
    // Set before the driver starts, so audio_ExitPlatform puts the mixer volumes back even when
    // SoundInit fails.
    g_audioPlatform.initiated = true;
    return pSounder->SoundInit(windows_GetHwnd()) > 0;
}

bool audio_ExitPlatform()
{
    if (!pSounder) {
        LOG_WARNING("Sound system not initiated");
        return true;
    }
    // The flag limits the restore to one per init; SoundExit is called regardless of it.
    if (g_audioPlatform.initiated) {
        sdr_RestoreMixerVolumes();
        g_audioPlatform.initiated = false;
    }
    return pSounder->SoundExit() > 0;
}

bool audio_UpdatePlatform(float dt, float engineLevel, int32_t engineSpeed, const float* enginePosition)
{
    if (!haveDriver())
        return false;
    // Three axis rows followed by the position. These starting values stay in force outside the
    // race view, without a camera, or when its matrix cannot be had.
    float listener[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    TMAT3 m;
    if ((audio_Frame.gameFlags & AUDIO_RACE_VIEW) && g_audioPlatform.camera && ge_CameraGetMatrix(g_audioPlatform.camera, &m)) {
        const GE_VECTOR* rows[4] = {&m.xAxis, &m.yAxis, &m.zAxis, &m.position};
        for (int i = 0; i < 4; ++i) {
            listener[i * 3] = rows[i]->x;
            listener[i * 3 + 1] = rows[i]->y;
            listener[i * 3 + 2] = rows[i]->z;
        }
    }
    return pSounder->Update(listener, dt, engineLevel, engineSpeed, enginePosition) > 0;
}

uint32_t audio_SetMixerVolumes(float level)
{
    sdr_SetWaveVolume(level);
    sdr_SetCDVolume(level);
    return 1;
}

bool audio_SoundCreatePlatform(SoundInstance* sound, uint8_t copies, float minDistance, float maxDistance)
{
    return haveDriver() && pSounder->Create(sound, copies, minDistance, maxDistance) > 0;
}

bool audio_SoundReleasePlatform(SoundInstance* sound) { return haveDriver() && pSounder->Release(sound) > 0; }

bool audio_SoundPlayPlatform(SoundInstance* sound, const float* position)
{
    return haveDriver() && pSounder->Play(sound, position) > 0;
}

bool audio_SoundStopPlatform(SoundInstance* sound) { return haveDriver() && pSounder->Stop(sound) > 0; }

bool audio_SoundIsPlayingPlatform(SoundInstance* sound) { return haveDriver() && pSounder->IsPlaying(sound) > 0; }

bool audio_SoundSetPitchPlatform(SoundInstance* sound, float pitch)
{
    return haveDriver() && pSounder->SetPitch(sound, pitch) > 0;
}

bool audio_SoundSetVolumePlatform(SoundInstance* sound, float volume)
{
    return haveDriver() && pSounder->SetVolume(sound, volume) > 0;
}

bool audio_SoundSetPanPlatform(SoundInstance* sound, float pan)
{
    return haveDriver() && pSounder->SetPan(sound, pan) > 0;
}

const char* audio_TrackFileName(uint32_t trackCode, char* buffer, uint32_t size)
{
    // Code 0x00030001 splits into location 3 and layout 1, which gives "glenmoor" and "long".
    const uint32_t location = trackCode >> 16, layout = trackCode & 0xFFFF;
    if (location < 1 || location > 8) {
        LOG_ERROR("audio_LoadTrackPlatform-> Unknown location.");
        return nullptr;
    }
    if (layout > 1) {
        LOG_ERROR("audio_LoadTrackPlatform-> Unknown track.");
        return nullptr;
    }
    std::snprintf(buffer, size, "data\\location\\%s\\%s\\track.aut", kLocations[location], layout ? "long" : "short");
    return buffer;
}

void* audio_LoadTrackPlatform(uint32_t trackCode, uint32_t* size)
{
    char name[128];
    // A rejected code returns before keep runs, so the track already loaded and *size stay
    // untouched.
    if (!audio_TrackFileName(trackCode, name, sizeof name))
        return nullptr;
    return keep(&g_audioPlatform.track, name, size);
}

uint32_t audio_UnloadTrackPlatform()
{
    drop(&g_audioPlatform.track);
    return 1;
}

void* audio_LoadCarPlatform(uint32_t model, uint32_t slot, uint32_t* size)
{
    if (slot >= AUDIO_CAR_SLOTS)
        return nullptr;
    char name[64];
    // Models count from 0 and folders from 1: model 0 loads car01, model 9 loads car10.
    std::snprintf(name, sizeof name, "data\\car\\car%02u\\car.aut", model + 1);
    return keep(&g_audioPlatform.cars[slot], name, size);
}

uint32_t audio_UnloadCarPlatform(uint32_t slot)
{
    if (slot < AUDIO_CAR_SLOTS)
        drop(&g_audioPlatform.cars[slot]);
    return 1;
}

void* audio_LoadFilePlatform(uint32_t index, uint32_t* size)
{
    if (index >= AUDIO_FILES || !kFiles[index][0])
        return nullptr;
    return keep(&g_audioPlatform.files[index], kFiles[index], size);
}

uint32_t audio_UnloadFilePlatform(uint32_t index)
{
    if (index < AUDIO_FILES)
        drop(&g_audioPlatform.files[index]);
    return 1;
}
