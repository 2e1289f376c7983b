// Every program the build makes answers --help (and -h, -help) with what it
// takes, its arguments and every variable it reads, its own and those of
// the libraries it links, and does nothing else: a reader asks before
// running anything, and the guides' command check holds what the guides
// give a program to that text. The variables a library reads are told here
// once, a group each, and a program prints the groups of what it links
// (the help test reads each built program for the names it holds).
#pragma once
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <span>

struct HelpVariable {
    const char* name; // with the value it takes: "NAME=VALUE"
    const char* help;
};
using HelpVariables = std::span<const HelpVariable>;

// The frame clock (src/platform/clock.cpp).
inline constexpr HelpVariable kHelpClockVariables[] = {
    {"VRAX2_FIXED_FRAME_MS=MS",
     "every frame advances exactly MS milliseconds and time-seeded draws repeat (deterministic runs)"},
    {"VRAX2_FRAME_JITTER_SEED=N",
     "with VRAX2_FIXED_FRAME_MS, frames of 1 to MS whole milliseconds drawn from seed N (uneven, repeatable)"},
};
// The settings file (src/platform/settings.cpp, settings_file.cpp).
inline constexpr HelpVariable kHelpSettingsVariables[] = {
    {"XDG_CONFIG_HOME, HOME", "the settings live in $XDG_CONFIG_HOME/vrax2 (else ~/.config/vrax2)"},
    {"VRAX2_SETTINGS_WRITE_FAULT=ENOSPC",
     "every write of the settings file's data fails so (also EDQUOT, EIO): a full disk"},
};
// The start's clock (src/platform/start_clock.cpp).
inline constexpr HelpVariable kHelpStartClockVariables[] = {
    {"VRAX2_LAUNCH_CLOCK=SECONDS",
     "the launcher's wall clock (date +%s.%N) at the launch: the log's main-menu line times the start from it"},
};
// The window, the drawing and the input (src/platform_media).
inline constexpr HelpVariable kHelpMediaVariables[] = {
    {"VRAX2_RASTER_THREADS=N", "draw on N threads (1: on the calling thread)"},
    {"VRAX2_RASTER_PATH=avx2", "draw with the eight-lane routines where the processor has wider ones (same pictures)"},
    {"VRAX2_VIRTUAL_PAD=1", "a pad of 2 axes, 4 buttons and a hat that only the game sees (recordings drive it)"},
    {"LIBGL_ALWAYS_SOFTWARE=1", "set (not 0): frames go to the window without a graphics library's renderer"},
    {"SDL_VIDEODRIVER=dummy", "run without a display (with SDL_AUDIODRIVER=dummy, ALSOFT_DRIVERS=null)"},
};

// The game's own (src/app, src/multiplayer), read where it starts and
// where it starts a race: by every program that links the game's start.
inline constexpr HelpVariable kHelpGameVariables[] = {
    {"VRAX2_STEP_HASHES=FILE", "append every race step's car state hashes to FILE"},
    {"VRAX2_FLIGHT_WATCH=FILE", "append a line to FILE per race begun, car finished and car flight over 1 m, and "
                                "the race order once a second of a live race"},
    {"VRAX2_CLOSE_AT_STEP=K P N", "close the program after the step its hash line names (L|R c|r N), as a signal does"},
    {"VRAX2_COMPUTER_DRIVES_HUMAN=1", "the computer drives the player's car through its keys"},
    {"VRAX2_COMPUTER_DRIVES_HUMAN=2", "the computer drives the player's car as one of its own (as racesim)"},
    {"VRAX2_SOUND_CAPTURE=FILE",
     "play on the loopback device and save the race's sound to FILE (WAV), the music's to FILE.music.wav"},
    {"VRAX2_SOUND_CAPTURE_MENUS=1", "the sound capture takes the frames outside races too"},
    {"VRAX2_INPUT_EVENTS=FILE", "put FILE's mouse events (POLL move DX DY, POLL down|up BUTTON) on the event queue "
                                "before those polls"},
    {"VRAX2_DIALOG_BUTTONS=A;B", "answer each dialog in turn with the button of that label (then its default)"},
    {"VRAX2_OPEN_PROGRAM=PATH", "open documents and web pages with PATH"},
    {"VRAX2_LOBBY_NOTE=FILE", "with -lobby, why the game server refused the join goes to FILE (the lobby sets it)"},
    {"VRAX2_NET_TRACE=FILE",
     "append a line per car state sent, network car played back, car lost and wait behind the activity bar to FILE"},
    {"VRAX2_MENU_TRACE=FILE",
     "append a line per main-menu event (enter, leave, call, return, result, page, quit) to FILE"},
    {"VRAX2_ACTIVITY_TRACE=1",
     "the menu trace also gets a line per activity pushed and popped (push NAME, pop NAME RESULT)"},
    {"VRAX2_SCREEN_PICTURES=FILE", "save a picture of the screen after each menu event, the first as FILE (TGA)"},
};

// True when any argument asks for help; those after "--" are another
// program's (the game's, given by the lobby).
inline bool help_Asked(int argc, char** argv)
{
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-help") == 0 ||
            std::strcmp(argv[i], "-h") == 0)
            return true;
    return false;
}

// The usage, then the variables of each group under "Environment:".
inline void help_Print(std::FILE* out, const char* usage, std::initializer_list<HelpVariables> groups)
{
    std::fputs(usage, out);
    if (groups.size() == 0)
        return;
    std::fputs("\nEnvironment:\n", out);
    for (const HelpVariables& group : groups)
        for (const HelpVariable& variable : group)
            std::fprintf(out, "  %-30s %s\n", variable.name, variable.help);
}

// A usage refused: the usage on standard error, and the status for it.
inline int help_Refuse(const char* usage)
{
    std::fputs(usage, stderr);
    return 2;
}

// True, with the help printed on standard output, when it was asked for:
// the program then ends with status 0 and does nothing else.
inline bool help_Answer(int argc, char** argv, const char* usage, std::initializer_list<HelpVariables> groups = {})
{
    if (!help_Asked(argc, argv))
        return false;
    help_Print(stdout, usage, groups);
    return true;
}
