// Walks a text line by line and hands each line's arguments to a callback.
// Arguments are separated by blanks and tabs; a quotation mark (single or
// double) groups everything up to the same mark, blanks, comment marks and
// line ends included; "//" and ";" start a comment that runs to the line end.
//
// The parser works in the caller's buffer: for the length of a callback each
// argument is terminated in place, and the buffer is restored afterwards.
#pragma once
#include <cstdint>

enum : uint32_t {
    PARSE_MAX_ARGS = 64,
};

// Callback results.
enum : uint32_t {
    PARSE_STOP = 0,
    PARSE_CONTINUE = 1,
    PARSE_ERROR = 2,
};

// parse_SplitLine results.
enum : uint32_t {
    PARSE_FAILED = 0, // null text or callback, or too many arguments on a line
    PARSE_DONE = 1,   // the whole text was parsed
    PARSE_CALLBACK_ERROR = 2,
    PARSE_STOPPED = 3, // the callback asked to stop
};

using ParseLineFn = uint32_t (*)(void* user, uint32_t line, int32_t argCount, char** args);

// Token lists, each ended by a null entry and tried in order.
extern const char* const parse_CommentTokens[];
extern const char* const parse_QuoteTokens[];
extern const char* const parse_BlankTokens[];
extern const char* const parse_LineEndTokens[];

// Lines are numbered from 1. CR LF, LF CR, LF and CR each end one line.
uint32_t parse_SplitLine(char* text, int32_t length, ParseLineFn callback, void* user);

// Length of the first token of the list that lies wholly at the start of the
// text within length, else 0.
int32_t parse_MatchToken(const char* const* tokens, const char* text, int32_t length);
// Number of blanks and tabs at the start.
int32_t parse_SkipBlanks(const char* text, int32_t length);
// Length of one line end at the start: a line-end token followed by further
// ones as long as each differs from the first (so CR LF is one, LF LF two).
int32_t parse_SkipLineEnd(const char* text, int32_t length);
// 0 when no comment starts the text, else its length up to the next line end
// or the end of the text.
int32_t parse_SkipComment(const char* text, int32_t length);
