// Sample fonts made from the built-in 5 x 7 glyphs, written with the font
// writer: characters ' ' to 'Z' through one range by delta, '[' to '~'
// through the glyph map, and the kerning pair "AV".
#pragma once
#include "shell/package_build.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A font whose glyphs are the 5 x 7 glyphs scaled up by the factor.
std::vector<uint8_t> font_SampleFont(uint32_t scale);
// A digital font: each glyph only as wide as its ink (the "1", the colon and
// the full stop one column) in columns columnScale wide and rows rowScale
// tall, to stand at the narrow fixed advances digital texts step by.
std::vector<uint8_t> font_SampleDigitalFont(uint32_t columnScale, uint32_t rowScale);
// The five fonts the sample language names, as (game path, file bytes).
std::vector<std::pair<std::string, std::vector<uint8_t>>> font_SampleFiles();
// The screenshot imprint's font: a 16 x 16 grid of 8 x 10 glyph cells, an
// 8-bit picture, lit pixels white. False when it cannot be encoded.
bool snapshot_SampleFont(std::vector<uint8_t>& out);
// Adds the five fonts and the snap font to the main package's members;
// false when a picture cannot be encoded.
bool font_AddSampleMembers(std::vector<PackageMember>& main);
