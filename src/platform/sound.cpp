/*
 * Plays PCM sounds through OpenAL under plain numeric ids. A buffer holds the samples, and a voice
 * plays one buffer with its own volume, pan, rate and loop flag. Both live in one State that
 * sound_Open fills and sound_Close empties; in between, buffers are made first and voices on them.
 * Setters change a Voice's fields and applyVoice carries them to its sources, which it holds from
 * play until it is stopped, deleted or seen to have ended. A Recording device plays nothing and
 * logs the requests as text instead.
 */
#include "platform/sound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

namespace platform {

namespace {

// A voice sounds through a pair of sources placed hard left and hard right:
// OpenAL Soft gives a hard-panned source its full level on one side and
// exactly nothing on the other, so the two sides' gains carry the pan.
// A stereo buffer is split into one mono buffer per side for the same reason.
enum : uint32_t { SIDES = 2 };

// PCM data shared by voices. It goes once it has been released and its last voice is gone,
// whichever comes second; sound_Close frees it regardless.
struct Buffer {
    SoundPcmFormat format;
    uint32_t bytes = 0;
    ALuint al[SIDES] = {0, 0}; // left and right data (the same for mono)
    uint32_t voices = 0;       // voices on it
    bool released = false;
};

// The fields are the truth and the sources a copy: values set while the voice holds no sources
// wait here until sound_Play applies them.
struct Voice {
    uint32_t buffer = 0;
    int32_t volume = 0;
    int32_t pan = 0;
    uint32_t frequency = 0;
    bool playing = false; // as last asked; the sources tell when it ended
    bool looping = false;
    bool hasSources = false;
    ALuint sources[SIDES] = {0, 0};
};

struct State {
    bool open = false;
    SoundDeviceKind kind = SoundDeviceKind::Default;
    uint32_t rate = 0;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;
    std::map<uint32_t, Buffer> buffers;
    std::map<uint32_t, Voice> voices;
    // Buffers and voices draw from one counter, so a buffer's id is not also a voice's, and
    // starting at 1 leaves 0 to mean failure.
    uint32_t nextId = 1;
    std::vector<std::string> calls;
};

// Has no lock, so the functions that use it must not run on two threads at once; the lines below
// are atomic and may be read from another.
State g_state;
// The mixer lines outlive any device, as the machine's mixer does; the
// music player's thread reads the CD line.
std::atomic<uint32_t> g_lines[2] = {SOUND_LINE_MAX, SOUND_LINE_MAX};

bool usesOpenAl() { return g_state.open && g_state.kind != SoundDeviceKind::Recording; }

void record(const std::string& call)
{
    if (g_state.open && g_state.kind == SoundDeviceKind::Recording)
        g_state.calls.push_back(call);
}

Voice* findVoice(uint32_t id)
{
    auto it = g_state.voices.find(id);
    return it == g_state.voices.end() ? nullptr : &it->second;
}

Buffer* findBuffer(uint32_t id)
{
    auto it = g_state.buffers.find(id);
    return it == g_state.buffers.end() ? nullptr : &it->second;
}

void applyWaveLine()
{
    if (usesOpenAl())
        alListenerf(AL_GAIN, float(g_lines[0]) / float(SOUND_LINE_MAX));
}

void sideGains(const Voice& v, float gains[SIDES])
{
    const float volume = sound_VolumeGain(v.volume);
    // A positive pan turns the left side down, a negative one the right.
    gains[0] = volume * (v.pan > 0 ? sound_VolumeGain(-v.pan) : 1.0f);
    gains[1] = volume * (v.pan < 0 ? sound_VolumeGain(v.pan) : 1.0f);
}

void applyVoice(const Voice& v)
{
    if (!usesOpenAl() || !v.hasSources)
        return;
    const Buffer* b = findBuffer(v.buffer);
    float gains[SIDES];
    sideGains(v, gains);
    // OpenAL takes a ratio, not a rate: 44100 asked of a 22050 buffer gives pitch 2, an octave up.
    const float pitch = b && b->format.samplesPerSec ? float(v.frequency) / float(b->format.samplesPerSec) : 1.0f;
    for (uint32_t side = 0; side < SIDES; ++side) {
        alSourcef(v.sources[side], AL_GAIN, gains[side]);
        alSourcef(v.sources[side], AL_PITCH, pitch);
        alSourcei(v.sources[side], AL_LOOPING, v.looping ? AL_TRUE : AL_FALSE);
    }
}

void freeSources(Voice& v)
{
    if (!v.hasSources)
        return;
    // Stopped and detached before deletion, since OpenAL refuses to delete a buffer that a source
    // still holds.
    alSourceStopv(SIDES, v.sources);
    for (ALuint& s : v.sources)
        alSourcei(s, AL_BUFFER, 0);
    alDeleteSources(SIDES, v.sources);
    v.sources[0] = v.sources[1] = 0;
    v.hasSources = false;
}

// A one-shot voice whose sources have run out has ended: its sources go back.
void refresh(Voice& v)
{
    if (!usesOpenAl() || !v.hasSources)
        return;
    // The left source speaks for both, as they start together with equal length, pitch and
    // looping. Any state but playing counts as ended, so this must not run between acquiring
    // sources and starting them.
    ALint state = AL_STOPPED;
    alGetSourcei(v.sources[0], AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) {
        v.playing = false;
        freeSources(v);
    }
}

bool acquireSources(Voice& v)
{
    if (v.hasSources)
        return true;
    const Buffer* b = findBuffer(v.buffer);
    if (!b)
        return false;
    alGetError();
    alGenSources(SIDES, v.sources);
    if (alGetError() != AL_NO_ERROR) {
        // Sources of ended voices may still be held: hand them back and retry.
        for (auto& [id, other] : g_state.voices)
            refresh(other);
        alGenSources(SIDES, v.sources);
        if (alGetError() != AL_NO_ERROR)
            return false;
    }
    // Positions are relative to the listener and the rolloff is 0, so they choose a side without
    // weakening the sound.
    static const float kSide[SIDES] = {-1.0f, 1.0f};
    for (uint32_t side = 0; side < SIDES; ++side) {
        ALuint s = v.sources[side];
        alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(s, AL_POSITION, kSide[side], 0.0f, 0.0f);
        alSourcef(s, AL_ROLLOFF_FACTOR, 0.0f);
        alSourcei(s, AL_BUFFER, ALint(b->al[side]));
    }
    v.hasSources = true;
    return true;
}

void freeBuffer(uint32_t id)
{
    Buffer* b = findBuffer(id);
    if (!b)
        return;
    if (usesOpenAl()) {
        // A mono buffer has the same name in both slots and must be deleted once.
        if (b->al[1] && b->al[1] != b->al[0])
            alDeleteBuffers(1, &b->al[1]);
        alDeleteBuffers(1, &b->al[0]);
    }
    g_state.buffers.erase(id);
}

// One channel of interleaved PCM as mono bytes.
std::vector<uint8_t> channel(const uint8_t* pcm, uint32_t bytes, uint32_t bytesPerSample, uint32_t which)
{
    // A frame is one left and one right sample. In 16-bit data it is 4 bytes, so 8 bytes of PCM
    // with `which` 1 give bytes 2, 3, 6 and 7.
    const uint32_t frame = bytesPerSample * 2;
    std::vector<uint8_t> out;
    out.reserve(bytes / 2);
    for (uint32_t i = 0; i + frame <= bytes; i += frame)
        out.insert(out.end(), pcm + i + which * bytesPerSample, pcm + i + (which + 1) * bytesPerSample);
    return out;
}

// A stopped voice on a buffer, at full volume, centred, at the buffer's rate.
uint32_t addVoice(uint32_t buffer, Buffer* b)
{
    Voice v;
    v.buffer = buffer;
    v.frequency = b->format.samplesPerSec;
    ++b->voices;
    const uint32_t id = g_state.nextId++;
    g_state.voices[id] = v;
    return id;
}

// Sets one of a voice's values and hands it on to its sources.
template <typename T>
uint32_t setVoice(uint32_t voice, const char* what, T Voice::*field, T value)
{
    Voice* v = findVoice(voice);
    if (!v)
        return 0;
    v->*field = value;
    record(std::string(what) + " " + std::to_string(voice) + " " + std::to_string(value));
    applyVoice(*v);
    return 1;
}

} // namespace

// Volume counts hundredths of a decibel, so -2000 is -20 dB and gives 10^-1 = 0.1. The floor gives
// exact silence instead of the small gain the formula would leave, and values above 0 do not
// amplify.
float sound_VolumeGain(int32_t volume)
{
    if (volume <= SOUND_VOLUME_MIN)
        return 0.0f;
    if (volume >= 0)
        return 1.0f;
    return float(std::pow(10.0, double(volume) / 2000.0));
}

uint32_t sound_ProbeDefault()
{
    if (g_state.open && g_state.kind == SoundDeviceKind::Default)
        return 1;
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device)
        return 0;
    alcCloseDevice(device);
    return 1;
}

