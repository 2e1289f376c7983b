#include "server/director.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "network/message_layout.h"
#include "server/director_detail.h"
#include "physics/car_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace director_detail {
namespace {

enum : uint32_t {
    // Screen pages as the client's page word takes them (page n sets bit n + 1).
    PAGE_TRACK = 0,
    PAGE_CAR = 1,
    PAGE_SETUP = 2,
    PAGE_SCORE = 3,
    MAX_LAPS = 25,
    HUNDREDTHS_NONE = 594000,
    OPTION_A_LEAVE_REPLAY = 0x04,
    OPTION_A_RAIN = 0x08,      // race option 1
    OPTION_A_DIRECTION = 0x10, // race option 2
    // The rolling start of a whole field (race option 4), as a race weekend
    // has it; race option 8 is the time attack's start of one lone car.
    OPTION_A_START = 0x20,
};

const uint32_t kPoints[6] = {10, 6, 4, 3, 2, 1};

constexpr uint32_t kPlayers = DIRECTOR_MAX_PLAYERS;
constexpr uint32_t kDriverListSize = uint32_t(MSG_DRIVER_LIST_HEADER) + kPlayers * uint32_t(MSG_DRIVER_ENTRY);
constexpr uint32_t kRaceSetupSize = uint32_t(MSG_RACE_SETUP_HEADER) + kPlayers * uint32_t(MSG_RACE_SETUP_ENTRY);
constexpr uint32_t kResultsSize = 1 + kPlayers * uint32_t(MSG_RESULTS_ENTRY);

} // namespace

DirectorPlayer* slot(Director* d, uint32_t client)
{
    if (client == 0 || client > SERVER_MAX_CLIENTS)
        return nullptr;
    return &d->players[client - 1];
}

// The player at a grid position, null once it left the race.
DirectorPlayer* onGrid(Director* d, uint32_t g)
{
    return g < d->gridCount && !d->gridGone[g] ? slot(d, d->grid[g]) : nullptr;
}

void ignored(Director* d, DirectorPlayer& p, const char* what, uint32_t type)
{
    uint32_t count = 0;
    if (!limit_Report(&p.ignored, d->now, &count))
        return;
    char text[160];
    std::snprintf(text, sizeof text, "Game server: client %u: %s (type %u) ignored, %u since the last report", p.client,
                  what, type, count);
    LOG_WARNING(text);
}

void send(Director* d, uint32_t client, const uint8_t* data, uint32_t length, uint32_t flags)
{
    if (d->settings.send)
        d->settings.send(d->settings.user, client, data, length, flags);
    else
        server_Send(d->server, client, data, length, flags);
}

// A line in the client's chat from the server itself.
void tell(Director* d, uint32_t client, const char* text)
{
    uint8_t m[MULTI_CHAT_SHOWN + 1] = {uint8_t(MSG_CHAT)};
    const int n = std::snprintf(reinterpret_cast<char*>(m + 1), MULTI_CHAT_SHOWN, "%s: %s", DIRECTOR_SERVER_NAME, text);
    const uint32_t used = n < 0 ? 0u : n >= int(MULTI_CHAT_SHOWN) ? uint32_t(MULTI_CHAT_SHOWN) - 1 : uint32_t(n);
    send(d, client, m, used + 2);
}

// Drops a client: the server sends what is queued for it (its telling
// among that), then says goodbye; the director forgets it at once.
void dropClient(Director* d, uint32_t client, const char* why, uint32_t reason)
{
    if (d->settings.drop) {
        d->settings.drop(d->settings.user, client);
    } else if (d->server && d->server->running) {
        server_Flush(d->server);
        server_DropClient(d->server, client, reason);
    }
    director_Left(d, client, why ? why : "dropped by the server");
}

// A player whose messages cannot be from an honest client: told why, logged
// once and dropped.
void caught(Director* d, DirectorPlayer& p, const char* why)
{
    char text[160];
    std::snprintf(text, sizeof text, "Game server: %s dropped: %s", p.name, why);
    LOG_WARNING(text);
    std::snprintf(text, sizeof text, "you are dropped: %s", why);
    tell(d, p.client, text);
    dropClient(d, p.client);
}

