// Every setting a player sets, set through the real vrax2's menus by a
// recording (the pointer resting on a row's slider, Left and Right setting
// it): the option pages (the sound device among them), the force-feedback
// switch, the whole car set-up.
// After Quit each value is found in settings.txt (force feedback in the
// control layout's file), and the race log's line for the player's car
// shows the brake balance and the gear factors changed the car: a time
// attack before the changes and one after them, compared.
#include "frontend/controls_sample.h"
#include "frontend/main_menu_sample.h"
#include "frontend/options_sample.h"
#include "shell/config.h"
#include "shell/config_values.h"
#include "shell_media/control_layout.h"
#include "support/game_run_fixture.h"
#include "support/input_recording.h"
#include "support/scoped_env.h"
#include "support/text_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr float kSettingsFrameTop = 40.0f; // MainFrame lies 40 below the screen's top
constexpr float kSliderX = 20.0f + 210.0f + 5.0f + 75.0f; // a row's slider, its middle
constexpr int kSettingsSettle = 20;                       // frames for a page to come and settle
constexpr float kNameFieldX = 20.0f + 210.0f + 5.0f + 92.0f; // the player's name field, its middle
// The options' rows stand a unit closer than the set-up's.
constexpr float kOptionsPitch = 24.0f, kSetupPitch = 25.0f;
enum : uint32_t { PAGE_RACE = 2, PAGE_OPTIONS = 3, PAGE_SETUP = 4 };
constexpr const char* kName = "Tester 2";
constexpr int kRaceFrames = 1300;       // a time attack's countdown and some racing

// The title menu's button of a page.
InputScript& pressPage(InputScript& s, uint32_t row)
{
    float x = 0.0f, y = 0.0f;
    fe_SampleMainPageCentre(row, &x, &y);
    return s.moveHome().pressAt(x, y);
}
// The middle of row i's slider on a page of rows.
float rowY(uint32_t i, float pitch, float down = 0.0f) { return kSettingsFrameTop + 10.0f + down + pitch * float(i) + 6.0f; }

// A row: its index on its page and the presses that set it (+ Right, - Left).
struct Row {
    const char* setting; // for the failure message
    uint32_t index;
    int presses;
};

// Every move starts from the corner: a key that changes the page puts the
// pointer on the new page's first control.
InputScript& pressAt(InputScript& s, float x, float y) { return s.moveHome().pressAt(x, y); }

void setRows(InputScript& s, const std::vector<Row>& rows, float pitch, float x = kSliderX, float down = 0.0f)
{
    s.moveHome();
    for (const Row& row : rows) {
        s.moveTo(x, rowY(row.index, pitch, down)).idle(2);
        for (int i = 0; i < std::abs(row.presses); ++i)
            s.press(row.presses > 0 ? SCRIPT_KEY_RIGHT : SCRIPT_KEY_LEFT).idle(1);
    }
}

InputScript& timeAttackAndRetire(InputScript& s)
{
    pressFunction(s.moveHome(), 0).idle(kRaceFrames);
    s.press(SCRIPT_KEY_ESCAPE).idle(5);
    return pressIngame(s.moveHome(), "RetireRace").idle(60);
}

const std::vector<Row> kGraphics = {{"FOV", 0, 2},        {"ViewDistance", 1, 1}, {"CarDetail", 2, -1},
                                    {"TrackDetail", 3, -1}, {"RearMirror", 4, 1}, {"NameTags", 5, -1},
                                    {"BestLine", 6, -1},   {"Envmap", 8, -1},     {"Demomap", 9, -1},
                                    {"Lensref", 10, -1},   {"Sky", 12, -1},       {"VSync", 13, -1}};
// The device, one driver on from the sample's plain one.
const std::vector<Row> kSound = {{"Music", 0, -3}, {"Cars", 1, -3}, {"Speech", 2, -3},
                                 {"Env", 3, -3},   {"Menu", 4, -3}, {"Device", 5, 1}};
const std::vector<Row> kChassis = {{"Brake", 0, -3}, {"AntiSpin", 1, 1}, {"CamberF", 2, 1}, {"CamberR", 3, -1},
                                   {"ToeF", 4, 1},   {"ToeR", 5, -1},    {"RollF", 6, 1},   {"RollR", 7, -1},
                                   {"DampF", 8, 1},  {"DampR", 9, -1},   {"RideF", 10, 1},  {"RideR", 11, -1}};
const std::vector<Row> kGears = {{"Tyres", 0, 1}, {"Gearbox", 1, 1}, {"Gear1", 2, 2}, {"Gear2", 3, 1},
                                 {"Gear3", 4, -1}, {"Gear4", 5, -2}, {"Gear5", 6, 1}, {"Gear6", 7, -1}};

