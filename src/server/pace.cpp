#include "server/pace.h"

#include "foundation/sim_math.h"
#include "physics/car_class.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// How far either side of a point the line's turning is measured: a bend is
// judged over some 20 m of road, not by the kinks between two nodes.
constexpr uint32_t kPaceBendWindow = 10; // samples of PACE_STEP m
constexpr double kPaceSlowest = 1.0;     // m/s: where power runs out of meaning
constexpr double kPaceGravity = 9.81;    // m/s^2
// Surface ids from the walls' on stand up from the ground, or on it; the
// walls' end where the collision map's own marks begin.
constexpr uint32_t kPaceWalls = 24;
constexpr uint32_t kPaceWallsEnd = 32;
// m over a place's ground a wall is looked for: over a kerb, under a barrier's top.
constexpr double kPaceProbeUp = 0.5;
constexpr double kPaceHalfWidth = 1.0; // m, a car's middle from its side

bool paceFigure(double v) { return std::isfinite(v) && v > 0.0; }

// The length of (x, z) by the square root alone, which every machine
// rounds alike (the library's hypot need not).
double paceLength(double x, double z) { return std::sqrt(x * x + z * z); }

// The least demand of those back to one at least PACE_PULL_SUSTAIN s old,
// and of three at the least: states far apart are judged over three pulls,
// never one. Each side's least apart, the larger kept. Below 0 while that
// cannot be said.
double paceKeptUp(const PaceDemands& ring, double now, double sustain = PACE_PULL_SUSTAIN)
{
    double plus = INFINITY, minus = INFINITY;
    for (uint32_t back = 0; back < ring.count; ++back) {
        const uint32_t k = (ring.next + PACE_PULL_DEMANDS - 1 - back) % PACE_PULL_DEMANDS;
        plus = std::min(plus, ring.plus[k]);
        minus = std::min(minus, ring.minus[k]);
        if (back >= 2 && ring.time[k] <= now - sustain)
            return std::max(plus, minus);
    }
    // A full ring spans more than the time: states come PACE_PULL_STEP apart at the least.
    return ring.count == PACE_PULL_DEMANDS ? std::max(plus, minus) : -1.0;
}

} // namespace

bool pace_CarOf(const CarDataRecord* data, uint32_t carModelId, const float trackGears[PHY_GEARS], PaceCar* out)
{
    if (!data || !out)
        return false;
    const double top = phy_TopSpeed(data, carModelId, trackGears);
    const double mass = data->word[CARDATA_MASS].f, power = data->word[CARDATA_POWER].f;
    if (!paceFigure(top) || !paceFigure(mass) || !paceFigure(power))
        return false;
    // The largest power constant of a class (a human's manual box, a
    // computer driver's on the fastest pace row) times the car's power word
    // is its torque at the wheels, N m.
    const uint32_t carClass = phy_CarClassOf(carModelId);
    const double constant = (carClass == 0 ? 4.736 : carClass == 1 ? 4.73 : 3.3) * 1.3;
    const double drive = constant * power / phy_WheelRadius(carClass) / mass;
    out->lateral = PACE_GRIP;
    out->braking = PACE_GRIP;
    out->traction = std::min(PACE_GRIP, drive * PACE_DRIVE_ROOM);
    out->power = out->traction * top;
    out->topSpeed = top;
    return pace_CarUsable(*out);
}

bool pace_CarUsable(const PaceCar& car)
{
    return paceFigure(car.lateral) && paceFigure(car.traction) && paceFigure(car.braking) && paceFigure(car.power) &&
           paceFigure(car.topSpeed);
}

