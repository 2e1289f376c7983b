// The scene engine on a started software renderer, for the loaders that
// make textures; and TGA pictures made with our own writer.
#pragma once
#include "renderer/drender_fixture.h"
#include "renderer/geodraw.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "scene/engine.h"
#include "scene_draw/engine_start.h"
#include "scene_draw/textures.h"

#include <vector>

// A small 32-bit picture whose every other pixel has the alpha given, or a
// palettised one whose first entry has the red given (blue 255, green 0).
inline std::vector<unsigned char> tgaFile(uint32_t width, uint32_t height, uint8_t alpha = 255, bool palettised = false,
                                          uint8_t red0 = 255)
{
    const uint32_t format = palettised ? IMAGE_FORMAT_PAL8 : IMAGE_FORMAT_ABGR32;
    const uint32_t bytes = image_BytesPerPixel(format);
    std::vector<uint8_t> pixels(size_t(width) * height * bytes, 0);
    std::vector<uint8_t> palette;
    if (palettised) {
        palette = {red0, 0, 255, 10, 20, 30, 30, 40, 50};
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i % 3);
    } else {
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = (i / 4) % 2 ? alpha : 255; // every other pixel carries the alpha asked for
            pixels[i + 1] = 40;
            pixels[i + 2] = 80;
            pixels[i + 3] = 120;
        }
    }
    Image image{format,
                width,
                width * bytes,
                height,
                pixels.data(),
                palette.empty() ? nullptr : palette.data(),
                uint32_t(palette.size() / 3)};
    std::vector<uint8_t> out;
    EXPECT_TRUE(tga_EncodeBytes(&image, out));
    return {out.begin(), out.end()};
}

class SceneTextures : public DRenderTest {
protected:
    void SetUp() override
    {
        DRenderTest::SetUp();
        Start();
        ASSERT_EQ(ge_Init(), 1u);
        gd_SetTextureFilter(3);
    }
    void TearDown() override
    {
        ge_Exit();
        DRenderTest::TearDown();
    }
    // A texture's record in the renderer's list.
    static const DRENDER_TEXTURE* rendered(uint32_t number)
    {
        return drender_TextureGetRecord(ge_TexturePointer(number));
    }
    static Image* picture(const std::vector<unsigned char>& file)
    {
        return tga_Decode(nullptr, file.data(), file.size());
    }
};