// Refuses a second open, since overwriting g_state would lose the running device. The new state is
// built aside in `fresh`, so a failed open leaves g_state as it was.
uint32_t sound_Open(SoundDeviceKind kind, uint32_t outputRate)
{
    if (g_state.open || outputRate == 0)
        return 0;
    State fresh;
    fresh.kind = kind;
    fresh.rate = outputRate;
    if (kind != SoundDeviceKind::Recording) {
        std::vector<ALCint> attributes = {ALC_FREQUENCY, ALCint(outputRate)};
        if (kind == SoundDeviceKind::Loopback) {
            if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
                return 0;
            auto open =
                reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
            fresh.render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
            if (!open || !fresh.render)
                return 0;
            fresh.device = open(nullptr);
            // A loopback device has no hardware to take a format from, so it is told one: stereo
            // floats, as sound_Render hands out. HRTF is off because it would feed each side into
            // both ears and undo the hard panning.
            attributes.insert(attributes.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                                 ALC_FLOAT_SOFT, ALC_HRTF_SOFT, ALC_FALSE});
        } else {
            fresh.device = alcOpenDevice(nullptr);
        }
        if (!fresh.device)
            return 0;
        attributes.push_back(0);
        fresh.context = alcCreateContext(fresh.device, attributes.data());
        if (!fresh.context || !alcMakeContextCurrent(fresh.context)) {
            if (fresh.context)
                alcDestroyContext(fresh.context);
            alcCloseDevice(fresh.device);
            return 0;
        }
        // Distance and direction are the drivers' business: the sources of a
        // voice only say which side they feed.
        alDistanceModel(AL_NONE);
    }
    fresh.open = true;
    g_state = std::move(fresh);
    // Has to follow the move, as applyWaveLine looks at g_state. A level set while closed takes
    // effect here.
    applyWaveLine();
    return 1;
}