// One token from a bucket of burst tokens refilled at rate a second.
bool take(double& tokens, double& time, double now, double rate, double burst)
{
    // Messages are judged by when they arrived, which may lie a little
    // before the last one counted.
    if (now > time) {
        tokens += (now - time) * rate;
        time = now;
    }
    if (tokens > burst)
        tokens = burst;
    if (tokens < 1.0)
        return false;
    tokens -= 1.0;
    return true;
}

// A message over a player's limits: dropped, and a sender far over them
// warned, the second time dropped. False when the player is gone.
bool overLimit(Director* d, DirectorPlayer& p)
{
    if (d->now - p.overSince >= 1.0) {
        p.overSince = d->now;
        p.overCount = 0;
    }
    if (++p.overCount != DIRECTOR_FLOOD_COUNT)
        return true;
    if (p.warned) {
        caught(d, p, "it kept sending far more than its rate");
        return false;
    }
    p.warned = true;
    char text[96];
    std::snprintf(text, sizeof text, "Game server: %s warned: far more messages than its rate", p.name);
    LOG_WARNING(text);
    tell(d, p.client, "you send far more than your rate; slow down or be dropped");
    return true;
}

void toPlayers(Director* d, const uint8_t* data, uint32_t length, uint32_t flags)
{
    eachPlayer(d, [&](DirectorPlayer& p) { send(d, p.client, data, length, flags); });
}

namespace {

// Players in join order.
uint32_t byOrder(Director* d, DirectorPlayer** out)
{
    uint32_t n = 0;
    eachPlayer(d, [&](DirectorPlayer& p) {
        if (n < DIRECTOR_MAX_PLAYERS)
            out[n++] = &p;
    });
    for (uint32_t i = 1; i < n; ++i)
        for (uint32_t j = i; j > 0 && out[j]->order < out[j - 1]->order; --j) {
            DirectorPlayer* t = out[j];
            out[j] = out[j - 1];
            out[j - 1] = t;
        }
    return n;
}

void sendPage(Director* d, uint32_t client, uint32_t page)
{
    const uint8_t m[MSG_SCREEN_PAGE_SIZE] = {uint8_t(MSG_SCREEN_PAGE), uint8_t(page), 0, 0};
    send(d, client, m, sizeof m);
}

void sendShow(Director* d, uint32_t client)
{
    const uint8_t m[1] = {uint8_t(MSG_SHOW_SCREEN)};
    send(d, client, m, 1);
}

void sendDriverList(Director* d, uint32_t client)
{
    DirectorPlayer* list[DIRECTOR_MAX_PLAYERS];
    const uint32_t n = byOrder(d, list);
    const DirectorPlayer* gm = n ? list[0] : nullptr;
    MsgDriverList m;
    m.count = uint8_t(n);
    m.track = uint8_t(gm ? gm->track : 0);
    for (uint32_t i = 0; i < n; ++i) {
        std::memcpy(m.entries[i].name, list[i]->name, DIRECTOR_NAME_SIZE);
        m.entries[i].listValue = uint16_t(list[i]->points);
    }
    uint8_t out[kDriverListSize];
    send(d, client, out, msg_Write(m, out, sizeof out));
}

} // namespace

// Before the first race: driver list, car and set-up pages, then the screen.
void welcome(Director* d, DirectorPlayer& p)
{
    sendDriverList(d, p.client);
    sendPage(d, p.client, PAGE_CAR);
    sendPage(d, p.client, PAGE_SETUP);
    sendShow(d, p.client);
}

