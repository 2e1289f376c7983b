/*
 * Starts child processes and tracks them until their exit is collected. process_Spawn first clears
 * out ended children, then resolves the name through process_Locate and lists the new id in
 * g_process. process_Wait and process_Stop act only on listed ids, and an id leaves the list when
 * its child is collected.
 */
#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

struct ProcessState {
    std::string folderOverride;
    bool folderOverridden = false;
    std::vector<pid_t> children;
};

ProcessState g_process;

// Children that ended since the last look are collected, so none lingers.
void reapEnded()
{
    // waitpid gives 0 only while the child still runs; the id or an error means there is nothing
    // left to wait for. The exit status is dropped with the entry, so later waits no longer know
    // the id.
    g_process.children.erase(std::remove_if(g_process.children.begin(), g_process.children.end(),
                                    [](pid_t id) { return waitpid(id, nullptr, WNOHANG) != 0; }),
                     g_process.children.end());
}

// Folders can carry the execute permission too, hence the test for a regular file.
bool isRunnableFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string process_ProgramFolder()
{
    if (g_process.folderOverridden)
        return g_process.folderOverride;
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return std::string();
    // readlink writes no closing zero, so the length comes from n.
    std::string exe(path, size_t(n));
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

void process_SetProgramFolder(const char* folder)
{
    g_process.folderOverridden = folder != nullptr;
    g_process.folderOverride = folder ? folder : "";
    // process_Locate joins folder and name without a separator. An empty folder stays empty, which
    // makes bare names refused, instead of turning into "/".
    if (!g_process.folderOverride.empty() && g_process.folderOverride.back() != '/')
        g_process.folderOverride += '/';
}

std::string process_Locate(const char* program)
{
    if (!program || !*program)
        return std::string();
    std::string name = program;
    std::string path;
    if (name.front() == '/') {
        path = name;
    } else if (name.find('/') == std::string::npos) {
        std::string folder = process_ProgramFolder();
        if (folder.empty())
            return std::string();
        path = folder + name;
    } else {
        return std::string(); // relative paths with folders could lead anywhere
    }
    return isRunnableFile(path) ? path : std::string();
}

int64_t process_Spawn(const char* program, const std::vector<std::string>& args)
{
    reapEnded();
    std::string path = process_Locate(program);
    if (path.empty())
        return -1;
    std::vector<char*> argv;
    std::string name = program;
    if (args.empty())
        argv.push_back(name.data());
    // argv needs writable pointers, so they point into copies. All copies exist before the first
    // pointer is taken, and the vector must not grow until the spawn is done.
    std::vector<std::string> copies(args);
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t id = 0;
    int error = posix_spawn(&id, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return -1;
    g_process.children.push_back(id);
    return int64_t(id);
}

bool process_Stop(int64_t id)
{
    // The system keeps a child's number until it is collected, so a listed id cannot yet belong to
    // a later process.
    if (std::find(g_process.children.begin(), g_process.children.end(), pid_t(id)) == g_process.children.end())
        return false;
    return kill(pid_t(id), SIGTERM) == 0;
}

bool process_Wait(int64_t id, uint32_t timeoutMs, int* exitCode, int* signal)
{
    auto known = std::find(g_process.children.begin(), g_process.children.end(), pid_t(id));
    if (known == g_process.children.end())
        return false;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid_t(id), &status, WNOHANG);
        if (done == pid_t(id) || (done < 0 && errno != EINTR)) {
            g_process.children.erase(std::find(g_process.children.begin(), g_process.children.end(), pid_t(id)));
            if (done < 0)
                return false;
            if (exitCode)
                *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (signal)
                *signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            return true;
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative: from 1.9 s to 2.1 s gives 1000 - 800 = 200.
        int64_t elapsedMs = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        // Tested after the look at the child, so a timeout of 0 checks once and returns without
        // sleeping.
        if (elapsedMs >= int64_t(timeoutMs))
            return false;
        timespec pause{0, 2000000};
        nanosleep(&pause, nullptr);
    }
}

std::string process_SignalName(int signal)
{
    // Numbers outside 1 to NSIG - 1 never reach strsignal and come out as "signal N".
    const char* name = signal > 0 && signal < NSIG ? strsignal(signal) : nullptr;
    return name && *name ? std::string(name) : "signal " + std::to_string(signal);
}

} // namespace platform
