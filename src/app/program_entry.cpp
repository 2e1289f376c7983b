/*
 * Brings the process up, hands control to the game through the window's callback, and tears
 * everything down again. WinMain drives it: clock, game folder, command line and version text come
 * first, because the log file opened next prints or depends on them. It then makes the two file
 * handlers, finds a data root, tries the main package and stores the arguments that
 * main_WindowCallback passes on. Log lines from other code come back through main_Log, which works
 * on the state shared in g_programEntry under its lock. shutDown runs whether or not the game got
 * as far as its window.
 */
#include "app/program_entry.h"

#include "app/dialog_script.h"
#include "app/main_function.h"
#include "foundation/error_reporter.h"
#include "foundation/file_handler.h"
#include "foundation/memory.h"
#include "foundation/package_handler.h"
#include "foundation/sorting.h"
#include "foundation/strings.h"
#include "multiplayer/multi_loop.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/mounts.h"
#include "platform/process.h"
#include "race/race_setup.h"
#include "renderer/drender.h"
#include "shell/config.h"
#include "shell/config_values.h"
#include "shell/languages.h"
#include "shell/main_alloc.h"
#include "shell/main_package.h"
#include "shell_media/main_window.h"
#include "widgets/class_registry.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

const char main_LogDefaultName[] = "VRAX2000.LOG";
const char main_LobbyProgram[] = "vrax2lobby";
const char main_DataPackageName[] = "Data\\Main.dta";

char main_VersionText[MAIN_VERSION_SIZE] = "Version 3.2";
uint32_t main_LogSwitch = 0;
char main_LogFileName[MAIN_LOG_NAME_SIZE] = "VRAX2000.LOG";
char main_LogCopyName[MAIN_LOG_NAME_SIZE] = {};
uint32_t main_SetupRequested = 0;
UGP007_FileHandler* main_FileHandler = nullptr;