std::vector<unsigned char> settingEverything()
{
    InputScript s;
    s.idle(5);
    // A time attack on the set-up as it was, for the log to compare with.
    timeAttackAndRetire(s);
    const OptionsPagePlaces& o = kOptionsPage;
    auto optionsPage = [&](uint32_t i) {
        pressPage(s, PAGE_OPTIONS).idle(kSettingsSettle);
        pressAt(s, o.buttonX, o.firstButtonY + o.buttonPitch * float(i)).idle(kSettingsSettle);
    };
    // The race page's damage, one down (bodywork only), in its ninth row.
    pressPage(s, PAGE_RACE).idle(kSettingsSettle);
    damageOneDown(s);
    s.press(SCRIPT_KEY_ESCAPE).idle(kSettingsSettle);
    optionsPage(0);
    setRows(s, kGraphics, kOptionsPitch);
    s.press(SCRIPT_KEY_ESCAPE).idle(kSettingsSettle).press(SCRIPT_KEY_ESCAPE).idle(kSettingsSettle);
    optionsPage(1);
    setRows(s, kSound, kOptionsPitch);
    s.press(SCRIPT_KEY_ESCAPE).idle(kSettingsSettle).press(SCRIPT_KEY_ESCAPE).idle(kSettingsSettle);
    // The player: the name typed over the old one (Escape ends the typing
    // and keeps it), then the speed units.
    optionsPage(3);
    pressAt(s, kNameFieldX, kSettingsFrameTop + 10.0f + 10.0f).idle(2);
    s.type(std::string(31, '\b').c_str()).type(kName).idle(2).press(SCRIPT_KEY_ESCAPE).idle(2);
    setRows(s, {{"Speedometer", 1, 1}}, kOptionsPitch);
    s.press(SCRIPT_KEY_ESCAPE).idle(kSettingsSettle).press(SCRIPT_KEY_ESCAPE).idle(kSettingsSettle);
    // Controls: the joystick's layout (the built-in keyboard layout has no
    // file to keep it in), then the force-feedback switch under the list.
    optionsPage(2);
    const ControlsPagePlaces& c = kControlsPage;
    pressAt(s, c.listX + 80.0f, kSettingsFrameTop + c.listY + 22.0f).idle(5);
    s.moveHome().moveTo(c.listX + 60.0f, kSettingsFrameTop + c.listY + c.listHeight + 30.0f).idle(2);
    s.press(SCRIPT_KEY_RIGHT).idle(2);
    s.press(SCRIPT_KEY_ESCAPE).idle(kSettingsSettle).press(SCRIPT_KEY_ESCAPE).idle(kSettingsSettle);
    // The car set-up: the chassis, then the gears' page.
    pressPage(s, PAGE_SETUP).idle(kSettingsSettle);
    setRows(s, kChassis, kSetupPitch);
    pressAt(s, 440.0f + 85.0f, kSettingsFrameTop + 330.0f + 12.0f).idle(kSettingsSettle);
    setRows(s, kGears, kSetupPitch, kSliderX, FE_SAMPLE_GEAR_ROWS_DROP);
    s.press(SCRIPT_KEY_ESCAPE).idle(kSettingsSettle).press(SCRIPT_KEY_ESCAPE).idle(kSettingsSettle);
    // The race on the new set-up, then Quit.
    timeAttackAndRetire(s);
    float quitX = 0.0f, quitY = 0.0f, yesX = 0.0f, yesY = 0.0f;
    fe_SampleMainQuitCentre(&quitX, &quitY);
    fe_SampleQuitAnswerCentre(true, &yesX, &yesY);
    pressAt(s, quitX, quitY).idle(kSettingsSettle);
    pressAt(s, yesX, yesY).idle(60);
    return s.bytes();
}

// The numbers of each of the log's lines that the pattern finds, a line a
// row.
std::vector<std::vector<double>> logLines(const std::string& log, const TextPattern& line)
{
    std::vector<std::vector<double>> found;
    for (const std::vector<std::string>& match : line.matches(log)) {
        std::vector<double> values;
        for (size_t i = 1; i < match.size(); ++i)
            values.push_back(std::stod(match[i]));
        found.push_back(values);
    }
    return found;
}

// The player's car: brake torque front and rear, then the six gear ratios.
std::vector<std::vector<double>> playerCarLines(const std::string& log)
{
    static const TextPattern line("Player's car: brake torque front ([0-9.]+) rear ([0-9.]+), gear ratios ([0-9.]+) "
                                  "([0-9.]+) ([0-9.]+) ([0-9.]+) ([0-9.]+) ([0-9.]+)");
    return logLines(log, line);
}

