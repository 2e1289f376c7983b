// The main menu screen: what it binds by name, the units word it shares,
// its music step, and the pictures that follow the car and track.
#include "frontend/main_menu.h"
#include "frontend/registration.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "shell/config_values.h"
#include "shell_media/menu_pointer.h"
#include "shell/system_screen.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "platform/files.h"
#include "foundation/streams.h"
#include "widgets/class_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_music;
uint32_t g_track = 65535;

class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fe_RegisterClasses();
        sys_SetScreenSize(640, 480);
        input_PointerReset();
        RaceSetup = RaceSetupBlock{};
        g_music.clear();
        g_track = 65535;
        MainMenuMusic music;
        music.play = [](int32_t track, uint32_t loop) -> uint32_t {
            g_music.push_back("play " + std::to_string(track) + " " + std::to_string(loop));
            g_track = uint32_t(track);
            return 1;
        };
        music.stop = []() -> uint32_t {
            g_music.push_back("stop");
            g_track = 65535;
            return 1;
        };
        music.track = []() { return g_track; };
        fe_SetMainMenuMusic(&music);
    }
    void TearDown() override
    {
        fe_SetMainMenuMusic(nullptr);
        RaceSetup = RaceSetupBlock{};
        main_Settings.units = 0;
        sys_SetScreenSize(0, 0);
    }
};

TEST_F(MainMenuTest, EveryNameOfTheTableIsBoundWithItsClass)
{
    auto* menu = new MainMenu(false);
    struct Row {
        const char* name;
        const char* className;
    };
    const Row rows[] = {
        {"ChampType", "DaUL"},          {"ChampName", "DaString"},         {"LapOrRace", "DaUL"},
        {"Direction", "DaUL"},          {"StartType", "DaUL"},             {"NLaps", "DaUL"},
        {"NOpponents", "DaUL"},         {"Condition", "DaUL"},             {"Track", "DaUL"},
        {"Car", "DaUL"},                {"PlayerName", "DaString"},        {"Difficulty", "DaUL"},
        {"CatchUp", "DaUL"},            {"Speedometer", "DaUL"},           {"Rules", "DaUL"},
        {"AiPhysics", "DaUL"},          {"FOV", "DaFloatRound"},           {"ViewDistance", "DaFloatPercent"},
        {"CarDetail", "DaINT"},         {"TrackDetail", "DaINT"},          {"RearMirror", "DaUL"},
        {"NameTags", "DaUL"},           {"BestLine", "DaULFlag"},          {"Skidmarks", "DaULFlag"},
        {"Envmap", "DaULFlag"},         {"Demomap", "DaULFlag"},           {"Lensref", "DaULFlag"},
        {"HUD", "DaULFlag"},            {"Sky", "DaULFlag"},               {"VSync", "DaULFlag"},
        {"CarVolume", "DaFloatPercent"}, {"SpeechVolume", "DaFloatPercent"}, {"EnvironmentVolume", "DaFloatPercent"},
        {"MusicVolume", "DaFloatPercent"}, {"MenuVolume", "DaFloatPercent"}, {"ForceFeedback", "DaForceFeedback"},
        {"BrakeBalance", "DaBreakBalance"}, {"CamberFront", "DaCamber"},   {"Gear1", "DaFloatRound"},
        {"DampersRear", "DaUL"},
    };
    for (const Row& row : rows) {
        DaObjectRef variable = menu->Objects().FindVariable(row.name);
        ASSERT_TRUE(variable) << row.name;
        EXPECT_STREQ(variable->GetClass()->GetName(), row.className) << row.name;
    }
    for (const MainMenuFunctionEntry& entry : kMainMenuFunctions)
        EXPECT_TRUE(menu->Objects().FindFunction(entry.name)) << entry.name;
    // The flags bind the graphics word bit by bit, the name the race logic's
    // save name.
    menu->Objects().FindVariable("Sky")->SetFromText("1");
    EXPECT_EQ(RaceSetup.GfxAdvanced, 0x40u);
    menu->Objects().FindVariable("ChampName")->SetFromText("Season");
    EXPECT_STREQ(menu->Objects().FindVariable("ChampName")->GetText(), "Season");
    delete menu;
}

// Only the units word's low two bits follow "Speedometer".
TEST_F(MainMenuTest, TheSpeedometerKeepsTheOtherUnitBits)
{
    main_Settings.units = 0x3C | 1;
    auto* menu = new MainMenu(false);
    EXPECT_EQ(Speedometer, 1u);
    menu->Objects().FindVariable("Speedometer")->SetFromText("2");
    delete menu;
    EXPECT_EQ(main_Settings.units, 0x3Cu | 2u);
}

// Volume 0 stops the music in the next frame; raising it starts track 2.
TEST_F(MainMenuTest, TheMusicFollowsItsVolume)
{
    auto* menu = new MainMenu(false);
    RaceSetup.SoundVolumeMusic = 0.5f;
    menu->MusicStep();
    menu->MusicStep(); // unchanged: nothing more
    RaceSetup.SoundVolumeMusic = 0.0f;
    menu->MusicStep();
    RaceSetup.SoundVolumeMusic = 0.8f;
    menu->MusicStep();
    EXPECT_EQ(g_music, (std::vector<std::string>{"play 2 1", "stop", "play 2 1"}));
    delete menu;
}

