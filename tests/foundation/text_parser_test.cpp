/*
 * Checks how parse_SplitLine cuts a text into numbered lines of arguments and hands each to a
 * callback. The parse helper runs it on a buffer of the text's exact size, and Recorder, passed as
 * the user pointer, stores what arrives and chooses the answer that lets parsing go on or ends it.
 * Cases then compare the stored lines, the parser's result and, for failures, the captured log.
 * The small skip and match helpers are tested directly at the end.
 */
#include "foundation/text_parser.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Line {
    uint32_t number;
    std::vector<std::string> args;
    // Compares number and arguments together, so whole vectors of lines can be checked in one
    // expectation.
    bool operator==(const Line&) const = default;
};

// Lets a failed comparison print readable lines, such as 1: [load] [two words] [12].
std::ostream& operator<<(std::ostream& out, const Line& line)
{
    out << line.number << ":";
    for (const auto& a : line.args)
        out << " [" << a << "]";
    return out;
}

struct Recorder {
    std::vector<Line> lines;
    uint32_t answer = PARSE_CONTINUE;
    // With 0 the first line already gets the answer (1 > 0); with 1 the first gets PARSE_CONTINUE
    // and the second the answer (2 > 1).
    size_t answerAfter = 0; // lines delivered before answer is given

    static uint32_t callback(void* user, uint32_t number, int32_t argCount, char** args)
    {
        auto* self = static_cast<Recorder*>(user);
        Line line{number, {}};
        // The arguments are copied during the call, so the recorder doesn't depend on the pointers
        // staying valid afterwards.
        for (int32_t i = 0; i < argCount; ++i)
            line.args.emplace_back(args[i]);
        // The list must end with a null pointer after the last argument, which takes a 65th slot
        // when a line has 64.
        EXPECT_EQ(args[argCount], nullptr);
        self->lines.push_back(line);
        return self->lines.size() > self->answerAfter ? self->answer : PARSE_CONTINUE;
    }
};

// Parses a heap copy of exactly the text's size, so that any write or read
// past the length shows; checks that the buffer comes back unchanged.
uint32_t parse(const std::string& text, Recorder& recorder)
{
    // A vector and not the string itself, whose terminating zero would hide a read one past the
    // end.
    std::vector<char> buffer(text.begin(), text.end());
    // An empty vector may give a null pointer, which the parser refuses as an error; the address
    // of a local byte with length 0 stands in for it.
    char* data = buffer.empty() ? nullptr : buffer.data();
    char empty = 0;
    uint32_t result = parse_SplitLine(data ? data : &empty, int32_t(buffer.size()), &Recorder::callback, &recorder);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), text);
    return result;
}

// Line numbers start at 1 and count every line of the text, while blank and comment lines are not
// delivered: in "; nothing\n// nor here\nx\n" the sole line recorded is number 3.
TEST(TextParser, Lines)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<Line> lines;
    } cases[] = {
        {"quoted group and comment", "load \"two words\" 12 // the rest\n", {{1, {"load", "two words", "12"}}}},
        {"comment only gives no line", "; nothing\n// nor here\nx\n", {{3, {"x"}}}},
        {"empty line counts", "a\n\nb\n", {{1, {"a"}}, {3, {"b"}}}},
        {"CR LF counts as one line end", "a\r\n\r\nb\r\n", {{1, {"a"}}, {3, {"b"}}}},
        {"LF CR too", "a\n\r\n\rb", {{1, {"a"}}, {3, {"b"}}}},
        {"last argument without a line end", "a b\nlast one", {{1, {"a", "b"}}, {2, {"last", "one"}}}},
        {"open quote runs to the end", "x \"open", {{1, {"x", "open"}}}},
        {"quote holds line ends and comments", "'a\n//b' c", {{1, {"a\n//b", "c"}}}},
        {"comment right after an argument", "word;note\nnext", {{1, {"word"}}, {2, {"next"}}}},
        {"blanks and tabs", " \t a\t\tb  \n", {{1, {"a", "b"}}}},
        {"empty quotes", "\"\" x", {{1, {"", "x"}}}},
        {"quoted then unquoted without a blank", "\"a b\"c", {{1, {"a b", "c"}}}},
        {"nothing", "", {}},
        {"blanks only", "  \n\t", {}},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        EXPECT_EQ(parse(c.text, recorder), PARSE_DONE) << c.name;
        EXPECT_EQ(recorder.lines, c.lines) << c.name;
    }
}

TEST(TextParser, CrLfAndLfGiveTheSameLines)
{
    std::string lf = "first 1 2\n\n\"third line\" x\n// comment\nfifth\n";
    std::string crlf;
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Recorder a, b;
    EXPECT_EQ(parse(lf, a), PARSE_DONE);
    EXPECT_EQ(parse(crlf, b), PARSE_DONE);
    EXPECT_EQ(a.lines, b.lines);
    ASSERT_EQ(a.lines.size(), 3u);
    EXPECT_EQ(a.lines[2].number, 5u);
}

