#include "race/race_order.h"

#include "foundation/error_reporter.h"
#include "physics/car.h"
#include "race/hud.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace {

enum : uint32_t {
    SECTOR_DISPLAY_TICKS = 30000, // 3 s
    WRONG_WAY_TICKS = 20000,      // 2 s of driving backwards
    // The lap step's finished and wrong-way bits are the car's own: once
    // finished, the bit stays (the race flow clears it when a run starts),
    // and a computer routine drives the car on (the player's too, whom the
    // cameras show from the trackside by then) and it takes no damage.
    STATUS_BITS = PHY_STATUS_FINISHED | PHY_STATUS_WRONG_WAY,
};
static_assert(uint32_t(PHY_STATUS_FINISHED) == uint32_t(PROGRESS_FINISHED) &&
              uint32_t(PHY_STATUS_WRONG_WAY) == uint32_t(PROGRESS_WRONG_WAY));

// How far a car has raced, the race's way round, in m along its line: what
// the order ranks it by. The lap tracker's counts turn where a wheel leaves
// a segment of the track's map, which lies metres apart along the line from
// car to car (at 432 m for one, 437 m for another, by where each drives
// across the road); ranked by the counts, a car would be put ahead of one
// metres in front of it in the steps between. The line's metres count alike
// for every car, and their sum over the race holds its laps.
struct RacedDistance {
    double metres = 0.0; // from where the first car was first seen
    float last = 0.0f;   // the line distance of the last step
    const AI_PATH* line = nullptr;
    bool known = false;
};

struct OrderState {
    ProgressState progress[PHY_MAX_CARS] = {};
    RacedDistance raced[PHY_MAX_CARS] = {};
    PHY_CAR* order[PHY_MAX_CARS] = {};
    uint32_t position[PHY_MAX_CARS] = {};
    uint32_t nodeCount = 0;
    bool reverse = false;
    // The line distance the raced metres count from: the first car's where
    // it was first seen. A grid is far shorter than half a lap, so every car
    // on it lies the short way round from there as it lies on the road.
    float reference = 0.0f;
    bool referenceKnown = false;
};

OrderState g_raceOrder;
// m: where the cars' line distance wraps to nought, 0 while no line is known.
float g_lapLength = 0.0f;
void (*g_crossingWatch)() = nullptr;

uint32_t node(int32_t segment, uint32_t fallback)
{
    return segment >= 0 && uint32_t(segment) < g_raceOrder.nodeCount ? uint32_t(segment) : fallback;
}

// Sorts cars by score, then by how far along the lap they drove, then by
// tie, larger first but the smaller tie. Driven the other way round, line
// distance falls as a car goes on: there the smaller one is further. A pass
// that swaps nothing leaves the later passes, which look at the same
// neighbours, nothing to swap either. Only neighbours ever swap, so two cars
// of one score and distance keep their order: with ties rising from the
// start the tie changes nothing.
// How far b lies beyond a along the lap, the race's way round. The line's
// distance wraps from a lap to nought at its seam, which need not lie on a
// segment's edge: two cars of one count either side of it lie nearly a lap
// apart by distance, and are taken the short way round.
float beyond(float a, float b, bool reverse)
{
    float d = b - a;
    if (g_lapLength > 0.0f && std::fabs(d) > g_lapLength / 2.0f)
        d = d > 0.0f ? d - g_lapLength : d + g_lapLength;
    return reverse ? -d : d;
}

void sortByScore(PHY_CAR** cars, uint32_t* score, uint32_t* tie, uint32_t count, bool reverse)
{
    bool swapped = true;
    for (uint32_t pass = 0; pass + 1 < count && swapped; ++pass) {
        swapped = false;
        for (uint32_t i = 0; i + 1 < count - pass; ++i) {
            const float a = cars[i]->lineDistance, b = cars[i + 1]->lineDistance;
            const bool further = beyond(a, b, reverse) > 0.0f;
            const bool ahead = score[i + 1] > score[i] ||
                               (score[i + 1] == score[i] && (further || (b == a && tie[i + 1] < tie[i])));
            if (!ahead)
                continue;
            std::swap(cars[i], cars[i + 1]);
            std::swap(score[i], score[i + 1]);
            std::swap(tie[i], tie[i + 1]);
            swapped = true;
        }
    }
}

// Whether every car's raced distance is known, so that the field is ranked
// by it: a track whose segments and line the race knows.
bool racedKnown(uint32_t count)
{
    if (!g_raceOrder.nodeCount || !(g_lapLength > 0.0f))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!g_raceOrder.raced[i].known)
            return false;
    return true;
}

