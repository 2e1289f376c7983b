// The settings table is the one place a setting is declared: a row added to
// it shows on its options page, on the in-race menu's page where marked,
// is bound by the menus that bind it, and goes to the settings file and
// back. And the game's own table holds together: no two settings on one
// row of a page, one binding place each. The defaults' resets give what a
// settings file without the value reads, from the table in use.
#include "frontend/ingame_sample.h"
#include "frontend/main_menu_sample.h"
#include "frontend/menu_functions.h"
#include "frontend/menu_screen.h"
#include "frontend/registration.h"
#include "frontend/setup_variables.h"
#include "frontend/sound_device_variables.h"
#include "platform/settings.h"
#include "race/race_setup.h"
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
#include <cstdio>
#include <cstring>
#include <functional>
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
        if (d.variable) {
            EXPECT_TRUE(variables.insert(d.variable).second) << "a variable declared twice";
        }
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

// A row's value in the settings: its four bytes, its bits of the units
// word, or its text.
std::string valueOf(const ConfigSettings& s, const SettingDecl& row)
{
    const char* at = reinterpret_cast<const char*>(&s) + row.offset;
    if (row.store == SettingStore::Text)
        return std::string(at, strnlen(at, row.size));
    if (row.store == SettingStore::Unit)
        return std::to_string(s.units & uint32_t(row.size));
    return std::string(at, 4);
}

// Anything but the default in a row's field.
void scramble(ConfigSettings& s, const SettingDecl& row)
{
    char* at = reinterpret_cast<char*>(&s) + row.offset;
    if (row.store == SettingStore::Text)
        std::snprintf(at, row.size, "scrambled");
    else
        std::memset(at, 0x5A, 4);
}

class OwnHost : public MainMenuHost {
public:
    uint32_t Enter() override { return 1; }
    uint32_t Leave() override { return 1; }
};

// The settings as a fresh settings file reads them with the table in use:
// each value its table default, or the preference held in the field for a
// preference's percent.
ConfigSettings freshRead()
{
    TempDir dir;
    ScopedEnv xdg{"XDG_CONFIG_HOME", dir.str().c_str()};
    LogCapture log;
    main_Settings = ConfigSettings{};
    EXPECT_TRUE(config_Open());
    main_ConfigReadDevices();
    main_ConfigReadGame();
    const ConfigSettings read = main_Settings;
    config_Close();
    return read;
}

class SettingDefaultsTest : public SettingTableTest {
protected:
    void SetUp() override
    {
        SettingTableTest::SetUp();
        fresh = freshRead();
    }

    ConfigSettings fresh;
    OwnHost host;
};

// Every row with a default of its own: the reset gives it as the reader does.
TEST_F(SettingDefaultsTest, AResetGivesWhatAFreshSettingsFileReads)
{
    const SettingTable table = setting_GameTable();
    uint32_t reset = 0;
    for (uint32_t i = 0; i < table.count; ++i) {
        const SettingDecl& row = table.rows[i];
        if (!row.fileName)
            continue;
        SCOPED_TRACE(row.fileName);
        ConfigSettings s = fresh;
        scramble(s, row);
        const bool own = config_ResetValue(s, row);
        const bool kept = row.store == SettingStore::PercentPref || row.store == SettingStore::DeviceChoice;
        EXPECT_EQ(own, !kept);
        if (own) {
            ++reset;
            EXPECT_EQ(valueOf(s, row), valueOf(fresh, row));
        }
    }
    EXPECT_GT(reset, 50u);
    EXPECT_FALSE(config_ResetNamed(main_Settings, "NoSuchSetting"));
}

