// The menu screen base: the input step over a hand-made control table and
// control record, texts and pictures on the 2D back end's queue, the
// picture cache and the menu file reader.
#include "frontend/menu_screen.h"
#include "frontend/registration.h"
#include "race/race_setup_detail.h"
#include "widgets/class_registry.h"
#include "race/frame_clock.h"
#include "race/hud.h"
#include "race/race_loop.h"
#include "race/race_setup.h"
#include "renderer/font.h"
#include "renderer/font_sample.h"
#include "renderer/gfx_draw.h"
#include "renderer/gfx_texture.h"
#include "renderer/image.h"
#include "renderer/tga_sample.h"
#include "shell/main_package.h"
#include "shell/package_build.h"
#include "foundation/package_handler.h"
#include "shell_media/game_input.h"
#include "shell/input_rings.h"
#include "shell/languages.h"
#include "shell/languages_sample.h"
#include "shell_media/menu_pointer.h"
#include "shell/prefs.h"
#include "shell/system_screen.h"
#include "widgets/button.h"
#include "widgets/effects_cull.h"
#include "widgets/frame.h"
#include "widgets/picture.h"

#include "../renderer/font_fixture.h"
#include "frontend_fixtures.h"
#include "../shell_media/test_table.h"
#include "support/game_folder.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A control over the whole screen that notes what reaches it.
class MenuProbe : public MeVisual {
public:
    explicit MenuProbe(MeSystem* system) : MeVisual(system, 640.0f, 480.0f, GrObjectRef()) {}
    bool OnPress(LoEntry*, MePoint, uint32_t data) override
    {
        notes.push_back("press " + std::to_string(data));
        return true;
    }
    bool OnRelease(LoEntry*, MePoint) override
    {
        notes.push_back("release");
        return true;
    }
    void OnMenuPress(LoEntry*, MePoint, uint32_t) override { notes.push_back("menu press"); }
    void OnMenuRelease(LoEntry*, MePoint) override { notes.push_back("menu release"); }
    bool OnPressOther(uint16_t code, LoEntry*, MePoint, uint32_t) override
    {
        notes.push_back("key " + std::to_string(code));
        return true;
    }
    bool OnReleaseOther(uint16_t code, LoEntry*, MePoint) override
    {
        notes.push_back("up " + std::to_string(code));
        return true;
    }
    bool OnCharPress(uint16_t code, LoEntry*, MePoint, uint32_t) override
    {
        notes.push_back("char " + std::to_string(code));
        return true;
    }
    std::vector<std::string> notes;
};

// The screen with the probe as its one control, the spare record active.
class InputStepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fe_RegisterClasses();
        sys_SetScreenSize(640, 480);
        input_PointerReset();
        MenuScreen::ResetPointerState();
        RaceSetup = RaceSetupBlock{};
        game_MenuWords() = RaceMenuWords{};
        hud_State() = HudState{};
        game_SetSpeedFactor(1.0);
        record = PlayerControl{};
        ginput_SetActive(&record);
        screen = new MenuScreen();
        probe = new MenuProbe(screen);
        LoGroupRef group(new LoGroup(screen, "Group", "Group"));
        screen->Objects().AddGroup(group);
        auto* root = new MeFrame(screen, 640, 480, group);
        root->SetName(screen, "Root");
        screen->Objects().AddControl(LoControlRef(root));
        group->AppendControl(probe, 0, 0);
        screen->Objects().AddControl(LoControlRef(probe));
        screen->SetFirstControl(root);
        screen->Input().RefreshHover();
    }
    void TearDown() override
    {
        delete screen;
        ginput_SetActive(nullptr);
        RaceSetup = RaceSetupBlock{};
        game_MenuWords() = RaceMenuWords{};
        hud_State() = HudState{};
        game_SetSpeedFactor(1.0);
        input_KeyEventsClear();
        sys_SetScreenSize(0, 0);
    }
    // The action held this frame (went down when it was not held before).
    void Hold(uint32_t action, bool on)
    {
        const uint32_t bit = 1u << action;
        record.wentDown = on && !(record.held & bit) ? record.wentDown | bit : record.wentDown & ~bit;
        record.held = on ? record.held | bit : record.held & ~bit;
    }
    void Frame(float seconds = 0.1f)
    {
        ASSERT_EQ(screen->InputStep(seconds), 1u);
        record.wentDown = 0;
    }

    PlayerControl record{};
    MenuScreen* screen = nullptr;
    MenuProbe* probe = nullptr;
};

TEST_F(InputStepTest, AHeldButtonRepeatsAfterFourTenthsWithARisingCount)
{
    TestTable table({});
    Frame(); // the screen has started
    table.press(TestTable::MOUSE_BUTTON0);
    table.read();
    for (int i = 0; i < 7; ++i)
        Frame(0.1f);
    table.release(TestTable::MOUSE_BUTTON0);
    table.read();
    Frame();
    EXPECT_EQ(probe->notes, (std::vector<std::string>{"press 1", "press 4", "press 5", "press 6", "release"}));

    // Select (action 28) repeats the same way; the others press once.
    probe->notes.clear();
    Hold(28, true);
    for (int i = 0; i < 6; ++i)
        Frame(0.1f);
    Hold(28, false);
    Hold(24, true);
    Frame();
    Frame();
    Hold(24, false);
    Frame();
    EXPECT_EQ(probe->notes,
              (std::vector<std::string>{"press 1", "press 4", "press 5", "release", "key 4", "up 4"}));
}

