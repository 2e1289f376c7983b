/*
 * Lists the sound drivers, creates the chosen one and sets the wave and CD line volumes.
 * sdr_EnumDrivers gives each driver found its place in the list as an id, and sdr_Create compares
 * its argument with those ids, so it needs an enumeration first. The created object is reached
 * through pSounder until sdr_Destroy. Volumes pass through one function that sets a line and hands
 * back its former level, on which saving and restoring are built.
 */
#include "sound/sounder.h"

#include "foundation/error_reporter.h"
#include "foundation/strings.h"
#include "shell/main_alloc.h"
#include "sound/sounder_ds.h"
#include "sound/sounder_ds3d.h"

#include <algorithm>
#include <cstring>

const char SDR_NAME_EAX[] = "Creative Labs EAX";
const char SDR_NAME_A3D2[] = "Aureal 3D 2.0";
const char SDR_NAME_A3D1[] = "Aureal 3D 1.2";
const char SDR_NAME_DS3D[] = "Direct Sound 3D";
const char SDR_NAME_DS[] = "Direct Sound";
const char SDR_NAME_NOSOUND[] = "No Sound";

SOUNDER* pSounder = nullptr;
// The place of each driver in the last list, or -1 when it is not in it.
int32_t sdr_IdEAX = -1, sdr_IdA3D2 = -1, sdr_IdA3D1 = -1, sdr_IdDS3D = -1, sdr_IdDS = -1, sdr_IdNoSound = -1;
AudioFrameState audio_Frame;

namespace {

enum : uint32_t { LIST_SIZE = 128 };

struct SounderState {
    // The names one after another, each with its ending zero. All six take 84 bytes, so the zeroed
    // rest closes the list with an empty name.
    char list[LIST_SIZE] = {};
    SdrProbeFn probe = nullptr;
    platform::SoundDeviceKind outputKind = platform::SoundDeviceKind::Default;
    uint32_t savedWave = 0; // percent
    uint32_t savedCd = 0;
};
SounderState g_sounder;

} // namespace

// Declared noexcept so that a null from main_New makes the new expression give null without
// running the constructor; the null test in sdr_Create depends on it.
void* SOUNDER::operator new(size_t size) noexcept { return main_New(size); }

void SOUNDER::operator delete(void* block) { main_Delete(block); }

// The base class is itself the "No Sound" driver: each call does nothing and reports 1, so callers
// need no special case. IsPlaying also answers 1.
int32_t SOUNDER::SoundInit(void*) { return 1; }
int32_t SOUNDER::SoundExit() { return 1; }
int32_t SOUNDER::Update(const float*, float, float, int32_t, const float*) { return 1; }
int32_t SOUNDER::Load(void*) { return 1; }
int32_t SOUNDER::Duplicate(void*, void*) { return 1; }
int32_t SOUNDER::Create(SoundInstance*, uint8_t, float, float) { return 1; }
int32_t SOUNDER::Release(SoundInstance*) { return 1; }
int32_t SOUNDER::Play(SoundInstance*, const float*) { return 1; }
int32_t SOUNDER::Stop(SoundInstance*) { return 1; }
int32_t SOUNDER::IsPlaying(SoundInstance*) { return 1; }
int32_t SOUNDER::SetVolume(SoundInstance*, float) { return 1; }
int32_t SOUNDER::SetPitch(SoundInstance*, float) { return 1; }
int32_t SOUNDER::SetPan(SoundInstance*, float) { return 1; }

void sdr_SetProbe(SdrProbeFn probe) { g_sounder.probe = probe; }

bool sdr_IsDriverName(const char* name)
{
    if (!name)
        return false;
    for (const char* known : {SDR_NAME_EAX, SDR_NAME_A3D2, SDR_NAME_A3D1, SDR_NAME_DS3D, SDR_NAME_DS, SDR_NAME_NOSOUND})
        if (str_EqualNoCase(name, known))
            return true;
    return false;
}

uint32_t sdr_EnumDrivers(const char** list, uint32_t probe)
{
    // Ids of an earlier enumeration must not survive, or a driver no longer listed could still be
    // created.
    sdr_IdEAX = sdr_IdA3D2 = sdr_IdA3D1 = sdr_IdDS3D = sdr_IdDS = sdr_IdNoSound = -1;
    std::memset(g_sounder.list, 0, sizeof g_sounder.list);
    size_t used = 0;
    int32_t next = 0;
    // Ids follow the order of the calls: with only Direct Sound found, it gets 0 and "No Sound"
    // gets 1. With probe 0, "No Sound" alone is listed, as 0.
    auto append = [&](const char* name, int32_t* id) {
        const size_t n = std::strlen(name) + 1;
        std::memcpy(g_sounder.list + used, name, n);
        used += n;
        *id = next++;
    };
    if (probe && (g_sounder.probe ? g_sounder.probe() : sdr_ProbeDS()))
        append(SDR_NAME_DS, &sdr_IdDS);
    // A machine without a sound device has none of the 3-D ones either.
    if (sdr_IdDS >= 0) {
        if (sdr_ProbeDS3D())
            append(SDR_NAME_DS3D, &sdr_IdDS3D);
        if (sdr_ProbeA12())
            append(SDR_NAME_A3D1, &sdr_IdA3D1);
        if (sdr_ProbeA20())
            append(SDR_NAME_A3D2, &sdr_IdA3D2);
        if (sdr_ProbeEAX())
            append(SDR_NAME_EAX, &sdr_IdEAX);
    }
    append(SDR_NAME_NOSOUND, &sdr_IdNoSound);
    if (list)
        *list = g_sounder.list;
    return 1;
}

