/*
 * Checks the text that log_Report builds and where it goes. A line is a location padded to 70
 * columns, a kind padded to 10, then the message and its two arguments. LogCapture collects the
 * finished lines, so the tests compare whole strings. The last tests cover the state behind the
 * calls: the kept latest error and the installed output function, both shared by the whole
 * program, which is why a LogCapture is declared first.
 */
#include "foundation/error_reporter.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace {

// Fills with blanks on the right up to width; a longer string comes back uncut, as the reporter's
// own columns behave.
std::string pad(std::string s, size_t width)
{
    if (s.size() < width)
        s.append(width - s.size(), ' ');
    return s;
}

TEST(ErrorReporter, LaysOutFixedColumns)
{
    LogCapture log;
    log_Report(LOG_KIND_ERROR, "Couldn't allocate memory", log_EmptyText, log_EmptyText, 180, "Source/Global/g_Memory");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], pad("Source\\Global\\g_Memory(180) : ", 70) + "Error!!   Couldn't allocate memory");
}

TEST(ErrorReporter, TraceLinesNullPathsAndArguments)
{
    LogCapture log;
    // A null kind still takes its ten blank columns, so the message stays aligned with other
    // lines.
    log_Report(nullptr, LOG_CALLED_BY, nullptr, nullptr, 0, "a.cpp");
    // Without a path the whole location is blank, and the -7 does not appear either.
    log_Report(LOG_KIND_WARNING, "open: ", "file.txt", " failed", -7, nullptr);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], pad("a.cpp(0) : ", 70) + std::string(10, ' ') + "Called by module ->");
    EXPECT_EQ(log.lines()[1], std::string(70, ' ') + "Warning!  open: file.txt failed");
}

TEST(ErrorReporter, LongLocationPushesKindRightAndLongLinesAreCut)
{
    LogCapture log;
    std::string path(80, 'p');
    log_Report(LOG_KIND_INFO, "m", nullptr, nullptr, 1, path.c_str());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], path + "(1) : " + pad("Info:", 10) + "m");

    std::string huge(2000, 'x');
    log_Report(LOG_KIND_ERROR, huge.c_str(), huge.c_str(), huge.c_str(), 1, huge.c_str());
    ASSERT_EQ(log.lines().size(), 2u);
    // One byte of the line buffer is left for the terminator.
    EXPECT_EQ(log.lines()[1].size(), size_t(LOG_LINE_SIZE - 1));
}

// A message and an argument that each say something are kept apart; a
// message that leads into its argument ("open: ", "file '") is not.
TEST(ErrorReporter, EachStatementEndsWhereTheNextBegins)
{
    const struct {
        const char* message;
        const char* arg1;
        const char* arg2;
        const char* text;
    } cases[] = {
        {"Couldn't open CD device", "No music track in the game folder", "",
         "Couldn't open CD device: No music track in the game folder"},
        {"Illegal key type", "Log", nullptr, "Illegal key type: Log"},
        {"Max Path length reached", "a\\b", "255", "Max Path length reached: a\\b: 255"},
        {"Couldn't load font", "/data/f.fnt", nullptr, "Couldn't load font: /data/f.fnt"},
        {"open: ", "file.txt", " failed", "open: file.txt failed"},
        {"Filename must follow '", "-script", "' argument!", "Filename must follow '-script' argument!"},
        {"Loaded (", "50", "%)", "Loaded (50%)"},
        {"Please upgrade them at ", "example.org", ".", "Please upgrade them at example.org."},
        {"Control not found", "../Controls/Back", nullptr, "Control not found: ../Controls/Back"},
    };
    // A ": " is expected at a joint only when neither side already leads across it. A message
    // ending in a blank, quote or bracket suppresses it, and so does an argument such as "." or
    // "%)". A leading dot alone does not: "../Controls/Back" is still set apart. An empty or null
    // argument adds no separator.
    for (const auto& c : cases) {
        LogCapture log;
        log_Report(LOG_KIND_INFO, c.message, c.arg1, c.arg2, 1, nullptr);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], std::string(70, ' ') + pad("Info:", 10) + c.text) << c.message;
    }
}

// What a failed start tells the player: the latest error, log or no log.
TEST(ErrorReporter, TheLatestErrorIsKeptWithoutAnOutput)
{
    LogCapture keep;
    log_SetOutput(nullptr);
    log_ClearLastError();
    EXPECT_STREQ(log_LastError(), "");
    LOG_ERROR("Couldn't open recording (no readable file): ", "fifo");
    // A warning must not replace the kept error.
    LOG_WARNING("not this");
    EXPECT_STREQ(log_LastError(), "Couldn't open recording (no readable file): fifo");
    log_ClearLastError();
    EXPECT_STREQ(log_LastError(), "");
}

uint32_t g_calls;
// Returns 7 so that the caller can tell this result from the 1 that a null output gives.
uint32_t countingOutput(const char*)
{
    ++g_calls;
    return 7;
}

TEST(ErrorReporter, SetOutputCallsOnceAndNullSilences)
{
    LogCapture keep; // restores the previous output afterwards
    g_calls = 0;
    // Installing an output calls it once straight away and passes its result back, hence 7 and a
    // count of one before anything is logged.
    EXPECT_EQ(log_SetOutput(&countingOutput), 7u);
    EXPECT_EQ(g_calls, 1u);
    LOG_ERROR("x", nullptr, nullptr);
    EXPECT_EQ(g_calls, 2u);
    EXPECT_EQ(log_SetOutput(nullptr), 1u);
    LOG_ERROR("x", nullptr, nullptr);
    EXPECT_EQ(g_calls, 2u);
}

} // namespace