// Takes things down from user to used: sources, buffers, context, device. The call log goes too,
// so sound_Calls has to be read before.
void sound_Close()
{
    if (!g_state.open)
        return;
    if (usesOpenAl()) {
        for (auto& [id, v] : g_state.voices)
            freeSources(v);
        for (auto& [id, b] : g_state.buffers) {
            if (b.al[1] && b.al[1] != b.al[0])
                alDeleteBuffers(1, &b.al[1]);
            alDeleteBuffers(1, &b.al[0]);
        }
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(g_state.context);
        alcCloseDevice(g_state.device);
    }
    g_state = State{};
}

uint32_t sound_IsOpen() { return g_state.open ? 1 : 0; }
// While closed this answers Default, the kind of a blank State, so ask sound_IsOpen as well.
SoundDeviceKind sound_Kind() { return g_state.kind; }
uint32_t sound_OutputRate() { return g_state.open ? g_state.rate : 0; }

uint32_t sound_CreateBuffer(const void* pcm, uint32_t bytes, const SoundPcmFormat& format)
{
    if (!g_state.open || (!pcm && bytes) || (format.channels != 1 && format.channels != 2) ||
        (format.bits != 8 && format.bits != 16) || format.samplesPerSec == 0)
        return 0;
    const uint32_t bytesPerSample = format.bits / 8u;
    // Only whole frames are taken: 16-bit stereo has 4-byte frames, so 10 bytes are refused.
    if (bytes % (bytesPerSample * format.channels))
        return 0;
    Buffer b;
    b.format = format;
    b.bytes = bytes;
    if (usesOpenAl()) {
        const ALenum mono = format.bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
        const auto* bytesIn = static_cast<const uint8_t*>(pcm);
        alGetError();
        if (format.channels == 1) {
            alGenBuffers(1, &b.al[0]);
            alBufferData(b.al[0], mono, pcm, ALsizei(bytes), ALsizei(format.samplesPerSec));
            b.al[1] = b.al[0];
        } else {
            alGenBuffers(SIDES, b.al);
            for (uint32_t side = 0; side < SIDES; ++side) {
                std::vector<uint8_t> data = channel(bytesIn, bytes, bytesPerSample, side);
                alBufferData(b.al[side], mono, data.data(), ALsizei(data.size()), ALsizei(format.samplesPerSec));
            }
        }
        // One check covers every call since the alGetError above, because OpenAL keeps an error
        // until it is asked for. Mono made one name, stereo two.
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(ALsizei(format.channels == 1 ? 1u : uint32_t(SIDES)), b.al);
            return 0;
        }
    }
    const uint32_t id = g_state.nextId++;
    g_state.buffers[id] = b;
    record("buffer " + std::to_string(id) + " " + std::to_string(bytes) + " bytes " + std::to_string(format.channels) +
           "x" + std::to_string(format.bits) + " " + std::to_string(format.samplesPerSec));
    return id;
}

