// The one way every module reports a failure, warning or note: a fixed-column
// line handed to an installed output function (the log file, once it is open).
#pragma once
#include <cstdint>

extern const char LOG_KIND_ERROR[];   // "Error!!"
extern const char LOG_KIND_WARNING[]; // "Warning!"
extern const char LOG_KIND_INFO[];    // "Info:"
extern const char LOG_KIND_NOTE[];    // "*NOTE*"
extern const char LOG_CALLED_BY[];    // "Called by module ->"
extern const char LOG_NULL_POINTER[]; // "NULL pointer passed to function"
extern const char log_EmptyText[];

using LogOutputFn = uint32_t (*)(const char* line);

enum : uint32_t {
    LOG_LINE_SIZE = 512, // line buffer including the terminator
    LOG_LOCATION_WIDTH = 70,
    LOG_KIND_WIDTH = 10,
};

void log_Report(const char* kind, const char* message, const char* arg1, const char* arg2, int32_t sourceLine,
                const char* sourcePath);
uint32_t log_SetOutput(LogOutputFn output);
LogOutputFn log_GetOutput();
// The text (message and arguments, without the source and kind columns) of
// the latest error reported since the last clear, whether or not an output
// took it: what a failed start tells the player. Empty when none.
const char* log_LastError();
// The first error reported since the last clear: the cause, where later
// errors only tell what failed because of it. Empty when none.
const char* log_FirstError();
// Clears both.
void log_ClearLastError();

// Reports at the caller's own source position: LOG_ERROR(message[, arg1[, arg2]]),
// the arguments left out standing for empty texts.
inline void log_ReportAt(const char* kind, int32_t sourceLine, const char* sourcePath, const char* message,
                         const char* arg1 = log_EmptyText, const char* arg2 = log_EmptyText)
{
    log_Report(kind, message, arg1, arg2, sourceLine, sourcePath);
}

#define LOG_ERROR(...) log_ReportAt(LOG_KIND_ERROR, __LINE__, __FILE__, __VA_ARGS__)
#define LOG_WARNING(...) log_ReportAt(LOG_KIND_WARNING, __LINE__, __FILE__, __VA_ARGS__)
#define LOG_INFO(...) log_ReportAt(LOG_KIND_INFO, __LINE__, __FILE__, __VA_ARGS__)
#define LOG_NOTE(...) log_ReportAt(LOG_KIND_NOTE, __LINE__, __FILE__, __VA_ARGS__)
#define LOG_TRACE() log_Report(nullptr, LOG_CALLED_BY, log_EmptyText, log_EmptyText, __LINE__, __FILE__)
#define LOG_NULL_ARG() LOG_ERROR(LOG_NULL_POINTER)