namespace {

uint32_t statusBits(const Director* d)
{
    uint32_t bits = 0;
    if (d->mayStart)
        bits |= MSG_STATUS_MAY_START;
    if (d->gridComplete)
        bits |= MSG_STATUS_GRID_COMPLETE;
    if (d->raceOver)
        bits |= MSG_STATUS_RACE_OVER;
    if (d->replayOver)
        bits |= MSG_STATUS_REPLAY_OVER;
    return bits;
}

void sendStatus(Director* d)
{
    MsgRaceStatus status;
    status.bits = uint8_t(statusBits(d));
    DirectorPlayer* grid[DIRECTOR_MAX_PLAYERS] = {};
    for (uint32_t g = 0; g < d->gridCount; ++g)
        grid[g] = onGrid(d, g);
    for (uint32_t g = 0; g < DIRECTOR_MAX_PLAYERS; ++g) {
        const DirectorPlayer* p = grid[g];
        uint32_t b = p ? (p->lapsDone & 127) : 0;
        if (p && p->crossed)
            b |= MSG_LAP_CROSSED;
        status.lap[g] = uint8_t(b);
        status.cross[g] = p ? p->lastCross : 0;
    }
    uint8_t m[MSG_RACE_STATUS_SIZE];
    msg_Write(status, m, sizeof m);
    for (uint32_t g = 0; g < d->gridCount; ++g)
        if (grid[g]) {
            grid[g]->crossed = false;
            send(d, grid[g]->client, m, sizeof m);
        }
    d->lastStatus = d->now;
    d->lastBits = statusBits(d);
}

// The places: finished cars by finish time, then by laps and progress.
// A grid place's finish: its player's, or the one kept when it left.
DirectorFinish finishOf(Director* d, uint32_t g)
{
    if (const DirectorPlayer* p = onGrid(d, g))
        return {p->finished, p->finishTime, p->bestLap};
    return g < d->gridCount ? d->gridLeft[g] : DirectorFinish{};
}

// Of two cars on one count of the lap tracker's progress, whether the first
// is further round the lap the way the race runs: by where their last states
// put them along the track's line, which falls as a car goes on when the race
// is driven against it. The two lie close, so their difference is taken the
// short way round the lap's seam.
bool furtherAlong(const Director* d, const DirectorPlayer& a, const DirectorPlayer& b)
{
    const double total = d->map ? double(wcol_GetTotalLength(d->map)) : 0.0;
    if (!a.haveAlong || !b.haveAlong || !(total > 0.0))
        return false;
    double ahead = std::fmod(a.along - b.along, total);
    if (ahead >= total / 2)
        ahead -= total;
    else if (ahead < -total / 2)
        ahead += total;
    return (d->options & MSG_JOIN_DIRECTION) ? ahead < 0.0 : ahead > 0.0;
}

void places(Director* d, uint32_t place[DIRECTOR_MAX_PLAYERS])
{
    uint32_t order[DIRECTOR_MAX_PLAYERS];
    for (uint32_t g = 0; g < d->gridCount; ++g)
        order[g] = g;
    // Finishers by their time, whether still there or not; then the cars
    // still racing by their progress, and last those that left unfinished.
    auto ahead = [&](uint32_t a, uint32_t b) {
        const DirectorFinish fa = finishOf(d, a);
        const DirectorFinish fb = finishOf(d, b);
        if (fa.finished != fb.finished)
            return fa.finished;
        if (fa.finished)
            return fa.finishTime < fb.finishTime;
        const DirectorPlayer* pa = onGrid(d, a);
        const DirectorPlayer* pb = onGrid(d, b);
        if (!pa || !pb)
            return pa != nullptr && pb == nullptr;
        // On one count of progress, how far along the lap counts.
        if (pa->progress.positionScore != pb->progress.positionScore)
            return pa->progress.positionScore > pb->progress.positionScore;
        return furtherAlong(d, *pa, *pb);
    };
    for (uint32_t i = 1; i < d->gridCount; ++i)
        for (uint32_t j = i; j > 0 && ahead(order[j], order[j - 1]); --j) {
            const uint32_t t = order[j];
            order[j] = order[j - 1];
            order[j - 1] = t;
        }
    for (uint32_t i = 0; i < d->gridCount; ++i)
        place[order[i]] = i;
}

void sendCarFlags(Director* d)
{
    uint32_t place[DIRECTOR_MAX_PLAYERS] = {};
    places(d, place);
    uint8_t m[1 + DIRECTOR_MAX_PLAYERS] = {uint8_t(MSG_CAR_FLAGS)};
    for (uint32_t g = 0; g < d->gridCount; ++g) {
        m[1 + g] = uint8_t((place[g] & MSG_FLAG_POSITION) | (onGrid(d, g) ? 0u : uint32_t(MSG_FLAG_OUT)));
    }
    for (uint32_t g = 0; g < d->gridCount; ++g) {
        if (const DirectorPlayer* p = onGrid(d, g))
            send(d, p->client, m, 1 + d->gridCount);
    }
}

void startRace(Director* d)
{
    DirectorPlayer* all[DIRECTOR_MAX_PLAYERS];
    DirectorPlayer* list[DIRECTOR_MAX_PLAYERS];
    uint32_t n = 0;
    const uint32_t players = byOrder(d, all);
    for (uint32_t i = 0; i < players; ++i)
        if (all[i]->ready)
            list[n++] = all[i];
    if (n == 0)
        return;
    const DirectorPlayer* gm = list[0];
    d->twoReadySince = d->readySince = -1.0;
    d->phase = DIRECTOR_RACE;
    d->gridCount = n;
    d->track = gm->track;
    d->laps = gm->laps == 0 ? 1 : gm->laps > MAX_LAPS ? uint32_t(MAX_LAPS) : gm->laps;
    d->options = gm->options;
    d->map = d->settings.trackMap ? d->settings.trackMap(d->track, d->settings.user) : nullptr;
    d->setupTime = d->now;
    d->mayStart = d->gridComplete = d->raceOver = d->replayOver = false;
    d->startTime = 0.0;
    d->firstFinish = -1.0;
    d->lastBits = 0;
    d->races += 1;
    d->tightestPace = 1e9;
    d->hardestPull = 0.0;
    uint8_t a = OPTION_A_LEAVE_REPLAY;
    if (d->options & MSG_JOIN_CONDITION)
        a |= OPTION_A_RAIN;
    if (d->options & MSG_JOIN_DIRECTION)
        a |= OPTION_A_DIRECTION;
    if (d->options & MSG_JOIN_START_TYPE)
        a |= OPTION_A_START;
    for (uint32_t g = 0; g < n; ++g) {
        DirectorPlayer& p = *list[g];
        d->grid[g] = p.client;
        p.inRace = true;
        p.grid = g;
        d->gridGone[g] = false;
        d->gridLeft[g] = DirectorFinish{};
        p.loopBegun = p.stateSeen = p.finished = p.replayDone = p.crossed = false;
        p.lapsDone = p.lastCross = p.lapStart = p.bestLap = p.finishTime = 0;
        p.segment = -1;
        p.havePosition = false;
        p.lastTime = 0;
        p.lastElapsed = 0.0;
        p.moveAllowance = DIRECTOR_MOVE_BURST;
        p.haveAlong = p.lapVoid = false;
        p.haveGrid = p.jumped = false;
        p.lineCrossed = 0.0;
        p.lineState = p.states = 0;
        p.progressAllowance = DIRECTOR_MOVE_BURST;
        if (d->server && d->server->running)
            server_SetClientTimeOut(d->server, p.client, DIRECTOR_LOAD_TIME_OUT);
        p.topSpeed = d->settings.carTopSpeed ? d->settings.carTopSpeed(p.car, d->track, d->settings.user) : 0.0;
        if (!(p.topSpeed > 0.0))
            p.topSpeed = DIRECTOR_TOP_SPEED;
        startPace(d, p);
        startProgress(d, p.progress);
        // The race status orders lap 1 from the line for every car, as the
        // game does: the grid may stand across it.
        p.progress.flags |= PROGRESS_FROM_LINE;
        GridStart start;
        p.gridKnown = d->map && d->settings.gridStart &&
                      d->settings.gridStart(d->track, (d->options & MSG_JOIN_DIRECTION) != 0, &start,
                                            d->settings.user) &&
                      grid_PlaceOf(d->map, start, p.grid, p.gridSlot);
    }
    for (uint32_t g = 0; g < n; ++g) {
        MsgRaceSetup setup;
        setup.optionsA = a;
        setup.own = uint8_t(g);
        setup.maxRate = uint8_t(d->settings.maxRate);
        setup.players = uint8_t(n);
        setup.laps = uint8_t(d->laps);
        setup.track = uint8_t(d->track);
        for (uint32_t k = 0; k < n; ++k) {
            std::memcpy(setup.entries[k].name, list[k]->name, DIRECTOR_NAME_SIZE);
            setup.entries[k].car = uint8_t(list[k]->car);
            setup.entries[k].variant = uint8_t(list[k]->variant);
        }
        uint8_t m[kRaceSetupSize];
        send(d, list[g]->client, m, msg_Write(setup, m, sizeof m));
    }
    char text[128];
    std::snprintf(text, sizeof text, "Game server: race %u, %u players, track %u, %u laps%s%s%s", d->races, n, d->track,
                  d->laps, (d->options & MSG_JOIN_DIRECTION) ? ", reversed" : "",
                  (d->options & MSG_JOIN_START_TYPE) ? ", rolling start" : "",
                  (d->options & MSG_JOIN_CONDITION) ? ", rain" : "");
    LOG_INFO(text);
}

// The results of the race: per grid place its place, race time and best
// lap, in hundredths; every finisher has its time, one that left since too.
uint32_t writeResults(Director* d, const uint32_t place[DIRECTOR_MAX_PLAYERS], uint8_t (&results)[kResultsSize])
{
    ByteWriter w(results, sizeof results);
    w.u8(MSG_RESULTS);
    for (uint32_t g = 0; g < d->gridCount; ++g) {
        const DirectorFinish f = finishOf(d, g);
        w.u32le(place[g] + 1);
        w.u32le(f.finished ? f.finishTime / 10 : uint32_t(HUNDREDTHS_NONE));
        w.u32le(f.bestLap ? f.bestLap / 10 : uint32_t(HUNDREDTHS_NONE));
    }
    return uint32_t(w.size());
}

// The race is over: the cars on the grid get its results while their race
// still runs, so its results table and its recording hold them.
void sendRaceResults(Director* d)
{
    uint32_t place[DIRECTOR_MAX_PLAYERS] = {};
    places(d, place);
    uint8_t results[kResultsSize] = {};
    const uint32_t length = writeResults(d, place, results);
    for (uint32_t g = 0; g < d->gridCount; ++g)
        if (const DirectorPlayer* p = onGrid(d, g))
            send(d, p->client, results, length);
}

void endReplay(Director* d)
{
    d->replayOver = true;
    sendStatus(d);
    uint32_t place[DIRECTOR_MAX_PLAYERS] = {};
    places(d, place);
    uint8_t results[kResultsSize] = {};
    const uint32_t length = writeResults(d, place, results);
    for (uint32_t g = 0; g < d->gridCount; ++g) {
        DirectorPlayer* p = onGrid(d, g);
        if (p && p->finished && place[g] < 6)
            p->points += kPoints[place[g]];
    }
    for (DirectorPlayer& p : d->players)
        if (p.client && p.player) {
            if (p.inRace)
                send(d, p.client, results, length);
            sendDriverList(d, p.client);
            sendPage(d, p.client, PAGE_SCORE);
            sendPage(d, p.client, PAGE_TRACK);
            sendShow(d, p.client);
            p.inRace = false;
            p.ready = false;
            p.notReadySince = d->now;
        }
    d->phase = DIRECTOR_LOBBY;
    d->gridCount = 0;
    d->readySince = -1.0;
    d->twoReadySince = -1.0;
    char text[64];
    std::snprintf(text, sizeof text, "Game server: race %u over, results sent", d->races);
    LOG_INFO(text);
}

bool allOnGrid(Director* d, bool DirectorPlayer::*flag)
{
    for (uint32_t g = 0; g < d->gridCount; ++g) {
        const DirectorPlayer* p = onGrid(d, g);
        if (p && !(p->*flag))
            return false;
    }
    return true;
}

bool allFinishedOrLeft(Director* d)
{
    for (uint32_t g = 0; g < d->gridCount; ++g) {
        const DirectorPlayer* p = onGrid(d, g);
        if (p && !p->finished)
            return false;
    }
    return true;
}

} // namespace

