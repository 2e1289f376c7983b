/*
 * Reads back the text lists kept beside saved pictures and turns them into findings or readable
 * lines. screenTexts does the reading for both: screenTextFindings runs the screen checks over
 * each list and its picture, while screenTextLines sorts one list into lines from top to bottom.
 * The folder functions sort the paths first, because a directory is listed in no fixed order, and
 * a folder that cannot be opened gives an empty result.
 */
#include "support/screen_texts.h"

#include "support/tga_picture.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Works on a copy of the path. A path that already ends in .txt comes out unchanged, so
// screenTexts takes either the picture or its text file.
fs::path textsOf(const fs::path& picture) { return fs::path(picture).replace_extension(".txt"); }

} // namespace

std::vector<ScreenText> screenTexts(const fs::path& picture, ScreenBox* readable, std::vector<ScreenBox>* imprint)
{
    // A missing file is not reported here: the parser then gets an empty string.
    std::ifstream in(textsOf(picture), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return screencheck_Read(all.str(), readable, imprint);
}

std::vector<std::string> screenTextFindings(const fs::path& folder)
{
    std::vector<fs::path> kept;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".txt")
            kept.push_back(entry.path());
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> found;
    MemoryScope decoded;
    for (const fs::path& file : kept) {
        // The set merges equal findings of one screen and puts them in alphabetical order.
        std::set<std::string> findings;
        ScreenBox readable{};
        std::vector<ScreenBox> imprint;
        const std::vector<ScreenText> texts = screenTexts(file, &readable, &imprint);
        screencheck_Texts(texts, findings);
        screencheck_Imprint(texts, readable, imprint, findings);
        // Each text against what the saved picture shows behind it.
        std::ifstream in(fs::path(file).replace_extension(".tga"), std::ios::binary);
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const TgaPicture shown(bytes);
        if (const Image* image = shown.image()) {
            ScreenPicture picture;
            picture.width = image->width;
            picture.height = image->height;
            // The callback reads from `shown`, which therefore has to outlive the contrast check
            // below.
            picture.pixel = [&shown](uint32_t x, uint32_t y, uint8_t rgb[3]) {
                const ImagePixel p = shown.pixel(x, y);
                rgb[0] = p.r;
                rgb[1] = p.g;
                rgb[2] = p.b;
            };
            screencheck_Contrasts(texts, readable, picture, findings);
        } else {
            findings.insert("no picture beside the texts");
        }
        for (const std::string& finding : findings)
            found.push_back(file.stem().string() + ": " + finding);
    }
    return found;
}

std::string screenTextLines(const fs::path& picture)
{
    std::vector<ScreenText> texts;
    for (const ScreenText& t : screenTexts(picture)) {
        if (!t.hasBox)
            continue;
        // The same words count as a repeat only where the boxes cross, so a label shown at two
        // separate places is kept twice. The first one drawn stays.
        const bool again = std::any_of(texts.begin(), texts.end(), [&t](const ScreenText& u) {
            return u.text == t.text && screencheck_Cross(u.box, t.box);
        });
        if (!again)
            texts.push_back(t);
    }
    // Being stable, the sort keeps texts of equal height in drawing order.
    std::stable_sort(texts.begin(), texts.end(),
                     [](const ScreenText& a, const ScreenText& b) { return a.control.top < b.control.top; });
    std::string lines;
    for (size_t i = 0; i < texts.size();) {
        size_t end = i + 1;
        // The distance is taken from the line's first text, not from the one before, so a line
        // cannot creep downwards. Tops of 10, 11.5 and 12.5 give one line with the first two and a
        // new line for the third.
        while (end < texts.size() && texts[end].control.top - texts[i].control.top < 2.0f)
            ++end;
        std::vector<ScreenText> line(texts.begin() + long(i), texts.begin() + long(end));
        std::stable_sort(line.begin(), line.end(),
                         [](const ScreenText& a, const ScreenText& b) { return a.box.left < b.box.left; });
        for (size_t k = 0; k < line.size(); ++k)
            lines += (k ? " " : "") + line[k].text;
        lines += "\n";
        i = end;
    }
    return lines;
}

// Names are compared as text, so "shot10.tga" comes before "shot2.tga"; numbers need leading zeros
// to keep their order.
std::vector<std::string> screenTextLinesOfFolder(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> pictures;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().extension() == ".tga")
            pictures.push_back(entry.path());
    std::sort(pictures.begin(), pictures.end());
    std::vector<std::string> out;
    for (const std::filesystem::path& p : pictures)
        out.push_back(screenTextLines(p));
    return out;
}

// Screens are numbered from 0, matching their index in the vector. No newline is added after a
// screen, as screenTextLines already ends each line with one.
std::string listedScreens(const std::vector<std::string>& screens)
{
    std::string text;
    for (size_t i = 0; i < screens.size(); ++i)
        text += "--- screen " + std::to_string(i) + "\n" + screens[i];
    return text;
}
