// carsweep: runs one car's sound layers of a game folder through a sweep of
// engine speeds and prints what each layer would sound like.
//
//   carsweep GAME --car N --rpm FROM:TO:STEP [--throttle T]
//            [--view incar|outside] [--driver NAME] [--only LAYER]
//            [--wav OUT.wav]
//
// Car N is "data\car\carNN\car.aut" (1 for car01). Each step holds the
// engine speed for 1 s of 20 ms frames, then prints one CSV line: the
// engine speed, then "<LAYER>.volume,<LAYER>.pitch" per layer as the common
// step last set them (0 volume for a silent layer). The driver ("Direct
// Sound" by default) plays on the loopback device; --wav writes what it
// played, --only keeps every other layer silent. The driver's own engine
// loop stays off, so the output is the car's layers alone.
#include "foundation/error_reporter.h"
#include "foundation/program_help.h"
#include "platform_media/sound.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "sound/audio_game_detail.h"
#include "sound/audio_platform.h"
#include "sound_tool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr float kFrameTime = 0.02f; // s
constexpr uint32_t kFramesPerStep = 50;

const char kUsage[] = "usage: carsweep GAME --car N --rpm FROM:TO:STEP [--throttle T] [--view incar|outside] "
                      "[--driver NAME] [--only LAYER] [--wav OUT.wav]\n";

int usage() { return help_Refuse(kUsage); }

struct Options {
    std::string game, driver = "Direct Sound", only, wav;
    uint32_t car = 0;
    float from = 0, to = 0, step = 0, throttle = 1;
    bool inCar = false;
};

bool parse(int argc, char** argv, Options* o)
{
    if (argc < 2 || (argc - 2) % 2 != 0)
        return false;
    o->game = argv[1];
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        char* end = nullptr;
        if (key == "--car") {
            const unsigned long n = std::strtoul(value, &end, 10);
            if (*end || n < 1 || n > 99)
                return false;
            o->car = uint32_t(n);
        } else if (key == "--rpm") {
            if (std::sscanf(value, "%f:%f:%f", &o->from, &o->to, &o->step) != 3 || !(o->step > 0) ||
                !(o->to >= o->from) || (o->to - o->from) / o->step > 10000)
                return false;
        } else if (key == "--throttle") {
            o->throttle = std::strtof(value, &end);
            if (*end || !(o->throttle >= 0 && o->throttle <= 1))
                return false;
        } else if (key == "--view") {
            if (std::strcmp(value, "incar") != 0 && std::strcmp(value, "outside") != 0)
                return false;
            o->inCar = std::strcmp(value, "incar") == 0;
        } else if (key == "--driver") {
            o->driver = value;
        } else if (key == "--only") {
            o->only = value;
        } else if (key == "--wav") {
            o->wav = value;
        } else {
            return false;
        }
    }
    return o->car != 0 && o->step > 0;
}

void sweep(const Options& o, AudioCarSet* set, std::vector<float>* mix)
{
    PHY_CAR& car = race_Cars()[0];
    std::printf("rpm");
    for (uint32_t i = 0; i < set->engineCount; ++i)
        std::printf(",%s.volume,%s.pitch", set->engineNode[i].name, set->engineNode[i].name);
    std::printf("\n");
    const uint32_t rate = platform::sound_IsOpen() ? platform::sound_OutputRate() : 0;
    const uint32_t frames = uint32_t(std::lround(double(kFrameTime) * rate));
    for (float rpm = o.from; rpm <= o.to + o.step * 1e-3f; rpm += o.step) {
        car.sound.engineRpm = rpm;
        car.soundEngineRpm = rpm;
        for (uint32_t f = 0; f < kFramesPerStep; ++f) {
            audio_Update(kFrameTime, true);
            RaceSetup.GameClock += uint32_t(kFrameTime * 1000);
            if (mix && frames) {
                const size_t at = mix->size();
                mix->resize(at + size_t(frames) * 2);
                platform::sound_Render(mix->data() + at, frames);
            }
        }
        std::printf("%g", double(rpm));
        for (uint32_t i = 0; i < set->engineCount; ++i) {
            const AudioLayer& l = set->engine[i];
            const bool playing = l.node->flags & SOUND_FLAG_STARTED;
            std::printf(",%.4f,%.4f", playing ? double(l.volume) : 0.0, double(l.pitch));
        }
        std::printf("\n");
    }
}

int run(const Options& o)
{
    UGP007_PakFileHandler mainPackage, languagePackage;
    if (!tool_StartSound("carsweep", o.game, o.driver, &mainPackage, &languagePackage))
        return 1;
    race_SetupClear();
    RaceSetup.NumPlayers = 1;
    RaceSetup.ViewedCar = PHY_MAX_CARS; // no engine loop of the driver's own
    RaceSetup.Viewed.segmentWindow[0] = RaceSetup.Viewed.segmentWindow[1] = ~0u;
    audio_Frame.gameFlags = AUDIO_GAME_RUNNING | AUDIO_RACE_VIEW;
    audio_Frame.frameTime = kFrameTime;
    int result = 1;
    audio_Init();
    const bool ownDevice = tool_OpenOwnDevice();
    if (audio_LoadCar(o.car - 1) && audio_CarAssign(o.car - 1, 0)) {
        AudioCarSet* set = audio_CarSet(0);
        if (!o.only.empty())
            for (uint32_t i = 0; i < set->engineCount; ++i)
                if (o.only != set->engineNode[i].name)
                    set->engineNode[i].volume = 0;
        PHY_CAR& car = race_Cars()[0];
        car.sound.throttle = o.throttle;
        car.sound.gear = 3;
        car.sound.hasBody = true;

        const AudioView view{0, o.inCar ? 0u : 3u, 0, {0, 0, 0}};
        audio_SetViews(&view, 1);
        std::vector<float> mix;
        sweep(o, set, o.wav.empty() ? nullptr : &mix);
        result = 0;
        if (!o.wav.empty() && !tool_WriteWave(o.wav, mix, platform::sound_OutputRate())) {
            std::fprintf(stderr, "carsweep: couldn't write %s\n", o.wav.c_str());
            result = 1;
        }
    } else {
        std::fprintf(stderr, "carsweep: no sounds for car %u\n", o.car);
    }
    audio_Exit();
    if (ownDevice)
        platform::sound_Close();
    tool_EndSound();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage,
                    {kHelpClockVariables, kHelpSettingsVariables, kHelpStartClockVariables, kHelpMediaVariables}))
        return 0;
    return tool_Main(argc, argv, parse, usage, run);
}
