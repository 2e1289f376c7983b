/*
 * Sends the reporter's lines to the current LogCapture through one shared pointer, as the callback
 * is a static function without an object, and restores the previous output at the end.
 */
#include "support/log_capture.h"

namespace {
LogCapture* g_active = nullptr;
}

LogCapture::LogCapture() : m_previous(log_GetOutput())
{
    g_active = this;
    log_SetOutput(&LogCapture::output);
    m_lines.clear(); // the empty line log_SetOutput sends
}

LogCapture::~LogCapture()
{
    // Cleared, not set back to an earlier capture, so captures must not overlap.
    g_active = nullptr;
    log_SetOutput(m_previous);
}

uint32_t LogCapture::output(const char* line)
{
    if (g_active && line[0])
        g_active->m_lines.emplace_back(line);
    return 1;
}

bool LogCapture::contains(const std::string& text) const { return count(text) > 0; }

int LogCapture::count(const std::string& text) const
{
    int n = 0;
    for (const auto& l : m_lines)
        if (l.find(text) != std::string::npos)
            ++n;
    return n;
}
