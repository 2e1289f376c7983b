#include "server/grid.h"

#include "foundation/byte_io.h"
#include "physics/car_place.h"
#include "physics/physics.h"

#include <cmath>
#include <memory>

namespace {

// The line the placement runs along: the map's centre line from the start
// sector's origin, its distances the node order's way round.
struct GridLine {
    const WCOL_MAP* map;
    double start; // m along the map's line, of the start sector's origin
    double total; // m, one lap
};

const GridLine& gridLine(const AI_PATH* line) { return *reinterpret_cast<const GridLine*>(line); }

// The segment a distance along the map's line lies in, and how far into it.
uint32_t gridSegment(const GridLine& l, double distance, double* along)
{
    double d = std::fmod(l.start + distance, l.total);
    if (d < 0.0)
        d += l.total;
    const WCOL_MAP& m = *l.map;
    uint32_t i = 0;
    while (i + 1 < m.segmentCount && m.segments[i + 1].distance <= d)
        ++i;
    *along = d - m.segments[i].distance;
    return i;
}

void gridLinePoint(const AI_PATH* line, float* out, float distance)
{
    const GridLine& l = gridLine(line);
    double along = 0.0;
    const uint32_t i = gridSegment(l, distance, &along);
    const WCOL_SEGMENT& a = l.map->segments[i];
    const WCOL_SEGMENT& b = l.map->segments[(i + 1) % l.map->segmentCount];
    const double span = (i + 1 < l.map->segmentCount ? b.distance : l.total) - a.distance;
    const double t = span > 0.0 ? along / span : 0.0;
    for (int k = 0; k < 3; ++k)
        out[k] = float(a.origin[k] + t * (double(b.origin[k]) - a.origin[k]));
}

// The track's half width either side of the centre line, as its sectors
// carry it for the driving lines.
void gridLineWidth(const AI_PATH* line, float distance, float* left, float* right)
{
    const GridLine& l = gridLine(line);
    double along = 0.0;
    const float half = l.map->segments[gridSegment(l, distance, &along)].values[6];
    *left = half;
    *right = half;
}

} // namespace

bool grid_StartOf(const uint8_t* block, uint32_t size, GridStart* out)
{
    if (!block || !out || size < 10)
        return false;
    out->sector = ByteReader::u16leAt(block + 8);
    out->reversed = int16_t(ByteReader::u16leAt(block + 2)) > 0;
    return true;
}

bool grid_PlaceOf(const WCOL_MAP* map, const GridStart& start, uint32_t index, float out[3])
{
    if (!map || !out || map->segmentCount < 2 || !(map->flags & WCOL_CLOSED))
        return false;
    const double total = wcol_GetTotalLength(map);
    if (!(total > 0.0) || !std::isfinite(total))
        return false;
    // The race takes the sector round the map as the driving lines do.
    const GridLine line{map, double(map->segments[start.sector % map->segmentCount].distance), total};
    // The placement reads the race's line and direction and the line's
    // hooks: the server's own for the call, the caller's again after it.
    const PHY_RACE savedRace = phy_GetRace();
    const PHY_HOOKS savedHooks = phy_GetHooks();
    PHY_RACE race;
    race.reversed = start.reversed ? 1 : 0;
    race.mainLine = reinterpret_cast<const AI_PATH*>(&line);
    PHY_HOOKS hooks;
    hooks.pathGetPos = gridLinePoint;
    hooks.trackWidthAt = gridLineWidth;
    phy_SetRace(race);
    phy_SetHooks(hooks);
    const std::unique_ptr<PHY_CAR> car = std::make_unique<PHY_CAR>();
    phy_CarPlaceOnGrid(car.get(), index, GRID_START, GRID_ROW, GRID_SIDE, GRID_STAGGER);
    phy_SetRace(savedRace);
    phy_SetHooks(savedHooks);
    for (int k = 0; k < 3; ++k)
        out[k] = car->gridPosition[k];
    return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}
