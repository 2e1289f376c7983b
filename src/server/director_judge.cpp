// The director's judging of car states: whether a state can be a real
// car's, where it puts the car along the track, and the laps it counts.
#include "server/director_detail.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "network/message_layout.h"
#include "physics/car_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace director_detail {
namespace {

enum : uint32_t {
    SECTOR_DISPLAY_TIME = 30000, // the lap tracker's times are 1/10000 s
    WRONG_WAY_TIME = 20000,
};

constexpr uint32_t kCarStateSize = uint32_t(MSG_CAR_STATE_HEADER) + uint32_t(PHY_STATE_MAX_SIZE);

// A strike against the car's pace: the lap it is in is void, and the
// player is told so, or dropped at the third. True when it was dropped.
bool paceStrike(Director* d, DirectorPlayer& p)
{
    p.lapVoid = p.paceVoid = true;
    if (++p.paceStrikes >= DIRECTOR_PACE_STRIKES) {
        caught(d, p, "its car went faster than it can on this track");
        return true;
    }
    tell(d, p.client, "this lap does not count: its car went faster than it can on this track");
    return false;
}

// The car's pace through the sector lines (evenly spread from the start
// line the race's way round): each crossing timed where the car crossed,
// between its two states, and a sector from one line to the next judged
// against the fastest its car can drive it, by the server's own clock: the
// drift and jitter a client's clock is allowed never lengthen a sector
// beyond what the server saw of it.
void judgePace(Director* d, DirectorPlayer& p, double along, double total)
{
    const bool reverse = (d->options & MSG_JOIN_DIRECTION) != 0;
    double race = reverse ? total - along : along;
    race = std::fmod(race, total);
    if (race < 0.0)
        race += total;
    if (p.paceHaveAlong) {
        double ahead = race - p.paceAlong;
        if (ahead >= total / 2)
            ahead -= total;
        else if (ahead < -total / 2)
            ahead += total;
        const double sector = total / DIRECTOR_SECTORS;
        if (ahead > 0.0) {
            // The line crossed, if any: at most one between two states.
            const double next = std::floor(p.paceAlong / sector) + 1.0;
            const double line = next * sector;
            if (p.paceAlong + ahead >= line) {
                const uint32_t k = uint32_t(next) % DIRECTOR_SECTORS;
                const double part = (line - p.paceAlong) / ahead;
                const double crossed = p.paceLastTime + part * (d->now - p.paceLastTime);
                const uint32_t from = (k + DIRECTOR_SECTORS - 1) % DIRECTOR_SECTORS;
                if (k == 0) {
                    p.lineCrossed = crossed;
                    p.lineState = p.states;
                }
                if (p.paceLine == int32_t(from) && p.paceBound[from] > 0.0) {
                    const double taken = crossed - p.paceCrossed;
                    d->tightestPace = std::min(d->tightestPace, taken / p.paceBound[from]);
                    if (taken < p.paceBound[from] * (1.0 - DIRECTOR_PACE_MARGIN)) {
                        char text[160];
                        std::snprintf(text, sizeof text,
                                      "Game server: %s drove sector %u in %.2f s, its car's fastest is %.2f s", p.name,
                                      from + 1, taken, p.paceBound[from]);
                        LOG_INFO(text);
                        if (paceStrike(d, p))
                            return;
                    }
                }
                p.paceLine = int32_t(k);
                p.paceCrossed = crossed;
            }
        } else if (ahead < 0.0 && std::floor(p.paceAlong / sector) != std::floor((p.paceAlong + ahead) / sector)) {
            // Back over a line: the next sector is timed from its line anew.
            p.paceLine = -1;
        }
    }
    p.paceHaveAlong = true;
    p.paceAlong = race;
    p.paceLastTime = d->now;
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
    judgePace(d, p, along, total);
}

// Before the start a car stands on its grid place: one that leaves it has
// jumped the start, and its race time will carry the penalty. After the
// start it is no further from that place than its car can drive since: a
// car that went quiet over the countdown and drove meanwhile jumped it too.
// The place is where the game puts its grid position, where the server
// knows it, so that a car cannot take its first state up the road as its
// place; else its first state before the start.
void judgeStart(Director* d, DirectorPlayer& p, const PHY_NETSTATE& state)
{
    if ((d->options & MSG_JOIN_START_TYPE) || p.jumped)
        return;
    const bool going = started(d);
    if (!p.haveGrid) {
        if (p.gridKnown) {
            for (int i = 0; i < 3; ++i)
                p.gridPlace[i] = p.gridSlot[i];
        } else if (!going) {
            for (int i = 0; i < 3; ++i)
                p.gridPlace[i] = state.position[i];
        } else {
            // A car first heard after the start on a grid the server cannot
            // place is not held to one.
            return;
        }
        p.haveGrid = true;
    }
    double off2 = 0.0;
    for (int i = 0; i < 3; ++i)
        off2 += (double(state.position[i]) - p.gridPlace[i]) * (double(state.position[i]) - p.gridPlace[i]);
    const double room =
        DIRECTOR_GRID_ROOM + (going ? (d->now - d->startTime) * p.topSpeed * DIRECTOR_SPEED_MARGIN : 0.0);
    if (off2 <= room * room)
        return;
    p.jumped = true;
    char text[128];
    std::snprintf(text, sizeof text, "Game server: %s jumped the start: %.0f s added to its race time", p.name,
                  DIRECTOR_JUMP_PENALTY);
    LOG_INFO(text);
    std::snprintf(text, sizeof text, "you jumped the start: %.0f s are added to your race time", DIRECTOR_JUMP_PENALTY);
    tell(d, p.client, text);
}

// A state's time by its client's clock held to the server's (in
// p.clockHeld, s of the race's clock; not a number while the clock does
// not run): the game's own steps, free of the network's jitter, but leading the
// server's arrivals by no more than DIRECTOR_CLOCK_JITTER over the least
// lead it had lately (which grows by at most DIRECTOR_CLOCK_DRIFT s a
// second, as an honest clock's may): a clock run fast, in a bend or
// anywhere, runs at the server's rate once it has used up the jitter. Put
// on the server's clock by the lead its clock began with.
void holdClock(Director* d, DirectorPlayer& p, uint32_t clientTime)
{
    p.clockHeld = NAN;
    if (clientTime <= 1 || !started(d))
        return;
    const double server = d->now - d->startTime;
    const double lead = double(clientTime) / 1000.0 - server;
    if (!std::isfinite(p.clockLeast)) {
        p.clockLeast = lead;
        p.clockBegan = lead;
    } else {
        p.clockLeast = std::min(lead, p.clockLeast + DIRECTOR_CLOCK_DRIFT * std::max(d->now - p.clockSeen, 0.0));
    }
    p.clockSeen = d->now;
    p.clockWidest = std::max(p.clockWidest, lead - p.clockLeast);
    p.clockHeld = server + std::min(lead, p.clockLeast + DIRECTOR_CLOCK_JITTER) - p.clockBegan;
}

double paceLengthOf(double x, double z) { return std::sqrt(x * x + z * z); }

// The sides the other cars in the race, where their last states put them,
// could push a car to at a place as it heads there; `cars` the grid
// positions of those that could (a bit each).
uint32_t carsBeside(Director* d, const DirectorPlayer& p, const PacePlace& place, uint32_t* cars)
{
    uint32_t push = 0;
    *cars = 0;
    for (uint32_t g = 0; g < d->gridCount; ++g) {
        const DirectorPlayer* other = onGrid(d, g);
        if (!other || other == &p || !other->havePosition || other->finished)
            continue;
        const uint32_t by =
            pace_CarPush(place.x, place.z, p.pullHeadX, p.pullHeadZ, other->position[0], other->position[2]);
        push |= by;
        if (by)
            *cars |= 1u << g;
    }
    return push;
}

// The pull a car's states imply against what its car can give, once the
// cars have gone, timed by its held clock (a state whose clock does not
// run is timed when it came). Its tyres hold what they can on the ground:
// for the time its states have the car in the air or tumbling over the
// track's ground (a crash's flight, a roll) it has no grip to turn by (and
// in the air none to slow by), only its drive along its path (and, as
// every state, its speed by plausible). The turn of its path is judged as
// on its tyres whatever its states claim, on the held clock and on the
// arrivals, and aloft its path is held to gravity's fall.
void judgePull(Director* d, DirectorPlayer& p, const PHY_NETSTATE& state)
{
    if (!p.pullHeld || p.finished || !started(d))
        return;
    const double server = d->now - d->startTime;
    const double time = std::isfinite(p.clockHeld) ? p.clockHeld : server;
    PacePlace place;
    place.x = state.position[0];
    place.y = state.position[1];
    place.z = state.position[2];
    place.time = time;
    PaceGround ground;
    // A place with no ground under it inside a wall's solid claims no
    // flight: no car can be there at all, and it is held to its tyres.
    if (d->map && pace_GroundOf(d->map, state.position, state.orientation, &p.pullSegment, &ground) &&
        pace_OffTyres(ground) &&
        !(std::isinf(ground.height) && pace_InsideWall(d->map, place.x, place.y, place.z, &p.pullSegment))) {
        place.air = true;
        place.aloft = pace_Aloft(ground);
        p.pullAirStates += 1;
    }
    // Its path is held to gravity's fall wherever no ground lies under it,
    // inside a wall too: a climb through the infield is a flight's.
    const bool fallen = place.aloft || std::isinf(ground.height);
    // What could push it round besides its tyres: a wall or another car at
    // its side (the way it heads, from its last state judged, or the one
    // before where it stood still since).
    if (p.pullHaveLast && paceLengthOf(place.x - p.pullLastX, place.z - p.pullLastZ) > PACE_TURN_SECANT / 4.0) {
        p.pullHeadX = place.x - p.pullLastX;
        p.pullHeadZ = place.z - p.pullLastZ;
    }
    if (d->map && p.pullHaveLast)
        place.push = pace_WallPush(d->map, place.x, place.y, place.z, p.pullHeadX, p.pullHeadZ, &p.pullSegment);
    const uint32_t wallPush = place.push;
    uint32_t cars = 0;
    if (p.pullHaveLast && place.push != PACE_PUSH_BOTH)
        place.push |= carsBeside(d, p, place, &cars);
    if (place.push)
        p.pullPushedStates += 1;
    p.pullHaveLast = true;
    p.pullLastX = place.x;
    p.pullLastZ = place.z;
    const double times[PACE_TURN_CLOCKS] = {time, server};
    const double pulled = pace_JudgePlace(&p.pull, p.paceCar, place);
    const double turned = pace_TurnPlace(&p.turn, p.paceCar, place.x, place.z, times, place.push);
    double stretchSpan = 0.0;
    const uint32_t silence =
        d->map ? pace_SilencePush(d->map, p.stretch, place.x, place.y, place.z, time, &p.pullSegment) : 0u;
    PaceStretchState stretchState;
    stretchState.x = place.x;
    stretchState.y = place.y;
    stretchState.z = place.z;
    stretchState.time[0] = times[0];
    stretchState.time[1] = times[1];
    stretchState.push = place.push | silence;
    stretchState.wallPush = wallPush | silence;
    stretchState.cars = cars;
    stretchState.air = place.air;
    // The other cars' paths, for a pair that pushed each other.
    const PaceStretch* others[DIRECTOR_MAX_PLAYERS] = {};
    for (uint32_t g = 0; g < d->gridCount && g < DIRECTOR_MAX_PLAYERS; ++g)
        if (const DirectorPlayer* other = onGrid(d, g); other && other != &p)
            others[g] = &other->stretch;
    const double stretched =
        pace_StretchPlace(&p.stretch, p.paceCar, stretchState, &stretchSpan, others, d->gridCount, p.grid);
    const double fell = pace_FlightPlace(&p.flight, p.paceCar, place, fallen);
    const double demand = std::max({pulled, turned, stretched, fell});
    if (demand < 0.0)
        return;
    d->hardestPull = std::max(d->hardestPull, demand);
    p.pullHardest = std::max(p.pullHardest, demand);
    const bool over = demand > 1.0 + DIRECTOR_PULL_MARGIN;
    // Kept over the line all along, a car cheats on: each further stretch
    // of it is a strike of its own.
    if (over && (!p.pullOver || d->now - p.pullStruckAt >= PACE_PULL_SUSTAIN)) {
        p.pullStruckAt = d->now;
        const char* how = fell >= demand        ? " aloft, against its fall"
                          : turned >= demand    ? " across its path's turn"
                          : stretched >= demand ? " across its path's stretch"
                          : place.air           ? " off its tyres"
                                                : "";
        char text[192];
        std::snprintf(text, sizeof text, "Game server: %s kept up %.2f times the pull its car has for %.1f s%s", p.name,
                      demand,
                      fell >= demand        ? PACE_FLIGHT_SUSTAIN
                      : turned >= demand    ? PACE_TURN_SUSTAIN
                      : stretched >= demand ? stretchSpan
                                            : PACE_PULL_SUSTAIN,
                      how);
        LOG_INFO(text);
        if (paceStrike(d, p))
            return;
    }
    p.pullOver = over;
}

// A car's position through the lap tracker; a new lap is a crossing.
void countLap(Director* d, DirectorPlayer& p, uint32_t raceTime, const PHY_NETSTATE& state)
{
    if (!d->map || p.finished || !d->mayStart)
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
    if (!p.client)
        return;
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
        // It starts again from the line. The first crossing of the race
        // ends no lap, but the time before it counts in the first one: a
        // strike on the way to it voids that lap too.
        p.lapVoid = p.paceVoid && !p.lineEver;
        p.paceVoid = false;
        p.lineEver = true;
        s.lap = before;
        s.flags &= ~uint32_t(PROGRESS_FINISHED);
        s.progress = 0;
        s.sectorBits = 1;
        s.previousNode = int32_t(s.currentNode);
        return;
    }
    if (s.lap > before || done) {
        p.paceVoid = false;
        p.lineEver = true;
        // Timed where the car crossed the line, between its last two states.
        if (d->gridComplete && p.lineState == p.states && p.lineCrossed >= d->startTime) {
            const uint32_t crossed = uint32_t((p.lineCrossed - d->startTime) * 1000.0);
            raceTime = std::min(raceTime, crossed);
        }
        const uint32_t laps = done ? s.lap : s.lap - 1;
        p.lapsDone = laps < d->laps ? laps : d->laps;
        const uint32_t lap = raceTime - p.lapStart;
        if (raceTime > p.lapStart && (p.bestLap == 0 || lap < p.bestLap))
            p.bestLap = lap;
        p.lapStart = raceTime;
        p.lastCross = raceTime;
        p.crossed = true;
        char text[256];
        std::snprintf(text, sizeof text, "Game server: %s lap %u at %u ms", p.name, p.lapsDone, raceTime);
        LOG_INFO(text);
        if (p.lapsDone >= d->laps) {
            p.finished = true;
            p.finishTime = raceTime + (p.jumped ? uint32_t(DIRECTOR_JUMP_PENALTY * 1000.0) : 0u);
            // What the judge saw of an honest car: what a host reads the
            // margins against.
            std::snprintf(text, sizeof text,
                          "Game server: %s finished, its hardest pull kept up %.3f of its car's, its clock %.3f s "
                          "over its least lead, %u of its %u states beside a wall or a car",
                          p.name, p.pullHardest, p.clockWidest, p.pullPushedStates, p.states);
            LOG_INFO(text);
            if (d->firstFinish < 0.0)
                d->firstFinish = d->now;
        }
    }
}

