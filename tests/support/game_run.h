// Whole-program runs of vrax2: a game folder with the executable beside its
// data, a private settings folder, and the running game as a child process
// that a test can signal, wait for and read the log of.
#pragma once
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

// Fills a game folder: the sample data (tools' mkdata when it is built, else
// a data package of our own writer) and a copy of the vrax2 executable (the
// game folder is the folder of the executable). False when vrax2 is missing.
bool makeGameFolder(const std::filesystem::path& folder);

// Puts the settings of a headless run where $XDG_CONFIG_HOME points (the
// caller sets it for the test): the sample settings of the game folder when
// it has them, with the log switched on.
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
    // The exit status once the game ended by itself within the time, 128 +
    // the signal when a signal ended it, -1 when it still runs.
    int wait(int timeoutMs);

private:
    pid_t m_pid = -1;
};

// Waits until the file holds the text; false after the time.
bool waitForText(const std::filesystem::path& file, const std::string& text, int timeoutMs);
std::string readText(const std::filesystem::path& file);
// The step hash lines (VRAX2_STEP_HASHES) of one kind, 'L' live or 'R'
// replay, without the kind.
std::vector<std::string> stepLines(const std::filesystem::path& file, char kind);
