/*
 * Builds and sends the server's replies to text queries made of backslash-separated keys and
 * values. query_Answer scans the query for keywords, lets the callbacks write their text into the
 * responder's one work buffer, and passes that through append, which cuts it at key boundaries and
 * gathers it into packets that sendPacket numbers and hands to the caller's send function. A
 * challenge found on the way is enciphered with the responder's key, encoded as text and sent back
 * before the closing key. query_Init has to come before everything else, since it wipes the
 * responder, callbacks included. query_Answer does not consult the rate limit, so a caller asks
 * query_Allow first.
 */
#include "server/query.h"

#include "foundation/error_reporter.h"

#include <cstdio>
#include <cstring>

const char QUERY_DEFAULT_KEY[] = "qzRoWT";
const char QUERY_GAME_NAME[] = "brimwold";

namespace {

// "\queryid\" and two u32 with a dot between.
constexpr uint32_t kQueryIdReserve = 9 + 10 + 1 + 10;
const char kFinal[] = "\\final\\";
// Without the terminator, so 7; append holds this much back by default so that earlier texts leave
// room for the closing key.
constexpr uint32_t kFinalLength = sizeof kFinal - 1;

// The values index kKeywords and the done flags, so both lists keep the same order.
enum Keyword : uint32_t { BASIC, INFO, RULES, PLAYERS, STATUS, ECHO, SECURE, KEYWORD_COUNT };
const char* const kKeywords[KEYWORD_COUNT] = {"basic", "info", "rules", "players", "status", "echo", "secure"};

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The word must be in lower case, as only the text is folded. A text that ends early fails on its
// terminator, so nothing behind it is read.
bool startsWithIgnoringCase(const char* text, const char* word)
{
    for (; *word; ++text, ++word)
        if (lower(*text) != *word)
            return false;
    return true;
}

// The value behind a key: the text between the next two backslashes (or the
// end of the text).
void valueAfter(const char* text, const char** value, uint32_t* length)
{
    const char* start = std::strchr(text, '\\');
    // With no backslash left the value is empty but never null: it points at the text's
    // terminator. Otherwise it points into the query itself and is not terminated, so callers go
    // by the length: "\abc\info" gives "abc" and 3.
    if (!start) {
        *value = text + std::strlen(text);
        *length = 0;
        return;
    }
    ++start;
    const char* end = std::strchr(start, '\\');
    *value = start;
    *length = uint32_t(end ? end - start : std::strlen(start));
}

void sendPacket(QueryResponder* r)
{
    // An empty packet is neither sent nor numbered, so callers may flush at any time.
    if (r->replyLength == 0)
        return;
    ++r->packetNumber;
    // The id goes behind the packet's text, on top of QUERY_PACKET_LIMIT: the second packet of
    // answer 7 ends in "\queryid\7.2".
    int n = std::snprintf(r->reply + r->replyLength, sizeof r->reply - r->replyLength, "\\queryid\\%u.%u", r->queryId,
                          r->packetNumber);
    if (n > 0)
        r->replyLength += uint32_t(n);
    // A failed send is only counted; the packets after it still go out, and query_Answer reports
    // the failure at the end.
    if (!r->send(r->context, r->reply, r->replyLength))
        ++r->sendFailures;
    r->answerLength += r->replyLength;
    r->replyLength = 0;
}

// Adds a text that fits one packet, after sending the packet so far when
// both together would reach the packet limit. Past the answer's ceiling
// (keeping room for the packet's query id and the closing key) the text
// is left out.
void addToPacket(QueryResponder* r, const char* text, uint32_t length, uint32_t keep)
{
    if (r->replyLength + length >= QUERY_PACKET_LIMIT)
        sendPacket(r);
    // A text over the ceiling is dropped whole, not shortened, so a shorter one after it may still
    // get in. answerLength already holds the ids of the packets sent; kQueryIdReserve covers the
    // one still to be written.
    if (r->answerLength + r->replyLength + length + kQueryIdReserve + keep > QUERY_REPLY_LIMIT)
        return;
    std::memcpy(r->reply + r->replyLength, text, length);
    r->replyLength += length;
}

// Where a text too long for one packet is cut: before the last key within
// the packet limit (a backslash with an even number of backslashes before
// it); 0 when there is none.
uint32_t cutPoint(const char* text, uint32_t length)
{
    uint32_t cut = 0;
    uint32_t backslashes = 0;
    for (uint32_t i = 0; i < length && i < QUERY_PACKET_LIMIT; ++i) {
        if (text[i] != '\\')
            continue;
        // Keys and values alternate, so an even count means a key starts here: in "\a\1\b\2" the
        // cut falls at 4, before "\b". Position 0 is left out because a cut there would make no
        // progress in append. Text that holds an odd number of backslashes before its next key
        // would shift this count.
        if (backslashes % 2 == 0 && i > 0)
            cut = i;
        ++backslashes;
    }
    return cut;
}

void append(QueryResponder* r, const char* text, uint32_t length, uint32_t keep = kFinalLength)
{
    while (length > QUERY_PACKET_LIMIT) {
        uint32_t cut = cutPoint(text, length);
        // One key and value too long for a packet cannot be split, so it and all that follows it
        // in this text are left out.
        if (cut == 0)
            return;
        addToPacket(r, text, cut, keep);
        text += cut;
        length -= cut;
    }
    if (length)
        addToPacket(r, text, length, keep);
}

void appendWork(QueryResponder* r)
{
    r->work[QUERY_WORK_SIZE - 1] = '\0';
    append(r, r->work, uint32_t(std::strlen(r->work)));
}

// Runs a callback into the work buffer behind what is there already.
void fillWork(QueryResponder* r, QueryTextFn callback)
{
    if (!callback)
        return;
    // Appending is what lets STATUS run four callbacks into one buffer. Each is told only the
    // space that remains, terminator included, and at least 1 byte of it.
    size_t used = strnlen(r->work, QUERY_WORK_SIZE - 1);
    r->work[used] = '\0';
    callback(r->work + used, uint32_t(QUERY_WORK_SIZE - used), r->callbacks.user);
    r->work[QUERY_WORK_SIZE - 1] = '\0';
}

} // namespace

