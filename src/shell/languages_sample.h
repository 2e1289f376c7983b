// The sample language: "Text 0" on as its texts (the menus' words under
// their ids), and the information file naming it English with its five
// fonts.
#pragma once
#include <cstdint>
#include <vector>

enum : uint32_t { LANGUAGE_SAMPLE_TEXTS = 827 };

// The language texts file (LANGUAGE_TEXTS_FILE).
std::vector<uint8_t> language_SampleTexts();
// The information file (LANGUAGE_INFO_FILE).
std::vector<uint8_t> language_SampleInfo();
