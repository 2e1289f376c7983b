#include "server/director.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "network/message_layout.h"
#include "physics/car_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

enum : uint32_t {
    SECTOR_DISPLAY_TIME = 30000, // the lap tracker's times are 1/10000 s
    WRONG_WAY_TIME = 20000,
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
constexpr uint32_t kCarStateSize = uint32_t(MSG_CAR_STATE_HEADER) + uint32_t(PHY_STATE_MAX_SIZE);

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

void send(Director* d, uint32_t client, const uint8_t* data, uint32_t length, uint32_t flags = CHANNEL_RELIABLE)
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
void dropClient(Director* d, uint32_t client)
{
    if (d->settings.drop) {
        d->settings.drop(d->settings.user, client);
    } else if (d->server && d->server->running) {
        server_Flush(d->server);
        server_DropClient(d->server, client, APROT_CLOSED);
    }
    director_Left(d, client);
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

template <typename F>
void eachPlayer(Director* d, F f)
{
    for (DirectorPlayer& p : d->players)
        if (p.client && p.player)
            f(p);
}

void toPlayers(Director* d, const uint8_t* data, uint32_t length, uint32_t flags = CHANNEL_RELIABLE)
{
    eachPlayer(d, [&](DirectorPlayer& p) { send(d, p.client, data, length, flags); });
}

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

// Before the first race: driver list, car and set-up pages, then the screen.
void welcome(Director* d, DirectorPlayer& p)
{
    sendDriverList(d, p.client);
    sendPage(d, p.client, PAGE_CAR);
    sendPage(d, p.client, PAGE_SETUP);
    sendShow(d, p.client);
}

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
void places(Director* d, uint32_t place[DIRECTOR_MAX_PLAYERS])
{
    uint32_t order[DIRECTOR_MAX_PLAYERS];
    for (uint32_t g = 0; g < d->gridCount; ++g)
        order[g] = g;
    auto ahead = [&](uint32_t a, uint32_t b) {
        const DirectorPlayer* pa = onGrid(d, a);
        const DirectorPlayer* pb = onGrid(d, b);
        if (!pa || !pb)
            return pa != nullptr && pb == nullptr;
        if (pa->finished != pb->finished)
            return pa->finished;
        if (pa->finished)
            return pa->finishTime < pb->finishTime;
        return pa->progress.positionScore > pb->progress.positionScore;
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

// The lap tracker of one car: the start line at node 0 and the sectors
// spread evenly after it in the race's direction, so that a lap counts
// only through all of them in order.
void startProgress(Director* d, ProgressState& s)
{
    state_BlockInit(&s);
    const uint32_t n = d->map ? d->map->segmentCount : 0;
    s.nodeCount = n;
    s.lapLimit = d->laps;
    s.sectorDisplayTime = SECTOR_DISPLAY_TIME;
    s.wrongWayTime = WRONG_WAY_TIME;
    const bool reverse = (d->options & MSG_JOIN_DIRECTION) != 0;
    if (reverse)
        s.flags |= PROGRESS_REVERSE;
    s.sectorCount = n >= 4 * DIRECTOR_SECTORS ? uint32_t(DIRECTOR_SECTORS) : 1u;
    for (uint32_t k = 0; k < s.sectorCount; ++k) {
        const uint32_t along = k * n / s.sectorCount;
        // Against the node order a sector's line lies at the node before its
        // start as the race runs (the tracker mirrors the starts). A track
        // without a map has no nodes and counts no laps.
        s.sectorStart[k] = reverse && n ? (n - along) % n : along;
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
    d->firstFinish = -1.0;
    d->lastBits = 0;
    d->races += 1;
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
        p.loopBegun = p.stateSeen = p.finished = p.replayDone = p.crossed = false;
        p.lapsDone = p.lastCross = p.lapStart = p.bestLap = p.finishTime = 0;
        p.segment = -1;
        p.havePosition = false;
        p.lastTime = 0;
        p.lastElapsed = 0.0;
        p.moveAllowance = DIRECTOR_MOVE_BURST;
        p.haveAlong = p.lapVoid = false;
        p.progressAllowance = DIRECTOR_MOVE_BURST;
        if (d->server && d->server->running)
            server_SetClientTimeOut(d->server, p.client, DIRECTOR_LOAD_TIME_OUT);
        p.topSpeed = d->settings.carTopSpeed ? d->settings.carTopSpeed(p.car, d->track, d->settings.user) : 0.0;
        if (!(p.topSpeed > 0.0))
            p.topSpeed = DIRECTOR_TOP_SPEED;
        startProgress(d, p.progress);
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
    std::snprintf(text, sizeof text, "Game server: race %u, %u players, track %u, %u laps%s%s%s", d->races, n,
                  d->track, d->laps, (d->options & MSG_JOIN_DIRECTION) ? ", reversed" : "",
                  (d->options & MSG_JOIN_START_TYPE) ? ", rolling start" : "",
                  (d->options & MSG_JOIN_CONDITION) ? ", rain" : "");
    LOG_INFO(text);
}

void endReplay(Director* d)
{
    d->replayOver = true;
    sendStatus(d);
    uint32_t place[DIRECTOR_MAX_PLAYERS] = {};
    places(d, place);
    uint8_t results[kResultsSize] = {};
    ByteWriter w(results, sizeof results);
    w.u8(MSG_RESULTS);
    for (uint32_t g = 0; g < d->gridCount; ++g) {
        DirectorPlayer* p = onGrid(d, g);
        w.u32le(place[g] + 1);
        w.u32le(p && p->finished ? p->finishTime / 10 : uint32_t(HUNDREDTHS_NONE));
        w.u32le(p && p->bestLap ? p->bestLap / 10 : uint32_t(HUNDREDTHS_NONE));
        if (p && p->finished && place[g] < 6)
            p->points += kPoints[place[g]];
    }
    for (DirectorPlayer& p : d->players)
        if (p.client && p.player) {
            if (p.inRace)
                send(d, p.client, results, uint32_t(w.size()));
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

// Where a car is along the track's centre line, judged from the segment the
// lap tracker found: far from the line, or further along it than the car can
// drive since its last state (a chord across the infield, a jump), and the
// lap it is on does not count.
void judgeTrack(Director* d, DirectorPlayer& p, uint32_t segment, const float* position)
{
    const WCOL_MAP* m = d->map;
    const uint32_t n = m->segmentCount;
    const double total = wcol_GetTotalLength(m);
    if (n < 2 || !(total > 0.0))
        return;
    double nearest = -1.0, along = 0.0;
    // The pieces of the line on either side of the segment's origin.
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t a = (segment + n - 1 + k) % n, b = (a + 1) % n;
        if (b == 0 && !(m->flags & WCOL_CLOSED))
            continue;
        const float* from = m->segments[a].origin;
        const float* to = m->segments[b].origin;
        double piece[3], rel[3], length2 = 0.0, dot = 0.0;
        for (int i = 0; i < 3; ++i) {
            piece[i] = double(to[i]) - from[i];
            rel[i] = double(position[i]) - from[i];
            length2 += piece[i] * piece[i];
            dot += piece[i] * rel[i];
        }
        const double t = length2 > 0.0 ? std::clamp(dot / length2, 0.0, 1.0) : 0.0;
        double off2 = 0.0;
        for (int i = 0; i < 3; ++i)
            off2 += (rel[i] - t * piece[i]) * (rel[i] - t * piece[i]);
        const double off = std::sqrt(off2);
        if (nearest < 0.0 || off < nearest) {
            nearest = off;
            along = double(m->segments[a].distance) + t * std::sqrt(length2);
        }
    }
    if (nearest > DIRECTOR_OFF_TRACK)
        p.lapVoid = true;
    if (p.haveAlong) {
        double ahead = std::fmod(along - p.along, total);
        if (ahead >= total / 2)
            ahead -= total;
        else if (ahead < -total / 2)
            ahead += total;
        if (d->options & MSG_JOIN_DIRECTION)
            ahead = -ahead;
        const double allowance = std::min(p.progressAllowance, DIRECTOR_MOVE_BURST) +
                                 p.lastElapsed * p.topSpeed * DIRECTOR_SPEED_MARGIN - std::max(ahead, 0.0);
        if (allowance >= 0.0) {
            p.progressAllowance = std::min(allowance, DIRECTOR_MOVE_BURST);
        } else {
            p.lapVoid = true;
            p.progressAllowance = DIRECTOR_MOVE_BURST;
        }
    }
    p.haveAlong = true;
    p.along = along;
}

// A car's position through the lap tracker; a new lap is a crossing.
void countLap(Director* d, DirectorPlayer& p, uint32_t raceTime, const PHY_NETSTATE& state)
{
    if (!d->map || p.finished || !d->gridComplete)
        return;
    WCOL_QUERY q{};
    q.point[0] = state.position[0];
    q.point[1] = state.position[1];
    q.point[2] = state.position[2];
    q.segment = p.segment;
    if (!wcol_CheckSideNearby(d->map, &q))
        wcol_FindNearest(d->map, &q);
    wcol_SideTest(d->map, &q);
    p.segment = q.segment;
    if (q.segment < 0 || uint32_t(q.segment) >= d->map->segmentCount)
        return;
    judgeTrack(d, p, uint32_t(q.segment), state.position);
    ProgressState& s = p.progress;
    s.candidateCount = 1;
    s.candidates[0] = uint32_t(q.segment);
    const uint32_t before = s.lap;
    const uint32_t sectorsBefore = s.sectorBits;
    state_BlockUpdate(&s, raceTime * 10);
    // The last line crossing finishes the car without counting on.
    const bool done = (s.flags & PROGRESS_FINISHED) != 0;
    const uint32_t allSectors = (1u << s.sectorCount) - 1;
    if ((s.lap > before || done) && (sectorsBefore != allSectors || p.lapVoid)) {
        // Three quarters of the nodes without every sector in order, or a
        // lap that took a jump or left the track: a short cut, not a lap.
        // It starts again from the line.
        p.lapVoid = false;
        s.lap = before;
        s.flags &= ~uint32_t(PROGRESS_FINISHED);
        s.progress = 0;
        s.sectorBits = 1;
        s.previousNode = int32_t(s.currentNode);
        return;
    }
    if (s.lap > before || done) {
        const uint32_t laps = done ? s.lap : s.lap - 1;
        p.lapsDone = laps < d->laps ? laps : d->laps;
        const uint32_t lap = raceTime - p.lapStart;
        if (raceTime > p.lapStart && (p.bestLap == 0 || lap < p.bestLap))
            p.bestLap = lap;
        p.lapStart = raceTime;
        p.lastCross = raceTime;
        p.crossed = true;
        char text[96];
        std::snprintf(text, sizeof text, "Game server: %s lap %u at %u ms", p.name, p.lapsDone, raceTime);
        LOG_INFO(text);
        if (p.lapsDone >= d->laps) {
            p.finished = true;
            p.finishTime = raceTime;
            if (d->firstFinish < 0.0)
                d->firstFinish = d->now;
        }
    }
}

// Whether a car state can be a real car's: its race time no further ahead
// than the server's clock since it let the cars start, and its move from the
// last state within what its car can drive in the time between them (an
// allowance of DIRECTOR_MOVE_BURST m taking up jitter). A state older than
// the last is passed over; a state no car could send drops its sender.
// *raceTime: ms of the server's clock from the race's start, which the
// server set for every car alike, to when the state arrived: neither a
// client's clock nor a delayed state can shorten a lap.
bool plausible(Director* d, DirectorPlayer& p, uint32_t clientTime, const PHY_NETSTATE& state, uint32_t* raceTime)
{
    // Before the start a client sends race time 1.
    const bool clockRuns = clientTime > 1 && d->gridComplete;
    if (clockRuns && double(clientTime) > (d->now - d->mayStartTime + DIRECTOR_CLOCK_SLACK) * 1000.0) {
        caught(d, p, "its race clock runs ahead of the server's");
        return false;
    }
    // Before the start the clock reads 1, and 0 while a rolling start's
    // field drives up to the line: those states come in any order.
    if (p.havePosition && clientTime < p.lastTime && p.lastTime > 1)
        return false;
    // Between race times as the client counts them; before its clock runs
    // (and for its first state of the race) by when they arrived.
    const double elapsed = clockRuns && p.lastTime > 1 ? double(clientTime - p.lastTime) / 1000.0
                                                       : std::max(d->now - p.lastReceived, 0.0);
    if (p.havePosition) {
        const double dx = double(state.position[0]) - p.position[0];
        const double dy = double(state.position[1]) - p.position[1];
        const double dz = double(state.position[2]) - p.position[2];
        const double move = std::sqrt(dx * dx + dy * dy + dz * dz);
        // What a car can drive in the time since the last state, and what
        // it left unused before, up to the allowance: a car cannot save up
        // distance by standing still, and a state after lost ones (or a long
        // quiet spell) is judged by the whole time between them.
        double allowance = std::min(p.moveAllowance, DIRECTOR_MOVE_BURST) +
                           elapsed * p.topSpeed * DIRECTOR_SPEED_MARGIN - move;
        if (!(allowance >= 0.0)) {
            caught(d, p, "its car moved further than a car can");
            return false;
        }
        p.moveAllowance = std::min(allowance, DIRECTOR_MOVE_BURST);
    }
    p.havePosition = true;
    for (int i = 0; i < 3; ++i)
        p.position[i] = state.position[i];
    p.lastTime = clientTime;
    p.lastReceived = d->now;
    p.lastElapsed = elapsed;
    *raceTime = d->gridComplete ? uint32_t(std::max(d->now - d->mayStartTime, 0.0) * 1000.0) : 0u;
    return true;
}

void carState(Director* d, DirectorPlayer& p, const uint8_t* message, uint32_t length)
{
    const uint32_t form = message[0] - MSG_CAR_STATE;
    const uint32_t size = phy_CarStateSize(form);
    if (length < MSG_CAR_STATE_HEADER + size) {
        ignored(d, p, "a short car state", message[0]);
        return;
    }
    if (d->phase == DIRECTOR_LOBBY || !p.inRace)
        return;
    if (message[1] != p.grid) {
        ignored(d, p, "a car state for another grid position", message[0]);
        return;
    }
    PHY_NETSTATE state{};
    if (!phy_CarStateUnpack(&state, message + MSG_CAR_STATE_HEADER, size, form)) {
        ignored(d, p, "a car state that does not unpack", message[0]);
        return;
    }
    if (!take(p.stateTokens, p.stateTime, d->now, double(p.rate), double(p.rate))) {
        overLimit(d, p);
        return;
    }
    ByteReader r(message + 2, 4);
    const uint32_t clientTime = r.u32le();
    uint32_t raceTime = 0;
    if (!plausible(d, p, clientTime, state, &raceTime))
        return;
    p.stateSeen = true;
    countLap(d, p, raceTime, state);
    uint8_t out[kCarStateSize];
    std::memcpy(out, message, MSG_CAR_STATE_HEADER + size);
    out[1] = uint8_t(p.grid);
    for (uint32_t g = 0; g < d->gridCount; ++g) {
        DirectorPlayer* other = onGrid(d, g);
        if (other && other != &p)
            send(d, other->client, out, MSG_CAR_STATE_HEADER + size, 0);
    }
}

// What a name reads as: its letters and digits, lower case, accents off,
// digits that pass for letters as those letters; spaces, control
// characters and punctuation dropped. Two names that read alike are one.
std::string nameSkeleton(const char* name)
{
    // Latin-1 letters from 0xC0 by their plain letter ('?' none).
    static const char kFold[] = "aaaaaaaceeeeiiii"
                                "dnooooo?ouuuuyts"
                                "aaaaaaaceeeeiiii"
                                "dnooooo?ouuuuyty";
    std::string out;
    for (const char* c = name; *c; ++c) {
        uint32_t ch = uint8_t(*c);
        if (ch >= 0xC0)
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

bool nameTaken(Director* d, const DirectorPlayer& self, const char* name)
{
    const std::string key = nameSkeleton(name);
    bool taken = false;
    eachPlayer(d, [&](DirectorPlayer& p) { taken = taken || (&p != &self && nameSkeleton(p.name) == key); });
    return taken;
}

// Text as others see it: control characters dropped, blanks at either end
// trimmed.
void cleanText(char* text)
{
    char* to = text;
    for (const char* c = text; *c; ++c)
        if (uint8_t(*c) >= 0x20 && uint8_t(*c) != 0x7F)
            *to++ = *c;
    *to = '\0';
    while (to > text && to[-1] == ' ')
        *--to = '\0';
    const size_t lead = std::strspn(text, " ");
    std::memmove(text, text + lead, std::strlen(text + lead) + 1);
}

// A name that reads as the server's own, anywhere in it: its lines could
// pass for the server's notices.
bool serversName(const char* name) { return nameSkeleton(name).find(nameSkeleton(DIRECTOR_SERVER_NAME)) != std::string::npos; }

// The joined name, cleaned, or with " (n)" behind it when another player's
// reads the same, so that nobody's chat or place can pass for someone
// else's. False for a name left empty or one that passes for the server.
bool uniqueName(Director* d, DirectorPlayer& p, const uint8_t* name)
{
    char base[DIRECTOR_NAME_SIZE];
    multi_CopyName(base, sizeof base, name, DIRECTOR_NAME_SIZE);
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

void join(Director* d, DirectorPlayer& p, const uint8_t* message, uint32_t length)
{
    if (length < MSG_JOIN_SIZE) {
        ignored(d, p, "a short join", MSG_JOIN);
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
    if (!terminated || name[0] == 0 || track >= d->settings.trackCount || car >= d->settings.carCount ||
        !multi_RateAllowed(rate)) {
        ignored(d, p, "a join out of range", MSG_JOIN);
        return;
    }
    // The name stays the first join's; the rest may change for the next race.
    const bool first = !p.player;
    if (first) {
        if (!uniqueName(d, p, name)) {
            char text[96];
            std::snprintf(text, sizeof text, "Game server: client %u refused: a name that is none or the server's",
                          p.client);
            LOG_INFO(text);
            tell(d, p.client, "you are dropped: choose a name of your own, not the server's");
            dropClient(d, p.client);
            return;
        }
        p.player = true;
        p.order = d->nextOrder++;
        p.notReadySince = d->now;
        char text[80];
        std::snprintf(text, sizeof text, "Game server: %s joined", p.name);
        LOG_INFO(text);
    }
    p.rate = rate <= d->settings.maxRate ? rate : multi_RateAtMost(d->settings.maxRate);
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
    }
    else if (message[1] == MSG_CODE_LEAVE_REPLAY && d->phase == DIRECTOR_REPLAY)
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
    multi_CopyName(text, sizeof text, message + 1, length - 1);
    cleanText(text);
    if (!text[0])
        return;
    uint8_t m[MULTI_CHAT_SHOWN + 1] = {uint8_t(MSG_CHAT)};
    const int n = std::snprintf(reinterpret_cast<char*>(m + 1), MULTI_CHAT_SHOWN, "%s: %s", p.name, text);
    const uint32_t used = n < 0 ? 0u : n >= int(MULTI_CHAT_SHOWN) ? uint32_t(MULTI_CHAT_SHOWN) - 1 : uint32_t(n);
    toPlayers(d, m, used + 2);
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
        (allOnGrid(d, &DirectorPlayer::stateSeen) || d->now - d->mayStartTime >= DIRECTOR_GRID_WAIT))
        d->gridComplete = true;
    if (d->gridComplete && !d->raceOver &&
        (allFinishedOrLeft(d) || (d->firstFinish >= 0.0 && d->now - d->firstFinish >= DIRECTOR_FINISH_WAIT))) {
        d->raceOver = true;
        d->overTime = d->now;
        d->phase = DIRECTOR_REPLAY;
        sendCarFlags(d);
    }
}

} // namespace

uint32_t director_Start(Director* director, AprotServer* server, const DirectorSettings& settings)
{
    if (!director || !server || settings.maxPlayers < 2 || settings.maxPlayers > DIRECTOR_MAX_PLAYERS ||
        !multi_RateAllowed(settings.maxRate))
        return 0;
    *director = Director{};
    director->server = server;
    director->settings = settings;
    director->phase = DIRECTOR_LOBBY;
    director->readySince = -1.0;
    director->twoReadySince = -1.0;
    director->firstFinish = -1.0;
    return 1;
}

void director_Joined(Director* director, uint32_t client)
{
    DirectorPlayer* p = slot(director, client);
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

void director_Left(Director* director, uint32_t client)
{
    DirectorPlayer* p = slot(director, client);
    if (!p || !p->client)
        return;
    if (p->player) {
        char text[80];
        std::snprintf(text, sizeof text, "Game server: %s left", p->name);
        LOG_INFO(text);
    }
    const bool racing = p->inRace && director->phase != DIRECTOR_LOBBY;
    if (racing)
        director->gridGone[p->grid] = true;
    *p = DirectorPlayer{};
    // Its grid place stays, out of the race.
    if (racing)
        sendCarFlags(director);
}

void director_Message(Director* director, uint32_t client, const uint8_t* message, uint32_t length)
{
    DirectorPlayer* p = slot(director, client);
    if (!p || !p->client || !message || length == 0)
        return;
    const uint32_t type = message[0];
    if (!p->player && type != MSG_JOIN) {
        ignored(director, *p, "a message before the join", type);
        return;
    }
    switch (type) {
    case MSG_JOIN: join(director, *p, message, length); break;
    case MSG_CHAT: chat(director, *p, message, length); break;
    case MSG_CAR_STATE:
    case MSG_CAR_STATE_SHORT:
    case MSG_CAR_STATE_SHORTEST: carState(director, *p, message, length); break;
    case MSG_STATUS_CODE: statusCode(director, *p, message, length); break;
    case MSG_VIEWED_CAR:
        if (length < MSG_VIEWED_CAR_SIZE)
            ignored(director, *p, "a short viewed car", type);
        break;
    default: ignored(director, *p, "a message of the server's or of no type", type); break;
    }
}

void director_Step(Director* director, double now, double wait)
{
    Director* d = director;
    d->now = now;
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
            director_Left(d, client);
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
            dropClient(d, p.client);
        }
    switch (d->phase) {
    case DIRECTOR_LOBBY: lobbyStep(d); break;
    case DIRECTOR_RACE: raceStep(d); break;
    case DIRECTOR_REPLAY:
        if (allOnGrid(d, &DirectorPlayer::replayDone) || d->now - d->overTime >= DIRECTOR_REPLAY_WAIT)
            endReplay(d);
        break;
    }
    if (d->phase != DIRECTOR_LOBBY) {
        bool crossing = false;
        for (uint32_t g = 0; g < d->gridCount; ++g)
            crossing = crossing || (onGrid(d, g) && onGrid(d, g)->crossed);
        if (crossing || statusBits(d) != d->lastBits || d->now - d->lastStatus >= DIRECTOR_STATUS_INTERVAL) {
            sendStatus(d);
            if (crossing)
                sendCarFlags(d);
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
        *director = Director{};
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
