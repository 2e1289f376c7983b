#include "scene_draw/engine_start.h"
#include "start_fixture.h"

#include "app/loader_images.h"
#include "physics/car_sample.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "renderer/gfx.h"
#include "scene/cameras.h"
#include "scene/engine.h"
#include "scene/engine_settings.h"
#include "shell_media/config_sample.h"
#include "shell_media/control_layout.h"
#include "shell_media/main_window.h"
#include "shell/track_table_sample.h"
#include "shell/window_handle.h"
#include "sound/sounder.h"
#include "platform_media/music.h"
#include "platform_media/sound.h"
#include "platform_media/video.h"
#include "platform_media/video_software.h"
#include "support/scoped_env.h"
#include "support/sdl_events.h"

#include <SDL.h>

#include <fstream>

namespace {

TEST_F(SampleGame, StartsAndEndsOnTheSampleFolderAndASecondRunReadsWhatTheFirstWrote)
{
    main_Settings = ConfigSettings{};
    prefs_Init();
    ASSERT_TRUE(main_GlobalInit()) << ::testing::PrintToString(log.lines());
    for (const char* line : {"Enumerating 3D devices", "Enumerating sound devices", "Enumerating installed languages",
                             "Added language 'English'", "640x480", "Timers are using QueryPerformanceCounter"})
        EXPECT_TRUE(log.contains(line)) << line;
    // Headless nobody sees the loader, so its pictures are not read.
    EXPECT_FALSE(log.contains("Loading window background and logos"));
    // The loader's pictures live only for the loader run.
    EXPECT_EQ(loader_GetBitmap(LOADER_BITMAP_BACKGROUND), nullptr);
    EXPECT_FALSE(log.contains("Error!!")) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(windows_FullSetupChosen(), 0u); // every choice of the settings file was found
    EXPECT_EQ(main_Settings.gfxDevice, 0);
    EXPECT_EQ(main_Settings.soundDevice, sdr_IdDS); // as the settings file says: a newcomer hears the game
    EXPECT_EQ(main_Settings.language, 0);
    EXPECT_EQ(main_NoSound(), 0u);
    ASSERT_NE(pSounder, nullptr);
    EXPECT_NE(ctrllayout_FindByName(SAMPLE_JOYSTICK_NAME), nullptr);        // the sample folder's layout
    EXPECT_STREQ(main_Settings.controlLayout, ctrllayout_GetDefaultName()); // none chosen yet
    EXPECT_EQ(gfx_IsInitiated(), 1);
    EXPECT_EQ(RaceSetup.CarDataCount, uint32_t(CARDATA_SAMPLE_COUNT));
    EXPECT_EQ(RaceSetup.TrackCount, uint32_t(TRACK_SAMPLE_COUNT));
    EXPECT_EQ(RaceSetup.DriverCount, uint32_t(DRIVER_SAMPLE_COUNT));
    EXPECT_EQ(drender_IsInitiated(), 1);
    uint32_t width = 0, height = 0, flags = 0;
    ASSERT_EQ(drender_GetCurrentDisplayMode(&width, &height, &flags), 1);
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);

    // The debug text font of the sample folder suits the renderer's printer.
    ASSERT_EQ(drender_TextLoadFont(main_PakHandler, SAMPLE_DEBUG_FONT), 1);
    EXPECT_EQ(drender_TextGetState()->cellWidth, 16u);
    EXPECT_EQ(drender_TextGetState()->cellHeight, 12u);
    EXPECT_EQ(drender_TextGetState()->glyphWidths[uint8_t('A')], 6u);

    // Surfaces lost in the background are restored when the game is active again.
    const DRENDER_TEXTSTATE* text = drender_TextGetState();
    video_System()->LoseSurfaces();
    ASSERT_EQ(text->videoSurface->IsLost(), VIDEO_ERR_SURFACELOST);
    {
        inject::AwayFromTheGame away;
        EXPECT_EQ(windows_PumpMessages(), 1u);
    }
    EXPECT_TRUE(log.contains("Application reactivated"));
    EXPECT_EQ(text->videoSurface->IsLost(), VIDEO_OK);

