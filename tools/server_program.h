// What the server programs among the tools share: a stop asked for by
// SIGINT or SIGTERM that their loops watch, and the password read from a
// file so that it never shows on a command line.
#pragma once
#include "network/aprot.h"
#include "platform/files.h"
#include "platform/udp.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

inline volatile std::sig_atomic_t g_stop = 0;
// A socket and the port the signal wakes a waiting server on: a datagram to
// its own port on loopback ends the wait at once (the wait goes on through
// a signal by itself). -1: nothing to wake.
inline int g_stopWakeHandle = -1;
inline uint16_t g_stopWakePort = 0;

inline void serverProgram_OnSignal(int)
{
    g_stop = 1;
    if (g_stopWakeHandle >= 0) {
        const int kept = errno;
        const uint8_t nudge = 0; // not the protocol's: the server drops it
        platform::udp_SendTo(g_stopWakeHandle, 0x7F000001u, g_stopWakePort, &nudge, 1);
        errno = kept;
    }
}

// Both signals set g_stop.
inline void serverProgram_CatchStop()
{
    std::signal(SIGINT, &serverProgram_OnSignal);
    std::signal(SIGTERM, &serverProgram_OnSignal);
}

// Either signal also wakes a server waiting in its socket on `port`, so that
// it ends at once rather than when its wait is over.
inline void serverProgram_WakeOnStop(uint16_t port)
{
    const int handle = platform::udp_Create();
    if (handle < 0)
        return;
    platform::udp_SetNonBlocking(handle);
    g_stopWakePort = port;
    g_stopWakeHandle = handle;
}

// The first line of the file, at most 15 characters of it; no file named:
// no password. False (said on stderr under the program's name) when the file
// cannot be read. The password itself is never printed.
inline bool serverProgram_ReadPassword(const char* program, const std::string& path, char out[APROT_PASSWORD_SIZE])
{
    std::memset(out, 0, APROT_PASSWORD_SIZE);
    if (path.empty())
        return true;
    std::vector<uint8_t> bytes;
    if (files::readFile(path.c_str(), &bytes) != files::ERR_NONE) {
        std::fprintf(stderr, "%s: cannot read the password file %s\n", program, path.c_str());
        return false;
    }
    std::string line(bytes.begin(), bytes.end());
    line = line.substr(0, line.find_first_of("\r\n"));
    aprot_CopyPassword(out, line.c_str());
    std::memset(line.data(), 0, line.size());
    return true;
}
