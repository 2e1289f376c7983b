#include "platform_media/music.h"

#include "platform_media/sound_detail.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

enum : uint32_t {
    QUEUE = 4,           // buffers in flight
    CHUNK_FRAMES = 4096, // frames a buffer holds
    RENDER_STEP = 1024,  // frames the loopback renders between two feeds
};

struct MusicState {
    std::mutex lock;
    std::condition_variable wake;
    std::thread feeder;
    bool quit = false;
    uint64_t calls = 0; // what the feeder is told of: a play, a resume, a CD line level

    bool open = false;
    SoundDeviceKind kind = SoundDeviceKind::Default;
    uint32_t outputRate = 0;
    sound_detail::Output* output = nullptr; // held; maybe the sound service's
    LPALCRENDERSAMPLESSOFT render = nullptr;
    PFNALCSETTHREADCONTEXTPROC setThreadContext = nullptr;
    ALuint source = 0;
    ALuint buffers[QUEUE] = {};
    float gain = 1.0f; // the CD line's, on the source

    SNDFILE* file = nullptr;
    uint32_t channels = 0;
    uint32_t rate = 0;
    bool active = false; // a file plays (maybe paused) and has not ended
    bool paused = false;
    bool endOfFile = false;
    bool loop = false; // the file's start follows its end
    uint32_t starts = 0;
    uint32_t wraps = 0;

    MusicState() = default;
    MusicState(const MusicState&) = delete;
    MusicState& operator=(const MusicState&) = delete;
    // A program that ends without closing the player still ends cleanly.
    ~MusicState()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            quit = true;
        }
        wake.notify_all();
        if (feeder.joinable())
            feeder.join();
    }
};

MusicState g_music;

// The player's context is current only on the thread that works on it, so
// the sound service's stays the process's current one (even when it is the
// same context: the sound's calls on the main thread then go on between).
class ContextScope {
public:
    ContextScope() { g_music.setThreadContext(g_music.output->context); }
    ~ContextScope() { g_music.setThreadContext(nullptr); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;
};

void closeFile()
{
    if (g_music.file)
        sf_close(g_music.file);
    g_music.file = nullptr;
}

// Decodes the next chunk into the buffer; false at the end of the file. A
// looping file goes on from its start inside the same chunk, so that the
// source never runs dry at the seam and the loop is heard without a gap.
bool fill(ALuint buffer)
{
    if (!g_music.file || g_music.endOfFile)
        return false;
    const uint32_t channels = g_music.channels;
    std::vector<int16_t> pcm(size_t(CHUNK_FRAMES) * channels);
    sf_count_t frames = 0;
    bool wrapped = false;  // nothing read since the last seek to the start
    sf_count_t start = -1; // where the file's start was last read into the chunk
    while (frames < CHUNK_FRAMES) {
        const sf_count_t got =
            sf_readf_short(g_music.file, pcm.data() + size_t(frames) * channels, CHUNK_FRAMES - frames);
        if (got > 0) {
            frames += got;
            wrapped = false;
            continue;
        }
        // A file that gives nothing from its start would loop for ever.
        if (!g_music.loop || wrapped)
            break;
        if (start >= 0) {
            // The whole file lies in the chunk already: a file of a few frames
            // is copied round again rather than sought and decoded again a few
            // frames at a time. The file stays at its end, as after a read.
            const sf_count_t whole = frames - start;
            sf_count_t last = whole;
            while (frames < CHUNK_FRAMES) {
                last = std::min<sf_count_t>(whole, CHUNK_FRAMES - frames);
                std::copy_n(pcm.data() + size_t(start) * channels, size_t(last) * channels,
                            pcm.data() + size_t(frames) * channels);
                frames += last;
                ++g_music.wraps;
            }
            // The next chunk goes on where the last copy ended.
            if (last < whole && sf_seek(g_music.file, last, SEEK_SET) != last)
                g_music.endOfFile = true;
            break;
        }
        if (sf_seek(g_music.file, 0, SEEK_SET) != 0)
            break;
        start = frames;
        wrapped = true;
        ++g_music.wraps;
    }
    if (frames <= 0) {
        g_music.endOfFile = true;
        return false;
    }
    const ALenum format = channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    alBufferData(buffer, format, pcm.data(), ALsizei(size_t(frames) * channels * sizeof(int16_t)),
                 ALsizei(g_music.rate));
    return true;
}

void stopSource()
{
    alSourceStop(g_music.source);
    alSourcei(g_music.source, AL_BUFFER, 0);
}

// Hands decoded data to the source as it uses it up. Lock held.
void feed()
{
    if (!g_music.open)
        return;
    ContextScope scope;
    const float gain = float(sound_GetLineLevel(SoundLine::Cd)) / float(SOUND_LINE_MAX);
    if (gain != g_music.gain) {
        alSourcef(g_music.source, AL_GAIN, gain);
        g_music.gain = gain;
    }
    if (!g_music.active)
        return;
    ALint processed = 0;
    alGetSourcei(g_music.source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(g_music.source, 1, &buffer);
        if (fill(buffer))
            alSourceQueueBuffers(g_music.source, 1, &buffer);
    }
    ALint queued = 0, state = AL_STOPPED;
    alGetSourcei(g_music.source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(g_music.source, AL_SOURCE_STATE, &state);
    if (queued == 0) {
        // Everything decoded has been heard: the file has ended.
        g_music.active = false;
        stopSource();
        closeFile();
    } else if (!g_music.paused && state != AL_PLAYING) {
        // Fed too late: go on from where the data ran out.
        alSourcePlay(g_music.source);
    }
}

// The feeder sleeps while nothing plays, until it is called; while a file
// plays it wakes once a buffer's length has been heard, with the rest of the
// queue (three buffers, a quarter of a second or more) still to play, so a
// wake late by a loaded machine is not heard either.
void feederLoop()
{
    std::unique_lock<std::mutex> hold(g_music.lock);
    while (!g_music.quit) {
        feed();
        const uint64_t seen = g_music.calls;
        const auto called = [seen] { return g_music.quit || g_music.calls != seen; };
        if (g_music.active && !g_music.paused && g_music.rate)
            g_music.wake.wait_for(hold, std::chrono::microseconds(uint64_t(CHUNK_FRAMES) * 1000000 / g_music.rate),
                                  called);
        else
            g_music.wake.wait(hold, called);
    }
}

// Wakes the feeder. Lock held.
void callFeeder()
{
    ++g_music.calls;
    g_music.wake.notify_all();
}

SNDFILE* openFile(const char* hostPath, SF_INFO* info)
{
    if (!hostPath)
        return nullptr;
    *info = SF_INFO{};
    SNDFILE* file = sf_open(hostPath, SFM_READ, info);
    if (file && (info->channels < 1 || info->channels > 2 || info->samplerate <= 0)) {
        sf_close(file);
        return nullptr;
    }
    return file;
}

// The machine's output the sound service plays on when it is open there,
// else a device and context of the player's own.
sound_detail::Output* openOutput(SoundDeviceKind kind, uint32_t outputRate, PFNALCSETTHREADCONTEXTPROC setThreadContext,
                                 LPALCRENDERSAMPLESSOFT* render)
{
    if (kind == SoundDeviceKind::Default) {
        if (sound_detail::Output* shared = sound_detail::shareSoundOutput())
            return shared;
    }
    std::vector<ALCint> attributes = {ALC_FREQUENCY, ALCint(outputRate)};
    ALCdevice* device = nullptr;
    if (kind != SoundDeviceKind::Default) {
        auto open =
            reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        *render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") || !open || !*render)
            return nullptr;
        device = open(nullptr);
        attributes.insert(attributes.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                             ALC_FLOAT_SOFT, ALC_HRTF_SOFT, ALC_FALSE});
    } else {
        device = static_cast<ALCdevice*>(sound_OpenOutputDevice());
    }
    if (!device)
        return nullptr;
    attributes.push_back(0);
    sound_detail::Output* output =
        sound_detail::makeOutput(device, attributes.data(), kind != SoundDeviceKind::Default);
    if (output) {
        // Only the player plays here: it needs no distance at all.
        setThreadContext(output->context);
        alDistanceModel(AL_NONE);
        setThreadContext(nullptr);
    }
    return output;
}

} // namespace