    ASSERT_EQ(prefs_Apply(RaceSetup.CarDataCount, 0), 1u);
    // A text nothing asks for is empty; the speed unit is a word.
    EXPECT_EQ(std::u16string(prefs_Text(826)), u"");
    EXPECT_EQ(std::u16string(prefs_Text(813)), u"km/h");
    // The dialogs' answers, "SID_032" to "SID_035".
    EXPECT_EQ(std::u16string(prefs_Text(32)) + u"," + prefs_Text(33) + u"," + prefs_Text(34) + u"," + prefs_Text(35),
              u"OK,Cancel,Yes,No");

    main_Settings.laps = 7;
    ASSERT_TRUE(ctrllayout_SetCurrent(ctrllayout_FindByName(SAMPLE_JOYSTICK_NAME)));
    // A lap faster than every sample record, so the first of the table.
    constexpr uint32_t kFirstRunLap = 2000;
    ASSERT_EQ(records_Insert(records_Selector(1, 0), 0, 3, kFirstRunLap, kFirstRunLap, "First Run", 1, 0, 0, 0), 0);
    main_GlobalExit();
    EXPECT_EQ(RaceSetup.CarData, nullptr);
    EXPECT_EQ(drender_TextGetState(), nullptr);
    EXPECT_NE(settingsText().find("\"GameNLaps\"=dword:7"), std::string::npos);
    EXPECT_NE(settingsText().find("\"GfxDevice\"=\"" + config_SampleDeviceName() + "\""), std::string::npos);
    closeRun();

    // The second run starts from nothing but the files.
    records_Reset();
    log.clear();
    openPackage();
    prefs_Init();
    ASSERT_TRUE(main_GlobalInit()) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(main_Settings.laps, 7u);
    EXPECT_STREQ(main_Settings.controlLayout, SAMPLE_JOYSTICK_NAME);
    uint32_t time = 0;
    char name[RECORDS_NAME_OUT_SIZE] = {};
    ASSERT_EQ(records_GetEntry(0, records_Selector(1, 0), 0, &time, name, nullptr, nullptr, nullptr, nullptr), 1u);
    EXPECT_EQ(time, kFirstRunLap);
    EXPECT_STREQ(name, "First Run");
    main_GlobalExit();
}

int g_soundProbes = 0;
uint32_t countProbe()
{
    ++g_soundProbes;
    return 1;
}

// A player who chose silence gets it: no device opens, neither to list the
// sound drivers nor for the music (the test folder has music tracks). The full
// setup lists the drivers when it runs, keeping the choice by name.
TEST_F(SampleGame, NoSoundOpensNoAudioDevice)
{
    std::string settings = settingsText();
    const std::string plain = "\"SoundDevice\"=\"Direct Sound\"";
    const size_t at = settings.find(plain);
    ASSERT_NE(at, std::string::npos) << settings;
    settings.replace(at, plain.size(), "\"SoundDevice\"=\"No Sound\"");
    std::ofstream(folder.settingsFile(), std::ios::binary | std::ios::trunc) << settings;
    sdr_SetProbe(countProbe);
    g_soundProbes = 0;
    main_Settings = ConfigSettings{};
    prefs_Init();
    ASSERT_TRUE(main_GlobalInit()) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(main_Settings.soundDevice, sdr_IdNoSound); // as the settings file says
    EXPECT_EQ(main_NoSound(), 1u);
    EXPECT_EQ(music_PlayTrack(2, 0), 1u); // no sound: nothing to do
    EXPECT_EQ(music_GetTrack(), 65535u);
    EXPECT_EQ(g_soundProbes, 0);
    EXPECT_EQ(platform::sound_IsOpen(), 0u);
    EXPECT_EQ(platform::music_IsOpen(), 0u);
    EXPECT_FALSE(log.contains("Couldn't open CD device")) << ::testing::PrintToString(log.lines());
    main_GlobalExit();
    closeRun();

    log.clear();
    openPackage();
    main_Settings = ConfigSettings{};
    prefs_Init();
    main_RequestSetup(1);
    ASSERT_TRUE(main_GlobalInit()) << ::testing::PrintToString(log.lines());
    main_RequestSetup(0);
    EXPECT_EQ(g_soundProbes, 1);
    EXPECT_GE(sdr_IdDS, 0);
    EXPECT_EQ(main_Settings.soundDevice, sdr_IdNoSound);
    EXPECT_EQ(main_NoSound(), 1u);
    EXPECT_EQ(platform::music_IsOpen(), 0u);
    main_GlobalExit();
    sdr_SetProbe(nullptr);
}