// What is held as the screen starts, or is taken up again (the click or
// Enter that closed a box over it), closed that box: it presses nothing
// here, its release neither; pressed anew, it presses.
TEST_F(InputStepTest, WhatIsHeldAsTheScreenStartsPressesNothing)
{
    TestTable table({});
    for (const bool takenUpAgain : {false, true}) {
        SCOPED_TRACE(takenUpAgain ? "taken up again" : "started");
        probe->notes.clear();
        if (takenUpAgain)
            screen->PointerRestsAnew();
        table.press(TestTable::MOUSE_BUTTON0);
        table.read();
        Hold(28, true);
        Frame();
        Frame();
        table.release(TestTable::MOUSE_BUTTON0);
        table.read();
        Hold(28, false);
        Frame();
        EXPECT_EQ(probe->notes, std::vector<std::string>{});
        table.press(TestTable::MOUSE_BUTTON0);
        table.read();
        Frame();
        table.release(TestTable::MOUSE_BUTTON0);
        table.read();
        Frame();
        EXPECT_EQ(probe->notes, (std::vector<std::string>{"press 1", "release"}));
    }
}

// The second button is code 3, which opens edit menus: only while editing,
// so a player's right click reaches nothing.
TEST_F(InputStepTest, TheSecondButtonIsCodeThreeOnlyWhileEditing)
{
    TestTable table({}, false, true);
    for (bool editing : {false, true}) {
        probe->notes.clear();
        screen->SetEditing(editing);
        table.press(TestTable::MOUSE_BUTTON1);
        table.read();
        Frame();
        Frame();
        table.release(TestTable::MOUSE_BUTTON1);
        table.read();
        Frame();
        const std::vector<std::string> expected =
            editing ? std::vector<std::string>{"menu press", "menu release"} : std::vector<std::string>{};
        EXPECT_EQ(probe->notes, expected) << editing;
    }
}

TEST_F(InputStepTest, AQuitRequestEndsTheStepBeforeThePointer)
{
    record.values[31] = 0x20000000;
    Frame();
    EXPECT_EQ(RaceSetup.State & STATE_QUIT, 0u);
    record.values[31] = 0x20000001;
    input_PointerSet(10, 10);
    EXPECT_EQ(screen->InputStep(0.1f), 0u);
    EXPECT_NE(RaceSetup.State & STATE_QUIT, 0u);
    EXPECT_EQ(screen->Input().GetPointerX(), 320.0f); // not moved: the step ended first
    record.values[31] = 0;
    EXPECT_EQ(screen->InputStep(0.1f), 0u); // the bit stays
}

// In a race the quit keys are a player's; a race without one (a replay of
// the computer's cars) takes them from the spare record the poll fills, so
// Alt+F4 ends any replay. A computer car's record holds nothing to read.
TEST_F(InputStepTest, TheQuitKeysEndARaceWithoutAPlayerToo)
{
    ginput_SetActive(nullptr);
    RaceSetup.NumPlayers = 2;
    RaceSetup.Cars[0].playerType = PHY_PLAYER_COMPUTER;
    RaceSetup.Cars[1].playerType = PHY_PLAYER_COMPUTER;
    RaceSetup.Cars[1].input.control.values[31] = 0x20000001;
    EXPECT_EQ(screen->InputStep(0.1f), 1u);
    EXPECT_EQ(RaceSetup.State & STATE_QUIT, 0u);
    ginput_Spare()->values[31] = 0x20000001;
    EXPECT_EQ(screen->InputStep(0.1f), 0u);
    EXPECT_NE(RaceSetup.State & STATE_QUIT, 0u);

    // With a player in the race the spare record is not the player's keys.
    RaceSetup.State = 0;
    RaceSetup.Cars[0].playerType = PHY_PLAYER_HUMAN;
    EXPECT_EQ(screen->InputStep(0.1f), 1u);
    EXPECT_EQ(RaceSetup.State & STATE_QUIT, 0u);
    RaceSetup.Cars[0].input.control.values[31] = 0x20000001;
    EXPECT_EQ(screen->InputStep(0.1f), 0u);
    EXPECT_NE(RaceSetup.State & STATE_QUIT, 0u);
    *ginput_Spare() = PlayerControl{};
}

TEST_F(InputStepTest, ReplayKeysSetTheSpeedAndThePauseIsTheRaceLoopsWord)
{
    RaceSetup.GameFlags = GAME_FLAG_RACE_VIEW;
    RaceSetup.State = STATE_REPLAY;
    struct Case {
        bool slow, fast;
        double speed;
    };
    for (const Case& c : {Case{true, true, 3.0}, Case{true, false, 0.1}, Case{false, true, 3.0},
                          Case{false, false, 1.0}}) {
        Hold(24, c.slow);
        Hold(25, c.fast);
        Frame();
        EXPECT_EQ(game_GetSpeedFactor(), c.speed) << c.slow << c.fast;
    }
    Hold(23, true);
    Frame();
    EXPECT_EQ(game_MenuWords().menuShown, 1u);
    Hold(23, false);
    Frame();
    RaceSetup.TextEntry = 1; // typing a chat line: no pause
    Hold(23, true);
    Frame();
    EXPECT_EQ(game_MenuWords().menuShown, 1u);
    RaceSetup.TextEntry = 0;
    Hold(23, false);
    Frame();
    Hold(23, true);
    Frame();
    EXPECT_EQ(game_MenuWords().menuShown, 0u);

    // Information panels while held; results toggled by 26 or 27.
    Hold(22, true);
    Hold(21, true);
    Frame();
    EXPECT_EQ(hud_State().ActivateGameInfo, 1u);
    EXPECT_EQ(hud_State().ActivateNetworkStatus, 0u);
    EXPECT_EQ(hud_State().ActivateInfoStat, 1u);
    Hold(27, true);
    Frame();
    EXPECT_EQ(hud_State().ActivateResults, 1u);

    // No race running: the race keys do nothing.
    RaceSetup.GameFlags = 0;
    Hold(23, false);
    Frame();
    Hold(23, true);
    Frame();
    EXPECT_EQ(game_MenuWords().menuShown, 0u);
}