// The id stops serving sound_CreateVoice at once, but the data stays while voices are on it; the
// last sound_DeleteVoice then frees it.
void sound_ReleaseBuffer(uint32_t buffer)
{
    Buffer* b = findBuffer(buffer);
    if (!b)
        return;
    record("release buffer " + std::to_string(buffer));
    b->released = true;
    if (b->voices == 0)
        freeBuffer(buffer);
}

uint32_t sound_BufferCount() { return uint32_t(g_state.buffers.size()); }

uint32_t sound_CreateVoice(uint32_t buffer)
{
    Buffer* b = findBuffer(buffer);
    if (!b || b->released)
        return 0;
    const uint32_t id = addVoice(buffer, b);
    record("voice " + std::to_string(id) + " on " + std::to_string(buffer));
    return id;
}

uint32_t sound_DuplicateVoice(uint32_t voice)
{
    Voice* v = findVoice(voice);
    Buffer* b = v ? findBuffer(v->buffer) : nullptr;
    if (!b)
        return 0;
    // A released buffer still serves the voices of the sample it holds.
    const uint32_t id = addVoice(v->buffer, b);
    record("duplicate " + std::to_string(voice) + " as " + std::to_string(id));
    return id;
}

void sound_DeleteVoice(uint32_t voice)
{
    Voice* v = findVoice(voice);
    if (!v)
        return;
    record("delete voice " + std::to_string(voice));
    freeSources(*v);
    // Copied out because erasing the voice leaves `v` dangling.
    const uint32_t buffer = v->buffer;
    g_state.voices.erase(voice);
    Buffer* b = findBuffer(buffer);
    if (b && --b->voices == 0 && b->released)
        freeBuffer(buffer);
}

uint32_t sound_VoiceCount() { return uint32_t(g_state.voices.size()); }

uint32_t sound_SetVolume(uint32_t voice, int32_t volume)
{
    return setVoice(voice, "volume", &Voice::volume, std::clamp<int32_t>(volume, SOUND_VOLUME_MIN, SOUND_VOLUME_MAX));
}

