// The multiplayer screen: its pages in order with their countdown, "Show",
// the lists and texts it refreshes from the race set-up, and the sample
// screen that mkdata writes (loaded whole, saved to the same bytes, the Show
// button the next control straight down from the centre on every page).
#include "frontend/multi_screen.h"
#include "frontend/multi_screen_sample.h"
#include "frontend/registration.h"
#include "race/hud.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "shell/system_screen.h"
#include "widgets/action.h"
#include "widgets/button.h"
#include "widgets/class_registry.h"
#include "widgets/slider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The sample screen's files in memory; pages seen are noted.
class SampleMulti : public MultiMenu {
public:
    SampleMulti()
    {
        for (const PackageMember& m : fe_SampleMultiMembers())
            files[m.path.substr(m.path.rfind('\\') + 1)] = m.data;
        SetPageObserver(
            [](const char* page, void* self) { static_cast<SampleMulti*>(self)->pages.push_back(page ? page : "done"); },
            this);
    }
    InStream* OpenRead(const char* name) override
    {
        auto found = files.find(name);
        return found == files.end() ? nullptr : new OwnedMemReader(found->second);
    }
    OutStream* OpenWrite(const char* name) override { return new VectorWriter(&saved[name]); }
    // Runs frames of 10 ms until the screen is done (at most limit): the
    // frames it took.
    uint32_t runFrames(uint32_t limit)
    {
        uint32_t frames = 0;
        while (!IsDone() && frames < limit) {
            Tick(0.01f);
            ++frames;
        }
        return frames;
    }
    std::map<std::string, std::vector<uint8_t>> files, saved;
    std::vector<std::string> pages;
};

class MultiScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        fe_RegisterClasses();
        sys_SetScreenSize(640, 480);
        RaceSetup = RaceSetupBlock{};
        hud_State() = HudState{};
    }
    void TearDown() override
    {
        delete screen;
        RaceSetup = RaceSetupBlock{};
        hud_State() = HudState{};
    }
    SampleMulti* make(uint32_t pageWord, MultiListValueFn listValue = nullptr)
    {
        screen = new SampleMulti();
        screen->Build(pageWord, listValue);
        return screen;
    }
    SampleMulti* screen = nullptr;
};

constexpr uint32_t kAll = MULTIMENU_PAGE_TRACK | MULTIMENU_PAGE_CAR | MULTIMENU_PAGE_SETUP | MULTIMENU_PAGE_SCORE;

// Each page word shows its pages in the fixed order, 15 s each, then closes.
TEST_F(MultiScreen, PagesShowInOrderForFifteenSecondsEachThenTheScreenCloses)
{
    struct Case {
        uint32_t word;
        std::vector<std::string> pages;
    };
    const Case cases[] = {
        {MULTIMENU_PAGE_NONE | MULTIMENU_PAGE_CAR, {"car", "done"}},
        {kAll | MULTIMENU_PAGE_NONE, {"score", "track", "car", "setup", "done"}},
        {MULTIMENU_PAGE_SETUP | MULTIMENU_PAGE_TRACK, {"track", "setup", "done"}},
        {MULTIMENU_PAGE_NONE, {"done"}},
    };
    for (const Case& c : cases) {
        delete screen;
        make(c.word);
        const uint32_t frames = screen->runFrames(10000);
        EXPECT_EQ(screen->pages, c.pages) << c.word;
        // 1500 frames of 10 ms a page, give or take the float's rounding.
        const uint32_t shown = uint32_t(c.pages.size() - 1);
        EXPECT_NEAR(double(frames), 1500.0 * shown, 1.0 + shown) << c.word;
        EXPECT_TRUE(screen->IsDone());
        EXPECT_EQ(screen->ActivateScore | screen->ActivateTrack | screen->ActivateCar | screen->ActivateSetup, 0u);
    }
}