TEST_F(InputStepTest, TypedCharactersAndBackspaceReachTheHoveredControl)
{
    input_PushKeyEvent(KEY_EVENT_CHAR, 1, 'A');
    input_PushKeyEvent(KEY_EVENT_CHAR, 1, 8);
    input_PushKeyEvent(KEY_EVENT_CHAR, 1, 7); // dropped
    input_PushKeyEvent(KEY_EVENT_RELEASE, 1, 8);
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_EQ(probe->notes, (std::vector<std::string>{"char 65", "key 14", "up 14"}));
}

TEST_F(InputStepTest, EdgeTravelThrowsOneBurstOnlyWithAParticleEffect)
{
    auto sweep = [&] {
        // Out to the left edge and back, and so on: 300 units each time.
        for (int i = 0; i < 3; ++i) {
            input_PointerSet(300, 240);
            Frame();
            input_PointerSet(0, 240);
            Frame();
        }
    };
    sweep();
    GrObjectRef cursor(new GrPicture(screen));
    auto* particles = new FxParticle(screen);
    *cursor->GetEffectRef() = FxObjectRef(particles);
    *screen->GetCursorRef() = cursor;
    MenuScreen::ResetPointerState();
    input_PointerSet(300, 240);
    Frame();
    input_PointerSet(0, 240);
    Frame(); // 300
    EXPECT_EQ(particles->GetParticles(), nullptr);
    input_PointerSet(639, 240);
    Frame(); // 640 - 0 more: 940
    uint32_t count = 0;
    for (auto* p = particles->GetParticles(); p; p = p->next)
        ++count;
    EXPECT_EQ(count, 60u);
    input_PointerSet(300, 240);
    Frame();
    input_PointerSet(300, 479);
    Frame(); // 240 after the burst: none more
    count = 0;
    for (auto* p = particles->GetParticles(); p; p = p->next)
        ++count;
    EXPECT_EQ(count, 60u);

    // Many trips to the edges keep the sparks in flight bounded.
    for (int trip = 0; trip < 40; ++trip) {
        input_PointerSet(0, 240);
        Frame();
        input_PointerSet(639, 240);
        Frame();
        EXPECT_LE(particles->CountParticles(), uint32_t(MENU_EDGE_SPARKS_MAX));
    }
    EXPECT_GT(particles->CountParticles(), 60u);
    // Each spark of the edges is thrown once (widgets' tests see one go).
    for (auto* p = particles->GetParticles(); p; p = p->next)
        EXPECT_EQ(static_cast<FxParticle::Particle*>(p)->lives, 1u);
}

// The pointer follows the first mouse's axis counts and stays inside.
TEST(MenuPointer, MovesByTheMousesCountsWithinTheDisplay)
{
    sys_SetScreenSize(800, 600);
    input_PointerReset();
    int32_t x = 0, y = 0;
    input_PointerGet(&x, &y);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 300);
    // A mouse with two axes and their negative halves, as a poll leaves them.
    InputControl controls[4]{};
    const uint32_t handles[4] = {0x10000000, 0x10000001, 0x10000100, 0x10000101};
    InputDevice mouse{};
    for (uint16_t& m : mouse.map)
        m = INPUT_NO_CONTROL;
    for (uint32_t i = 0; i < 4; ++i) {
        controls[i].handle = handles[i];
        controls[i].kind = CONTROL_RELATIVE_AXIS;
        mouse.map[handles[i] & 511] = uint16_t(i);
    }
    mouse.axisCount = 4; // axis controls, both halves
    mouse.controls = controls;
    ControlTable table{};
    table.mouseCount = 1;
    table.devices = &mouse;
    hdl_SetTable(&table);
    controls[0].value = 30;
    controls[3].value = 50;
    input_PointerStep();
    input_PointerGet(&x, &y);
    EXPECT_EQ(x, 430);
    EXPECT_EQ(y, 250);
    controls[0].value = 1000;
    controls[3].value = 0;
    controls[1].value = 1000;
    input_PointerStep();
    input_PointerGet(&x, &y);
    EXPECT_EQ(x, 799);
    EXPECT_EQ(y, 599);
    controls[0].value = 0;
    controls[1].value = 0;
    input_PointerSet(-5, 20);
    input_PointerStep();
    input_PointerGet(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 20);
    hdl_SetTable(nullptr);

    // A screen converts between the display and its logical units.
    {
        MenuScreen screen;
        float lx = 0, ly = 0;
        EXPECT_TRUE(screen.Device().DeviceSetPointerPosition(100.9f, 479.0f, &lx, &ly));
        EXPECT_EQ(lx, 100.0f);
        EXPECT_EQ(ly, 478.0f); // 598 pixels back in units, truncated
        input_PointerGet(&x, &y);
        EXPECT_EQ(x, 126); // 100.9 x 1.25
        EXPECT_EQ(y, 598);
    }
    input_PointerReset();
    sys_SetScreenSize(0, 0);
}

// ---------------------------------------------------------------- drawing