uint32_t sdr_Create(int32_t id)
{
    // Must come before the comparisons: drivers not listed have the id -1, and a -1 passed in
    // would match one of them.
    if (id < 0)
        return 0;
    SOUNDER* driver = nullptr;
    if (id == sdr_IdDS)
        driver = new SOUNDER_DS;
    else if (id == sdr_IdDS3D)
        driver = new SOUNDER_DS3D;
    else if (id == sdr_IdA3D1)
        driver = new SOUNDER_A12;
    else if (id == sdr_IdA3D2)
        driver = new SOUNDER_A20;
    else if (id == sdr_IdEAX)
        driver = new SOUNDER_EAX;
    else if (id == sdr_IdNoSound)
        driver = new SOUNDER;
    else
        return 0;
    if (!driver) {
        LOG_ERROR("Could not allocate memory!");
        return 0;
    }
    pSounder = driver;
    return 1;
}

void sdr_Destroy()
{
    delete pSounder;
    pSounder = nullptr;
}

void sdr_SetOutputKind(platform::SoundDeviceKind kind) { g_sounder.outputKind = kind; }
platform::SoundDeviceKind sdr_GetOutputKind() { return g_sounder.outputKind; }

// Rounds up to undo the truncation made when a level is set. With a maximum of 65535, 50 percent
// is stored as 32767, which is 49.99 percent and reads back as 50. The product is taken in 64 bits
// so that it can't overflow, and a maximum of 0 gives 0.
uint32_t mixer_Percent(uint32_t value, uint32_t maximum)
{
    if (maximum == 0)
        return 0;
    const uint64_t scaled = uint64_t(value) * 100u;
    return uint32_t(scaled / maximum + (scaled % maximum ? 1 : 0));
}

bool mixer_SetLineVolume(uint32_t componentType, uint32_t percent, uint32_t* previous)
{
    percent = std::min<uint32_t>(percent, 100);
    platform::SoundLine line;
    if (componentType == MIXER_LINE_WAVE)
        line = platform::SoundLine::Wave;
    else if (componentType == MIXER_LINE_CD)
        line = platform::SoundLine::Cd;
    else
        return false;
    // The call returns the level the line had before, which is the only way used here to read one.
    const uint32_t old = platform::sound_SetLineLevel(line, platform::SOUND_LINE_MAX * percent / 100u);
    if (previous)
        *previous = mixer_Percent(old, platform::SOUND_LINE_MAX);
    return true;
}

void sdr_SaveMixerVolumes()
{
    // Reading a level means setting one, so each line goes to 0 for a moment and then back to the
    // percentage just read. A line that could not be set keeps its earlier saved value.
    uint32_t ignored = 0;
    if (mixer_SetLineVolume(MIXER_LINE_WAVE, 0, &g_sounder.savedWave))
        mixer_SetLineVolume(MIXER_LINE_WAVE, g_sounder.savedWave, &ignored);
    if (mixer_SetLineVolume(MIXER_LINE_CD, 0, &g_sounder.savedCd))
        mixer_SetLineVolume(MIXER_LINE_CD, g_sounder.savedCd, &ignored);
}

// Needs sdr_SaveMixerVolumes first: the saved values start at 0, and restoring those would silence
// both lines.
void sdr_RestoreMixerVolumes()
{
    uint32_t ignored = 0;
    mixer_SetLineVolume(MIXER_LINE_WAVE, g_sounder.savedWave, &ignored);
    mixer_SetLineVolume(MIXER_LINE_CD, g_sounder.savedCd, &ignored);
}

float sdr_GetSavedWaveVolume() { return float(g_sounder.savedWave) * 0.01f; }
float sdr_GetSavedCDVolume() { return float(g_sounder.savedCd) * 0.01f; }

namespace {

float setLine(uint32_t type, float volume)
{
    uint32_t previous = 0;
    const float percent = volume * 100.0f;
    // Limited before the conversion, as a negative or too large float has no defined unsigned
    // value. A volume of 0.5 sets 50 percent, -1 sets 0 and 3 sets 100.
    mixer_SetLineVolume(type, percent > 0.0f ? uint32_t(std::min(percent, 100.0f)) : 0u, &previous);
    // The former volume as a fraction, so it can be passed back in to undo the change.
    return float(previous) * 0.01f;
}

} // namespace

float sdr_SetWaveVolume(float volume) { return setLine(MIXER_LINE_WAVE, volume); }
float sdr_SetCDVolume(float volume) { return setLine(MIXER_LINE_CD, volume); }
