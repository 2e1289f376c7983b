/*
 * Starts outside programs through posix_spawnp and collects how they ended. startProgram returns a
 * process id, which waitProgram takes to reap the child and get its status; runProgram joins the
 * two for callers with nothing to do in between. Failures come back as -1 throughout, never as an
 * exception or errno.
 */
#include "support/run_program.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

bool programAvailable(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string paths(path);
    size_t start = 0;
    // `<=` lets an empty last entry be tried too. An empty entry, as in "/bin::/usr/bin", leaves
    // just the name, so it is looked up in the current folder, as PATH lookup does by convention.
    while (start <= paths.size()) {
        size_t end = paths.find(':', start);
        if (end == std::string::npos)
            end = paths.size();
        std::filesystem::path candidate = std::filesystem::path(paths.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

int startProgram(const std::vector<std::string>& argv, const std::string& stdoutPath, const std::string& stderrPath,
                 int passFd)
{
    if (argv.empty())
        return -1;
    std::vector<char*> args;
    // The pointers lead into argv's own strings, so argv must stay unchanged until the spawn
    // returns. The list has to end in a null pointer.
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const char* out = stdoutPath.empty() ? "/dev/null" : stdoutPath.c_str();
    const char* err = stderrPath.empty() ? "/dev/null" : stderrPath.c_str();
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // dup2 onto another number clears close-on-exec on the copy only.
    if (passFd > 3)
        posix_spawn_file_actions_adddup2(&actions, passFd, 3);
    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? int(pid) : -1;
}

int waitProgram(int pid)
{
    int status = 0;
    if (pid <= 0 || waitpid(pid_t(pid), &status, 0) < 0)
        return -1;
    // A program ended by a signal has no exit status and also counts as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runProgram(const std::vector<std::string>& argv, const std::string& stdoutPath)
{
    return waitProgram(startProgram(argv, stdoutPath));
}