// Whether a car state can be a real car's: its race time no further ahead
// than the server's clock since the cars went, and its move from the
// last state within what its car can drive in the time between them (an
// allowance of DIRECTOR_MOVE_BURST m taking up jitter). A state older than
// the last is passed over; a state no car could send drops its sender.
// *raceTime: ms of the server's clock from the race's start, which the
// server set for every car alike, to when the state arrived: neither a
// client's clock nor a delayed state can shorten a lap.
bool plausible(Director* d, DirectorPlayer& p, uint32_t clientTime, const PHY_NETSTATE& state, uint32_t* raceTime)
{
    // Before the start a client sends race time 1 (0 in its countdown): a
    // clock running before the cars go runs ahead of the server's.
    const bool clockRuns = clientTime > 1 && d->mayStart;
    if (clockRuns &&
        (!d->gridComplete || double(clientTime) > (d->now - d->startTime + DIRECTOR_CLOCK_SLACK) * 1000.0)) {
        caught(d, p, "its race clock runs ahead of the server's");
        return false;
    }
    // Before the start the clock reads 1, and 0 while a rolling start's
    // field drives up to the line: those states come in any order.
    if (p.havePosition && clientTime < p.lastTime && p.lastTime > 1)
        return false;
    // Between race times as the client counts them; before its clock runs
    // (and for its first state of the race) by when they arrived.
    const double elapsed =
        clockRuns && p.lastTime > 1 ? double(clientTime - p.lastTime) / 1000.0 : std::max(d->now - p.lastReceived, 0.0);
    if (p.havePosition) {
        const double dx = double(state.position[0]) - p.position[0];
        const double dy = double(state.position[1]) - p.position[1];
        const double dz = double(state.position[2]) - p.position[2];
        const double move = std::sqrt(dx * dx + dy * dy + dz * dz);
        // What a car can drive in the time since the last state, and what
        // it left unused before, up to the allowance: a car cannot save up
        // distance by standing still, and a state after lost ones (or a long
        // quiet spell) is judged by the whole time between them.
        double allowance =
            std::min(p.moveAllowance, DIRECTOR_MOVE_BURST) + elapsed * p.topSpeed * DIRECTOR_SPEED_MARGIN - move;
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
    *raceTime = started(d) ? uint32_t((d->now - d->startTime) * 1000.0) : 0u;
    return true;
}

} // namespace

