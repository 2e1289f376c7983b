#include "app/global_init.h"
#include "app/sound_capture.h"

#include "ai/track_data.h"
#include "app/activity_loop.h"
#include "app/device_setup.h"
#include "app/loader_images.h"
#include "app/main_frame.h"
#include "app/main_function.h"
#include "editor/editor.h"
#include "effects/fx.h"
#include "effects/particles.h"
#include "effects/skidmarks.h"
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "foundation/sorting.h"
#include "foundation/strings.h"
#include "foundation/timers.h"
#include "frontend/menu_screen.h"
#include "frontend/multi_screen.h"
#include "frontend/registration.h"
#include "frontend/sound_device_variables.h"
#include "multiplayer/game_messages.h"
#include "multiplayer/multi_loop.h"
#include "physics/car.h"
#include "physics/physics.h"
#include "platform/settings.h"
#include "platform_media/dialogs.h"
#include "platform_media/sdl_presenter.h"
#include "platform_media/sound.h"
#include "platform_media/video.h"
#include "platform_media/window.h"
#include "race/camera_ground.h"
#include "race/game_glue.h"
#include "race/gfx_content.h"
#include "race/hud.h"
#include "race/race_display.h"
#include "race/race_setup.h"
#include "race/records.h"
#include "race/replay.h"
#include "renderer/drender.h"
#include "renderer/geodraw.h"
#include "renderer/geodraw_3d.h"
#include "renderer/gfx.h"
#include "scene/cameras.h"
#include "scene/engine.h"
#include "scene/engine_settings.h"
#include "scene_draw/engine_start.h"
#include "scene_draw/frame.h"
#include "scene_draw/frame_draw_hooks.h"
#include "scene_draw/textures.h"
#include "shell/config.h"
#include "shell/config_values.h"
#include "shell_media/control_layout.h"
#include "shell/file_load.h"
#include "shell_media/game_input.h"
#include "shell_media/input_devices.h"
#include "shell_media/input_poll.h"
#include "shell/languages.h"
#include "shell_media/loader_window.h"
#include "shell_media/main_window.h"
#include "shell/system_screen.h"
#include "shell/track_table.h"
#include "shell/window_handle.h"
#include "sound/audio_commentary.h"
#include "sound/audio_game.h"
#include "sound/cd_audio.h"
#include "sound/sounder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

const char MAIN_SOUND_DRIVERS[] = "No Sound\0";
const char MAIN_NO_SOUND[] = "No Sound";
const char MAIN_START_STOPPED[] = "Start-up stopped at ";

namespace {

enum : uint32_t {
    MUSIC_OPTION_BIT = 0x2,
    NO_TRACK = 65535,
};

struct GlobalInitState {
    uint32_t setupRequest = 0;
    uint32_t noSound = 0;
    uint32_t soundDriversListed = 0; // the sound devices were probed for the list
    // The driver the settings chose when no sound output opened at the
    // start: it stays the setting, and the game plays silent until a start
    // finds an output again ("" when the choice was played or is none).
    std::string keptSoundDevice;
    std::string silenceReason; // why no sound plays, for the log and the Sound page
    int32_t musicTrack = -1;
    uint8_t cdTrackBeforePause = 0; // CD track stopped while the game was in the background
    uint32_t cdArgument = 0;        // what the music control passed with the track
    ControlTable* controls = nullptr;
    ControlLayout* layout = nullptr; // the chosen control layout
    CarDataRecord* cars = nullptr;
    TrackEntry* tracks = nullptr;
    DriverEntry* drivers = nullptr;
    const char* bestTimesFile = nullptr; // the setting's, or the default

