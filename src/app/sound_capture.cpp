#include "app/sound_capture.h"

#include "app/main_function.h"
#include "foundation/error_reporter.h"
#include "foundation/strings.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform_media/music.h"
#include "platform_media/sound.h"
#include "race/race_display.h"
#include "race/race_loop.h"
#include "race/race_setup.h"
#include "sound/samples.h"
#include "sound/sounder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char kCaptureVariable[] = "VRAX2_SOUND_CAPTURE";
const char kMenusVariable[] = "VRAX2_SOUND_CAPTURE_MENUS";

// One device's mix at the game's pace.
struct Stream {
    std::vector<int16_t> pcm; // interleaved left, right
    double owed = 0.0;        // stereo frames of time not yet rendered (below one)
    uint32_t rate = 22050;    // Hz, the device's
    bool rendered = false;    // the device has given its rate
};

struct Capture {
    bool active = false;
    bool menus = false; // the frames outside races too
    std::string path;
    Stream sound, music;
    std::string frames;  // the lines of FILE.frames
    uint64_t lastNs = 0; // the clock at the last captured frame, 0 before it
};

Capture g_soundCapture;

int16_t toPcm(float v)
{
    // A sample past full scale stays at full scale, as a device would play it.
    const float scaled = std::round(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
    return int16_t(scaled);
}

// Renders seconds of a device into its stream; a device that does not render
// gives silence, so the streams stay in step with the frames.
void renderInto(Stream* s, double seconds, uint32_t rate, uint32_t (*render)(float*, uint32_t))
{
    if (rate && !s->rendered) {
        // The device opened after the capture began: the silence before it
        // is held at the device's rate, so both files keep the frames' time.
        // (A device opened again at another rate is written at the first.)
        const double frames = (double(s->pcm.size() / 2) + s->owed) * double(rate) / double(s->rate);
        s->pcm.assign(size_t(frames) * 2, 0);
        s->owed = frames - double(size_t(frames));
        s->rate = rate;
        s->rendered = true;
    }
    s->owed += seconds * double(s->rate);
    const uint32_t count = uint32_t(s->owed);
    s->owed -= double(count);
    if (count == 0)
        return;
    std::vector<float> mix(size_t(count) * 2);
    if (!rate || !render(mix.data(), count))
        std::fill(mix.begin(), mix.end(), 0.0f);
    for (float v : mix)
        s->pcm.push_back(toPcm(v));
}

uint32_t renderSound(float* out, uint32_t frames) { return platform::sound_Render(out, frames); }

uint32_t renderMusic(float* out, uint32_t frames) { return platform::music_Render(out, frames); }

void noteFrame(uint32_t firstFrame);

// A frame's length of both devices' mixes, its line first.
void captureFrame(double seconds)
{
    g_soundCapture.lastNs = std::max<uint64_t>(platform::clock_PerformanceCounter(), 1);
    noteFrame(uint32_t(g_soundCapture.sound.pcm.size() / 2));
    const bool sound = platform::sound_Kind() == platform::SoundDeviceKind::Loopback && platform::sound_IsOpen();
    renderInto(&g_soundCapture.sound, seconds, sound ? platform::sound_OutputRate() : 0, renderSound);
    const bool music = platform::music_IsOpen() && platform::music_Kind() == platform::SoundDeviceKind::Loopback;
    renderInto(&g_soundCapture.music, seconds, music ? platform::music_OutputRate() : 0, renderMusic);
}

void noteFrame(uint32_t firstFrame)
{
    const int32_t focus = game_FocusCar();
    float rpm = 0.0f, kmh = 0.0f;
    // The strongest knock the car took since its sound last looked.
    float knock = 0.0f;
    uint32_t knockType = 0, knockMaterial = 0;
    if (focus >= 0 && uint32_t(focus) < PHY_MAX_CARS) {
        const PHY_CAR& car = race_Setup().Cars[focus];
        rpm = car.dyn.engineRpm;
        kmh = car.dyn.speedKmh;
        knock = car.sound.collisionImpulse;
        knockType = car.sound.collisionType;
        knockMaterial = car.sound.frictionMaterial;
    }
    // The frame saver, when on, saves the shown picture before drawing the
    // next: this frame's picture goes under the name after the one it holds.
    char picture[GMAIN_FRAME_NAME_SIZE] = "-";
    if (gmain_SaveFramesName[0]) {
        str_CopyN(picture, gmain_SaveFramesName, GMAIN_FRAME_NAME_SIZE);
        str_IncrementNumber(picture);
    }
    char line[128 + GMAIN_FRAME_NAME_SIZE];
    std::snprintf(line, sizeof line, "%u %u %u %.1f %.1f %.3f %s %.1f %u %u\n", firstFrame, game_RunPhase(),
                  (race_Setup().State & STATE_REPLAY) ? 1u : 0u, double(rpm), double(kmh), double(game_FadeApplied()),
                  picture, double(knock), knockType, knockMaterial);
    g_soundCapture.frames += line;
}

} // namespace