// The lap tracker of one car: the start line at node 0 and the sectors
// spread evenly after it in the race's direction, so that a lap counts
// only through all of them in order. Node 0 is where the game's own lap
// tracker counts laps too (its grid lies at the track table's start
// sector, which need not be node 0), so the server's laps and finish are
// the game's.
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

void startPace(Director* d, DirectorPlayer& p)
{
    p.paceLine = -1;
    p.paceHaveAlong = false;
    p.paceStrikes = 0;
    p.paceVoid = p.lineEver = false;
    for (double& bound : p.paceBound)
        bound = 0.0;
    pace_JudgeStart(&p.pull);
    pace_TurnStart(&p.turn);
    pace_StretchStart(&p.stretch);
    pace_FlightStart(&p.flight);
    p.clockLeast = INFINITY;
    p.clockBegan = 0.0;
    p.clockSeen = 0.0;
    p.clockHeld = NAN;
    p.clockWidest = 0.0;
    p.pullOver = false;
    p.pullStruckAt = 0.0;
    p.pullHardest = 0.0;
    p.pullSegment = -1;
    p.pullAirStates = 0;
    p.pullHaveLast = false;
    p.pullLastX = p.pullLastZ = p.pullHeadX = p.pullHeadZ = 0.0;
    p.pullPushedStates = 0;
    PaceCar car;
    p.pullHeld = d->settings.carPace && d->settings.carPace(p.car, d->track, &car, d->settings.user);
    p.paceCar = car;
    PaceProfile profile;
    if (!d->map || !p.pullHeld ||
        !pace_Profile(d->map, car, (d->options & MSG_JOIN_DIRECTION) != 0, DIRECTOR_LINE_SPREAD, &profile, true))
        return;
    const double sector = profile.length / DIRECTOR_SECTORS;
    for (uint32_t k = 0; k < DIRECTOR_SECTORS; ++k)
        p.paceBound[k] = pace_Time(profile, k * sector, (k + 1) * sector);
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
    p.states += 1;
    judgeStart(d, p, state);
    holdClock(d, p, clientTime);
    judgePull(d, p, state);
    if (!p.client)
        return;
    countLap(d, p, raceTime, state);
    if (!p.client)
        return;
    uint8_t out[kCarStateSize];
    std::memcpy(out, message, MSG_CAR_STATE_HEADER + size);
    out[1] = uint8_t(p.grid);
    for (uint32_t g = 0; g < d->gridCount; ++g) {
        DirectorPlayer* other = onGrid(d, g);
        if (other && other != &p)
            send(d, other->client, out, MSG_CAR_STATE_HEADER + size, 0);
    }
}

} // namespace director_detail
