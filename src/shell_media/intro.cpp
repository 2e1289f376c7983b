#include "shell_media/intro.h"

#include "foundation/error_reporter.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform_media/movie.h"
#include "shell/config_values.h"
#include "shell_media/activity.h"
#include "shell/control_table.h"
#include "shell_media/input_devices.h"
#include "shell/main_package.h"
#include "shell_media/main_window.h"

#include <string>

const char* const intro_StartMovies[4] = {
    "Data\\Publishers\\Primary.bik",
    "Data\\Publishers\\Secondary.bik",
    "Data\\Movies\\oblo.bik",
    "Data\\Movies\\intro.bik",
};

namespace {

enum : uint32_t { GFX_FLAG_MOVIES = 0x4000 };

const char kIntroSkipped[] = ", movie skipped";

// Escape, numpad Enter, Enter and Space on the first keyboard.
const uint32_t kSkipKeys[] = {1, 156, 28, 57};

struct IntroState {
    const IntroDisplay* display = nullptr;
    IntroSkipFn skipCheck = intro_SkipKeysWentDown;
    void* skipContext = nullptr;
    IntroMusic music;
    uint32_t savedTrack = INTRO_NO_TRACK;
};

IntroState g_intro;

bool skipRequested() { return g_intro.skipCheck && g_intro.skipCheck(g_intro.skipContext); }

// The movie service's name for the back buffer's pixel layout; false for
// layouts it does not write.
bool movieFormat(const IntroPicture& p, platform::MoviePixelFormat* format)
{
    if (p.bitDepth == 16 && p.redBits == 5 && p.greenBits == 6 && p.blueBits == 5 && p.redShift == 11 &&
        p.greenShift == 5 && p.blueShift == 0) {
        *format = platform::MoviePixelFormat::RGB565;
        return true;
    }
    if (p.bitDepth == 32 && p.redBits == 8 && p.greenBits == 8 && p.blueBits == 8 && p.redShift == 16 &&
        p.greenShift == 8 && p.blueShift == 0) {
        *format = platform::MoviePixelFormat::XRGB8888;
        return true;
    }
    return false;
}

// The first of the paths where the movie exists; empty when none.
std::string findMovie(const char* name)
{
    if (files::exists(name))
        return name;
    // Then under the installation medium's data root, when one was found.
    if (main_DataRoot[0]) {
        std::string onRoot = std::string(main_DataRoot) + name;
        if (files::exists(onRoot.c_str()))
            return onRoot;
    }
    return {};
}

ActivityTask<int> playFound(const char* name)
{
    std::string path = findMovie(name);
    if (!path.empty()) {
        co_await intro_MovieTask(std::move(path));
    }
    co_return 1;
}

uint64_t now() { return platform::clock_PerformanceCounter(); }

} // namespace

void intro_SetDisplay(const IntroDisplay* display) { g_intro.display = display; }

void intro_SetMusic(const IntroMusic* music) { g_intro.music = music ? *music : IntroMusic{}; }

void intro_MusicSave()
{
    g_intro.savedTrack = g_intro.music.track ? g_intro.music.track() : INTRO_NO_TRACK;
    if (g_intro.music.stop)
        g_intro.music.stop();
}

void intro_MusicRestore()
{
    const uint32_t track = g_intro.savedTrack;
    g_intro.savedTrack = INTRO_NO_TRACK;
    if (track != INTRO_NO_TRACK && g_intro.music.play)
        g_intro.music.play(int32_t(track), 1);
}

bool intro_SkipKeysWentDown(void*)
{
    if (!hdl_GetTable())
        return false;
    if (!windows_PumpMessages())
        return true;
    di_ReadDevices();
    return intro_SkipKeysDown();
}

bool intro_SkipKeysDown()
{
    if (!hdl_GetTable())
        return false;
    for (uint32_t key : kSkipKeys)
        if (hdl_GetFlag2(hdl_Make(INPUT_CLASS_KEYBOARD, 0, key)))
            return true;
    return false;
}

void intro_SetSkipCheck(IntroSkipFn check, void* context)
{
    g_intro.skipCheck = check;
    g_intro.skipContext = context;
}

ActivityTask<int> intro_StartMoviesTask()
{
    // Network mode plays no movies: the game state that tells it lies with the
    // race logic above the shell, so the caller leaves this call out then.
    for (const char* name : intro_StartMovies) {
        co_await playFound(name);
    }
    co_return 1;
}

ActivityTask<int> intro_WinnerTask() { co_return co_await playFound("Data\\Movies\\Winner.bik"); }

ActivityTask<int> intro_ExtroTask()
{
    co_await intro_MovieTask("Data\\Movies\\Extro.BIK");
    co_return 1;
}

int intro_PlayStartMovies() { return activity_RunTask("StartMovies", intro_StartMoviesTask()); }

int intro_PlayWinner() { return activity_RunTask("Winner", intro_WinnerTask()); }

