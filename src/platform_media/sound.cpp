#include "platform_media/sound.h"

#include "platform/clock.h"
#include "platform_media/sound_detail.h"
#include "platform_media/sound_service_detail.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform {

using namespace sound_service_detail;

namespace {

// The mixer lines outlive any device, as the machine's mixer does; the
// music player's thread reads the CD line. Each line is in the gains of its
// own sources (the music may share the sound's context, so the listener's
// gain, the whole context's, stays 1).
std::atomic<uint32_t> g_lines[2] = {SOUND_LINE_MAX, SOUND_LINE_MAX};

float waveLineGain() { return float(g_lines[0]) / float(SOUND_LINE_MAX); }

void sideGains(const Voice& v, float gains[SIDES])
{
    const float volume = sound_VolumeGain(v.volume);
    // A positive pan turns the left side down, a negative one the right.
    gains[0] = volume * (v.pan > 0 ? sound_VolumeGain(-v.pan) : 1.0f);
    gains[1] = volume * (v.pan < 0 ? sound_VolumeGain(v.pan) : 1.0f);
}

bool beyondMaximum(const Voice& v)
{
    float d2 = 0;
    for (int i = 0; i < 3; ++i)
        d2 += (v.position[i] - g_sound.listener[i]) * (v.position[i] - g_sound.listener[i]);
    return d2 > v.maxDistance * v.maxDistance;
}

} // namespace

namespace sound_service_detail {

SoundState g_sound;

void record(const std::string& call)
{
    if (g_sound.open && g_sound.kind == SoundDeviceKind::Recording)
        g_sound.calls.push_back(call);
}

Voice* findVoice(uint32_t id)
{
    auto it = g_sound.voices.find(id);
    return it == g_sound.voices.end() ? nullptr : &it->second;
}

Buffer* findBuffer(uint32_t id)
{
    auto it = g_sound.buffers.find(id);
    return it == g_sound.buffers.end() ? nullptr : &it->second;
}

void mapped(const float in[3], float out[3])
{
    out[0] = in[0];
    out[1] = in[1];
    out[2] = g_sound.mirror ? -in[2] : in[2];
}

void applyVoice(const Voice& v)
{
    if (!usesOpenAl() || !v.hasSources)
        return;
    const Buffer* b = findBuffer(v.buffer);
    const float pitch = b && b->format.samplesPerSec ? float(v.frequency) / float(b->format.samplesPerSec) : 1.0f;
    if (v.positional) {
        const ALuint s = v.sources[0];
        const bool silent = v.mode == 1 && beyondMaximum(v);
        alSourcef(s, AL_GAIN, silent ? 0.0f : sound_VolumeGain(v.volume) * waveLineGain());
        alSourcef(s, AL_PITCH, pitch);
        alSourcei(s, AL_LOOPING, v.looping ? AL_TRUE : AL_FALSE);
        float at[3], velocity[3];
        mapped(v.position, at);
        mapped(v.velocity, velocity);
        alSourcefv(s, AL_POSITION, at);
        alSourcefv(s, AL_VELOCITY, velocity);
        alSourcef(s, AL_REFERENCE_DISTANCE, v.minDistance);
        alSourcef(s, AL_MAX_DISTANCE, v.maxDistance);
        return;
    }
    float gains[SIDES];
    sideGains(v, gains);
    const float line = waveLineGain();
    for (uint32_t side = 0; side < SIDES; ++side) {
        alSourcef(v.sources[side], AL_GAIN, gains[side] * line);
        alSourcef(v.sources[side], AL_PITCH, pitch);
        alSourcei(v.sources[side], AL_LOOPING, v.looping ? AL_TRUE : AL_FALSE);
    }
}

void freeSources(Voice& v)
{
    if (!v.hasSources)
        return;
    const ALsizei n = ALsizei(v.sourceCount());
    alSourceStopv(n, v.sources);
    for (ALsizei i = 0; i < n; ++i)
        alSourcei(v.sources[i], AL_BUFFER, 0);
    alDeleteSources(n, v.sources);
    v.sources[0] = v.sources[1] = 0;
    v.hasSources = false;
}

} // namespace sound_service_detail