// The race's own line: damage, field of view, view distance, far plane.
std::vector<std::vector<double>> raceLines(const std::string& log)
{
    static const TextPattern line(
        "The race: damage ([0-9]+), field of view ([0-9.]+), view distance ([0-9.]+), far plane ([0-9.]+)");
    return logLines(log, line);
}

struct Before {
    uint32_t fov, viewDistance, advanced, volume[5];
    int32_t carDetail, trackDetail;
};

class SettingsRun : public GameFolderTest {};

TEST_F(SettingsRun, EverySettingSetThroughTheMenusIsKeptAndTheSetUpReachesTheCar)
{
    static const char* const kVolumes[5] = {"SoundVolumeMusic", "SoundVolumeCars", "SoundVolumeSpeech",
                                            "SoundVolumeEnv", "SoundVolumeMenu"};
    ASSERT_TRUE(config_Open());
    Before before{};
    before.fov = config_GetDword("GfxFieldOfView", 80);
    before.viewDistance = config_GetDword("GfxViewdistance", 100);
    before.advanced = config_GetDword("GfxAdvanced", 255);
    before.carDetail = config_GetChoice("GfxCarDetail", CHOICES_DETAIL, 2);
    before.trackDetail = config_GetChoice("GfxTrackDetail", CHOICES_DETAIL, 2);
    for (uint32_t i = 0; i < 5; ++i)
        before.volume[i] = config_GetDword(kVolumes[i], 70);
    config_Close();
    // The sample's joystick layout comes with force feedback on.
    const fs::path joystickFile = m_game / "ControlLayouts" / "Joystick.RCL";
    ControlLayout sample{};
    ASSERT_EQ(ctrllayout_LoadFile(joystickFile.c_str(), &sample), 1u);
    ASSERT_NE(sample.flags & CTRLLAYOUT_FLAG_FORCE_FEEDBACK, 0u);
    // The sample's values are the defaults: every change below is a change.
    ASSERT_EQ(before.advanced, 255u);
    ASSERT_GE(before.carDetail, 1);
    ASSERT_GE(before.trackDetail, 1);

    m_game.write("settings.rec", settingEverything());
    // The menus read the script once a frame, the races once a step of
    // 6.25 ms: long frames draw the races in few pictures.
    ScopedEnv fixedFrames("VRAX2_FIXED_FRAME_MS", "200");
    const fs::path trace = m_game / "trace.txt";
    ScopedEnv menuTrace("VRAX2_MENU_TRACE", trace.c_str());
    GameProcess game;
    ASSERT_TRUE(game.start(m_game.path(), {"-nointro", "-script", "settings.rec"}));
    // A long recording with two races: the guard against a hang is tripled.
    ASSERT_EQ(game.wait(3 * kGameGuardMs), 0) << readText(m_game / "stdout.txt") << readText(trace);
    EXPECT_EQ(readText(trace), "enter Main\ncall TimeAttack\nleave Main\nenter Ingame\ncall RetireRace\n"
                               "return RetireRace 1\nleave Ingame\nenter Main\nreturn TimeAttack 1\n"
                               "page RaceGroup\npage MainGroup\n"
                               "page OptionsGroup\npage GraphicsGroup\npage OptionsGroup\npage MainGroup\n"
                               "page OptionsGroup\npage SoundGroup\npage OptionsGroup\npage MainGroup\n"
                               "page OptionsGroup\npage PlayerGroup\npage OptionsGroup\npage MainGroup\n"
                               "page OptionsGroup\npage ControlsGroup\npage OptionsGroup\npage MainGroup\n"
                               "page SetupGroup\npage SetupGearsGroup\npage SetupGroup\npage MainGroup\n"
                               "call TimeAttack\nleave Main\nenter Ingame\ncall RetireRace\nreturn RetireRace 1\n"
                               "leave Ingame\nenter Main\nreturn TimeAttack 1\n"
                               "dialog open GameQuestionDialog \"Quit VRAX 2?\" \"Your settings are saved.\"\nquit\n"
                               "dialog close GameQuestionDialog\n");

    ASSERT_TRUE(config_Open());
    struct Kept {
        const char* name;
        uint32_t value;
    };
    const Kept kept[] = {
        {"GfxFieldOfView", before.fov + 2},
        {"GfxViewdistance", before.viewDistance + 2},
        {"GfxRearMirror", 1},
        {"GfxNameTags", 0},
        // Off: best line, environment map, demo map, lens flares, sky, VSync.
        {"GfxAdvanced", 255u & ~uint32_t(0x1 | 0x4 | 0x8 | 0x10 | 0x40 | 0x80)},
        {kVolumes[0], before.volume[0] - 3},
        {kVolumes[1], before.volume[1] - 3},
        {kVolumes[2], before.volume[2] - 3},
        {kVolumes[3], before.volume[3] - 3},
        {kVolumes[4], before.volume[4] - 3},
        {"GameBrakeBalance", 120},
        {"GameAntiSpinSystem", 1},
        {"GameCamberFront", 4},
        {"GameCamberRear", 3},
        {"GameToeFront", 9},
        {"GameToeRear", 4},
        {"GameAntiRollBarFront", 2},
        {"GameAntiRollBarRear", 0},
        {"GameDampersFront", 2},
        {"GameDampersRear", 0},
        {"GameRideheightFront", 2},
        {"GameRideheightRear", 0},
        {"GameTyre", 1},
        {"GameGearRatio1", 108},
        {"GameGearRatio2", 104},
        {"GameGearRatio3", 96},
        {"GameGearRatio4", 92},
        {"GameGearRatio5", 104},
        {"GameGearRatio6", 96},
    };
    for (const Kept& k : kept)
        EXPECT_EQ(config_GetDword(k.name, 12345), k.value) << k.name;
    EXPECT_EQ(config_GetChoice("GfxCarDetail", CHOICES_DETAIL, 9), before.carDetail - 1);
    EXPECT_EQ(config_GetChoice("GfxTrackDetail", CHOICES_DETAIL, 9), before.trackDetail - 1);
    EXPECT_EQ(config_GetChoice("GameTransmission", CHOICES_TRANSMISSION, 9), 1);
    EXPECT_EQ(config_GetChoice("UnitSpeed", CHOICES_UNIT_SPEED, 9), 1);
    EXPECT_EQ(config_GetDword("GameDamage", 9), 1u);
    EXPECT_STREQ(config_GetString("PlayerName", ""), kName);
    // The drivers as the machine lists them (OpenAL's null output here):
    // the plain one, then the 3-D one.
    EXPECT_STREQ(config_GetString("SoundDevice", ""), "Direct Sound 3D");
    config_Close();

    // Force feedback is the chosen layout's, kept in its file: switched off.
    ControlLayout joystick{};
    ASSERT_EQ(ctrllayout_LoadFile(joystickFile.c_str(), &joystick), 1u);
    EXPECT_EQ(joystick.flags & CTRLLAYOUT_FLAG_FORCE_FEEDBACK, 0u);

    // The two races' cars: the brake torque follows the balance (1.5 to 1.2
    // moves it 1.2 / 1.5 at the front, 0.8 / 0.5 at the rear) and each gear
    // its factor (a ratio goes with 1 - (factor - 1) / 2).
    const std::vector<std::vector<double>> cars = playerCarLines(readText(log()));
    ASSERT_EQ(cars.size(), 2u) << readText(log());
    const std::vector<double>& was = cars[0];
    const std::vector<double>& now = cars[1];
    EXPECT_NEAR(now[0] / was[0], 1.2 / 1.5, 0.001);
    EXPECT_NEAR(now[1] / was[1], 0.8 / 0.5, 0.001);
    const double factors[6] = {1.08, 1.04, 0.96, 0.92, 1.04, 0.96};
    for (uint32_t g = 0; g < 6; ++g)
        EXPECT_NEAR(now[2 + g] / was[2 + g], 1.0 - (factors[g] - 1.0) * 0.5, 0.002) << "gear " << g + 1;

    // The race takes the damage level, the lens and the view distance: the
    // far plane moves out with the distance and in with the wider lens.
    const std::vector<std::vector<double>> races = raceLines(readText(log()));
    ASSERT_EQ(races.size(), 2u) << readText(log());
    EXPECT_EQ(races[0][0], 2.0);
    EXPECT_EQ(races[1][0], 1.0);
    EXPECT_EQ(races[0][1], double(before.fov));
    EXPECT_EQ(races[1][1], double(before.fov + 2));
    EXPECT_NEAR(races[0][2], before.viewDistance / 100.0, 0.001);
    EXPECT_NEAR(races[1][2], (before.viewDistance + 2) / 100.0, 0.001);
    auto widen = [](double fov) { return std::clamp(std::sqrt(80.0 / fov), 1.0, 3.0); };
    const double lens = widen(races[1][1]) / widen(races[0][1]);
    EXPECT_NEAR(races[1][3] / races[0][3], races[1][2] / races[0][2] * lens, 0.002);
}

} // namespace
