// Sample pictures drawn in code and encoded as TGA by the TGA writer: the
// loader window's background and logos and the debug text font of the sample
// game folder. Each gives false when the picture cannot be encoded.
#pragma once
#include <cstdint>
#include <vector>

// The loader background: 512 x 384, 24-bit, a dark blue-to-teal wash with a
// lighter band carrying the title.
bool tga_SampleBackground(std::vector<uint8_t>& out);
// A logo with alpha: a rounded badge of one colour in a white frame.
bool tga_SampleLogo(std::vector<uint8_t>& out, uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b);
// The debug text font: 256 glyph cells of 16 x 12 in a 16 x 16 grid,
// palette index 0 the transparent key colour (magenta), index 1 white.
bool tga_SampleDebugFont(std::vector<uint8_t>& out);
// A menu background or menu picture: 640 x 480, 24-bit, a diagonal wash
// in the variant's colours (0..3) with a checked floor along the bottom.
bool tga_SampleMenuBackground(std::vector<uint8_t>& out, uint32_t variant);
// The champagne drop: 16 x 16 with alpha, a pale golden round spot.
bool tga_SampleChampagne(std::vector<uint8_t>& out);
