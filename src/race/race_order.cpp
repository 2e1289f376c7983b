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

struct OrderState {
    ProgressState progress[PHY_MAX_CARS] = {};
    PHY_CAR* order[PHY_MAX_CARS] = {};
    uint32_t position[PHY_MAX_CARS] = {};
    uint32_t nodeCount = 0;
    bool reverse = false;
};

OrderState g_raceOrder;
// m: where the cars' line distance wraps to nought, 0 while no line is known.
float g_lapLength = 0.0f;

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
    for (uint32_t i = 0; i < n; ++i) {
        PHY_CAR& car = RaceSetup.Cars[i];
        ProgressState& s = g_raceOrder.progress[i];
        if (g_raceOrder.nodeCount) {
            // The four wheels' segments are the candidates for where the car is.
            const uint32_t fallback = node(car.query.query.segment, s.currentNode);
            s.candidateCount = PHY_WHEELS;
            for (uint32_t w = 0; w < PHY_WHEELS; ++w)
                s.candidates[w] = node(car.wheel[w].ground.query.segment, fallback);
            if (!state_BlockUpdate(&s, raceTime)) {
                LOG_TRACE();
                return false;
            }
            car.statusFlags = (car.statusFlags & ~uint32_t(PHY_STATUS_WRONG_WAY)) | (s.flags & STATUS_BITS);
            if (car.statusFlags & PHY_STATUS_FINISHED)
                car.carFlags |= PHY_CARFLAG_COMPUTER;
        }
        cars[i] = &car;
        scores[i] = s.positionScore;
    }
    if (!sortFromLastOrder(cars, scores, n))
        race_OrderSort(cars, scores, n, g_raceOrder.reverse);
    for (uint32_t place = 0; place < n; ++place) {
        g_raceOrder.order[place] = cars[place];
        g_raceOrder.position[cars[place] - RaceSetup.Cars] = place;
    }
    // The display and the results read laps, sectors and places in the cars.
    if (g_raceOrder.nodeCount)
        for (uint32_t i = 0; i < n; ++i)
            hud_CarRaceFromProgress(&RaceSetup.Cars[i], &g_raceOrder.progress[i], g_raceOrder.position[i]);
    return true;
}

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