uint32_t noOutput() { return 0; }

// A machine whose sound output does not open at this start: the driver the
// settings chose is no unknown choice (no full setup), the game plays
// silent and says why, and the setting stays; the next start with an output
// plays it again.
TEST_F(SampleGame, AChoiceWhoseOutputIsAwayIsKeptAndPlaysWhenItIsBack)
{
    sdr_SetProbe(noOutput);
    main_Settings = ConfigSettings{};
    prefs_Init();
    ASSERT_TRUE(main_GlobalInit()) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(windows_FullSetupChosen(), 0u);
    EXPECT_EQ(main_Settings.soundDevice, sdr_IdNoSound);
    EXPECT_EQ(main_NoSound(), 1u);
    EXPECT_NE(std::string(main_SilenceReason()).find("Direct Sound plays again"), std::string::npos);
    EXPECT_TRUE(log.contains("No sound output could be opened")) << ::testing::PrintToString(log.lines());
    main_GlobalExit();
    EXPECT_NE(settingsText().find("\"SoundDevice\"=\"Direct Sound\""), std::string::npos) << settingsText();
    closeRun();

    sdr_SetProbe(nullptr);
    log.clear();
    openPackage();
    main_Settings = ConfigSettings{};
    prefs_Init();
    ASSERT_TRUE(main_GlobalInit()) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(main_Settings.soundDevice, sdr_IdDS);
    EXPECT_EQ(main_NoSound(), 0u);
    EXPECT_STREQ(main_SilenceReason(), "");
    EXPECT_FALSE(log.contains("No sound output could be opened"));
    main_GlobalExit();
}

TEST_F(SampleGame, UnknownChoicesRunTheFullSetupHeadless)
{
    // A settings file without device choices: the setup runs at once and its
    // default button takes the first entries.
    std::filesystem::remove(folder.settingsFile());
    main_Settings = ConfigSettings{};
    prefs_Init();
    ASSERT_TRUE(main_GlobalInit()) << ::testing::PrintToString(log.lines());
    EXPECT_TRUE(log.contains("Dialog answered with its default button (no display): VRAX 2 Device Setup"));
    EXPECT_EQ(main_Settings.gfxDevice, 0);
    EXPECT_EQ(main_Settings.soundDevice, 0);
    EXPECT_EQ(main_Settings.language, 0);
    std::string text = settingsText();
    EXPECT_NE(text.find("\"Language\"=\"English\""), std::string::npos);
    // The first driver is the plain one, on OpenAL's null output here.
    EXPECT_NE(text.find("\"SoundDevice\"=\"Direct Sound\""), std::string::npos);
    EXPECT_EQ(main_NoSound(), 0u);
    EXPECT_EQ(platform::sound_IsOpen(), 1u);
    EXPECT_EQ(music_SetVolume(0.5f), 1u);
    EXPECT_EQ(platform::sound_GetLineLevel(platform::SoundLine::Cd), 65535u / 2) << "the music volume is the CD line's";
    // The sample folder's music: music track 0 is the file of CD track 2.
    EXPECT_EQ(main_Settings.soundFlags & 2u, 2u) << "the music option is on";
    EXPECT_EQ(music_PlayTrack(0, 1), 1u);
    EXPECT_EQ(music_GetTrack(), 0u);
    EXPECT_EQ(music_PlayTrack(1, 1), 1u);
    EXPECT_EQ(music_GetTrack(), 1u);
    EXPECT_EQ(music_Stop(), 1u);
    EXPECT_EQ(music_GetTrack(), 65535u);
    EXPECT_EQ(music_PlayTrack(0, 1), 1u);
    EXPECT_FALSE(log.contains("Error!!")) << ::testing::PrintToString(log.lines());
    main_GlobalExit();
    EXPECT_EQ(platform::sound_IsOpen(), 0u);
    EXPECT_EQ(platform::music_IsOpen(), 0u) << "the music player closes with the game";
    EXPECT_EQ(pSounder, nullptr);
    EXPECT_EQ(platform::sound_GetLineLevel(platform::SoundLine::Cd), uint32_t(platform::SOUND_LINE_MAX))
        << "the mixer lines are put back";
}

