// Checks on frames the game saved with "-saveframes": what a player would
// see wrong at a glance. A sky that changes with the camera's heading or
// from one frame to the next, a sky that is not daylight, and a large flat
// polygon where the scene has only textured ground and lit bodies.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>

struct SavedFrame {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels; // 0x00RRGGBB, rows top down
    uint32_t at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

// The name "-saveframes FOLDER/f0000.tga" gives the frame of that number.
std::filesystem::path savedFrameName(const std::filesystem::path& folder, uint32_t number);

// A frame file as the frame saver writes it (TGA); false when it cannot be read.
bool readSavedFrame(const std::filesystem::path& file, SavedFrame* out);

struct FrameRect {
    uint32_t x, y, width, height;
    bool holds(uint32_t px, uint32_t py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

struct FrameColour {
    float r, g, b;
};

// The mean colour of the area's pixels that no mask covers (the display's
// own pictures and texts stand in front of the scene).
FrameColour meanColour(const SavedFrame& frame, const FrameRect& area, const std::vector<FrameRect>& masks = {});

// The sky areas of two frames agree when their mean colours lie within the
// tolerance in every channel.
::testing::AssertionResult skiesAgree(const SavedFrame& a, const SavedFrame& b, const FrameRect& sky,
                                      float tolerance, const std::vector<FrameRect>& masks = {});
// A daylight sky: more blue than red, neither night black nor a white wall.
::testing::AssertionResult daylightSky(const SavedFrame& frame, const FrameRect& sky,
                                       const std::vector<FrameRect>& masks = {});

// The largest region of one exact colour (its pixels joined side by side),
// as a share of the frame, masks left out. The track's ground and the cars
// are textured or shaded per corner, so only a stray untextured polygon of
// one colour makes a large one.
float largestFlatShare(const SavedFrame& frame, const std::vector<FrameRect>& masks = {}, uint32_t* colour = nullptr);
::testing::AssertionResult noLargeFlatPolygon(const SavedFrame& frame, float share,
                                              const std::vector<FrameRect>& masks = {});

// Pixels of a sky with a speck in it: a pixel well darker than each of its
// four neighbours, which are all sky (more blue than red), outside the masks.
// A crack between two of the sky's triangles lets the black behind it
// through at such single pixels.
uint32_t skySpecks(const SavedFrame& frame, const std::vector<FrameRect>& masks = {},
                   std::vector<std::pair<uint32_t, uint32_t>>* where = nullptr);
// The share of the area's pixels (masks left out) that are sky or cloud:
// bright (channels summing above 420) and bluer than red. The horizon's hills
// are darker.
float skyShare(const SavedFrame& frame, const FrameRect& area, const std::vector<FrameRect>& masks = {});
