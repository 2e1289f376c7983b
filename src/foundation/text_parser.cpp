#include "foundation/text_parser.h"

#include "foundation/error_reporter.h"

#include <cstring>
#include <string>

const char* const parse_CommentTokens[] = {"//", ";", nullptr};
const char* const parse_QuoteTokens[] = {"'", "\"", nullptr};
const char* const parse_BlankTokens[] = {" ", "\t", nullptr};
const char* const parse_LineEndTokens[] = {"\n", "\r", nullptr};

namespace {

int32_t tokenLengthAt(const char* token, const char* text, int32_t length)
{
    int32_t n = int32_t(std::strlen(token));
    return n <= length && std::memcmp(token, text, size_t(n)) == 0 ? n : 0;
}

// As parse_MatchToken, also naming the token that matched.
int32_t matchToken(const char* const* tokens, const char* text, int32_t length, const char** matched)
{
    for (; *tokens; ++tokens) {
        if (int32_t n = tokenLengthAt(*tokens, text, length)) {
            if (matched)
                *matched = *tokens;
            return n;
        }
    }
    return 0;
}

// The arguments of the line being read, as offsets into the text. They are
// terminated only while the callback runs, so a refused or stopped line leaves
// the buffer as it was.
struct LineArgs {
    int32_t count = 0;
    int32_t start[PARSE_MAX_ARGS];
    int32_t end[PARSE_MAX_ARGS];

    // Hands the line to the callback; PARSE_DONE to go on, else the result of
    // the whole parse.
    uint32_t deliver(char* text, int32_t length, uint32_t lineNumber, ParseLineFn callback, void* user)
    {
        if (count == 0)
            return PARSE_DONE;
        char* args[PARSE_MAX_ARGS + 1];
        char saved[PARSE_MAX_ARGS];
        // An argument that runs into the end of the text has no byte of the
        // buffer to hold its terminator: it goes to a copy.
        std::string last;
        for (int32_t i = 0; i < count; ++i) {
            if (end[i] < length) {
                saved[i] = text[end[i]];
                text[end[i]] = '\0';
                args[i] = text + start[i];
            } else {
                last.assign(text + start[i], size_t(length - start[i]));
                args[i] = last.data();
            }
        }
        args[count] = nullptr;
        uint32_t result = callback(user, lineNumber, count, args);
        for (int32_t i = 0; i < count; ++i)
            if (end[i] < length)
                text[end[i]] = saved[i];
        count = 0;
        if (result == PARSE_ERROR) {
            LOG_TRACE();
            return PARSE_CALLBACK_ERROR;
        }
        if (result == PARSE_STOP)
            return PARSE_STOPPED;
        return PARSE_DONE;
    }
};

} // namespace

int32_t parse_MatchToken(const char* const* tokens, const char* text, int32_t length)
{
    return matchToken(tokens, text, length, nullptr);
}

int32_t parse_SkipBlanks(const char* text, int32_t length)
{
    int32_t n = 0;
    while (n < length && (text[n] == ' ' || text[n] == '\t'))
        ++n;
    return n;
}

int32_t parse_SkipLineEnd(const char* text, int32_t length)
{
    const char* first = nullptr;
    int32_t n = matchToken(parse_LineEndTokens, text, length, &first);
    if (!n)
        return 0;
    for (;;) {
        const char* next = nullptr;
        int32_t m = matchToken(parse_LineEndTokens, text + n, length - n, &next);
        if (!m || next == first)
            return n;
        n += m;
    }
}

int32_t parse_SkipComment(const char* text, int32_t length)
{
    int32_t n = parse_MatchToken(parse_CommentTokens, text, length);
    if (!n)
        return 0;
    while (n < length && !parse_MatchToken(parse_LineEndTokens, text + n, length - n))
        ++n;
    return n;
}

uint32_t parse_SplitLine(char* text, int32_t length, ParseLineFn callback, void* user)
{
    if (!text || !callback) {
        LOG_NULL_ARG();
        return PARSE_FAILED;
    }
    LineArgs line;
    uint32_t lineNumber = 1;
    int32_t pos = 0;
    while (pos < length) {
        if (int32_t n = parse_SkipLineEnd(text + pos, length - pos)) {
            pos += n;
            uint32_t result = line.deliver(text, length, lineNumber, callback, user);
            if (result != PARSE_DONE)
                return result;
            ++lineNumber;
            continue;
        }
        int32_t blanks = parse_SkipBlanks(text + pos, length - pos);
        pos += blanks;
        int32_t comment = parse_SkipComment(text + pos, length - pos);
        pos += comment;
        if (blanks || comment)
            continue;

        if (line.count == int32_t(PARSE_MAX_ARGS)) {
            LOG_ERROR("Line has too many arguments");
            return PARSE_FAILED;
        }
        const char* quote = nullptr;
        int32_t start = pos + matchToken(parse_QuoteTokens, text + pos, length - pos, &quote);
        int32_t end = start;
        int32_t skip = 0; // what ended the argument and is passed over with it
        for (; end < length; ++end) {
            const char* rest = text + end;
            int32_t left = length - end;
            if (quote) {
                if ((skip = tokenLengthAt(quote, rest, left)))
                    break;
                continue;
            }
            if ((skip = parse_SkipBlanks(rest, left)) || (skip = parse_SkipComment(rest, left)))
                break;
            if (parse_MatchToken(parse_LineEndTokens, rest, left))
                break; // the line end is read on the next turn
        }
        line.start[line.count] = start;
        line.end[line.count] = end;
        ++line.count;
        pos = end + skip;
    }
    return line.deliver(text, length, lineNumber, callback, user);
}