class MenuDrawing : public MenuGfxTest {
protected:
    void SetUp() override
    {
        MenuGfxTest::SetUp();
        fontTest_LoadSamples();
        for (uint32_t n = 3; n <= 5; ++n) {
            std::vector<uint8_t> file = font_SampleFont(n == 3 ? 3 : 1);
            ASSERT_TRUE(font_LoadImage(n, file.data(), file.size()));
        }
        const std::vector<uint8_t> texts = language_SampleTexts();
        prefs_SetLanguageTexts(texts.data(), texts.size());
        const char printable[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
        for (uint32_t font : {1, 2, 3})
            fontTest_PrerenderCharacters(font, printable);
        std::vector<uint16_t> glyphs;
        for (uint16_t font : {4, 5})
            for (uint16_t id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 19, 20, 38}) {
                glyphs.push_back(id);
                glyphs.push_back(font);
            }
        glyphs.push_back(FONT_STRINGS);
        ASSERT_EQ(menu_TextsPrerender(glyphs.data()), 1);
        screen = new MenuScreen();
    }
    void TearDown() override
    {
        delete screen;
        EXPECT_EQ(fe_PictureCount(), 0u);
        fontTest_Release();
        MenuGfxTest::TearDown();
    }
    static MeRectRecord Rect(float x, float y, float w, float h, uint32_t align = 0, uint32_t scale = 0)
    {
        MeRectRecord r;
        r.left = x;
        r.top = y;
        r.width = w;
        r.height = h;
        r.flags = scale | align << 8;
        return r;
    }
    // The queued primitives' left edges and tops, as drawn.
    static std::vector<std::pair<int, int>> Corners()
    {
        std::vector<std::pair<int, int>> out;
        for (const GFX_PRIMITIVE& p : Queued())
            out.push_back({int(p.vertices[0].x), int(p.vertices[0].y)});
        gfx_PrimitivesReset();
        return out;
    }

    MenuScreen* screen = nullptr;
};

TEST_F(MenuDrawing, IdCodesPrintTheirLanguageTextBetweenPlainRuns)
{
    const MeRectRecord rect = Rect(40, 100, 300, 20);
    // "Continue" is the sample language's text of SID_025 (id 185).
    ASSERT_TRUE(screen->Device().DeviceDrawText("Lap Continue x", "small", &rect, 0));
    const auto plain = Corners();
    ASSERT_TRUE(screen->Device().DeviceDrawText("Lap SID_025 x", "small", &rect, 0));
    const auto coded = Corners();
    EXPECT_FALSE(plain.empty());
    EXPECT_EQ(coded, plain);
    // A code of 987 or more, and one cut by the length, stay characters.
    for (const char* text : {"SID_987", "SID_01"}) {
        ASSERT_TRUE(screen->Device().DeviceDrawText(text, "small", &rect, 0));
        const auto asCode = Corners();
        EXPECT_EQ(asCode.size(), std::strlen(text)) << text;
    }
    // A line feed starts the next line at the left edge, lower.
    ASSERT_TRUE(screen->Device().DeviceDrawText("A\nB", "normal", &rect, 0));
    const auto lines = Corners();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, lines[1].first);
    EXPECT_GT(lines[1].second, lines[0].second);
    // Unknown fonts and overlong runs answer false.
    EXPECT_FALSE(screen->Device().DeviceDrawText("A", "fancy", &rect, 0));
    EXPECT_FALSE(screen->Device().DeviceDrawText(std::string(128, 'a').c_str(), "small", &rect, 0));
    EXPECT_TRUE(screen->Device().DeviceDrawText((std::string(127, 'a') + "\n" + std::string(127, 'a')).c_str(), "small",
                                                &rect, 0));
    gfx_PrimitivesReset();
}

