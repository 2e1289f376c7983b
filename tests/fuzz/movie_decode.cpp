/*
 * Opens the input as a movie in memory and decodes up to 20 frames into one small buffer, stopping
 * early when no frame comes. It then rewinds and decodes once more in a second pixel format before
 * closing.
 */
#include "platform_media/movie.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::Movie* movie = platform::movie_OpenMemory(data, size, nullptr);
    if (!movie)
        return 0;
    // A small odd-sized target, so scaling runs on every frame.
    std::vector<uint8_t> pixels(37 * 29 * 4);
    for (int i = 0; i < 20; ++i)
        if (platform::movie_NextFrame(movie, pixels.data(), 37 * 4, 37, 29, platform::MoviePixelFormat::XRGB8888,
                                      nullptr) != 1)
            break;
    platform::movie_Rewind(movie, nullptr);
    // The row pitch drops to 74 bytes for 16-bit pixels, so the larger buffer still fits.
    platform::movie_NextFrame(movie, pixels.data(), 37 * 2, 37, 29, platform::MoviePixelFormat::RGB565, nullptr);
    platform::movie_Close(movie);
    return 0;
}