    // Flipped frames reach the game window through this presenter.
    platform::WindowPresenter presenter;
};

GlobalInitState g_globalInit;

uint32_t choiceCount(const char* choices)
{
    uint32_t n = 0;
    for (const char* p = choices; p && *p; p += std::strlen(p) + 1)
        ++n;
    return n;
}

// Loads a whole table from the data and hands it to its reader; false when
// the file is missing or its size does not fit the records (reported).
template <typename Record, typename Reader>
bool loadTable(const char* name, Reader read, Record** table, uint32_t* count)
{
    uint32_t size = 0;
    void* data = file_Load(name, &size);
    if (!data) {
        LOG_ERROR("Couldn't load ", name);
        return false;
    }
    *table = read(data, size, count);
    file_Free(data);
    if (!*table) {
        LOG_ERROR("Couldn't read ", name);
        return false;
    }
    return true;
}

void freeTables()
{
    mem_Free(g_globalInit.cars);
    mem_Free(g_globalInit.tracks);
    mem_Free(g_globalInit.drivers);
    g_globalInit.cars = nullptr;
    g_globalInit.tracks = nullptr;
    g_globalInit.drivers = nullptr;
    race_SetCarData(nullptr, 0);
    race_SetTracks(nullptr, 0);
    race_SetDrivers(nullptr, 0);
    main_Settings.tracks = nullptr;
    main_Settings.trackCount = 0;
}

bool plainElement(std::string_view element)
{
    if (element.empty() || element[0] == '.')
        return false;
    for (char c : element)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ' || c == '_' ||
              c == '-' || c == '.'))
            return false;
    return true;
}

