// The director's handling of what players send between races and in them:
// their joins and names, their status codes and their chat.
#include "server/director_detail.h"

#include "foundation/error_reporter.h"
#include "network/message_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace director_detail {
namespace {

// What a name reads as: its letters and digits, lower case, accents off,
// full-width letters as their narrow forms, digits that pass for letters as
// those letters; spaces, control characters and punctuation dropped. Two
// names that read alike are one. Names are Latin-1; the UTF-8 forms of
// Latin-1's letters and of the full-width forms read as those letters too.
std::string nameSkeleton(const char* name)
{
    // Latin-1 letters from 0xC0 by their plain letter ('?' none).
    static const char kFold[] = "aaaaaaaceeeeiiii"
                                "dnooooo?ouuuuyts"
                                "aaaaaaaceeeeiiii"
                                "dnooooo?ouuuuyty";
    std::string out;
    for (const uint8_t* c = reinterpret_cast<const uint8_t*>(name); *c; ++c) {
        uint32_t ch = *c;
        if (ch == 0xC3 && c[1] >= 0x80 && c[1] <= 0xBF) {
            ch = 0x40u + c[1]; // U+00C0 .. U+00FF
            c += 1;
        } else if (ch == 0xEF && (c[1] == 0xBC || c[1] == 0xBD) && c[2] >= 0x80 && c[2] <= 0xBF) {
            // U+FF01 .. U+FF5E: the full-width forms of 0x21 .. 0x7E.
            const uint32_t code = 0xFF00u + (c[1] == 0xBD ? 0x40u : 0u) + (c[2] - 0x80u);
            ch = code >= 0xFF01 && code <= 0xFF5E ? code - 0xFF00u + 0x20u : 0u;
            c += 2;
        }
        if (ch >= 0xC0 && ch <= 0xFF)
            ch = uint8_t(kFold[ch - 0xC0]);
        if (ch >= 'A' && ch <= 'Z')
            ch += 'a' - 'A';
        switch (ch) {
        case '0': ch = 'o'; break;
        case '1':
        case '!':
        case '|':
        case 'i': ch = 'l'; break;
        case '3': ch = 'e'; break;
        case '4':
        case '@': ch = 'a'; break;
        case '5':
        case '$': ch = 's'; break;
        case '7': ch = 't'; break;
        default: break;
        }
        if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))
            out += char(ch);
    }
    return out;
}

// The fewest letters to add, drop or change to make `pattern` out of some
// run of `text`'s letters (none before or after it counted).
uint32_t nearestRun(const std::string& text, const std::string& pattern)
{
    std::vector<uint32_t> row(pattern.size() + 1), next(pattern.size() + 1);
    for (size_t j = 0; j <= pattern.size(); ++j)
        row[j] = uint32_t(j);
    uint32_t best = row.back();
    for (size_t i = 1; i <= text.size(); ++i) {
        next[0] = 0; // a run may start anywhere
        for (size_t j = 1; j <= pattern.size(); ++j) {
            const uint32_t change = row[j - 1] + (text[i - 1] == pattern[j - 1] ? 0u : 1u);
            next[j] = std::min({change, row[j] + 1, next[j - 1] + 1});
        }
        row.swap(next);
        best = std::min(best, row.back());
    }
    return best;
}

bool nameTaken(Director* d, const DirectorPlayer& self, const char* name)
{
    const std::string key = nameSkeleton(name);
    bool taken = false;
    eachPlayer(d, [&](DirectorPlayer& p) { taken = taken || (&p != &self && nameSkeleton(p.name) == key); });
    return taken;
}

// Text as others see it: a terminal's escape sequences removed whole
// (a control sequence to its final byte, a string command to its end, any
// other to the byte after the escape), then control characters dropped and
// blanks at either end trimmed.
void cleanText(char* text)
{
    char* to = text;
    for (const char* c = text; *c; ++c) {
        const uint8_t ch = uint8_t(*c);
        if (ch == 0x1B) {
            const uint8_t kind = uint8_t(c[1]);
            if (kind == '[') {
                c += 2;
                while (*c && !(uint8_t(*c) >= 0x40 && uint8_t(*c) <= 0x7E))
                    ++c;
            } else if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
                c += 2;
                while (*c && *c != 0x07 && !(*c == 0x1B && c[1] == '\\'))
                    ++c;
                if (*c == 0x1B)
                    ++c;
            } else if (kind) {
                c += 1;
                while (*c && uint8_t(*c) >= 0x20 && uint8_t(*c) <= 0x2F)
                    ++c;
            }
            if (!*c)
                break;
            continue;
        }
        if (ch >= 0x20 && ch != 0x7F)
            *to++ = *c;
    }
    *to = '\0';
    while (to > text && to[-1] == ' ')
        *--to = '\0';
    const size_t lead = std::strspn(text, " ");
    std::memmove(text, text + lead, std::strlen(text + lead) + 1);
}

// A name that reads as the server's own, anywhere in it and within two
// letters of it, or as its last word alone: its lines could pass for the
// server's notices.
bool serversName(const char* name)
{
    const std::string key = nameSkeleton(name);
    return nearestRun(key, nameSkeleton(DIRECTOR_SERVER_NAME)) <= DIRECTOR_NAME_NEAR ||
           key == nameSkeleton(DIRECTOR_SERVER_WORD);
}