bool pace_Profile(const WCOL_MAP* map, const PaceCar& car, bool reverse, double spread, PaceProfile* out, bool walls)
{
    if (!map || !out || !pace_CarUsable(car) || !(spread >= 0.0) || map->segmentCount < 3 ||
        !(map->flags & WCOL_CLOSED))
        return false;
    const double total = wcol_GetTotalLength(map);
    if (!paceFigure(total) || total < 4.0 * kPaceBendWindow * PACE_STEP)
        return false;
    const uint32_t count = uint32_t(std::floor(total / PACE_STEP));
    // The line's curvature at each node (its turn over the pieces either
    // side), between nodes as it changes from one to the next, then evened
    // over the window: a bend's radius as a car sweeps through it.
    const uint32_t n = map->segmentCount;
    std::vector<double> nodeBend(n), nodeAlong(n + 1), nodeSide(n);
    for (uint32_t i = 0; i < n; ++i) {
        const WCOL_SEGMENT& a = map->segments[(i + n - 1) % n];
        const WCOL_SEGMENT& b = map->segments[i];
        const WCOL_SEGMENT& c = map->segments[(i + 1) % n];
        const double ax = double(b.origin[0]) - a.origin[0], az = double(b.origin[2]) - a.origin[2];
        const double bx = double(c.origin[0]) - b.origin[0], bz = double(c.origin[2]) - b.origin[2];
        const double la = paceLength(ax, az), lb = paceLength(bx, bz);
        const double signedTurn = double(sim_Atan2(float(ax * bz - az * bx), float(ax * bx + az * bz)));
        const double turn = std::fabs(signedTurn);
        nodeBend[i] = la + lb > 0.0 ? turn / ((la + lb) / 2.0) : 0.0;
        nodeSide[i] = la + lb > 0.0 ? signedTurn / ((la + lb) / 2.0) : 0.0;
        nodeAlong[i] = map->segments[i].distance;
    }
    nodeAlong[n] = total;
    std::vector<double> curvature(count), sideways(count);
    // Where the line is at each step and which way it runs, for its walls.
    std::vector<double> lineX(walls ? count : 0), lineY(walls ? count : 0), lineZ(walls ? count : 0),
        lineDX(walls ? count : 0), lineDZ(walls ? count : 0);
    for (uint32_t k = 0; k < count; ++k) {
        double along = double(k) * PACE_STEP;
        along = reverse ? std::fmod(total - along, total) : along;
        const uint32_t i =
            uint32_t(std::upper_bound(nodeAlong.begin(), nodeAlong.begin() + n, along) - nodeAlong.begin()) - 1;
        const double span = nodeAlong[i + 1] - nodeAlong[i];
        const double t = span > 0.0 ? std::clamp((along - nodeAlong[i]) / span, 0.0, 1.0) : 0.0;
        curvature[k] = nodeBend[i] + t * (nodeBend[(i + 1) % n] - nodeBend[i]);
        sideways[k] = nodeSide[i] + t * (nodeSide[(i + 1) % n] - nodeSide[i]);
        if (walls) {
            const float* a = map->segments[i].origin;
            const float* b = map->segments[(i + 1) % n].origin;
            lineX[k] = a[0] + t * (double(b[0]) - a[0]);
            lineY[k] = a[1] + t * (double(b[1]) - a[1]);
            lineZ[k] = a[2] + t * (double(b[2]) - a[2]);
            lineDX[k] = double(b[0]) - a[0];
            lineDZ[k] = double(b[2]) - a[2];
        }
    }
    std::vector<double> bend(count), wall(count, INFINITY);
    int32_t segment = -1;
    for (uint32_t k = 0; k < count; ++k) {
        double sum = 0.0, turning = 0.0;
        for (uint32_t j = 0; j <= 2 * kPaceBendWindow; ++j) {
            sum += curvature[(k + count + j - kPaceBendWindow) % count];
            turning += sideways[(k + count + j - kPaceBendWindow) % count];
        }
        const double mean = sum / double(2 * kPaceBendWindow + 1);
        const double radius = mean > 1e-9 ? 1.0 / mean + spread : INFINITY;
        bend[k] = std::min(car.topSpeed, std::sqrt(car.lateral * radius));
        if (walls && mean > 1e-9 && bend[k] < car.topSpeed) {
            // The outer wall: away from the bend's centre, which lies to
            // the left of the node order's way where it turns that way.
            const double outX = turning > 0.0 ? lineDZ[k] : -lineDZ[k];
            const double outZ = turning > 0.0 ? -lineDX[k] : lineDX[k];
            const double out =
                pace_WallDistance(map, lineX[k], lineY[k], lineZ[k], outX, outZ, PACE_WALL_SEARCH, &segment);
            // The car's middle rides half its width inside the wall.
            if (out < PACE_WALL_SEARCH)
                wall[k] = 1.0 / mean + std::max(out - kPaceHalfWidth, 0.0);
        }
    }
    if (walls) {
        // Before each step, the most speed from which the car can still
        // slow to every bend ahead it cannot ride a wall round; then round
        // the lap (three times, from standing, for the speeds to settle),
        // each step the faster of the tyres' line and the wall's ride.
        std::vector<double> cap(count);
        for (uint32_t k = 0; k < count; ++k)
            cap[k] = std::isfinite(wall[k]) ? car.topSpeed : bend[k];
        for (uint32_t round = 0; round < 2; ++round)
            for (uint32_t j = 1; j <= count; ++j) {
                const uint32_t k = count - j, next = (k + 1) % count;
                cap[k] = std::min(cap[k], std::sqrt(cap[next] * cap[next] + 2.0 * car.braking * PACE_STEP));
            }
        std::vector<double>& v = out->speed;
        v.assign(count, 0.0);
        double u = 0.0;
        for (uint32_t round = 0; round < 3; ++round)
            for (uint32_t k = 0; k < count; ++k) {
                const double push = std::min(car.traction, car.power / std::max(u, kPaceSlowest));
                const double free = std::sqrt(u * u + 2.0 * push * PACE_STEP);
                double next = std::min(free, bend[k]);
                if (std::isfinite(wall[k])) {
                    const double rub = PACE_WALL_RUB * std::max(u * u / wall[k] - car.lateral, 0.0);
                    next = std::max(next, std::sqrt(std::max(u * u + 2.0 * (push - rub) * PACE_STEP, 0.0)));
                }
                u = std::min({next, cap[k], car.topSpeed});
                v[k] = u;
            }
    } else {
        // From the slowest point on, forward with what pushes the car, then
        // backward with what slows it: each speed the most the car can have
        // there whatever it did before and does after.
        const uint32_t slowest = uint32_t(std::min_element(bend.begin(), bend.end()) - bend.begin());
        std::vector<double>& v = out->speed;
        v = bend;
        for (uint32_t j = 1; j <= count; ++j) {
            const uint32_t k = (slowest + j) % count, prior = (slowest + j - 1) % count;
            const double push = std::min(car.traction, car.power / std::max(v[prior], kPaceSlowest));
            v[k] = std::min(v[k], std::sqrt(v[prior] * v[prior] + 2.0 * push * PACE_STEP));
        }
        for (uint32_t j = 1; j <= count; ++j) {
            const uint32_t k = (slowest + count - j) % count, next = (slowest + count - j + 1) % count;
            v[k] = std::min(v[k], std::sqrt(v[next] * v[next] + 2.0 * car.braking * PACE_STEP));
        }
    }
    const std::vector<double>& v = out->speed;
    // Each step at the faster of its two ends: a time no car can beat.
    out->length = double(count) * PACE_STEP;
    out->time.assign(count + 1, 0.0);
    for (uint32_t k = 0; k < count; ++k)
        out->time[k + 1] = out->time[k] + PACE_STEP / std::max(std::max(v[k], v[(k + 1) % count]), kPaceSlowest);
    return true;
}

double pace_Time(const PaceProfile& profile, double from, double to)
{
    if (profile.speed.empty() || !(profile.length > 0.0))
        return 0.0;
    const auto at = [&](double along) {
        along = std::fmod(along, profile.length);
        if (along < 0.0)
            along += profile.length;
        const double k = along / PACE_STEP;
        const uint32_t i = std::min(uint32_t(k), uint32_t(profile.speed.size()) - 1);
        return profile.time[i] + (k - double(i)) * (profile.time[i + 1] - profile.time[i]);
    };
    const double a = at(from), b = at(to);
    return b >= a ? b - a : profile.time.back() - a + b;
}

bool pace_PullOf(const PacePlace& a, const PacePlace& b, const PacePlace& c, PacePull* out)
{
    const double t1 = b.time - a.time, t2 = c.time - b.time;
    if (!out || !(t1 > 1e-3) || !(t2 > 1e-3))
        return false;
    const double v1x = (b.x - a.x) / t1, v1z = (b.z - a.z) / t1;
    const double v2x = (c.x - b.x) / t2, v2z = (c.z - b.z) / t2;
    const double half = (c.time - a.time) / 2.0;
    const double ax = (v2x - v1x) / half, az = (v2z - v1z) / half;
    // The velocity between the two halves, weighted to the middle place.
    const double vx = (v1x * t2 + v2x * t1) / (t1 + t2), vz = (v1z * t2 + v2z * t1) / (t1 + t2);
    const double speed = paceLength(vx, vz);
    out->speed = speed;
    if (speed > kPaceSlowest) {
        out->along = (ax * vx + az * vz) / speed;
        out->across = (ax * vz - az * vx) / speed;
    } else {
        // Too slow for a direction: the whole pull is the tyres'.
        out->along = 0.0;
        out->across = paceLength(ax, az);
    }
    const double run = paceLength(b.x - a.x, b.z - a.z) + paceLength(c.x - b.x, c.z - b.z);
    out->slope = run > 0.5 ? (c.y - a.y) / run : 0.0;
    const auto on = [](const PacePlace& p) { return p.air ? 0.0 : 1.0; };
    const auto up = [](const PacePlace& p) { return p.aloft ? 1.0 : 0.0; };
    out->tyres = (t1 * (on(a) + on(b)) + t2 * (on(b) + on(c))) / (2.0 * (t1 + t2));
    out->aloft = (t1 * (up(a) + up(b)) + t2 * (up(b) + up(c))) / (2.0 * (t1 + t2));
    return true;
}