void soundcapture_Install()
{
    g_soundCapture = Capture{};
    const char* path = std::getenv(kCaptureVariable);
    if (!path || !path[0])
        return;
    g_soundCapture.active = true;
    g_soundCapture.path = path;
    const char* menus = std::getenv(kMenusVariable);
    g_soundCapture.menus = menus && std::string(menus) == "1";
    sdr_SetOutputKind(platform::SoundDeviceKind::Loopback);
    LOG_INFO("Sound capture: the mix of every race frame goes into '", path, "'");
}

bool soundcapture_Active() { return g_soundCapture.active; }

void soundcapture_Frame(double seconds)
{
    // Only the frames of a run: the race's set-up and end step the sound
    // without a frame shown. With the menus, those steps are heard too (the
    // music's fade before a race runs on them), and a frame shown after one
    // adds only the time since.
    if (!g_soundCapture.active || !(seconds > 0.0) || (game_RunPhase() == GAME_PHASE_NONE && !g_soundCapture.menus) ||
        platform::sound_Kind() != platform::SoundDeviceKind::Loopback || !platform::sound_IsOpen())
        return;
    captureFrame(seconds);
}

void soundcapture_Presented()
{
    // A run's frames were captured by the race's sound step.
    if (!g_soundCapture.active || !g_soundCapture.menus || game_RunPhase() != GAME_PHASE_NONE)
        return;
    const uint64_t now = platform::clock_PerformanceCounter();
    if (!g_soundCapture.lastNs) {
        g_soundCapture.lastNs = std::max<uint64_t>(now, 1);
        return;
    }
    const double seconds = double(now - g_soundCapture.lastNs) / double(platform::clock_PerformanceFrequency());
    if (seconds > 0.0)
        captureFrame(seconds);
}

bool soundcapture_Finish()
{
    if (!g_soundCapture.active)
        return true;
    const std::vector<uint8_t> image =
        wave_Write16(g_soundCapture.sound.pcm.data(), uint32_t(g_soundCapture.sound.pcm.size() / 2), 2, g_soundCapture.sound.rate);
    const std::vector<uint8_t> music =
        wave_Write16(g_soundCapture.music.pcm.data(), uint32_t(g_soundCapture.music.pcm.size() / 2), 2, g_soundCapture.music.rate);
    const std::string framesPath = g_soundCapture.path + ".frames", musicPath = g_soundCapture.path + ".music.wav";
    // Each write gives an error number, 0 when written.
    const bool ok = files::writeFileAtomic(g_soundCapture.path.c_str(), image.data(), image.size()) == 0 &&
                    files::writeFileAtomic(musicPath.c_str(), music.data(), music.size()) == 0 &&
                    files::writeFileAtomic(framesPath.c_str(), g_soundCapture.frames.data(), g_soundCapture.frames.size()) == 0;
    if (!ok)
        LOG_ERROR("Could not write the sound capture '", g_soundCapture.path.c_str(), "'");
    g_soundCapture = Capture{};
    return ok;
}
