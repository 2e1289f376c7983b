// The log on standard error, for every command-line tool; apart from
// tool_support.h, so a tool without a display (the game server) includes no
// renderer.
#pragma once
#include <cstdint>
#include <cstdio>

// The log's output callback for a tool: each line on standard error.
inline uint32_t tool_LogToStderr(const char* line)
{
    if (line[0])
        std::fprintf(stderr, "%s\n", line);
    return 1;
}
