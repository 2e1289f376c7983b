// What the sound tools share: opening a game folder's packages, finding a
// driver by name and writing what the loopback device played.
#pragma once
#include "foundation/package_handler.h"
#include "shell/main_package.h"
#include "sound/samples.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline uint32_t tool_LogToStderr(const char* line)
{
    if (line[0])
        std::fprintf(stderr, "%s\n", line);
    return 1;
}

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
