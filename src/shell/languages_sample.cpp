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