// The field by the metres each car raced, the finished cars ahead of all in
// the order they finished; on equal metres the grid order. From the last
// step's order, nearly sorted already.
void sortByRaced(PHY_CAR** cars, uint32_t count)
{
    uint32_t grid[PHY_MAX_CARS];
    uint64_t seen = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const ptrdiff_t at = g_raceOrder.order[i] - RaceSetup.Cars;
        if (at < 0 || at >= ptrdiff_t(count) || (seen & (uint64_t(1) << at)))
            break;
        seen |= uint64_t(1) << at;
        grid[i] = uint32_t(at);
    }
    // A last order of another field starts from the grid.
    if (seen != (count == 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1))
        for (uint32_t i = 0; i < count; ++i)
            grid[i] = i;
    const auto ahead = [](uint32_t a, uint32_t b) {
        const ProgressState& pa = g_raceOrder.progress[a];
        const ProgressState& pb = g_raceOrder.progress[b];
        const bool fa = pa.flags & PROGRESS_FINISHED, fb = pb.flags & PROGRESS_FINISHED;
        if (fa || fb)
            return fa && fb ? pa.positionScore > pb.positionScore : fa;
        const double ma = g_raceOrder.raced[a].metres, mb = g_raceOrder.raced[b].metres;
        return ma > mb || (ma == mb && a < b);
    };
    bool swapped = true;
    for (uint32_t pass = 0; pass + 1 < count && swapped; ++pass) {
        swapped = false;
        for (uint32_t i = 0; i + 1 < count - pass; ++i)
            if (ahead(grid[i + 1], grid[i])) {
                std::swap(grid[i], grid[i + 1]);
                swapped = true;
            }
    }
    for (uint32_t i = 0; i < count; ++i)
        cars[i] = &RaceSetup.Cars[grid[i]];
}

// The car's raced distance after a step: on from the last by what its line
// distance moved, the race's way round, the short way round the line's seam.
// First seen (on the grid) it stands where its line distance puts it from
// the reference, the short way round. A step onto another line (the pit
// lane's) moves it by nothing.
void raceOn(RacedDistance& r, const PHY_CAR& car)
{
    const float at = car.lineDistance;
    if (!std::isfinite(at))
        return;
    if (!g_raceOrder.referenceKnown) {
        g_raceOrder.reference = at;
        g_raceOrder.referenceKnown = true;
    }
    if (!r.known) {
        r.metres = beyond(g_raceOrder.reference, at, g_raceOrder.reverse);
        r.known = true;
    } else if (car.line == r.line) {
        r.metres += beyond(r.last, at, g_raceOrder.reverse);
    }
    r.last = at;
    r.line = car.line;
}

// race_OrderSort's order, reached from the last step's order, which is
// nearly sorted already: one pass most steps instead of a sort from the grid.
// The grid place breaks the ties that the sort from the grid leaves in grid
// order, so the result is the same. Only where every car of the last order is
// one of these cars and every line distance is a number (NaN compares equal
// to everything: there the order of the start counts); false otherwise.
bool sortFromLastOrder(PHY_CAR** cars, const uint32_t* scores, uint32_t count)
{
    PHY_CAR* order[PHY_MAX_CARS];
    uint32_t score[PHY_MAX_CARS], grid[PHY_MAX_CARS];
    uint64_t seen = 0;
    static_assert(PHY_MAX_CARS <= 64);
    if (count > PHY_MAX_CARS)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const ptrdiff_t at = g_raceOrder.order[i] - RaceSetup.Cars;
        if (at < 0 || at >= ptrdiff_t(count) || (seen & (uint64_t(1) << at)) ||
            std::isnan(g_raceOrder.order[i]->lineDistance))
            return false;
        seen |= uint64_t(1) << at;
        order[i] = g_raceOrder.order[i];
        grid[i] = uint32_t(at);
        score[i] = scores[at];
    }
    sortByScore(order, score, grid, count, g_raceOrder.reverse);
    for (uint32_t i = 0; i < count; ++i)
        cars[i] = order[i];
    return true;
}

} // namespace

