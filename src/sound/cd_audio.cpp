#include "sound/cd_audio.h"

#include "foundation/error_reporter.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform_media/music.h"
#include "sound/cd_audio_detail.h"
#include "sound/sounder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

enum : uint32_t {
    MUSIC_RATE = 44100, // Hz, the player's output
    LAST_TRACK = 99,
};

constexpr auto kLoopCheck = std::chrono::milliseconds(100);

uint64_t nowNs() { return platform::clock_PerformanceCounter(); }

// The auto-loop thread's timer: elapsed time since its last restart, not
// counting the time it was paused. The main thread pauses and resumes it,
// the loop thread restarts and reads it.
struct LoopTimer {
    std::atomic<uint64_t> start{0};    // ns
    std::atomic<uint64_t> pausedAt{0}; // ns, 0 while running
    std::atomic<uint64_t> pausedFor{0};

    void restart()
    {
        const uint64_t now = nowNs();
        start = now;
        pausedFor = 0;
        if (pausedAt)
            pausedAt = now;
    }
    void pause()
    {
        if (!pausedAt)
            pausedAt = std::max<uint64_t>(nowNs(), 1);
    }
    void resume()
    {
        const uint64_t at = pausedAt.exchange(0);
        if (at)
            pausedFor += nowNs() - at;
    }
    double seconds() const
    {
        const uint64_t at = pausedAt;
        const uint64_t end = at ? at : nowNs();
        const uint64_t begun = start + pausedFor;
        return end > begun ? double(end - begun) * 1e-9 : 0.0;
    }
};

struct State {
    std::atomic<bool> open{false};
    std::atomic<uint32_t> track{0};  // 0 = not playing
    std::atomic<uint32_t> length{0}; // s
    std::atomic<bool> paused{false};
    std::thread loop;
    std::atomic<bool> stopRequest{false};
    std::atomic<bool> loopFailed{false}; // reported by the main thread
    std::atomic<uint64_t> checks{0};
    std::mutex wakeLock; // only for the condition variables
    std::condition_variable wake;
    std::condition_variable checked; // a check of the loop thread was made
    std::atomic<bool> checkNow{false};
    LoopTimer timer;
};
State g_state;

void reportLoopFailure()
{
    // The error reporter belongs to the main thread.
    if (g_state.loopFailed.exchange(false))
        LOG_ERROR("Couldn't autoloop CD track");
}

void countCheck()
{
    {
        std::lock_guard<std::mutex> hold(g_state.wakeLock);
        ++g_state.checks;
    }
    g_state.checked.notify_all();
}

void loopThread()
{
    // The timer was started with the play; each replay restarts it.
    for (;;) {
        for (;;) {
            {
                std::unique_lock<std::mutex> hold(g_state.wakeLock);
                g_state.wake.wait_for(hold, kLoopCheck,
                                      [] { return g_state.stopRequest.load() || g_state.checkNow.load(); });
                g_state.checkNow = false;
            }
            if (g_state.stopRequest) {
                countCheck();
                return;
            }
            const bool due = g_state.timer.seconds() >= double(g_state.length.load());
            if (due)
                break;
            countCheck();
        }
        // The player loops the file itself, without the gap a replay would
        // leave: only a track that stopped (a file that no longer reads) is
        // played again.
        bool played = platform::music_IsPlaying() != 0;
        if (!played) {
            const std::string path = cd_TrackPath(uint8_t(g_state.track.load()));
            played = !path.empty() && platform::music_Play(path.c_str(), 1);
        }
        g_state.timer.restart();
        countCheck();
        if (!played) {
            g_state.track = 0;
            g_state.loopFailed = true;
            return;
        }
    }
}

void stopLoopThread()
{
    if (!g_state.loop.joinable())
        return;
    {
        std::lock_guard<std::mutex> hold(g_state.wakeLock);
        g_state.stopRequest = true;
    }
    g_state.wake.notify_all();
    g_state.loop.join();
    g_state.stopRequest = false;
}

bool anyTrack()
{
    for (uint32_t n = 1; n <= LAST_TRACK; ++n)
        if (!cd_TrackPath(uint8_t(n)).empty())
            return true;
    return false;
}

} // namespace

std::string cd_TrackPath(uint8_t track)
{
    static const char* const kKinds[] = {".ogg", ".flac", ".wav"};
    for (const char* kind : kKinds) {
        char name[32];
        std::snprintf(name, sizeof name, "Music\\Track%02u%s", unsigned(track), kind);
        std::string path = files::resolve(name);
        if (files::exists(path.c_str()) && !files::isDirectory(path.c_str()))
            return path;
    }
    return std::string();
}