// Dropped here rather than by the server's own time-out, which closes the
// link without a word: a game that was only held up reads why before the
// close, and tells its player.
void dropSilent(Director* d)
{
    if (!d->server || !d->server->running)
        return;
    eachPlayer(d, [d](DirectorPlayer& p) {
        double silent = 0.0, limit = 0.0;
        if (!server_ClientSilence(d->server, p.client, &silent, &limit))
            return;
        p.linkTimeOut = limit;
        if (limit <= 0.0 || silent <= limit)
            return;
        char text[96];
        std::snprintf(text, sizeof text, "you are dropped: the server heard nothing from your game for %.0f s", limit);
        tell(d, p.client, text);
        std::snprintf(text, sizeof text, "its link was silent for %.0f s", limit);
        // Its goodbye says why too: a game held up meanwhile may find the
        // telling lost behind what came while it was stopped.
        dropClient(d, p.client, text, APROT_TIMED_OUT);
    });
}

std::string leftWhy(Director* d, uint32_t client, uint32_t result)
{
    char text[96];
    switch (result) {
    case APROT_CLOSED: return "its game said goodbye";
    case APROT_TIMED_OUT: {
        const DirectorPlayer* p = slot(d, client);
        const double limit = p && p->linkTimeOut > 0.0 ? p->linkTimeOut : SERVER_CLIENT_TIME_OUT;
        std::snprintf(text, sizeof text, "its link was silent for %.0f s", limit);
        return text;
    }
    case APROT_OVERFLOW: return "its link failed: more came than its window holds";
    case APROT_FATAL: return "its link failed: an error, or nothing but malformed packets";
    default: std::snprintf(text, sizeof text, "its link failed (result %u)", result); return text;
    }
}