// The joined name, cleaned, or with " (n)" behind it when another player's
// reads the same, so that nobody's chat or place can pass for someone
// else's. False for a name left empty or one that passes for the server.
bool uniqueName(Director* d, DirectorPlayer& p, const uint8_t* name)
{
    char base[DIRECTOR_NAME_SIZE];
    msg_CopyName(base, sizeof base, name, DIRECTOR_NAME_SIZE);
    cleanText(base);
    if (nameSkeleton(base).empty() || serversName(base))
        return false;
    std::memcpy(p.name, base, sizeof p.name);
    for (uint32_t n = 2; nameTaken(d, p, p.name) && n <= SERVER_MAX_CLIENTS + 1; ++n) {
        char suffix[8];
        const int length = std::snprintf(suffix, sizeof suffix, " (%u)", n);
        const int keep = int(DIRECTOR_NAME_SIZE) - 1 - length;
        std::snprintf(p.name, sizeof p.name, "%.*s%s", keep, base, suffix);
    }
    return true;
}

// A join refused is answered with the reason, as the server's line in the
// client's chat and in the error that ends the client's game, which it
// shows the player; then the client is dropped, not left to wait unjoined.
void refuseJoin(Director* d, DirectorPlayer& p, const char* why)
{
    char text[160];
    std::snprintf(text, sizeof text, "Game server: client %u's join refused: %s", p.client, why);
    LOG_INFO(text);
    std::snprintf(text, sizeof text, "you are dropped: %s", why);
    tell(d, p.client, text);
    uint8_t error[MSG_ERROR_TEXT_SIZE + 1];
    send(d, p.client, error, msg_BuildError(error, why));
    dropClient(d, p.client);
}

} // namespace

void join(Director* d, DirectorPlayer& p, const uint8_t* message, uint32_t length)
{
    char why[96];
    if (length < MSG_JOIN_SIZE) {
        std::snprintf(why, sizeof why, "your join is %u bytes long, not %u", length, uint32_t(MSG_JOIN_SIZE));
        refuseJoin(d, p, why);
        return;
    }
    MsgJoin m;
    msg_Read(m, message, length);
    const uint32_t options = m.options;
    const uint32_t rate = m.rate;
    const uint32_t track = m.track;
    const uint32_t laps = m.laps;
    const uint32_t car = m.car;
    const uint32_t variant = m.variant;
    const uint8_t* name = reinterpret_cast<const uint8_t*>(m.name);
    bool terminated = false;
    for (uint32_t i = 0; i < DIRECTOR_NAME_SIZE; ++i)
        terminated = terminated || name[i] == 0;
    if (!terminated)
        std::snprintf(why, sizeof why, "your name does not end within its %u characters",
                      uint32_t(DIRECTOR_NAME_SIZE) - 1);
    else if (track >= d->settings.trackCount)
        std::snprintf(why, sizeof why, "this server has no track %u (it has %u)", track, d->settings.trackCount);
    else if (car >= d->settings.carCount)
        std::snprintf(why, sizeof why, "this server has no car %u (it has %u)", car, d->settings.carCount);
    else if (!msg_RateAllowed(rate))
        std::snprintf(why, sizeof why, "%u car states a second is no rate the game sends", rate);
    else
        why[0] = 0;
    if (why[0]) {
        refuseJoin(d, p, why);
        return;
    }
    // The name stays the first join's; the rest may change for the next race.
    const bool first = !p.player;
    if (first) {
        if (!uniqueName(d, p, name)) {
            refuseJoin(d, p, "choose a name of your own, not the server's");
            return;
        }
        p.player = true;
        p.order = d->nextOrder++;
        p.notReadySince = d->now;
        char text[80];
        std::snprintf(text, sizeof text, "Game server: %s joined", p.name);
        LOG_INFO(text);
    }
    p.rate = rate <= d->settings.maxRate ? rate : msg_RateAtMost(d->settings.maxRate);
    if (p.inRace)
        return; // a rate change during the race
    p.track = track;
    p.laps = laps;
    p.car = car;
    p.variant = variant;
    p.options = options;
    if (first)
        welcome(d, p);
    else
        p.ready = true;
}

void statusCode(Director* d, DirectorPlayer& p, const uint8_t* message, uint32_t length)
{
    if (length < 2) {
        ignored(d, p, "a short status code", MSG_STATUS_CODE);
        return;
    }
    if (!p.inRace)
        return;
    if (message[1] == MSG_CODE_LOOP_BEGUN && d->phase == DIRECTOR_RACE) {
        p.loopBegun = true;
        if (d->server && d->server->running)
            server_SetClientTimeOut(d->server, p.client, SERVER_CLIENT_TIME_OUT);
    } else if (message[1] == MSG_CODE_LEAVE_REPLAY && d->phase == DIRECTOR_REPLAY)
        p.replayDone = true;
}

void chat(Director* d, DirectorPlayer& p, const uint8_t* message, uint32_t length)
{
    if (length < 2) {
        ignored(d, p, "a short chat", MSG_CHAT);
        return;
    }
    if (!take(p.chatTokens, p.chatTime, d->now, DIRECTOR_CHAT_RATE, DIRECTOR_CHAT_BURST)) {
        overLimit(d, p);
        return;
    }
    char text[MULTI_CHAT_MAX + 1];
    msg_CopyName(text, sizeof text, message + 1, length - 1);
    cleanText(text);
    if (!text[0])
        return;
    uint8_t m[MULTI_CHAT_SHOWN + 1] = {uint8_t(MSG_CHAT)};
    const int n = std::snprintf(reinterpret_cast<char*>(m + 1), MULTI_CHAT_SHOWN, "%s: %s", p.name, text);
    const uint32_t used = n < 0 ? 0u : n >= int(MULTI_CHAT_SHOWN) ? uint32_t(MULTI_CHAT_SHOWN) - 1 : uint32_t(n);
    toPlayers(d, m, used + 2);
}

} // namespace director_detail
