/*
 * Runs the FTP server script as a child process for the object's lifetime. The constructor starts
 * it and sleeps until its port file appears, the child ends or the guard runs out, then reads the
 * port from that file. On failure the port stays 0 and failure() carries the child's own output.
 */
#include "support/ftp_server.h"

#include "support/file_wait.h"
#include "support/run_program.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Debian's interpreter, which has the distribution's pyftpdlib, whatever
// other python3 comes first on PATH.
const char kPython[] = "/usr/bin/python3";

} // namespace

FtpServer::FtpServer(const std::filesystem::path& root)
    : m_portFile(root.parent_path() / (root.filename().string() + ".ftp-port")),
      m_errors(root.parent_path() / (root.filename().string() + ".ftp-log"))
{
    const std::filesystem::path& portFile = m_portFile;
    const std::filesystem::path& errors = m_errors;
    // A port file left from an earlier run would end the wait below at once and give an old port.
    std::filesystem::remove(portFile);
    m_pid = startProgram({kPython, VRAX_TEST_DATA_DIR "/shell/ftp_server.py", root.string(), portFile.string()}, "",
                         errors.string());
    if (m_pid < 0) {
        m_failure = "python3 could not be started";
        return;
    }
    // Lets the wait end as soon as the child dies instead of running to the full guard. If no
    // descriptor can be had, the wait goes on without one.
    const int pidFd = int(syscall(SYS_pidfd_open, m_pid, 0));
    const int ready = waitForChange(
        portFile.parent_path(), [&] { return std::filesystem::exists(portFile); }, kWaitGuardMs, pidFd);
    if (pidFd >= 0)
        close(pidFd);
    if (ready != 1) {
        m_failure = "the FTP server did not start (is python3-pyftpdlib installed? scripts/deps installs it): " +
                    readText(errors);
        return;
    }
    m_port = uint16_t(std::atoi(readText(portFile).c_str()));
}

FtpServer::~FtpServer()
{
    // Also reached when the child started but no port file came: m_pid is kept then, so the child
    // is still stopped and reaped.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitProgram(m_pid);
    }
    std::error_code ignored;
    std::filesystem::remove(m_portFile, ignored);
    std::filesystem::remove(m_errors, ignored);
}