TEST_F(SampleGame, TheRasterThreadsSettingReachesTheSoftwareDeviceUnlessTheEnvironmentChooses)
{
    const struct {
        const char* environment;
        int32_t threads;
    } cases[] = {{nullptr, 3}, {"2", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment ? c.environment : "no VRAX2_RASTER_THREADS");
        const ScopedEnv env("VRAX2_RASTER_THREADS", c.environment);
        main_Settings = ConfigSettings{};
        ASSERT_TRUE(config_Open());
        ASSERT_EQ(config_SetDword("GfxRasterThreads", 3), 1u);
        config_Close();
        prefs_Init();
        ASSERT_TRUE(main_GlobalInit()) << ::testing::PrintToString(log.lines());
        EXPECT_EQ(main_Settings.rasterThreads, 3u);
        auto* system = dynamic_cast<SoftwareVideoSystem*>(video_System());
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(system->RasterThreads(), c.threads);
        main_GlobalExit();
        EXPECT_NE(settingsText().find("\"GfxRasterThreads\"=dword:3"), std::string::npos) << "kept for the next run";
        closeRun();
        records_Reset();
        openPackage();
    }
    static_cast<SoftwareVideoSystem*>(video_System())->SetRasterThreads(0);
}

// A display that offers true colour only in 24 bits, which the renderer
// does not take: the start gives way to the device's first mode, says so on
// stderr and in the log, and the settings keep the player's choice.
TEST_F(SampleGame, ADisplayModeThatCannotStartGivesWayToTheDevicesFirst)
{
    VideoEnumeration e = video_DefaultEnumeration(0, 0);
    std::vector<VideoSurfaceDesc>& modes = e.drivers[0].modes;
    for (VideoSurfaceDesc& mode : modes)
        if (mode.format.bitCount == 32)
            mode = video_ModeDesc(mode.width, mode.height, 24);
    video_Install(std::make_unique<SoftwareVideoSystem>(std::move(e), nullptr));
    ASSERT_TRUE(config_Open());
    ASSERT_EQ(config_SetChoice("GfxRenderDepth", CHOICES_RENDER_DEPTH, 1), 1u);
    ASSERT_EQ(config_SetDword("GfxDisplayWidth", 800), 1u);
    ASSERT_EQ(config_SetDword("GfxDisplayHeight", 600), 1u);
    config_Close();
    main_Settings = ConfigSettings{};
    prefs_Init();
    testing::internal::CaptureStderr();
    const bool started = main_GlobalInit();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(started) << ::testing::PrintToString(log.lines());
    const std::string told =
        "The display mode 800x600 at 32 bits could not be started: 640x480 at 16 bits is used, and the settings "
        "keep 800x600";
    EXPECT_EQ(said, "vrax2: " + told + "\n");
    EXPECT_TRUE(log.contains(told));
    DRENDER_SCREEN screen{};
    ASSERT_EQ(drender_GetScreen(&screen), 1);
    EXPECT_EQ(screen.width, 640u);
    EXPECT_EQ(windows_GetErrorMessage(), nullptr) << "the game started: no error box at its end";
    main_GlobalExit();
    EXPECT_NE(settingsText().find("\"GfxDisplayWidth\"=dword:800"), std::string::npos);
    EXPECT_NE(settingsText().find("\"GfxRenderDepth\"=\"TrueColour\""), std::string::npos);
    closeRun();
    video_Uninstall();
    openPackage();
}