double pace_AirPull(const PaceCar& car, double speed)
{
    if (!pace_CarUsable(car))
        return 0.0;
    const double drag = car.power / car.topSpeed * (speed / car.topSpeed) * (speed / car.topSpeed);
    return std::min(car.lateral, std::max(PACE_AIR_FLOOR, std::isfinite(drag) ? drag : car.lateral));
}

double pace_Demand(const PaceCar& car, const PacePull& pull, int side)
{
    if (!pace_CarUsable(car))
        return 0.0;
    // Each figure the tyres' for the time on them, the air's or the
    // ground's for the rest: off its tyres only the ground it tumbles over
    // or scrapes along slows the car as its brakes could, and only what
    // drives it pushes it on.
    const double tyres = std::clamp(std::isfinite(pull.tyres) ? pull.tyres : 0.0, 0.0, 1.0);
    const double aloft = std::clamp(std::isfinite(pull.aloft) ? pull.aloft : 1.0, 0.0, 1.0 - tyres);
    const double air = pace_AirPull(car, pull.speed);
    const double drive = std::min(car.lateral, car.power / std::max(pull.speed, kPaceSlowest));
    const double lateral = tyres * car.lateral + (1.0 - tyres) * air;
    const double braking = (1.0 - aloft) * car.braking + aloft * air;
    const double forward = tyres * car.lateral + (1.0 - tyres) * drive;
    // Up a slope the tyres (or the ground under the car) push against
    // gravity as well, down it less; aloft the slope is the flight's own.
    const double gravity = kPaceGravity * pull.slope / std::sqrt(1.0 + pull.slope * pull.slope);
    const double need = pull.along + (1.0 - aloft) * gravity;
    const double across = side > 0   ? std::max(pull.across, 0.0)
                          : side < 0 ? std::max(-pull.across, 0.0)
                                     : std::fabs(pull.across);
    const int toward = side != 0 ? side : pull.across >= 0.0 ? 1 : -1;
    if (pull.push & (toward > 0 ? PACE_PUSH_PLUS : PACE_PUSH_MINUS)) {
        // Along a wall (or a car) the push takes what the tyres do not,
        // and its rub the speed the drive must make good.
        const double rubbed = need + PACE_WALL_RUB * std::max(across - lateral, 0.0);
        const double ride = std::fabs(rubbed) / (rubbed >= 0.0 ? forward : braking);
        return rubbed > 0.0 ? std::max(ride, rubbed / drive) : ride;
    }
    const double grip = paceLength(across / lateral, need / (need >= 0.0 ? forward : braking));
    // The drive at that speed: its power, and below that its tyres (a launch
    // in first gear pulls as hard as the grip lets it, harder than the
    // traction a whole sector's point mass is given).
    return need > 0.0 ? std::max(grip, need / drive) : grip;
}

bool pace_GroundOf(const WCOL_MAP* map, const float position[3], const float orientation[4], int32_t* segment,
                   PaceGround* out)
{
    if (!map || !position || !orientation || !segment || !out || !map->segmentCount)
        return false;
    PaceGround g;
    // The ray goes down from a point as deep under the body, so that the
    // map's query (which answers for points inside the ground) finds the
    // highest ground plane over that point.
    WCOL_QUERY q{};
    q.point[0] = position[0];
    q.point[1] = float(double(position[1]) - PACE_GROUND_DEPTH);
    q.point[2] = position[2];
    q.direction[1] = -1.0f;
    q.levelLimit = int32_t(kPaceWalls);
    q.segment = *segment;
    if (q.segment < 0 || uint32_t(q.segment) >= map->segmentCount || !wcol_CheckSideNearby(map, &q))
        wcol_FindNearest(map, &q);
    if (q.segment < 0 || uint32_t(q.segment) >= map->segmentCount)
        q.segment = 0;
    wcol_Query(map, &q);
    *segment = q.segment;
    double normal[3] = {0.0, 1.0, 0.0};
    g.height = INFINITY;
    if (q.surface >= 0 && q.node && q.normalAlong < 0.0f) {
        g.height = PACE_GROUND_DEPTH - double(q.distance) / double(q.normalAlong);
        g.surface = q.surface;
        for (int i = 0; i < 3; ++i)
            normal[i] = q.node->normal[i];
    }
    const double q0 = orientation[0], q1 = orientation[1], q2 = orientation[2], q3 = orientation[3];
    const double length2 = q0 * q0 + q1 * q1 + q2 * q2 + q3 * q3;
    if (std::isfinite(length2) && length2 > 0.25) {
        // The body's up axis (the physics' own axes from its quaternion).
        const double up[3] = {2.0 * (q1 * q2 - q0 * q3) / length2, 1.0 - 2.0 * (q1 * q1 + q3 * q3) / length2,
                              2.0 * (q2 * q3 + q0 * q1) / length2};
        const double n = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        if (n > 0.0)
            g.upright = (up[0] * normal[0] + up[1] * normal[1] + up[2] * normal[2]) / n;
    }
    *out = g;
    return true;
}

bool pace_OffTyres(const PaceGround& ground) { return pace_Aloft(ground) || ground.upright < PACE_TUMBLE_TILT; }

bool pace_Aloft(const PaceGround& ground) { return !(ground.height <= PACE_AIR_HEIGHT); }

namespace {

// Whether a point lies inside a wall's solid: a level query out along the
// direction finds the wall's face behind it (the ground, level, is never
// met along a level direction).
bool paceInWall(const WCOL_MAP* map, double x, double y, double z, double dirX, double dirZ, int32_t* segment)
{
    WCOL_QUERY q{};
    q.point[0] = float(x);
    q.point[1] = float(y);
    q.point[2] = float(z);
    q.direction[0] = float(dirX);
    q.direction[2] = float(dirZ);
    q.levelLimit = int32_t(kPaceWallsEnd);
    q.segment = *segment;
    if (q.segment < 0 || uint32_t(q.segment) >= map->segmentCount || !wcol_CheckSideNearby(map, &q))
        wcol_FindNearest(map, &q);
    wcol_Query(map, &q);
    *segment = q.segment;
    return q.surface >= int32_t(kPaceWalls) && q.surface < int32_t(kPaceWallsEnd);
}

} // namespace

