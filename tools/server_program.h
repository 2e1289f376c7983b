// What the server programs among the tools share: the log on stderr, and a
// stop asked for by SIGINT or SIGTERM that their loops watch.
#pragma once
#include <csignal>
#include <cstdint>
#include <cstdio>

inline volatile std::sig_atomic_t g_stop = 0;

inline void serverProgram_OnSignal(int) { g_stop = 1; }

inline uint32_t serverProgram_LogToStderr(const char* line)
{
    if (line[0])
        std::fprintf(stderr, "%s\n", line);
    return 1;
}

// Both signals set g_stop.
inline void serverProgram_CatchStop()
{
    std::signal(SIGINT, &serverProgram_OnSignal);
    std::signal(SIGTERM, &serverProgram_OnSignal);
}