// A path or name as the system writes it, in UTF-8: each letter draws as the
// font's own (its Latin-1 one), measured as drawn, never byte by byte; a
// letter the font has not draws as '?', not as nothing. A byte that begins
// no UTF-8 letter stays the Latin-1 letter the game's texts use.
TEST_F(MenuDrawing, UnicodeLettersDrawAsTheFontsOwnAndMissingOnesAsAQuestionMark)
{
    for (uint32_t font : {1, 2, 3})
        fontTest_PrerenderCharacters(font, "?\xE9\xC3\xA9\xC4");
    const MeRectRecord rect = Rect(40, 100, 300, 20);
    struct Case {
        const char* what;
        const char* text;
        const char* drawnAs;
    } cases[] = {
        {"two bytes, one letter", "Jos\xC3\xA9", "Jos\xE9"},
        {"past Latin-1", "a\xC4\x80" "b", "a?b"},
        {"past 16 bits", "a\xF0\x9F\x8F\x81" "b", "a?b"},
        {"a lone Latin-1 byte", "Jos\xE9", "Jos\xE9"},
        {"a lead byte without its second", "\xC3 x", "\xC3 x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(screen->Device().DeviceDrawText(c.text, "small", &rect, 0));
        const auto drawn = Corners();
        ASSERT_TRUE(screen->Device().DeviceDrawText(c.drawnAs, "small", &rect, 0));
        const auto expected = Corners();
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(drawn, expected);
        float width = 0, expectedWidth = 0, h = 0;
        screen->MenuDevice().MeasureText(c.text, "small", -1, -1.0f, &width, &h, true, 0);
        screen->MenuDevice().MeasureText(c.drawnAs, "small", -1, -1.0f, &expectedWidth, &h, true, 0);
        EXPECT_EQ(width, expectedWidth);
    }
}

TEST_F(MenuDrawing, MeasureTextKeepsWhatFitsFromEitherEnd)
{
    float w = 0, h = 0;
    float full = 0;
    EXPECT_EQ(screen->MenuDevice().MeasureText("ABCDEFGH", "small", -1, -1.0f, &full, &h, true, 0), 8u);
    EXPECT_GT(full, 0.0f);
    float four = 0;
    EXPECT_EQ(screen->MenuDevice().MeasureText("ABCDEFGH", "small", 4, -1.0f, &four, &h, true, 0), 4u);
    struct Case {
        int32_t count;
        float maxWidth;
        bool fromStart;
        uint32_t offset;
        uint32_t kept;
    };
    for (const Case& c : {Case{8, four, true, 0, 4}, Case{4, four, true, 4, 4}, Case{8, four + 0.5f, true, 2, 4},
                          Case{0, 100.0f, true, 0, 0}, Case{128, 1e6f, true, 0, 0}, Case{8, four, false, 8, 4},
                          Case{8, full, false, 6, 6}, Case{8, 0.0f, false, 8, 0}, Case{200, 1e6f, false, 200, 0},
                          Case{-1, 1e6f, false, 3, 3}}) {
        EXPECT_EQ(
            screen->MenuDevice().MeasureText("ABCDEFGH", "small", c.count, c.maxWidth, &w, &h, c.fromStart, c.offset),
            c.kept)
            << c.count << " " << c.maxWidth << " " << c.fromStart << " " << c.offset;
    }
    EXPECT_EQ(screen->MenuDevice().MeasureText(std::string(128, 'A').c_str(), "small", -1, -1.0f, &w, &h, true, 0), 0u);
    // A text that is one code is the language text; eight characters are not a code.
    float coded = 0, plain = 0, code8 = 0, chars8 = 0;
    screen->MenuDevice().MeasureText("SID_043", "small", -1, -1.0f, &coded, &h, true, 0);
    screen->MenuDevice().MeasureText("Results", "small", -1, -1.0f, &plain, &h, true, 0);
    EXPECT_EQ(coded, plain);
    screen->MenuDevice().MeasureText("SID_0433", "small", -1, -1.0f, &code8, &h, true, 0);
    screen->MenuDevice().MeasureText("SID_0434", "small", -1, -1.0f, &chars8, &h, true, 0);
    EXPECT_EQ(code8, chars8);
    EXPECT_NE(code8, plain);
    // The digital fonts measure with their own game fonts, not with nothing.
    screen->MenuDevice().MeasureText("12", "digital small", -1, -1.0f, &w, &h, true, 0);
    EXPECT_GT(w, 0.0f);
}

TEST_F(MenuDrawing, DigitalGlyphsFollowTheSpacingAndSignsLineUp)
{
    const MeRectRecord left = Rect(100, 50, 100, 20);
    ASSERT_TRUE(screen->Device().DeviceDrawText("1-2", "digital medium", &left, 0));
    // "1" 10 / 6, "-" 3 / 13, "2" 0 / 16; the pen starts at the left edge.
    const auto medium = Corners();
    ASSERT_EQ(medium.size(), 3u);
    EXPECT_EQ(medium[0].first, 110);
    EXPECT_EQ(medium[1].first, 110 + 6 + 3);
    EXPECT_EQ(medium[2].first, 110 + 6 + 3 + 13);
    EXPECT_EQ(medium[0].second, 47);
    // Right-aligned, "12" leaves the sign's room and lines up with "-12".
    const MeRectRecord right = Rect(100, 50, 100, 20, 2);
    ASSERT_TRUE(screen->Device().DeviceDrawText("12", "digital small", &right, 0));
    const auto unsigned12 = Corners();
    ASSERT_TRUE(screen->Device().DeviceDrawText("-12", "digital small", &right, 0));
    const auto signed12 = Corners();
    ASSERT_EQ(unsigned12.size(), 2u);
    ASSERT_EQ(signed12.size(), 3u);
    EXPECT_EQ(unsigned12[0], signed12[1]);
    EXPECT_EQ(unsigned12[1], signed12[2]);
    // Other characters are passed over.
    ASSERT_TRUE(screen->Device().DeviceDrawText("a1.", "digital small", &left, 0));
    EXPECT_EQ(Corners().size(), 1u);
}

// The sample game's digital fonts step by a table of fixed advances, narrow
// for "1", the colon and the signs. Their glyphs fit it: in every pair of
// characters the table holds, each glyph's ink ends a clear column before
// the next one's starts. The glyphs were once the letters' wide cells, and
// every "1:" of a time drew the colon over the one.
TEST_F(MenuDrawing, TheSampleDigitalGlyphsStandClearOfTheirNeighbours)
{
    const char characters[] = "0123456789-:/R+";
    const auto files = font_SampleFiles();
    ASSERT_EQ(files.size(), 5u);
    const uint16_t none[] = {FONT_STRINGS};
    menu_TextsRelease(none);
    std::vector<uint16_t> glyphs;
    for (uint16_t slot : {4, 5}) {
        ASSERT_TRUE(font_LoadImage(slot, files[slot - 1].second.data(), files[slot - 1].second.size()));
        for (const char* c = characters; *c; ++c) {
            glyphs.push_back(font_CharacterId(uint8_t(*c)));
            glyphs.push_back(slot);
        }
    }
    glyphs.push_back(FONT_STRINGS);
    ASSERT_EQ(menu_TextsPrerender(glyphs.data()), 1);
    // A character's inked columns in its text picture, [first, end).
    auto inkColumns = [](uint32_t slot, char c) {
        const FONT_HANDLE_PC* text = menu_TextGet(slot, font_CharacterId(uint8_t(c)));
        int32_t first = -1, end = -1;
        if (!text || !text->image)
            return std::make_pair(first, end);
        const Image& image = *text->image;
        const uint32_t bytes = image_BytesPerPixel(image.format);
        for (uint32_t x = 0; x < text->width; ++x)
            for (uint32_t y = 0; y < text->height; ++y) {
                ImagePixel p{};
                image_ReadPixel(image.pixels + size_t(y) * image.pitch + size_t(x) * bytes, image.palette,
                                image.format, p);
                if (p.a) {
                    first = first < 0 ? int32_t(x) : first;
                    end = int32_t(x) + 1;
                    break;
                }
            }
        return std::make_pair(first, end);
    };
    const MeRectRecord rect = Rect(100, 50, 200, 40);
    for (const auto& [font, slot] : {std::pair<const char*, uint32_t>{"digital medium", 4}, {"digital small", 5}})
        for (const char* a = characters; *a; ++a)
            for (const char* b = characters; *b; ++b) {
                const char pair[] = {*a, *b, 0};
                ASSERT_TRUE(screen->Device().DeviceDrawText(pair, font, &rect, 0));
                const auto corners = Corners();
                ASSERT_EQ(corners.size(), 2u) << font << " " << pair;
                const auto left = inkColumns(slot, *a), right = inkColumns(slot, *b);
                ASSERT_GE(left.first, 0) << font << " " << *a;
                ASSERT_GE(right.first, 0) << font << " " << *b;
                EXPECT_LT(corners[0].first + left.second, corners[1].first + right.first) << font << " \"" << pair << "\"";
            }
}

TEST_F(MenuDrawing, PicturesLoadOnceAndAMissingOneIsReportedOnce)
{
    LogCapture log;
    const MeRectRecord rect = Rect(10, 20, 64, 32);
    // The sample game's pictures lie in its package; here one is made by hand.
    std::vector<uint8_t> pixels(16 * 16 * 2, 0x55);
    ASSERT_TRUE(screen->Device().DeviceUploadPicture("X.tga", 16, 16, pixels.data(), 0));
    ASSERT_TRUE(screen->Device().DeviceDrawPicture("X.tga", &rect));
    ASSERT_TRUE(screen->Device().DeviceDrawPicture("X.tga", &rect));
    EXPECT_EQ(fe_PictureCount(), 1u);
    EXPECT_EQ(Queued().size(), 2u);
    gfx_PrimitivesReset();
    // The upload refreshes the same entry.
    ASSERT_TRUE(screen->Device().DeviceUploadPicture("X.tga", 16, 16, pixels.data(), 0));
    EXPECT_EQ(fe_PictureCount(), 1u);

    EXPECT_FALSE(screen->Device().DeviceDrawPicture("Missing.tga", &rect));
    EXPECT_FALSE(screen->Device().DeviceDrawPicture("Missing.tga", &rect));
    EXPECT_EQ(log.count("Can't load picture: Data\\Menu\\Missing.tga"), 1);
    EXPECT_EQ(fe_PictureCount(), 2u);
    // Names that leave the folder or do not fit an entry are refused, once.
    for (const std::string& name : {std::string("..\\Main.dta"), std::string("\\abs.tga"), std::string("C:x.tga"),
                                    std::string("a\\..\\b.tga"), std::string(256, 'p')}) {
        // Each frame draws it again: reported once all the same.
        EXPECT_FALSE(screen->Device().DeviceDrawPicture(name.c_str(), &rect)) << name;
        EXPECT_FALSE(screen->Device().DeviceDrawPicture(name.c_str(), &rect)) << name;
        EXPECT_EQ(log.count("Can't load picture: Data\\Menu\\" + name.substr(0, 40)), 1) << name;
    }
    EXPECT_EQ(fe_PictureCount(), 2u);
    EXPECT_TRUE(fe_PictureNameAllowed("Sub\\a..b.tga"));
    gfx_PrimitivesReset();
}

// A package open as the game's main package, holding a picture and two
// menu files.
class MenuPackage : public MenuDrawing {
protected:
    void SetUp() override
    {
        MenuDrawing::SetUp();
        std::vector<uint8_t> picture;
        ASSERT_TRUE(tga_SampleLogo(picture, 16, 16, 200, 40, 40));
        std::filesystem::create_directories("Data");
        ASSERT_TRUE(package_Write("Data/Main.dta",
                                {{"Data\\Menu\\X.tga", picture},
                                 {"Data\\Menu\\Data\\Main\\A.control", {1, 2, 3}},
                                 {"Data\\Menu\\Data\\Main\\Empty.control", {}}},
                                0));
        auto* package = new UGP007_PakFileHandler();
        ASSERT_EQ(package->Init("Data/Main.dta", 0, 1, 4096), 0u);
        main_PakHandler = package;
    }
    void TearDown() override
    {
        delete main_PakHandler;
        main_PakHandler = nullptr;
        MenuDrawing::TearDown();
    }
    GameFolder folder;
};

TEST_F(MenuPackage, APictureLoadsOnceAndDrawsFromTheCache)
{
    const MeRectRecord rect = Rect(10, 20, 64, 32);
    const uint32_t textures = texture_Count();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(screen->Device().DeviceDrawPicture("X.tga", &rect));
    EXPECT_EQ(texture_Count(), textures + 1);
    EXPECT_EQ(fe_PictureCount(), 1u);
    const auto drawn = Queued();
    ASSERT_EQ(drawn.size(), 3u);
    // Unscaled, the picture keeps its own size; scaled, it fills the rectangle.
    EXPECT_FLOAT_EQ(drawn[0].vertices[2].x - drawn[0].vertices[0].x, 16.0f);
    gfx_PrimitivesReset();
    const MeRectRecord scaled = Rect(10, 20, 64, 32, 0, 1);
    ASSERT_TRUE(screen->Device().DeviceDrawPicture("X.tga", &scaled));
    const auto stretched = Queued();
    ASSERT_EQ(stretched.size(), 1u);
    EXPECT_FLOAT_EQ(stretched[0].vertices[2].x - stretched[0].vertices[0].x, 64.0f);
    gfx_PrimitivesReset();
    // A frame's pictures go with the screen.
    delete screen;
    screen = nullptr;
    EXPECT_EQ(texture_Count(), textures);
    screen = new MenuScreen();
}

TEST_F(MenuPackage, TheFileReaderReadsTheWholeFileAndNothingPastItsEnd)
{
    MenuFileReader file("Data\\Menu\\Data\\Main\\A.control");
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Available(), 3u);
    uint8_t bytes[4] = {};
    EXPECT_EQ(file.Read(bytes, 4), 0u); // one byte more than there is: nothing
    EXPECT_EQ(file.Read(bytes, 2), 1u);
    EXPECT_EQ(bytes[1], 2);
    EXPECT_EQ(file.Skip(2), 0u);
    EXPECT_EQ(file.GetByte(&bytes[0]), 1u);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(file.GetByte(&bytes[0]), 0u);
    EXPECT_EQ(file.Skip(0), 1u);
    EXPECT_FALSE(MenuFileReader("Data\\Menu\\Data\\Main\\Empty.control").IsOpen());
    EXPECT_FALSE(MenuFileReader("Data\\Menu\\Data\\Main\\None.control").IsOpen());
}

