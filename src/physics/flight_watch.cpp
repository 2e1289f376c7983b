#include "physics/flight_watch.h"

#include "physics/car.h"
#include "physics/car_update.h"
#include "physics/physics.h"

#include <algorithm>

namespace {

struct CarWatch {
    float ground;   // the road's height under the car when its wheels last found it
    bool known;     // a wheel has found the road
    uint32_t steps; // race steps over the watch height so far
    float top;
    bool finished;
};

struct Watch {
    PHY_WATCH_LISTENER listener = nullptr;
    bool racing = false;
    uint32_t step = 0;
    CarWatch cars[PHY_MAX_CARS] = {};
};
Watch s_watch;

void tell(uint32_t kind, uint32_t car, uint32_t steps = 0, float height = 0.0f)
{
    s_watch.listener(PHY_WATCH_EVENT{kind, car, s_watch.step, steps, height});
}

// The lowest of the body's points, world height.
float lowestPoint(const PHY_CAR& car)
{
    const PHY_DYNAMICS& d = car.dyn;
    const TMAT3& m = *d.bodyTransform;
    float lowest = m.position.y;
    for (uint32_t i = 0; i < std::min(d.bodyPointCount, uint32_t(PHY_BODY_POINTS)); ++i) {
        const float* b = d.bodyPoint[i];
        lowest = std::min(lowest, m.position.y + b[0] * m.xAxis.y + b[1] * m.yAxis.y + b[2] * m.zAxis.y);
    }
    return lowest;
}

// The road's height under the wheels that found it, their mean; false when none did.
bool roadUnder(const PHY_CAR& car, float* height)
{
    const TMAT3& m = *car.dyn.bodyTransform;
    float sum = 0.0f;
    uint32_t found = 0;
    for (const PHY_WHEEL& w : car.wheel) {
        if (w.surface < 0)
            continue;
        // The ground query's point lies a travel under the wheel's mount; the
        // road is its distance above it, along the body's up axis.
        const float start = m.position.y + w.mount[0] * m.xAxis.y + w.mount[1] * m.yAxis.y +
                            w.mount[2] * m.zAxis.y - m.yAxis.y * w.tyreValue;
        sum += start + m.yAxis.y * w.groundDistance;
        ++found;
    }
    if (!found)
        return false;
    *height = sum / float(found);
    return true;
}

void endFlight(uint32_t i)
{
    CarWatch& c = s_watch.cars[i];
    if (c.steps)
        tell(PHY_WATCH_FLIGHT, i, c.steps, c.top);
    c.steps = 0;
    c.top = 0.0f;
}

} // namespace

void phy_SetWatchListener(PHY_WATCH_LISTENER listener) { s_watch = Watch{listener}; }

void phy_WatchStep(uint32_t mode)
{
    if (!s_watch.listener)
        return;
    const PHY_RACE& race = phy_GetRace();
    const uint32_t count = race.cars ? std::min(race.carCount, uint32_t(PHY_MAX_CARS)) : 0;
    if (mode != PHY_MODE_RACE) {
        if (s_watch.racing)
            for (uint32_t i = 0; i < count; ++i)
                endFlight(i);
        s_watch.racing = false;
        return;
    }
    if (!s_watch.racing) {
        s_watch.racing = true;
        s_watch.step = 0;
        for (CarWatch& c : s_watch.cars)
            c = CarWatch{};
        tell(PHY_WATCH_RACE, 0);
    }
    ++s_watch.step;
    for (uint32_t i = 0; i < count; ++i) {
        const PHY_CAR& car = race.cars[i];
        CarWatch& c = s_watch.cars[i];
        if (!car.dyn.bodyTransform)
            continue;
        float road = 0.0f;
        if (roadUnder(car, &road)) {
            c.ground = road;
            c.known = true;
        }
        const float height = c.known ? lowestPoint(car) - c.ground : 0.0f;
        if (height > PHY_WATCH_HEIGHT) {
            ++c.steps;
            c.top = std::max(c.top, height);
        } else {
            endFlight(i);
        }
        if (!c.finished && race.lapCount && car.lapsCompleted >= race.lapCount) {
            c.finished = true;
            tell(PHY_WATCH_FINISH, i);
        }
    }
}
