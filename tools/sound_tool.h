// What the sound tools share: opening a game folder's packages, finding a
// driver by name and writing what the loopback device played.
#pragma once
#include "tool_support.h"
#include "foundation/package_handler.h"
#include "platform_media/sound.h"
#include "shell/main_package.h"
#include "foundation/error_reporter.h"
#include "sound/samples.h"
#include "sound/sounder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The list index of a driver name, -1 when this machine has none of that name.
inline int32_t tool_DriverId(const char* list, const std::string& name)
{
    int32_t index = 0;
    for (const char* p = list; *p; p += std::strlen(p) + 1, ++index)
        if (name == p)
            return index;
    return -1;
}

// GAME holds Data/Main.dta and Data/Languages/*.ZQLanguage (the first one
// is the language); both become the game's packages.
inline bool tool_OpenPackages(const std::string& game, UGP007_PakFileHandler* main, UGP007_PakFileHandler* language)
{
    const std::filesystem::path data = std::filesystem::path(game) / "Data";
    if (main->Init((data / "Main.dta").c_str(), 0, 1, 0) != FILE_OK)
        return false;
    main_PakHandler = main;
    std::error_code ignored;
    std::vector<std::filesystem::path> languages;
    for (const auto& e : std::filesystem::directory_iterator(data / "Languages", ignored))
        if (e.path().extension() == ".ZQLanguage")
            languages.push_back(e.path());
    std::sort(languages.begin(), languages.end());
    if (!languages.empty() && language->Init(languages.front().c_str(), 0, 1, 0) == FILE_OK)
        main_LanguagePakHandler = language;
    return true;
}

// Interleaved float stereo as a 16-bit WAV file.
inline bool tool_WriteWave(const std::string& path, const std::vector<float>& mix, uint32_t rate)
{
    std::vector<int16_t> pcm(mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
        pcm[i] = int16_t(std::lround(std::clamp(mix[i], -1.0f, 32767.0f / 32768.0f) * 32768.0f));
    const std::vector<uint8_t> image = wave_Write16(pcm.data(), uint32_t(pcm.size() / 2), 2, rate);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    return bool(out);
}

// Opens the game folder's packages and makes the named driver current on
// the loopback device: true, or false after saying why on stderr.
inline bool tool_StartSound(const char* program, const std::string& game, const std::string& driver,
                            UGP007_PakFileHandler* main, UGP007_PakFileHandler* language)
{
    if (!tool_OpenPackages(game, main, language)) {
        std::fprintf(stderr, "%s: no data package in %s\n", program, game.c_str());
        return false;
    }
    sdr_SetOutputKind(platform::SoundDeviceKind::Loopback);
    const char* list = nullptr;
    sdr_EnumDrivers(&list);
    const int32_t id = tool_DriverId(list, driver);
    if (id < 0 || !sdr_Create(id)) {
        std::fprintf(stderr, "%s: no sound driver \"%s\"\n", program, driver.c_str());
        return false;
    }
    return true;
}

// Drops the driver and the packages again.
inline void tool_EndSound()
{
    sdr_Destroy();
    main_PakHandler = nullptr;
    main_LanguagePakHandler = nullptr;
}

// A driver that plays nothing opens no device: the tool opens the loopback
// device itself (its output is then silence). True when it did.
inline bool tool_OpenOwnDevice()
{
    if (platform::sound_IsOpen())
        return false;
    platform::sound_Open(platform::SoundDeviceKind::Loopback, 22050);
    return true;
}

// The program's entry: the log on stderr, the options parsed (2 with the
// usage when they do not parse), then the run's result.
template <typename Options>
int tool_Main(int argc, char** argv, bool (*parse)(int, char**, Options*), int (*usage)(), int (*run)(const Options&))
{
    log_SetOutput(tool_LogToStderr);
    Options o;
    if (!parse(argc, argv, &o))
        return usage();
    return run(o);
}
