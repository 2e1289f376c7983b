/*
 * Starts or adopts a child process and follows it until it is reaped. A positive m_pid means the
 * child still has to be reaped, and m_endFd is a process descriptor that wakes a poll when it
 * ends. ended() and account() only look at the child's state, while wait() and the destructor reap
 * it. The functions at the end search /proc for a program by its file, which is how orphans handed
 * to this process are found, adopted or cleared away.
 */
#include "support/watched_program.h"

#include "support/run_program.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A failed wait shows this many of the last lines of each of the program's
// files: enough for an error and what led to it.
constexpr size_t kWatchedTailLines = 20;

// Steps back from the end one newline at a time. With a limit of 2, "a", "b" and "c" on three
// lines put start at 5, then 3, then 1, and the step past that newline leaves "b" and "c".
std::string watchedTail(const fs::path& file)
{
    std::string text = readText(file);
    // Left in place, the closing newline would count as an empty last line.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    size_t start = text.size();
    for (size_t lines = 0; start > 0 && lines < kWatchedTailLines; ++lines) {
        const size_t newline = text.rfind('\n', start - 1);
        start = newline == std::string::npos ? 0 : newline;
    }
    if (start > 0)
        ++start; // past the newline before the first shown line
    return "--- the end of " + file.filename().string() + (text.empty() ? " (empty)" : "") + "\n" +
           text.substr(start) + (text.empty() ? "" : "\n");
}

// The parent of a process from its status file; -1 when it cannot be read.
int parentOf(const fs::path& process)
{
    std::ifstream status(process / "status");
    // The line reads "PPid:", a tab and the number; atoi skips the tab.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("PPid:", 0) == 0)
            return std::atoi(line.c_str() + 5);
    return -1;
}

// si_status holds an exit status or a signal number, and only si_code tells which.
std::string watchedStatus(const siginfo_t& info)
{
    if (info.si_code == CLD_EXITED)
        return "ended with status " + std::to_string(info.si_status);
    return "was ended by signal " + std::to_string(info.si_status);
}

} // namespace

WatchedProgram::~WatchedProgram()
{
    // Only a child not yet reaped is signalled: once it is reaped, the system may give its number
    // to another process.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        // SIGKILL cannot be caught or ignored, so this wait needs no guard.
        waitpid(m_pid, nullptr, 0);
    }
    if (m_endFd >= 0)
        close(m_endFd);
}

bool WatchedProgram::start(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err,
                           int passFd)
{
    // A child that has ended but was not reaped blocks a new start as well; wait() has to collect
    // it first, or its number would be lost.
    if (m_pid > 0 || argv.empty())
        return false;
    m_name = fs::path(argv[0]).filename().string();
    m_out = out;
    m_err = err;
    m_ended.clear();
    m_pid = startProgram(argv, out.string(), err.string(), passFd);
    // Kept apart from m_pid, which wait() resets, so that account() can still name the process.
    m_startedPid = m_pid;
    if (m_pid <= 0)
        return false;
    // The descriptor is -1 where the kernel has no such call; wait() then falls back to timed
    // looks.
    m_endFd = int(syscall(SYS_pidfd_open, m_pid, 0));
    return true;
}