// A screen over the sample's "Main" folder, as the game's screens are.
class MainFolderScreen : public MenuScreen {
public:
    InStream* OpenRead(const char* name) override { return OpenScreenFile("Main", name); }
    OutStream* OpenWrite(const char* name) override { return CreateScreenFile("Main", name); }
    InStream* OpenReadOriginal(const char* name) override { return OpenScreenOriginal("Main", name); }
};

std::vector<uint8_t> readAll(InStream* in)
{
    std::vector<uint8_t> bytes;
    for (uint8_t b = 0; in && in->GetByte(&b);)
        bytes.push_back(b);
    delete in;
    return bytes;
}

// The editor's saves land beside the packaged files, and the screen reads
// them first: an edit loads again; names that leave the folder are refused.
TEST_F(MenuPackage, ScreenFilesReadALooseFileBeforeThePackagesMember)
{
    MainFolderScreen main;
    EXPECT_EQ(readAll(main.OpenRead("A.control")), (std::vector<uint8_t>{1, 2, 3}));
    // No loose file stands in for the package's member yet.
    EXPECT_EQ(MenuScreen::OpenScreenOriginal("Main", "A.control"), nullptr);
    OutStream* out = main.OpenWrite("A.control");
    ASSERT_NE(out, nullptr);
    const uint8_t edited[] = {7, 8};
    ASSERT_EQ(out->Write(edited, 1), 1u);
    ASSERT_EQ(out->Write(edited + 1, 1), 1u);
    // The bytes wait for the commit, which writes them at once.
    const std::filesystem::path folder = "Data/Menu/Data/Main";
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.file_size(), 0u) << entry.path();
    ASSERT_TRUE(static_cast<MeAtomicFile*>(out)->Commit());
    delete out;
    EXPECT_EQ(readAll(main.OpenRead("A.control")), (std::vector<uint8_t>{7, 8}));
    // The package's own copy stays within reach, for a loose file that is damaged.
    EXPECT_EQ(readAll(MenuScreen::OpenScreenOriginal("Main", "A.control")), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(MenuScreen::OpenScreenOriginal("Main", "B.control"), nullptr);
    for (const char* name : {"..\\A.control", "../A.control", "", "Sub\\A.control"}) {
        EXPECT_EQ(main.OpenRead(name), nullptr) << name;
        EXPECT_EQ(main.OpenWrite(name), nullptr) << name;
    }
}

