// The menus' pictures of the sample cars and tracks, drawn by the game's own
// renderer (the software 3D device, headless) from the sample models in a
// game folder: each car of the table on the first track's start straight,
// seen from ahead and to its left, and each track from high above its side.
// A picture is drawn large and averaged down to the size the menus show, so
// its edges come out smooth, and it is saved through the game's TGA writer.
// The same models give the same bytes on every run.
#pragma once
#include "shell/package_build.h"

#include <cstdint>
#include <string>
#include <vector>

// Sizes of the pictures, as the menus' pages show them.
enum : uint32_t {
    // The car page shows a car's picture this size, its strip of cars smaller.
    SAMPLE_CAR_PICTURE_WIDTH = 180,
    SAMPLE_CAR_PICTURE_HEIGHT = 120,
    SAMPLE_TRACK_PICTURE_WIDTH = 180,
    SAMPLE_TRACK_PICTURE_HEIGHT = 120,
    // Cars 1 to 37 have a picture (the menus show none for the others).
    SAMPLE_CAR_PICTURES = 37,
};

// Draws "Data\Menu\CarInfoN.tga" for the first cars of the car table and
// "Data\Menu\TrackInfoN.tga" for every track of the track table (N from 1)
// from the model packages already written in `folder`, and puts them in
// *pictures. Needs the display and the scene engine down (it brings both
// up and down again, and works in the folder meanwhile). True, or false with the
// reason reported.
bool sample_DrawMenuPictures(const std::string& folder, const std::vector<uint8_t>& carTable,
                                 const std::vector<uint8_t>& trackTable, std::vector<PackageMember>* pictures);