int intro_PlayExtro() { return activity_RunTask("Extro", intro_ExtroTask()); }

int intro_PlayMovie(const char* name)
{
    if (!(main_Settings.gfxFlags & GFX_FLAG_MOVIES))
        return 1;
    if (!name) {
        LOG_NULL_ARG();
        return 0;
    }
    return activity_RunTask("Movie", intro_MovieTask(name));
}

namespace {

// One movie on the game's loop: each Step decodes the next frame into the
// back buffer for the loop to show at once, then waits for that frame's
// time to pass, listening for a skip meanwhile.
class MovieActivity final : public Activity {
public:
    explicit MovieActivity(const char* name) : m_name(name) {}
    ~MovieActivity() override { close(); }

    const char* Name() const override { return "movie"; }

    bool Begin() override
    {
        std::string error;
        m_movie = platform::movie_Open(m_name, &error);
        if (!m_movie) {
            LOG_WARNING("Couldn't open movie '", m_name, ("' (" + error + ")" + kIntroSkipped).c_str());
            return false;
        }
        IntroPicture picture{};
        if (!g_intro.display || !g_intro.display->lockBackBuffer(&picture)) {
            LOG_WARNING("Couldn't get backbuffer surface pointer", kIntroSkipped);
            return false;
        }
        g_intro.display->unlockBackBuffer();
        if (!movieFormat(picture, &m_format)) {
            LOG_WARNING("Unsupported primary surface format", kIntroSkipped);
            return false;
        }
        g_intro.display->clearBuffers();
        m_ticksPerFrame = double(platform::clock_PerformanceFrequency()) / platform::movie_FrameRate(m_movie);
        m_start = now();
        return true;
    }

    ActivityFrame Step() override
    {
        if (m_waiting) {
            if (skipRequested()) {
                Finish(1);
                return {false};
            }
            // With a fixed frame time the clock moves on only with the
            // frames, so there is nothing to wait for.
            if (!m_fixedFrames) {
                const uint64_t at = now();
                if (at < m_due) {
                    // The loop waits for the player's keys or the frame's time.
                    const uint64_t perSecond = platform::clock_PerformanceFrequency();
                    ActivityFrame frame{false};
                    frame.idleMilliseconds = uint32_t(((m_due - at) * 1000 + perSecond - 1) / perSecond);
                    return frame;
                }
            }
            m_waiting = false;
        }
        // Decoded straight into the back buffer, stretched over the whole of it.
        IntroPicture picture{};
        if (!g_intro.display->lockBackBuffer(&picture)) {
            // The layer has tried to restore the surface and reported it.
            LOG_WARNING("Couldn't lock backbuffer", kIntroSkipped);
            Finish(m_shown ? 1 : 0);
            return {false};
        }
        std::string error;
        const int r = platform::movie_NextFrame(m_movie, picture.pixels, picture.pitch, picture.width,
                                                picture.height, m_format, &error);
        g_intro.display->unlockBackBuffer();
        if (r == 0) {
            Finish(1);
            return {false};
        }
        if (r < 0) {
            LOG_WARNING("Couldn't decode movie '", m_name, ("' (" + error + ")" + kIntroSkipped).c_str());
            Finish(m_shown ? 1 : 0);
            return {false};
        }
        // A movie keeps its own frame rate, not the game's.
        m_decoded = true;
        return {true, FRAME_PRESENT_UNPACED};
    }

    void Presented(bool shown) override
    {
        if (!m_decoded)
            return;
        // Each movie frame is a frame of the game, shown or not; a decoder
        // that falls behind still gives the player one chance a frame to skip.
        m_decoded = false;
        ++m_shown;
        (void)shown;
        platform::clock_BeginFrame();
        m_fixedFrames = platform::clock_FixedFrameNanoseconds() != 0;
        m_due = m_start + uint64_t(double(m_shown) * m_ticksPerFrame);
        m_waiting = true;
    }

    void End() override { close(); }

private:
    void close()
    {
        if (m_movie)
            platform::movie_Close(m_movie);
        m_movie = nullptr;
    }

    const char* m_name;
    platform::Movie* m_movie = nullptr;
    platform::MoviePixelFormat m_format = platform::MoviePixelFormat::RGB565;
    double m_ticksPerFrame = 0; // clock ticks
    uint64_t m_start = 0;       // clock ticks
    uint64_t m_due = 0;         // clock ticks: when the next frame is due
    uint64_t m_shown = 0;       // frames
    bool m_decoded = false; // a frame waits in the back buffer to be shown
    bool m_waiting = false;
    bool m_fixedFrames = false;
};

} // namespace

ActivityTask<int> intro_MovieTask(std::string name)
{
    if (!(main_Settings.gfxFlags & GFX_FLAG_MOVIES))
        co_return 1;
    // The movie's sound track is not played: the sound layer is not built yet.
    MovieActivity movie(name.c_str());
    co_return int(co_await activity_Await(movie));
}
