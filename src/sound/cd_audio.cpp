/*
 * Plays numbered music files as if they were CD tracks and keeps one global state that the main
 * thread and an optional loop thread share. The main thread opens, plays, pauses and closes, while
 * the loop thread, which exists only for looping tracks, wakes regularly and restarts a track that
 * has stopped. Plain values cross between them as atomics, and the mutex serves just the two
 * condition variables. Play, stop and close join the loop thread before they touch the player. The
 * thread logs nothing itself: it leaves a failure flag that the next main-thread call reports.
 */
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

// Longest sleep between two looks at the timer, so the end of a track is noticed about 0.1 s late
// at worst.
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
        // A restart during a pause moves the pause to the new start, so the elapsed time stays 0
        // until resume.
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
        // The exchange clears the pause and fetches its start in one step, so a resume without a
        // pause adds nothing.
        const uint64_t at = pausedAt.exchange(0);
        if (at)
            pausedFor += nowNs() - at;
    }
    // While paused, the end is frozen at the pause. Example: started at 10 s, paused at 40 s,
    // resumed at 100 s gives pausedFor 60; at 130 s the result is 130 - (10 + 60) = 60 s.
    double seconds() const
    {
        const uint64_t at = pausedAt;
        const uint64_t end = at ? at : nowNs();
        const uint64_t begun = start + pausedFor;
        // The fields are read one after another while the other thread may change them; the
        // comparison keeps a mixed reading from wrapping the unsigned difference into a huge time.
        return end > begun ? double(end - begun) * 1e-9 : 0.0;
    }
};