// The flags and the countdown follow the page; "Show" (the function a
// button calls) moves on at once with a fresh countdown.
TEST_F(MultiScreen, ShowMovesToTheNextPageAtOnceWithAFreshCountdown)
{
    make(MULTIMENU_PAGE_TRACK | MULTIMENU_PAGE_CAR);
    EXPECT_EQ(screen->ActivateTrack, 1u);
    EXPECT_EQ(screen->ActivateCar, 0u);
    for (int i = 0; i < 520; ++i)
        screen->Tick(0.01f);
    EXPECT_EQ(screen->MultiCountdown, 9u);
    EXPECT_STREQ(screen->Objects().FindVariable("MultiCountdown")->GetText(), "9");
    ObjectRef show = screen->Objects().FindFunction("Show");
    ASSERT_TRUE(show);
    EXPECT_TRUE(static_cast<MeFunction*>(show.Get())->Call());
    EXPECT_EQ(screen->ActivateTrack, 0u);
    EXPECT_EQ(screen->ActivateCar, 1u);
    EXPECT_FLOAT_EQ(screen->GetCountdown(), MULTIMENU_PAGE_SECONDS);
    screen->Tick(0.01f);
    EXPECT_EQ(screen->MultiCountdown, 14u);
    static_cast<MeFunction*>(show.Get())->Call();
    EXPECT_TRUE(screen->IsDone());
    EXPECT_EQ(screen->GetCountdown(), 0.0f);
    EXPECT_EQ(screen->pages, (std::vector<std::string>{"track", "car", "done"}));
}

// The race set-up's names, the HUD block's lists and the car set-up are
// the screen's variables; the refresh fills the rows from the car records
// and the server's list values.
TEST_F(MultiScreen, TheRowsComeFromTheCarRecordsAndTheServersListValues)
{
    RaceSetup.TrackId = 2;
    RaceSetup.GameNLaps = 5;
    RaceSetup.NumPlayers = 3;
    std::snprintf(RaceSetup.PlayerName, sizeof RaceSetup.PlayerName, "Me");
    const char* names[3] = {"Anna", "Me", "Carl"};
    const uint32_t types[3] = {PHY_PLAYER_NETWORK, PHY_PLAYER_HUMAN, PHY_PLAYER_NETWORK};
    for (uint32_t i = 0; i < 3; ++i) {
        std::snprintf(RaceSetup.Cars[i].name, sizeof RaceSetup.Cars[i].name, "%s", names[i]);
        RaceSetup.Cars[i].playerType = types[i];
    }
    make(MULTIMENU_PAGE_SCORE, [](uint32_t car) { return 10u - 4u * car; });
    // Before the first refresh every row names the player.
    EXPECT_STREQ(screen->Objects().FindVariable("DriverList")->GetText(), "Me");
    EXPECT_STREQ(screen->Objects().FindVariable("Circuit")->GetText(), "SID_229");
    EXPECT_STREQ(screen->Objects().FindVariable("TimeScore")->GetText(), "SID_276");
    EXPECT_EQ(screen->Objects().FindVariable("NLaps")->GetFloat(), 5.0f);
    EXPECT_EQ(screen->Objects().FindVariable("NDrivers")->GetFloat(), 3.0f);
    screen->Refresh();
    DaObjectRef drivers = screen->Objects().FindVariable("DriverList"),
                points = screen->Objects().FindVariable("MiscTimesList"),
                positions = screen->Objects().FindVariable("PositionsList");
    ASSERT_TRUE(drivers && points && positions);
    EXPECT_EQ(drivers->GetItemCount(), 19);
    const char* wantPoints[3] = {"10", "6", "2"};
    for (int32_t i = 0; i < 3; ++i) {
        drivers->SelectItem(i);
        points->SelectItem(i);
        positions->SelectItem(i);
        EXPECT_STREQ(drivers->GetText(), names[i]);
        EXPECT_STREQ(points->GetText(), wantPoints[i]);
        EXPECT_EQ(positions->GetFloat(), float(i + 1));
    }
    EXPECT_EQ(screen->Objects().FindVariable("PlayerNumber")->GetFloat(), 1.0f);
    // Track changes show at the next refresh; the set-up's variables edit
    // the race set-up's record.
    RaceSetup.TrackId = 0;
    screen->Refresh();
    EXPECT_STREQ(screen->Objects().FindVariable("Circuit")->GetText(), "SID_227");
    screen->Objects().FindVariable("CamberFront")->SetFromText("4");
    EXPECT_EQ(RaceSetup.CarSetup.camberFront, 4u);
    // Without a human player the first row is the local one.
    RaceSetup.Cars[1].playerType = PHY_PLAYER_NETWORK;
    screen->Refresh();
    EXPECT_EQ(hud_State().PlayerNumber, 0u);
}

