// The sample language: English words for every text a screen, dialog, the
// in-race display or a message asks for by id (the texts nothing asks for
// are empty), and the information file naming it English with its five
// fonts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum : uint32_t { LANGUAGE_SAMPLE_TEXTS = 827 };

// The texts by id, LANGUAGE_SAMPLE_TEXTS of them.
std::vector<std::string> language_SampleWords();
// The words after the table (prefs_LaterText), in order: the five difficulty
// levels, then the three damage levels.
std::vector<std::string> language_SampleLaterWords();
// The language texts file (LANGUAGE_TEXTS_FILE): the table's texts, then
// the later words.
std::vector<uint8_t> language_SampleTexts();
// The information file (LANGUAGE_INFO_FILE).
std::vector<uint8_t> language_SampleInfo();
