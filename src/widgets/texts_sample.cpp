#include "widgets/texts_sample.h"

#include "renderer/image.h"
#include "renderer/tga.h"

#include <cstdio>

namespace {

// A 32-bit picture with alpha, drawn pixel by pixel and encoded as TGA.
template <class Pixel> bool picture(uint32_t size, Pixel pixel, std::vector<uint8_t>* out)
{
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
            pixel(x, y, &pixels[(size_t(y) * size + x) * 4]);
    Image image{IMAGE_FORMAT_BGRA32, size, size * 4, size, pixels.data(), nullptr, 0};
    return tga_EncodeBytes(&image, *out) == 1;
}

// A round spot of one colour whose alpha falls from the centre to the rim.
bool softSpot(uint8_t grey, uint8_t peak, std::vector<uint8_t>* out)
{
    return picture(
        16,
        [&](uint32_t x, uint32_t y, uint8_t* px) {
            const int dx = int(x) * 2 - 15, dy = int(y) * 2 - 15;
            const int d2 = dx * dx + dy * dy; // up to 450
            px[0] = px[1] = px[2] = grey;
            px[3] = uint8_t(d2 >= 225 ? 0 : peak - d2 * peak / 225);
        },
        out);
}

// A yellow lamp with a darker rim, its corners clear.
bool lamp(std::vector<uint8_t>* out)
{
    return picture(
        40,
        [](uint32_t x, uint32_t y, uint8_t* px) {
            const int dx = int(x) * 2 - 39, dy = int(y) * 2 - 39;
            const int d2 = dx * dx + dy * dy;
            const bool rim = d2 >= 32 * 32;
            px[0] = 0;
            px[1] = rim ? 160 : 220;
            px[2] = rim ? 200 : 255;
            px[3] = d2 >= 39 * 39 ? 0 : 255;
        },
        out);
}

} // namespace

std::vector<PackageMember> widgets_SampleTextsPictures()
{
    std::vector<uint8_t> lampBytes, flare, smoke;
    if (!lamp(&lampBytes) || !softSpot(255, 255, &flare) || !softSpot(160, 200, &smoke))
        return {};
    return {
        {"Data\\Menu\\Lamp.tga", std::move(lampBytes)},
        {"Data\\Menu\\Flare.tga", std::move(flare)},
        {"Data\\Menu\\Smoke.tga", std::move(smoke)},
    };
}

std::string widgets_SampleCreditsText()
{
    std::string text = "<fsystem><cFFFFFFFF>VRAX 2<br>\r\n<br>\r\n";
    const char* const roles[] = {"Programming", "Cars and tracks", "Menus", "Sound", "Testing"};
    for (int r = 0; r < 5; ++r) {
        text += "<cFF000080>";
        text += roles[r];
        text += "<br>\r\n<cFFFFFFFF>";
        for (int n = 1; n <= 6; ++n) {
            char line[48];
            std::snprintf(line, sizeof line, "Member %d of team %d<br>\r\n", n, r + 1);
            text += line;
        }
        text += "<br>\r\n";
    }
    text += "<fnosuch>Thanks for playing<br>\r\n";
    return text;
}
