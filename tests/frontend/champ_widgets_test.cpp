// The championship page's classes: the saved-championship list rebuilt on
// show, the selection the actions check, continuing a save of either kind
// between Leave and Enter (or nothing for another kind or a refused save),
// deleting, and New with and without a "Championship" save to replace.
#include "frontend/champ_widgets.h"
#include "widgets/input.h"
#include "frontend/season_text.h"
#include "foundation/error_reporter.h"
#include "frontend/menu_functions.h"
#include "frontend/race_series.h"
#include "platform/files.h"
#include "race/championship.h"
#include "race/game_random.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "widgets/dialog.h"
#include "widgets/popup_menu.h"

#include "game_screen.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> g_calls;
std::vector<std::string> g_champTrace;
void keepChampTrace(const char* line) { g_champTrace.push_back(line); }

uint32_t record(const std::string& call)
{
    g_calls.push_back(call);
    return 1;
}

const MenuRaceLogic kRecording = {
    [] { g_calls.push_back("settingsSave"); },
    [] { g_calls.push_back("settingsRestore"); },
    [] { return record("setupClear"); },
    [](uint32_t) { return record("setFlags"); },
    [](uint32_t) { return record("setTrack"); },
    [](uint32_t) { return record("setLaps"); },
    [](uint32_t, uint32_t, uint32_t) { return record("addCar"); },
    [] { return record("start"); },
    [](uint32_t) { return record("setNumPlayers"); },
    [](uint32_t, const char*, uint32_t, uint32_t, const PHY_CARSETUP*) { return record("setPlayer"); },
    [](uint32_t) -> ActivityTask<int32_t> { co_return int32_t(record("frame")); },
    [] { return record("end"); },
    [] { return false; },
    [](ChampWeekend&, uint32_t, uint32_t, uint32_t) { return record("weekendStart"); },
    [](ChampWeekend&, uint32_t) -> ActivityTask<uint32_t> { co_return record("weekendStep"); },
    [](ChampPlayerData&, uint32_t, uint32_t, uint32_t) { return record("championshipNew"); },
    [](ChampPlayerData& c, uint32_t resume) -> ActivityTask<uint32_t> {
        co_return record("championshipRun kind " + std::to_string(c.GetKind()) + " resume " + std::to_string(resume) +
                      " weekend " + std::to_string(c.currentWeekend));
    },
    [] { return 0u; },
};

class Host : public MainMenuHost {
public:
    uint32_t Enter() override { return record("Enter"); }
    uint32_t Leave() override { return record("Leave"); }
};

class ChampPage : public GameScreen {
protected:
    void SetUp() override
    {
        GameScreen::SetUp();
        previous = files::currentFolder();
        files::setCurrentFolder(dir.str().c_str());
        RaceSetup = RaceSetupBlock{};
        for (uint32_t i = 0; i < 9; ++i)
            tracks[i].trackId = ((i + 1) << 16) | (i & 1);
        RaceSetup.Tracks = tracks;
        RaceSetup.TrackCount = 9;
        for (uint32_t i = 0; i < 40; ++i)
            drivers[i].speed = uint8_t(40 + i);
        RaceSetup.Drivers = drivers;
        RaceSetup.DriverCount = 40;
        std::strcpy(RaceSetup.PlayerName, "Tess");
        game_SeedRandom(7);
        champ_Init();
        ASSERT_TRUE(fe_RaceSeriesCreate());
        fe_SetMenuRaceLogic(&kRecording);
        fe_SetChampHost(&host, true);
        fe_SetChampSelection(-1);
        g_calls.clear();
        g_champTrace.clear();
        me_SetDialogTrace(keepChampTrace);
        list = new MeLoadChamp(&screen);
        list->SetSize(240, 200);
        listEntry = place(list, 40, 100);
    }
    void TearDown() override
    {
        me_SetDialogTrace(nullptr);
        fe_SetChampHost(nullptr, true);
        fe_SetMenuRaceLogic(nullptr);
        fe_SetChampSelection(-1);
        fe_RaceSeriesDestroy();
        champ_Exit();
        files::setCurrentFolder(previous.c_str());
    }

