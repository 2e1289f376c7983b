// The lines of a menushot trace its tests read.
#pragma once
#include <fstream>
#include <string>
#include <vector>

// Every line of the trace but the events and stack texts.
inline std::vector<std::string> traceLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("event ", 0) != 0 && line.rfind("stack ", 0) != 0)
            lines.push_back(line);
    return lines;
}
