#include "server/pace.h"

#include "physics/car_class.h"

#include <algorithm>
#include <cmath>

namespace {

// How far either side of a point the line's turning is measured: a bend is
// judged over some 20 m of road, not by the kinks between two nodes.
constexpr uint32_t kPaceBendWindow = 10; // samples of PACE_STEP m
constexpr double kPaceSlowest = 1.0;     // m/s: where power runs out of meaning

bool paceFigure(double v) { return std::isfinite(v) && v > 0.0; }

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

bool pace_Profile(const WCOL_MAP* map, const PaceCar& car, bool reverse, double spread, PaceProfile* out)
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
    std::vector<double> nodeBend(n), nodeAlong(n + 1);
    for (uint32_t i = 0; i < n; ++i) {
        const WCOL_SEGMENT& a = map->segments[(i + n - 1) % n];
        const WCOL_SEGMENT& b = map->segments[i];
        const WCOL_SEGMENT& c = map->segments[(i + 1) % n];
        const double ax = double(b.origin[0]) - a.origin[0], az = double(b.origin[2]) - a.origin[2];
        const double bx = double(c.origin[0]) - b.origin[0], bz = double(c.origin[2]) - b.origin[2];
        const double la = std::hypot(ax, az), lb = std::hypot(bx, bz);
        const double turn = std::fabs(std::atan2(ax * bz - az * bx, ax * bx + az * bz));
        nodeBend[i] = la + lb > 0.0 ? turn / ((la + lb) / 2.0) : 0.0;
        nodeAlong[i] = map->segments[i].distance;
    }
    nodeAlong[n] = total;
    std::vector<double> curvature(count);
    for (uint32_t k = 0; k < count; ++k) {
        double along = double(k) * PACE_STEP;
        along = reverse ? std::fmod(total - along, total) : along;
        const uint32_t i =
            uint32_t(std::upper_bound(nodeAlong.begin(), nodeAlong.begin() + n, along) - nodeAlong.begin()) - 1;
        const double span = nodeAlong[i + 1] - nodeAlong[i];
        const double t = span > 0.0 ? std::clamp((along - nodeAlong[i]) / span, 0.0, 1.0) : 0.0;
        curvature[k] = nodeBend[i] + t * (nodeBend[(i + 1) % n] - nodeBend[i]);
    }
    std::vector<double> bend(count);
    for (uint32_t k = 0; k < count; ++k) {
        double sum = 0.0;
        for (uint32_t j = 0; j <= 2 * kPaceBendWindow; ++j)
            sum += curvature[(k + count + j - kPaceBendWindow) % count];
        const double mean = sum / double(2 * kPaceBendWindow + 1);
        const double radius = mean > 1e-9 ? 1.0 / mean + spread : INFINITY;
        bend[k] = std::min(car.topSpeed, std::sqrt(car.lateral * radius));
    }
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