    // A season of the kind saved under the name, at weekend 2.
    void saveSeason(uint32_t kind, const char* name)
    {
        const uint32_t calls = uint32_t(g_calls.size());
        RaceSetup.GameCar = kind == CHAMP_KIND_4 ? 3 : 22;
        ChampPlayerData* season = kind == CHAMP_KIND_4 ? static_cast<ChampPlayerData*>(championship4)
                                                       : static_cast<ChampPlayerData*>(championship3);
        ASSERT_EQ(season->New(6, kind == CHAMP_KIND_4 ? 7 : 8, 2), 1u);
        season->currentWeekend = 2;
        ASSERT_TRUE(champ_SetSaveName(name));
        ASSERT_EQ(champ_Save(season), 1u);
        season->currentWeekend = 0;
        g_calls.resize(calls);
    }
    void show() { list->OnShow(listEntry); }
    std::vector<std::string> rows()
    {
        std::vector<std::string> r;
        for (bool more = list->SeekItem(0); more; more = list->NextItem())
            r.push_back(list->GetItemText());
        return r;
    }
    void choose(int32_t row)
    {
        list->SetSelection(row, false);
        list->OnSelectionChanged(-1);
    }
    bool traced(const std::string& line) const
    {
        return std::find(g_champTrace.begin(), g_champTrace.end(), line) != g_champTrace.end();
    }

    TempDir dir;
    std::string previous;
    TrackEntry tracks[9] = {};
    DriverEntry drivers[40] = {};
    Host host;
    MeLoadChamp* list = nullptr;
    LoEntry* listEntry = nullptr;
    LogCapture log;
};

TEST_F(ChampPage, WithoutSavesTheListIsEmptyAndTheActionsDoNothing)
{
    show();
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(fe_ChampSelection(), -1);
    choose(0);
    EXPECT_EQ(fe_ChampSelection(), -1);
    AcLoadChamp load(&screen);
    AcDeleteChamp remove(&screen);
    EXPECT_TRUE(load.Run(&screen, nullptr));
    EXPECT_TRUE(remove.Run(&screen, nullptr));
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(g_champTrace.empty());
    // A save written elsewhere shows the next time the list shows.
    saveSeason(CHAMP_KIND_4, "Later");
    champ_SaveListFree();
    EXPECT_EQ(list->GetItemCount(), 0);
    show();
    EXPECT_EQ(rows(), std::vector<std::string>{"Later"});
}

// Either kind is loaded into its series and runs on from its weekend
// between Leave and Enter, with the game type of its class.
TEST_F(ChampPage, LoadContinuesEitherKindBetweenLeaveAndEnter)
{
    saveSeason(CHAMP_KIND_4, "A four");
    saveSeason(CHAMP_KIND_3, "B three");
    show();
    ASSERT_EQ(rows(), (std::vector<std::string>{"A four", "B three"}));
    struct Case {
        int32_t row;
        uint32_t gameType;
        const char* run;
    };
    for (const Case& c : {Case{0, 7, "championshipRun kind 1 resume 1 weekend 2"},
                          Case{1, 8, "championshipRun kind 2 resume 1 weekend 2"}}) {
        g_calls.clear();
        RaceSetup.GameType = 0;
        choose(c.row);
        AcLoadChamp load(&screen);
        EXPECT_TRUE(load.Run(&screen, nullptr));
        EXPECT_EQ(g_calls, (std::vector<std::string>{"settingsSave", "Leave", c.run, "Enter", "settingsRestore"}));
        EXPECT_EQ(RaceSetup.GameType, c.gameType);
    }
    // Races off: loaded, not run.
    fe_SetChampHost(&host, false);
    g_calls.clear();
    choose(0);
    AcLoadChamp load(&screen);
    EXPECT_TRUE(load.Run(&screen, nullptr));
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(championship4->currentWeekend, 2u);
}

// The list by keys: taken by the keys it marks its first save, Down and Up
// move the mark, and Enter continues the marked season as Load does.
TEST_F(ChampPage, EnterOnTheListLoadsTheMarkedSeason)
{
    saveSeason(CHAMP_KIND_4, "A four");
    saveSeason(CHAMP_KIND_3, "B three");
    show();
    screen.Update(0.05f);
    screen.Input().PressKey(ME_KEY_DOWN); // the keys take the list: its first row
    screen.Input().ReleaseKey(ME_KEY_DOWN);
    ASSERT_EQ(screen.Input().GetHovered(), listEntry);
    EXPECT_EQ(fe_ChampSelection(), 0);
    for (uint16_t key : {ME_KEY_DOWN, ME_KEY_UP, ME_KEY_DOWN}) {
        screen.Input().PressKey(key);
        screen.Input().ReleaseKey(key);
    }
    EXPECT_EQ(fe_ChampSelection(), 1);
    g_calls.clear();
    screen.Input().SelectPress(1);
    screen.Input().PointerRelease();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"settingsSave", "Leave", "championshipRun kind 2 resume 1 weekend 2",
                                                 "Enter", "settingsRestore"}));
}