namespace {

// Once two players are ready, the others have DIRECTOR_REJOIN_WAIT s to
// join again, counted once for the race: a player who leaves and comes back
// starts nothing anew. Whoever was waited for the whole time is dropped; the
// race starts with those ready, and the rest wait for the next.
void dropLateJoiners(Director* d, DirectorPlayer** list, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        if (!list[i]->ready && d->now - list[i]->notReadySince >= DIRECTOR_REJOIN_WAIT) {
            char text[96];
            std::snprintf(text, sizeof text, "Game server: %s dropped: not ready within %.0f s", list[i]->name,
                          DIRECTOR_REJOIN_WAIT);
            LOG_INFO(text);
            tell(d, list[i]->client, "you are dropped: the race could wait no longer");
            dropClient(d, list[i]->client);
        }
}

void lobbyStep(Director* d)
{
    DirectorPlayer* list[DIRECTOR_MAX_PLAYERS];
    const uint32_t n = byOrder(d, list);
    uint32_t ready = 0;
    for (uint32_t i = 0; i < n; ++i)
        ready += list[i]->ready ? 1 : 0;
    if (ready < 2) {
        d->twoReadySince = d->readySince = -1.0;
        return;
    }
    if (d->twoReadySince < 0.0)
        d->twoReadySince = d->now;
    const bool waited = d->now - d->twoReadySince >= DIRECTOR_REJOIN_WAIT;
    if (ready < n) {
        d->readySince = -1.0;
        if (waited) {
            dropLateJoiners(d, list, n);
            startRace(d);
        }
        return;
    }
    if (d->readySince < 0.0)
        d->readySince = d->now;
    if (waited || n >= d->settings.maxPlayers || d->now - d->readySince >= DIRECTOR_START_WAIT)
        startRace(d);
}

void raceStep(Director* d)
{
    if (!d->mayStart && (allOnGrid(d, &DirectorPlayer::loopBegun) || d->now - d->setupTime >= DIRECTOR_MAY_START)) {
        d->mayStart = true;
        d->mayStartTime = d->now;
    }
    if (d->mayStart && !d->gridComplete &&
        (allOnGrid(d, &DirectorPlayer::stateSeen) || d->now - d->mayStartTime >= DIRECTOR_GRID_WAIT)) {
        d->gridComplete = true;
        d->startTime = d->now + DIRECTOR_COUNTDOWN;
    }
    if (d->gridComplete && !d->raceOver &&
        (allFinishedOrLeft(d) || (d->firstFinish >= 0.0 && d->now - d->firstFinish >= DIRECTOR_FINISH_WAIT))) {
        d->raceOver = true;
        d->overTime = d->now;
        d->phase = DIRECTOR_REPLAY;
        sendCarFlags(d);
        sendRaceResults(d);
        // How near the field came to what its cars can drive: the figure a
        // host reads the pace margin against.
        if (d->tightestPace < 1e9) {
            char text[112];
            std::snprintf(text, sizeof text, "Game server: race %u's fastest sector took %.3f of its car's fastest",
                          d->races, d->tightestPace);
            LOG_INFO(text);
        }
        if (d->hardestPull > 0.0) {
            char text[112];
            std::snprintf(text, sizeof text, "Game server: race %u's hardest pull kept up was %.3f of its car's",
                          d->races, d->hardestPull);
            LOG_INFO(text);
        }
    }
}

} // namespace
} // namespace director_detail

