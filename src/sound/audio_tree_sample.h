// The audio tweak trees of the sample game folder.
#pragma once
#include <cstdint>
#include <vector>

// The image of "data\audio\materials\materials.aut": the rolling, sliding,
// friction and impact sounds of the sample track's surfaces and of the car's
// collision partners, with every kind of parameter record.
std::vector<uint8_t> audio_SampleMaterialsTree();
// "data\car\carNN\car.aut": all eleven engine layer kinds on five samples
// from the first (a car's own five: 1 for the first car, 6 for the second).
std::vector<uint8_t> audio_SampleCarTree(uint16_t firstSample);
// "data\location\...\track.aut" of a layout: both driving directions, each
// with a continuous and an intermittent environment node and spoken
// messages by segment (one a sentence of three pieces with pauses), then
// the engine level table.
std::vector<uint8_t> audio_SampleTrackTree(bool longLayout);
