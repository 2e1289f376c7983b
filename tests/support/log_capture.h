// Catches the error reporter's lines for the length of a test.
#pragma once
#include "foundation/error_reporter.h"

#include <string>
#include <vector>

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return m_lines; }
    // True when some line holds the text.
    bool contains(const std::string& text) const;
    // How many lines hold the text.
    int count(const std::string& text) const;
    void clear() { m_lines.clear(); }

private:
    static uint32_t output(const char* line);
    std::vector<std::string> m_lines;
    LogOutputFn m_previous;
};