namespace {

// The machine's output plays on the wall clock. Under a fixed frame time the
// game's clock is another one, and what the game does when a one-shot ends
// (the next sample drawn, a car's backfire) must follow the game's clock, or
// a run would play and show differently with the machine's speed: there a
// voice ends when its buffer's length has passed on the game's clock at its
// frequency (the Doppler shift of a positional voice left out). The loopback
// device is rendered at the game's pace, so its sources tell it already.
bool endsOnGameClock() { return g_sound.kind == SoundDeviceKind::Default && clock_FixedFrameNanoseconds() != 0; }

uint64_t bufferFrames(const Buffer& b)
{
    const uint32_t frame = uint32_t(b.format.channels) * (b.format.bits / 8u);
    return frame ? b.bytes / frame : 0;
}

// Counts what the voice played since it was last counted.
void countPlayed(Voice& v)
{
    const uint64_t now = clock_PerformanceCounter();
    if (v.playing && now > v.playedAt)
        v.played += (now - v.playedAt) * v.frequency;
    v.playedAt = now;
}

// A one-shot voice whose sources have run out has ended: its sources go back.
void refresh(Voice& v)
{
    if (!usesOpenAl() || !v.hasSources)
        return;
    if (endsOnGameClock()) {
        if (!v.playing || v.looping)
            return;
        countPlayed(v);
        const Buffer* b = findBuffer(v.buffer);
        if (!b || v.played >= bufferFrames(*b) * 1000000000u) {
            v.playing = false;
            freeSources(v);
        }
        return;
    }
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
    const ALsizei n = ALsizei(v.sourceCount());
    alGetError();
    alGenSources(n, v.sources);
    if (alGetError() != AL_NO_ERROR) {
        // Sources of ended voices may still be held: hand them back and retry.
        for (auto& [id, other] : g_sound.voices)
            refresh(other);
        alGenSources(n, v.sources);
        if (alGetError() != AL_NO_ERROR)
            return false;
    }
    if (v.positional) {
        const ALuint s = v.sources[0];
        alSourcei(s, AL_SOURCE_RELATIVE, AL_FALSE);
        alSourcef(s, AL_ROLLOFF_FACTOR, 1.0f);
        alSourcei(s, AL_BUFFER, ALint(b->al[0]));
        if (g_sound.slot)
            alSource3i(s, AL_AUXILIARY_SEND_FILTER, ALint(g_sound.slot), 0, AL_FILTER_NULL);
        v.hasSources = true;
        return true;
    }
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
        if (b->al[1] && b->al[1] != b->al[0])
            alDeleteBuffers(1, &b->al[1]);
        alDeleteBuffers(1, &b->al[0]);
    }
    g_sound.buffers.erase(id);
}

// One channel of interleaved PCM as mono bytes.
std::vector<uint8_t> soundChannel(const uint8_t* pcm, uint32_t bytes, uint32_t bytesPerSample, uint32_t which)
{
    const uint32_t frame = bytesPerSample * 2;
    std::vector<uint8_t> out;
    out.reserve(bytes / 2);
    for (uint32_t i = 0; i + frame <= bytes; i += frame)
        out.insert(out.end(), pcm + i + which * bytesPerSample, pcm + i + (which + 1) * bytesPerSample);
    return out;
}

} // namespace

namespace sound_service_detail {

uint32_t addVoice(uint32_t buffer, Buffer* b, bool positional)
{
    Voice v;
    v.buffer = buffer;
    v.positional = positional;
    v.frequency = b->format.samplesPerSec;
    ++b->voices;
    const uint32_t id = g_sound.nextId++;
    g_sound.voices[id] = v;
    return id;
}

} // namespace sound_service_detail

