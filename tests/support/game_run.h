// Whole-program runs of vrax2: a game folder with the executable beside its
// data, a private settings folder, and the running game as a child process
// that a test can signal, wait for and read the log of.
#pragma once
#include "support/file_wait.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// Fills a game folder: the sample data (tools' mkdata when it is built, else
// a data package of our own writer) and a copy of the vrax2 executable (the
// game folder is the folder of the executable). False when vrax2 is missing.
bool makeGameFolder(const std::filesystem::path& folder);

// Puts the settings of a headless run where $XDG_CONFIG_HOME points (the
// caller sets it for the test): the sample settings of the game folder when
// it has them, with the log switched on and two raster threads.
bool writeSampleSettings(const std::filesystem::path& gameFolder);

class GameProcess {
public:
    GameProcess() = default;
    ~GameProcess(); // kills a game still running
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // Starts folder/vrax2 with the arguments, standard output and error into
    // folder/stdout.txt; the environment is the test's. With closeSignalsHeld
    // the game starts with SIGINT and SIGTERM blocked, so one sent at once
    // waits for the game to let it through.
    bool start(const std::filesystem::path& folder, const std::vector<std::string>& args,
               bool closeSignalsHeld = false);
    bool signal(int number) const;
    // The running game's process id (-1 when none was started).
    pid_t pid() const { return m_pid; }
    // Waits for the game to end: the exit status once it ended by itself,
    // 128 + the signal when a signal ended it, -1 when it still runs after
    // guardMs. The guard is no measure of speed, only an end to a hung game's
    // test: give it minutes, well inside the suite's ctest timeout.
    int wait(int guardMs);
    // Waits without a polling timer until ready() holds, checked at once and
    // whenever a file in `watched` (a folder) changes; true then. False when
    // the game ends first or still runs after guardMs.
    bool waitUntil(const std::filesystem::path& watched, const std::function<bool()>& ready, int guardMs);
    // waitUntil the file (in a watched folder) holds the text.
    bool waitForText(const std::filesystem::path& file, const std::string& text, int guardMs);

private:
    pid_t m_pid = -1;
    int m_pidFd = -1; // readable once the game has ended
};

// Starts folder/vrax2 with the arguments, which save its frames into
// `frames` ("-saveframes frames/f0000.tga"), and lets it run until the frame
// of that number is saved whole (the next one is begun), then closes it
// with SIGTERM. An empty text when it did; else what went wrong.
std::string runUntilSavedFrame(const std::filesystem::path& folder, const std::vector<std::string>& args,
                               const std::filesystem::path& frames, uint32_t last);
// Starts folder/vrax2 with the arguments and VRAX2_CLOSE_AT_STEP=step ("L r
// 4160", as its step hash line names it) and waits for it to close itself
// after that step: the run ends at the same step however busy the machine.
// An empty text when it ended well; else what went wrong.
std::string runToStep(const std::filesystem::path& folder, const std::vector<std::string>& args,
                      const std::string& step);
// runUntilSavedFrame with "-nointro [options] -script SCRIPT -saveframes
// folder/f0000.tga".
std::string raceUntilSavedFrame(const std::filesystem::path& folder, const std::string& script, uint32_t last,
                                const std::vector<std::string>& options = {});

// A whole-program wait's guard against a hung game: minutes, since a machine
// under load may run the game many times slower than an idle one.
constexpr int kGameGuardMs = kWaitGuardMs;
// The step hash lines (VRAX2_STEP_HASHES) of one kind, 'L' live or 'R'
// replay, without the kind.
std::vector<std::string> stepLines(const std::filesystem::path& file, char kind);

// The lines of a VRAX2_INPUT_EVENTS file for clicks of the left button: from
// the display's centre onto each place in turn, clicked there, `settle`
// polls apart (the first at poll `settle`), for a menu or page to come and
// settle between them.
std::string clickEventLines(const std::vector<std::pair<float, float>>& places, uint32_t settle);
// The number of those lines, or of the lines that begin with a longer start
// ("R c 0 ": a replay's first countdown step), counted as the file grows:
// each call reads only what was written since the last, so a wait that asks
// on every write of a long race's hashes reads each line once. A line counts
// once its start is written, as stepLines counts it.
class StepLineCount {
public:
    StepLineCount(std::filesystem::path file, char kind) : StepLineCount(std::move(file), std::string(1, kind)) {}
    StepLineCount(std::filesystem::path file, std::string start) : m_file(std::move(file)), m_start(std::move(start))
    {
    }
    size_t operator()();

private:
    std::filesystem::path m_file;
    std::string m_start;
    uint64_t m_read = 0; // bytes of the file counted
    size_t m_count = 0;
    size_t m_matched = 0; // of the line's start so far; npos once it differs or counted
};