// The sample screen loads whole over the screen's variables and saves its
// own bytes again.
TEST_F(MultiScreen, TheSampleScreenLoadsWholeAndSavesItsOwnBytes)
{
    const std::vector<PackageMember> members = fe_SampleMultiMembers();
    ASSERT_FALSE(members.empty());
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(members[i].path.rfind("Data\\Menu\\Data\\Multi\\", 0), 0u) << members[i].path;
        EXPECT_EQ(fe_SampleMultiMembers()[i].data, members[i].data) << members[i].path; // every run alike
    }
    make(kAll);
    ASSERT_TRUE(screen->LoadFrame());
    for (const char* name : {"ScorePage", "TrackPage", "CarPage", "SetupPage", "ScoreDrivers", "ScorePositions",
                             "ScorePoints", "CarFrameRight", "Countdown", "BrakeSlider", "TrackInfo", "MultiBackdrop"})
        EXPECT_TRUE(screen->Objects().FindControl(name)) << name;
    auto* brake = dynamic_cast<MeSlider*>(screen->Objects().FindControl("BrakeSlider").Get());
    ASSERT_NE(brake, nullptr);
    EXPECT_EQ(brake->GetVariableRef()->Get(), screen->Objects().FindVariable("BrakeBalance").Get());
    EXPECT_STREQ(brake->GetClass()->GetName(), "MeSliderVrax");
    auto* show = dynamic_cast<MeButton*>(screen->Objects().FindControl("Show").Get());
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->GetWidth(), FE_MULTI_SHOW_WIDTH);
    EXPECT_EQ(show->GetHeight(), FE_MULTI_SHOW_HEIGHT);
    EXPECT_TRUE(screen->Objects().SaveAll());
    for (const PackageMember& m : members) {
        const std::string name = m.path.substr(m.path.rfind('\\') + 1);
        EXPECT_EQ(screen->saved[name], m.data) << name;
    }
}

// On every page, Down from the centre where the pointer starts reaches the
// Show button, and selecting it moves on: the key presses a player (or a
// recorded script) makes to skip the pages. The set-up sliders take the
// focus only on their page.
TEST_F(MultiScreen, DownAndSelectFromTheCentrePressShowOnEveryPage)
{
    make(kAll);
    ASSERT_TRUE(screen->LoadFrame());
    std::vector<std::string> hovered;
    for (int page = 0; page < 4 && !screen->IsDone(); ++page) {
        screen->Update(0.01f);
        screen->Input().MovePointer(320.0f, 240.0f);
        screen->Input().PressKey(7);
        screen->Input().ReleaseKey(7);
        LoEntry* entry = screen->Input().GetHovered();
        hovered.push_back(entry && entry->control ? entry->control->GetNameText() : "-");
        // The select key, as Enter gives it.
        screen->Input().SelectPress(1);
        screen->Input().PointerRelease();
        screen->Update(0.01f);
    }
    EXPECT_EQ(hovered, (std::vector<std::string>{"Show", "Show", "Show", "Show"}));
    EXPECT_EQ(screen->pages, (std::vector<std::string>{"score", "track", "car", "setup", "done"}));

    delete screen;
    make(MULTIMENU_PAGE_SCORE | MULTIMENU_PAGE_SETUP);
    ASSERT_TRUE(screen->LoadFrame());
    LoControlRef slider = screen->Objects().FindControl("BrakeSlider");
    ASSERT_TRUE(slider);
    EXPECT_FALSE(slider->IsEnabled());
    static_cast<MeFunction*>(screen->Objects().FindFunction("Show").Get())->Call();
    EXPECT_TRUE(slider->IsEnabled());
}

// With race option 256 the car strip scrolls on to the cars the
// championships won; without it the sample's reach stays.
TEST_F(MultiScreen, TheCarStripReachesTheWinnersCarsOnlyWhenTheRaceAllowsThem)
{
    struct Case {
        uint32_t options, vrax;
        int32_t zid;
        float end;
    };
    const Case cases[] = {
        {MULTIMENU_CAR_SCROLL_OPTION, 1, 1, float((12 * 9 + 270) * 8)},
        {MULTIMENU_CAR_SCROLL_OPTION, 0, 1, float((6 * 9 + 270) * 8)},
        {MULTIMENU_CAR_SCROLL_OPTION, 0, 0, float(270 * 8)},
        {0, 1, 1, float(270 * 8)},
    };
    for (const Case& c : cases) {
        delete screen;
        RaceSetup.RaceOptions = c.options;
        RaceSetup.GameWinnerVRAX = c.vrax;
        RaceSetup.GameWinnerZID = c.zid;
        make(MULTIMENU_PAGE_CAR);
        ASSERT_TRUE(screen->LoadFrame());
        auto* button = dynamic_cast<MeButton*>(screen->Objects().FindControl("CarFrameRight").Get());
        ASSERT_NE(button, nullptr);
        auto* scroll = dynamic_cast<AcScrollFrame*>(button->GetActionsRef()->Get());
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->GetEnd(), c.end) << c.options << " " << c.vrax << " " << c.zid;
    }
}

} // namespace
