// The sample screen "Controls": buttons running functions, a locked button,
// a switch, a page reached through the frame's group stack, a backdrop and a
// movie, saved by the widgets' own Save under "Data\Menu\Data\Controls\";
// with the pictures and the movie it shows.
#pragma once
#include "shell/package_build.h"

#include <cstdint>
#include <vector>

// The screen's files, then "Data\Menu\Cursor.tga", "Data\Menu\Button.tga"
// and "Data\Movies\Spin.avi"; empty when something could not be made.
std::vector<PackageMember> widgets_SampleControlsMembers();

// An uncompressed AVI (24-bit frames, bottom-up rows), each frame one solid
// colour, the frames going once around the colour wheel.
std::vector<uint8_t> widgets_SampleMovie(uint32_t width, uint32_t height, uint32_t frames, uint32_t framesPerSecond);
