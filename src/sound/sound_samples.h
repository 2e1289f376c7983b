// The sounds of the sample game folder, made with the sample and tweak-file
// writers: a tone for every sample the folder can play, the engine loops,
// the spoken samples of the language and the materials' tweak tree.
#pragma once
#include "shell/package_build.h"

#include <cstdint>
#include <vector>

enum : uint32_t {
    SOUND_SAMPLE_RATE = 22050, // Hz of the sample folder's waves
};

// A sine tone at the amplitude (a full scale is 32767).
std::vector<int16_t> sound_Tone(double hz, uint32_t frames, uint32_t rate, int16_t amplitude);
// The pitch of the sample folder's tone for a sample id: 50 + 5 x id Hz.
double sound_SampleToneHz(uint32_t id);
// The image of "data\audio\materials\materials.aut".
std::vector<uint8_t> sound_MaterialsTree();
// Adds the sounds to the members of the main and the language package.
void sound_AddSampleMembers(std::vector<PackageMember>& main, std::vector<PackageMember>& language);
