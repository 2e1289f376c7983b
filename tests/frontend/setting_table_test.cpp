// The settings table is the one place a setting is declared: a row added to
// it shows on its options page, on the in-race menu's page where marked,
// is bound by the menus that bind it, and goes to the settings file and
// back. And the game's own table holds together: no two settings on one
// row of a page, one binding place each.
#include "frontend/ingame_sample.h"
#include "frontend/main_menu_sample.h"
#include "frontend/menu_screen.h"
#include "frontend/registration.h"
#include "frontend/setup_variables.h"
#include "frontend/sound_device_variables.h"
#include "platform/settings.h"
#include "shell/config.h"
#include "shell/config_values.h"
#include "shell/setting_table.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "widgets/layout.h"

#include "../widgets/test_screen.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

namespace {

const char kDefaultKey[] = "Software\\Quorrant\\VRAX 2\\Configurations\\Default";

// The game's table with one row added, in use while it lives.
class AddedSetting {
public:
    explicit AddedSetting(const SettingDecl& row)
    {
        const SettingTable game = setting_GameTable();
        m_rows.assign(game.rows, game.rows + game.count);
        m_rows.push_back(row);
        setting_UseTable({m_rows.data(), uint32_t(m_rows.size())});
    }
    ~AddedSetting() { setting_UseTable({}); }
    AddedSetting(const AddedSetting&) = delete;
    AddedSetting& operator=(const AddedSetting&) = delete;

private:
    std::vector<SettingDecl> m_rows;
};

// The names of the controls a group of the saved sample screen places.
std::set<std::string> controlsOf(const std::vector<PackageMember>& members, const char* group)
{
    TempDir folder;
    for (const PackageMember& m : members) {
        const std::string name = m.path.substr(m.path.rfind('\\') + 1);
        folder.write(name, std::vector<unsigned char>(m.data.begin(), m.data.end()));
    }
    std::set<std::string> names;
    TestScreen reader(folder.path());
    for (const char* font : fe_FontNames)
        reader.Objects().AddFont(font);
    LoGroupRef found = reader.Objects().FindGroup(group);
    for (uint32_t i = 0; found && i < found->GetCount(); ++i)
        if (const LoEntry* entry = found->GetControl(i); entry && entry->control && entry->control->GetNameText())
            names.insert(entry->control->GetNameText());
    return names;
}

struct Added {
    const char* variable;
    const char* fileName;
    SettingBind bind;
    size_t offset;
    uint8_t menus;
    SettingPage page;
    uint8_t row;
    SettingPage racePage; // None: not on the in-race menu
    uint8_t raceRow;
    const char* mainGroup; // the sample's group of its page
    const char* raceGroup;
    const char* setTo;     // through the variable
    uint32_t stored;       // what the file then holds
};

const Added kAdded[] = {
    {"Headlights", "GfxHeadlights", SettingBind::Word, offsetof(ConfigSettings, winnerVRAX),
     SETTING_MENU_MAIN | SETTING_MENU_RACE, SettingPage::Graphics, 14, SettingPage::Graphics, 10, "GraphicsGroup",
     "GraphicsOptions", "1", 1},
    {"HornVolume", "SoundVolumeHorn", SettingBind::Percent, offsetof(ConfigSettings, balance), SETTING_MENU_MAIN,
     SettingPage::Sound, 7, SettingPage::None, 0, "SoundGroup", "SoundOptions", "50", 50},
    {"WiperVolume", "SoundVolumeWiper", SettingBind::Percent, offsetof(ConfigSettings, balance),
     SETTING_MENU_MAIN | SETTING_MENU_RACE, SettingPage::Sound, 7, SettingPage::Sound, 4, "SoundGroup",
     "SoundOptions", "60", 60},
};

SettingDecl rowOf(const Added& a)
{
    SettingDecl d;
    d.fileName = a.fileName;
    d.store = a.bind == SettingBind::Percent ? SettingStore::Percent : SettingStore::Dword;
    d.group = SettingGroup::Game;
    d.offset = a.offset;
    d.defaultValue = 0;
    d.variable = a.variable;
    d.bind = a.bind;
    d.menus = a.menus;
    d.bindOrder = 50;
    d.minimum = 0.0f;
    d.maximum = a.bind == SettingBind::Percent ? 100.0f : 1.0f;
    d.names = a.bind == SettingBind::Word ? SettingNames::Switch : SettingNames::Number;
    d.options = {a.page, a.row, "Added"};
    d.race = {a.racePage, a.raceRow, "Added"};
    return d;
}

class SettingTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fe_RegisterClasses();
        main_Settings = ConfigSettings{};
    }
    void TearDown() override
    {
        setting_UseTable({});
        if (config_IsOpen())
            config_Close();
        main_Settings = ConfigSettings{};
    }
};