bool pace_InsideWall(const WCOL_MAP* map, double x, double y, double z, int32_t* segment)
{
    if (!map || !segment || !map->segmentCount)
        return false;
    // The map answers for a probe moving into a wall's face: one of four
    // level ways meets any wall at less than 45 degrees off its normal.
    const double ways[4][2] = {{1.0, 0.0}, {-1.0, 0.0}, {0.0, 1.0}, {0.0, -1.0}};
    for (const auto& way : ways)
        if (paceInWall(map, x, y + kPaceProbeUp, z, way[0], way[1], segment))
            return true;
    return false;
}

uint32_t pace_WallPush(const WCOL_MAP* map, double x, double y, double z, double headX, double headZ, int32_t* segment)
{
    const double length = paceLength(headX, headZ);
    if (!map || !segment || !map->segmentCount || !(length > 1e-6))
        return 0;
    // (sideX, sideZ) is where a pull across above 0 points.
    const double sideX = headZ / length, sideZ = -headX / length;
    const double up = y + kPaceProbeUp;
    // A place inside a wall's solid is on no road: no wall there has a
    // face towards it to push it by (a path through the infield is not a
    // ride along its barrier).
    if (pace_InsideWall(map, x, y, z, segment))
        return 0;
    uint32_t push = 0;
    if (paceInWall(map, x - sideX * PACE_WALL_REACH, up, z - sideZ * PACE_WALL_REACH, -sideX, -sideZ, segment))
        push |= PACE_PUSH_PLUS;
    if (paceInWall(map, x + sideX * PACE_WALL_REACH, up, z + sideZ * PACE_WALL_REACH, sideX, sideZ, segment))
        push |= PACE_PUSH_MINUS;
    return push;
}

uint32_t pace_CarPush(double x, double z, double headX, double headZ, double otherX, double otherZ)
{
    const double length = paceLength(headX, headZ);
    if (!(length > 1e-6))
        return 0;
    const double relX = otherX - x, relZ = otherZ - z;
    const double ahead = (relX * headX + relZ * headZ) / length;
    const double aside = (relX * headZ - relZ * headX) / length; // above 0 where a pull across above 0 points
    if (!(std::fabs(ahead) <= PACE_CAR_LENGTH) || !(std::fabs(aside) <= PACE_CAR_REACH) ||
        !(std::fabs(aside) >= PACE_CAR_SIDE))
        return 0;
    return aside > 0.0 ? PACE_PUSH_MINUS : PACE_PUSH_PLUS;
}

double pace_WallDistance(const WCOL_MAP* map, double x, double y, double z, double dirX, double dirZ, double most,
                         int32_t* segment)
{
    const double length = paceLength(dirX, dirZ);
    if (!map || !segment || !map->segmentCount || !(length > 1e-6))
        return most;
    const double ux = dirX / length, uz = dirZ / length;
    for (double d = PACE_STEP / 2.0; d < most; d += PACE_STEP / 2.0)
        if (paceInWall(map, x + ux * d, y + kPaceProbeUp, z + uz * d, ux, uz, segment))
            return d;
    return most;
}

void pace_JudgeStart(PaceJudge* judge)
{
    if (judge)
        *judge = PaceJudge{};
}

double pace_JudgePlace(PaceJudge* judge, const PaceCar& car, const PacePlace& place)
{
    if (!judge)
        return -1.0;
    const auto placeAt = [&](uint32_t back) -> const PacePlace& {
        return judge->places[(judge->placeNext + PACE_PULL_PLACES - 1 - back) % PACE_PULL_PLACES];
    };
    if (judge->placeCount && !(place.time >= placeAt(0).time + PACE_PULL_STEP))
        return -1.0;
    judge->places[judge->placeNext] = place;
    judge->placeNext = (judge->placeNext + 1) % PACE_PULL_PLACES;
    judge->placeCount = std::min(judge->placeCount + 1, uint32_t(PACE_PULL_PLACES));
    // The latest place PACE_PULL_SPAN s before this one, and before that.
    int32_t b = -1, a = -1;
    for (uint32_t back = 1; back < judge->placeCount; ++back) {
        const double t = placeAt(back).time;
        if (b < 0 && t <= place.time - PACE_PULL_SPAN)
            b = int32_t(back);
        else if (b >= 0 && t <= placeAt(uint32_t(b)).time - PACE_PULL_SPAN) {
            a = int32_t(back);
            break;
        }
    }
    PacePull pull;
    if (a < 0 || !pace_PullOf(placeAt(uint32_t(a)), placeAt(uint32_t(b)), place, &pull))
        return -1.0;
    // The shares of time on the tyres and aloft from every place the pull
    // spans: a claim on one place in three weighs as the time it stands for.
    double span = 0.0, on = 0.0, up = 0.0;
    pull.push = 0;
    for (uint32_t back = 0; back < uint32_t(a); ++back) {
        const PacePlace& later = placeAt(back);
        const PacePlace& earlier = placeAt(back + 1);
        pull.push |= later.push | earlier.push;
        const double t = later.time - earlier.time;
        span += t;
        on += t * ((later.air ? 0.0 : 0.5) + (earlier.air ? 0.0 : 0.5));
        up += t * ((later.aloft ? 0.5 : 0.0) + (earlier.aloft ? 0.5 : 0.0));
    }
    if (span > 0.0) {
        pull.tyres = on / span;
        pull.aloft = up / span;
    }
    PaceDemands& ring = judge->demands;
    ring.time[ring.next] = place.time;
    if (pull.tyres >= 1.0 && !pull.push) {
        ring.plus[ring.next] = ring.minus[ring.next] = pace_Demand(car, pull);
    } else if (pull.tyres >= 1.0) {
        // Each side its own: a push to one side excuses no turn to the other.
        ring.plus[ring.next] = ring.minus[ring.next] = std::max(pace_Demand(car, pull, 1), pace_Demand(car, pull, -1));
    } else {
        ring.plus[ring.next] = pace_Demand(car, pull, 1);
        ring.minus[ring.next] = pace_Demand(car, pull, -1);
        judge->airPulls += 1;
    }
    ring.next = (ring.next + 1) % PACE_PULL_DEMANDS;
    ring.count = std::min(ring.count + 1, uint32_t(PACE_PULL_DEMANDS));
    return paceKeptUp(ring, place.time);
}

