#include "app/main_function.h"

#include "app/close_at_step.h"
#include "app/event_script.h"
#include "app/global_init.h"
#include "app/program_entry.h"
#include "app/race_start.h"
#include "foundation/error_reporter.h"
#include "foundation/program_help.h"
#include "foundation/strings.h"
#include "frontend/file_notices.h"
#include "frontend/race_series.h"
#include "multiplayer/multi_loop.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "race/championship.h"
#include "race/kept_aside.h"
#include "race/race_hooks.h"
#include "race/race_setup.h"
#include "race/replay.h"
#include "race/units.h"
#include "renderer/drender.h"
#include "renderer/font.h"
#include "renderer/intro_display.h"
#include "renderer/snapshot.h"
#include "renderer/view.h"
#include "scene_draw/gfx_scene.h"
#include "shell/config.h"
#include "shell/config_values.h"
#include "shell/control_table.h"
#include "shell_media/input_poll.h"
#include "shell_media/intro.h"
#include "shell/prefs.h"
#include "shell/recordings.h"
#include "shell/window_handle.h"
#include "widgets/system.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

char gmain_SaveFramesName[GMAIN_FRAME_NAME_SIZE] = {};
int32_t gmain_MixFrames = 0;
int32_t gmain_ScaleFrames = 0;
uint32_t gmain_ScreenshotLogos = 1;
const char* gmain_ScriptName = nullptr;
uint32_t gmain_DebugMenu = 0;
const char* gmain_ReplayName = nullptr;