// Each group's reset puts back the rows of its group, from the table in use:
// a row added to the graphics page goes back with the page.
TEST_F(SettingDefaultsTest, EachGroupsResetPutsItsRowsBack)
{
    SettingDecl added;
    added.fileName = "GfxHeadlights";
    added.store = SettingStore::Dword;
    added.offset = offsetof(ConfigSettings, winnerVRAX);
    added.defaultValue = 7;
    added.variable = "Headlights";
    added.bind = SettingBind::Word;
    added.options = {SettingPage::Graphics, 14, "Headlights"};
    const size_t setup = offsetof(ConfigSettings, carSetup);
    struct Group {
        const char* name;
        std::function<bool(const SettingDecl&)> holds;
        std::function<void()> reset;
    };
    const Group groups[] = {
        {"graphics",
         [](const SettingDecl& d) {
             return d.options.page == SettingPage::Graphics && d.bind != SettingBind::GraphicsFlag;
         },
         [this] { fe_SetGraphicsDefault(host, 0); }},
        {"car set-up", [&](const SettingDecl& d) { return d.offset >= setup && d.offset < setup + sizeof(CarSetupValues); },
         [this] { fe_SetCarSetupDefault(host, 0); }},
        {"sound", [](const SettingDecl& d) { return d.fileName && std::strcmp(d.fileName, "SoundFlags") == 0; },
         [this] { fe_SetSoundDefault(host, 0); }},
    };
    AddedSetting withHeadlights(added);
    fresh = freshRead();
    ASSERT_EQ(fresh.winnerVRAX, 7u) << "the added row read last";
    const SettingTable table = setting_Table();
    for (const Group& g : groups) {
        SCOPED_TRACE(g.name);
        main_Settings = fresh;
        uint32_t held = 0;
        for (uint32_t i = 0; i < table.count; ++i)
            if (g.holds(table.rows[i])) {
                scramble(main_Settings, table.rows[i]);
                ++held;
            }
        EXPECT_GT(held, 0u);
        race_SetGraphicsChoices(3);
        g.reset();
        for (uint32_t i = 0; i < table.count; ++i)
            if (g.holds(table.rows[i])) {
                SCOPED_TRACE(table.rows[i].fileName);
                EXPECT_EQ(valueOf(main_Settings, table.rows[i]), valueOf(fresh, table.rows[i]));
            }
    }
    main_Settings.winnerVRAX = 0;
    fe_SetGraphicsDefault(host, 0);
    EXPECT_EQ(main_Settings.winnerVRAX, 7u) << "the added row";
    EXPECT_EQ(race_Setup().GfxAdvanced, fresh.gfxAdvanced) << "the switches: the word that keeps them";

    // The race set-up holds the difficulty's values between the file's reads.
    const RacePlayerChoices c = race_PlayerChoices();
    const std::pair<uint32_t*, const char*> difficulty[] = {
        {c.catchup, "GameCatchup"}, {c.aiPhysics, "GameAIPhysics"}, {c.difficulty, "GameDifficulty"},
        {c.damage, "GameDamage"},   {c.rules, "GameRules"},
    };
    for (const auto& [choice, name] : difficulty)
        *choice = 0x5A5A5A5A;
    fe_SetDifficultyDefault(host, 0);
    for (const auto& [choice, name] : difficulty)
        EXPECT_EQ(valueOf(fresh, *setting_FindFileName(table, name)), std::string(reinterpret_cast<char*>(choice), 4))
            << name;
}

// What a settings record holds before any read is the table's default, for
// each value the table gives one.
TEST_F(SettingDefaultsTest, ASettingsRecordStartsAtTheTableDefaults)
{
    const SettingTable table = setting_GameTable();
    const ConfigSettings start{};
    for (uint32_t i = 0; i < table.count; ++i) {
        const SettingDecl& row = table.rows[i];
        if (!row.fileName || row.store == SettingStore::Text)
            continue;
        SCOPED_TRACE(row.fileName);
        ConfigSettings s = start;
        if (config_ResetValue(s, row)) {
            EXPECT_EQ(valueOf(start, row), valueOf(s, row));
        }
    }
}

} // namespace