namespace {

// The bell the turn's window is weighed by, (1 - u^2)^2 over u from -1 to
// 1, integrated from -1 to u and scaled to 1 over the whole: a polynomial,
// so the judge's figures are the same on every machine.
double paceBellUpTo(double u)
{
    u = std::clamp(u, -1.0, 1.0);
    const double u2 = u * u;
    return (u * (1.0 - u2 * (2.0 / 3.0) + u2 * u2 * 0.2) + 8.0 / 15.0) * (15.0 / 16.0);
}

// The bell's share of the time from a to b (b >= a) in a window centred on
// c, half as wide as `half`, as a share of a second: what the time from a
// to b weighs. A moment (a == b) weighs the bell's height there.
double paceBellOver(double a, double b, double c, double half)
{
    if (b - a > 1e-9)
        return half * (paceBellUpTo((b - c) / half) - paceBellUpTo((a - c) / half));
    const double u = (a - c) / half;
    return u > -1.0 && u < 1.0 ? (1.0 - u * u) * (1.0 - u * u) * (15.0 / 16.0) : 0.0;
}

} // namespace

namespace {

// Puts a place (where, its times by the two clocks, what pushes it there)
// next in a ring; the place kept.
template <typename Place, uint32_t Size>
Place& paceKeepPlace(Place (&places)[Size], uint32_t& next, uint32_t& count, double x, double z,
                     const double time[PACE_TURN_CLOCKS], uint32_t push)
{
    Place& place = places[next];
    place.x = x;
    place.z = z;
    place.push = push;
    for (uint32_t c = 0; c < PACE_TURN_CLOCKS; ++c)
        place.time[c] = time[c];
    next = (next + 1) % Size;
    count = std::min(count + 1, Size);
    return place;
}

} // namespace

void pace_TurnStart(PaceTurn* turn)
{
    if (turn)
        *turn = PaceTurn{};
}

bool pace_TurnPull(const PaceTurn& turn, uint32_t clock, double span, double* across, double* speed, double* along)
{
    if (!across || !speed || clock >= PACE_TURN_CLOCKS || !(span > 0.0) || turn.placeCount < 2)
        return false;
    const uint32_t oldest = (turn.placeNext + PACE_TURN_PLACES - turn.placeCount) % PACE_TURN_PLACES;
    const auto at = [&](uint32_t k) -> const PaceTurnPlace& { return turn.places[(oldest + k) % PACE_TURN_PLACES]; };
    const double end = at(turn.placeCount - 1).time[clock];
    const double half = PACE_TURN_WINDOW / 2.0;
    // The secants' middles run over the window, which ends half a span
    // before the latest place; the places must reach back over it all.
    const double first = end - span - PACE_TURN_WINDOW;
    if (!(at(0).time[clock] <= first))
        return false;
    const double centre = end - span / 2.0 - half;
    // The walks begin at the last place at or before the window's first
    // time (the times rise by either clock): the distances along the path
    // are only ever taken apart.
    uint32_t low = 0, high = turn.placeCount - 1;
    while (high - low > 1) {
        const uint32_t mid = (low + high) / 2;
        (at(mid).time[clock] <= first ? low : high) = mid;
    }
    const uint32_t from = low + 1;
    // The path as its states draw it (straight between them) at a time,
    // and the distance along it from the place the walk began at: the
    // times asked for rise, so one walk through the places serves them all.
    uint32_t walk = from;
    double walked = 0.0;
    const auto pathAt = [&](double t, double* x, double* z, double* along) {
        while (walk + 1 < turn.placeCount && at(walk).time[clock] < t) {
            const PaceTurnPlace& a = at(walk - 1);
            const PaceTurnPlace& b = at(walk);
            walked += paceLength(b.x - a.x, b.z - a.z);
            ++walk;
        }
        const PaceTurnPlace& a = at(walk - 1);
        const PaceTurnPlace& b = at(walk);
        const double length = b.time[clock] - a.time[clock];
        const double u = length > 1e-9 ? std::clamp((t - a.time[clock]) / length, 0.0, 1.0) : 1.0;
        *x = a.x + u * (b.x - a.x);
        *z = a.z + u * (b.z - a.z);
        *along = walked + u * paceLength(b.x - a.x, b.z - a.z);
    };
    // The secant across each span: its heading, and the speed along the
    // path over it. Each grid step's turn of the secant, at the speed
    // either side of it, weighed by the bell over the step.
    constexpr uint32_t steps = uint32_t(PACE_TURN_WINDOW / PACE_TURN_GRID + 0.5);
    double backX[steps + 1], backZ[steps + 1], backAlong[steps + 1];
    for (uint32_t j = 0; j <= steps; ++j)
        pathAt(first + j * PACE_TURN_GRID, &backX[j], &backZ[j], &backAlong[j]);
    walk = from;
    walked = 0.0;
    double weight = 0.0, pulled = 0.0, travelled = 0.0, sped = 0.0;
    double lastX = 0.0, lastZ = 0.0, lastSpeed = 0.0;
    bool haveLast = false;
    for (uint32_t j = 0; j <= steps; ++j) {
        double x, z, along;
        pathAt(first + span + j * PACE_TURN_GRID, &x, &z, &along);
        const double sx = x - backX[j], sz = z - backZ[j];
        const double run = along - backAlong[j];
        const double moving = run / span;
        const double middle = first + span / 2.0 + j * PACE_TURN_GRID;
        if (j > 0) {
            const double share = paceBellOver(middle - PACE_TURN_GRID, middle, centre, half);
            weight += share;
            travelled += share * (moving + lastSpeed) / 2.0;
            sped += share * (moving - lastSpeed) / PACE_TURN_GRID;
            // A secant too short for a heading (a car all but standing)
            // turns nothing.
            if (haveLast && paceLength(sx, sz) > PACE_TURN_SECANT && paceLength(lastX, lastZ) > PACE_TURN_SECANT) {
                const double cross = lastX * sz - lastZ * sx, dot = lastX * sx + lastZ * sz;
                const double angle = double(sim_Atan2(float(cross), float(dot)));
                pulled += share * angle / PACE_TURN_GRID * (moving + lastSpeed) / 2.0;
            }
        }
        haveLast = true;
        lastX = sx;
        lastZ = sz;
        lastSpeed = moving;
    }
    if (!(weight > half * 0.5))
        return false;
    *speed = travelled / weight;
    *across = pulled / weight;
    if (along)
        *along = sped / weight;
    return std::isfinite(*across) && std::isfinite(*speed);
}