namespace {

// The debug setting that records every input poll to the recording file.
const char kRecordInputSetting[] = "RecordInput";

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

MainFunctionState g_mainFunction;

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

// Reports an option given without its value, which ends the parsing.
void missingValue(const char* what, const char* option) { LOG_ERROR(what, option, "' argument!"); }

enum OptionId : uint32_t {
    OPTION_SAVE_FRAMES,
    OPTION_MIX_FRAMES,
    OPTION_SCALE_FRAMES,
    OPTION_NO_INTRO,
    OPTION_NO_LOGOS,
    OPTION_REPLAY,
    OPTION_SCRIPT,
    OPTION_SETUP,
    OPTION_EDIT,
    OPTION_DEBUG_MENU,
    OPTION_NETWORK, // read by the multiplayer system
};

struct GmainOption {
    OptionId id;
    const char* name;
    const char* value;   // what follows it, null when nothing does
    bool valueOptional;
    const char* missing; // the report's start when the value is missing
    const char* help;
};

const GmainOption kOptions[] = {
    {OPTION_SETUP, "-setup", nullptr, false, nullptr, "run the device setup before the game"},
    {OPTION_NO_INTRO, "-nointro", nullptr, false, nullptr, "leave out the intro movies"},
    {OPTION_NO_LOGOS, "-nologos", nullptr, false, nullptr, "screenshots without the logos"},
    {OPTION_EDIT, "-edit", nullptr, false, nullptr, "menu editing: the second mouse button opens edit menus"},
    {OPTION_DEBUG_MENU, "-debugmenu", nullptr, false, nullptr, "start in the debug quick-race menu, not the main menu"},
    {OPTION_REPLAY, "-replay", "FILE", true, nullptr, "replay a saved race (without FILE the last race)"},
    {OPTION_SCRIPT, "-script", "FILE", false, "Filename must follow '",
     "play a recorded input file in place of live input"},
    {OPTION_SAVE_FRAMES, "-saveframes", "FILE", false, "Filename must follow '", "save every frame, the first as FILE"},
    {OPTION_MIX_FRAMES, "-mixframes", "N", false, "Number of frames must follow '", "mix N frames into each saved one"},
    {OPTION_SCALE_FRAMES, "-scaleframes", "N", false, "Scale factor must follow '", "scale saved frames by N"},
    {OPTION_NETWORK, "-address", "HOST:PORT", false, "Address must follow '",
     "network mode: join the game server there"},
    {OPTION_NETWORK, "-password", "WORD", false, "Password must follow '",
     "the game server's password (shows in the process list)"},
    {OPTION_NETWORK, "-passwordfile", "FILE", false, "Filename must follow '",
     "the game server's password, the first line of FILE"},
    {OPTION_NETWORK, "-gamemasterid", "N", false, "Number must follow '", "the game master's id for the game server"},
    {OPTION_NETWORK, "-lobby", nullptr, false, nullptr,
     "the lobby started the game: a lost game server ends it, not the main menu"},
};

bool isOptionWord(const char* word) { return word && word[0] == '-'; }

const GmainOption* findOption(const char* word)
{
    for (const GmainOption& option : kOptions)
        if (gmain_IsOption(word, option.name))
            return &option;
    return nullptr;
}

// Launchers may pass options of their own: the game says so and goes on.
void unknownOption(const char* word)
{
    LOG_WARNING("Unknown option ignored: ", word);
    std::fprintf(stderr, "vrax2: unknown option '%s' ignored (--help lists the options)\n", word);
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
    g_mainFunction.argCount = argVector ? argCount : 0;
    g_mainFunction.argVector = argVector;
}

char** gmain_Arguments(int* argCount)
{
    if (argCount)
        *argCount = g_mainFunction.argCount;
    return g_mainFunction.argVector;
}

uint32_t gmain_ParseOptions()
{
    gmain_ReplayName = nullptr;
    gmain_DebugMenu = 0;
    for (int i = 0; i < g_mainFunction.argCount; ++i) {
        const char* arg = g_mainFunction.argVector[i];
        // A word that starts with '-' is never a value: "-replay -nointro"
        // replays the last race without the intro.
        const char* next = i + 1 < g_mainFunction.argCount && !isOptionWord(g_mainFunction.argVector[i + 1]) ? g_mainFunction.argVector[i + 1] : nullptr;
        const GmainOption* option = findOption(arg);
        if (!option) {
            if (isOptionWord(arg))
                unknownOption(arg);
            continue;
        }
        if (option->value && !next && !option->valueOptional) {
            missingValue(option->missing, option->name);
            return 0;
        }
        if (option->value && next)
            ++i;
        switch (option->id) {
        case OPTION_SAVE_FRAMES:
            str_CopyN(gmain_SaveFramesName, next, GMAIN_FRAME_NAME_SIZE);
            LOG_INFO("Arg -saveframes: Frame saving enabled, First file '", gmain_SaveFramesName, "'");
            break;
        case OPTION_MIX_FRAMES:
            gmain_MixFrames = wholeNumber(next);
            LOG_INFO("Arg -mixframes: Animation frames will be mixed");
            break;
        case OPTION_SCALE_FRAMES:
            gmain_ScaleFrames = wholeNumber(next);
            LOG_INFO("Arg -scaleframes: Animation frames will be scaled before saving");
            break;
        case OPTION_NO_INTRO:
            race_SetStateBits(STATE_NO_INTRO);
            LOG_INFO("Arg -nointro: No intro will be executed");
            break;
        case OPTION_NO_LOGOS:
            gmain_ScreenshotLogos = 0;
            LOG_INFO("Arg -nologos: Screenshot logos initially turned off");
            break;
        case OPTION_REPLAY:
            // The recording is optional: without one the last race replays.
            // It is copied once the settings say where recordings live.
            gmain_ReplayName = next;
            race_SetStateBits(STATE_REPLAY | STATE_NO_BEST_TIMES);
            LOG_INFO("Arg -replay: Replay enabled");
            break;
        case OPTION_EDIT:
            MeSystem::SetEditingDefault(true);
            LOG_INFO("Arg -edit: Menu editing enabled");
            break;
        case OPTION_DEBUG_MENU:
            gmain_DebugMenu = 1;
            LOG_INFO("Arg -debugmenu: The debug menu replaces the main menu");
            break;
        case OPTION_SCRIPT:
            race_SetStateBits(STATE_SCRIPT);
            gmain_ScriptName = next;
            LOG_INFO("Arg -script: Script set: ", next);
            break;
        default: break; // read by the program entry or the multiplayer system
        }
    }
    return 1;
}

bool gmain_WantsHelp(int argCount, char** argVector)
{
    for (int i = 1; i < argCount && argVector; ++i)
        if (gmain_IsOption(argVector[i], "--help") || gmain_IsOption(argVector[i], "-h"))
            return true;
    return false;
}

void gmain_PrintHelp(std::FILE* out)
{
    std::fprintf(out, "Usage: vrax2 [option ...]\n\nOptions:\n");
    for (const GmainOption& option : kOptions) {
        char left[64];
        std::snprintf(left, sizeof left, "%s%s%s%s%s", option.name, option.value ? " " : "",
                      option.valueOptional ? "[" : "", option.value ? option.value : "", option.valueOptional ? "]" : "");
        std::fprintf(out, "  %-22s %s\n", left, option.help);
    }
    std::fprintf(out, "  %-22s %s\n", "-h, --help", "print this text and end");
    help_Print(out, "",
               {kHelpGameVariables, kHelpClockVariables, kHelpSettingsVariables, kHelpStartClockVariables,
                kHelpMediaVariables});
}

uint32_t gmain_PlayIntro()
{
    // The movies play on the renderer's back buffer; without a display mode
    // the player leaves them out. Set before "-nointro" is heeded: a won
    // season's movies play all the same.
    intro_SetDisplay(drender_IsInitiated() ? drender_IntroDisplay() : nullptr);
    if (race_Setup().State & STATE_NO_INTRO)
        return 1;
    uint32_t result = introHook() > 0 && introHook() > 0 && intro_PlayStartMovies() > 0;
    introHook(); // the closing hook runs in every case
    return result ? 1 : 0;
}

namespace {
const uint32_t kFontLoadOrder[] = {2, 1, 3, 4, 5};
const uint32_t kFontFreeOrder[] = {3, 4, 5, 1, 2};

// The saved race "-replay" names becomes the temporary replay once the
// settings say where recordings live and the tables can judge its header; a
// file that is no playable replay ends the start. One recorded by another
// version is told before it plays (and over the menu after it); so is the
// last race, which "-replay" alone plays, when an earlier version left it.
bool takeReplayFile()
{
    if (!gmain_ReplayName) {
        // A copy: the tell reads the file, which makes its name again.
        const std::string last = replay_TempName();
        if ((race_Setup().State & STATE_REPLAY) && files::exists(last.c_str()))
            fe_TellReplayRules(last.c_str());
        return true;
    }
    log_ClearLastError();
    if (record_LoadFile(gmain_ReplayName, replay_CheckFile)) {
        fe_TellReplayRules(gmain_ReplayName);
        return true;
    }
    static std::string text;
    const char* why = log_LastError();
    text = std::string("Couldn't play the replay '") + gmain_ReplayName + "': " + (*why ? why : "it cannot be read");
    LOG_ERROR(text.c_str());
    windows_SetErrorMessage(text.c_str());
    return false;
}

std::string fileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The copy by its name when it lies beside the file, else whole.
std::string noticeCopy(const std::string& file, const std::string& copy)
{
    const size_t cut = copy.rfind('/');
    if (copy.empty() || file.compare(0, file.rfind('/'), copy, 0, cut) == 0)
        return fileNameOf(copy);
    return copy;
}

// A damaged or empty settings file was set aside, or one the game could not
// use left as it is, at the first read, before the log opened (the store
// told stderr, and the log once it opened): the player is told over the main
// menu too, as of the other files kept aside. A copy beside the file is
// named by its name.
void noteSettingsKeptAside()
{
    for (ConfigKeptAside& kept : config_TakeKeptAside())
        race_NoteKeptAside({std::move(kept.reason), kept.file, noticeCopy(kept.file, kept.copy)});
}

bool startGame()
{
    noteSettingsKeptAside();
    if (!gmain_ParseOptions()) {
        LOG_ERROR(MAIN_START_STOPPED, "the command line");
        return false;
    }
    snapshot_SetImprint(gmain_ScreenshotLogos);
    snapshot_SetFrameOptions(gmain_MixFrames, gmain_ScaleFrames);
    main_RequestSetup(main_SetupRequested);
    if (!prefs_Init()) {
        LOG_ERROR(MAIN_START_STOPPED, "the preferences");
        return false;
    }
    if (!main_GlobalInit()) {
        LOG_TRACE();
        return false;
    }
    if (!takeReplayFile()) {
        LOG_TRACE();
        return false;
    }
    input_SelectMode((race_Setup().State & STATE_SCRIPT) ? gmain_ScriptName : nullptr, recordInputSetting());
    if (!input_PlaybackOpen() || !eventscript_Install() || !closeat_Install()) {
        LOG_ERROR(MAIN_START_STOPPED, "the input's recording, events or closing step");
        return false;
    }
    if (!gmain_PlayIntro()) {
        LOG_ERROR(MAIN_START_STOPPED, "the intro movies");
        return false;
    }
    // No car override exists yet: the chosen car is kept within the table.
    if (!prefs_Apply(race_Setup().CarDataCount, 0)) {
        LOG_ERROR(MAIN_START_STOPPED, "the preferences");
        return false;
    }
    race_SettingsFromConfig();
    g_mainFunction.raceSettingsTaken = true;
    unit_Init();
    unit_ApplySettings(main_Settings.units);
    champ_Init();
    if (!fe_RaceSeriesCreate()) {
        LOG_ERROR(MAIN_START_STOPPED, "the race series");
        return false;
    }
    main_RaceHooksInstall();
    // Game audio starts here once it exists.
    if (!view_Init(&g_mainFunction.fullView) || !view_Activate(&g_mainFunction.fullView)) {
        LOG_ERROR(MAIN_START_STOPPED, "the game's view");
        return false;
    }
    gfx_SetViews(&g_mainFunction.fullView, 1);
    for (uint32_t font : kFontLoadOrder)
        if (!font_Load(font)) {
            LOG_ERROR(MAIN_START_STOPPED, "the fonts");
            return false;
        }
    for (uint32_t font : kFontLoadOrder)
        if (!font_Relocate(font)) {
            LOG_ERROR(MAIN_START_STOPPED, "the fonts");
            return false;
        }
    if (!font_InitPlatform() || font_TextsFreeAllPlatform() <= 0) {
        LOG_ERROR(MAIN_START_STOPPED, "the fonts' textures");
        return false;
    }
    // A game server that cannot be reached ends network mode, not the game.
    if ((race_Setup().State & STATE_NETWORK) && !multi_Init()) {
        race_ClearStateBits(STATE_NETWORK);
        // Started by the lobby, the game ends and the lobby comes back.
        if (race_Setup().State & STATE_QUIT)
            return false;
    }
    return true;
}

void endGame()
{
    font_ExitPlatform();
    for (uint32_t font : kFontFreeOrder)
        font_Free(font);
    gfx_SetViews(nullptr, 0);
    view_Exit(&g_mainFunction.fullView);
    main_RaceHooksRemove();
    fe_RaceSeriesDestroy();
    // Game audio stops here once it exists.
    if (g_mainFunction.raceSettingsTaken)
        race_SettingsToConfig();
    g_mainFunction.raceSettingsTaken = false;
    main_GlobalExit();
    input_Exit();
}

} // namespace

// Start-up reads every setting and writes the missing ones back with their
// defaults, and exit writes every setting: each is one group of changes, so
// the settings file is written once, not once a value.
uint32_t gmain_Init()
{
    config_BeginChanges();
    const bool started = startGame();
    config_EndChanges();
    // A folder that takes no save is told once the start's own saves are
    // made, for all of them, before the player changes anything (the
    // notice comes over the main menu): told only when a change fails, a
    // player who never leaves a page would never learn it.
    if (started)
        config_CheckWrites();
    return started ? 1 : 0;
}

uint32_t gmain_Exit()
{
    config_BeginChanges();
    endGame();
    config_EndChanges();
    return 1;
}

namespace {

// One pass of the main loop: 1 when it ran, 0 when it failed.
uint32_t loopPass()
{
    race_SetGameType(0);
    uint32_t ran;
    if (race_Setup().State & STATE_NETWORK)
        ran = game_MultiplayerLoop();
    else if (gmain_DebugMenu)
        ran = gmain_DebugMenuRun();
    else
        ran = game_MainMenuRun();
    return ran;
}

// The player learns why the game ends early: on stderr without a display, in
// a message box with one (the window shows it once the game has shut down).
// A message set nearer the cause stands. The first error is the cause (a
// package that is missing or damaged); the last one, when it differs, only
// says what could not be done because of it.
void tellFailure(const char* what)
{
    if (windows_GetErrorMessage())
        return;
    static std::string text;
    const std::string first = log_FirstError(), last = log_LastError();
    text = std::string(what) + (first.empty() ? "the log says more" : first);
    if (!last.empty() && last != first)
        text += " (then: " + last + ")";
    windows_SetErrorMessage(text.c_str());
}

} // namespace

uint32_t gmain_LoopStep() { return loopPass() && !(race_Setup().State & STATE_QUIT); }

bool gmain_Loop()
{
    for (;;) {
        if (!loopPass())
            return false;
        if (race_Setup().State & STATE_QUIT)
            return true;
    }
}

uint32_t gmain_Main(int argCount, char** argVector)
{
    gmain_SetArguments(argCount, argVector);
    race_ClearStateBits(STATE_QUIT);
    // Errors of the program's entry (the data package) stay: a start that
    // then fails tells them as its cause.
    uint32_t result = 0;
    if (!gmain_Init()) {
        // Quit in the device setup stops the start on purpose.
        if (race_Setup().State & STATE_QUIT) {
            LOG_INFO("Quit chosen before the game started");
            result = 1;
        } else {
            tellFailure("VRAX 2 could not start: ");
        }
    } else if (!(result = gmain_Loop()))
        tellFailure("The race could not run: ");
    gmain_Exit();
    return result;
}
