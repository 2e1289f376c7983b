// sndrender: plays one sample of a game folder through a sound driver on the
// loopback device and writes what came out as a 16-bit stereo WAV file.
//
//   sndrender GAME OUT.wav --driver NAME --sample ID [--pan P]
//             [--position X,Y,Z] [--seconds S] [--engine-level L]
//   sndrender GAME OUT.wav --music N [--seconds S]
//   sndrender --list
//
// GAME holds Data/Main.dta and Data/Languages/*.ZQLanguage (the first one is
// the language). The listener stands at the origin looking along +z; a
// position makes the sound positional. The sample plays once, at full
// volume, from the start of the output, which lasts S seconds (1 by default).
// The engine level (0 by default) is what each frame tells the driver of the
// viewed car's engine; the reverb of "Creative Labs EAX" follows it.
// --music plays CD track N of the game folder ("Music\TrackNN") instead.
// --list prints the drivers this machine offers, one a line.
#include "foundation/error_reporter.h"
#include "foundation/package_handler.h"
#include "foundation/program_help.h"
#include "platform_media/sound.h"
#include "shell/main_package.h"
#include "platform/files.h"
#include "platform_media/music.h"
#include "sound/audio_platform.h"
#include "sound/cd_audio.h"
#include "sound/samples.h"
#include "sound/sounder.h"
#include "sound_tool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr float kFrameTime = 0.02f; // s, the game's frame for the driver updates

const char kUsage[] = "usage: sndrender GAME OUT.wav --driver NAME --sample ID [--pan P] [--position X,Y,Z] "
                      "[--seconds S] [--engine-level L]\n"
                      "       sndrender GAME OUT.wav --music N [--seconds S]\n"
                      "       sndrender --list\n";

int usage() { return help_Refuse(kUsage); }

struct Options {
    std::string game, out, driver;
    uint32_t sample = 0;
    float pan = 0;
    bool positional = false;
    float position[3] = {};
    float seconds = 1;
    float engineLevel = 0;
    uint32_t music = 0; // CD track, 0 none
};

bool parse(int argc, char** argv, Options* o)
{
    if (argc < 3)
        return false;
    o->game = argv[1];
    o->out = argv[2];
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        char* end = nullptr;
        if (key == "--driver") {
            o->driver = value;
        } else if (key == "--sample") {
            const unsigned long id = std::strtoul(value, &end, 10);
            if (*end || id == 0 || id > SOUND_MAX_SAMPLE_ID)
                return false;
            o->sample = uint32_t(id);
        } else if (key == "--pan") {
            o->pan = std::strtof(value, &end);
            if (*end)
                return false;
        } else if (key == "--position") {
            if (std::sscanf(value, "%f,%f,%f", &o->position[0], &o->position[1], &o->position[2]) != 3)
                return false;
            o->positional = true;
        } else if (key == "--engine-level") {
            o->engineLevel = std::strtof(value, &end);
            if (*end || !(o->engineLevel >= 0) || o->engineLevel > 1)
                return false;
        } else if (key == "--music") {
            const unsigned long track = std::strtoul(value, &end, 10);
            if (*end || track == 0 || track > 99)
                return false;
            o->music = uint32_t(track);
        } else if (key == "--seconds") {
            o->seconds = std::strtof(value, &end);
            if (*end || !(o->seconds > 0) || o->seconds > 600)
                return false;
        } else {
            return false;
        }
    }
    if (o->music)
        return (argc - 3) % 2 == 0 && o->driver.empty() && o->sample == 0;
    return (argc - 3) % 2 == 0 && !o->driver.empty() && o->sample != 0;
}

int run(const Options& o)
{
    UGP007_PakFileHandler mainPackage, languagePackage;
    if (!tool_StartSound("sndrender", o.game, o.driver, &mainPackage, &languagePackage))
        return 1;
    audio_Frame.gameFlags = AUDIO_GAME_RUNNING;
    audio_Frame.frameTime = kFrameTime;
    int result = 1;
    if (audio_InitPlatform()) {
        const bool ownDevice = tool_OpenOwnDevice();
        SoundInstance sound{};
        sound.sampleId = uint16_t(o.sample);
        sound.volume = 1;
        // Speech is recorded at half the output rate.
        sound.pitch = o.sample >= SAMPLE_FIRST_SPEECH_ID ? 2.0f : 1.0f;
        sound.pan = o.pan;
        sound.flags = o.positional ? SOUND_FLAG_POSITIONAL : 0u;
        if (audio_SoundCreatePlatform(&sound, 1, 10, 150) &&
            audio_SoundPlayPlatform(&sound, o.positional ? o.position : nullptr)) {
            const uint32_t rate = platform::sound_OutputRate();
            const uint32_t total = uint32_t(std::lround(double(o.seconds) * rate));
            const uint32_t step = uint32_t(std::lround(double(kFrameTime) * rate));
            std::vector<float> mix(size_t(total) * 2);
            for (uint32_t done = 0; done < total; done += step) {
                audio_UpdatePlatform(kFrameTime, o.engineLevel, 0, nullptr);
                platform::sound_Render(mix.data() + size_t(done) * 2, std::min(step, total - done));
            }
            result = tool_WriteWave(o.out, mix, rate) ? 0 : 1;
            if (result)
                std::fprintf(stderr, "sndrender: couldn't write %s\n", o.out.c_str());
            audio_SoundStopPlatform(&sound);
            audio_SoundReleasePlatform(&sound);
        } else {
            std::fprintf(stderr, "sndrender: sample %u does not play\n", o.sample);
        }
        if (ownDevice)
            platform::sound_Close();
    }
    audio_ExitPlatform();
    tool_EndSound();
    return result;
}

int listDrivers()
{
    sdr_SetOutputKind(platform::SoundDeviceKind::Loopback);
    const char* list = nullptr;
    sdr_EnumDrivers(&list);
    for (const char* p = list; *p; p += std::strlen(p) + 1)
        std::printf("%s\n", p);
    return 0;
}

int renderMusic(const Options& o)
{
    if (files::setCurrentFolder(o.game.c_str()) != files::ERR_NONE) {
        std::fprintf(stderr, "sndrender: no game folder %s\n", o.game.c_str());
        return 1;
    }
    sdr_SetOutputKind(platform::SoundDeviceKind::Loopback);
    if (!cd_Open())
        return 1;
    int result = 1;
    if (cd_Play(uint8_t(o.music), 0)) {
        constexpr uint32_t kMusicRate = 44100;
        std::vector<float> mix(size_t(std::lround(double(o.seconds) * kMusicRate)) * 2);
        platform::music_Render(mix.data(), uint32_t(mix.size() / 2));
        result = tool_WriteWave(o.out, mix, kMusicRate) ? 0 : 1;
        if (result)
            std::fprintf(stderr, "sndrender: couldn't write %s\n", o.out.c_str());
        cd_Stop();
    }
    cd_Close();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (help_Answer(argc, argv, kUsage,
                    {kHelpClockVariables, kHelpSettingsVariables, kHelpStartClockVariables, kHelpMediaVariables}))
        return 0;
    log_SetOutput(tool_LogToStderr);
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0)
        return listDrivers();
    Options o;
    if (!parse(argc, argv, &o))
        return usage();
    // The output file is named before the folder changes.
    o.out = std::filesystem::absolute(o.out).string();
    return o.music ? renderMusic(o) : run(o);
}