double pace_TurnPlace(PaceTurn* turn, const PaceCar& car, double x, double z, const double time[PACE_TURN_CLOCKS],
                      uint32_t push)
{
    if (!turn || !time)
        return -1.0;
    if (turn->placeCount) {
        const PaceTurnPlace& last = turn->places[(turn->placeNext + PACE_TURN_PLACES - 1) % PACE_TURN_PLACES];
        if (!(time[0] >= last.time[0] + PACE_TURN_STEP) || !(time[1] >= last.time[1]))
            return -1.0;
    }
    paceKeepPlace(turn->places, turn->placeNext, turn->placeCount, x, z, time, push);
    // Demands PACE_PULL_STEP s apart at the least, so that the ring holds
    // the sustain's time.
    if (turn->lastDemand >= 0.0 && time[0] < turn->lastDemand + PACE_PULL_STEP)
        return -1.0;
    // The sides something pushed the car to anywhere in the longest span
    // and the window before it: a ride along a wall is a ride in every
    // window that holds some of it.
    uint32_t pushed = 0;
    constexpr double reach = PACE_TURN_SPANS[std::size(PACE_TURN_SPANS) - 1] + PACE_TURN_WINDOW;
    for (uint32_t back = 0; back < turn->placeCount && pushed != PACE_PUSH_BOTH; ++back) {
        const PaceTurnPlace& q = turn->places[(turn->placeNext + PACE_TURN_PLACES - 1 - back) % PACE_TURN_PLACES];
        if (q.time[0] < time[0] - reach && q.time[1] < time[1] - reach)
            break;
        pushed |= q.push;
    }
    // Each side apart, as a bend turns the path one way all through.
    double plus = -1.0, minus = -1.0;
    for (uint32_t c = 0; c < PACE_TURN_CLOCKS; ++c)
        for (double span : PACE_TURN_SPANS) {
            double across = 0.0, speed = 0.0, along = 0.0;
            if (!pace_TurnPull(*turn, c, span, &across, &speed, pushed ? &along : nullptr))
                continue;
            PacePull pull;
            pull.speed = speed;
            // The secant turning from x towards z is a pull across below 0
            // as PacePull has its sides.
            pull.across = -across;
            pull.along = along;
            pull.push = pushed;
            plus = std::max(plus, pace_Demand(car, pull, 1));
            minus = std::max(minus, pace_Demand(car, pull, -1));
        }
    if (plus < 0.0)
        return -1.0;
    turn->lastDemand = time[0];
    PaceDemands& ring = turn->demands;
    ring.time[ring.next] = time[1];
    ring.plus[ring.next] = plus;
    ring.minus[ring.next] = minus;
    ring.next = (ring.next + 1) % PACE_PULL_DEMANDS;
    ring.count = std::min(ring.count + 1, uint32_t(PACE_PULL_DEMANDS));
    return paceKeptUp(ring, time[1], PACE_TURN_SUSTAIN);
}

void pace_FlightStart(PaceFlight* flight)
{
    if (flight)
        *flight = PaceFlight{};
}

double pace_FlightPlace(PaceFlight* flight, const PaceCar& car, const PacePlace& place, bool aloft)
{
    if (!flight)
        return -1.0;
    if (!aloft) {
        pace_FlightStart(flight);
        return -1.0;
    }
    if (flight->placeCount && !(place.time >= flight->places[flight->placeCount - 1].time + PACE_PULL_STEP))
        return -1.0;
    if (flight->placeCount < 2) {
        if (!flight->placeCount)
            flight->from = place.time;
        flight->places[flight->placeCount++] = place;
        return -1.0;
    }
    const PacePlace& a = flight->places[0];
    const PacePlace& b = flight->places[1];
    const double t1 = b.time - a.time, t2 = place.time - b.time;
    const double up1 = (b.y - a.y) / t1, up2 = (place.y - b.y) / t2;
    flight->places[0] = b;
    flight->places[1] = place;
    // Rising all through: a car that lies on a wall or is held up by others
    // climbs nowhere.
    if (up1 > PACE_RISE && up2 > PACE_RISE) {
        const double held = 2.0 * (up2 - up1) / (t1 + t2) + PACE_FALL;
        const double run = std::sqrt((place.x - a.x) * (place.x - a.x) + (place.z - a.z) * (place.z - a.z));
        flight->demand[flight->next] = std::max(held, 0.0) / pace_AirPull(car, run / (t1 + t2));
        flight->next = (flight->next + 1) % PACE_FLIGHT_PULLS;
        flight->count = std::min(flight->count + 1, uint32_t(PACE_FLIGHT_PULLS));
    }
    if (place.time - flight->from < PACE_FLIGHT_SUSTAIN || flight->count < 3)
        return -1.0;
    // The median (the lower of the middle two): knocks are fewer than half.
    double sorted[PACE_FLIGHT_PULLS];
    for (uint32_t k = 0; k < flight->count; ++k)
        sorted[k] = flight->demand[k];
    std::sort(sorted, sorted + flight->count);
    return sorted[(flight->count - 1) / 2];
}

void pace_StretchStart(PaceStretch* stretch)
{
    if (stretch)
        *stretch = PaceStretch{};
}

