// A program a test starts and waits on while it runs (a lobby, an X server):
// every wait on it ends as soon as the program has ended instead of at its
// guard, and a failed wait says how the program ended and what it wrote
// last, so a test that lost its program fails at once and says why.
#pragma once
#include "support/file_wait.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

class WatchedProgram {
public:
    WatchedProgram() = default;
    ~WatchedProgram(); // one still running is killed
    WatchedProgram(const WatchedProgram&) = delete;
    WatchedProgram& operator=(const WatchedProgram&) = delete;

    // Starts argv[0] (searched on PATH), its standard output and error into
    // the files; passFd as startProgram's. False when it did not start.
    bool start(const std::vector<std::string>& argv, const std::filesystem::path& out,
               const std::filesystem::path& err, int passFd = -1);
    // Watches a program this process did not start but is the parent of
    // now: the child running that program file, handed over when the
    // program that started it ended while an OrphanAdoption was in force.
    // Its output and error are in the files given (its first parent's).
    // False when no such child runs.
    bool adopt(const std::filesystem::path& program, const std::filesystem::path& out,
               const std::filesystem::path& err);
    int pid() const { return m_pid; }
    // Readable once the program has ended: a descriptor poll() can wait on
    // beside others (-1 when none runs).
    int endFd() const { return m_endFd; }
    // True once the program has ended (or none was started).
    bool ended() const;
    // How it stands, for a failed wait's message: "NAME (pid N) runs",
    // "... ended with status 1" or "... was ended by signal 6", then the
    // last lines of its standard error and output.
    std::string account() const;

    // Waits until ready() holds, looked at at once and on every change of a
    // file in the folder; fails as soon as the program ended first, saying
    // what was awaited and how the program ended.
    testing::AssertionResult waitUntil(const std::filesystem::path& folder, const std::function<bool()>& ready,
                                       const std::string& what, int guardMs = kWaitGuardMs) const;
    // waitUntil the file holds the text.
    testing::AssertionResult waitForText(const std::filesystem::path& file, const std::string& text,
                                         int guardMs = kWaitGuardMs) const;
    // waitUntil the file exists.
    testing::AssertionResult waitForFile(const std::filesystem::path& file, int guardMs = kWaitGuardMs) const;

    // Waits for it to end: its exit status; -1 when a signal ended it or it
    // still runs after the guard.
    int wait(int guardMs = kWaitGuardMs);
    // SIGTERM, then wait().
    int stop(int guardMs = kWaitGuardMs);

private:
    std::string m_name;
    std::filesystem::path m_out, m_err;
    int m_pid = -1; // while it is not reaped
    int m_startedPid = -1;
    int m_endFd = -1;
    std::string m_ended; // how it ended, once it is reaped
};

// The process running that program file (the first found; -1 when none
// does), and with a parent given only a child of that process.
int runningProgram(const std::filesystem::path& program, int parent = -1);

// While one lives, a program whose parent ends (a game that hands over to
// its lobby and ends) becomes a child of this process rather than of the
// system's first process, so that a test can adopt it, wait for it and see
// how it ended. At its end every child of this process still running a
// program of its folder (what an adopted program started, left behind by a
// failed test) is killed and reaped.
class OrphanAdoption {
public:
    explicit OrphanAdoption(const std::filesystem::path& folder);
    ~OrphanAdoption();
    OrphanAdoption(const OrphanAdoption&) = delete;
    OrphanAdoption& operator=(const OrphanAdoption&) = delete;

private:
    std::filesystem::path m_folder;
};