namespace {

// Made afresh where it lies: a Director is megabytes (every player's judges'
// rings), too large to build as a temporary on the stack and copy.
void directorAfresh(Director* director)
{
    director->~Director();
    ::new (static_cast<void*>(director)) Director{};
}

} // namespace

bool director_Start(Director* director, AprotServer* server, const DirectorSettings& settings)
{
    if (!director || !server || settings.maxPlayers < 2 || settings.maxPlayers > DIRECTOR_MAX_PLAYERS ||
        !msg_RateAllowed(settings.maxRate))
        return false;
    directorAfresh(director);
    director->server = server;
    director->settings = settings;
    director->phase = DIRECTOR_LOBBY;
    director->readySince = -1.0;
    director->twoReadySince = -1.0;
    director->firstFinish = -1.0;
    return true;
}

void director_Joined(Director* director, uint32_t client)
{
    DirectorPlayer* p = director_detail::slot(director, client);
    if (!p)
        return;
    *p = DirectorPlayer{};
    p->client = client;
    p->segment = -1;
    p->connected = director->now;
    // Its buckets start full.
    p->stateTokens = double(director->settings.maxRate);
    p->chatTokens = DIRECTOR_CHAT_BURST;
    p->stateTime = p->chatTime = director->now;
}

void director_Left(Director* director, uint32_t client, const char* why)
{
    DirectorPlayer* p = director_detail::slot(director, client);
    if (!p || !p->client)
        return;
    if (p->player) {
        char text[160];
        std::snprintf(text, sizeof text, "Game server: %s left: %s", p->name, why ? why : "its link is gone");
        LOG_INFO(text);
    }
    const bool racing = p->inRace && director->phase != DIRECTOR_LOBBY;
    if (racing) {
        director->gridGone[p->grid] = true;
        // A finish stays in the results though its driver is gone.
        director->gridLeft[p->grid] = {p->finished, p->finishTime, p->bestLap};
    }
    *p = DirectorPlayer{};
    // Its grid place stays, out of the race.
    if (racing)
        director_detail::sendCarFlags(director);
}

