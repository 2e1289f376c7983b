#include "app/sound_capture.h"

#include "app/main_function.h"
#include "foundation/error_reporter.h"
#include "foundation/strings.h"
#include "platform/files.h"
#include "platform/sound.h"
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

struct Capture {
    bool active = false;
    std::string path;
    std::vector<int16_t> pcm; // interleaved left, right
    std::string frames;       // the lines of FILE.frames
    double owed = 0.0;        // stereo frames of time not yet rendered (below one)
    uint32_t rate = 22050;    // Hz, the device's
};

Capture g;

int16_t toPcm(float v)
{
    // A sample past full scale stays at full scale, as a device would play it.
    const float scaled = std::round(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
    return int16_t(scaled);
}

void noteFrame(uint32_t firstFrame)
{
    const int32_t focus = game_FocusCar();
    float rpm = 0.0f, kmh = 0.0f;
    // The strongest knock the car took since its sound last looked.
    float knock = 0.0f;
    uint32_t knockType = 0, knockMaterial = 0;
    if (focus >= 0 && uint32_t(focus) < PHY_MAX_CARS) {
        const PHY_CAR& car = RaceSetup.Cars[focus];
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
                  (RaceSetup.State & STATE_REPLAY) ? 1u : 0u, double(rpm), double(kmh), double(game_FadeApplied()),
                  picture, double(knock), knockType, knockMaterial);
    g.frames += line;
}

} // namespace

void soundcapture_Install()
{
    g = Capture{};
    const char* path = std::getenv(kCaptureVariable);
    if (!path || !path[0])
        return;
    g.active = true;
    g.path = path;
    sdr_SetOutputKind(platform::SoundDeviceKind::Loopback);
    LOG_INFO("Sound capture: the mix of every race frame goes into '", path, "'");
}

uint32_t soundcapture_Active() { return g.active ? 1 : 0; }

void soundcapture_Frame(double seconds)
{
    // Only the frames of a run: the race's set-up and end step the sound
    // without a frame shown.
    if (!g.active || !(seconds > 0.0) || game_RunPhase() == GAME_PHASE_NONE ||
        platform::sound_Kind() != platform::SoundDeviceKind::Loopback || !platform::sound_IsOpen())
        return;
    g.rate = platform::sound_OutputRate();
    g.owed += seconds * double(g.rate);
    const uint32_t count = uint32_t(g.owed);
    g.owed -= double(count);
    noteFrame(uint32_t(g.pcm.size() / 2));
    if (count == 0)
        return;
    std::vector<float> mix(size_t(count) * 2);
    if (!platform::sound_Render(mix.data(), count))
        std::fill(mix.begin(), mix.end(), 0.0f);
    for (float v : mix)
        g.pcm.push_back(toPcm(v));
}

uint32_t soundcapture_Finish()
{
    if (!g.active)
        return 1;
    const std::vector<uint8_t> image = wave_Write16(g.pcm.data(), uint32_t(g.pcm.size() / 2), 2, g.rate);
    const std::string framesPath = g.path + ".frames";
    // Each write gives an error number, 0 when written.
    const bool ok = files::writeFileAtomic(g.path.c_str(), image.data(), image.size()) == 0 &&
                    files::writeFileAtomic(framesPath.c_str(), g.frames.data(), g.frames.size()) == 0;
    if (!ok)
        LOG_ERROR("Could not write the sound capture '", g.path.c_str(), "'");
    g = Capture{};
    return ok ? 1 : 0;
}