namespace {

// Sets one of a voice's values and hands it on to its sources.
template <typename T>
bool setVoice(uint32_t voice, const char* what, T Voice::*field, T value)
{
    Voice* v = findVoice(voice);
    if (!v)
        return false;
    v->*field = value;
    record(std::string(what) + " " + std::to_string(voice) + " " + std::to_string(value));
    applyVoice(*v);
    return true;
}

} // namespace

float sound_VolumeGain(int32_t volume)
{
    if (volume <= SOUND_VOLUME_MIN)
        return 0.0f;
    if (volume >= 0)
        return 1.0f;
    return float(std::pow(10.0, double(volume) / 2000.0));
}

bool sound_Open(SoundDeviceKind kind, uint32_t outputRate)
{
    return sound_OpenWith(kind, outputRate, SoundOpenOptions{});
}

bool sound_OpenWith(SoundDeviceKind kind, uint32_t outputRate, const SoundOpenOptions& options)
{
    if (g_sound.open || outputRate == 0)
        return false;
    SoundState fresh;
    fresh.kind = kind;
    fresh.rate = outputRate;
    fresh.options = options;
    if (kind != SoundDeviceKind::Recording) {
        std::vector<ALCint> attributes = {ALC_FREQUENCY, ALCint(outputRate)};
        ALCdevice* device = nullptr;
        if (kind == SoundDeviceKind::Loopback) {
            if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
                return false;
            auto open =
                reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
            fresh.render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
            if (!open || !fresh.render)
                return false;
            device = open(nullptr);
            attributes.insert(attributes.end(),
                              {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT});
        } else {
            device = static_cast<ALCdevice*>(sound_OpenOutputDevice());
        }
        if (!device)
            return false;
        attributes.insert(attributes.end(), {ALC_HRTF_SOFT, options.hrtf ? ALC_TRUE : ALC_FALSE});
        // Without the reverb no voice sends anywhere: a context left to
        // OpenAL's default of two sends a voice keeps room for them in each
        // of its 256 voices (some 0.7 MB).
        attributes.insert(attributes.end(), {ALC_MAX_AUXILIARY_SENDS, options.reverb ? 1 : 0});
        attributes.push_back(0);
        fresh.output = sound_detail::makeOutput(device, attributes.data(), kind == SoundDeviceKind::Loopback);
        if (!fresh.output)
            return false;
        if (!alcMakeContextCurrent(fresh.output->context)) {
            sound_detail::releaseOutput(fresh.output);
            return false;
        }
        if (options.reverb && !makeReverb(fresh)) {
            alcMakeContextCurrent(nullptr);
            sound_detail::releaseOutput(fresh.output);
            return false;
        }
        // 2-D voices have no rolloff, so only 3-D voices feel the distance.
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        alDopplerFactor(1.0f);
        loadProc(&fresh.defer, "alDeferUpdatesSOFT");
        loadProc(&fresh.process, "alProcessUpdatesSOFT");
    }
    fresh.open = true;
    g_sound = std::move(fresh);
    // Under head-related filtering a mono music file would be filtered too
    // (it plays centred, where a stereo one reaches the speakers as it is):
    // the music keeps a context of its own there.
    if (kind == SoundDeviceKind::Default && sound_HrtfState() != SoundHrtf::Enabled) {
        std::lock_guard<std::mutex> hold(g_outputsLock);
        g_offeredOutput = g_sound.output;
    }
    return true;
}

