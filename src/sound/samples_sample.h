// The sounds of the sample game folder, made with the sample writers: a tone
// for every sample the folder can play, the engine loops, the spoken samples
// of the language, the materials' tweak tree, a car tree for every sample car
// and a track tree for every layout.
#pragma once
#include "shell/package_build.h"

#include <cstdint>
#include <vector>

enum : uint32_t {
    SAMPLE_FOLDER_RATE = 22050,          // Hz of the sample folder's waves
    SAMPLE_FOLDER_COMMENTARY_FILES = 73, // commentary files 1..73
};

// A sine tone at the amplitude (a full scale is 32767).
std::vector<int16_t> sample_Tone(double hz, uint32_t frames, uint32_t rate, int16_t amplitude);
// The pitch of the sample folder's tone for a sample id: 50 + 5 x id Hz.
double sample_ToneHz(uint32_t id);
// Adds the sounds to the members of the main and the language package.
void sample_AddSampleMembers(std::vector<PackageMember>& main, std::vector<PackageMember>& language);
