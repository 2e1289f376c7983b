// The in-race screen over the sample screen's files: what its build binds
// and sets, the track picture, the pointer, the results of fake weekends
// and championships, and the thirteen actions.
#include "frontend/ingame_menu.h"
#include "frontend/ingame_page.h"
#include "frontend/ingame_sample.h"
#include "frontend/menu_functions.h"
#include "frontend/race_series.h"
#include "frontend/registration.h"
#include "physics/car.h"
#include "race/championship.h"
#include "race/hud.h"
#include "race/race_loop.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "renderer/font.h"
#include "renderer/gfx.h"
#include "renderer/gfx_texture.h"
#include "renderer/tga_sample.h"
#include "foundation/package_handler.h"
#include "shell/config_values.h"
#include "shell/languages.h"
#include "shell/languages_sample.h"
#include "shell/main_package.h"
#include "shell/package_build.h"
#include "shell/prefs.h"
#include "shell/system_screen.h"
#include "sound/audio_game.h"
#include "widgets/button.h"
#include "widgets/class_registry.h"
#include "widgets/data_object.h"
#include "widgets/picture.h"

#include "../renderer/font_fixture.h"
#include "../renderer/geodraw_fixture.h"
#include "support/game_folder.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The sample screen and its pictures in the main package, the fonts and
// texts loaded, the race series made.
class IngameTest : public GeoDrawTest {
protected:
    // Sets up from the bottom: graphics and screen size, classes, fonts and texts, then the
    // package, and last the race state and the screen. The screen is made but not built, so a test
    // can still change the race setup before it calls Build().
    void SetUp() override
    {
        GeoDrawTest::SetUp();
        ASSERT_EQ(gfx_InitPlatform(), 1);
        sys_SetScreenSize(640, 480);
        fe_RegisterClasses();
        fontTest_LoadSamples();
        // Fonts 3 to 5 are loaded from generated samples; font 3 takes sample kind 3, the other
        // two kind 1.
        for (uint32_t n = 3; n <= 5; ++n) {
            std::vector<uint8_t> file = font_SampleFont(n == 3 ? 3 : 1);
            ASSERT_TRUE(font_LoadImage(n, file.data(), file.size()));
        }
        const std::vector<uint8_t> texts = language_SampleTexts();
        prefs_SetLanguageTexts(texts.data(), texts.size());
        std::vector<PackageMember> members = fe_SampleIngameMembers();
        ASSERT_FALSE(members.empty());
        if (withTrackPictures)
            for (uint32_t i = 1; i <= 2; ++i) {
                // The two pictures differ in the value 100 * i, 100 and 200, and are numbered from
                // 1, while track ids count from 0.
                std::vector<uint8_t> picture;
                ASSERT_TRUE(tga_SampleLogo(picture, 16, 16, uint8_t(100 * i), 40, 40));
                members.push_back({"Data\\Menu\\TrackInfo" + std::to_string(i) + ".tga", picture});
            }
        // Leaving out this one member is how a test makes the build fail.
        if (!withGauge)
            std::erase_if(members, [](const PackageMember& m) { return m.path == "Data\\Menu\\rpm.tga"; });
        std::filesystem::create_directories("Data");
        ASSERT_TRUE(package_Write("Data/Main.dta", members, 0));
        // Owned through main_PakHandler from here on; TearDown deletes it there.
        auto* package = new UGP007_PakFileHandler();
        ASSERT_EQ(package->Init("Data/Main.dta", 0, 1, 4096), 0u);
        main_PakHandler = package;
        RaceSetup = RaceSetupBlock{};
        std::strcpy(RaceSetup.PlayerName, "Ann");
        RaceSetup.NumPlayers = 4;
        // Starts with the low eight bits set, so that a switch turned off through a variable shows
        // up as one cleared bit.
        RaceSetup.GfxAdvanced = 0xFF;
        game_MenuWords() = RaceMenuWords{};
        ASSERT_TRUE(fe_RaceSeriesCreate());
        champ_Standings() = ChampStandings{};
        fe_SetMenuTraceFile(tracePath().c_str());
        screen = new IngameMenu();
    }
    // Undoes SetUp, with the screen going first while the package, the fonts and the class
    // registry it was built on still exist. The null check covers a SetUp that ended early at a
    // failed assertion.
    void TearDown() override
    {
        if (screen) {
            ingamemenu_Exit(*screen);
            delete screen;
        }
        fe_SetMenuTraceFile(nullptr);
        fe_RaceSeriesDestroy();
        champ_Standings() = ChampStandings{};
        delete main_PakHandler;
        main_PakHandler = nullptr;
        fontTest_Release();
        RaceSetup = RaceSetupBlock{};
        game_MenuWords() = RaceMenuWords{};
        sys_SetScreenSize(0, 0);
        MeClass::DestroyRegistry();
        GeoDrawTest::TearDown();
    }
    std::string tracePath() const { return (m_traceFolder / "menu.trace").string(); }
    // Reads the whole trace file afresh, so a test may call it at several points.
    std::string Trace() const
    {
        std::ifstream in(tracePath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The text of a variable by its name. A null text comes back as "(null)", which keeps it apart
    // from an empty one.
    std::string Text(const char* name)
    {
        DaObjectRef v = screen->Objects().FindVariable(name);
        EXPECT_TRUE(v) << name;
        const char* text = v ? v->GetText() : nullptr;
        return text ? text : "(null)";
    }
    void Build()
    {
        ASSERT_TRUE(ingamemenu_Build(*screen));
    }
    // The standings: the human on entry 0, computer drivers 1.. on ids 0..
    void Standings(const std::vector<uint32_t>& qualifying, const std::vector<uint32_t>& points)
    {
        ChampStandings& st = champ_Standings();
        st.count = uint32_t(qualifying.size());
        for (uint32_t i = 0; i < st.count; ++i) {
            ChampStanding& e = st.entry[i];
            e.active = 1;
            e.kind = i == 0 ? 0 : 1;
            e.driverId = i == 0 ? ~0u : i - 1;
            e.time[0] = qualifying[i];
            e.points = points[i];
        }
    }

    GameFolder folder;
    bool withTrackPictures = true;
    // Read by SetUp when it writes the package, so a change takes effect at the next SetUp.
    bool withGauge = true;
    IngameMenu* screen = nullptr;
    TempDir m_traceFolder;
};

TEST_F(IngameTest, TheBuildBindsEveryNameWithItsFirstValue)
{
    RaceSetup.GameType = FE_GAME_TYPE_VRAX_RACE;
    // Both words are raised before the build to show which one it clears: leave goes back to 0,
    // while session[4] keeps its 7.
    game_MenuWords().session[4] = 7;
    game_MenuWords().leave = 1;
    Build();
    EXPECT_EQ(screen->Objects().GetVariableCount(), uint32_t(INGAME_VARIABLES));
    uint32_t count = 0;
    // The display's own bindings must be found too; the names below are picked from the settings
    // and the screen's own variables.
    const HudBinding* bindings = hud_Bindings(&count);
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_TRUE(screen->Objects().FindVariable(bindings[i].name)) << bindings[i].name;
    for (const char* name : {"PlayerName", "FOV", "VSync", "MenuVolume", "Circuit", "Title", "AntiSpin", "ToeRear",
                             "Gear6", "DampersRear", "EnableHeat"})
        EXPECT_TRUE(screen->Objects().FindVariable(name)) << name;
    // The names the in-race menu files call, and no others.
    const char* const functions[] = {
        "ContinueRace",      "RestartRace", "RetireRace", "PrevResults", "NextResults",        "TestRun",
        "TimeQualifing",     "Shootout",    "Race",       "Proceed",     "SetGraphicsDefault", "SetSoundDefault",
        "SetCarSetupDefault"};
    // The count and the lookups belong together: with 13 different names found and a count of 13,
    // no further function can be bound.
    EXPECT_EQ(screen->Objects().GetFunctionCount(), uint32_t(std::size(functions)));
    for (const char* name : functions)
        EXPECT_TRUE(screen->Objects().FindFunction(name)) << name;

    const HudState& h = hud_State();
    EXPECT_EQ(h.TimeOutTime, 0xFFFFFFFFu);
    EXPECT_EQ(Text("Lap"), "--/--");
    EXPECT_EQ(Text("Continue"), "SID_025");
    EXPECT_EQ(Text("Retire"), "SID_027");
    EXPECT_EQ(h.NDrivers, 4u);
    // Every row is filled at the build, also those past the four drivers, so no row is left
    // without a text before the first results.
    for (uint32_t i = 0; i < HUD_LIST_ROWS; ++i) {
        EXPECT_STREQ(h.DriverList[i], "Ann");
        EXPECT_EQ(h.PositionsList[i], i + 1);
        EXPECT_STREQ(h.MiscTimesList[i], "--:--:--");
    }
    EXPECT_EQ(game_MenuWords().session[4], 7u) << "going on is the race's word";
    EXPECT_EQ(game_MenuWords().leave, 0u);
    EXPECT_EQ(screen->resultsPage, uint32_t(INGAME_PAGE_STANDINGS));
    EXPECT_EQ(screen->newResults, 1u);
    EXPECT_EQ(Text("Circuit"), "SID_227");
    EXPECT_EQ(Text("Heat"), "SID_046");
    EXPECT_TRUE(screen->Objects().GetLoadedControl("GameFrame"));
    // The frame loaded by name is also the screen's first control.
    EXPECT_EQ(screen->GetFirstControl(), screen->Objects().GetLoadedControl("GameFrame").Get());
    EXPECT_FALSE(screen->Input().IsPointerVisible());
    EXPECT_NE(screen->rpmTexture, nullptr);
    EXPECT_NE(Trace().find("enter Ingame\n"), std::string::npos);
}

TEST_F(IngameTest, TheWeekendTypesGiveTheirSwitchesAndTitles)
{
    struct Case {
        uint32_t gameType, champ, testRun, qualifying, shootout, heat;
        const char* title;
    };
    // The types 5 to 8 combine two choices: 7 and 8 are championships (SID_002 instead of
    // SID_003), 5 and 7 have the shootout (SID_144 instead of SID_145). The types 4 and 9 on
    // either side get no switches and an empty title.
    const Case cases[] = {{5, 0, 1, 1, 1, 1, " | SID_003 | SID_144"}, {6, 0, 1, 1, 0, 1, " | SID_003 | SID_145"},
                          {7, 1, 1, 1, 1, 1, " | SID_002 | SID_144"}, {8, 1, 1, 1, 0, 1, " | SID_002 | SID_145"},
                          {4, 0, 0, 0, 0, 0, ""},                      {9, 0, 0, 0, 0, 0, ""}};
    for (const Case& c : cases) {
        // Deletes the screen of SetUp or of the case before, which has already been through its
        // exit. The last one is left to TearDown, which runs the exit on it once more.
        delete screen;
        screen = new IngameMenu();
        RaceSetup.GameType = c.gameType;
        Build();
        EXPECT_EQ(screen->ActivateChampButtons, c.champ) << c.gameType;
        EXPECT_EQ(screen->EnableTestRun, c.testRun) << c.gameType;
        EXPECT_EQ(screen->EnableTimeQualifing, c.qualifying) << c.gameType;
        EXPECT_EQ(screen->EnableShootout, c.shootout) << c.gameType;
        EXPECT_EQ(screen->EnableHeat, c.heat) << c.gameType;
        EXPECT_STREQ(screen->Title, c.title) << c.gameType;
        EXPECT_TRUE(ingamemenu_Exit(*screen));
    }
}

TEST_F(IngameTest, TheCircuitShowsNothingPastTheLastTextId)
{
    // The text id is the track id plus 227, and 986 is the last one shown: 759 + 227 = 986, while
    // 760 would give 987. For 0xFFFFFFF0 the sum wraps in 32 bits to 211, which looks like a valid
    // id but must show nothing.
    for (const auto& [track, shown] : std::vector<std::pair<uint32_t, std::string>>{
             {0, "SID_227"}, {759, "SID_986"}, {760, ""}, {773, ""}, {0xFFFFFFF0u, ""}}) {
        delete screen;
        screen = new IngameMenu();
        RaceSetup.TrackId = track;
        Build();
        EXPECT_EQ(std::string(screen->Circuit), shown) << track;
        EXPECT_TRUE(ingamemenu_Exit(*screen));
    }
}

TEST_F(IngameTest, SettingsThroughTheVariablesAreStoredAsTheirClassesSay)
{
    Build();
    // Each class rounds in its own way: the field of view to whole degrees, 79.6 to 80, and the
    // gear ratio to hundredths, 1.234 to 1.23.
    screen->Objects().FindVariable("FOV")->SetFloat(79.6f);
    EXPECT_FLOAT_EQ(main_Settings.fieldOfView, 80.0f);
    screen->Objects().FindVariable("Gear1")->SetFloat(1.234f);
    EXPECT_NEAR(RaceSetup.CarSetup.gearRatio[0], 1.23f, 1e-6f);
    screen->Objects().FindVariable("HUD")->SetFloat(0.0f);
    // Turning the display off clears bit 0x20 and keeps the others: 0xFF becomes 0xDF.
    EXPECT_EQ(RaceSetup.GfxAdvanced, 0xDFu);
    // The buttons' labels follow the display's pointers; a null one is empty.
    HudState& h = hud_State();
    // Changes the pointer after the build; the variable must read it at the time of the call and
    // not keep the earlier text.
    h.Continue = "SID_773";
    EXPECT_EQ(Text("Continue"), "SID_773");
    h.DiffInitials[0] = nullptr;
    EXPECT_EQ(Text("DiffInitials"), "");
    h.ChatHistory[0] = nullptr;
    EXPECT_EQ(Text("ChatHistory"), "");
    // The pause word is the race loop's.
    screen->Objects().FindVariable("ActivateIngameMenu")->SetFloat(1.0f);
    EXPECT_EQ(game_MenuWords().menuShown, 1u);
}

TEST_F(IngameTest, AFailingBuildKeepsNothing)
{
    withGauge = false;
    // SetUp has already written a package with the gauge picture, so the fixture is taken down and
    // set up again for the changed flag to count.
    TearDown();
    SetUp();
    // Counted before the build, so that textures loaded ahead of the failure must be gone again
    // afterwards.
    const uint32_t textures = texture_Count();
    EXPECT_FALSE(ingamemenu_Build(*screen));
    EXPECT_EQ(texture_Count(), textures);
    EXPECT_EQ(screen->Objects().GetVariableCount(), 0u);
    EXPECT_EQ(Trace().find("enter Ingame"), std::string::npos);
}

TEST_F(IngameTest, TheTrackPictureIsReadOnceATrackIntoOneEntry)
{
    Build();
    MeRectRecord rect;
    rect.width = rect.height = 32;
    // The base for the count further down, taken after the build and before the foreign picture is
    // loaded.
    const uint32_t textures = texture_Count();
    // Another screen's entry of that name is reused.
    GFX_HANDLE_PC* other = nullptr;
    ASSERT_EQ(gfx_TextureLoadPlatform(&other, "Data\\Menu\\TrackInfo2.tga"), 1);
    // Puts a picture under the name the screen draws from. The first draw must replace the picture
    // inside this entry, so the entry count stays at 1.
    ASSERT_TRUE(fe_PictureAppend("TrackInfo.tga", other));
    RaceSetup.TrackId = 0;
    LogCapture log;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(screen->Device().DeviceDrawPicture("TrackInfo.tga", &rect));
    EXPECT_EQ(ingamemenu_TrackInfoTrack(), 0);
    EXPECT_EQ(fe_PictureCount(), 1u);
    // The replaced picture goes once the frame's 2D queue is drawn.
    texture_RetiredFree();
    // One more than the base: the foreign picture and the track's own were both loaded, and the
    // foreign one has been released.
    EXPECT_EQ(texture_Count(), textures + 1);
    // Another letter case is another picture: the base looks for the file.
    EXPECT_FALSE(screen->Device().DeviceDrawPicture("trackinfo.tga", &rect));
    EXPECT_TRUE(log.contains("Can't load picture: Data\\Menu\\trackinfo.tga"));
    // A track without its picture leaves the entry without one, reported once.
    log.clear();
    // Track id 5 asks for TrackInfo6.tga, as file numbers are one higher than ids. The second draw
    // fails again, but quietly.
    RaceSetup.TrackId = 5;
    EXPECT_FALSE(screen->Device().DeviceDrawPicture("TrackInfo.tga", &rect));
    EXPECT_FALSE(screen->Device().DeviceDrawPicture("TrackInfo.tga", &rect));
    EXPECT_EQ(log.count("Can't load picture: Data\\Menu\\TrackInfo6.tga"), 1);
    // The entry itself stays in the list, with a null picture.
    EXPECT_EQ(fe_PictureFind("TrackInfo.tga")->picture, nullptr);
    // A new screen reads it again.
    EXPECT_TRUE(ingamemenu_Exit(*screen));
    // The exit forgets the track, with -1 for none, and so a later screen loads the picture even
    // for the same track id.
    EXPECT_EQ(ingamemenu_TrackInfoTrack(), -1);
}

// A track without its picture is told with the track and the screen file
// whose picture asks for it; the file itself is not at fault.
TEST_F(IngameTest, AMissingTrackPictureNamesItsTrackAndScreenFile)
{
    Build();
    MeRectRecord rect;
    rect.width = rect.height = 32;
    RaceSetup.TrackId = 5;
    LogCapture log;
    const std::string file = "Pause.control";
    {
        // While this object lives, drawing counts as coming from the named file, and that is where
        // the log line gets its ending from.
        MeSystem::DrawingFrom from(screen, file);
        EXPECT_FALSE(screen->Device().DeviceDrawPicture("TrackInfo.tga", &rect));
    }
    EXPECT_EQ(log.count("Can't load picture: Data\\Menu\\TrackInfo6.tga (TrackInfo.tga of track id 5) in Pause.control"),
              1)
        << ::testing::PrintToString(log.lines());
    // Both draws failed, but only the second name is reported as missing: the track picture
    // depends on the race's track, not on the screen file.
    EXPECT_FALSE(screen->Device().DevicePictureMissing("TrackInfo.tga"));
    // A picture the file chose and the package lacks is the file's fault.
    EXPECT_FALSE(screen->Device().DeviceDrawPicture("Gone.tga", &rect));
    EXPECT_TRUE(screen->Device().DevicePictureMissing("Gone.tga"));
}

TEST_F(IngameTest, ThePointerShowsOnlyWithTheWeekendOrThePauseMenu)
{
    Build();
    HudState& h = hud_State();
    struct Case {
        uint32_t weekend, paused;
        bool shown;
    };
    // The last case shows that the weekend value is compared with 1 exactly; 2 does not show the
    // pointer.
    for (const Case& c : {Case{0, 0, false}, Case{1, 0, true}, Case{0, 1, true}, Case{2, 0, false}}) {
        h.ActivateRaceWeekend = c.weekend;
        game_MenuWords().menuShown = c.paused;
        ASSERT_TRUE(ingamemenu_Run(*screen, 0.01f));
        EXPECT_EQ(screen->Input().IsPointerVisible(), c.shown) << c.weekend << c.paused;
    }
}

TEST_F(IngameTest, ScoresAreTimesInHundredths)
{
    char text[16];
    // 12345 hundredths are 2 minutes, 3 seconds and 45 hundredths. Zero and 594000, which is 99
    // minutes, both stand for no time. The largest value gives 715827 minutes with 5295 hundredths
    // left, and its 12 characters fit the buffer.
    for (const auto& [score, shown] : std::vector<std::pair<uint32_t, std::string>>{
             {12345, "02:03:45"}, {0, "--:--:--"}, {594000, "--:--:--"}, {1, "00:00:01"}, {0xFFFFFFFFu, "715827:52:95"}}) {
        ingamemenu_FormatScore(text, sizeof text, score);
        EXPECT_EQ(std::string(text), shown) << score;
    }
}

TEST_F(IngameTest, TheFirstRefreshShowsTheLatestSessionsPage)
{
    // Two drivers for three computer entries: the ids 0 and 1 find Bo and Cy, and id 2 falls
    // outside.
    DriverEntry drivers[3] = {};
    std::strcpy(drivers[0].name, "Bo");
    std::strcpy(drivers[1].name, "Cy");
    RaceSetup.Drivers = drivers;
    RaceSetup.DriverCount = 2;
    RaceSetup.GameType = FE_GAME_TYPE_VRAX_RACE;
    Build();
    // Only the test run done: the standings.
    weekend4->practiceDone = 1;
    // By points the order is Bo 9, Ann 3, Cy 1 and the nameless driver 0. That puts the player on
    // row 1, counted from 0.
    Standings({12345, 0, 594000, 6000}, {3, 9, 1, 0});
    ASSERT_TRUE(ingamemenu_Update(*screen, 0.1f));
    EXPECT_EQ(screen->resultsPage, uint32_t(INGAME_PAGE_STANDINGS));
    const HudState& h = hud_State();
    EXPECT_EQ(h.NDrivers, 4u);
    EXPECT_STREQ(h.DriverList[0], "Bo");
    EXPECT_STREQ(h.MiscTimesList[0], "9");
    EXPECT_STREQ(h.DriverList[1], "Ann");
    EXPECT_EQ(h.PlayerNumber, 1u);
    EXPECT_STREQ(h.DriverList[3], "") << "driver id 2 lies outside the table";
    EXPECT_EQ(screen->EnableTestRun, 0u);
    EXPECT_EQ(screen->EnableTimeQualifing, 1u);

    // After qualifying the next session action's refresh turns to its times.
    weekend4->session1Done = 1;
    // The action asks for new results and raises session[1]. The race would lower that word, so
    // the test does it by hand; while it is raised, the update does not refresh the results.
    ASSERT_TRUE(ingamemenu_TimeQualifing(*screen, 0));
    game_MenuWords().session[1] = 0;
    ASSERT_TRUE(ingamemenu_Update(*screen, 0.1f));
    EXPECT_EQ(screen->resultsPage, uint32_t(INGAME_PAGE_QUALIFYING));
    EXPECT_STREQ(screen->ResultsShow, " | SID_275") << "the texts follow one update later";
    // Fastest first: no time (0) sorts to the top, 594000 to the bottom.
    EXPECT_STREQ(h.MiscTimesList[0], "--:--:--");
    EXPECT_STREQ(h.MiscTimesList[1], "01:00:00");
    EXPECT_STREQ(h.MiscTimesList[2], "02:03:45");
    EXPECT_STREQ(h.DriverList[2], "Ann");
    EXPECT_EQ(h.PlayerNumber, 2u);
    EXPECT_STREQ(h.MiscTimesList[3], "--:--:--");
    ASSERT_TRUE(ingamemenu_Update(*screen, 0.1f));
    EXPECT_STREQ(screen->ResultsShow, " | SID_038");
    EXPECT_STREQ(screen->TimeScore, "SID_048");
}

TEST_F(IngameTest, ResultsKeepToNineteenRowsAndTheirPlayer)
{
    RaceSetup.GameType = FE_GAME_TYPE_ZID_RACE;
    Build();
    std::vector<uint32_t> times(19, 500), points(19, 1);
    Standings(times, points);
    // The count claims more entries than the list has rows; the refresh must stop at 19.
    champ_Standings().count = 40;
    champ_Standings().entry[0].kind = 1; // no player row
    // A leftover value that the refresh has to overwrite, as no entry is the player's.
    hud_State().PlayerNumber = 7;
    ASSERT_TRUE(ingamemenu_Update(*screen, 0.1f));
    EXPECT_EQ(hud_State().NDrivers, 19u);
    EXPECT_EQ(hud_State().PlayerNumber, 0u);
}

TEST_F(IngameTest, ThreeSessionWeekendsNeverShowTheShootoutPage)
{
    RaceSetup.GameType = FE_GAME_TYPE_ZID_CHAMPIONSHIP;
    // Results are read from the weekend the championship stands at, hence the flag set in
    // weekends[2] below.
    championship3->currentWeekend = 2;
    Build();
    championship3->weekends[2].session1Done = 1;
    Standings({700, 800}, {0, 0});
    ASSERT_TRUE(ingamemenu_Update(*screen, 0.1f));
    EXPECT_EQ(screen->resultsPage, uint32_t(INGAME_PAGE_QUALIFYING));
    EXPECT_EQ(screen->EnableShootout, 0u);
    // A page 1 set from outside leaves the lists as they are.
    screen->resultsPage = INGAME_PAGE_SHOOTOUT;
    HudState& h = hud_State();
    // A marker text: if the update filled the lists for this page, it would be replaced.
    h.MiscTimesList[0] = "kept";
    ASSERT_TRUE(ingamemenu_Update(*screen, 0.1f));
    EXPECT_STREQ(h.MiscTimesList[0], "kept");
    // Paging in three-session weekends skips page 1 and leaves it alone.
    const uint32_t next[5] = {2, 1, 3, 4, 0}, prev[5] = {4, 1, 0, 2, 3};
    for (uint32_t page = 0; page < 7; ++page) {
        screen->resultsPage = page;
        ingamemenu_NextResults(*screen, 0);
        EXPECT_EQ(screen->resultsPage, page < 5 ? next[page] : page);
        screen->resultsPage = page;
        ingamemenu_PrevResults(*screen, 0);
        EXPECT_EQ(screen->resultsPage, page < 5 ? prev[page] : page);
    }
    // Past the season's eighth weekend nothing is read.
    championship3->currentWeekend = 8;
    // The value 7 is one no refresh would write, so finding it again shows that the update left
    // the switches alone.
    screen->EnableHeat = 7;
    ASSERT_TRUE(ingamemenu_Update(*screen, 0.1f));
    EXPECT_EQ(screen->EnableHeat, 7u);
}

TEST_F(IngameTest, FourSessionPagingVisitsEveryPage)
{
    RaceSetup.GameType = FE_GAME_TYPE_VRAX_CHAMPIONSHIP;
    Build();
    // With four sessions the five pages form a ring: 4 goes on to 0, and 0 goes back to 4.
    const uint32_t next[5] = {1, 2, 3, 4, 0}, prev[5] = {4, 0, 1, 2, 3};
    for (uint32_t page = 0; page < 5; ++page) {
        screen->resultsPage = page;
        ingamemenu_NextResults(*screen, 0);
        EXPECT_EQ(screen->resultsPage, next[page]);
        screen->resultsPage = page;
        ingamemenu_PrevResults(*screen, 0);
        EXPECT_EQ(screen->resultsPage, prev[page]);
    }
}

TEST_F(IngameTest, ASingleWeekendTurnsToTheStandingsOnceAfterTheSecondHeat)
{
    RaceSetup.GameType = FE_GAME_TYPE_VRAX_RACE;
    Build();
    Standings({700, 800}, {5, 8});
    // With both heats done the first refresh picks the second heat's page, and the wait for the
    // standings starts.
    weekend4->raceDone[0] = weekend4->raceDone[1] = 1;
    ASSERT_TRUE(ingamemenu_Update(*screen, 0.1f));
    EXPECT_EQ(screen->resultsPage, uint32_t(INGAME_PAGE_HEAT2));
    // Brings the timer to 0.1 + 4.9 = 5.0 s. The limit has to be exceeded, so the turn comes with
    // the next update.
    ASSERT_TRUE(ingamemenu_Update(*screen, 4.9f));
    EXPECT_EQ(screen->resultsPage, uint32_t(INGAME_PAGE_HEAT2)) << "5 s exactly is not past";
    ASSERT_TRUE(ingamemenu_Update(*screen, 0.1f));
    EXPECT_EQ(screen->resultsPage, uint32_t(INGAME_PAGE_STANDINGS));
    EXPECT_EQ(screen->EnableHeat, 0u);
    EXPECT_STREQ(screen->Heat, "SID_047");
    // A page picked after the automatic turn has to stay, even though the timer is already past
    // its limit.
    screen->resultsPage = INGAME_PAGE_HEAT1;
    ASSERT_TRUE(ingamemenu_Update(*screen, 3.0f));
    EXPECT_EQ(screen->resultsPage, uint32_t(INGAME_PAGE_HEAT1)) << "a later choice sticks";
}

// Proceed asks first while a race of the weekend is left (the screen's
// question reads "ProceedAsks"); a weekend ended early shows its standings.
TEST_F(IngameTest, ProceedAsksWhileRacesAreLeftAndAnEarlyEndShowsTheStandings)
{
    RaceSetup.GameType = FE_GAME_TYPE_VRAX_RACE;
    Build();
    Standings({700, 800}, {5, 8});
    struct Case {
        uint32_t qualifying, heat1, heat2, asks;
    } const cases[] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {1, 1, 1, 0}};
    // The question is needed until qualifying and both heats are done, so the first three cases
    // ask and the last one does not.
    for (const Case& c : cases) {
        weekend4->session1Done = c.qualifying;
        weekend4->raceDone[0] = c.heat1;
        weekend4->raceDone[1] = c.heat2;
        ASSERT_TRUE(ingamemenu_Update(*screen, 0.1f));
        EXPECT_EQ(screen->ProceedAsks, c.asks) << c.qualifying << c.heat1 << c.heat2;
    }
    EXPECT_EQ(Text("ProceedAsks"), "0");
    // Ended early: both heats scored, and the results turn to the standings.
    weekend4->raceDone[0] = 0;
    ASSERT_TRUE(ingamemenu_Proceed(*screen, 0));
    game_MenuWords().session[4] = 0; // the weekend scored the races left
    weekend4->raceDone[0] = weekend4->raceDone[1] = weekend4->proceeded = 1;
    // A single update of 0.1 s is enough here, although Proceed has set the timer back; an ended
    // weekend does not wait the 5 s.
    ASSERT_TRUE(ingamemenu_Update(*screen, 0.1f));
    EXPECT_EQ(screen->resultsPage, uint32_t(INGAME_PAGE_STANDINGS));
    EXPECT_EQ(screen->ProceedAsks, 0u);
}

TEST_F(IngameTest, WhileARequestIsRaisedOnlyTheTimerAndTextsChange)
{
    RaceSetup.GameType = FE_GAME_TYPE_VRAX_RACE;
    Build();
    weekend4->practiceDone = 1;
    // Raises session[0] and leaves it raised, which holds back the refresh in the update below.
    ASSERT_TRUE(ingamemenu_TestRun(*screen, 0));
    screen->resultsPage = INGAME_PAGE_HEAT1;
    ASSERT_TRUE(ingamemenu_Update(*screen, 0.5f));
    EXPECT_FLOAT_EQ(screen->infoTimer, 0.5f);
    EXPECT_EQ(screen->newResults, 1u);
    // The test run is marked as done, yet its switch is still on, because the switches belong to
    // the refresh that was held back.
    EXPECT_EQ(screen->EnableTestRun, 1u);
    // The title text does follow the page set above.
    EXPECT_STREQ(screen->ResultsShow, " | SID_046");
}

TEST_F(IngameTest, AChampionshipIsSavedOncePerBuildOrSessionAction)
{
    RaceSetup.GameType = FE_GAME_TYPE_ZID_CHAMPIONSHIP;
    RaceSetup.GameCar = CHAMP_KIND3_CAR_BASE;
    ASSERT_EQ(championship3->New(3, FE_GAME_TYPE_ZID_CHAMPIONSHIP, 1), 1u);
    // The save name decides the file looked for below: Weekend becomes SavedGames/Weekend.sav.
    ASSERT_TRUE(champ_SetSaveName("Weekend"));
    Build();
    const std::filesystem::path saved = "SavedGames/Weekend.sav";
    ASSERT_TRUE(ingamemenu_Update(*screen, 0.1f));
    ASSERT_TRUE(std::filesystem::exists(saved));
    // Removing the file makes a second save visible: it would be there again after the next
    // update.
    std::filesystem::remove(saved);
    ASSERT_TRUE(ingamemenu_Update(*screen, 0.1f));
    EXPECT_FALSE(std::filesystem::exists(saved));
    // The action allows one more save, which takes place once its request word is lowered.
    ASSERT_TRUE(ingamemenu_Proceed(*screen, 0));
    game_MenuWords().session[4] = 0;
    ASSERT_TRUE(ingamemenu_Update(*screen, 0.1f));
    EXPECT_TRUE(std::filesystem::exists(saved));
    // It reads back as a championship of its kind.
    champ_SaveListBuild();
    // The list is rebuilt from the folder first; entry 0 is then the one save, and its first byte
    // tells the kind of championship.
    ASSERT_EQ(champ_SaveListCount(), 1u);
    EXPECT_EQ(champ_SaveReadFirstByte(0), uint32_t(CHAMP_KIND_3));
}

TEST_F(IngameTest, TheActionsRaiseTheirWordsAndSetTheVolumes)
{
    Build();
    // Four different levels, so that a volume set on the wrong channel shows up in the comparison.
    main_Settings.volumeCars = 0.2f;
    main_Settings.volumeSpeech = 0.3f;
    main_Settings.volumeEnv = 0.4f;
    RaceSetup.SoundVolumeMusic = 0.5f;
    // Sets the four channels to zero before an action, so a level other than zero afterwards was
    // set by that action.
    auto silence = [] {
        audio_SetCarVolume(0.0f);
        audio_SetSpeechVolume(0.0f);
        audio_SetEnvironmentVolume(0.0f);
        audio_SetMusicVolume(0.0f);
    };
    auto levels = [] {
        return std::vector<float>{audio_GetCarVolume(), audio_GetSpeechVolume(), audio_GetEnvironmentVolume(),
                                  audio_GetMusicVolume()};
    };
    RaceMenuWords& words = game_MenuWords();
    silence();
    words.menuShown = 1;
    ASSERT_TRUE(screen->Objects().FindFunction("ContinueRace").Get());
    // Called through the bound function object, as a button would do it, which also writes the
    // call and return lines checked at the end.
    ASSERT_TRUE(static_cast<MeFunction*>(screen->Objects().FindFunction("ContinueRace").Get())->Call());
    EXPECT_EQ(words.menuShown, 0u);
    EXPECT_EQ(levels(), (std::vector<float>{0.2f, 0.3f, 0.4f, 0.5f}));
    for (const char* name : {"RestartRace", "RetireRace"}) {
        silence();
        words = RaceMenuWords{};
        words.menuShown = 1;
        ASSERT_TRUE(static_cast<MeFunction*>(screen->Objects().FindFunction(name).Get())->Call());
        EXPECT_EQ(words.menuShown, 0u);
        EXPECT_EQ(words.restart, std::strcmp(name, "RestartRace") == 0 ? 1u : 0u);
        EXPECT_EQ(words.leave, std::strcmp(name, "RetireRace") == 0 ? 1u : 0u);
        // Restarting and retiring bring back speech and music; the car and environment sounds stay
        // silent because the race is not going on.
        EXPECT_EQ(levels(), (std::vector<float>{0.0f, 0.3f, 0.0f, 0.5f})) << name;
    }
    // The session actions silence the music; going on does not. A second
    // press resets the timers again.
    const char* const sessions[5] = {"TestRun", "TimeQualifing", "Shootout", "Race", "Proceed"};
    // The names stand in the order of the session words, so name i must raise session[i].
    for (uint32_t i = 0; i < 5; ++i) {
        words = RaceMenuWords{};
        audio_SetMusicVolume(0.5f);
        for (int press = 0; press < 2; ++press) {
            // Values that the action must change: the three times go to 0 and the two flags to 1.
            // The sums below check them together, and the second press shows that a word already
            // raised does not prevent it.
            screen->infoTimer = screen->commentMark = screen->standingsMark = 3.0f;
            screen->newResults = screen->autoStandings = 0;
            ASSERT_TRUE(static_cast<MeFunction*>(screen->Objects().FindFunction(sessions[i]).Get())->Call());
            EXPECT_EQ(words.session[i], 1u);
            EXPECT_EQ(screen->infoTimer + screen->commentMark + screen->standingsMark, 0.0f);
            EXPECT_EQ(screen->newResults + screen->autoStandings, 2u);
        }
        EXPECT_EQ(audio_GetMusicVolume(), i == 4 ? 0.5f : 0.0f) << sessions[i];
    }
    const std::string trace = Trace();
    EXPECT_NE(trace.find("call ContinueRace\nreturn ContinueRace 1\n"), std::string::npos);
    EXPECT_NE(trace.find("call Proceed\n"), std::string::npos);
}

TEST_F(IngameTest, TheDefaultsAreTheMainMenus)
{
    Build();
    // Values away from the defaults, so that the calls have something to change.
    RaceSetup.GfxAdvanced = 0;
    main_Settings.fieldOfView = 100.0f;
    ASSERT_TRUE(static_cast<MeFunction*>(screen->Objects().FindFunction("SetGraphicsDefault").Get())->Call());
    EXPECT_EQ(RaceSetup.GfxAdvanced, 0xFFu);
    EXPECT_FLOAT_EQ(main_Settings.fieldOfView, 80.0f);
    RaceSetup.SoundVolumeMusic = 0.0f;
    ASSERT_TRUE(static_cast<MeFunction*>(screen->Objects().FindFunction("SetSoundDefault").Get())->Call());
    EXPECT_EQ(RaceSetup.SoundVolumeMusic, main_Settings.volumeMusic);
    // The expected value comes from the stored settings and not from a number, so the test holds
    // when the default setup changes.
    RaceSetup.CarSetup.dampersFront = 99;
    ASSERT_TRUE(static_cast<MeFunction*>(screen->Objects().FindFunction("SetCarSetupDefault").Get())->Call());
    EXPECT_EQ(RaceSetup.CarSetup.dampersFront, main_Settings.carSetup.dampersFront);
}

// Hidden pages draw nothing and take no pointer: the pause menu's buttons
// answer only while it is shown.
TEST_F(IngameTest, HiddenPagesTakeNoPointer)
{
    Build();
    float x = 0.0f, y = 0.0f;
    // Gives the place of the button on the sample screen; an unknown name is refused with false.
    ASSERT_TRUE(fe_SampleIngameButton("RetireRace", &x, &y));
    EXPECT_FALSE(fe_SampleIngameButton("NoSuch", &x, &y));
    ASSERT_TRUE(fe_SampleIngameButton("RetireRace", &x, &y));
    game_MenuWords().menuShown = 0;
    // A complete click at the right place while the page is hidden. It must not reach the button,
    // or leave would be raised.
    screen->Input().MovePointer(x, y);
    screen->Input().PointerPress(1);
    screen->Input().PointerRelease();
    EXPECT_EQ(game_MenuWords().leave, 0u);
    game_MenuWords().menuShown = 1;
    // Moves by one unit so that the pointer really changes place, and runs a frame with the page
    // shown before the click, which this time has to count.
    screen->Input().MovePointer(x + 1, y);
    ASSERT_TRUE(ingamemenu_Run(*screen, 0.01f));
    screen->Input().PointerPress(1);
    screen->Input().PointerRelease();
    ASSERT_TRUE(ingamemenu_Run(*screen, 0.01f));
    EXPECT_EQ(game_MenuWords().leave, 1u);
}

// The pause panel's column as the player sees it: the tops of its shown
// buttons and the top of its shade, on the screen.
struct PauseColumn {
    std::vector<float> buttonTops;
    float shadeTop = 480.0f;
};

// Walks a group and the frames inside it, adding up the offsets so that the tops come out in
// screen units. For example, a button at 30 in a frame at 100 is noted at 130. A null group ends
// the walk at once.
void readPauseColumn(LoGroup* group, float x, float y, PauseColumn& out)
{
    // Controls from this height downwards belong to the options and are left out of the column.
    constexpr float kOptionsStrip = 290.0f;
    for (uint32_t i = 0; group && i < group->GetCount(); ++i) {
        LoEntry* entry = group->GetControl(i);
        LoControl* control = entry ? entry->control.Get() : nullptr;
        if (!control || y + entry->y >= kOptionsStrip)
            continue;
        const float top = y + entry->y;
        if (dynamic_cast<MeButton*>(control))
            out.buttonTops.push_back(top);
        else if (auto* visual = dynamic_cast<MeVisual*>(control);
                 visual && dynamic_cast<GrRectangle*>(visual->GetGraphicalRef()->Get()))
            out.shadeTop = std::min(out.shadeTop, top);
        else if (auto* frame = dynamic_cast<MeFrame*>(control); frame && frame->ShowsGroup())
            readPauseColumn(frame->GetGroup(), x + entry->x, top, out);
    }
}

// Over a race that cannot be restarted (a replay, a time attack) the pause
// panel leaves no empty row where Restart stands otherwise: its shade
// starts one margin above the first button and the buttons follow at one
// pitch, but for the one wider step between the race's and the options'
// buttons. With Restart or without, it opens with Continue under the keys,
// so that Enter goes on racing.
TEST_F(IngameTest, ThePausePanelLeavesNoEmptyRowAndOpensOnContinue)
{
    // Without Restart the panel has five buttons, with it six.
    const struct {
        uint32_t restart;
        size_t buttons;
    } kCases[] = {{0, 5}, {1, 6}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.restart);
        if (screen) {
            ingamemenu_Exit(*screen);
            delete screen;
        }
        screen = new IngameMenu();
        Build();
        hud_State().EnableRestart = c.restart;
        // Off the panel: under the pointer a control would take the hover
        // first, as it does for a player's hand.
        screen->Input().MovePointer(600.0f, 20.0f);
        game_MenuWords().menuShown = 1;
        // A few frames pass so that the menu can open and choose its first control.
        for (int frame = 0; frame < 3; ++frame)
            ASSERT_TRUE(ingamemenu_Run(*screen, 0.02f));
        LoEntry* hovered = screen->Input().GetHovered();
        ASSERT_NE(hovered, nullptr);
        EXPECT_EQ(hovered->control.Get(), screen->Objects().GetLoadedControl("ContinueRace").Get());

        auto* pause = dynamic_cast<MePageVrax*>(screen->Objects().GetLoadedControl("IngameMenuPage").Get());
        ASSERT_NE(pause, nullptr);
        PauseColumn column;
        readPauseColumn(pause->GetGroup(), 0.0f, 0.0f, column);
        std::vector<float>& tops = column.buttonTops;
        // Sorted by height, because the steps between neighbours are measured next.
        std::sort(tops.begin(), tops.end());
        ASSERT_EQ(tops.size(), c.buttons);
        // The margin between the shade and the first button is the same in both cases, so the
        // shade has to move with the missing row.
        EXPECT_EQ(tops[0] - column.shadeTop, 8.0f);
        std::vector<float> steps;
        for (size_t i = 1; i < tops.size(); ++i)
            steps.push_back(tops[i] - tops[i - 1]);
        // Five buttons have four steps, three of 30 and one of 40; six buttons have five steps,
        // four of 30 and one of 40. An empty row would show up as a step of another size.
        EXPECT_EQ(std::count(steps.begin(), steps.end(), 30.0f), std::ptrdiff_t(steps.size()) - 1);
        EXPECT_EQ(std::count(steps.begin(), steps.end(), 40.0f), 1);
    }
    game_MenuWords().menuShown = 0;
    hud_State().EnableRestart = 0;
}

} // namespace