SoundHrtf sound_HrtfState()
{
    if (!usesOpenAl())
        return SoundHrtf::None;
    ALCdevice* device = g_sound.output->device;
    if (!alcIsExtensionPresent(device, "ALC_SOFT_HRTF"))
        return SoundHrtf::None;
    ALCint enabled = 0, status = 0;
    alcGetIntegerv(device, ALC_HRTF_SOFT, 1, &enabled);
    alcGetIntegerv(device, ALC_HRTF_STATUS_SOFT, 1, &status);
    if (enabled)
        return SoundHrtf::Enabled;
    return status == ALC_HRTF_UNSUPPORTED_FORMAT_SOFT ? SoundHrtf::Unsupported : SoundHrtf::Disabled;
}

void sound_Close()
{
    if (!g_sound.open)
        return;
    if (usesOpenAl()) {
        for (auto& [id, v] : g_sound.voices)
            freeSources(v);
        if (g_sound.slot) {
            g_sound.efx.deleteSlots(1, &g_sound.slot);
            g_sound.efx.deleteEffects(1, &g_sound.effect);
        }
        for (auto& [id, b] : g_sound.buffers) {
            if (b.al[1] && b.al[1] != b.al[0])
                alDeleteBuffers(1, &b.al[1]);
            alDeleteBuffers(1, &b.al[0]);
        }
        // The music may play on here to its own close: updates left deferred
        // would hold its changes back.
        if (g_sound.process)
            g_sound.process();
        alcMakeContextCurrent(nullptr);
        {
            std::lock_guard<std::mutex> hold(g_outputsLock);
            if (g_offeredOutput == g_sound.output)
                g_offeredOutput = nullptr;
        }
        sound_detail::releaseOutput(g_sound.output);
    }
    g_sound = SoundState{};
}

bool sound_IsOpen() { return g_sound.open; }
SoundDeviceKind sound_Kind() { return g_sound.kind; }
uint32_t sound_OutputRate() { return g_sound.open ? g_sound.rate : 0; }

uint32_t sound_CreateBuffer(const void* pcm, uint32_t bytes, const SoundPcmFormat& format)
{
    if (!g_sound.open || (!pcm && bytes) || (format.channels != 1 && format.channels != 2) ||
        (format.bits != 8 && format.bits != 16) || format.samplesPerSec == 0)
        return 0;
    const uint32_t bytesPerSample = format.bits / 8u;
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
                std::vector<uint8_t> data = soundChannel(bytesIn, bytes, bytesPerSample, side);
                alBufferData(b.al[side], mono, data.data(), ALsizei(data.size()), ALsizei(format.samplesPerSec));
            }
        }
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(ALsizei(format.channels == 1 ? 1u : uint32_t(SIDES)), b.al);
            return 0;
        }
    }
    const uint32_t id = g_sound.nextId++;
    g_sound.buffers[id] = b;
    record("buffer " + std::to_string(id) + " " + std::to_string(bytes) + " bytes " + std::to_string(format.channels) +
           "x" + std::to_string(format.bits) + " " + std::to_string(format.samplesPerSec));
    return id;
}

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

uint32_t sound_BufferCount() { return uint32_t(g_sound.buffers.size()); }

uint32_t sound_CreateVoice(uint32_t buffer)
{
    Buffer* b = findBuffer(buffer);
    if (!b || b->released)
        return 0;
    const uint32_t id = addVoice(buffer, b, false);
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
    const uint32_t id = addVoice(v->buffer, b, v->positional);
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
    const uint32_t buffer = v->buffer;
    g_sound.voices.erase(voice);
    Buffer* b = findBuffer(buffer);
    if (b && --b->voices == 0 && b->released)
        freeBuffer(buffer);
}

uint32_t sound_VoiceCount() { return uint32_t(g_sound.voices.size()); }

bool sound_SetVolume(uint32_t voice, int32_t volume)
{
    return setVoice(voice, "volume", &Voice::volume, std::clamp<int32_t>(volume, SOUND_VOLUME_MIN, SOUND_VOLUME_MAX));
}

bool sound_SetPan(uint32_t voice, int32_t pan)
{
    return setVoice(voice, "pan", &Voice::pan, std::clamp<int32_t>(pan, SOUND_PAN_LEFT, SOUND_PAN_RIGHT));
}