// A picture that cannot be loaded is told with the screen file naming it,
// whether it is loaded as its file is read or at a draw long after (its
// name changed since); one made in code has no file to name.
TEST_F(MenuPackage, APictureThatCannotBeLoadedIsToldWithTheScreenFileNamingIt)
{
    struct Case {
        const char* what;
        const char* saved;     // the picture's name in the file
        const char* drawn;     // its name at the later draw (same length)
        bool fromFile;         // read from "Strip.control", else made in code
        std::string said;      // how the log's line ends
    };
    const Case cases[] = {
        {"a name leaving the picture folder", "../../etc/pa", "../../etc/pa", true,
         "Can't load picture: Data\\Menu\\../../etc/pa in Strip.control"},
        {"a picture the package lacks", "Missing.tga", "Missing.tga", true,
         "Can't load picture: Data\\Menu\\Missing.tga in Strip.control"},
        {"a name changed after the load, loaded at its draw", "X.tga", "Y.tga", true,
         "Can't load picture: Data\\Menu\\Y.tga in Strip.control"},
        {"a picture made in code", "Z.tga", "Z.tga", false, "Can't load picture: Data\\Menu\\Z.tga"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("Data/Menu/Data/Main");
        auto strip = [&c](MeSystem* system) {
            auto* picture = new GrPicture(system, DaObjectRef(new DaString(system, c.saved, nullptr)));
            auto* visual = new MeVisual(system, 64.0f, 32.0f, GrObjectRef(picture));
            visual->SetName(system, "Strip");
            return visual;
        };
        if (c.fromFile) {
            MainFolderScreen writer;
            writer.Objects().AddControl(LoControlRef(strip(&writer)));
            ASSERT_TRUE(writer.Objects().SaveAll());
        }
        LogCapture log;
        MainFolderScreen reader;
        LoControlRef loaded = c.fromFile ? reader.Objects().FindControl("Strip") : LoControlRef(strip(&reader));
        auto* visual = dynamic_cast<MeVisual*>(loaded.Get());
        ASSERT_TRUE(visual);
        reader.Objects().AddControl(loaded);
        auto* picture = dynamic_cast<GrPicture*>(visual->GetGraphicalRef()->Get());
        ASSERT_TRUE(picture);
        (*picture->GetVariableRef())->SetFromText(c.drawn);
        reader.SetFirstControl(visual);
        for (int frame = 0; frame < 2; ++frame)
            ASSERT_TRUE(reader.Draw());
        gfx_PrimitivesReset();
        // Told once (the screen's own pointer picture is not in this
        // package either), and the line ends with the file naming it.
        const std::string cantLoad = std::string("Can't load picture: Data\\Menu\\") + c.drawn;
        int told = 0;
        for (const std::string& line : log.lines())
            if (line.find(cantLoad) != std::string::npos) {
                ++told;
                EXPECT_TRUE(line.ends_with(c.said)) << line;
            }
        EXPECT_EQ(told, 1) << ::testing::PrintToString(log.lines());
    }
    std::filesystem::remove_all("Data/Menu/Data/Main");
}

// A loose screen file naming a picture that cannot be loaded does not work:
// the picture is told with the loose file, and the package's copy of the
// file is read in its place. A loose file whose pictures load is used.
TEST_F(MenuPackage, ALooseScreenFileNamingAPictureNotThereGivesWayToThePackagesCopy)
{
    struct Case {
        const char* what;
        const char* loose; // the loose file's picture, as long as the package's copy's
        const char* said;  // the log's line of it; null: none
        const char* shown; // the picture of the control read
    };
    const Case cases[] = {
        {"a picture neither holds", "Missing1.tga", "Can't load picture: Data\\Menu\\Missing1.tga in Strip.control",
         "Present1.tga"},
        {"a name leaving the picture folder", "../../etc/pa",
         "Can't load picture: Data\\Menu\\../../etc/pa in Strip.control", "Present1.tga"},
        {"a picture the package holds", "Present2.tga", nullptr, "Present2.tga"},
    };
    const auto shownBy = [](MeSystem& system) -> std::string {
        auto* visual = dynamic_cast<MeVisual*>(system.Objects().FindControl("Strip").Get());
        auto* picture = visual ? dynamic_cast<GrPicture*>(visual->GetGraphicalRef()->Get()) : nullptr;
        const char* text = picture && *picture->GetVariableRef() ? (*picture->GetVariableRef())->GetText() : nullptr;
        return text ? text : "(none)";
    };
    std::filesystem::remove_all("Data/Menu/Data/Main");
    const std::filesystem::path file = "Data/Menu/Data/Main/Strip.control";
    {
        MainFolderScreen writer;
        auto* picture = new GrPicture(&writer, DaObjectRef(new DaString(&writer, "Present1.tga", nullptr)));
        auto* visual = new MeVisual(&writer, 64.0f, 32.0f, GrObjectRef(picture));
        visual->SetName(&writer, "Strip");
        writer.Objects().AddControl(LoControlRef(visual));
        ASSERT_TRUE(writer.Objects().SaveAll());
    }
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> original{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(original.empty());
    std::vector<uint8_t> picture;
    ASSERT_TRUE(tga_SampleLogo(picture, 16, 16, 40, 200, 40));
    delete main_PakHandler;
    ASSERT_TRUE(package_Write("Data/Main.dta",
                              {{"Data\\Menu\\Present1.tga", picture},
                               {"Data\\Menu\\Present2.tga", picture},
                               {"Data\\Menu\\Data\\Main\\Strip.control", original}},
                              0));
    auto* package = new UGP007_PakFileHandler();
    ASSERT_EQ(package->Init("Data/Main.dta", 0, 1, 4096), 0u);
    main_PakHandler = package;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> loose = original;
        const std::string named = "Present1.tga";
        auto at = std::search(loose.begin(), loose.end(), named.begin(), named.end());
        ASSERT_NE(at, loose.end());
        std::copy(c.loose, c.loose + named.size(), at);
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(loose.data()), std::streamsize(loose.size()));
        LogCapture log;
        MainFolderScreen reader;
        EXPECT_EQ(shownBy(reader), c.shown);
        if (c.said) {
            EXPECT_EQ(log.count(c.said), 1) << ::testing::PrintToString(log.lines());
            EXPECT_EQ(log.count("Widget file names what the screen does not have: Strip.control"), 1);
            EXPECT_EQ(log.count("The game's own copy is used in its place: Strip.control"), 1);
        } else {
            EXPECT_FALSE(log.contains("Can't load picture: Data\\Menu\\Present"))
                << ::testing::PrintToString(log.lines());
            EXPECT_FALSE(log.contains("The game's own copy"));
        }
    }
    std::filesystem::remove_all("Data/Menu/Data/Main");
}