TEST_F(SampleGame, AMissingTableFailsTheStart)
{
    delete main_PakHandler;
    auto* empty = new UGP007_PakFileHandler();
    ASSERT_EQ(empty->Init("Empty.dta", 1, 0, 64), 0u);
    main_PakHandler = empty;
    main_Settings = ConfigSettings{};
    prefs_Init();
    EXPECT_FALSE(main_GlobalInit());
    EXPECT_TRUE(log.contains("Couldn't load "));
    main_GlobalExit(); // tolerates what never started
}

// "FileHighscores" comes from a file anyone may edit: only a plain name in
// the game folder or the settings folder is taken, else the default serves.
TEST(BestTimesFile, APlainNameInTheGameOrTheSettingsFolder)
{
    ScopedEnv configHome("XDG_CONFIG_HOME", "/home/ann/.config");
    const struct {
        const char* name;
        bool taken;
    } cases[] = {
        {"Highscores\\Default_Highscores.dta", true},
        {"Highscores/My Times-2.dta", true},
        {"times.dta", true},
        {"/home/ann/.config/vrax2/times.dta", true},
        {"/home/ann/.config/vrax2/Best\\times.dta", true},
        {"", false},
        {"/etc/passwd", false},
        {"/home/ann/.config/vrax2", false},
        {"/home/ann/.config/vrax2/../../.bashrc", false},
        {"/home/ann/.config/vrax2x/times.dta", false},
        {"..\\..\\times.dta", false},
        {"Highscores\\..\\..\\times.dta", false},
        {"Highscores\\\\times.dta", false},
        {".hidden", false},
        {"C:\\times.dta", false},
        {"\\times.dta", false},
        {"times.dta\\", false},
    };
    for (const auto& c : cases) {
        LogCapture log;
        const char* chosen = main_BestTimesFile(c.name);
        EXPECT_STREQ(chosen, c.taken ? c.name : CONFIG_DEFAULT_HIGHSCORES) << c.name;
        EXPECT_EQ(log.contains("Best-time file refused"), !c.taken) << c.name;
    }
    EXPECT_STREQ(main_BestTimesFile(nullptr), CONFIG_DEFAULT_HIGHSCORES);
}

