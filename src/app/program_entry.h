// The first and last code of the process: the version text, the log file,
// the file handlers and the main data package, the command line, the window
// run (the whole game runs inside it) and the shut-down in a fixed order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class UGP007_FileHandler;

enum : uint32_t {
    MAIN_VERSION_SIZE = 64,
    MAIN_LOG_NAME_SIZE = 512,
    MAIN_LOG_LINE_SIZE = 512,
    MAIN_LOG_TEXT_WIDTH = 160, // a written line: the text padded to this, then the seconds
    MAIN_BUILD_DATE_SIZE = 25, // 24 characters and the terminator
};

extern const char main_LogDefaultName[];  // "VRAX2000.LOG"
extern const char main_LobbyProgram[];    // "vrax2lobby", beside the executable
extern const char main_DataPackageName[]; // "Data\\Main.dta"

// "Version 3.2" until start-up adds " (", the build date and ")".
extern char main_VersionText[MAIN_VERSION_SIZE];
// The "Log" setting: while 0 no log file is made and nothing is written.
extern uint32_t main_LogSwitch;
extern char main_LogFileName[MAIN_LOG_NAME_SIZE];
// The previous log is copied here before a new one starts.
extern char main_LogCopyName[MAIN_LOG_NAME_SIZE];
// Non-zero when the command line held "-setup" (the loader then runs the
// full device setup at once).
extern uint32_t main_SetupRequested;
// The plain file handler for files outside the packages.
extern UGP007_FileHandler* main_FileHandler;

// The build date as "Mon Mar 05 18:17:02 2001".
const char* main_BuildDate();
// Appends " (", the build date and ")" to the version text (once).
void main_BuildVersionText();

// The command line that the log's header shows: the program and its
// arguments, with the value that follows "-password" written as "***".
void main_SetCommandLine(int argc, const char* const* argv);
const char* main_GetCommandLine();

// With null: opens the log file (the previous one copied aside, a new one
// with its header) and makes itself the error reporter's output. With a text:
// appends it as one line with the seconds since start-up. Nothing at all
// while the log switch is 0. Always 1.
uint32_t main_Log(const char* text);

// The data root, a CD holding the game's data ("<mount point>/vrax2/"):
// the configured "CD_Path" when it is a mounted CD holding the package, else
// the first mounted CD that does (then stored as "CD_Path"). Null when none.
const char* main_FindDataRoot();
// The same over a given list of CD mount points.
const char* main_FindDataRootIn(const std::vector<std::string>& cdMounts);

// Opens the main data package: "Data\Main.dta" in the game folder, else under
// the data root (then STATE_DATA_ROOT is set). True when a package is open.
bool main_OpenDataPackage(const char* dataRoot);

// Keeps the arguments that follow the program's name for the main function
// and notes "-setup" among them.
void main_TakeArguments(int argc, char** argv);

// Runs the window with the game inside; true when the run returned non-zero.
bool main_OpenWindow();
// The window's callback: the game's main function over the arguments.
uint32_t main_WindowCallback(void* unused);
// Starts the lobby program beside the executable; true when it started.
bool main_StartLobby();

// The process entry: argv as the system gives it (program first). 1 when the
// game ran and ended normally, else 0.
uint32_t WinMain(int argc, char** argv);