// Elements separated by either slash, each a plain name.
bool plainRelativePath(std::string_view path)
{
    if (path.empty())
        return false;
    for (size_t start = 0;;) {
        const size_t end = path.find_first_of("/\\", start);
        if (!plainElement(path.substr(start, end == std::string_view::npos ? end : end - start)))
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

// What the player must know of the start though the game starts: in the log
// and on stderr, where a player who cannot see the game looks.
void tellPlayer(const std::string& text)
{
    LOG_WARNING(text.c_str());
    std::fprintf(stderr, "vrax2: %s\n", text.c_str());
    std::fflush(stderr);
}

// While the loader shows: the window's texture for the frames of the display
// mode the start will take and the renderer's code to draw it, which the
// mode's first frame would otherwise make after the loader. A mode the device
// setup changes makes its own at its first frame; nothing else is touched.
void prepareDisplayMode()
{
    const ConfigSettings& s = main_Settings;
    uint32_t width = 0, height = 0;
    main_StartDisplaySize(s, &width, &height);
    platform::window_PrepareFrame(int32_t(width), int32_t(height), s.renderDepth == 1 ? 32 : 16);
}

// The loader offers only its small setup button when every choice is known.
uint32_t runDeviceSetup()
{
    ConfigSettings& s = main_Settings;
    for (int32_t* choice : {&s.gfxDevice, &s.soundDevice, &s.language})
        if (*choice == -1)
            *choice = 0;
    return dlg_DeviceSetup();
}

bool startRenderer()
{
    ConfigSettings& s = main_Settings;
    video_System()->SetPresenter(&g_globalInit.presenter);
    // VRAX2_RASTER_THREADS, when set, still wins over the setting.
    video_System()->SetRasterThreads(int32_t(std::min(s.rasterThreads, 256u)));
    if (drender_Init(windows_GetHwnd(), uint32_t(s.gfxDevice < 0 ? 0 : s.gfxDevice)) != 1) {
        LOG_ERROR(MAIN_START_STOPPED, "the 3D device");
        return false;
    }
    config_SetChoice("GfxDevice", s.gfxDeviceNames, s.gfxDevice);
    // The settings keep the player's size whatever this start takes: a size
    // near a mode starts at that mode; one no mode comes near (kept from a
    // larger screen) at the largest that fits, for this start only; one
    // larger than this screen at the largest that fits on it, and one no
    // screen can have, each with a word. The player's number is never
    // written back as another.
    const uint32_t askedWidth = s.displayWidth, askedHeight = s.displayHeight;
    const std::string asked = main_DisplaySizeText(askedWidth, askedHeight);
    uint32_t width = 0, height = 0, screenWidth = 0, screenHeight = 0;
    const DisplaySizeFit fit = main_StartDisplaySize(s, &width, &height, &screenWidth, &screenHeight);
    main_TellDisplaySize(askedWidth, askedHeight, width, height, fit, screenWidth, screenHeight);
    LOG_INFO(main_DisplaySizeText(width, height).c_str());
    windows_Show();
    windows_SetCursorMode(CURSOR_MODE_GAME);

    uint32_t flags = main_DisplayModeFlags(s.renderDepth, s.gfxFlags);
    if (!drender_InitDisplayMode(width, height, flags)) {
        drender_ExitDisplayMode();
        if (!drender_InitDisplayMode(width, height, flags + DRENDER_DEEP_ZBUFFER)) {
            // The device's own first mode is the last try; the player's
            // settings stay as they are.
            const std::string wanted =
                main_DisplaySizeText(width, height) + " at " + (s.renderDepth == 1 ? "32" : "16") + " bits";
            drender_ExitDisplayMode();
            DRENDER_SCREEN used{};
            if (!drender_InitDisplayMode(0, 0, 0) || !drender_GetScreen(&used)) {
                LOG_ERROR("The display could not be started, neither in the mode ", wanted.c_str(),
                          " nor in the device's first mode");
                return false;
            }
            windows_ClearErrorMessage();
            tellPlayer("The display mode " + wanted +
                       " could not be started: " + main_DisplaySizeText(used.width, used.height) + " at " +
                       std::to_string(used.bitDepth) + " bits is used, and the settings keep " + asked);
        }
    }
    // Surfaces lost while the game was in the background come back when it
    // is activated again; a texture that cannot come back ends the game.
    windows_SetRestoreHook([]() -> uint32_t { return drender_RestoreTextures() ? 1u : 0u; });
    DRENDER_SCREEN screen{};
    drender_GetScreen(&screen);
    ge_ViewportSet(0, 0, int32_t(screen.width), int32_t(screen.height), 1.0f, 0, 0);
    sys_SetScreenSize(screen.width, screen.height);
    // The window takes the screen's size when the first frame is presented.
    return true;
}

// The scene engine's options from GfxFlags; the effects' texture format
// choice follows the texture-size double flag.
void applySceneOptions(const ConfigSettings& s)
{
    ge_SetTransformOption((s.gfxFlags & 0x80) ? 1 : 0);
    ge_SetTextureSizeDouble((s.gfxFlags & 0x100) ? 0 : 1);
    fx_SetTextureFormatChoice((s.gfxFlags & 0x100) ? 0 : 1);
    ge_SetObjectTextureFlag((s.gfxFlags & 0x200) ? 1 : 0);
    ge_SetObjectTextureScale(s.textureScaleObject);
    ge_SetWorldTextureScale(s.textureScaleWorld);
}

// A driver the settings name that this start did not list because no sound
// output opened (a headset away, no sound server): the choice is not
// unknown, so it asks for no device setup, and it is not the player's
// silence, so it is never stored as "No Sound". The game plays silent and
// says why; the next start with an output plays the chosen driver.
void keepSoundChoiceWithoutOutput()
{
    ConfigSettings& s = main_Settings;
    g_globalInit.keptSoundDevice.clear();
    g_globalInit.silenceReason.clear();
    if (s.soundDevice != -1 || !g_globalInit.soundDriversListed || sdr_IdDS >= 0 || sdr_IdNoSound < 0)
        return;
    const char* stored = config_GetString("SoundDevice", nullptr);
    if (!stored || !sdr_IsDriverName(stored) || str_EqualNoCase(stored, MAIN_NO_SOUND))
        return;
    g_globalInit.keptSoundDevice = stored;
    g_globalInit.silenceReason = "No sound output could be opened: the game plays silent, and " +
                                 g_globalInit.keptSoundDevice + " plays again at a start that finds one";
    s.soundDevice = sdr_IdNoSound;
    LOG_WARNING(g_globalInit.silenceReason.c_str());
}

} // namespace

void main_RequestSetup(uint32_t on) { g_globalInit.setupRequest = on ? 1 : 0; }

uint32_t main_NoSound() { return g_globalInit.noSound; }

const char* main_SilenceReason() { return g_globalInit.silenceReason.c_str(); }

uint32_t main_DisplayModeFlags(int32_t renderDepth, uint32_t gfxFlags)
{
    uint32_t flags = 0x14;
    if (renderDepth == 1)
        flags += 4;
    flags += (gfxFlags & 0x2000) ? 2 : 1;
    if (gfxFlags & 0x1000)
        flags += 0x100;
    return flags;
}

bool main_ReadDevices()
{
    ConfigSettings& s = main_Settings;
    LOG_INFO("Enumerating 3D devices");
    char* devices = nullptr;
    if (!drender_GetDevices(&devices)) {
        LOG_ERROR(MAIN_START_STOPPED, "the list of 3D devices");
        return false;
    }
    s.gfxDeviceNames = devices;
    LOG_INFO("Enumerating sound devices");
    // Listing the drivers opens the sound device: a player who chose silence
    // gets it without one (the full setup lists them when it runs).
    const char* stored = config_GetString("SoundDevice", nullptr);
    g_globalInit.soundDriversListed = !(stored && str_EqualNoCase(stored, MAIN_NO_SOUND));
    const char* drivers = MAIN_SOUND_DRIVERS;
    sdr_EnumDrivers(&drivers, g_globalInit.soundDriversListed);
    s.soundDeviceNames = drivers;
    LOG_INFO("Enumerating installed languages");
    if (!main_LanguageScan()) {
        LOG_ERROR(MAIN_START_STOPPED, "the list of languages");
        return false;
    }
    s.languageNames = language_Names();
    main_ConfigReadDevices();
    keepSoundChoiceWithoutOutput();
    return true;
}

void main_ListAllSoundDrivers()
{
    ConfigSettings& s = main_Settings;
    if (g_globalInit.soundDriversListed)
        return;
    // The choice is kept by name across the fuller list.
    const char* chosen = main_ChoiceGet(s.soundDeviceNames, s.soundDevice);
    const std::string name = chosen ? chosen : "";
    const char* drivers = MAIN_SOUND_DRIVERS;
    sdr_EnumDrivers(&drivers);
    s.soundDeviceNames = drivers;
    g_globalInit.soundDriversListed = 1;
    s.soundDevice = -1;
    int32_t index = 0;
    for (const char* entry = drivers; *entry; entry += std::strlen(entry) + 1, ++index)
        if (str_EqualNoCase(entry, name.c_str()))
            s.soundDevice = index;
}

bool main_LoadTables()
{
    ConfigSettings& s = main_Settings;
    freeTables();
    uint32_t count = 0;
    if (!loadTable("Data\\Car\\Cars.Bin", cardata_ReadTable, &g_globalInit.cars, &count)) {
        LOG_TRACE();
        return false;
    }
    race_SetCarData(g_globalInit.cars, count);
    windows_SetProgress(10);
    if (!loadTable("Data\\Location\\Tracks.Bin", track_ReadTable, &g_globalInit.tracks, &count)) {
        LOG_TRACE();
        return false;
    }
    race_SetTracks(g_globalInit.tracks, count);
    s.tracks = g_globalInit.tracks;
    s.trackCount = count;
    windows_SetProgress(20);
    if (!loadTable("Data\\Drivers\\Drivers.Bin", driver_ReadTable, &g_globalInit.drivers, &count)) {
        LOG_TRACE();
        return false;
    }
    race_SetDrivers(g_globalInit.drivers, count);
    windows_SetProgress(30);

    race_SetGameType(2);
    main_ConfigReadGame();
    g_globalInit.bestTimesFile = main_BestTimesFile(s.fileHighscores);
    records_LoadFile(g_globalInit.bestTimesFile);
    MenuScreen::SweepScreenFolders();
    windows_SetProgress(40);
    if (!ctrllayout_Init()) {
        LOG_ERROR(MAIN_START_STOPPED, "the control layouts");
        return false;
    }
    windows_SetProgress(60);
    if (!input_Init()) {
        LOG_ERROR(MAIN_START_STOPPED, "the input");
        return false;
    }
    windows_SetProgress(70);
    if (!ge_Init()) {
        LOG_ERROR(MAIN_START_STOPPED, "the scene engine");
        return false;
    }
    LOG_INFO("Scene engine started");
    windows_SetProgress(95);
    g_globalInit.layout = ctrllayout_FindByName(s.controlLayout);
    if (!g_globalInit.layout)
        g_globalInit.layout = ctrllayout_FindByName(ctrllayout_GetDefaultName());
    // Making it current also puts its name into GameControlLayout.
    if (!ctrllayout_SetCurrent(g_globalInit.layout)) {
        LOG_ERROR(MAIN_START_STOPPED, "the chosen control layout");
        return false;
    }
    windows_SetProgress(100);
    return true;
}

const char* main_BestTimesFile(const char* configured)
{
    const std::string_view name = configured ? configured : "";
    if (plainRelativePath(name))
        return configured;
    const std::string settings = platform::settings_FilePath();
    const size_t cut = settings.rfind('/');
    if (!name.empty() && name[0] == '/' && cut != std::string::npos) {
        const std::string_view folder = std::string_view(settings).substr(0, cut + 1);
        if (name.substr(0, folder.size()) == folder && plainRelativePath(name.substr(folder.size())))
            return configured;
    }
    LOG_WARNING("Best-time file refused, it must be a plain name in the game or settings folder: ",
                configured ? configured : log_EmptyText);
    LOG_WARNING("Best times are kept in ", CONFIG_DEFAULT_HIGHSCORES);
    return CONFIG_DEFAULT_HIGHSCORES;
}

uint32_t main_TextureFilter(uint32_t gfxFlags)
{
    if (gfxFlags & 0x800)
        return 5;
    return (gfxFlags & 0x400) ? 4 : 3;
}

uint32_t main_LoaderHook(void*) { return 1; }

void main_ApplyTrackGfxOptions()
{
    const uint32_t gfxFlags = main_Settings.gfxFlags;
    const RaceSetupBlock& r = race_Setup();
    // Bits 24 and 28 of the chosen track's flags, plus the atmosphere (0 day,
    // 1 rain): far fade and fog for that weather on that track.
    uint32_t trackFlags = 0;
    if (r.Tracks && r.TrackId < r.TrackCount && r.GameAtmosphere <= 1)
        trackFlags = r.Tracks[r.TrackId].flags >> r.GameAtmosphere;
    ge_SetTransformOption((gfxFlags & 0x80) ? 1 : 0);
    ge_SetWorldDrawOption((gfxFlags & 0x1) && (trackFlags & (1u << 24)) ? 1 : 0);
    ge_SetFogEnable((gfxFlags & 0x2) && (trackFlags & (1u << 28)) ? 1 : 0);
}

bool main_GlobalInit()
{
    ConfigSettings& s = main_Settings;
    // Every frame is the one loop's, which shows it and keeps the frame
    // rate through the program's one frame function.
    main_FrameInstall();
    loop_Install();
    // Widget files name their classes: every class is known before any loads.
    fe_RegisterClasses();
    // The edit menus' dialogs: reached only on a screen being edited ("-edit").
    ed_InstallDialogs();
    // The car physics reaches the computer drivers through these.
    PHY_HOOKS driverHooks = phy_GetHooks();
    ai_FillPhysicsHooks(&driverHooks);
    phy_SetHooks(driverHooks);
    // Race steps record the human players' controls into the replay, or play them from it.
    GInputHooks inputHooks = ginput_GetHooks();
    // Reading a player's layout also takes a screenshot on its key.
    inputHooks.layoutStep = game_SnapshotCheck;
    inputHooks.recordControls = replay_RecordControls;
    inputHooks.playControls = replay_PlayControls;
    ginput_SetHooks(&inputHooks);
    if (!config_Open()) {
        LOG_ERROR(MAIN_START_STOPPED, "the settings");
        return false;
    }
    int argCount = 0;
    char** arguments = gmain_Arguments(&argCount);
    if (!multi_ParseCommandLine(argCount, arguments)) {
        LOG_ERROR(MAIN_START_STOPPED, "the network options");
        return false;
    }
    if (!main_ReadDevices() || !main_LoadTables()) {
        LOG_TRACE();
        return false;
    }
    uint32_t known = s.gfxDevice != -1 && s.soundDevice != -1 && s.language != -1;
    // Without a display nobody sees the loader: its pictures would be read,
    // decoded and converted for nothing, a tenth of a headless start.
    const bool loaderSeen = platform::dialog_Shown() != 0;
    if (loaderSeen && !windows_LoadLoaderImages()) {
        LOG_ERROR(MAIN_START_STOPPED, "the loader's pictures");
        return false;
    }
    if (loaderSeen)
        windows_SetLoaderPainter(windows_PaintLoader);
    windows_SetLoaderPrepare(prepareDisplayMode);
    const uint32_t loaded = windows_RunLoader(main_LoaderHook, nullptr, runDeviceSetup, known && !g_globalInit.setupRequest);
    windows_SetLoaderPrepare(nullptr);
    windows_SetLoaderPainter(nullptr);
    loader_FreeImages();
    if (loaded != 1) {
        // Quit in the device setup stops the start on purpose.
        if (race_Setup().State & STATE_QUIT)
            LOG_TRACE();
        else
            LOG_ERROR(MAIN_START_STOPPED, "the loader");
        return false;
    }
    applySceneOptions(s);
    gd_SetTextureFilter(main_TextureFilter(s.gfxFlags));

    g_globalInit.controls = di_Open(nullptr, 7);
    if (!g_globalInit.controls) {
        LOG_ERROR(MAIN_START_STOPPED, "the input devices");
        return false;
    }

    if (config_ReadTimer() == 1) {
        timer_UsePerformanceCounter();
        LOG_INFO("Timers are using QueryPerformanceCounter");
    } else {
        timer_UseSystemClock();
        LOG_INFO("Timers are using timeGetTime");
    }

    const char* soundName = main_ChoiceGet(s.soundDeviceNames, s.soundDevice);
    g_globalInit.noSound = s.soundDevice == int32_t(choiceCount(s.soundDeviceNames)) ||
                (soundName && std::strcmp(soundName, MAIN_NO_SOUND) == 0);
    // A choice kept for an output that is away stays the setting as it was,
    // unless the player chose again in the device setup.
    const char* stored = config_GetString("SoundDevice", nullptr);
    const bool kept = !g_globalInit.keptSoundDevice.empty() && s.soundDevice == sdr_IdNoSound && stored &&
                      g_globalInit.keptSoundDevice == stored;
    if (!kept) {
        g_globalInit.keptSoundDevice.clear();
        g_globalInit.silenceReason.clear();
        config_SetChoice("SoundDevice", s.soundDeviceNames, s.soundDevice);
    }
    // A listened-to run plays on the loopback device.
    soundcapture_Install();
    // The driver plays on the output the Sound page chose.
    platform::sound_SetOutput(s.soundOutput);
    // A choice that names no driver of this machine plays no sound.
    if (!sdr_Create(s.soundDevice)) {
        g_globalInit.noSound = 1;
        sdr_Create(sdr_IdNoSound);
    }
    if (*s.soundOutput && platform::sound_IsOpen() && platform::sound_Kind() == platform::SoundDeviceKind::Default &&
        platform::sound_OutputOpened() != s.soundOutput)
        LOG_WARNING("Sound output not found, the system's default plays: ", s.soundOutput);

    if (!startRenderer()) {
        LOG_TRACE();
        return false;
    }
    gd_Init();
    if (!gfx_InitPlatform()) {
        LOG_ERROR(MAIN_START_STOPPED, "the 2D graphics");
        return false;
    }
    // The music level reaches the CD line through the shell's music volume.
    audio_SetMusicHook([](float level) { music_SetVolume(level); });
    // A driver whose device does not open leaves the game silent.
    if (!audio_Init())
        LOG_TRACE();
    // The physics plays the props' knocks through the game sound; the
    // computer drivers' hooks are in already.
    PHY_HOOKS physicsHooks = phy_GetHooks();
    physicsHooks.playSample = [](uint32_t flags, uint32_t sample, float volume, float pitch, const float* position) {
        audio_PlaySample(flags, sample, volume, pitch, position);
    };
    physicsHooks.carVolume = audio_GetCarVolume;
    phy_SetHooks(physicsHooks);
    // The in-race display's start lights, chat and fade go through the game sound.
    HudHooks hudHooks{};
    hudHooks.playSample = [](uint32_t sample, float volume, float pitch) {
        audio_PlaySample(0, sample, volume, pitch, nullptr);
    };
    hudHooks.setLevel = [](uint32_t level, float value) {
        if (level == HUD_LEVEL_CAR)
            audio_SetCarVolumeInstant(value);
        else if (level == HUD_LEVEL_SPEECH)
            audio_SetSpeechVolumeInstant(value);
        else if (level == HUD_LEVEL_ENVIRONMENT)
            audio_SetEnvironmentVolumeInstant(value);
        else
            audio_SetMusicVolume(value);
    };
    hudHooks.getLevel = [](uint32_t level) {
        const float levels[HUD_LEVELS] = {audio_GetCarVolume(), audio_GetSpeechVolume(), audio_GetEnvironmentVolume(),
                                          audio_GetMusicVolume()};
        return level < HUD_LEVELS ? levels[level] : 0.0f;
    };
    // The in-race chat and network panel go through the network layer.
    hudHooks.netStats = multi_GetStats;
    hudHooks.chatCommand = multi_ChatCommand;
    hudHooks.sendText = [](const char* text) { multi_SendText(text); };
    hud_SetHooks(hudHooks);
    // The Sound page offers every driver, though start-up listed only "No
    // Sound" for a player who chose it.
    FeSoundDeviceHooks soundDevices;
    soundDevices.listAll = main_ListAllSoundDrivers;
    soundDevices.outputs = platform::sound_OutputNames;
    soundDevices.silence = main_SilenceReason;
    fe_SetSoundDeviceHooks(soundDevices);
    // Between network races the server's pages show on the multiplayer
    // screen, its rows with the points the server gave, the link kept alive.
    multi_SetScreenHook([](uint32_t pageWord) {
        return multimenu_ShowTask(
            pageWord, [](uint32_t car) { return car < MULTI_CARS ? multi_Messages().cars[car].listValue : 0u; },
            multi_ScreenFrame);
    });
    // A player reading a question or a box is not silent to the game
    // server: its frames keep the link as the game's own frames do.
    platform::dialog_SetKeepAliveHook(multi_KeepAlive);
    // The track's animated objects sound at their places, at the
    // environment level.
    GfxSceneSoundHooks sceneSound;
    sceneSound.start = [](uint32_t sample, const float position[3]) {
        audio_PlaySample(SOUND_FLAG_POSITIONAL, sample, audio_EnvironmentOutput(), 1.0f, position);
    };
    sceneSound.stop = [](uint32_t sample) { audio_SampleStop(sample); };
    content_SetSceneSoundHooks(sceneSound);
    // The lightning's thunder plays at a share of the environment volume.
    fx_SetThunderHook([](uint32_t sample, float factor) {
        audio_PlaySample(0, sample, factor * audio_GetEnvironmentVolume(), 1.0f, nullptr);
    });
    // The championship commentary speaks through the sound layer.
    const SpeechHooks commentary = audio_CommentaryHooks();
    speech_SetHooks(&commentary);
    // Cars are tinted by the light under them, which the race cameras keep,
    // and by the sound layer's level for the viewed car's place.
    GE_TINT_SOURCE tint{};
    tint.groundLight = [](uint32_t carNumber, GE_RGB* light) {
        if (carNumber >= PHY_MAX_CARS)
            return false;
        const uint32_t previous = cam_GroundQuadSelect(carNumber);
        const float* point = cam_GroundQuadPoint(0, 0);
        cam_GroundQuadSelect(previous);
        *light = {point[0], point[1], point[2]};
        return true;
    };
    tint.trackLevel = audio_TrackLevel;
    ge_SetTintSource(tint);
    // The 3D passes draw the scene engine's frame and the effects' buffers.
    GD_SCENE_HOOKS sceneHooks = ge_FrameDrawHooks();
    // Each car's ground shadow is the outline the race's track update built.
    sceneHooks.groundPolygon = game_CarGroundPolygon;
    gd_SetSceneHooks(sceneHooks);
    GD_EFFECT_HOOKS effectHooks = gd_GetEffectHooks();
    effectHooks.skidmarks = skidmark_GetPrimBuffer;
    effectHooks.particles = pfx_GetPrimBuffer;
    effectHooks.sprites = fx_SpriteGetPrimBuffer;
    effectHooks.sunFlare = fx_SunFlareGetQuad;
    effectHooks.rain = fx_RainGetPrimBuffer;
    effectHooks.flash = fx_FlashGetQuad;
    gd_SetEffectHooks(effectHooks);
    GE_ENVMAP_SOURCE envMap{};
    envMap.load = fx_EnvMapLoad;
    envMap.texture = fx_EnvMap;
    envMap.release = fx_EnvMapFree;
    ge_SetEnvMapSource(envMap);
    // Silence opens no device for music either.
    if (!g_globalInit.noSound && cd_Open())
        s.soundFlags |= MUSIC_OPTION_BIT;
    else
        s.soundFlags &= ~uint32_t(MUSIC_OPTION_BIT);
    // Music stops while the game is in the background and comes back with it.
    windows_SetDeactivatedHook([]() -> uint32_t {
        if ((main_Settings.soundFlags & MUSIC_OPTION_BIT) && cd_GetStatus()) {
            g_globalInit.cdTrackBeforePause = cd_IsPlaying();
            cd_Stop();
        }
        return 1;
    });
    windows_SetReactivatedHook([]() -> uint32_t {
        if ((main_Settings.soundFlags & MUSIC_OPTION_BIT) && g_globalInit.cdTrackBeforePause)
            cd_Play(g_globalInit.cdTrackBeforePause, int32_t(g_globalInit.cdArgument));
        g_globalInit.cdTrackBeforePause = 0;
        return 1;
    });
    return true;
}

void main_GlobalExit()
{
    platform::dialog_SetKeepAliveHook(nullptr);
    phy_SetHooks(PHY_HOOKS{});
    hud_SetHooks(HudHooks{});
    fe_SetSoundDeviceHooks(FeSoundDeviceHooks{});
    replay_Exit();
    ginput_SetHooks(nullptr);
    content_SetSceneSoundHooks(GfxSceneSoundHooks{});
    main_FrameLog();
    loop_Remove();
    main_FrameRemove();
    gd_SetSceneHooks(GD_SCENE_HOOKS{});
    gd_SetEffectHooks(GD_EFFECT_HOOKS{});
    fx_SetThunderHook(nullptr);
    speech_SetHooks(nullptr);
    ge_SetTintSource(GE_TINT_SOURCE{});
    ge_SetEnvMapSource(GE_ENVMAP_SOURCE{});
    if (main_Settings.soundFlags & MUSIC_OPTION_BIT) {
        if (cd_GetStatus())
            cd_Stop();
        cd_Close();
    }
    windows_SetDeactivatedHook(nullptr);
    windows_SetReactivatedHook(nullptr);
    windows_SetRestoreHook(nullptr);
    gfx_ExitPlatform();
    gd_Exit();
    drender_TextExit();
    drender_ExitDisplayMode();
    sys_SetScreenSize(0, 0);
    video_System()->SetPresenter(nullptr);
    windows_SetCursorMode(CURSOR_MODE_LOADER);
    sort_FreeBuffer();
    if (pSounder)
        audio_Exit();
    sdr_Destroy();
    const bool sceneStarted = ge_IsInitiated();
    ge_Exit();
    if (sceneStarted)
        LOG_INFO("Scene engine stopped");
    if (g_globalInit.controls) {
        di_Close(g_globalInit.controls);
        g_globalInit.controls = nullptr;
    }
    if (race_Setup().State & STATE_NETWORK)
        multi_Exit();
    g_globalInit.layout = nullptr;
    if (ctrllayout_GetCount() >= 0)
        ctrllayout_SaveAll();
    ConfigSettings& s = main_Settings;
    bool gameRead = s.gameLoaded != 0;
    if (config_IsOpen())
        main_ConfigWrite();
    if (gameRead && g_globalInit.bestTimesFile)
        records_SaveFile(g_globalInit.bestTimesFile);
    g_globalInit.bestTimesFile = nullptr;
    freeTables();
    main_LanguageClose();
    // The device names belong to the renderer, which the program entry ends.
    s.gfxDeviceNames = nullptr;
}

uint32_t music_PlayTrack(int32_t track, uint32_t argument)
{
    if (g_globalInit.noSound)
        return 1;
    if (race_Setup().State & STATE_DATA_ROOT)
        return 0;
    if (track == g_globalInit.musicTrack)
        return 1;
    g_globalInit.musicTrack = track;
    if (!(main_Settings.soundFlags & MUSIC_OPTION_BIT))
        return 1;
    // Music track n is CD track n + 2.
    g_globalInit.cdArgument = argument;
    return cd_Play(uint8_t(track + 2), int32_t(argument)) ? 1 : 0;
}

uint32_t music_Stop()
{
    if (g_globalInit.noSound)
        return 1;
    if (race_Setup().State & STATE_DATA_ROOT)
        return 0;
    g_globalInit.musicTrack = -1;
    if (main_Settings.soundFlags & MUSIC_OPTION_BIT)
        cd_Stop();
    return 1;
}

uint32_t music_SetVolume(float volume)
{
    if (g_globalInit.noSound)
        return 1;
    if (race_Setup().State & STATE_DATA_ROOT)
        return 0;
    sdr_SetCDVolume(volume);
    return 1;
}

uint32_t music_GetTrack()
{
    if (g_globalInit.noSound || (race_Setup().State & STATE_DATA_ROOT) || !(main_Settings.soundFlags & MUSIC_OPTION_BIT))
        return NO_TRACK;
    const uint8_t playing = cd_IsPlaying();
    return playing ? uint32_t(playing) - 2u : uint32_t(NO_TRACK);
}
