// A small debug-text font made in code: a palettised 128 x 128 image of
// 16 x 16 cells of 8 x 8 pixels, palette entry 0 magenta (the background) and
// entry 1 white. Digits, capital letters and a few signs have 5 x 7 glyphs
// drawn from column 1 of their cell; every other cell is empty.
#pragma once
#include "renderer/image.h"

#include <vector>

struct DebugFontImage {
    DebugFontImage();
    Image image{};
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;
    // Sets one pixel of a glyph cell (for tests of glyph widths).
    void Set(unsigned char glyph, uint32_t x, uint32_t y, uint8_t index);
    void ClearCell(unsigned char glyph);
};
