#include "ai/racing_line.h"

#include "ai/car_access_detail.h"
#include "race/race_order.h"
#include "race/race_setup.h"

#include <cmath>
#include <cstring>

namespace {

struct RacingLineState {
    AI_PATH main;
    AI_PATH pit;
    const WCOL_MAP* sectors;
    PHY_CAR* head; // furthest along its lap
    PHY_CAR* tail;
};
RacingLineState s_racingLine;

// Past this many lengths a distance is first brought near by a remainder, so
// the subtraction loops stay short whatever a caller hands in.
constexpr float kNearLengths = 4.0f;

float square3(const float* a, const float* b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// The track stretches where the sectors do not follow the line closely
// enough to interpolate between them: there the lap distance is searched.
bool searchesLapDistance(const PHY_CAR* car, float d)
{
    const uint32_t track = race_Setup().TrackId;
    if ((track == 0 || track == 2 || track == 4) && car->driver.pathIndex == AI_PATH_PIT)
        return true;
    if (track == 5 && d > 1750.0f && d < 1950.0f)
        return true;
    return track == 7 && d > 100.0f && d < 150.0f;
}

// Whether a car goes ahead of another in the track order: further along its
// lap, or as far along and earlier on the grid (the order the insertion from
// the grid leaves equal distances in).
bool goesAhead(const PHY_CAR* a, const PHY_CAR* b)
{
    return a->lineDistance > b->lineDistance || (a->lineDistance == b->lineDistance && a < b);
}

// The track order the insertion from the grid gives, reached from the last
// step's order, which is nearly in order already: a pass of few moves most
// steps. Only where the last order holds each of these cars once and every
// line distance is a number; false otherwise.
bool orderFromLast(PHY_CAR* cars, uint32_t count)
{
    PHY_CAR* order[PHY_MAX_CARS];
    uint64_t seen = 0;
    static_assert(PHY_MAX_CARS <= 64);
    uint32_t n = 0;
    for (PHY_CAR* at = s_racingLine.head; at; at = at->raceNext) {
        const ptrdiff_t i = at - cars;
        if (n == count || i < 0 || i >= ptrdiff_t(count) || (seen & (uint64_t(1) << i)) || std::isnan(at->lineDistance))
            return false;
        seen |= uint64_t(1) << i;
        order[n++] = at;
    }
    if (n != count)
        return false;
    for (uint32_t i = 1; i < count; ++i) {
        PHY_CAR* car = order[i];
        uint32_t j = i;
        for (; j > 0 && goesAhead(car, order[j - 1]); --j)
            order[j] = order[j - 1];
        order[j] = car;
    }
    for (uint32_t i = 0; i < count; ++i) {
        order[i]->racePrev = i > 0 ? order[i - 1] : nullptr;
        order[i]->raceNext = i + 1 < count ? order[i + 1] : nullptr;
    }
    s_racingLine.head = order[0];
    s_racingLine.tail = order[count - 1];
    return true;
}

} // namespace

AI_PATH* ai_MainPath() { return &s_racingLine.main; }
AI_PATH* ai_PitPath() { return &s_racingLine.pit; }
void ai_SetSectorList(const WCOL_MAP* map) { s_racingLine.sectors = map; }
const WCOL_MAP* ai_SectorList() { return s_racingLine.sectors; }
float ai_SectorHalfWidth(const WCOL_SEGMENT& sector) { return sector.values[6]; }

float ai_WrapDistanceOnto(float u, float length)
{
    if (!std::isfinite(u) || !(length > 0.0f) || !std::isfinite(length))
        return 0.0f;
    if (std::fabs(u) > kNearLengths * length)
        u = std::fmod(u, length);
    while (u < 0.0f)
        u += length;
    while (u >= length)
        u -= length;
    // A tiny negative value plus the length can round up to the length.
    return u < length ? u : 0.0f;
}

void ai_PathGetPosFull(const AI_PATH& line, float* position, float distance)
{
    const AI_PATH* path = &line;
    if (!path->lengthLookup || path->lookupCount < 2) {
        position[0] = position[1] = position[2] = 0.0f;
        return;
    }
    const float u = ai_WrapDistance(distance + path->startOffset, path->length);
    uint32_t i = uint32_t(u);
    if (i + 1 >= path->lookupCount)
        i = path->lookupCount - 2;
    const float* l = path->lengthLookup;
    const float parameter = l[i] + (l[i + 1] - l[i]) * (u - float(i));
    if (path->segmentTable && path->lookupSegment)
        spline_InterpolateTable(&path->spline, path->segmentTable, position, parameter, path->lookupSegment[i]);
    else
        spline_InterpolateNear(&path->spline, position, parameter, path->lookupSegment ? path->lookupSegment[i] : -1);
}

void ai_TrackWidthAt(const AI_PATH* path, float* first, float distance, float* second)
{
    if (!path)
        path = &s_racingLine.main;
    if (!path->trackWidth || path->widthCount < 2) {
        *first = *second = 0.0f;
        return;
    }
    const float u = ai_WrapDistance(distance, path->length);
    uint32_t i = uint32_t(u * 0.2f);
    if (i + 1 >= path->widthCount)
        i = path->widthCount - 2;
    const float f = (u - float(AI_WIDTH_STEP * i)) * 0.2f;
    const float(*w)[2] = path->trackWidth;
    *first = w[i][0] + (w[i + 1][0] - w[i][0]) * f;
    *second = w[i][1] + (w[i + 1][1] - w[i][1]) * f;
}

float ai_PathSearch(const AI_PATH* path, const float* point, float lo, float hi, float step)
{
    // A step that is no number or not positive would never end the passes.
    if (!(step > 0.0f) || !std::isfinite(lo) || !std::isfinite(hi))
        return lo;
    for (;;) {
        float best = lo, bestSquare = 10000.0f;
        const float samples = std::trunc((hi - lo) / step) + 1.0f;
        const uint32_t count = samples > 1.0f ? (samples < 100000.0f ? uint32_t(samples) : 100000u) : 1u;
        for (uint32_t k = 0; k < count; ++k) {
            const float d = lo + float(k) * step;
            float p[3];
            ai_PathGetPos(path, p, d);
            const float sq = square3(p, point);
            if (sq < bestSquare) {
                bestSquare = sq;
                best = d;
            }
        }
        // Nothing within 100 units: the window's lower bound, rather than a
        // finer pass that would step below it.
        if (step <= 0.1f || !(bestSquare < 10000.0f))
            return best;
        lo = best - step;
        hi = best + step;
        step *= 0.1f;
    }
}

float ai_PathNearestDistance(const float* point, float lo, float hi, float step)
{
    return ai_PathSearch(&s_racingLine.main, point, lo, hi, step);
}

float ai_PitPathNearestDistance(const float* point, float lo, float hi, float step)
{
    return ai_PathSearch(&s_racingLine.pit, point, lo, hi, step);
}

float ai_CarNearestDistance(const PHY_CAR* car, const float* point, float lo, float hi, float step)
{
    return ai_PathSearch(car->line ? car->line : &s_racingLine.main, point, lo, hi, step);
}

float ai_SectorFraction(const WCOL_SEGMENT& sa, const WCOL_SEGMENT& sb, const float* p)
{
    auto signedDistance = [p](const WCOL_SEGMENT& s) {
        return (p[0] - s.origin[0]) * s.edge[1] - (p[2] - s.origin[2]) * s.edge[0];
    };
    const float a = std::fabs(signedDistance(sa)), b = std::fabs(signedDistance(sb));
    if (!(a + b != 0.0f))
        return 0.0f;
    const float f = a / (a + b);
    return f > 1.0f ? 1.0f : f;
}

float ai_CarLapDistance(PHY_CAR* car)
{
    const AI_PATH* path = car->line ? car->line : &s_racingLine.main;
    const float d = car->lineDistance;
    if (searchesLapDistance(car, d)) {
        const float lo = d - 150.0f > 0.0f ? d - 150.0f : 0.0f;
        const float hi = d + 150.0f < path->length ? d + 150.0f : path->length;
        return ai_CarNearestDistance(car, car->driver.position.point, lo, hi, 10.0f);
    }
    const WCOL_MAP* map = s_racingLine.sectors;
    const int32_t s = car->driver.position.segment;
    if (!map || !path->sectorDistance || s < 0 || uint32_t(s) >= map->segmentCount ||
        path->sectorCount != map->segmentCount)
        return d;
    const uint32_t n = uint32_t(s) + 1 < map->segmentCount ? uint32_t(s) + 1 : 0; // no division a car a step
    const float f = ai_SectorFraction(map->segments[s], map->segments[n], car->driver.position.point);
    const float ds = path->sectorDistance[s], dn = path->sectorDistance[n];
    float delta = dn - ds;
    if (delta < 0.0f)
        delta += path->length;
    float result = ds + f * delta;
    if (result >= path->length)
        result -= path->length;
    return result;
}

void ai_UpdateRaceOrder()
{
    const uint32_t count = race_Setup().NumPlayers < PHY_MAX_CARS ? race_Setup().NumPlayers : PHY_MAX_CARS;
    const WCOL_MAP* map = s_racingLine.sectors;
    for (uint32_t i = 0; i < count; ++i) {
        PHY_CAR* car = &race_Cars()[i];
        WCOL_QUERY& q = car->driver.position;
        ai_detail::bodyPosition(car, q.point);
        if (map) {
            if (q.segment < 0 || uint32_t(q.segment) >= map->segmentCount)
                wcol_FindNearest(map, &q);
            wcol_SideTest(map, &q);
        }
        const AI_PATH* path = car->line ? car->line : &s_racingLine.main;
        car->lineDistance = ai_WrapDistance(ai_CarLapDistance(car), path->length);
    }
    race_OrderSetLapLength(s_racingLine.main.length);
    if (count > 0 && orderFromLast(race_Cars(), count))
        return;
    s_racingLine.head = s_racingLine.tail = nullptr;
    if (count == 0)
        return;
    PHY_CAR* first = &race_Cars()[0];
    first->racePrev = first->raceNext = nullptr;
    s_racingLine.head = s_racingLine.tail = first;
    for (uint32_t i = 1; i < count; ++i) {
        PHY_CAR* car = &race_Cars()[i];
        PHY_CAR* at = s_racingLine.head;
        while (at && !(at->lineDistance < car->lineDistance))
            at = at->raceNext;
        if (at)
            ai_OrderInsert(car, at->racePrev, at);
        else
            ai_OrderInsert(car, s_racingLine.tail, nullptr);
    }
}

void ai_OrderInsert(PHY_CAR* car, PHY_CAR* previous, PHY_CAR* next)
{
    if (previous)
        previous->raceNext = car;
    else
        s_racingLine.head = car;
    if (next)
        next->racePrev = car;
    else
        s_racingLine.tail = car;
    car->racePrev = previous;
    car->raceNext = next;
}

PHY_CAR* ai_OrderHead() { return s_racingLine.head; }
PHY_CAR* ai_OrderTail() { return s_racingLine.tail; }

uint32_t ai_CarClearLineState(PHY_CAR* car, const float*)
{
    std::memset(car->lineFollow, 0, sizeof car->lineFollow);
    car->lineDistance = 0.0f;
    car->racePrev = car->raceNext = nullptr;
    return 1;
}

