/*
 * Prepares a folder with the game program and its data, runs the game there as a child process and
 * waits for its files or its end. GameProcess owns the child and its process descriptor: start()
 * fills both, and wait() gives them up once the child is reaped. The run functions build on it and
 * answer "" for success or a text that says what went wrong, with the game's output where it ended
 * badly.
 */
#include "support/game_run.h"

#include "foundation/package_handler.h"
#include "shell/config.h"
#include "support/frame_checks.h"
#include "support/sample_game.h"
#include "support/scoped_env.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. The child is given this environment, so variables
// set before start() reach it.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Milliseconds left of a guard that began at `start`.
int guardLeft(std::chrono::steady_clock::time_point start, int guardMs)
{
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Compared before the cast, so a very long wait cannot overflow the int. With a guard of
    // 300000 and 120000 ms spent, 180000 are left; the answer is never below 0.
    return spent.count() >= guardMs ? 0 : guardMs - int(spent.count());
}

// The data for a build without mkdata: a main package to which nothing is added here.
bool writeOwnData(const fs::path& folder)
{
    fs::create_directories(folder / "Data");
    UGP007_PakFileHandler package;
    const std::string path = (folder / "Data" / "Main.dta").string();
    return package.Init(path.c_str(), 1, 0, 4096) == FILE_OK;
}

} // namespace

bool makeGameFolder(const fs::path& folder)
{
    const fs::path bin = VRAX_BIN_DIR;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::exists(bin / "vrax2"))
        return false;
    // The sample data is the same bytes every time: written once for all
    // test processes and copied.
    const bool data = fs::exists(bin / "mkdata") ? copyMkdataFolder(folder) : writeOwnData(folder);
    if (!data)
        return false;
    fs::copy_file(bin / "vrax2", folder / "vrax2", fs::copy_options::overwrite_existing, ec);
    return !ec;
}

bool writeSampleSettings(const fs::path& gameFolder)
{
    const char* home = std::getenv("XDG_CONFIG_HOME");
    if (!home)
        return false;
    // The sample is copied before config_Open(), so the two values below are set on top of it and
    // not overwritten by it.
    const fs::path sample = gameFolder / "settings.txt";
    std::error_code ec;
    if (fs::exists(sample)) {
        fs::create_directories(fs::path(home) / "vrax2", ec);
        fs::copy_file(sample, fs::path(home) / "vrax2" / "settings.txt", fs::copy_options::overwrite_existing, ec);
        if (ec)
            return false;
    }
    if (!config_Open())
        return false;
    // Two raster threads, as on the two cores CI gives a run: several runs
    // share the machine, and waking a thread on every core for each band of
    // rows costs more CPU than it draws. The pictures are the same bits on
    // any count (the raster tests hold that).
    const bool ok = config_SetDword("Log", 1) != 0 && config_SetDword("GfxRasterThreads", 2) != 0;
    config_Close();
    return ok;
}

// A game still running is killed outright and then reaped, so that no zombie process stays behind.
GameProcess::~GameProcess()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_pidFd >= 0)
        close(m_pidFd);
}

bool GameProcess::start(const fs::path& folder, const std::vector<std::string>& args, bool closeSignalsHeld)
{
    const std::string program = (folder / "vrax2").string();
    const std::string output = (folder / "stdout.txt").string();
    // Holds pointers into `program` and `args`, which both outlive the posix_spawn() call. The
    // list must end with a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard error is made a copy of the descriptor just opened, so it must come second. The two
    // then share one file position and do not write over each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The signal mask survives the exec: the game begins with both signals blocked, and one sent
    // early stays pending until the game lets it through.
    if (closeSignalsHeld) {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        posix_spawnattr_setsigmask(&attributes, &held);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    }
    const int rc = posix_spawn(&m_pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // A failed spawn may leave anything in m_pid; -1 keeps the other methods from signalling
        // or reaping a stranger.
        m_pid = -1;
        return false;
    }
    // A process descriptor turns readable when the game ends: what wait() polls.
    m_pidFd = int(syscall(SYS_pidfd_open, m_pid, 0));
    return true;
}

bool GameProcess::signal(int number) const { return m_pid > 0 && kill(m_pid, number) == 0; }

// Gives the exit status, or 128 plus the signal's number when a signal ended the game: SIGKILL, 9,
// gives 137. After -1 for a guard that ran out the game is still running and may be waited for
// again.
int GameProcess::wait(int guardMs)
{
    if (m_pid <= 0)
        return -1;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        int status = 0;
        // Looked at before the guard, so wait(0) still collects a game that has already ended.
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            // Once reaped, the number may go to another process: forgotten here, so that neither
            // signal() nor the destructor uses it again.
            m_pid = -1;
            if (m_pidFd >= 0)
                close(m_pidFd);
            m_pidFd = -1;
            if (WIFEXITED(status))
                return WEXITSTATUS(status);
            return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
        }
        if (done < 0 && errno != EINTR)
            return -1;
        const int left = guardLeft(start, guardMs);
        if (left == 0)
            return -1;
        // Without a process descriptor (an old kernel) a look each 50 ms.
        pollfd fd{m_pidFd, POLLIN, 0};
        // With no descriptors to watch, poll() is just a sleep of the given length.
        if (poll(&fd, m_pidFd >= 0 ? 1 : 0, m_pidFd >= 0 ? left : std::min(left, 50)) < 0 && errno != EINTR)
            return -1;
    }
}