void director_Message(Director* director, uint32_t client, const uint8_t* message, uint32_t length)
{
    DirectorPlayer* p = director_detail::slot(director, client);
    if (!p || !p->client || !message || length == 0)
        return;
    const uint32_t type = message[0];
    if (!p->player && type != MSG_JOIN) {
        director_detail::ignored(director, *p, "a message before the join", type);
        return;
    }
    switch (type) {
    case MSG_JOIN: director_detail::join(director, *p, message, length); break;
    case MSG_CHAT: director_detail::chat(director, *p, message, length); break;
    case MSG_CAR_STATE:
    case MSG_CAR_STATE_SHORT:
    case MSG_CAR_STATE_SHORTEST: director_detail::carState(director, *p, message, length); break;
    case MSG_STATUS_CODE: director_detail::statusCode(director, *p, message, length); break;
    case MSG_VIEWED_CAR:
        if (length < MSG_VIEWED_CAR_SIZE)
            director_detail::ignored(director, *p, "a short viewed car", type);
        break;
    default: director_detail::ignored(director, *p, "a message of the server's or of no type", type); break;
    }
}

void director_Step(Director* director, double now, double wait)
{
    Director* d = director;
    d->now = now;
    director_detail::dropSilent(d);
    for (uint32_t n = 0; n < DIRECTOR_MESSAGES_PER_STEP; ++n) {
        uint32_t client = 0;
        const uint8_t* message = nullptr;
        uint32_t length = 0;
        const uint32_t result = server_Poll(d->server, &client, &message, &length, n == 0 ? wait : 0.0);
        if (result == APROT_NOTHING)
            break;
        // Each message is judged at the time it arrived, which lies after
        // the now read before this step's wait.
        d->now = result == APROT_OK ? d->server->lastArrival : server_Now(d->server);
        if (result == SERVER_JOINED)
            director_Joined(d, client);
        else if (result == APROT_OK)
            director_Message(d, client, message, length);
        else if (client)
            director_Left(d, client, director_detail::leftWhy(d, client, result).c_str());
    }
    now = std::max(now, server_Now(d->server));
    // Slots whose client is gone from the server while between races.
    for (uint32_t c = 1; c <= SERVER_MAX_CLIENTS; ++c) {
        DirectorPlayer& p = d->players[c - 1];
        if (p.client && !server_IsConnected(d->server, c))
            director_Left(d, c);
    }
    director_Tick(d, now);
    server_Flush(d->server);
}