// A first byte of neither kind, an empty file or a refused save start
// nothing, and the page says why; a weekend that cannot be set up is told
// too and the menu goes on; a Leave that fails answers false.
TEST_F(ChampPage, OtherKindsAndRefusedSavesStartNothingAndSayWhy)
{
    dir.write("SavedGames/Empty.sav", std::vector<unsigned char>());
    dir.write("SavedGames/Three.sav", std::vector<unsigned char>(2017, 3));
    dir.write("SavedGames/Torn.sav", std::vector<unsigned char>(100, 1));
    dir.write("SavedGames/Zero.sav", std::vector<unsigned char>(2017, 0));
    show();
    ASSERT_EQ(rows(), (std::vector<std::string>{"Empty", "Three", "Torn", "Zero"}));
    AcLoadChamp load(&screen);
    // A save of a championship's kind that is refused is kept aside and
    // leaves the list; the others stay.
    const std::pair<const char*, const char*> told[] = {
        {"Empty", "\"Empty\" cannot be continued: the file is empty or is no saved championship"},
        {"Three", "\"Three\" cannot be continued: it is no saved championship (kind 3)"},
        {"Torn", "\"Torn\" cannot be continued: Saved championship has the wrong size\nThe file "
                 "SavedGames\\Torn.sav\nis kept as SavedGames\\Torn.sav.bak\nand no longer listed."},
        {"Zero", "\"Zero\" cannot be continued: the file is empty or is no saved championship"},
    };
    for (const auto& [name, text] : told) {
        SCOPED_TRACE(name);
        g_champTrace.clear();
        show();
        const std::vector<std::string> listed = rows();
        const auto at = std::find(listed.begin(), listed.end(), name);
        ASSERT_NE(at, listed.end());
        choose(int32_t(at - listed.begin()));
        EXPECT_TRUE(load.Run(&screen, nullptr));
        EXPECT_TRUE(g_calls.empty());
        EXPECT_TRUE(traced(std::string("dialog open GameMessageDialog \"Championship\" \"") + text + "\""))
            << (g_champTrace.empty() ? "" : g_champTrace.back());
    }
    show();
    EXPECT_EQ(rows(), (std::vector<std::string>{"Empty", "Three", "Zero"}));
    EXPECT_EQ(dir.read("SavedGames/Torn.sav.bak"), std::vector<unsigned char>(100, 1));

    saveSeason(CHAMP_KIND_4, "Whole");
    show();
    choose(2); // between Three and Zero
    struct FailingHost : MainMenuHost {
        uint32_t Enter() override { return 1; }
        uint32_t Leave() override { return 0; }
    } failing;
    fe_SetChampHost(&failing, true);
    g_calls.clear();
    EXPECT_FALSE(load.Run(&screen, nullptr));
    EXPECT_EQ(g_calls, std::vector<std::string>{"settingsSave"});

    // The season's run fails: the page stays, and says so.
    fe_SetChampHost(&host, true);
    MenuRaceLogic failingRace = kRecording;
    failingRace.championshipRun = [](ChampPlayerData&, uint32_t) -> ActivityTask<uint32_t> {
        LOG_ERROR("race_SetTrack: Track not found");
        co_return 0;
    };
    fe_SetMenuRaceLogic(&failingRace);
    g_champTrace.clear();
    EXPECT_TRUE(load.Run(&screen, nullptr));
    EXPECT_TRUE(traced("dialog open GameMessageDialog \"Championship\" \"\"Whole\" cannot be continued: its race "
                       "could not be loaded (Track not found)\""))
        << (g_champTrace.empty() ? "" : g_champTrace.back());
    fe_SetMenuRaceLogic(&kRecording);
}

// Delete removes the chosen save and the choice goes to none, so a second
// delete deletes nothing; a list that comes back shorter drops a choice
// past its end.
TEST_F(ChampPage, DeleteTakesTheChosenSaveOnceAndTheChoiceGoesToNone)
{
    for (const char* name : {"One", "Two", "Three"})
        saveSeason(CHAMP_KIND_4, name);
    show();
    ASSERT_EQ(rows(), (std::vector<std::string>{"One", "Three", "Two"}));
    choose(1);
    EXPECT_EQ(fe_ChampSelection(), 1);
    AcDeleteChamp remove(&screen);
    EXPECT_TRUE(remove.Run(&screen, nullptr));
    EXPECT_EQ(fe_ChampSelection(), -1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"One", "Two"}));
    EXPECT_TRUE(remove.Run(&screen, nullptr));
    EXPECT_EQ(rows(), (std::vector<std::string>{"One", "Two"}));
    EXPECT_TRUE(fs::exists(dir / "SavedGames/Two.sav"));
    // The list follows the choice.
    list->Update(0.01f, listEntry);
    EXPECT_EQ(list->GetSelection(), -1);

    choose(1);
    fs::remove(dir / "SavedGames/Two.sav");
    show();
    EXPECT_EQ(fe_ChampSelection(), -1);
    EXPECT_EQ(list->GetSelection(), -1);
}