// A settings file may hold any number; a side of 0, or past what a mode
// list can name, is no size a screen can have.
TEST(DisplaySize, PossibleSizesAreThoseAModeCanHave)
{
    struct Case {
        uint32_t width, height;
        bool possible;
    } cases[] = {
        {640, 480, true},      {1, 1, true},          {65535, 65535, true}, {320, 200, true},
        {0, 0, false},         {0, 480, false},       {640, 0, false},      {65536, 480, false},
        {640, 65536, false},   {100000, 100000, false}, {0xFFFFFFFFu, 480, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(main_DisplaySizePossible(c.width, c.height), c.possible) << c.width << "x" << c.height;
}

TEST(DisplaySize, NearestModeWithinTheTolerance)
{
    const uint16_t modes[] = {640, 480, 1024, 768, 0};
    struct Case {
        uint32_t width, height, wantWidth, wantHeight, taken;
    } cases[] = {
        {800, 600, 800, 600, 0},   // 172800 pixels away: too far
        {1024, 700, 1024, 768, 1}, // 69632 away
        {320, 200, 640, 480, 1},   // raised to 640 x 480 first
        {640, 500, 640, 480, 1},
    };
    for (const Case& c : cases) {
        uint32_t w = c.width, h = c.height;
        EXPECT_EQ(main_ChooseDisplaySize(modes, &w, &h), c.taken) << c.width << "x" << c.height;
        EXPECT_EQ(w, c.wantWidth) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.wantHeight) << c.width << "x" << c.height;
    }
    const uint16_t tie[] = {800, 600, 600, 800, 0};
    uint32_t w = 700, h = 686;
    EXPECT_TRUE(main_ChooseDisplaySize(tie, &w, &h));
    EXPECT_EQ(w, 800u); // the first of equal ones
}

// A size no mode comes near (kept from a larger screen, or one no screen
// has): the largest mode that fits in it and on the screen, else the least.
TEST(DisplaySize, ASizeNoModeComesNearTakesTheLargestThatFits)
{
    const uint16_t modes[] = {640, 480, 800, 600, 1024, 768, 1280, 1024, 1600, 1200, 1366, 768, 0};
    struct Case {
        const char* what;
        uint32_t width, height, screenWidth, screenHeight, wantWidth, wantHeight;
    } cases[] = {
        {"headless 1920x1080", 1920, 1080, 0, 0, 1280, 1024},
        {"1920x1080 on a laptop", 1920, 1080, 1366, 768, 1366, 768},
        {"1920x1080 on a 1024x768 desktop", 1920, 1080, 1024, 768, 1024, 768},
        {"3840x2160", 3840, 2160, 0, 0, 1600, 1200},
        {"the widest word", 65535, 1080, 0, 0, 1280, 1024},
        {"the largest words", 65535, 65535, 1600, 1200, 1600, 1200},
        {"too low for every mode", 4000, 400, 0, 0, 640, 480},
        {"a screen smaller than every mode", 1920, 1080, 320, 240, 640, 480},
    };
    for (const Case& c : cases) {
        uint32_t w = c.width, h = c.height;
        EXPECT_TRUE(main_FitDisplaySize(modes, c.screenWidth, c.screenHeight, &w, &h)) << c.what;
        EXPECT_EQ(w, c.wantWidth) << c.what;
        EXPECT_EQ(h, c.wantHeight) << c.what;
    }
    const uint16_t none[] = {0};
    uint32_t w = 1920, h = 1080;
    EXPECT_FALSE(main_FitDisplaySize(none, 0, 0, &w, &h));
    EXPECT_FALSE(main_FitDisplaySize(nullptr, 0, 0, &w, &h));
    EXPECT_EQ(w, 1920u);
    EXPECT_EQ(h, 1080u);
}

TEST(DisplayModeFlags, FromDepthAndGraphicsFlags)
{
    struct Case {
        int32_t depth;
        uint32_t gfxFlags, flags;
    } cases[] = {{0, 0, 0x15}, {1, 0, 0x19}, {0, 0x2000, 0x16}, {0, 0x1000, 0x115}, {1, 0x3000, 0x11A}};
    for (const Case& c : cases)
        EXPECT_EQ(main_DisplayModeFlags(c.depth, c.gfxFlags), c.flags) << c.depth << " " << c.gfxFlags;
}

} // namespace

namespace {

TEST(TextureFilter, FromTheFilteringBits)
{
    EXPECT_EQ(main_TextureFilter(0), 3u);
    EXPECT_EQ(main_TextureFilter(0x400), 4u);
    EXPECT_EQ(main_TextureFilter(0x800), 5u);
    EXPECT_EQ(main_TextureFilter(0xC00), 5u);
}

} // namespace