void race_OrderInit(uint32_t nodeCount, uint32_t startNode, uint32_t laps, uint32_t reverse)
{
    g_raceOrder = OrderState{};
    g_raceOrder.nodeCount = nodeCount;
    g_raceOrder.reverse = reverse != 0;
    for (uint32_t i = 0; i < PHY_MAX_CARS; ++i) {
        ProgressState& s = g_raceOrder.progress[i];
        state_BlockInit(&s);
        s.nodeCount = nodeCount;
        s.lapLimit = laps;
        s.sectorCount = 1;
        s.sectorStart[0] = nodeCount ? startNode % nodeCount : 0;
        s.sectorDisplayTime = SECTOR_DISPLAY_TICKS;
        s.wrongWayTime = WRONG_WAY_TICKS;
        // The grid may stand across the line: lap 1 counts from the line
        // for every car, or a car starting past it would be ranked by the
        // metres it drove from its slot, losing its start to those behind.
        s.flags = uint32_t(PROGRESS_FROM_LINE) | (reverse ? uint32_t(PROGRESS_REVERSE) : 0u);
        g_raceOrder.order[i] = &RaceSetup.Cars[i];
        g_raceOrder.position[i] = i;
    }
}

bool race_OrderStep(uint32_t raceTime)
{
    const uint32_t n = race_PlayerCount();
    uint32_t scores[PHY_MAX_CARS] = {};
    PHY_CAR* cars[PHY_MAX_CARS] = {};
    bool crossing = false;
    for (uint32_t i = 0; i < n; ++i) {
        PHY_CAR& car = RaceSetup.Cars[i];
        ProgressState& s = g_raceOrder.progress[i];
        if (g_raceOrder.nodeCount) {
            if (g_lapLength > 0.0f)
                raceOn(g_raceOrder.raced[i], car);
            const uint32_t lap = s.lap, sectors = s.sectorBits, flags = s.flags;
            // The four wheels' segments are the candidates for where the car is.
            const uint32_t fallback = node(car.query.query.segment, s.currentNode);
            s.candidateCount = PHY_WHEELS;
            for (uint32_t w = 0; w < PHY_WHEELS; ++w)
                s.candidates[w] = node(car.wheel[w].ground.query.segment, fallback);
            if (!state_BlockUpdate(&s, raceTime)) {
                LOG_TRACE();
                return false;
            }
            // The lap line: a lap counted, a finish, or lap 1's first pass.
            crossing = crossing || s.lap != lap || ((s.flags ^ flags) & PROGRESS_FINISHED) ||
                       (sectors == 0 && s.sectorBits != 0);
            car.statusFlags = (car.statusFlags & ~uint32_t(PHY_STATUS_WRONG_WAY)) | (s.flags & STATUS_BITS);
            if (car.statusFlags & PHY_STATUS_FINISHED)
                car.carFlags |= PHY_CARFLAG_COMPUTER;
        }
        cars[i] = &car;
        scores[i] = s.positionScore;
    }
    if (racedKnown(n))
        sortByRaced(cars, n);
    else if (!sortFromLastOrder(cars, scores, n))
        race_OrderSort(cars, scores, n, g_raceOrder.reverse);
    for (uint32_t place = 0; place < n; ++place) {
        g_raceOrder.order[place] = cars[place];
        g_raceOrder.position[cars[place] - RaceSetup.Cars] = place;
    }
    // The display and the results read laps, sectors and places in the cars.
    if (g_raceOrder.nodeCount)
        for (uint32_t i = 0; i < n; ++i)
            hud_CarRaceFromProgress(&RaceSetup.Cars[i], &g_raceOrder.progress[i], g_raceOrder.position[i]);
    if (crossing && g_crossingWatch)
        g_crossingWatch();
    return true;
}

void race_OrderSetCrossingWatch(void (*watch)()) { g_crossingWatch = watch; }

void race_OrderSort(PHY_CAR** cars, const uint32_t* scores, uint32_t count, bool reverse)
{
    uint32_t score[PHY_MAX_CARS], start[PHY_MAX_CARS];
    for (uint32_t i = 0; i < count && i < PHY_MAX_CARS; ++i) {
        score[i] = scores[i];
        start[i] = i;
    }
    sortByScore(cars, score, start, count, reverse);
}

void race_OrderSetLapLength(float metres) { g_lapLength = metres > 0.0f ? metres : 0.0f; }

ProgressState* race_CarProgress(uint32_t grid) { return grid < PHY_MAX_CARS ? &g_raceOrder.progress[grid] : nullptr; }

bool race_CarFinished(uint32_t grid)
{
    return grid < PHY_MAX_CARS && (g_raceOrder.progress[grid].flags & PROGRESS_FINISHED);
}

uint32_t race_CarPosition(uint32_t grid) { return grid < PHY_MAX_CARS ? g_raceOrder.position[grid] : 0; }

PHY_CAR* race_OrderCar(uint32_t place) { return place < race_PlayerCount() ? g_raceOrder.order[place] : nullptr; }
