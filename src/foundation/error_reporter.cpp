#include "foundation/error_reporter.h"

#include <cstring>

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
};

ErrorReporterState g;

// Appends into the line buffer, cutting at its end: a report never overflows.
struct LineBuilder {
    uint32_t used = 0;

    void put(char c)
    {
        if (used < LOG_LINE_SIZE - 1)
            g.line[used++] = c;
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
            g.line[used++] = ' ';
    }
};

} // namespace

void log_Report(const char* kind, const char* message, const char* arg1, const char* arg2, int32_t sourceLine,
                const char* sourcePath)
{
    if (!g.output)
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
    line.put(message);
    line.put(arg1);
    line.put(arg2);
    g.line[line.used] = '\0';
    g.output(g.line);
}

uint32_t log_SetOutput(LogOutputFn output)
{
    g.output = output;
    if (!output)
        return 1;
    return output(log_EmptyText);
}

LogOutputFn log_GetOutput() { return g.output; }