bool WatchedProgram::ended() const
{
    if (m_pid <= 0)
        return true;
    // Looked at without reaping it, so that wait() still has its status.
    siginfo_t info{};
    // With WNOHANG a running child leaves si_pid at 0, which is why info starts zeroed. A failing
    // waitid, as for a child reaped elsewhere, counts as ended.
    return waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

std::string WatchedProgram::account() const
{
    // The text kept by wait() comes first, since a reaped child can no longer be asked.
    std::string state = m_ended;
    if (state.empty() && m_pid <= 0)
        state = "was not started";
    if (state.empty()) {
        siginfo_t info{};
        const bool done = waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
        state = done ? watchedStatus(info) : "runs";
    }
    std::string text = m_name + " (pid " + std::to_string(m_startedPid) + ") " + state + "\n";
    for (const fs::path& file : {m_err, m_out})
        if (!file.empty())
            text += watchedTail(file);
    return text;
}

testing::AssertionResult WatchedProgram::waitUntil(const fs::path& folder, const std::function<bool()>& ready,
                                                   const std::string& what, int guardMs) const
{
    // Not started, or reaped: there is nothing to wait for but ready() now.
    const int endFd = m_pid > 0 && m_ended.empty() ? m_endFd : -1;
    // 1 stands for ready, 0 for a program that ended first, and other results for a spent guard.
    // With no program held, ready() is asked just once.
    const int result = m_pid > 0 ? waitForChange(folder, ready, guardMs, endFd) : (ready() ? 1 : 0);
    if (result == 1)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << (result == 0 ? "the program ended before " : "still waiting after the guard for ")
                                       << what << "\n"
                                       << account();
}

testing::AssertionResult WatchedProgram::waitForText(const fs::path& file, const std::string& text, int guardMs) const
{
    // The whole file is read at each look, so a text written in pieces is found once it is
    // complete.
    return waitUntil(
        file.parent_path(), [&] { return readText(file).find(text) != std::string::npos; },
        "\"" + text + "\" in " + file.string(), guardMs);
}

testing::AssertionResult WatchedProgram::waitForFile(const fs::path& file, int guardMs) const
{
    std::error_code error;
    return waitUntil(file.parent_path(), [&] { return fs::exists(file, error); }, file.string(), guardMs);
}

// The status can be had once: a later call finds m_pid at -1 and returns -1. When the guard runs
// out nothing is reset, so the program stays watched and can be waited for again.
int WatchedProgram::wait(int guardMs)
{
    if (m_pid <= 0)
        return -1;
    pollfd end{m_endFd, POLLIN, 0};
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        siginfo_t info{};
        // Without WNOWAIT this call reaps the child, so its end is recorded and the descriptor
        // closed right here.
        if (waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG) == 0 && info.si_pid != 0) {
            m_ended = watchedStatus(info);
            m_pid = -1;
            close(m_endFd);
            m_endFd = -1;
            return info.si_code == CLD_EXITED ? info.si_status : -1;
        }
        // Worked out anew in each round, so an interrupted poll does not restart the guard.
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (spent >= guardMs)
            return -1;
        // Without a process descriptor (an old kernel) a look each 50 ms.
        const int slice = m_endFd >= 0 ? int(guardMs - spent) : std::min(50, int(guardMs - spent));
        // With no descriptor the count is 0 and poll only sleeps for the slice.
        if (poll(&end, m_endFd >= 0 ? 1 : 0, slice) < 0 && errno != EINTR)
            return -1;
    }
}

int WatchedProgram::stop(int guardMs)
{
    if (m_pid > 0)
        ::kill(m_pid, SIGTERM);
    // A program that does not end on SIGTERM is still held after the guard; the destructor then
    // kills it.
    return wait(guardMs);
}

bool WatchedProgram::adopt(const fs::path& program, const fs::path& out, const fs::path& err)
{
    if (m_pid > 0)
        return false;
    // The search is limited to children of this process, because waitid and waitpid work on no
    // others.
    const int pid = runningProgram(program, int(getpid()));
    if (pid <= 0)
        return false;
    m_name = program.filename().string();
    m_out = out;
    m_err = err;
    m_ended.clear();
    m_pid = m_startedPid = pid;
    m_endFd = int(syscall(SYS_pidfd_open, m_pid, 0));
    return true;
}

int runningProgram(const fs::path& program, int parent)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        std::error_code linkError;
        // Process folders have names made of digits only. The exe link holds the absolute path
        // with links resolved, so program must be given in that form to match.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos ||
            fs::read_symlink(entry.path() / "exe", linkError) != program)
            continue;
        if (parent < 0 || parentOf(entry.path()) == parent)
            return std::atoi(name.c_str());
    }
    return -1;
}

// The setting belongs to the whole process and the destructor clears it, so the lifetimes of two
// of these should not overlap.
OrphanAdoption::OrphanAdoption(const fs::path& folder) : m_folder(folder) { prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); }

OrphanAdoption::~OrphanAdoption()
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(m_folder, error)) {
        // Searched again after each kill, since several children may run the same file. Only
        // programs directly in the folder are looked up, not those in its subfolders.
        for (int pid = runningProgram(entry.path(), int(getpid())); pid > 0;
             pid = runningProgram(entry.path(), int(getpid()))) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // Cleared last, so that children left by a program killed above still come to this process.
    prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
}
