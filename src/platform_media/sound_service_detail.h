// Inside the platform layer only: what the sound service's device, buffers
// and voices (sound.cpp), its machine's outputs (sound_output.cpp) and its
// positional voices, listener and reverb (sound_3d.cpp) share: the service's
// state, one record the open makes and the close puts back whole, and the
// pieces of a voice.
#pragma once
#include "platform_media/sound.h"
#include "platform_media/sound_detail.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform::sound_service_detail {

// A voice sounds through a pair of sources placed hard left and hard right:
// OpenAL Soft gives a hard-panned source its full level on one side and
// exactly nothing on the other, so the two sides' gains carry the pan.
// A stereo buffer is split into one mono buffer per side for the same reason.
enum : uint32_t { SIDES = 2 };

struct Buffer {
    SoundPcmFormat format;
    uint32_t bytes = 0;
    ALuint al[SIDES] = {0, 0}; // left and right data (the same for mono)
    uint32_t voices = 0;       // voices on it
    bool released = false;
};

struct Voice {
    uint32_t buffer = 0;
    int32_t volume = 0;
    int32_t pan = 0;
    uint32_t frequency = 0;
    bool playing = false; // as last asked; the sources tell when it ended
    bool looping = false;
    // Under a fixed frame time: the buffer's frames played, times 1e9, by
    // the clock's reading playedAt (ns).
    uint64_t played = 0;
    uint64_t playedAt = 0;
    bool hasSources = false;
    ALuint sources[SIDES] = {0, 0};
    // 3-D voices: one source at a place in the world.
    bool positional = false;
    float position[3] = {};
    float velocity[3] = {};
    float minDistance = 1, maxDistance = 1e9f; // units
    uint32_t mode = 0;                         // 1: silent past the maximum

    uint32_t sourceCount() const { return positional ? 1u : uint32_t(SIDES); }
};

// The parts of the effects extension the reverb uses.
struct Efx {
    LPALGENEFFECTS genEffects = nullptr;
    LPALDELETEEFFECTS deleteEffects = nullptr;
    LPALEFFECTI effecti = nullptr;
    LPALEFFECTF effectf = nullptr;
    LPALGENAUXILIARYEFFECTSLOTS genSlots = nullptr;
    LPALDELETEAUXILIARYEFFECTSLOTS deleteSlots = nullptr;
    LPALAUXILIARYEFFECTSLOTI sloti = nullptr;
    LPALAUXILIARYEFFECTSLOTF slotf = nullptr;
    bool loaded() const
    {
        return genEffects && deleteEffects && effecti && effectf && genSlots && deleteSlots && sloti && slotf;
    }
};

struct SoundState {
    bool open = false;
    SoundDeviceKind kind = SoundDeviceKind::Default;
    uint32_t rate = 0;
    sound_detail::Output* output = nullptr; // the device and context, held
    LPALCRENDERSAMPLESSOFT render = nullptr;
    std::map<uint32_t, Buffer> buffers;
    std::map<uint32_t, Voice> voices;
    uint32_t nextId = 1;
    std::vector<std::string> calls;
    SoundOpenOptions options;
    bool mirror = true; // game z is negated for the device
    float listener[3] = {};
    LPALDEFERUPDATESSOFT defer = nullptr;
    LPALPROCESSUPDATESSOFT process = nullptr;
    Efx efx;
    ALuint effect = 0, slot = 0;
};

extern SoundState g_sound;

// The outputs' holders' counts and the sound service's output while the
// music player may share it (the default kind), under the lock: the music
// opens and closes on any thread.
extern std::mutex g_outputsLock;
extern sound_detail::Output* g_offeredOutput;

inline bool usesOpenAl() { return g_sound.open && g_sound.kind != SoundDeviceKind::Recording; }

// A call noted in the recording device's log (no other device keeps one).
void record(const std::string& call);
// The voice or buffer of an id; null when there is none.
Voice* findVoice(uint32_t id);
Buffer* findBuffer(uint32_t id);
// A place or direction of the game's on its way to the device.
void mapped(const float in[3], float out[3]);
// What the voice was last told, handed on to its sources.
void applyVoice(const Voice& v);
// The voice's sources stopped and given back.
void freeSources(Voice& v);
// A stopped voice on a buffer, at full volume, centred, at the buffer's rate.
uint32_t addVoice(uint32_t buffer, Buffer* b, bool positional);

template <typename T>
void loadProc(T* to, const char* name)
{
    *to = reinterpret_cast<T>(alGetProcAddress(name));
}

// The reverb's effect and slot on the current context; false when the
// device cannot send to a slot or the reverb does not load.
bool makeReverb(SoundState& s);

} // namespace platform::sound_service_detail
