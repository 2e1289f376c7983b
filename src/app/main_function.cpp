#include "app/main_function.h"

#include "app/global_init.h"
#include "app/program_entry.h"
#include "app/race_start.h"
#include "foundation/error_reporter.h"
#include "foundation/strings.h"
#include "platform/clock.h"
#include "race/championship.h"
#include "race/race_hooks.h"
#include "race/race_setup.h"
#include "race/units.h"
#include "renderer/drender.h"
#include "renderer/font.h"
#include "renderer/intro_display.h"
#include "renderer/snapshot.h"
#include "renderer/view.h"
#include "scene/gfx_scene.h"
#include "shell/config.h"
#include "shell/config_values.h"
#include "shell/control_table.h"
#include "shell/input_poll.h"
#include "shell/intro.h"
#include "shell/prefs.h"
#include "shell/recordings.h"

#include <cmath>
#include <limits>

char gmain_SaveFramesName[GMAIN_FRAME_NAME_SIZE] = {};
int32_t gmain_MixFrames = 0;
int32_t gmain_ScaleFrames = 0;
uint32_t gmain_ScreenshotLogos = 1;
const char* gmain_ScriptName = nullptr;

namespace {

// The debug setting that records every input poll to the recording file.
const char kRecordInputSetting[] = "RecordInput";

enum : uint32_t {
    EMPTY_SCREEN_FRAME_MS = 10, // the empty screen has no need of more frames
};

struct MainFunctionState {
    int argCount = 0;
    char** argVector = nullptr;
    // Copying the race settings back at exit is only right once they were
    // copied in: after a failed start-up the race block holds no settings of
    // the player's.
    bool raceSettingsTaken = false;
    // The full-screen view the game draws into.
    VIEW fullView{};
};

MainFunctionState g;

// A number option's value, its fraction cut off; out of range values stop at
// the ends of the range instead of overflowing.
int32_t wholeNumber(const char* text)
{
    const double value = std::trunc(str_ToDouble(text));
    if (!(value == value))
        return 0;
    if (value <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (value >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

// Reports an option given without its value; 0 ends the parsing.
uint32_t missingValue(const char* what, const char* option)
{
    LOG_ERROR(what, option, "' argument!");
    return 0;
}

// Whether input is recorded: a debug setting, read while the configuration
// is open (it stays open after the global initialisation).
uint32_t recordInputSetting()
{
    const bool wasOpen = config_IsOpen();
    if (!wasOpen && !config_Open())
        return 0;
    const uint32_t record = config_GetDword(kRecordInputSetting, 0);
    if (!wasOpen)
        config_Close();
    return record;
}

// The hooks around the intro movies: nothing needs doing there.
int introHook() { return 1; }

} // namespace

uint32_t gmain_IsOption(const char* argument, const char* option)
{
    if (!argument || !option)
        return 0;
    for (; *argument && *option; ++argument, ++option)
        if (str_LowerTable[uint8_t(*argument)] != str_LowerTable[uint8_t(*option)])
            return 0;
    return *argument == *option;
}

void gmain_SetArguments(int argCount, char** argVector)
{
    g.argCount = argVector ? argCount : 0;
    g.argVector = argVector;
}

uint32_t gmain_ParseOptions()
{
    for (int i = 0; i < g.argCount; ++i) {
        const char* arg = g.argVector[i];
        // A value is examined as an option in its own turn.
        const char* next = i + 1 < g.argCount ? g.argVector[i + 1] : nullptr;
        if (gmain_IsOption(arg, "-saveframes")) {
            if (!next)
                return missingValue("Filename must follow '", "-saveframes");
            str_CopyN(gmain_SaveFramesName, next, GMAIN_FRAME_NAME_SIZE);
            LOG_INFO("Arg -saveframes: Frame saving enabled, First file '", gmain_SaveFramesName, "'");
        } else if (gmain_IsOption(arg, "-mixframes")) {
            if (!next)
                return missingValue("Number of frames must follow '", "-mixframes");
            gmain_MixFrames = wholeNumber(next);
            LOG_INFO("Arg -mixframes: Animation frames will be mixed");
        } else if (gmain_IsOption(arg, "-scaleframes")) {
            if (!next)
                return missingValue("Scale factor must follow '", "-scaleframes");
            gmain_ScaleFrames = wholeNumber(next);
            LOG_INFO("Arg -scaleframes: Animation frames will be scaled before saving");
        } else if (gmain_IsOption(arg, "-nointro")) {
            RaceSetup.State |= STATE_NO_INTRO;
            LOG_INFO("Arg -nointro: No intro will be executed");
        } else if (gmain_IsOption(arg, "-nologos")) {
            gmain_ScreenshotLogos = 0;
            LOG_INFO("Arg -nologos: Screenshot logos initially turned off");
        } else if (gmain_IsOption(arg, "-replay")) {
            // The recording is optional: without one the last replay plays.
            if (next && !record_LoadFile(next)) {
                LOG_TRACE();
                return 0;
            }
            RaceSetup.State |= STATE_REPLAY | STATE_NO_BEST_TIMES;
            LOG_INFO("Arg -replay: Replay enabled");
        } else if (gmain_IsOption(arg, "-script")) {
            if (!next)
                return missingValue("Filename must follow '", "-script");
            RaceSetup.State |= STATE_SCRIPT;
            gmain_ScriptName = next;
            LOG_INFO("Arg -script: Script set: ", next);
        }
    }
    return 1;
}

uint32_t gmain_PlayIntro()
{
    if (RaceSetup.State & STATE_NO_INTRO)
        return 1;
    // The movies play on the renderer's back buffer; without a display mode
    // the player leaves them out.
    intro_SetDisplay(drender_IsInitiated() ? drender_IntroDisplay() : nullptr);
    uint32_t result = introHook() > 0 && introHook() > 0 && intro_PlayStartMovies() > 0;
    introHook(); // the closing hook runs in every case
    return result ? 1 : 0;
}

namespace {
const uint32_t kFontLoadOrder[] = {2, 1, 3, 4, 5};
const uint32_t kFontFreeOrder[] = {3, 4, 5, 1, 2};

uint32_t startGame()
{
    if (!gmain_ParseOptions()) {
        LOG_TRACE();
        return 0;
    }
    snapshot_SetImprint(gmain_ScreenshotLogos);
    snapshot_SetFrameOptions(gmain_MixFrames, gmain_ScaleFrames);
    main_RequestSetup(main_SetupRequested);
    if (!prefs_Init() || !main_GlobalInit()) {
        LOG_TRACE();
        return 0;
    }
    input_SelectMode((RaceSetup.State & STATE_SCRIPT) ? gmain_ScriptName : nullptr, recordInputSetting());
    if (!gmain_PlayIntro()) {
        LOG_TRACE();
        return 0;
    }
    // No car override exists yet: the chosen car is kept within the table.
    if (!prefs_Apply(RaceSetup.CarDataCount, 0)) {
        LOG_TRACE();
        return 0;
    }
    race_SettingsFromConfig();
    g.raceSettingsTaken = true;
    unit_Init();
    unit_ApplySettings(main_Settings.units);
    champ_Init();
    main_RaceHooksInstall();
    // Game audio starts here once it exists.
    if (!view_Init(&g.fullView) || !view_Activate(&g.fullView)) {
        LOG_TRACE();
        return 0;
    }
    gfx_SetViews(&g.fullView, 1);
    for (uint32_t font : kFontLoadOrder)
        if (!font_Load(font)) {
            LOG_TRACE();
            return 0;
        }
    for (uint32_t font : kFontLoadOrder)
        if (!font_Relocate(font)) {
            LOG_TRACE();
            return 0;
        }
    if (!font_InitPlatform() || font_TextsFreeAllPlatform() <= 0) {
        LOG_TRACE();
        return 0;
    }
    return 1;
}

uint32_t endGame()
{
    font_ExitPlatform();
    for (uint32_t font : kFontFreeOrder)
        font_Free(font);
    gfx_SetViews(nullptr, 0);
    view_Exit(&g.fullView);
    main_RaceHooksRemove();
    // Game audio stops here once it exists.
    if (g.raceSettingsTaken)
        race_SettingsToConfig();
    g.raceSettingsTaken = false;
    main_GlobalExit();
    input_Exit();
    return 1;
}

} // namespace

// Start-up reads every setting and writes the missing ones back with their
// defaults, and exit writes every setting: each is one group of changes, so
// the settings file is written once, not once a value.
uint32_t gmain_Init()
{
    config_BeginChanges();
    const uint32_t started = startGame();
    config_EndChanges();
    return started;
}

uint32_t gmain_Exit()
{
    config_BeginChanges();
    const uint32_t ended = endGame();
    config_EndChanges();
    return ended;
}

uint32_t gmain_EmptyScreenRun()
{
    LOG_INFO("No main menu yet: an empty screen runs until Escape or a close of the window");
    for (;;) {
        // Timers first: a played-back frame then brings its recorded times.
        input_TimerTick();
        if (input_Update(1) == INPUT_UPDATE_WINDOW_GONE)
            break;
        if (hdl_GetFlag0(GMAIN_KEY_ESCAPE))
            break;
        if (drender_IsInitiated()) {
            drender_ClearBackBuffer(nullptr, 0);
            drender_Flip();
        }
        platform::clock_Sleep(EMPTY_SCREEN_FRAME_MS);
    }
    RaceSetup.State |= STATE_QUIT;
    return 1;
}

uint32_t gmain_LoopStep()
{
    RaceSetup.GameType = 0;
    uint32_t ran;
    if (RaceSetup.State & STATE_NETWORK) {
        // Network mode runs the multiplayer screen here once it exists.
        LOG_ERROR("Network mode is not available");
        ran = 0;
    } else if (race_Hooks().trackLoad && race_Hooks().physicsStep) {
        ran = gmain_SinglePlayerRace();
    } else {
        // Without the race content's loaders and the cars' steps no race
        // can load or move yet.
        ran = gmain_EmptyScreenRun();
    }
    return ran && !(RaceSetup.State & STATE_QUIT);
}

uint32_t gmain_Loop()
{
    while (gmain_LoopStep()) {
    }
    return 1;
}

uint32_t gmain_Main(int argCount, char** argVector)
{
    gmain_SetArguments(argCount, argVector);
    RaceSetup.State &= ~STATE_QUIT;
    uint32_t result = 0;
    if (gmain_Init()) {
        gmain_Loop();
        result = 1;
    }
    gmain_Exit();
    return result;
}
