#include "shell/languages_sample.h"

#include "shell/languages.h"

#include <string>

namespace {
// The words the menus show by text id: "SID_n" is the font's string
// n + 160, which is the language's text n. Every other text is "Text " and
// its number.
struct SampleWord {
    uint32_t text;
    const char* word;
};
const SampleWord kSampleWords[] = {
    {32, "OK"}, // SID_032: confirm
    {33, "Cancel"}, // SID_033
    {34, "Yes"}, // SID_034
    {35, "No"}, // SID_035
    // What the main menu tells the player when it refuses a function.
    {810, "Not now"},                                  // SID_810: a refusal's title
    {811, "That could not be done (see the log)."},    // SID_811
    {812, "The lobby program vrax2lobby is missing."}, // SID_812
    {813, "Choose a car of the VRAX class first."},    // SID_813
    {814, "Choose a car of the ZID class first."},     // SID_814
    {815, "That replay could not be played."},         // SID_815
    {816, "Delete replay"},                            // SID_816
    {817, "Delete the chosen replay for good?"},       // SID_817
};
} // namespace

std::vector<uint8_t> language_SampleTexts()
{
    std::vector<std::u16string> texts;
    for (uint32_t i = 0; i < LANGUAGE_SAMPLE_TEXTS; ++i) {
        std::string t = "Text " + std::to_string(i);
        for (const SampleWord& w : kSampleWords)
            if (w.text == i)
                t = w.word;
        texts.emplace_back(t.begin(), t.end());
    }
    return language_EncodeTexts(texts);
}

std::vector<uint8_t> language_SampleInfo()
{
    static const char info[] = "Name English\r\n"
                               "Readme readme.txt\r\n"
                               "Font1 Small.fnt\r\n"
                               "Font2 Normal.fnt\r\n"
                               "Font3 Big.fnt\r\n"
                               "Font4 DigitalSmall.fnt\r\n"
                               "Font5 DigitalBig.fnt\r\n";
    return std::vector<uint8_t>(info, info + sizeof info - 1);
}
