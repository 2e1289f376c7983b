// What the command-line tools share: the log on standard error and the
// picture on the back buffer saved as a TGA file.
#pragma once
#include "tool_log.h"
#include "renderer/drender.h"
#include "renderer/image.h"
#include "renderer/snapshot.h"
#include "renderer/tga.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// Saves the 32-bit back buffer as an uncompressed TGA file, with the
// imprint a screenshot of the game carries when asked. On failure, *error
// (when given) says which step failed.
inline bool tool_SaveBackBufferTga(const std::string& path, bool imprint = false, std::string* error = nullptr)
{
    const auto failed = [error](const char* step) {
        if (error)
            *error = step;
        return false;
    };
    DRENDER_SCREEN shown{};
    if (!drender_LockBackBuffer(&shown))
        return failed("the back buffer cannot be read");
    std::vector<uint8_t> pixels(size_t(shown.width) * shown.height * 4);
    for (uint32_t y = 0; y < shown.height; ++y)
        std::memcpy(&pixels[size_t(y) * shown.width * 4],
                    static_cast<const uint8_t*>(shown.pixels) + size_t(y) * size_t(shown.pitch), shown.width * 4u);
    drender_UnlockBackBuffer();
    Image image{IMAGE_FORMAT_BGRX32, shown.width, shown.width * 4, shown.height, pixels.data(), nullptr, 0};
    if (imprint)
        snapshot_Imprint(&image);
    std::vector<uint8_t> file;
    if (shown.bitDepth != 32 || !tga_EncodeBytes(&image, file))
        return failed("the picture cannot be encoded");
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return out.good() ? true : failed("the picture cannot be written");
}
