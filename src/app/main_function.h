// The game's main function, run inside the window: its own command-line
// options, the start-up chain, the main loop in single-player or network
// mode, and the shut-down chain.
#pragma once
#include <cstdint>
#include <cstdio>

enum : uint32_t {
    GMAIN_FRAME_NAME_SIZE = 128,
    GMAIN_KEY_ESCAPE = 1, // input handle of the first keyboard's Escape key
};

// Frame saving, for the screenshot code: the first file's name (empty unless
// "-saveframes" was given), how many frames are mixed into one, the scale
// factor applied before saving.
extern char gmain_SaveFramesName[GMAIN_FRAME_NAME_SIZE];
extern int32_t gmain_MixFrames;
extern int32_t gmain_ScaleFrames;
// Screenshots carry the logos unless "-nologos" was given.
extern uint32_t gmain_ScreenshotLogos;
// The input recording played back in place of live input ("-script"), or null.
extern const char* gmain_ScriptName;
// "-debugmenu": the debug quick-race menu in place of the main menu.
extern uint32_t gmain_DebugMenu;
// The saved race that "-replay" names, or null (the last race replays).
extern const char* gmain_ReplayName;

// 1 when the main loop ran, 0 when start-up failed; the shut-down chain runs
// either way. The arguments follow the program's name.
uint32_t gmain_Main(int argCount, char** argVector);
// Stores the arguments that the options parser reads.
void gmain_SetArguments(int argCount, char** argVector);
// The stored arguments and their count.
char** gmain_Arguments(int* argCount);
// 1, or 0 for an option that lacks its value. A word that starts with '-'
// is never taken for a value; an unknown option is named in a warning (log
// and stderr) and left alone.
uint32_t gmain_ParseOptions();
// Whether the arguments (program first) ask for the help text: "--help" or "-h".
bool gmain_WantsHelp(int argCount, char** argVector);
// The options and the environment switches, one a line.
void gmain_PrintHelp(std::FILE* out);
// 1 when the argument is the option, whole, ignoring ASCII case.
uint32_t gmain_IsOption(const char* argument, const char* option);
uint32_t gmain_PlayIntro();
uint32_t gmain_Init();
uint32_t gmain_Exit();
// Non-zero to go on.
uint32_t gmain_LoopStep();
bool gmain_Loop();

