/*
 * Gives voices a place in the world and feeds the device its listener and its one reverb. The
 * setters here check their arguments, keep voice settings and the listener's position in the
 * shared g_sound state and log the call through record; applyVoice or direct OpenAL calls then
 * carry the values to the device. Voice vectors are stored in the game's coordinates, and the
 * listener's are passed through mapped just before OpenAL gets them. Settings made between
 * sound_DeferUpdates and sound_CommitUpdates land together.
 */
#include "platform_media/sound.h"

#include "platform_media/sound_service_detail.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace platform {

using namespace sound_service_detail;

namespace sound_service_detail {

// Looks up the effect functions, then makes one reverb effect and one slot holding it. On failure
// both ids end as 0, so a nonzero slot is what the other functions take as "there is a reverb".
// The AL calls act on the current context, so the output's context has to be current here.
bool makeReverb(SoundState& s)
{
    ALCdevice* device = s.output->device;
    if (!alcIsExtensionPresent(device, "ALC_EXT_EFX"))
        return false;
    ALCint sends = 0;
    alcGetIntegerv(device, ALC_MAX_AUXILIARY_SENDS, 1, &sends);
    if (sends < 1)
        return false;
    Efx& e = s.efx;
    loadProc(&e.genEffects, "alGenEffects");
    loadProc(&e.deleteEffects, "alDeleteEffects");
    loadProc(&e.effecti, "alEffecti");
    loadProc(&e.effectf, "alEffectf");
    loadProc(&e.genSlots, "alGenAuxiliaryEffectSlots");
    loadProc(&e.deleteSlots, "alDeleteAuxiliaryEffectSlots");
    loadProc(&e.sloti, "alAuxiliaryEffectSloti");
    loadProc(&e.slotf, "alAuxiliaryEffectSlotf");
    if (!e.loaded())
        return false;
    // Clears any error left by earlier calls; AL keeps the first one until it is read, and the
    // check below must see only this block's.
    alGetError();
    e.genEffects(1, &s.effect);
    e.effecti(s.effect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
    e.genSlots(1, &s.slot);
    // The slot starts silent; sound_SetReverb raises the gain.
    e.slotf(s.slot, AL_EFFECTSLOT_GAIN, 0.0f);
    e.sloti(s.slot, AL_EFFECTSLOT_EFFECT, ALint(s.effect));
    if (alGetError() != AL_NO_ERROR) {
        if (s.slot)
            e.deleteSlots(1, &s.slot);
        if (s.effect)
            e.deleteEffects(1, &s.effect);
        s.slot = s.effect = 0;
        return false;
    }
    return true;
}

} // namespace sound_service_detail

bool sound_ReverbAvailable()
{
    // A recording device has no slot, so the option it was opened with is the answer.
    if (g_sound.open && g_sound.kind == SoundDeviceKind::Recording)
        return g_sound.options.reverb;
    return usesOpenAl() && g_sound.slot;
}

uint32_t sound_CreateVoice3D(uint32_t buffer)
{
    Buffer* b = findBuffer(buffer);
    // A released buffer may still hold data for its old voices, but it takes no new ones.
    if (!b || b->released)
        return 0;
    const uint32_t id = addVoice(buffer, b, true);
    record("voice3d " + std::to_string(id) + " on " + std::to_string(buffer));
    return id;
}

bool sound_IsVoice3D(uint32_t voice)
{
    const Voice* v = findVoice(voice);
    return v && v->positional;
}

bool sound_SetVoice3D(uint32_t voice, bool positional)
{
    Voice* v = findVoice(voice);
    if (!v)
        return false;
    // The voice gives up its sources and counts as stopped, so it needs a new sound_Play; its
    // position, velocity and distances are left as they were.
    freeSources(*v);
    v->playing = false;
    v->positional = positional;
    record(std::string(positional ? "voice3d " : "voice2d ") + std::to_string(voice));
    return true;
}

namespace {

std::string vectorText(const float v[3])
{
    // Room to spare: a float in %g takes at most 12 characters (-1.17549e-38), so three with two
    // spaces need 39 bytes with the terminator.
    char text[96];
    std::snprintf(text, sizeof text, "%g %g %g", double(v[0]), double(v[1]), double(v[2]));
    return text;
}

// The member pointer picks which vector of the voice is written, so position and velocity share
// the same checks, log form and update.
bool setVector3D(uint32_t voice, const char* what, float (Voice::*field)[3], const float value[3])
{
    Voice* v = findVoice(voice);
    if (!v || !v->positional || !value)
        return false;
    std::memcpy(v->*field, value, sizeof(float) * 3);
    record(std::string(what) + " " + std::to_string(voice) + " " + vectorText(value));
    applyVoice(*v);
    return true;
}

} // namespace

bool sound_SetPosition3D(uint32_t voice, const float position[3])
{
    return setVector3D(voice, "position", &Voice::position, position);
}

bool sound_SetVelocity3D(uint32_t voice, const float velocity[3])
{
    return setVector3D(voice, "velocity", &Voice::velocity, velocity);
}

bool sound_SetDistances3D(uint32_t voice, float minimum, float maximum, uint32_t mode)
{
    Voice* v = findVoice(voice);
    // The comparisons are negated so that a NaN, which fails each of them, is refused too. Equal
    // distances pass.
    if (!v || !v->positional || !(minimum > 0) || !(maximum >= minimum) || mode > 1)
        return false;
    v->minDistance = minimum;
    v->maxDistance = maximum;
    v->mode = mode;
    char text[96];
    std::snprintf(text, sizeof text, "distances %u %g %g %u", voice, double(minimum), double(maximum), mode);
    record(text);
    applyVoice(*v);
    return true;
}

bool sound_SetListener(const float position[3], const float velocity[3], const float forward[3], const float up[3])
{
    if (!g_sound.open || !position || !velocity || !forward || !up)
        return false;
    // Only the position is kept; velocity and orientation go straight to the device.
    std::memcpy(g_sound.listener, position, sizeof g_sound.listener);
    record("listener " + vectorText(position) + " / " + vectorText(velocity) + " / " + vectorText(forward) + " / " +
           vectorText(up));
    if (usesOpenAl()) {
        // AL_ORIENTATION takes six floats, forward first and then up.
        float p[3], v[3], orientation[6];
        mapped(position, p);
        mapped(velocity, v);
        mapped(forward, orientation);
        mapped(up, orientation + 3);
        alListenerfv(AL_POSITION, p);
        alListenerfv(AL_VELOCITY, v);
        alListenerfv(AL_ORIENTATION, orientation);
    }
    return true;
}

// Changes only later mappings: what the device already holds stays until it is set again.
void sound_SetMirrorZ(bool mirror) { g_sound.mirror = mirror; }

void sound_DeferUpdates()
{
    if (usesOpenAl() && g_sound.defer)
        g_sound.defer();
}

bool sound_CommitUpdates()
{
    if (!g_sound.open)
        return false;
    record("commit");
    if (usesOpenAl()) {
        // Voices silent past their maximum follow the listener.
        for (auto& [id, v] : g_sound.voices)
            if (v.positional && v.mode == 1)
                applyVoice(v);
        if (g_sound.process)
            g_sound.process();
    }
    return true;
}

// Reads back without undoing the mapping: with z mirrored, a listener set at (1, 2, 3) is returned
// as (1, 2, -3).
bool sound_GetDeviceListener(float position[3], float forward[3], float up[3])
{
    if (!usesOpenAl() || !position || !forward || !up)
        return false;
    float orientation[6] = {};
    alGetListenerfv(AL_POSITION, position);
    alGetListenerfv(AL_ORIENTATION, orientation);
    std::memcpy(forward, orientation, sizeof(float) * 3);
    std::memcpy(up, orientation + 3, sizeof(float) * 3);
    return true;
}

bool sound_SetReverb(float volume, float decaySeconds, float damping)
{
    char text[96];
    std::snprintf(text, sizeof text, "reverb %g %g %g", double(volume), double(decaySeconds), double(damping));
    record(text);
    if (g_sound.open && g_sound.kind == SoundDeviceKind::Recording)
        return g_sound.options.reverb;
    if (!usesOpenAl() || !g_sound.slot)
        return false;
    const Efx& e = g_sound.efx;
    e.effectf(g_sound.effect, AL_REVERB_DECAY_TIME,
              std::clamp(decaySeconds, AL_REVERB_MIN_DECAY_TIME, AL_REVERB_MAX_DECAY_TIME));
    // Damping shortens the highs' decay against the lows'.
    e.effectf(g_sound.effect, AL_REVERB_DECAY_HFRATIO,
              std::clamp(1.0f - damping, AL_REVERB_MIN_DECAY_HFRATIO, AL_REVERB_MAX_DECAY_HFRATIO));
    // A slot copies the effect's parameters when it is attached, so without attaching it again the
    // new values would not be heard.
    e.sloti(g_sound.slot, AL_EFFECTSLOT_EFFECT, ALint(g_sound.effect));
    e.slotf(g_sound.slot, AL_EFFECTSLOT_GAIN, std::clamp(volume, 0.0f, 1.0f));
    return true;
}

} // namespace platform
