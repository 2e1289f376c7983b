// The desktop's small text font, in place of the system's GUI font: 5 x 7
// pixel glyphs for digits, letters and the common marks, written into plain
// 24- or 32-bit pictures.
#pragma once
#include <cstdint>

namespace platform {

enum : int32_t {
    SYSFONT_GLYPH_WIDTH = 5,
    SYSFONT_GLYPH_HEIGHT = 7,
    SYSFONT_ADVANCE = 6,     // pixels from one character to the next
    SYSFONT_LINE_HEIGHT = 8, // the glyph rows and one blank row below them
};

// The seven rows of a character, the leftmost of its five columns in bit 4;
// null when the font has no glyph for it (a blank has none and draws nothing).
const uint8_t* sysfont_GlyphRows(char c);
// Width of a text in pixels.
int32_t sysfont_TextWidth(const char* text);
// Draws the text with its top-left corner at (x, y) in one colour, leaving
// the pixels between the strokes as they are. Pixels are bytesPerPixel (3 or
// 4) bytes in blue, green, red order; everything is clipped to the picture.
void sysfont_DrawText(uint8_t* pixels, int32_t pitch, int32_t width, int32_t height, int32_t bytesPerPixel, int32_t x,
                      int32_t y, const char* text, uint8_t red, uint8_t green, uint8_t blue);

} // namespace platform