TEST_F(MainMenuTest, TheLogoOfEachMake)
{
    struct Case {
        uint32_t car;
        const char* file;
    };
    for (const Case& c : {Case{0, "Data\\Menu\\LogoValda.tga"}, Case{12, "Data\\Menu\\LogoAurex.tga"},
                          Case{13, "Data\\Menu\\LogoCrestline.tga"}, Case{18, "Data\\Menu\\LogoBexa.tga"},
                          Case{19, "Data\\Menu\\LogoCorvan.tga"}, Case{36, "Data\\Menu\\LogoCorvan.tga"},
                          Case{37, "Data\\Menu\\oblo_logo.tga"}, Case{48, "Data\\Menu\\oblo_logo.tga"}})
        EXPECT_STREQ(fe_CarLogoFile(c.car), c.file) << c.car;
}

// A car change loads "CarLogo.tga" once; one that cannot be loaded is
// reported once a change and drawn as nothing meanwhile. Car 37 has no
// car-info picture.
TEST_F(MainMenuTest, PicturesFollowTheCarOncePerChange)
{
    auto* menu = new MainMenu(false);
    MeRectRecord rect{};
    LogCapture log;
    RaceSetup.GameCar = 3;
    for (int frame = 0; frame < 3; ++frame)
        menu->Device().DeviceDrawPicture("CarLogo.tga", &rect);
    EXPECT_EQ(menu->ShownLogoCar(), 3);
    EXPECT_EQ(log.count("Can't load picture: Data\\Menu\\LogoFenwick.tga"), 1);
    RaceSetup.GameCar = 37;
    menu->Device().DeviceDrawPicture("CarLogo.tga", &rect);
    menu->Device().DeviceDrawPicture("CarLogo.tga", &rect);
    EXPECT_EQ(log.count("Can't load picture: Data\\Menu\\oblo_logo.tga"), 1);
    EXPECT_TRUE(menu->Device().DeviceDrawPicture("CarInfo.tga", &rect));
    EXPECT_EQ(menu->ShownCarInfo(), -1);
    EXPECT_EQ(fe_PictureFind("CarInfo.tga"), nullptr);
    delete menu;
}

// A picture the menu chooses after the car or track names, when it cannot
// be loaded, the screen file whose picture asks for it and the choice it
// follows: the picture's file alone does not tell which page or which car
// or track went wrong.
TEST_F(MainMenuTest, AChosenPictureThatCannotBeLoadedNamesItsScreenFileAndChoice)
{
    struct Case {
        const char* picture;
        uint32_t car;
        uint32_t track;
        const char* from; // the screen file its picture was read from; null: made in code
        const char* said; // how the log's line ends
    };
    const Case cases[] = {
        {"CarLogo.tga", 3, 0, "CarPage.control",
         "Can't load picture: Data\\Menu\\LogoFenwick.tga (CarLogo.tga of car id 3) in CarPage.control"},
        {"CarInfo.tga", 5, 0, "CarPage.control",
         "Can't load picture: Data\\Menu\\CarInfo6.tga (CarInfo.tga of car id 5) in CarPage.control"},
        {"TrackInfo.tga", 5, 7, "TrackPage.group",
         "Can't load picture: Data\\Menu\\TrackInfo8.tga (TrackInfo.tga of track id 7) in TrackPage.group"},
        {"CarLogo.tga", 37, 7, nullptr, "Can't load picture: Data\\Menu\\oblo_logo.tga (CarLogo.tga of car id 37)"},
    };
    auto* menu = new MainMenu(false);
    MeRectRecord rect{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        RaceSetup.GameCar = c.car;
        RaceSetup.TrackId = c.track;
        LogCapture log;
        {
            const std::string file = c.from ? c.from : "";
            MeSystem::DrawingFrom from(menu, file);
            EXPECT_FALSE(menu->Device().DeviceDrawPicture(c.picture, &rect));
        }
        int told = 0;
        for (const std::string& line : log.lines())
            if (line.find("Can't load picture") != std::string::npos) {
                ++told;
                EXPECT_TRUE(line.ends_with(c.said)) << line;
            }
        EXPECT_EQ(told, 1) << ::testing::PrintToString(log.lines());
        // The file asked for a picture the menu fills: no fault of the file's.
        EXPECT_FALSE(menu->Device().DevicePictureMissing(c.picture));
    }
    delete menu;
}

// The editor's saves go to the screen's folder, made when only the package
// held its files.
TEST_F(MainMenuTest, SavesGoToTheScreensFolder)
{
    TempDir dir;
    const std::string previous = files::currentFolder();
    files::setCurrentFolder(dir.str().c_str());
    auto* menu = new MainMenu(false);
    EXPECT_TRUE(menu->Objects().SaveNamed("Probe", "control", [](OutStream* out) { return out->PutByte(7) == 1; }));
    EXPECT_EQ(menu->OpenWrite("..\\Probe.control"), nullptr) << "no name outside the folder";
    delete menu;
    files::setCurrentFolder(previous.c_str());
    EXPECT_EQ(dir.read("Data/Menu/Data/Main/Probe.control"), std::vector<unsigned char>{7});
}

} // namespace
