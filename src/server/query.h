// Status answers and heartbeats in the master servers' text protocol of
// backslash-separated keys and values ("\key\value\key\value..."), spoken on
// the game server's own port. A heartbeat tells a master server the game
// server exists; the master server and any player then ask the game server
// itself, and a "secure" challenge is answered with a "validate" value
// enciphered with the query key both sides share. That answer only shows a
// master server that this server knows the key; it authenticates nobody.
//
// The responder is exposed to anyone who can send it a datagram, so it never
// answers with much more than it was asked: each key counts once per query,
// an answer has a fixed ceiling, and answers are rate-limited per source
// address and overall.
#pragma once
#include "server/limit.h"

#include <cstdint>

enum : uint32_t {
    QUERY_WORK_SIZE = 8192,      // room each callback writes into
    QUERY_PACKET_LIMIT = 1350,   // an answer packet goes out before it reaches this
    QUERY_REPLY_LIMIT = 8192,    // characters of one whole answer, every packet counted
    QUERY_ECHO_LIMIT = 128,      // characters of an echoed value
    QUERY_CHALLENGE_LIMIT = 128, // longer challenges get no validate key
    QUERY_KEY_SIZE = 64,         // the query key and its terminator
    QUERY_MASTER_PORT = 27900,   // a master server's port when none is given
    QUERY_BUFFER_SIZE = 1400,    // one answer packet with its query id
};

extern const char QUERY_DEFAULT_KEY[]; // "qzRoWT", the key master servers check
extern const char QUERY_GAME_NAME[];   // "brimwold", the game word of heartbeats

// Answers per source address: a bucket of 10, refilled by 1 a second; and
// overall: a bucket of 20, refilled by 10 a second.
constexpr double QUERY_SOURCE_BURST = 10.0;
constexpr double QUERY_SOURCE_RATE = 1.0; // answers/s
constexpr double QUERY_TOTAL_BURST = 20.0;
constexpr double QUERY_TOTAL_RATE = 10.0; // answers/s

// Writes backslash key/value text, terminated, into buffer (size bytes).
using QueryTextFn = void (*)(char* buffer, uint32_t size, void* user);
// Sends one answer packet (without a terminator) to whoever asked: 1 when sent.
using QuerySendFn = uint32_t (*)(void* context, const char* text, uint32_t length);

struct QueryCallbacks {
    QueryTextFn basic;
    QueryTextFn info;
    QueryTextFn rules;
    QueryTextFn players;
    void* user; // handed to each
};

struct QueryResponder {
    char key[QUERY_KEY_SIZE];
    QueryCallbacks callbacks;
    uint32_t queryId;      // of the last answer
    uint32_t packetNumber; // of the last packet of the answer being sent
    char reply[QUERY_BUFFER_SIZE];
    uint32_t replyLength;
    uint32_t answerLength; // characters of the answer sent so far
    uint32_t sendFailures; // of the answer being sent
    char work[QUERY_WORK_SIZE];
    QuerySendFn send;
    void* context;
    RateLimit limit;
    ReportThrottle heldBack; // answers the limit held back
};

// Clears the responder; key null or empty: QUERY_DEFAULT_KEY (longer keys are
// cut to QUERY_KEY_SIZE - 1 characters).
void query_Init(QueryResponder* responder, const char* key);
void query_SetCallbacks(QueryResponder* responder, const QueryCallbacks* callbacks);

// True when the rate limit lets an answer go to this source at now (s); a held
// back answer is counted and reported at most once a minute.
bool query_Allow(QueryResponder* responder, uint32_t sourceAddress, double now);
// Answers a query text (up to its terminator) in packets handed to send:
// true when every packet went, false when a send failed.
bool query_Answer(QueryResponder* responder, const char* text, QuerySendFn send, void* context);

// "\heartbeat\PORT\gamename\brimwold", and "\statechanged\" behind it when
// announcing a change. The text's length (out is always terminated).
uint32_t query_HeartbeatText(char* out, uint32_t size, uint32_t port, bool changed);

// The validate answer's cipher: enciphers data in place with the key.
void query_Encipher(uint8_t* data, uint32_t length, const char* key);
// Base64 with the standard alphabet, 4 characters for each 3 bytes or part of
// them (zero bits fill the last group), no fill characters. Needs
// (length + 2) / 3 * 4 + 1 bytes; the text's length, 0 when out is too small.
uint32_t query_Encode(char* out, uint32_t size, const uint8_t* data, uint32_t length);
