#include "support/screen_texts.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

fs::path textsOf(const fs::path& picture) { return fs::path(picture).replace_extension(".txt"); }

} // namespace

std::vector<ScreenText> screenTexts(const fs::path& picture)
{
    std::ifstream in(textsOf(picture), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return screencheck_Read(all.str());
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
    for (const fs::path& file : kept) {
        std::set<std::string> findings;
        screencheck_Texts(screenTexts(file), findings);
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
        const bool again = std::any_of(texts.begin(), texts.end(), [&t](const ScreenText& u) {
            return u.text == t.text && screencheck_Cross(u.box, t.box);
        });
        if (!again)
            texts.push_back(t);
    }
    std::stable_sort(texts.begin(), texts.end(),
                     [](const ScreenText& a, const ScreenText& b) { return a.control.top < b.control.top; });
    std::string lines;
    for (size_t i = 0; i < texts.size();) {
        size_t end = i + 1;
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