// A save killed before its rename leaves its temporary file in the screen's
// folder: the start-up sweep removes those, and only those.
TEST_F(MenuPackage, TheSweepRemovesTheTemporaryFilesOfCutOffSaves)
{
    LogCapture log;
    for (const char* file : {"Data/Menu/Data/Main/.vrax2-temp-a1B2c3", "Data/Menu/Data/Ingame/.vrax2-temp-zzzzzz",
                             "Data/Menu/Data/Main/.vrax2-temp-mine", "Data/Menu/Data/Main/A.control"})
        folder.dir().write(file, std::string("x"));
    MenuScreen::SweepScreenFolders();
    EXPECT_FALSE(std::filesystem::exists("Data/Menu/Data/Main/.vrax2-temp-a1B2c3"));
    EXPECT_FALSE(std::filesystem::exists("Data/Menu/Data/Ingame/.vrax2-temp-zzzzzz"));
    EXPECT_TRUE(std::filesystem::exists("Data/Menu/Data/Main/.vrax2-temp-mine"));
    EXPECT_TRUE(std::filesystem::exists("Data/Menu/Data/Main/A.control"));
    EXPECT_EQ(log.count("the temporary file of a screen save that was cut off"), 2);
}

TEST(MenuText, CodesAreSevenCharactersWithinTheLength)
{
    EXPECT_EQ(fe_TextIdCode("SID_012", 7), 12);
    EXPECT_EQ(fe_TextIdCode("SID_999x", 8), 999);
    EXPECT_EQ(fe_TextIdCode("SID_012", 6), -1);
    EXPECT_EQ(fe_TextIdCode("SID_0a2", 7), -1);
    EXPECT_EQ(fe_TextIdCode("sid_012", 7), -1);
    EXPECT_EQ(fe_TextIdCode(nullptr, 7), -1);
}

} // namespace