namespace {

TEST_F(SampleGame, TheSceneEngineRunsFromTheLoaderToTheShutDownOnTheScreensViewport)
{
    // Graphics options that differ from the engine's first values.
    {
        std::ofstream settings(folder.settingsFile(), std::ios::app);
        settings << "\"GfxFlags\"=dword:" << (21503 & ~0x380) << "\n\"GfxTextureScaleObject\"=dword:50\n";
    }
    main_Settings = ConfigSettings{};
    prefs_Init();
    ASSERT_TRUE(main_GlobalInit()) << ::testing::PrintToString(log.lines());
    EXPECT_TRUE(ge_IsInitiated());
    EXPECT_TRUE(log.contains("Scene engine started"));
    int32_t x = -1, y = -1, width = 0, height = 0, mirrorX = -1, mirrorY = -1;
    float aspect = 0;
    ASSERT_EQ(ge_ViewportGet(&x, &y, &width, &height, &aspect, &mirrorX, &mirrorY), 1u);
    DRENDER_SCREEN screen{};
    drender_GetScreen(&screen);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(uint32_t(width), screen.width);
    EXPECT_EQ(uint32_t(height), screen.height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(aspect, 1.0f);
    EXPECT_EQ(mirrorX + mirrorY, 0);
    const GE_SETTINGS* s = ge_GetSettings();
    EXPECT_EQ(s->transformOption, 0u);   // GfxFlags 0x80 clear
    EXPECT_EQ(s->textureSizeDouble, 1u); // 0x100 clear
    EXPECT_EQ(s->objectTextureFlag, 0u); // 0x200 clear
    EXPECT_EQ(s->objectTextureScale, 0.5f);
    EXPECT_EQ(s->worldTextureScale, 1.0f);

    uint32_t camera = 0;
    ASSERT_EQ(ge_CameraCreate(&camera), 1u); // still live at the shut-down
    main_GlobalExit();
    EXPECT_FALSE(ge_IsInitiated());
    EXPECT_EQ(ge_CameraCount(), 0u);
    EXPECT_TRUE(log.contains("Scene engine stopped"));
}

TEST(TrackGfxOptions, FarFadeAndFogFollowTheTrackAndTheWeather)
{
    TrackEntry tracks[2]{};
    tracks[1].flags = (1u << 24) | (1u << 29); // far fade by day, fog in the rain
    const TrackEntry* savedTracks = RaceSetup.Tracks;
    const uint32_t savedCount = RaceSetup.TrackCount, savedId = RaceSetup.TrackId,
                   savedAtmosphere = RaceSetup.GameAtmosphere, savedFlags = main_Settings.gfxFlags;
    RaceSetup.Tracks = tracks;
    RaceSetup.TrackCount = 2;
    struct Case {
        uint32_t gfxFlags, trackId, atmosphere;
        uint32_t transform, farFade, fog;
    } cases[] = {
        {0x83, 1, 0, 1, 1, 0}, {0x83, 1, 1, 1, 0, 1}, {0x03, 0, 0, 0, 0, 0}, // the track allows neither
        {0x80, 1, 0, 1, 0, 0},                                               // the settings allow neither
        {0x02, 1, 1, 0, 0, 1}, {0x83, 2, 0, 1, 0, 0},                        // no such track
        {0x83, 1, 2, 1, 0, 0},                                               // no such weather
    };
    for (const Case& c : cases) {
        main_Settings.gfxFlags = c.gfxFlags;
        RaceSetup.TrackId = c.trackId;
        RaceSetup.GameAtmosphere = c.atmosphere;
        main_ApplyTrackGfxOptions();
        const GE_SETTINGS* s = ge_GetSettings();
        EXPECT_EQ(s->transformOption, c.transform) << std::hex << c.gfxFlags << " " << c.trackId << c.atmosphere;
        EXPECT_EQ(s->worldDrawOption, c.farFade) << std::hex << c.gfxFlags << " " << c.trackId << c.atmosphere;
        EXPECT_EQ(s->fogEnable, c.fog) << std::hex << c.gfxFlags << " " << c.trackId << c.atmosphere;
    }
    RaceSetup.Tracks = savedTracks;
    RaceSetup.TrackCount = savedCount;
    RaceSetup.TrackId = savedId;
    RaceSetup.GameAtmosphere = savedAtmosphere;
    main_Settings.gfxFlags = savedFlags;
    ge_Exit(); // the settings' first values back
}

} // namespace
