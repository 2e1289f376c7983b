// What the server programs among the tools share: a stop asked for by
// SIGINT or SIGTERM that their loops watch.
#pragma once
#include <csignal>
#include <cstdint>
#include <cstdio>

inline volatile std::sig_atomic_t g_stop = 0;

inline void serverProgram_OnSignal(int) { g_stop = 1; }

// Both signals set g_stop.
inline void serverProgram_CatchStop()
{
    std::signal(SIGINT, &serverProgram_OnSignal);
    std::signal(SIGTERM, &serverProgram_OnSignal);
}