void director_Tick(Director* director, double now)
{
    Director* d = director;
    d->now = now;
    // A connection that never joins holds a slot from the players.
    for (DirectorPlayer& p : d->players)
        if (p.client && !p.player && now - p.connected >= DIRECTOR_JOIN_WAIT) {
            uint32_t count = 0;
            if (limit_Report(&d->unjoined, now, &count)) {
                char text[128];
                std::snprintf(text, sizeof text,
                              "Game server: client %u dropped: no join within %.0f s (%u since the last report)",
                              p.client, DIRECTOR_JOIN_WAIT, count);
                LOG_INFO(text);
            }
            // Its address waits longer each time before it may connect again.
            if (d->server && d->server->running)
                server_HoldOff(d->server, p.client);
            director_detail::dropClient(d, p.client);
        }
    switch (d->phase) {
    case DIRECTOR_LOBBY: director_detail::lobbyStep(d); break;
    case DIRECTOR_RACE: director_detail::raceStep(d); break;
    case DIRECTOR_REPLAY:
        if (director_detail::allOnGrid(d, &DirectorPlayer::replayDone) || d->now - d->overTime >= DIRECTOR_REPLAY_WAIT)
            director_detail::endReplay(d);
        break;
    }
    if (d->phase != DIRECTOR_LOBBY) {
        bool crossing = false;
        for (uint32_t g = 0; g < d->gridCount; ++g)
            crossing = crossing || (director_detail::onGrid(d, g) && director_detail::onGrid(d, g)->crossed);
        if (crossing || director_detail::statusBits(d) != d->lastBits ||
            d->now - d->lastStatus >= DIRECTOR_STATUS_INTERVAL) {
            director_detail::sendStatus(d);
            if (crossing)
                director_detail::sendCarFlags(d);
        }
    }
}

double director_Wait(const Director* director)
{
    const Director* d = director;
    bool anyone = false;
    for (const DirectorPlayer& p : d->players)
        anyone = anyone || p.client != 0;
    // Nobody there: only the server's heartbeat and a first datagram wake it.
    if (!anyone)
        return 1.0;
    if (d->phase == DIRECTOR_LOBBY)
        return 0.1;
    const double status = d->lastStatus + DIRECTOR_STATUS_INTERVAL - d->now;
    return status < 0.0 ? 0.0 : status > 0.02 ? 0.02 : status;
}

void director_Stop(Director* director)
{
    if (director)
        directorAfresh(director);
}

uint32_t director_PlayerCount(const Director* director)
{
    uint32_t n = 0;
    for (const DirectorPlayer& p : director->players)
        n += p.client && p.player ? 1 : 0;
    return n;
}

uint32_t director_GameMaster(const Director* director)
{
    const DirectorPlayer* best = nullptr;
    for (const DirectorPlayer& p : director->players)
        if (p.client && p.player && (!best || p.order < best->order))
            best = &p;
    return best ? best->client : 0;
}