bool cd_LoopThreadExists() { return g_state.loop.joinable(); }

uint32_t cd_CheckLoopNow()
{
    if (!g_state.loop.joinable())
        return 0;
    std::unique_lock<std::mutex> hold(g_state.wakeLock);
    const uint64_t before = g_state.checks;
    g_state.checkNow = true;
    g_state.wake.notify_all();
    return g_state.checked.wait_for(hold, std::chrono::seconds(5), [before] { return g_state.checks != before; }) ? 1
                                                                                                                  : 0;
}

bool cd_Open()
{
    if (g_state.open) {
        LOG_WARNING("CD Device already opened");
        return true;
    }
    if (!anyTrack()) {
        LOG_ERROR("Couldn't open CD device", "No music track in the game folder");
        return false;
    }
    if (!platform::music_Open(sdr_GetOutputKind(), MUSIC_RATE)) {
        LOG_ERROR("Couldn't open CD device", "The music output does not open");
        return false;
    }
    g_state.open = true;
    g_state.track = 0;
    g_state.paused = false;
    LOG_INFO("CD Device opened");
    return true;
}

bool cd_Close()
{
    stopLoopThread();
    reportLoopFailure();
    if (!g_state.open) {
        LOG_ERROR("CD Device not opened");
        return false;
    }
    platform::music_Close();
    g_state.open = false;
    g_state.track = 0;
    g_state.paused = false;
    LOG_INFO("CD Device closed");
    return true;
}

bool cd_Play(uint8_t track, int32_t loop)
{
    stopLoopThread();
    reportLoopFailure();
    if (!g_state.open) {
        LOG_ERROR("CD Device not opened");
        return false;
    }
    if (g_state.track)
        LOG_WARNING("CD Already playing");
    if (g_state.paused) {
        LOG_WARNING("CD was paused");
        g_state.paused = false;
        g_state.timer.resume();
    }
    g_state.track = track;
    const std::string path = cd_TrackPath(track);
    uint32_t seconds = 0;
    // A file whose length cannot be read is not opened a second time to play.
    const bool readable = !path.empty() && platform::music_FileSeconds(path.c_str(), &seconds);
    g_state.length = seconds;
    if (!readable || !platform::music_Play(path.c_str(), loop == 1 ? 1 : 0)) {
        LOG_ERROR("Couldn't play CD track");
        g_state.track = 0;
        return false;
    }
    if (loop == 1) {
        g_state.timer.restart();
        try {
            g_state.loop = std::thread(loopThread);
        } catch (const std::system_error&) {
            LOG_ERROR("Couldn't init autoloop thread");
        }
    }
    return true;
}

bool cd_Stop()
{
    stopLoopThread();
    reportLoopFailure();
    if (!g_state.track) {
        LOG_WARNING("CD not playing");
        return true;
    }
    if (g_state.paused) {
        LOG_WARNING("CD was paused");
        g_state.paused = false;
        g_state.timer.resume();
    }
    if (!platform::music_Stop()) {
        LOG_ERROR("Couldn't stop playing CD");
        return false;
    }
    g_state.track = 0;
    return true;
}

bool cd_Pause()
{
    reportLoopFailure();
    if (!g_state.track) {
        LOG_WARNING("CD not playing");
        return true;
    }
    if (g_state.paused) {
        LOG_WARNING("CD already paused");
        return true;
    }
    if (!platform::music_Pause()) {
        LOG_ERROR("Couldn't pause playing CD");
        return false;
    }
    g_state.timer.pause();
    g_state.paused = true;
    return true;
}

bool cd_Resume()
{
    reportLoopFailure();
    if (!g_state.paused) {
        LOG_WARNING("CD not playing");
        return true;
    }
    g_state.timer.resume();
    if (!platform::music_Resume()) {
        LOG_ERROR("Couldn't resume playing CD");
        return false;
    }
    g_state.paused = false;
    return true;
}

bool cd_GetStatus()
{
    reportLoopFailure();
    if (!g_state.open) {
        LOG_ERROR("CD Device not opened");
        return false;
    }
    return platform::music_IsPlaying() != 0;
}

uint8_t cd_IsPlaying()
{
    reportLoopFailure();
    if (!g_state.open || !platform::music_IsPlaying())
        return 0;
    return uint8_t(g_state.track.load());
}

uint32_t cd_GetTrackLength(uint8_t track)
{
    const std::string path = cd_TrackPath(track);
    uint32_t seconds = 0;
    if (path.empty() || !platform::music_FileSeconds(path.c_str(), &seconds))
        return 0;
    return seconds;
}
