#include "support/game_run.h"

#include "foundation/package_handler.h"
#include "shell/config.h"
#include "support/run_program.h"

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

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
    bool data = fs::exists(bin / "mkdata") ? runProgram({(bin / "mkdata").string(), folder.string()}) == 0
                                           : writeOwnData(folder);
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
    const bool ok = config_SetDword("Log", 1) != 0;
    config_Close();
    return ok;
}

GameProcess::~GameProcess()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

bool GameProcess::start(const fs::path& folder, const std::vector<std::string>& args, bool closeSignalsHeld)
{
    const std::string program = (folder / "vrax2").string();
    const std::string output = (folder / "stdout.txt").string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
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
    if (rc != 0)
        m_pid = -1;
    return rc == 0;
}

bool GameProcess::signal(int number) const { return m_pid > 0 && kill(m_pid, number) == 0; }

int GameProcess::wait(int timeoutMs)
{
    if (m_pid <= 0)
        return -1;
    for (int waited = 0;; waited += 20) {
        int status = 0;
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_pid = -1;
            if (WIFEXITED(status))
                return WEXITSTATUS(status);
            return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
        }
        if (done < 0 && errno != EINTR)
            return -1;
        if (waited >= timeoutMs)
            return -1;
        sleepMs(20);
    }
}

std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool waitForText(const fs::path& file, const std::string& text, int timeoutMs)
{
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        if (readText(file).find(text) != std::string::npos)
            return true;
        sleepMs(50);
    }
    return false;
}

std::vector<std::string> stepLines(const fs::path& file, char kind)
{
    std::vector<std::string> lines;
    std::istringstream in(readText(file));
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == kind)
            lines.push_back(line.substr(1));
    return lines;
}