TEST(TextParser, SixtyFourArgumentsFitTheSixtyFifthIsRefused)
{
    std::string line;
    for (int i = 0; i < 64; ++i)
        line += "a" + std::to_string(i) + " ";
    {
        LogCapture log;
        Recorder recorder;
        EXPECT_EQ(parse(line + "\nnext", recorder), PARSE_DONE);
        ASSERT_EQ(recorder.lines.size(), 2u);
        EXPECT_EQ(recorder.lines[0].args.size(), 64u);
        EXPECT_EQ(recorder.lines[0].args[63], "a63");
        EXPECT_TRUE(log.lines().empty());
    }
    // The 65th argument is ended once by a line end and once by the end of the text, as both ways
    // of finishing a line must refuse it. The callback gets nothing of that line.
    for (const std::string& tail : {std::string("x\n"), std::string("x")}) {
        LogCapture log;
        Recorder recorder;
        EXPECT_EQ(parse(line + tail, recorder), PARSE_FAILED);
        EXPECT_TRUE(recorder.lines.empty());
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("Error!!"), std::string::npos);
        EXPECT_NE(log.lines()[0].find("Line has too many arguments"), std::string::npos);
    }
}

TEST(TextParser, CallbackAnswers)
{
    // A stop ends parsing silently, while an error also logs one trace. The count of lines
    // includes the one that was answered, so an error on the second of three lines gives 2.
    struct Case {
        const char* name;
        std::string text;
        uint32_t answer;
        size_t after;
        uint32_t result;
        size_t lines;
        int traces;
    } cases[] = {
        {"stop on the first line", "a\nb\nc\n", PARSE_STOP, 0, PARSE_STOPPED, 1, 0},
        {"error on the second line", "a\nb\nc\n", PARSE_ERROR, 1, PARSE_CALLBACK_ERROR, 2, 1},
        {"stop on the unended last line", "a\nb", PARSE_STOP, 1, PARSE_STOPPED, 2, 0},
        {"error on the unended last line", "a\nb", PARSE_ERROR, 1, PARSE_CALLBACK_ERROR, 2, 1},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Recorder recorder;
        recorder.answer = c.answer;
        recorder.answerAfter = c.after;
        EXPECT_EQ(parse(c.text, recorder), c.result) << c.name;
        EXPECT_EQ(recorder.lines.size(), c.lines) << c.name;
        EXPECT_EQ(log.count("Called by module ->"), c.traces) << c.name;
    }
}

TEST(TextParser, NullArguments)
{
    LogCapture log;
    char text[] = "a";
    Recorder recorder;
    EXPECT_EQ(parse_SplitLine(nullptr, 1, &Recorder::callback, &recorder), PARSE_FAILED);
    EXPECT_EQ(parse_SplitLine(text, 1, nullptr, &recorder), PARSE_FAILED);
    EXPECT_EQ(log.count("NULL pointer passed to function"), 2);
    // A length of 0 is a valid empty text: done, with no call to the callback.
    EXPECT_EQ(parse_SplitLine(text, 0, &Recorder::callback, &recorder), PARSE_DONE);
    EXPECT_TRUE(recorder.lines.empty());
}

TEST(TextParser, TokenHelpers)
{
    // The skip helpers return how many characters to step over. A mixed pair is one line end, but
    // two equal characters are two, so "\n\n" gives 1.
    EXPECT_EQ(parse_SkipLineEnd("\r\nx", 3), 2);
    EXPECT_EQ(parse_SkipLineEnd("\n\rx", 3), 2);
    EXPECT_EQ(parse_SkipLineEnd("\n\nx", 3), 1);
    EXPECT_EQ(parse_SkipLineEnd("\r\n\r\n", 4), 2);
    EXPECT_EQ(parse_SkipLineEnd("\r\n", 1), 1); // the length bounds the look-ahead
    EXPECT_EQ(parse_SkipLineEnd("x", 1), 0);
    // Stops at the line end without taking it, so that the line can still be ended and counted.
    EXPECT_EQ(parse_SkipComment("// ab\ncd", 8), 5);
    EXPECT_EQ(parse_SkipComment("; ab", 4), 4);
    EXPECT_EQ(parse_SkipComment("/x", 2), 0);
    EXPECT_EQ(parse_SkipComment("//", 1), 0); // only half the token is there
    EXPECT_EQ(parse_SkipBlanks(" \t x", 4), 3);
    EXPECT_EQ(parse_SkipBlanks("   ", 2), 2);
    EXPECT_EQ(parse_MatchToken(parse_QuoteTokens, "\"", 1), 1);
    EXPECT_EQ(parse_MatchToken(parse_CommentTokens, "//", 2), 2);
    // A token matches at the start of the text alone; the ';' in second place doesn't count.
    EXPECT_EQ(parse_MatchToken(parse_CommentTokens, "x;", 2), 0);
}

} // namespace
