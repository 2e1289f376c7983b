#include "foundation/error_reporter.h"

#include <cstring>
#include <initializer_list>

const char LOG_KIND_ERROR[] = "Error!!";
const char LOG_KIND_WARNING[] = "Warning!";
const char LOG_KIND_INFO[] = "Info:";
const char LOG_KIND_NOTE[] = "*NOTE*";
const char LOG_CALLED_BY[] = "Called by module ->";
const char LOG_NULL_POINTER[] = "NULL pointer passed to function";
const char log_EmptyText[] = "";

namespace {

struct ErrorReporterState {
    LogOutputFn output = nullptr;
    char line[LOG_LINE_SIZE];
    char lastError[LOG_LINE_SIZE] = {};
    char firstError[LOG_LINE_SIZE] = {};
};

ErrorReporterState g_errorReporter;

// Appends into the line buffer, cutting at its end: a report never overflows.
struct LineBuilder {
    uint32_t used = 0;

    void put(char c)
    {
        if (used < LOG_LINE_SIZE - 1)
            g_errorReporter.line[used++] = c;
    }
    void put(const char* text)
    {
        if (!text)
            return;
        while (*text)
            put(*text++);
    }
    void padTo(uint32_t column)
    {
        while (used < column && used < LOG_LINE_SIZE - 1)
            g_errorReporter.line[used++] = ' ';
    }
};

bool isWordChar(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The message and its arguments as one text, cut to the line. A part that
// ends in a word and one that starts with one ("Couldn't open CD device",
// "No music track ...") are two statements: ": " keeps them apart, as it
// keeps a path that starts with "." off the word before it.
void errorReporterJoinText(char* out, const char* message, const char* arg1, const char* arg2)
{
    uint32_t used = 0;
    for (const char* text : {message, arg1, arg2}) {
        if (!text || !*text)
            continue;
        const char first = text[0];
        if (used && (isWordChar(out[used - 1]) || out[used - 1] == ')') &&
            (isWordChar(first) || first == '/' || first == '\\' || first == '$' ||
             (first == '.' && (text[1] == '.' || text[1] == '/' || text[1] == '\\'))))
            for (const char* p = ": "; *p && used < LOG_LINE_SIZE - 1; ++p)
                out[used++] = *p;
        for (const char* p = text; *p && used < LOG_LINE_SIZE - 1; ++p)
            out[used++] = *p;
    }
    out[used] = '\0';
}

} // namespace

void log_Report(const char* kind, const char* message, const char* arg1, const char* arg2, int32_t sourceLine,
                const char* sourcePath)
{
    char text[LOG_LINE_SIZE];
    errorReporterJoinText(text, message, arg1, arg2);
    // Kept apart from the line: the log may be off, and the player is still told.
    if (kind && std::strcmp(kind, LOG_KIND_ERROR) == 0) {
        std::memcpy(g_errorReporter.lastError, text, sizeof text);
        if (!g_errorReporter.firstError[0])
            std::memcpy(g_errorReporter.firstError, text, sizeof text);
    }
    if (!g_errorReporter.output)
        return;
    LineBuilder line;
    if (sourcePath) {
        for (const char* p = sourcePath; *p; ++p)
            line.put(*p == '/' ? '\\' : *p);
        line.put('(');
        // Digits by hand: the reporter stands below every other module, strings included.
        char digits[10];
        int64_t value = sourceLine;
        if (value < 0) {
            line.put('-');
            value = -value;
        }
        uint32_t count = 0;
        uint64_t rest = uint64_t(value);
        do {
            digits[sizeof digits - 1 - count++] = char('0' + rest % 10);
            rest /= 10;
        } while (rest && count < sizeof digits);
        for (uint32_t i = sizeof digits - count; i < sizeof digits; ++i)
            line.put(digits[i]);
        line.put(") : ");
    }
    line.padTo(LOG_LOCATION_WIDTH);
    uint32_t kindStart = line.used;
    line.put(kind);
    line.padTo(kindStart + LOG_KIND_WIDTH);
    line.put(text);
    g_errorReporter.line[line.used] = '\0';
    g_errorReporter.output(g_errorReporter.line);
}

uint32_t log_SetOutput(LogOutputFn output)
{
    g_errorReporter.output = output;
    if (!output)
        return 1;
    return output(log_EmptyText);
}

LogOutputFn log_GetOutput() { return g_errorReporter.output; }

const char* log_LastError() { return g_errorReporter.lastError; }

const char* log_FirstError() { return g_errorReporter.firstError; }

void log_ClearLastError() { g_errorReporter.lastError[0] = g_errorReporter.firstError[0] = '\0'; }
