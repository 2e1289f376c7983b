// Screens the widget benches draw into: one that counts what it would draw,
// and one that reads a screen's files from the game's packages.
#pragma once
#include "foundation/streams.h"
#include "shell/file_load.h"
#include "widgets/system.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

class CountingScreen : public MeSystem {
public:
    CountingScreen() : MeSystem(640.0f, 480.0f) {}
    bool DrawRect(const MeRectRecord*) override
    {
        ++rects;
        return true;
    }
    long rects = 0;
};

// A screen of the game folder, its files read from the packages; it counts
// what it would draw.
class PackageScreen : public CountingScreen {
public:
    explicit PackageScreen(const char* folder) : m_folder(std::string("Data\\Menu\\Data\\") + folder + "\\") {}
    InStream* OpenRead(const char* name) override
    {
        uint32_t size = 0;
        void* buffer = file_Load((m_folder + name).c_str(), &size);
        if (!buffer)
            return nullptr;
        const auto* p = static_cast<const uint8_t*>(buffer);
        std::vector<uint8_t> bytes(p, p + size);
        file_Free(buffer);
        return new OwnedMemReader(std::move(bytes));
    }
    bool DrawText(const char*, const char*, const MeRectRecord*, uint32_t) override
    {
        ++rects;
        return true;
    }
    bool DrawPicture(const char*, const MeRectRecord*) override
    {
        ++rects;
        return true;
    }

private:
    std::string m_folder;
};

inline double median(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}