// The page says what the chosen save holds: its class and weekend, the
// leader and the player's place; nothing with none chosen. A save continued
// and saved again meanwhile is read afresh once the list shows again.
TEST_F(ChampPage, TheChosenSaveIsDescribedByClassWeekendAndPoints)
{
    saveSeason(CHAMP_KIND_3, "Dune");
    saveSeason(CHAMP_KIND_4, "Alps");
    fe_AddSeasonVariables(&screen);
    DaObject* summary = screen.Objects().FindVariable("ChampSummary").Get();
    ASSERT_NE(summary, nullptr);
    show();
    ASSERT_EQ(rows(), (std::vector<std::string>{"Alps", "Dune"}));
    EXPECT_STREQ(summary->GetText(), "");
    struct Case {
        int32_t row;
        const char* start;
    };
    for (const Case& c : {Case{0, "VRAX class\nWeekend 3 of 8\nLeader: "}, Case{1, "ZID class\nWeekend 3 of 8\n"}}) {
        choose(c.row);
        const std::string text = summary->GetText();
        EXPECT_EQ(text.rfind(c.start, 0), 0u) << text;
        EXPECT_NE(text.find("\nYou: "), std::string::npos) << text;
    }
    saveSeason(CHAMP_KIND_3, "Dune");
    ChampPlayerData* season = championship3;
    season->currentWeekend = CHAMP_WEEKENDS;
    ASSERT_TRUE(champ_SetSaveName("Dune"));
    ASSERT_EQ(champ_Save(season), 1u);
    show();
    choose(1);
    EXPECT_NE(std::string(summary->GetText()).find("\nSeason over\nChampion: "), std::string::npos)
        << summary->GetText();
    // Line by line, for the page's boxes; nothing past the last.
    EXPECT_STREQ(screen.Objects().FindVariable("ChampSummary1")->GetText(), "ZID class");
    EXPECT_STREQ(screen.Objects().FindVariable("ChampSummary2")->GetText(), "Season over");
    EXPECT_EQ(std::string(screen.Objects().FindVariable("ChampSummary4")->GetText()).rfind("You: ", 0), 0u);
    fe_SetChampSelection(-1);
    EXPECT_STREQ(summary->GetText(), "");
    EXPECT_STREQ(screen.Objects().FindVariable("ChampSummary1")->GetText(), "");
}

// A weekend continued from the page and left by Retire comes back to the
// same page, still shown: the season it saved is described at once, and
// the choice stays on its save though a save listed before it came since.
TEST_F(ChampPage, AfterAWeekendThePageDescribesTheSeasonAsSaved)
{
    saveSeason(CHAMP_KIND_4, "Bay");
    fe_AddSeasonVariables(&screen);
    DaObject* summary = screen.Objects().FindVariable("ChampSummary").Get();
    ASSERT_NE(summary, nullptr);
    show();
    choose(0);
    ASSERT_EQ(std::string(summary->GetText()).rfind("VRAX class\nWeekend 3 of 8\n", 0), 0u) << summary->GetText();

    // The weekend a player plays and retires from: the season goes on a
    // weekend, saved under its name, and another save appears meanwhile.
    MenuRaceLogic weekendThenRetire = kRecording;
    weekendThenRetire.championshipRun = [](ChampPlayerData& c, uint32_t) -> ActivityTask<uint32_t> {
        c.currentWeekend += 1;
        if (!champ_SetSaveName("Bay") || champ_Save(&c) != 1)
            co_return 0;
        const std::vector<unsigned char> other(1, 0);
        co_return files::writeFileAtomic("SavedGames/Arctic.sav", other.data(), other.size()) == 0 ? 1u : 0u;
    };
    fe_SetMenuRaceLogic(&weekendThenRetire);
    AcLoadChamp load(&screen);
    EXPECT_TRUE(load.Run(&screen, nullptr));
    EXPECT_EQ(rows(), (std::vector<std::string>{"Arctic", "Bay"}));
    EXPECT_EQ(fe_ChampSelection(), 1);
    EXPECT_EQ(std::string(summary->GetText()).rfind("VRAX class\nWeekend 4 of 8\n", 0), 0u) << summary->GetText();
    EXPECT_STREQ(screen.Objects().FindVariable("ChampSummary2")->GetText(), "Weekend 4 of 8");
}

