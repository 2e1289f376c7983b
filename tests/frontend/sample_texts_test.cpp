// The sample language has a word for every text a player can be shown by
// id: the ids written in the sample screens' files, the ids the code names,
// and the ids it makes from a car, track, action or setting; and the sample
// fonts hold every character of those words.
#include "frontend/highscore_table.h"
#include "frontend/info_texts.h"
#include "frontend/ingame_menu.h"
#include "frontend/menu_screen.h"
#include "frontend/multi_screen.h"
#include "mkdata/sample_folder.h"
#include "physics/car_sample.h"
#include "race/hud.h"
#include "renderer/font.h"
#include "renderer/font_sample.h"
#include "shell/config_values.h"
#include "shell_media/control_layout.h"
#include "shell/languages.h"
#include "shell/languages_sample.h"
#include "shell/track_table_sample.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Where each id without a word was asked for.
std::map<uint32_t, std::string> withoutWords(const std::map<uint32_t, std::string>& asked)
{
    const std::vector<std::string> words = language_SampleWords();
    std::map<uint32_t, std::string> missing;
    for (const auto& [id, where] : asked)
        if (id >= words.size() || words[id].empty())
            missing[id] = where;
    return missing;
}

std::string listed(const std::map<uint32_t, std::string>& ids)
{
    std::string out;
    for (const auto& [id, where] : ids)
        out += "SID_" + std::to_string(id) + " (" + where + ")\n";
    return out;
}

void addIds(std::map<uint32_t, std::string>& asked, const std::string& text, const std::string& where)
{
    for (uint32_t id : sample_TextIds(bytesOf(text)))
        asked.emplace(id, where);
}

TEST(SampleTexts, EveryScreenFileIdHasAWord)
{
    std::map<uint32_t, std::string> asked;
    const std::vector<PackageMember> members = sample_ScreenMembers(TRACK_SAMPLE_COUNT);
    ASSERT_FALSE(members.empty());
    for (const PackageMember& m : members)
        for (uint32_t id : sample_TextIds(m.data))
            asked.emplace(id, m.path);
    EXPECT_EQ(listed(withoutWords(asked)), "");
    EXPECT_TRUE(sample_TextIdsWithoutText(members).empty());
    // The check finds an id without a word.
    const std::vector<PackageMember> stray = {{"Data\\Menu\\Data\\X\\x.grp", bytesOf("ab SID_826 cd")}};
    EXPECT_EQ(sample_TextIdsWithoutText(stray), std::vector<uint32_t>{826});
}

TEST(SampleTexts, EveryIdTheCodeNamesHasAWord)
{
    std::map<uint32_t, std::string> asked;
    // The ids written out in the code.
    for (const auto& e : fs::recursive_directory_iterator(fs::path(VRAX_SOURCE_DIR) / "src")) {
        if (!e.is_regular_file())
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        addIds(asked, text.str(), fs::relative(e.path(), VRAX_SOURCE_DIR).string());
    }
    ASSERT_FALSE(asked.empty());
    // The ids the code makes: the tracks' and cars' names and info pages...
    for (uint32_t track = 0; track < TRACK_SAMPLE_COUNT; ++track) {
        char text[FE_INFO_TEXT_SIZE];
        ASSERT_TRUE(fe_InfoText(FE_INFO_TRACK, track, text));
        addIds(asked, text, "track info " + std::to_string(track));
        asked.emplace(track + MULTIMENU_TRACK_NAME_BASE, "track name " + std::to_string(track));
        asked.emplace(track + INGAME_TEXT_ID_BASE, "circuit " + std::to_string(track));
    }
    for (uint32_t car = 0; car < FE_INFO_CARS && car < CARDATA_SAMPLE_COUNT; ++car) {
        for (FeInfoKind kind : {FE_INFO_CAR_PAGE1, FE_INFO_CAR_PAGE2, FE_INFO_TEAM}) {
            char text[FE_INFO_TEXT_SIZE];
            if (fe_InfoText(kind, car, text))
                addIds(asked, text, "car info " + std::to_string(car));
        }
    }
    for (uint32_t car = 0; car < CARDATA_SAMPLE_COUNT; ++car)
        asked.emplace(uint32_t(language_CarNameText(car)), "car name " + std::to_string(car));
    // ...the control actions' names and the speed units.
    for (int32_t action = 0; action < 32; ++action) {
        const char* name = ctrllayout_GetActionName(action);
        ASSERT_NE(name, nullptr);
        addIds(asked, name, "action " + std::to_string(action));
    }
    for (uint32_t units : {0u, uint32_t(UNITS_SPEED_MASK)})
        asked.emplace(hud_SpeedUnitTextId(units) - MENU_TEXT_ID_BASE, "speed unit");
    EXPECT_EQ(listed(withoutWords(asked)), "");
}

// Every sample car is named by a text of its own: the forty cars' names
// never take the ids of the best-time titles (139 "Best laps", 140 "Best
// race times") that the ids 102 + car reach from car 37 on.
TEST(SampleTexts, EveryCarHasANameOfItsOwn)
{
    const std::vector<std::string> words = language_SampleWords();
    std::set<int32_t> ids;
    for (uint32_t car = 0; car < CARDATA_SAMPLE_COUNT; ++car) {
        const int32_t id = language_CarNameText(car);
        ASSERT_GE(id, 0) << car;
        ASSERT_LT(size_t(id), words.size()) << car;
        EXPECT_TRUE(ids.insert(id).second) << car;
        EXPECT_NE(id, 139) << car;
        EXPECT_NE(id, 140) << car;
        EXPECT_FALSE(words[size_t(id)].empty()) << car;
    }
    EXPECT_EQ(words[139], "Best laps");
    EXPECT_EQ(words[140], "Best race times");
    EXPECT_EQ(language_CarNameText(CARDATA_SAMPLE_COUNT), -1);
}

TEST(SampleTexts, TheSampleFontsHoldEveryCharacterOfTheWords)
{
    std::set<char> used;
    for (const std::string& word : language_SampleWords())
        used.insert(word.begin(), word.end());
    for (const auto& [name, bytes] : font_SampleFiles()) {
        std::vector<uint8_t> image = bytes;
        FONT font{};
        ASSERT_TRUE(font_Check(image.data(), image.size())) << name;
        ASSERT_TRUE(font_Parse(&font, image.data(), uint32_t(image.size()))) << name;
        std::string missing;
        for (char c : used)
            if (font_GlyphIndex(&font, uint8_t(c)) == FONT_NO_GLYPH)
                missing += c;
        // The Latin-1 letters of the built-in characters too.
        for (uint16_t c = 0xC0; c <= 0xFF; ++c)
            if (font_GlyphIndex(&font, c) == FONT_NO_GLYPH)
                missing += "U+" + std::to_string(c) + " ";
        EXPECT_EQ(missing, "") << name;
    }
}

} // namespace

namespace {

// A car's name is no other text's word: a word put at a car's id (the late
// cars' ids are the table's last) would name the car by it.
TEST(SampleTexts, NoOtherWordTakesACarsName)
{
    const std::vector<std::string> words = language_SampleWords();
    std::map<std::string, uint32_t> uses;
    for (const std::string& word : words)
        if (!word.empty())
            ++uses[word];
    for (uint32_t car = 0; car < CARDATA_SAMPLE_COUNT; ++car) {
        const std::string& name = words[size_t(language_CarNameText(car))];
        EXPECT_EQ(uses[name], 1u) << "car " << car << " is named \"" << name << "\"";
    }
}

} // namespace