uint32_t sound_SetPan(uint32_t voice, int32_t pan)
{
    return setVoice(voice, "pan", &Voice::pan, std::clamp<int32_t>(pan, SOUND_PAN_LEFT, SOUND_PAN_RIGHT));
}

uint32_t sound_SetFrequency(uint32_t voice, uint32_t frequency)
{
    return setVoice(voice, "frequency", &Voice::frequency,
                    std::clamp<uint32_t>(frequency, SOUND_FREQUENCY_MIN, SOUND_FREQUENCY_MAX));
}

// Playing a voice that still sounds does not restart it; only the loop flag changes, so a looping
// voice can be told to finish its current round. One that ended or was stopped starts from the
// beginning.
uint32_t sound_Play(uint32_t voice, uint32_t loop)
{
    Voice* v = findVoice(voice);
    if (!v)
        return 0;
    // Comes before `playing` is read, so that a one-shot that has run out is started again and not
    // taken as still sounding.
    refresh(*v);
    const bool wasPlaying = v->playing;
    v->looping = loop != 0;
    if (usesOpenAl()) {
        if (!acquireSources(*v))
            return 0;
        applyVoice(*v);
        // Both sides start in the same mixing step.
        if (!wasPlaying)
            alSourcePlayv(SIDES, v->sources);
    }
    v->playing = true;
    record(std::string(wasPlaying ? "loop " : "play ") + std::to_string(voice) + (loop ? " loop" : " once"));
    return 1;
}

// Gives the sources back instead of pausing them, so the next play starts at the beginning.
// Stopping a silent voice succeeds too.
uint32_t sound_Stop(uint32_t voice)
{
    Voice* v = findVoice(voice);
    if (!v)
        return 0;
    freeSources(*v);
    v->playing = false;
    record("stop " + std::to_string(voice));
    return 1;
}

// The result says whether the voice exists; whether it sounds is in `status`. With a Recording
// device a one-shot does not end by itself and reports playing until it is stopped.
uint32_t sound_GetStatus(uint32_t voice, uint32_t* status)
{
    Voice* v = findVoice(voice);
    if (!v || !status)
        return 0;
    refresh(*v);
    *status = v->playing ? (SOUND_STATUS_PLAYING | (v->looping ? SOUND_STATUS_LOOPING : 0u)) : 0u;
    return 1;
}

uint32_t sound_GetState(uint32_t voice, SoundVoiceState* state)
{
    Voice* v = findVoice(voice);
    if (!v || !state)
        return 0;
    refresh(*v);
    state->buffer = v->buffer;
    state->volume = v->volume;
    state->pan = v->pan;
    state->frequency = v->frequency;
    state->playing = v->playing;
    state->looping = v->looping;
    return 1;
}

// Works without an open device and returns the level that was set before. Only the Wave level
// reaches OpenAL; the other is just stored.
uint32_t sound_SetLineLevel(SoundLine line, uint32_t level)
{
    const uint32_t previous =
        g_lines[line == SoundLine::Wave ? 0 : 1].exchange(std::min<uint32_t>(level, SOUND_LINE_MAX));
    applyWaveLine();
    return previous;
}

uint32_t sound_GetLineLevel(SoundLine line) { return g_lines[line == SoundLine::Wave ? 0 : 1]; }

// Time on a loopback device moves only here: its voices advance by `frames` at each call and stand
// still in between. `out` needs room for two floats a frame, left then right.
uint32_t sound_Render(float* out, uint32_t frames)
{
    if (!g_state.open || g_state.kind != SoundDeviceKind::Loopback || !out)
        return 0;
    g_state.render(g_state.device, out, ALCsizei(frames));
    return 1;
}

const std::vector<std::string>& sound_Calls() { return g_state.calls; }

void sound_ClearCalls() { g_state.calls.clear(); }

} // namespace platform