struct CdAudioState {
    std::atomic<bool> open{false};
    std::atomic<uint32_t> track{0};  // 0 = not playing
    std::atomic<uint32_t> length{0}; // s
    std::atomic<bool> paused{false};
    // Stays joinable after the thread function has returned, and must be joined before it is
    // assigned again or destroyed, or std::thread terminates the program.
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
CdAudioState g_cdAudio;

void reportLoopFailure()
{
    // The error reporter belongs to the main thread.
    if (g_cdAudio.loopFailed.exchange(false))
        LOG_ERROR("Couldn't autoloop CD track");
}

void countCheck()
{
    {
        // Counting under the lock keeps cd_CheckLoopNow from missing the change between testing
        // the count and going to sleep.
        std::lock_guard<std::mutex> hold(g_cdAudio.wakeLock);
        ++g_cdAudio.checks;
    }
    g_cdAudio.checked.notify_all();
}

void loopThread()
{
    // The timer was started with the play; each replay restarts it.
    for (;;) {
        for (;;) {
            {
                std::unique_lock<std::mutex> hold(g_cdAudio.wakeLock);
                // Ends early for a stop or a requested check; otherwise the timeout leads to an
                // ordinary check.
                g_cdAudio.wake.wait_for(hold, kLoopCheck,
                                      [] { return g_cdAudio.stopRequest.load() || g_cdAudio.checkNow.load(); });
                g_cdAudio.checkNow = false;
            }
            if (g_cdAudio.stopRequest) {
                // Counted on the way out too, so that a caller waiting for a check is released.
                countCheck();
                return;
            }
            const bool due = g_cdAudio.timer.seconds() >= double(g_cdAudio.length.load());
            if (due)
                break;
            countCheck();
        }
        // The player loops the file itself, without the gap a replay would
        // leave: only a track that stopped (a file that no longer reads) is
        // played again.
        bool played = platform::music_IsPlaying() != 0;
        if (!played) {
            const std::string path = cd_TrackPath(uint8_t(g_cdAudio.track.load()));
            played = !path.empty() && platform::music_Play(path.c_str(), 1);
        }
        g_cdAudio.timer.restart();
        countCheck();
        if (!played) {
            // With the track at 0, cd_Stop and cd_Pause treat the music as not playing.
            g_cdAudio.track = 0;
            g_cdAudio.loopFailed = true;
            return;
        }
    }
}

void stopLoopThread()
{
    if (!g_cdAudio.loop.joinable())
        return;
    {
        std::lock_guard<std::mutex> hold(g_cdAudio.wakeLock);
        // Set under the lock so the notification cannot fall between the thread's test of the flag
        // and its sleep.
        g_cdAudio.stopRequest = true;
    }
    g_cdAudio.wake.notify_all();
    g_cdAudio.loop.join();
    // Cleared only after the join; a flag left set would end the next loop thread at its first
    // check.
    g_cdAudio.stopRequest = false;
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
    // Order of preference: when a track exists in several formats, the first one found here is
    // played.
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

bool cd_LoopThreadExists() { return g_cdAudio.loop.joinable(); }

uint32_t cd_CheckLoopNow()
{
    if (!g_cdAudio.loop.joinable())
        return 0;
    std::unique_lock<std::mutex> hold(g_cdAudio.wakeLock);
    // The lock is held from reading the count until the wait releases it, so no check can be
    // counted unseen in between. Returns 1 once the count moves, 0 without a thread or after 5 s.
    const uint64_t before = g_cdAudio.checks;
    g_cdAudio.checkNow = true;
    g_cdAudio.wake.notify_all();
    return g_cdAudio.checked.wait_for(hold, std::chrono::seconds(5), [before] { return g_cdAudio.checks != before; }) ? 1
                                                                                                                  : 0;
}

bool cd_Open()
{
    if (g_cdAudio.open) {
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
    g_cdAudio.open = true;
    g_cdAudio.track = 0;
    g_cdAudio.paused = false;
    LOG_INFO("CD Device opened");
    return true;
}

bool cd_Close()
{
    // Joined before the player closes, since the thread calls the player.
    stopLoopThread();
    reportLoopFailure();
    if (!g_cdAudio.open) {
        LOG_ERROR("CD Device not opened");
        return false;
    }
    platform::music_Close();
    g_cdAudio.open = false;
    g_cdAudio.track = 0;
    g_cdAudio.paused = false;
    LOG_INFO("CD Device closed");
    return true;
}

bool cd_Play(uint8_t track, int32_t loop)
{
    // Must come first: the old thread reads the track and length replaced below, and its
    // std::thread object has to be free for a new one.
    stopLoopThread();
    reportLoopFailure();
    if (!g_cdAudio.open) {
        LOG_ERROR("CD Device not opened");
        return false;
    }
    if (g_cdAudio.track)
        LOG_WARNING("CD Already playing");
    if (g_cdAudio.paused) {
        LOG_WARNING("CD was paused");
        g_cdAudio.paused = false;
        // Ends the old pause, so that the restart below begins with a running timer.
        g_cdAudio.timer.resume();
    }
    g_cdAudio.track = track;
    const std::string path = cd_TrackPath(track);
    uint32_t seconds = 0;
    // A file whose length cannot be read is not opened a second time to play.
    const bool readable = !path.empty() && platform::music_FileSeconds(path.c_str(), &seconds);
    g_cdAudio.length = seconds;
    if (!readable || !platform::music_Play(path.c_str(), loop == 1 ? 1 : 0)) {
        LOG_ERROR("Couldn't play CD track");
        g_cdAudio.track = 0;
        return false;
    }
    if (loop == 1) {
        g_cdAudio.timer.restart();
        try {
            g_cdAudio.loop = std::thread(loopThread);
        } catch (const std::system_error&) {
            // Not a failure of the play: the player itself was already told to loop the file.
            LOG_ERROR("Couldn't init autoloop thread");
        }
    }
    return true;
}

bool cd_Stop()
{
    stopLoopThread();
    reportLoopFailure();
    if (!g_cdAudio.track) {
        LOG_WARNING("CD not playing");
        return true;
    }
    if (g_cdAudio.paused) {
        LOG_WARNING("CD was paused");
        g_cdAudio.paused = false;
        g_cdAudio.timer.resume();
    }
    if (!platform::music_Stop()) {
        LOG_ERROR("Couldn't stop playing CD");
        return false;
    }
    g_cdAudio.track = 0;
    return true;
}

bool cd_Pause()
{
    reportLoopFailure();
    if (!g_cdAudio.track) {
        LOG_WARNING("CD not playing");
        return true;
    }
    if (g_cdAudio.paused) {
        LOG_WARNING("CD already paused");
        return true;
    }
    if (!platform::music_Pause()) {
        LOG_ERROR("Couldn't pause playing CD");
        return false;
    }
    // Stopped only once the player has paused; after a failed pause the music's time goes on
    // counting.
    g_cdAudio.timer.pause();
    g_cdAudio.paused = true;
    return true;
}

bool cd_Resume()
{
    reportLoopFailure();
    if (!g_cdAudio.paused) {
        LOG_WARNING("CD not playing");
        return true;
    }
    g_cdAudio.timer.resume();
    if (!platform::music_Resume()) {
        LOG_ERROR("Couldn't resume playing CD");
        return false;
    }
    g_cdAudio.paused = false;
    return true;
}

bool cd_GetStatus()
{
    reportLoopFailure();
    if (!g_cdAudio.open) {
        LOG_ERROR("CD Device not opened");
        return false;
    }
    return platform::music_IsPlaying() != 0;
}

uint8_t cd_IsPlaying()
{
    reportLoopFailure();
    if (!g_cdAudio.open || !platform::music_IsPlaying())
        return 0;
    return uint8_t(g_cdAudio.track.load());
}

uint32_t cd_GetTrackLength(uint8_t track)
{
    // Reads the file directly, so it neither needs an open device nor disturbs the current track's
    // stored length.
    const std::string path = cd_TrackPath(track);
    uint32_t seconds = 0;
    if (path.empty() || !platform::music_FileSeconds(path.c_str(), &seconds))
        return 0;
    return seconds;
}
