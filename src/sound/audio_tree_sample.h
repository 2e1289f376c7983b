// The audio tweak tree of the sample game folder.
#pragma once
#include <cstdint>
#include <vector>

// The image of "data\audio\materials\materials.aut": the rolling, sliding,
// friction and impact sounds of the sample track's surfaces and of the car's
// collision partners, with every kind of parameter record.
std::vector<uint8_t> audio_SampleMaterialsTree();