namespace {

// sin(x) / x by its series, on 0 to pi / 2: the same on every machine.
double paceSinc(double x)
{
    const double x2 = x * x;
    return 1.0 - x2 / 6.0 * (1.0 - x2 / 20.0 * (1.0 - x2 / 42.0 * (1.0 - x2 / 72.0 * (1.0 - x2 / 110.0))));
}

// The least turn (rad) a path of length 1 with its ends `ratio` apart
// takes, at most pi (a path turned back on itself can end anywhere near).
double paceLeastTurn(double ratio)
{
    constexpr double kHalfPi = 1.5707963267948966;
    if (!(ratio < 1.0))
        return 0.0;
    if (ratio <= paceSinc(kHalfPi))
        return 2.0 * kHalfPi;
    // Newton's steps on the series, kept inside the bracket (sin(x) / x
    // falls all the way): a few suffice where halving took thirty, and
    // every state weighs some thirty stretches.
    double low = 0.0, high = kHalfPi, x = std::min(std::sqrt(6.0 * (1.0 - ratio)), kHalfPi);
    for (int i = 0; i < 30; ++i) {
        const double error = paceSinc(x) - ratio;
        if (std::fabs(error) < 1e-15)
            return 2.0 * x;
        (error > 0.0 ? low : high) = x;
        const double x2 = x * x;
        const double slope = -x / 3.0 * (1.0 - x2 / 10.0 * (1.0 - x2 / 28.0 * (1.0 - x2 / 54.0 * (1.0 - x2 / 88.0))));
        double next = slope < 0.0 ? x - error / slope : (low + high) / 2.0;
        if (!(next > low && next < high))
            next = (low + high) / 2.0;
        if (std::fabs(next - x) < 1e-12 || high - low < 1e-12)
            return 2.0 * next;
        x = next;
    }
    return 2.0 * x;
}

// The mean pull between three places by the judge's clock (their second
// divided difference: the change of the mean velocity from the first leg
// to the second over half the whole time), less what the air could give,
// against the tyres' grip and a slope's gravity; 0 where a leg is shorter
// than a silence's chord, whose time says too little of its speed.
double paceMeanPull(const PaceCar& car, const PaceStretchPlace& a, const PaceStretchPlace& b, const PaceStretchPlace& c)
{
    const double first = b.time[0] - a.time[0], second = c.time[0] - b.time[0];
    if (!(first >= PACE_STRETCH_CHORD) || !(second >= PACE_STRETCH_CHORD))
        return 0.0;
    const double scale = 2.0 / (first + second);
    const double ax = scale * ((c.x - b.x) / second - (b.x - a.x) / first);
    const double az = scale * ((c.z - b.z) / second - (b.z - a.z) / first);
    const double run1 = paceLength(b.x - a.x, b.z - a.z), run2 = paceLength(c.x - b.x, c.z - b.z);
    const double slope =
        std::max(run1 > 0.5 ? std::fabs(b.y - a.y) / run1 : 0.0, run2 > 0.5 ? std::fabs(c.y - b.y) / run2 : 0.0);
    const double grip = std::max(car.lateral, car.braking) + kPaceGravity * slope / std::sqrt(1.0 + slope * slope);
    // The air slows the car besides its tyres: its drag at the faster leg's
    // speed, which at its top speed takes all its drive.
    const double fast = std::max(run1 / first, run2 / second) / car.topSpeed;
    const double drag = std::min(car.lateral, car.power / car.topSpeed * fast * fast);
    return std::max(paceLength(ax, az) - drag, 0.0) / grip;
}

// Where another car's states had it at a time by the judge's clock: between
// the two states either side (no further apart than a silence's chord), or
// on from its last as its last chord went, for as long as its next state
// may take to come. False where its states do not say.
constexpr double kPacePairAhead = 0.1; // s
bool paceOtherAt(const PaceStretch& other, double time, double* x, double* z)
{
    const auto at = [&](uint32_t back) -> const PaceStretchPlace& {
        return other.places[(other.placeNext + PACE_STRETCH_PLACES - 1 - back) % PACE_STRETCH_PLACES];
    };
    if (other.placeCount < 2)
        return false;
    const auto between = [&](const PaceStretchPlace& a, const PaceStretchPlace& b) {
        const double dt = b.time[0] - a.time[0];
        if (!(dt > 1e-6) || !(dt <= PACE_STRETCH_CHORD))
            return false;
        const double part = (time - a.time[0]) / dt;
        *x = a.x + part * (b.x - a.x);
        *z = a.z + part * (b.z - a.z);
        return true;
    };
    if (time >= at(0).time[0])
        return time - at(0).time[0] <= kPacePairAhead && between(at(1), at(0));
    // The newest state not after the time, by halving back through the ring.
    uint32_t low = 0, high = other.placeCount - 1; // at(low) is after it; at(high) must not be
    if (at(high).time[0] > time)
        return false;
    while (high - low > 1) {
        const uint32_t mid = (low + high) / 2;
        (at(mid).time[0] > time ? low : high) = mid;
    }
    return between(at(high), at(high - 1));
}

// Since when (s by the judge's clock) another car's states show nothing but
// this car (`self`) that could have pushed it to `side`: no wall there, no
// third car, no flight. Infinite where its newest state shows such a thing.
double paceOtherFreeSince(const PaceStretch& other, uint32_t self, uint32_t side)
{
    double since = -INFINITY;
    for (uint32_t back = 0; back < other.placeCount; ++back) {
        const PaceStretchPlace& q =
            other.places[(other.placeNext + PACE_STRETCH_PLACES - 1 - back) % PACE_STRETCH_PLACES];
        if ((q.wallPush & side) || q.air || (q.cars & ~(1u << self)))
            return back == 0 ? INFINITY : since;
        since = q.time[0];
    }
    return -INFINITY;
}

} // namespace