bool music_Open(SoundDeviceKind kind, uint32_t outputRate)
{
    std::lock_guard<std::mutex> hold(g_music.lock);
    if (g_music.open || outputRate == 0 || !alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context"))
        return false;
    auto setThreadContext =
        reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
    if (!setThreadContext)
        return false;
    LPALCRENDERSAMPLESSOFT render = nullptr;
    sound_detail::Output* output = openOutput(kind, outputRate, setThreadContext, &render);
    if (!output)
        return false;
    g_music.output = output;
    g_music.render = render;
    g_music.setThreadContext = setThreadContext;
    g_music.kind = kind;
    g_music.outputRate = outputRate;
    g_music.gain = float(sound_GetLineLevel(SoundLine::Cd)) / float(SOUND_LINE_MAX);
    bool made = false;
    {
        ContextScope scope;
        alGetError();
        alGenSources(1, &g_music.source);
        alGenBuffers(QUEUE, g_music.buffers);
        // On a context it shares with the sound service too, the source plays
        // the same whatever the sound's distance model and listener: relative,
        // at the listener, with no rolloff.
        alSourcei(g_music.source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(g_music.source, AL_ROLLOFF_FACTOR, 0.0f);
        // The file's left and right reach the speakers as they are.
        alSourcei(g_music.source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
        alSourcef(g_music.source, AL_GAIN, g_music.gain);
        made = alGetError() == AL_NO_ERROR;
        if (!made) {
            alDeleteSources(1, &g_music.source);
            alDeleteBuffers(QUEUE, g_music.buffers);
        }
    }
    if (!made) {
        sound_detail::releaseOutput(output);
        g_music.output = nullptr;
        g_music.source = 0;
        std::fill(std::begin(g_music.buffers), std::end(g_music.buffers), 0u);
        return false;
    }
    g_music.open = true;
    g_music.quit = false;
    g_music.starts = 0;
    g_music.wraps = 0;
    g_music.feeder = std::thread(feederLoop);
    return true;
}

void music_Close()
{
    std::thread feeder;
    {
        std::lock_guard<std::mutex> hold(g_music.lock);
        if (!g_music.open)
            return;
        g_music.quit = true;
        feeder = std::move(g_music.feeder);
    }
    g_music.wake.notify_all();
    if (feeder.joinable())
        feeder.join();
    std::lock_guard<std::mutex> hold(g_music.lock);
    {
        ContextScope scope;
        stopSource();
        alDeleteSources(1, &g_music.source);
        alDeleteBuffers(QUEUE, g_music.buffers);
    }
    closeFile();
    // The sound service's context, when shared, lives on while it is open.
    sound_detail::releaseOutput(g_music.output);
    g_music.output = nullptr;
    g_music.open = false;
    g_music.active = g_music.paused = g_music.endOfFile = false;
    g_music.source = 0;
    std::fill(std::begin(g_music.buffers), std::end(g_music.buffers), 0u);
}

bool music_IsOpen()
{
    std::lock_guard<std::mutex> hold(g_music.lock);
    return g_music.open;
}

bool music_FileSeconds(const char* hostPath, uint32_t* seconds)
{
    SF_INFO info;
    SNDFILE* file = openFile(hostPath, &info);
    if (!file)
        return false;
    sf_close(file);
    if (seconds)
        *seconds = uint32_t(std::max<sf_count_t>(info.frames, 0) / info.samplerate);
    return true;
}

bool music_Play(const char* hostPath, uint32_t loop)
{
    std::lock_guard<std::mutex> hold(g_music.lock);
    if (!g_music.open)
        return false;
    SF_INFO info;
    SNDFILE* file = openFile(hostPath, &info);
    if (!file)
        return false;
    ContextScope scope;
    stopSource();
    closeFile();
    g_music.file = file;
    g_music.channels = uint32_t(info.channels);
    g_music.rate = uint32_t(info.samplerate);
    g_music.endOfFile = false;
    g_music.paused = false;
    g_music.loop = loop != 0;
    uint32_t queued = 0;
    for (ALuint buffer : g_music.buffers) {
        if (!fill(buffer))
            break;
        alSourceQueueBuffers(g_music.source, 1, &buffer);
        ++queued;
    }
    g_music.active = queued > 0;
    if (!g_music.active) {
        // No sound at its start: refused like a file that does not open, so
        // that nobody takes it for a track that plays and ended at once.
        closeFile();
        return false;
    }
    alSourcePlay(g_music.source);
    ++g_music.starts;
    callFeeder();
    return true;
}

uint32_t music_Stop()
{
    std::lock_guard<std::mutex> hold(g_music.lock);
    if (!g_music.open)
        return 0;
    ContextScope scope;
    stopSource();
    closeFile();
    g_music.active = g_music.paused = false;
    return 1;
}

namespace {

bool setPaused(bool paused)
{
    std::lock_guard<std::mutex> hold(g_music.lock);
    if (!g_music.open)
        return false;
    if (g_music.active && g_music.paused != paused) {
        ContextScope scope;
        if (paused)
            alSourcePause(g_music.source);
        else
            alSourcePlay(g_music.source);
    }
    g_music.paused = paused;
    callFeeder();
    return true;
}

} // namespace

bool music_Pause() { return setPaused(true); }

bool music_Resume() { return setPaused(false); }

bool music_IsPlaying()
{
    std::lock_guard<std::mutex> hold(g_music.lock);
    feed();
    return g_music.open && g_music.active && !g_music.paused;
}

uint32_t music_Starts()
{
    std::lock_guard<std::mutex> hold(g_music.lock);
    return g_music.starts;
}

uint32_t music_OutputRate()
{
    std::lock_guard<std::mutex> hold(g_music.lock);
    return g_music.open ? g_music.outputRate : 0;
}

SoundDeviceKind music_Kind()
{
    std::lock_guard<std::mutex> hold(g_music.lock);
    return g_music.kind;
}

uint32_t music_Wraps()
{
    std::lock_guard<std::mutex> hold(g_music.lock);
    return g_music.wraps;
}

bool music_Render(float* out, uint32_t frames)
{
    std::lock_guard<std::mutex> hold(g_music.lock);
    if (!g_music.open || g_music.kind == SoundDeviceKind::Default || !out)
        return false;
    for (uint32_t done = 0; done < frames;) {
        const uint32_t step = std::min<uint32_t>(RENDER_STEP, frames - done);
        feed();
        g_music.render(g_music.output->device, out + size_t(done) * 2, ALCsizei(step));
        done += step;
    }
    return true;
}

namespace sound_detail {

ALCcontext* musicContext()
{
    std::lock_guard<std::mutex> hold(g_music.lock);
    return g_music.open ? g_music.output->context : nullptr;
}

ALuint musicSource()
{
    std::lock_guard<std::mutex> hold(g_music.lock);
    return g_music.source;
}

void musicLineChanged()
{
    std::lock_guard<std::mutex> hold(g_music.lock);
    callFeeder();
}

} // namespace sound_detail

} // namespace platform