bool GameProcess::waitUntil(const fs::path& watched, const std::function<bool()>& ready, int guardMs)
{
    // False stands both for a game that ended first and for a guard that ran out; a caller can
    // tell them apart with wait(0), as runUntilSavedFrame does.
    return waitForChange(watched, ready, guardMs, m_pidFd) == 1;
}

bool GameProcess::waitForText(const fs::path& file, const std::string& text, int guardMs)
{
    return waitUntil(file.parent_path(), [&] { return readText(file).find(text) != std::string::npos; }, guardMs);
}

// The lines whose first character is `kind`, without that character: for 'S' the line "S12 go"
// gives "12 go". A last line with no line end yet is given too.
std::vector<std::string> stepLines(const fs::path& file, char kind)
{
    std::vector<std::string> lines;
    std::istringstream in(readText(file));
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == kind)
            lines.push_back(line.substr(1));
    return lines;
}

// Counts the lines that begin with m_start, reading only what was added since the last call.
// m_matched is how many characters of m_start the current line has matched, or npos once the line
// is decided. It is kept between calls, so a line caught half written is carried on: with a start
// of "S 1", a call that ends after "S " leaves 2, and a "1" read by the next call completes it.
size_t StepLineCount::operator()()
{
    std::ifstream in(m_file, std::ios::binary);
    if (!in)
        return m_count;
    in.seekg(0, std::ios::end);
    const uint64_t size = uint64_t(in.tellg());
    if (size < m_read) {
        // Written afresh: counted from its start again.
        m_read = 0;
        m_count = 0;
        m_matched = 0;
    }
    in.seekg(std::streamoff(m_read));
    char block[65536];
    // The last block is usually short: read() then fails but gcount() still tells its size. The
    // round after that reads nothing and ends the loop.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        const std::streamsize n = in.gcount();
        for (std::streamsize i = 0; i < n; ++i) {
            if (block[i] == '\n') {
                m_matched = 0;
            } else if (m_matched != std::string::npos) {
                m_matched = block[i] == m_start[m_matched] ? m_matched + 1 : std::string::npos;
                if (m_matched == m_start.size()) {
                    ++m_count;
                    // The rest of the line is passed over, so a line counts once at most.
                    m_matched = std::string::npos;
                }
            }
        }
        m_read += uint64_t(n);
    }
    return m_count;
}

std::string runUntilSavedFrame(const fs::path& folder, const std::vector<std::string>& args, const fs::path& frames,
                               uint32_t last)
{
    GameProcess game;
    if (!game.start(folder, args))
        return "vrax2 did not start";
    // The frame after the last is begun only once the last is complete.
    const fs::path after = savedFrameName(frames, last + 1);
    std::error_code ec;
    if (!game.waitUntil(frames, [&] { return fs::exists(after, ec); }, kGameGuardMs)) {
        // Only asks whether the game has ended by itself. If it is still running the answer is -1,
        // and it is closed below like any other run.
        const int status = game.wait(0);
        if (status >= 0)
            return "vrax2 ended with " + std::to_string(status) + ": " + readText(folder / "stdout.txt");
    }
    game.signal(SIGTERM);
    // The game has to answer SIGTERM with an exit status of 0. Dying of the signal would give 128
    // + 15 = 143 and be reported.
    const int closed = game.wait(kGameGuardMs);
    if (!fs::exists(after))
        return "frame " + std::to_string(last + 1) + " was not saved in time";
    return closed == 0 ? std::string() : "the close ended with " + std::to_string(closed) + ": " +
                                             readText(folder / "stdout.txt");
}

std::string runToStep(const fs::path& folder, const std::vector<std::string>& args, const std::string& step)
{
    // Set before start(), since the child's environment is fixed when it is spawned.
    ScopedEnv closeAt("VRAX2_CLOSE_AT_STEP", step.c_str());
    GameProcess game;
    if (!game.start(folder, args))
        return "vrax2 did not start";
    const int status = game.wait(kGameGuardMs);
    return status == 0 ? std::string()
                       : "vrax2 ended with " + std::to_string(status) + ": " + readText(folder / "stdout.txt");
}

std::string raceUntilSavedFrame(const fs::path& folder, const std::string& script, uint32_t last,
                                const std::vector<std::string>& options)
{
    std::vector<std::string> args = {"-nointro"};
    args.insert(args.end(), options.begin(), options.end());
    // The frames go into the game folder itself, which is why it is passed below both as the
    // game's folder and as the folder to watch.
    args.insert(args.end(), {"-script", script, "-saveframes", savedFrameName(folder, 0).string()});
    return runUntilSavedFrame(folder, args, folder, last);
}

// Writes a move, a press and a release for each place, with the pointer taken to begin at (320,
// 240). With a settle of 10, a first place of (400.4, 200) gives "10 move 80 -40", "12 down 0" and
// "13 up 0", and the next place begins at 20. A settle below 3 would put the next move before this
// release.
std::string clickEventLines(const std::vector<std::pair<float, float>>& places, uint32_t settle)
{
    std::string text = "# the left button's clicks\n";
    int x = 320, y = 240;
    uint32_t poll = settle;
    for (const auto& [toX, toY] : places) {
        const int dx = int(std::lround(toX)) - x, dy = int(std::lround(toY)) - y;
        text += std::to_string(poll) + " move " + std::to_string(dx) + " " + std::to_string(dy) + "\n";
        text += std::to_string(poll + 2) + " down 0\n" + std::to_string(poll + 3) + " up 0\n";
        // Follows the rounded steps, not the places asked for, so rounding errors do not add up
        // over many clicks.
        x += dx;
        y += dy;
        poll += settle;
    }
    return text;
}