bool sound_SetFrequency(uint32_t voice, uint32_t frequency)
{
    // What played so far played at the old frequency.
    if (Voice* v = findVoice(voice))
        countPlayed(*v);
    return setVoice(voice, "frequency", &Voice::frequency,
                    std::clamp<uint32_t>(frequency, SOUND_FREQUENCY_MIN, SOUND_FREQUENCY_MAX));
}

bool sound_Play(uint32_t voice, uint32_t loop)
{
    Voice* v = findVoice(voice);
    if (!v)
        return false;
    refresh(*v);
    const bool wasPlaying = v->playing;
    countPlayed(*v);
    if (!wasPlaying) {
        v->played = 0;
    } else if (v->looping && !loop) {
        // A loop let go plays out the round it is in.
        if (const Buffer* b = findBuffer(v->buffer); b && bufferFrames(*b))
            v->played %= bufferFrames(*b) * 1000000000u;
    }
    v->looping = loop != 0;
    if (usesOpenAl()) {
        if (!acquireSources(*v))
            return false;
        applyVoice(*v);
        // Both sides start in the same mixing step.
        if (!wasPlaying)
            alSourcePlayv(ALsizei(v->sourceCount()), v->sources);
    }
    v->playing = true;
    record(std::string(wasPlaying ? "loop " : "play ") + std::to_string(voice) + (loop ? " loop" : " once"));
    return true;
}

bool sound_Stop(uint32_t voice)
{
    Voice* v = findVoice(voice);
    if (!v)
        return false;
    freeSources(*v);
    v->playing = false;
    record("stop " + std::to_string(voice));
    return true;
}

bool sound_GetStatus(uint32_t voice, uint32_t* status)
{
    Voice* v = findVoice(voice);
    if (!v || !status)
        return false;
    refresh(*v);
    *status = v->playing ? (SOUND_STATUS_PLAYING | (v->looping ? SOUND_STATUS_LOOPING : 0u)) : 0u;
    return true;
}

bool sound_GetState(uint32_t voice, SoundVoiceState* state)
{
    Voice* v = findVoice(voice);
    if (!v || !state)
        return false;
    refresh(*v);
    state->buffer = v->buffer;
    state->volume = v->volume;
    state->pan = v->pan;
    state->frequency = v->frequency;
    state->playing = v->playing;
    state->looping = v->looping;
    return true;
}

uint32_t sound_SetLineLevel(SoundLine line, uint32_t level)
{
    level = std::min<uint32_t>(level, SOUND_LINE_MAX);
    const uint32_t previous = g_lines[line == SoundLine::Wave ? 0 : 1].exchange(level);
    // The music player picks the CD line up as it feeds.
    if (line == SoundLine::Wave && level != previous && usesOpenAl())
        for (auto& [id, v] : g_sound.voices)
            applyVoice(v);
    if (line == SoundLine::Cd && level != previous)
        sound_detail::musicLineChanged();
    return previous;
}

uint32_t sound_GetLineLevel(SoundLine line) { return g_lines[line == SoundLine::Wave ? 0 : 1]; }

bool sound_Render(float* out, uint32_t frames)
{
    if (!g_sound.open || g_sound.kind != SoundDeviceKind::Loopback || !out)
        return false;
    g_sound.render(g_sound.output->device, out, ALCsizei(frames));
    return true;
}

const std::vector<std::string>& sound_Calls() { return g_sound.calls; }

void sound_ClearCalls() { g_sound.calls.clear(); }

namespace sound_detail {

uint32_t voiceSources(uint32_t voice, ALuint sources[2])
{
    const Voice* v = findVoice(voice);
    if (!v || !v->hasSources)
        return 0;
    std::copy(v->sources, v->sources + v->sourceCount(), sources);
    return v->sourceCount();
}

} // namespace sound_detail

} // namespace platform