void query_Init(QueryResponder* responder, const char* key)
{
    if (!responder)
        return;
    std::memset(responder, 0, sizeof *responder);
    const char* use = key && *key ? key : QUERY_DEFAULT_KEY;
    std::snprintf(responder->key, sizeof responder->key, "%s", use);
    limit_Init(&responder->limit, LimitRates{QUERY_SOURCE_BURST, QUERY_SOURCE_RATE, QUERY_TOTAL_BURST, QUERY_TOTAL_RATE});
}

void query_SetCallbacks(QueryResponder* responder, const QueryCallbacks* callbacks)
{
    if (responder)
        responder->callbacks = callbacks ? *callbacks : QueryCallbacks{};
}

bool query_Allow(QueryResponder* responder, uint32_t sourceAddress, double now)
{
    if (!responder)
        return false;
    if (limit_Allow(&responder->limit, sourceAddress, now))
        return true;
    uint32_t held = 0;
    // Refusals are logged as a count whenever limit_Report says one is due, not one line for each
    // refused query.
    if (limit_Report(&responder->heldBack, now, &held)) {
        char count[16];
        std::snprintf(count, sizeof count, "%u", held);
        LOG_WARNING("Query answers held back by the rate limit: ", count);
    }
    return false;
}

bool query_Answer(QueryResponder* responder, const char* text, QuerySendFn send, void* context)
{
    if (!responder || !text || !send)
        return false;
    QueryResponder& r = *responder;
    ++r.queryId;
    r.packetNumber = 0;
    r.replyLength = 0;
    r.answerLength = 0;
    r.sendFailures = 0;
    r.send = send;
    r.context = context;

    // Each key acts once, however often the query names it.
    bool done[KEYWORD_COUNT] = {};
    const char* challenge = nullptr;
    uint32_t challengeLength = 0;
    // Keywords are looked for at every position, with or without a backslash before them, so one
    // inside another key's value counts too: "\echo\info" gets both an echo and the info text.
    // Answers follow the order in which the keywords first appear.
    for (const char* p = text; *p; ++p) {
        for (uint32_t k = 0; k < KEYWORD_COUNT; ++k) {
            if (done[k] || !startsWithIgnoringCase(p, kKeywords[k]))
                continue;
            done[k] = true;
            const char* after = p + std::strlen(kKeywords[k]);
            r.work[0] = '\0';
            switch (k) {
            case BASIC: fillWork(&r, r.callbacks.basic); break;
            case INFO: fillWork(&r, r.callbacks.info); break;
            case RULES: fillWork(&r, r.callbacks.rules); break;
            case PLAYERS: fillWork(&r, r.callbacks.players); break;
            case STATUS:
                fillWork(&r, r.callbacks.basic);
                fillWork(&r, r.callbacks.info);
                fillWork(&r, r.callbacks.players);
                fillWork(&r, r.callbacks.rules);
                break;
            case ECHO: {
                const char* value = nullptr;
                uint32_t length = 0;
                valueAfter(after, &value, &length);
                if (length > QUERY_ECHO_LIMIT)
                    length = QUERY_ECHO_LIMIT;
                // The precision is needed because the value runs on into the rest of the query.
                std::snprintf(r.work, sizeof r.work, "\\echo\\%.*s", int(length), value);
                break;
            }
            // Only noted here, as a pointer into the query; work stays empty, so appendWork adds
            // nothing and the reply follows after the loop.
            case SECURE: valueAfter(after, &challenge, &challengeLength); break;
            default: break;
            }
            appendWork(&r);
        }
    }
    // A challenge over the limit gets no validate key at all, while the rest of the answer still
    // goes out. The limit also keeps the copy within bytes.
    if (challenge && challengeLength <= QUERY_CHALLENGE_LIMIT) {
        uint8_t bytes[QUERY_CHALLENGE_LIMIT];
        std::memcpy(bytes, challenge, challengeLength);
        query_Encipher(bytes, challengeLength, r.key);
        char encoded[(QUERY_CHALLENGE_LIMIT + 2) / 3 * 4 + 1];
        query_Encode(encoded, sizeof encoded, bytes, challengeLength);
        std::snprintf(r.work, sizeof r.work, "\\validate\\%s", encoded);
        appendWork(&r);
    }
    // Keeps no further room, as this is the text the others left it for.
    append(&r, kFinal, kFinalLength, 0);
    sendPacket(&r);
    // The send function and its context belong to this call only, so no pointer to them outlives
    // it.
    r.send = nullptr;
    r.context = nullptr;
    return r.sendFailures == 0;
}