TEST_F(SettingTableTest, ARowAddedShowsOnItsPagesIsBoundAndKeptInTheSettingsFile)
{
    for (const Added& a : kAdded) {
        SCOPED_TRACE(a.variable);
        AddedSetting added(rowOf(a));
        const std::string slider = std::string(a.variable) + "Slider";

        // The main menu's options page, and the in-race menu's where marked.
        EXPECT_TRUE(controlsOf(fe_SampleMainMembers(1), a.mainGroup).count(slider));
        EXPECT_EQ(controlsOf(fe_SampleIngameMembers(), a.raceGroup).count(slider),
                  a.racePage != SettingPage::None ? 1u : 0u);

        // Bound by the menus that bind it; its name where it is named.
        TestScreen mainMenu, raceMenu;
        fe_AddSettingVariables(&mainMenu, SETTING_MENU_MAIN);
        fe_AddSettingVariables(&raceMenu, SETTING_MENU_RACE);
        fe_AddOptionNames(&mainMenu);
        ASSERT_TRUE(mainMenu.Objects().FindVariable(a.variable));
        EXPECT_EQ(bool(raceMenu.Objects().FindVariable(a.variable)), (a.menus & SETTING_MENU_RACE) != 0);
        EXPECT_EQ(bool(mainMenu.Objects().FindVariable((std::string(a.variable) + "Name").c_str())),
                  a.bind == SettingBind::Word);

        // Into the settings file under its name, and back.
        TempDir dir;
        ScopedEnv xdg{"XDG_CONFIG_HOME", dir.str().c_str()};
        LogCapture log;
        ASSERT_TRUE(config_Open());
        main_ConfigReadGame();
        EXPECT_EQ(platform::settings_Get(platform::SettingsRoot::CurrentUser, kDefaultKey, a.fileName).dword, 0u)
            << "a fresh file holds its default";
        mainMenu.Objects().FindVariable(a.variable)->SetFromText(a.setTo);
        ASSERT_EQ(main_ConfigWrite(), 1u);
        const platform::SettingValue stored =
            platform::settings_Get(platform::SettingsRoot::CurrentUser, kDefaultKey, a.fileName);
        EXPECT_EQ(stored.type, platform::SettingType::Dword);
        EXPECT_EQ(stored.dword, a.stored);
        main_Settings = ConfigSettings{};
        main_ConfigReadGame();
        EXPECT_EQ(mainMenu.Objects().FindVariable(a.variable)->GetText(), std::string(a.setTo)) << "read back";
        config_Close();
    }
}

// The game's table: every row of a page has one setting and one caption,
// bound by that page's menu; the settings the menus bind take one place each
// in the order they are bound; the sound device's range is the slider's.
TEST_F(SettingTableTest, TheGameTableGivesEachRowOfAPageOneSetting)
{
    const SettingTable table = setting_GameTable();
    std::set<std::tuple<bool, SettingPage, uint8_t>> places;
    std::set<std::string> variables;
    std::set<uint8_t> orders;
    uint32_t bound = 0;
    for (uint32_t i = 0; i < table.count; ++i) {
        const SettingDecl& d = table.rows[i];
        SCOPED_TRACE(d.fileName ? d.fileName : d.variable ? d.variable : "?");
        EXPECT_TRUE(d.fileName || d.variable) << "a row names its value or its variable";
        for (const auto& [inRace, at] : {std::pair{false, d.options}, std::pair{true, d.race}}) {
            if (at.page == SettingPage::None)
                continue;
            EXPECT_TRUE(d.variable && at.caption) << "shown without a variable or caption";
            EXPECT_TRUE(places.insert({inRace, at.page, at.row}).second) << "a second setting on one row";
            EXPECT_EQ(setting_AtRow(table, at.page, at.row, inRace), &d);
            // A page shows what its menu binds (or its screen binds its own way).
            EXPECT_TRUE(d.bind == SettingBind::Own || (d.menus & (inRace ? SETTING_MENU_RACE : SETTING_MENU_MAIN)))
                << "shown on a page whose menu does not bind it";
        }
        if (d.variable)
            EXPECT_TRUE(variables.insert(d.variable).second) << "a variable declared twice";
        if (d.menus) {
            ++bound;
            EXPECT_TRUE(orders.insert(d.bindOrder).second) << "two settings at one binding place";
        }
    }
    EXPECT_EQ(bound, 19u);
    ASSERT_FALSE(orders.empty());
    EXPECT_EQ(*orders.rbegin(), bound - 1) << "binding places from 0 without a gap";
    EXPECT_EQ(setting_PageRows(table, SettingPage::Graphics, false), 14u);
    EXPECT_EQ(setting_PageRows(table, SettingPage::Graphics, true), 10u);
    EXPECT_EQ(setting_FindVariable(table, "SoundDevice")->maximum, float(FE_SOUND_DEVICE_STEPS));
    EXPECT_STREQ(setting_FindVariable(table, "FOV")->fileName, "GfxFieldOfView");
    EXPECT_EQ(setting_FindVariable(table, "NoSuchSetting"), nullptr);
}

} // namespace