// New runs "Action after" at once without a "Championship" save; with one,
// it asks first and the yes answer runs the list once.
TEST_F(ChampPage, NewAsksOnlyWhenTheChampionshipSaveExists)
{
    auto* after = new CountingFunction("VraxChampionship");
    screen.Objects().AddFunction(ObjectRef(after));
    AcCreateChamp create(&screen);
    *create.GetAfterRef() = AcObjectRef(new AcCallFunction(&screen, screen.Objects().FindFunction("VraxChampionship")));
    EXPECT_TRUE(create.Run(&screen, nullptr));
    EXPECT_EQ(after->calls, 1);
    EXPECT_TRUE(g_champTrace.empty());

    saveSeason(CHAMP_KIND_4, "Championship");
    EXPECT_TRUE(create.Run(&screen, nullptr));
    EXPECT_EQ(after->calls, 1);
    EXPECT_TRUE(traced("dialog open GameQuestionDialog \"SID_409\" \"SID_408\""));
    for (float t = 0; t < 0.3f; t += 0.05f)
        screen.Update(0.05f);
    // 260 x 120 at (190, 180): "SID_034" is 100 wide at (30, 65).
    screen.Input().MovePointer(270, 255);
    screen.Input().PointerPress(1);
    screen.Input().PointerRelease();
    EXPECT_EQ(after->calls, 2);

    // A list that answers false is answered false.
    AcCreateChamp refusing(&screen);
    screen.Objects().AddFunction(ObjectRef(new CountingFunction("No", false)));
    *refusing.GetAfterRef() = AcObjectRef(new AcCallFunction(&screen, screen.Objects().FindFunction("No")));
    fs::remove(dir / "SavedGames/Championship.sav");
    EXPECT_FALSE(refusing.Run(&screen, nullptr));
    create.ReleaseReferences();
    refusing.ReleaseReferences();
}

// Every class is made by its name on its base, and New keeps its list in
// its record.
TEST_F(ChampPage, TheClassesAreMadeByNameAndNewKeepsItsList)
{
    struct Named {
        const char* name;
        const char* base;
        uint32_t kind;
    };
    for (const Named& n : {Named{"MeLoadChamp", "LoListBox", ME_KIND_WIDGET},
                           Named{"AcLoadChamp", "AcObject", ME_KIND_ACTION},
                           Named{"AcDeleteChamp", "AcObject", ME_KIND_ACTION},
                           Named{"AcCreateChamp", "AcObject", ME_KIND_ACTION},
                           Named{"AcSaveCarSetup", "AcObject", ME_KIND_ACTION},
                           Named{"AcLoadCarSetup", "AcObject", ME_KIND_ACTION}}) {
        MeClass* descriptor = MeClass::Find(n.name, n.kind);
        ASSERT_NE(descriptor, nullptr) << n.name;
        ObjectRef made;
        descriptor->Create(&made, &screen);
        ASSERT_TRUE(made) << n.name;
        EXPECT_EQ(made.Get()->GetClass(), descriptor) << n.name;
        ASSERT_NE(descriptor->GetBase(), nullptr) << n.name;
        EXPECT_STREQ(descriptor->GetBase()->GetName(), n.base) << n.name;
    }
    EXPECT_EQ(roundTrip(list).Get()->GetClass(), list->GetClass());

    AcCreateChamp create(&screen);
    screen.Objects().AddFunction(ObjectRef(new CountingFunction("VraxChampionship")));
    *create.GetAfterRef() = AcObjectRef(new AcCallFunction(&screen, screen.Objects().FindFunction("VraxChampionship")));
    BufferWriter out;
    ASSERT_TRUE(create.Save(&out));
    const std::vector<uint8_t> bytes = out.Take();
    AcCreateChamp copy(&screen);
    MemReader in(bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(copy.Load(&in, &screen));
    EXPECT_EQ(in.Available(), 0u);
    ASSERT_TRUE(*copy.GetAfterRef());
    EXPECT_NE(dynamic_cast<AcCallFunction*>(copy.GetAfterRef()->Get()), nullptr);
    BufferWriter again;
    ASSERT_TRUE(copy.Save(&again));
    EXPECT_EQ(again.Take(), bytes);
    MemReader cut(bytes.data(), uint32_t(bytes.size() - 1));
    AcCreateChamp shortCopy(&screen);
    EXPECT_FALSE(shortCopy.Load(&cut, &screen));
    create.ReleaseReferences();
    copy.ReleaseReferences();
    shortCopy.ReleaseReferences();
}

} // namespace