double pace_StretchPlace(PaceStretch* stretch, const PaceCar& car, const PaceStretchState& state, double* span,
                         const PaceStretch* const* others, uint32_t otherCount, uint32_t self)
{
    if (!stretch || !pace_CarUsable(car))
        return -1.0;
    const double x = state.x, z = state.z;
    const double* time = state.time;
    const auto at = [&](uint32_t back) -> PaceStretchPlace& {
        return stretch->places[(stretch->placeNext + PACE_STRETCH_PLACES - 1 - back) % PACE_STRETCH_PLACES];
    };
    double along = 0.0;
    if (stretch->placeCount) {
        const PaceStretchPlace& last = at(0);
        if (!(time[0] >= last.time[0] + PACE_TURN_STEP) || !(time[1] >= last.time[1]))
            return -1.0;
        along = last.along + paceLength(x - last.x, z - last.z);
    }
    PaceStretchPlace& kept =
        paceKeepPlace(stretch->places, stretch->placeNext, stretch->placeCount, x, z, time, state.push);
    kept.y = state.y;
    kept.along = along;
    kept.air = state.air;
    kept.wallPush = state.wallPush;
    kept.cars = state.cars;
    // Since when each other car beside this one was free of any other push,
    // found once a state for those that ask.
    double freeSince[2][32];
    uint32_t freeKnown[2] = {};
    // Back from the new place: the least speed of the short chords by each
    // clock, and whether anything pushed the car, over the stretch so far.
    double slowest[PACE_TURN_CLOCKS] = {INFINITY, INFINITY};
    // The chords the least speed is taken over, by each clock: back to
    // `front` from the one being added, PACE_STRETCH_PACE s of them at
    // least (a kink between two states cuts one chord short, not a run).
    double runLength[PACE_TURN_CLOCKS] = {}, runTime[PACE_TURN_CLOCKS] = {};
    uint32_t front[PACE_TURN_CLOCKS] = {1, 1};
    double demand = -1.0, lastWeighed = INFINITY;
    uint32_t pushed = 0, walled = 0, cars = 0;
    bool thrown = false;
    uint32_t middle = 0; // back to the place nearest the stretch's middle
    // The way the path heads into the new place, which the stretch's turn
    // has to one side of its chord.
    const double endX = x - (stretch->placeCount > 1 ? at(1).x : x), endZ = z - (stretch->placeCount > 1 ? at(1).z : z);
    for (uint32_t back = 1; back < stretch->placeCount; ++back) {
        const PaceStretchPlace& start = at(back);
        const PaceStretchPlace& next = at(back - 1);
        pushed |= start.push | next.push;
        walled |= start.wallPush | next.wallPush;
        cars |= start.cars | next.cars;
        thrown = thrown || start.air || next.air;
        const double taken = time[0] - start.time[0];
        if (taken > PACE_STRETCH_LONGEST)
            break;
        const double chord = next.along - start.along;
        for (uint32_t c = 0; c < PACE_TURN_CLOCKS; ++c) {
            const double dt = next.time[c] - start.time[c];
            if (!(dt <= PACE_STRETCH_CHORD)) {
                runLength[c] = runTime[c] = 0.0;
                front[c] = back + 1;
                continue;
            }
            runLength[c] += chord;
            runTime[c] += dt;
            // Drop the newest chords while the rest still spans the time.
            while (front[c] < back) {
                const PaceStretchPlace& a = at(front[c]);
                const PaceStretchPlace& b = at(front[c] - 1);
                const double t = b.time[c] - a.time[c];
                if (runTime[c] - t < PACE_STRETCH_PACE)
                    break;
                runLength[c] -= b.along - a.along;
                runTime[c] -= t;
                front[c] += 1;
            }
            if (runTime[c] >= PACE_STRETCH_PACE)
                slowest[c] = std::min(slowest[c], runLength[c] / runTime[c]);
        }
        if (taken < PACE_STRETCH_SHORTEST || lastWeighed - start.time[0] < PACE_STRETCH_EVERY)
            continue;
        lastWeighed = start.time[0];
        const double length = along - start.along;
        if (!(length > PACE_TURN_SECANT))
            continue;
        // A turn from x towards z is a pull across below 0 (PacePull's
        // sides): a push to that side could have made it.
        const double turning = (x - start.x) * endZ - (z - start.z) * endX;
        const uint32_t side = turning > 0.0 ? PACE_PUSH_MINUS : PACE_PUSH_PLUS;
        const double turn = paceLeastTurn(paceLength(x - start.x, z - start.z) / length);
        double speed = 0.0;
        for (uint32_t c = 0; c < PACE_TURN_CLOCKS; ++c) {
            const double whole = time[c] - start.time[c];
            const double claimed = std::isfinite(slowest[c]) ? slowest[c] : whole > 1e-3 ? length / whole : 0.0;
            speed = std::max(speed, claimed);
        }
        double asked = turn / length * speed * speed / car.lateral;
        // The place nearest the stretch's middle by the judge's clock.
        const auto middleOf = [&]() {
            const double half = (time[0] + start.time[0]) / 2.0;
            while (middle + 1 < back && at(middle + 1).time[0] >= half)
                ++middle;
            uint32_t m = middle;
            if (m + 1 < back && half - at(m + 1).time[0] < at(m).time[0] - half)
                ++m;
            return m;
        };
        if (pushed & side) {
            if (thrown)
                continue;
            // At the stretch's own pace, the slower clock's: the speeds of
            // single chords across a silence or in a burst say little, and
            // the rub goes with the square of the speed.
            double pace = INFINITY;
            for (uint32_t c = 0; c < PACE_TURN_CLOCKS; ++c) {
                const double whole = time[c] - start.time[c];
                pace = std::min(pace, whole > 1e-3 ? length / whole : INFINITY);
            }
            if (!std::isfinite(pace))
                continue;
            PacePull ride;
            ride.speed = pace;
            ride.across = (side == PACE_PUSH_MINUS ? -1.0 : 1.0) * turn / length * pace * pace;
            ride.push = pushed;
            asked = pace_Demand(car, ride);
            // Pushed by other cars alone: each pair's middle on the tyres.
            const uint32_t m = middleOf();
            if (!(walled & side) && others && m > 0)
                for (uint32_t g = 0; g < otherCount && g < 32; ++g) {
                    if (!(cars & (1u << g)) || g == self || !others[g])
                        continue;
                    const uint32_t way = side == PACE_PUSH_PLUS ? 0 : 1;
                    if (!(freeKnown[way] & (1u << g))) {
                        freeSince[way][g] = paceOtherFreeSince(*others[g], self, side);
                        freeKnown[way] |= 1u << g;
                    }
                    if (!(freeSince[way][g] <= start.time[0]))
                        continue;
                    const PaceStretchPlace* own[3] = {&start, &at(m), &kept};
                    PaceStretchPlace pair[3];
                    bool covered = true;
                    for (int i = 0; i < 3 && covered; ++i) {
                        double ox = 0.0, oz = 0.0;
                        covered = paceOtherAt(*others[g], own[i]->time[0], &ox, &oz);
                        pair[i] = *own[i];
                        pair[i].x = (own[i]->x + ox) / 2.0;
                        pair[i].z = (own[i]->z + oz) / 2.0;
                    }
                    if (covered)
                        asked = std::max(asked, paceMeanPull(car, pair[0], pair[1], pair[2]));
                }
        }
        if (!(pushed & side) && !thrown) {
            const uint32_t m = middleOf();
            if (m > 0)
                asked = std::max(asked, paceMeanPull(car, start, at(m), kept));
        }
        if (asked > demand) {
            demand = asked;
            if (span)
                *span = taken;
        }
    }
    return demand;
}

uint32_t pace_SilencePush(const WCOL_MAP* map, const PaceStretch& stretch, double x, double y, double z, double time,
                          int32_t* segment)
{
    if (!map || stretch.placeCount < 2)
        return 0;
    const PaceStretchPlace& b = stretch.places[(stretch.placeNext + PACE_STRETCH_PLACES - 1) % PACE_STRETCH_PLACES];
    const PaceStretchPlace& a = stretch.places[(stretch.placeNext + PACE_STRETCH_PLACES - 2) % PACE_STRETCH_PLACES];
    // Only a heading the car was seen to keep (a short chord into the
    // silence) says which way it left: states all far apart say nothing
    // of where the car went between, and no wall is owed to them.
    if (!(time - b.time[0] > PACE_STRETCH_CHORD) || !(b.time[0] - a.time[0] <= PACE_STRETCH_CHORD))
        return 0;
    const double inX = b.x - a.x, inZ = b.z - a.z, chordX = x - b.x, chordZ = z - b.z;
    const double chord = paceLength(chordX, chordZ);
    if (!(paceLength(inX, inZ) > 1e-6) || !(chord > 1e-6))
        return 0;
    // Half the arc's turn: from the heading into the silence to the chord.
    const double half =
        std::fabs(double(sim_Atan2(float(inX * chordZ - inZ * chordX), float(inX * chordX + inZ * chordZ))));
    const double bulge = chord / 2.0 * std::tan(std::min(half, 1.5) / 2.0);
    // Outward: away from the side the chord turned to. A pull across above
    // 0 points to (chordZ, -chordX); a turn from x towards z is below 0.
    const double turning = inX * chordZ - inZ * chordX;
    const double sideX = chordZ / chord, sideZ = -chordX / chord;
    const double out = turning > 0.0 ? 1.0 : -1.0;
    const double midX = (b.x + x) / 2.0 + out * sideX * bulge, midZ = (b.z + z) / 2.0 + out * sideZ * bulge;
    const uint32_t side = turning > 0.0 ? PACE_PUSH_MINUS : PACE_PUSH_PLUS;
    // An arc whose middle lies beyond the wall was bent by it: the car rode it.
    if (pace_InsideWall(map, midX, y, midZ, segment))
        return side;
    return pace_WallPush(map, midX, y, midZ, chordX, chordZ, segment) & side;
}
