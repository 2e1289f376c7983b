// The loopback FTP server of the upload tests (tests/data/shell/ftp_server.py
// on the system's python3-pyftpdlib, which scripts/deps installs), serving
// a folder for the length of a test. Accounts, password "secret": "writer"
// stores and renames, "reader" only reads, "dropper" stores but its data
// connections break after 64 KiB.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

class FtpServer {
public:
    // Starts the server on root; port() is 0 when it did not start.
    explicit FtpServer(const std::filesystem::path& root);
    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    uint16_t port() const { return m_port; }
    // "127.0.0.1:PORT", as the UploadServer setting takes it.
    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }
    // Why it did not start.
    const std::string& failure() const { return m_failure; }

private:
    // Beside the served folder: the port the server took and what it said.
    std::filesystem::path m_portFile, m_errors;
    int m_pid = -1;
    uint16_t m_port = 0;
    std::string m_failure;
};