uint32_t query_HeartbeatText(char* out, uint32_t size, uint32_t port, bool changed)
{
    if (!out || size == 0)
        return 0;
    int n = std::snprintf(out, size, "\\heartbeat\\%u\\gamename\\%s%s", port, QUERY_GAME_NAME,
                          changed ? "\\statechanged\\" : "");
    if (n < 0)
        return 0;
    // snprintf returns the length the whole text would have had, so a cut text is reported by what
    // is really in the buffer: size - 1.
    return uint32_t(n) < size ? uint32_t(n) : size - 1;
}

void query_Encipher(uint8_t* data, uint32_t length, const char* key)
{
    if (!data || !key || !*key)
        return;
    size_t keyLength = std::strlen(key);
    uint8_t s[256];
    for (uint32_t k = 0; k < 256; ++k)
        s[k] = uint8_t(k);
    uint8_t j = 0;
    for (uint32_t i = 0; i < 256; ++i) {
        // The uint8_t casts keep the index modulo 256, within the table.
        j = uint8_t(j + uint8_t(key[i % keyLength]) + s[i]);
        uint8_t t = s[i];
        s[i] = s[j];
        s[j] = t;
    }
    uint8_t i = 0;
    j = 0;
    // Bytes past this length are left as they were.
    if (length > 65535)
        length = 65535;
    for (uint32_t n = 0; n < length; ++n) {
        // The step depends on the plain byte, so it must be read before the XOR below overwrites
        // it. Unlike in plain RC4, the table's path therefore follows the data, and running the
        // function again on its own output does not in general restore the input.
        i = uint8_t(i + data[n] + 1);
        j = uint8_t(j + s[i]);
        uint8_t t = s[i];
        s[i] = s[j];
        s[j] = t;
        data[n] ^= s[uint8_t(s[i] + s[j])];
    }
}

uint32_t query_Encode(char* out, uint32_t size, const uint8_t* data, uint32_t length)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Four characters for each started group of three bytes, and the terminator: 4 bytes need 9.
    // The sum is made in 64 bits so that a large length cannot wrap past the size check.
    uint64_t needed = (uint64_t(length) + 2) / 3 * 4 + 1;
    if (!out || (!data && length) || needed > size)
        return 0;
    uint32_t o = 0;
    // Missing bytes of the last group count as zero and are written out as "A", with no "="
    // padding: the single byte 0xFF becomes "/wAA".
    for (uint32_t n = 0; n < length; n += 3) {
        uint32_t group = uint32_t(data[n]) << 16;
        if (n + 1 < length)
            group |= uint32_t(data[n + 1]) << 8;
        if (n + 2 < length)
            group |= data[n + 2];
        for (int shift = 18; shift >= 0; shift -= 6)
            out[o++] = alphabet[(group >> shift) & 63];
    }
    out[o] = '\0';
    return o;
}