namespace {

// The stamp keeps its marker so the date can be found in the executable.
const char kBuildStamp[] = "$$DATE$$" __DATE__ " " __TIME__; // "Mmm dd yyyy hh:mm:ss"
// The characters in "$$DATE$$"; stepping over them lands on the month's first letter.
constexpr size_t kMarkerLength = 8;
// Three letters an entry without separators, so entry n starts at 3 * n; the day names work the
// same way.
const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
const char kDays[] = "SunMonTueWedThuFriSat";
const char kCdFolder[] = "vrax2/";
const char kCdPackage[] = "vrax2/Data/Main.dta";
const char kLogColumnTitle[] = "Source(LineNumber)";

enum : uint32_t {
    PROGRAM_ENTRY_PACKAGE_CAPACITY = 4096,
    FILE_HANDLER_MODE = 32,
};

// argVector points into the array given to WinMain and is not a copy, so it must not be used after
// WinMain returns. An empty buildDate means that the date has not been worked out yet.
struct ProgramEntryState {
    char buildDate[MAIN_BUILD_DATE_SIZE] = {};
    std::string commandLine;
    int argCount = 0;
    char** argVector = nullptr;
    uint32_t startMs = 0;
    std::recursive_mutex logLock; // the loader thread reports too
};

ProgramEntryState g_programEntry;

// January and February count as months of the year before, which puts the leap day at the end of
// the counted year. For 5 March 2001 the sum is 2001 + 500 - 20 + 5 + 2 + 5 = 2493, and 2493 % 7 =
// 1, a Monday. A month outside 1..12 would read beyond the table.
int dayOfWeek(int year, int month, int day) // month 1..12; 0 Sunday
{
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3)
        year -= 1;
    return (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
}

// The date text as the C library writes it, with the day in two digits.
void formatDate(char* out, int weekDay, int month, int day, int hour, int minute, int second, int year)
{
    // The month counts from 0 here, unlike in dayOfWeek. The remainders keep each number within
    // its printed width and each name index inside its table, so the text is always 24 characters
    // and fits with its terminator.
    std::snprintf(out, MAIN_BUILD_DATE_SIZE, "%.3s %.3s %02u %02u:%02u:%02u %04u", kDays + 3 * (unsigned(weekDay) % 7u),
                  kMonths + 3 * (unsigned(month) % 12u), unsigned(day) % 100u, unsigned(hour) % 100u,
                  unsigned(minute) % 100u, unsigned(second) % 100u, unsigned(year) % 10000u);
}

// An empty argument counts too: without quotes it would leave no trace in the joined text.
bool needsQuotes(const char* arg) { return !*arg || std::strpbrk(arg, " \t\"") != nullptr; }

// Text mode on this system writes the same bytes as binary.
std::FILE* openLog(const char* mode) { return files::openStream(main_LogFileName, mode); }

// A new, empty log file; false when it cannot be made.
bool createLog()
{
    std::FILE* f = openLog("w");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

// Opens with "w" and so empties the file again: it has to run before the first line is appended.
// When the file can't be opened the header is skipped without a report.
void writeHeader()
{
    std::FILE* f = openLog("w");
    if (!f)
        return;
    char date[MAIN_BUILD_DATE_SIZE + 1];
    platform::LocalTime local{};
    platform::clock_LocalTime(&local);
    formatDate(date, local.weekDay, local.month, local.day, local.hour, local.minute, local.second, local.year);
    std::fprintf(f, "Log for program: %s\n", g_programEntry.commandLine.c_str());
    std::fprintf(f, "Log for version: %s\n", main_VersionText);
    std::fprintf(f, "Log started at:  %s\n\n\n", date);
    // "%-*s" takes its width from the argument before the text, so the titles are padded to the
    // log's column widths.
    std::fprintf(f, "%-*s%-*s%s\n", int(LOG_LOCATION_WIDTH), kLogColumnTitle, int(LOG_KIND_WIDTH), "Type",
                 "Description");
    std::fclose(f);
}

// The order matters: the old log is copied before createLog empties it, and the name is settled
// before it is stored back and the header written. Called by main_Log with the log lock held.
void openLogFile()
{
    config_Open();
    const char* configured = config_GetString("FileLog", main_LogDefaultName);
    str_CopyN(main_LogFileName, configured ? configured : "", MAIN_LOG_NAME_SIZE);
    // An empty setting falls back to the default, which also guarantees a last character for the
    // '$' below to replace.
    if (!main_LogFileName[0])
        str_Copy(main_LogFileName, main_LogDefaultName);
    // The previous log survives one run: "VRAX2000.LOG" goes to "VRAX2000.LO$".
    str_Copy(main_LogCopyName, main_LogFileName);
    main_LogCopyName[str_Length(main_LogCopyName) - 1] = '$';
    if (files::exists(main_LogFileName))
        files::copyFile(main_LogFileName, main_LogCopyName, false);
    // A configured name that can't be created gives way to the default one. That file is not tried
    // here; the "w" in writeHeader creates it.
    if (!createLog()) {
        str_Copy(main_LogFileName, main_LogDefaultName);
        str_Copy(main_LogCopyName, main_LogDefaultName);
        main_LogCopyName[str_Length(main_LogCopyName) - 1] = '$';
    }
    // Stores the name really in use, so a setting that failed is replaced by the default.
    config_SetString("FileLog", main_LogFileName);
    config_Close();
    log_SetOutput(&main_Log);
    writeHeader();
}

// The file is opened and closed for each line, so what was logged has already left the program's
// buffers if the game stops abruptly later.
void appendLine(const char* text)
{
    std::FILE* f = openLog("a");
    if (!f)
        f = openLog("w");
    if (!f)
        return; // the line is lost; the game goes on
    const double seconds = double(platform::clock_Milliseconds() - g_programEntry.startMs) * 0.001;
    // The seconds are padded with zeros to eight characters: 12500 ms after the start gives
    // "00012.50".
    std::fprintf(f, "%-*s %08.2f\n", int(MAIN_LOG_TEXT_WIDTH), text, seconds);
    std::fclose(f);
}

// Really opens the file, so one that is present but can't be opened for reading counts as missing.
bool canRead(const std::string& path)
{
    files::Handle h = files::INVALID_HANDLE;
    if (files::open(path.c_str(), files::Access::Read, files::Disposition::OpenExisting, &h, nullptr) !=
        files::ERR_NONE)
        return false;
    files::close(h);
    return true;
}

// Makes mount points comparable and ready for appending: "/media/cd" and "/media/cd/" both give
// "/media/cd/", and an empty text gives "/".
std::string withSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// The root for a CD holding the package, stored as "CD_Path"; null when it
// does not hold it or the root does not fit the buffer.
const char* takeRoot(const std::string& mountPoint)
{
    // For "/media/cd" the setting becomes "/media/cd/" and the result "/media/cd/vrax2/". The size
    // test uses >= to leave room for the terminator.
    const std::string mount = withSlash(mountPoint);
    const std::string root = mount + kCdFolder;
    if (root.size() >= MAIN_DATA_ROOT_SIZE || !canRead(mount + kCdPackage))
        return nullptr;
    config_SetString("CD_Path", mount.c_str());
    // Closes the configuration that main_FindDataRootIn opened; when no CD is taken, that function
    // closes it itself.
    config_Close();
    // The result lives in this one buffer until the next successful call overwrites it, so a
    // caller that keeps the root has to copy it, as WinMain does.
    static char found[MAIN_DATA_ROOT_SIZE];
    str_Copy(found, root.c_str());
    return found;
}

// The object is built in place in memory from main_New, so plain delete must not be used on it;
// deleteHandler is the counterpart. Null when there is no memory.
template <typename T>
T* createHandler()
{
    void* memory = main_New(sizeof(T));
    return memory ? new (memory) T() : nullptr;
}

// Accepts null, which lets shutDown run after a failed allocation, and clears the caller's pointer
// so that a second call does nothing.
void deleteHandler(UGP007_FileHandler*& handler)
{
    if (!handler)
        return;
    handler->~UGP007_FileHandler();
    main_Delete(handler);
    handler = nullptr;
}

// Game paths are relative to the game folder, the folder of the executable.
bool enterGameFolder()
{
    const std::string folder = platform::process_ProgramFolder();
    return !folder.empty() && files::setCurrentFolder(folder.c_str()) == files::ERR_NONE;
}

// Runs once, at the end of WinMain, after the window has closed. The log lines among the steps
// need only the log file's name, which is kept outside the memory manager.
void shutDown()
{
    drender_Exit();
    language_Free();
    main_Settings.gfxDevice = -1;
    main_Settings.soundDevice = -1;
    LOG_INFO("Deleting PDI handlers");
    deleteHandler(main_PakHandler);
    deleteHandler(main_FileHandler);
    LOG_INFO("Deleting PDI handlers done");
    // The descriptors live in the memory manager's blocks: gone before it frees them all.
    MeClass::DestroyRegistry();
    if (race_Setup().State & STATE_START_LOBBY)
        main_StartLobby();
    // The sort buffer lives outside the memory manager's lists: it goes first.
    sort_FreeBuffer();
    mem_FreeAll();
    if (platform::clock_FixedFrameNanoseconds()) {
        // A fixed-frame run paces nothing to the wall clock: the log shows it.
        const platform::ClockCounts counts = platform::clock_Counts();
        char text[96];
        std::snprintf(text, sizeof text, "%llu frames, %llu sleeps skipped, %llu slept",
                      static_cast<unsigned long long>(counts.frames),
                      static_cast<unsigned long long>(counts.sleepsSkipped),
                      static_cast<unsigned long long>(counts.sleepsWaited));
        LOG_INFO("Fixed frame time: ", text);
    }
    LOG_INFO("Program closed. Logging ended");
    // The configuration may still be open at this point, depending on how the run ended.
    if (config_IsOpen())
        config_Close();
}

} // namespace

// Works the date out on the first call and returns the stored text afterwards. The stamp "Mar  5
// 2001 18:17:02" becomes "Mon Mar 05 18:17:02 2001".
const char* main_BuildDate()
{
    if (g_programEntry.buildDate[0])
        return g_programEntry.buildDate;
    const char* stamp = kBuildStamp + kMarkerLength;
    int month = 0;
    while (month < 12 && std::strncmp(kMonths + 3 * month, stamp, 3) != 0)
        ++month;
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    // Reading starts after the month and its space. The compiler pads a one-digit day with a
    // space, which "%d" skips.
    std::sscanf(stamp + 4, "%d %d %d:%d:%d", &day, &year, &hour, &minute, &second);
    if (month == 12)
        month = 0;
    // dayOfWeek wants the month from 1, formatDate from 0, hence the + 1 in only one of them.
    formatDate(g_programEntry.buildDate, dayOfWeek(year, month + 1, day), month, day, hour, minute, second, year);
    return g_programEntry.buildDate;
}

void main_BuildVersionText()
{
    // The bracket marks a text that already has its date, so repeated calls don't lengthen it.
    if (std::strchr(main_VersionText, '('))
        return;
    str_Append(main_VersionText, " (");
    str_Append(main_VersionText, main_BuildDate());
    str_Append(main_VersionText, ")");
}

// Arguments are joined with single spaces: "vrax2 -password abc -setup" is kept as "vrax2
// -password *** -setup". This text is only for showing; the game reads the real arguments from
// main_TakeArguments.
void main_SetCommandLine(int argc, const char* const* argv)
{
    g_programEntry.commandLine.clear();
    bool hideNext = false;
    for (int i = 0; i < argc && argv && argv[i]; ++i) {
        const char* arg = hideNext ? "***" : argv[i];
        // Tests the real argument, not the masked one, and skips the program's own name at index
        // 0.
        hideNext = i > 0 && str_EqualNoCase(argv[i], "-password");
        if (i)
            g_programEntry.commandLine += ' ';
        if (needsQuotes(arg)) {
            g_programEntry.commandLine += '"';
            g_programEntry.commandLine += arg;
            g_programEntry.commandLine += '"';
        } else {
            g_programEntry.commandLine += arg;
        }
    }
}

const char* main_GetCommandLine() { return g_programEntry.commandLine.c_str(); }

uint32_t main_Log(const char* text)
{
    if (!main_LogSwitch)
        return 1;
    // The lock is recursive, so a report made on the same thread while the log is being opened can
    // enter again without blocking on itself.
    std::lock_guard<std::recursive_mutex> lock(g_programEntry.logLock);
    if (!text) {
        openLogFile();
        return 1;
    }
    if (*text)
        appendLine(text);
    return 1;
}

const char* main_FindDataRootIn(const std::vector<std::string>& cdMounts)
{
    config_Open();
    const char* configured = config_GetString("CD_Path", nullptr);
    if (configured && *configured) {
        // Both sides get their closing slash before the comparison, so a setting stored without
        // one still matches its mount point.
        const std::string wanted = withSlash(configured);
        for (const std::string& mount : cdMounts)
            if (withSlash(mount) == wanted)
                if (const char* root = takeRoot(mount))
                    return root;
    }
    // Reached when there is no setting, its CD is not mounted, or that CD lacks the package. The
    // first mount that fits wins, so the list's order decides.
    for (const std::string& mount : cdMounts)
        if (const char* root = takeRoot(mount))
            return root;
    config_Close();
    return nullptr;
}

const char* main_FindDataRoot() { return main_FindDataRootIn(platform::mounts_CdRoms()); }

bool main_OpenDataPackage(const char* dataRoot)
{
    // Cleared first, so that a package found in the game folder leaves the state saying that the
    // CD is not in use.
    race_ClearStateBits(STATE_DATA_ROOT);
    if (!main_PakHandler)
        return false;
    // The package in the game folder is always tried first: a machine without
    // a data CD plays from its own copy.
    if (main_PakHandler->Init(main_DataPackageName, 0, 1, PROGRAM_ENTRY_PACKAGE_CAPACITY) == FILE_OK)
        return true;
    if (!dataRoot) {
        LOG_ERROR("Couldn't find 'Main.dta'");
        return false;
    }
    LOG_INFO("No local data file found, trying CD (THIS TAKES CARE OF THE ERROR ABOVE)");
    race_SetStateBits(STATE_DATA_ROOT);
    std::string path = std::string(dataRoot) + "data\\Main.dta";
    if (main_PakHandler->Init(path.c_str(), 0, 1, PROGRAM_ENTRY_PACKAGE_CAPACITY) == FILE_OK) {
        // The CD's package stands in for the local one: its errors are no cause.
        log_ClearLastError();
        return true;
    }
    LOG_ERROR("Couldn't find 'Main.dta'");
    return false;
}

void main_TakeArguments(int argc, char** argv)
{
    // The system split the command line already; the game sees what follows
    // the program's name.
    g_programEntry.argCount = argv && argc > 1 ? argc - 1 : 0;
    // With {"vrax2", "-setup", "-debugmenu"} the count is 2 and the vector starts at "-setup";
    // with the program's name alone they are 0 and null.
    g_programEntry.argVector = g_programEntry.argCount ? argv + 1 : nullptr;
    main_SetupRequested = 0;
    for (int i = 0; i < g_programEntry.argCount; ++i) {
        if (gmain_IsOption(g_programEntry.argVector[i], "-setup")) {
            main_SetupRequested = 1;
            LOG_INFO("Arg -setup: Displaying setup screen");
        }
    }
}

// Runs inside windows_Run and reads the stored arguments, so main_TakeArguments must come before
// main_OpenWindow.
uint32_t main_WindowCallback(void*) { return gmain_Main(g_programEntry.argCount, g_programEntry.argVector); }

bool main_OpenWindow()
{
    LOG_INFO("Open window");
    windows_SetCursorMode(CURSOR_MODE_LOADER);
    if (!windows_Run(&main_WindowCallback, nullptr)) {
        LOG_TRACE();
        return false;
    }
    return true;
}

bool main_StartLobby() { return multi_StartLobby(main_LobbyProgram); }

uint32_t WinMain(int argc, char** argv)
{
    // Taken before anything else, as the seconds in the log count from here.
    g_programEntry.startMs = platform::clock_Milliseconds();
    // Comes before the log is opened, because the default log name and the package name are
    // relative. A failure is only remembered here and reported once there is a log.
    const bool inGameFolder = enterGameFolder();
    main_SetCommandLine(argc, argv);
    main_BuildVersionText();

    // Closed again at once: openLogFile opens and closes the configuration itself.
    config_Open();
    main_LogSwitch = config_GetDword("Log", 0);
    config_Close();
    // The null text opens the log. The switch, the command line and the version text must be set
    // by now, since the header prints the last two.
    main_Log(nullptr);
    LOG_INFO("Program logging started");
    if (!inGameFolder)
        LOG_WARNING("Couldn't enter the game folder: ", platform::process_ProgramFolder().c_str());
    if (const uint64_t step = platform::clock_FixedFrameNanoseconds()) {
        char text[32];
        // Nanoseconds to milliseconds: a step of 16666667 is shown as "16.667 ms".
        std::snprintf(text, sizeof text, "%.3f ms", double(step) / 1e6);
        LOG_INFO("Fixed frame time: every frame advances ", text);
    }

    // A test's run may answer the dialogs by their buttons.
    dialogscript_Install();

    // The run-time state starts clean; the settings get their defaults from
    // the preferences.
    race_ResetRunState();
    main_PakHandler = nullptr;
    main_FileHandler = nullptr;

    // Stays 0 when a handler can't be allocated, and the window is then never opened.
    uint32_t result = 0;
    log_ClearLastError();
    main_FileHandler = createHandler<UGP007_FileHandler>();
    main_PakHandler = createHandler<UGP007_PakFileHandler>();
    if (!main_FileHandler || !main_PakHandler) {
        LOG_ERROR("Fatal error allocating fileobject handler");
    } else {
        LOG_INFO("Initiating packed file");
        const char* root = main_FindDataRoot();
        // Emptied first, so that without a CD the root is an empty text and not a leftover.
        main_DataRoot[0] = 0;
        if (root)
            str_CopyN(main_DataRoot, root, MAIN_DATA_ROOT_SIZE);
        // A missing package is not fatal here: the loaders that need it fail
        // with their own reports.
        main_OpenDataPackage(root);
        main_FileHandler->SetDefaultMode(FILE_HANDLER_MODE);

        main_TakeArguments(argc, argv);
        result = main_OpenWindow();
    }
    shutDown();
    return result;
}
