#include "physics/car_sample.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

namespace {

// x to the car's right, y up, z forward; the body runs from -2.0 to 2.0 in z.
const float kMounts[PHY_WHEELS][3] = {
    {-0.78f, 0.0f, 1.3f}, {0.78f, 0.0f, 1.3f}, {0.78f, 0.0f, -1.2f}, {-0.78f, 0.0f, -1.2f}};
const float kBodyPoints[PHY_BODY_POINTS][3] = {
    {-0.85f, -0.1f, 2.0f}, {0.85f, -0.1f, 2.0f}, {0.85f, -0.1f, -2.0f}, {-0.85f, -0.1f, -2.0f},
    {-0.85f, 0.9f, 1.8f},  {0.85f, 0.9f, 1.8f},  {0.85f, 0.9f, -1.8f},  {-0.85f, 0.9f, -1.8f},
    {-0.85f, 0.4f, 0.0f},  {0.85f, 0.4f, 0.0f},  {0.0f, 0.4f, 2.0f},    {0.0f, 0.4f, -2.0f},
};
// Outward normal and distance: a point p is inside when n . p + d <= 0 for all ten.
const float kHull[PHY_HULL_PLANES][4] = {
    {1.0f, 0.0f, 0.0f, -0.9f},
    {-1.0f, 0.0f, 0.0f, -0.9f},
    {0.0f, 1.0f, 0.0f, -1.0f},
    {0.0f, -1.0f, 0.0f, -0.2f},
    {0.0f, 0.0f, 1.0f, -2.1f},
    {0.0f, 0.0f, -1.0f, -2.1f},
    {0.7071068f, 0.0f, 0.7071068f, -2.2f},
    {-0.7071068f, 0.0f, 0.7071068f, -2.2f},
    {0.7071068f, 0.0f, -0.7071068f, -2.2f},
    {-0.7071068f, 0.0f, -0.7071068f, -2.2f},
};
// The shadow's outline round the body's foot, chamfered at the corners, and
// the box the body fills (the ground's light is read across it).
const float kOutline[][3] = {
    {-0.6f, 0.0f, 2.05f},  {0.6f, 0.0f, 2.05f},  {0.9f, 0.0f, 1.7f},  {0.9f, 0.0f, -1.7f},
    {0.6f, 0.0f, -2.05f}, {-0.6f, 0.0f, -2.05f}, {-0.9f, 0.0f, -1.7f}, {-0.9f, 0.0f, 1.7f},
};
const float kBox[6] = {-0.9f, -0.2f, -2.1f, 0.9f, 1.0f, 2.1f};
const float kRatios[1 + PHY_GEARS] = {3.2f, 3.2f, 2.3f, 1.7f, 1.3f, 1.05f, 0.88f};

void put(PhyWord* w, uint32_t first, const float* values, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        w[first + i].f = values[i];
}

} // namespace

CarDataRecord cardata_SampleCar(uint32_t id)
{
    CarDataRecord car = {};
    PhyWord* w = car.word;
    w[CARDATA_GEAR_COUNT].u = PHY_GEARS;
    w[CARDATA_DRIVE_TYPE].u = id % 3;
    w[CARDATA_TURBO].f = 0.0f;
    w[CARDATA_BOOST].f = 1.0f;
    w[CARDATA_MODEL].u = 1; // "Car01A.PDO"
    w[CARDATA_TYRE_MODEL].u = 1;
    w[CARDATA_MASS].f = 1000.0f;
    // The power constant (about 4.5) times this word is the engine torque
    // at the top of the curve, in N m, handed to the wheels without the
    // gearbox's ratio. The wheels' rolling drag grows with their spin, so a
    // 1000 kg car needs about 250 to pull to its rev limit in sixth, some
    // 186 km/h, and reach 100 km/h in under seven seconds.
    w[CARDATA_POWER].f = 250.0f;
    w[CARDATA_ENGINE_VALUE].f = 6500.0f;
    put(w, CARDATA_RATIO_REVERSE, kRatios, 1 + PHY_GEARS);
    w[CARDATA_TYRE_FRONT].f = w[CARDATA_TYRE_FRONT + 1].f = 0.25f;
    for (uint32_t i = 0; i < PHY_WHEELS; ++i)
        put(w, CARDATA_MOUNTS + i * 3, kMounts[i], 3);
    const float inertia[3] = {0.4f, 0.8f, 0.3f};
    put(w, CARDATA_INERTIA, inertia, 3);
    for (uint32_t i = 0; i < PHY_BODY_POINTS; ++i)
        put(w, CARDATA_BODY_POINTS + i * 3, kBodyPoints[i], 3);
    for (uint32_t i = 0; i < PHY_HULL_PLANES; ++i)
        put(w, CARDATA_HULL_PLANES + i * 4, kHull[i], 4);
    // Lights and effects: A and B front and rear centre; lamp i from C to D
    // (0 and 1 the headlights, 2 and 3 the rear lights), each a few
    // centimetres across so that it glows as a round spot: a lamp's glow is
    // drawn several times its length, and one running the car's length
    // washed over the screen. F the exhausts and side mirrors, E the lamps'
    // directions.
    const float ab[6] = {0.0f, 0.5f, 2.0f, 0.0f, 0.5f, -2.0f};
    put(w, CARDATA_POINT_A, ab, 6);
    for (uint32_t i = 0; i < 4; ++i) {
        const float side = (i & 1) ? 0.6f : -0.6f;
        const float high = (i & 2) ? 0.6f : 0.4f;
        const float end = (i & 2) ? -2.0f : 2.0f;
        const float c[3] = {side, high, end};
        const float d[3] = {side * 0.95f, high, end};
        const float e[3] = {0.0f, 0.0f, (i & 2) ? -1.0f : 1.0f};
        const float f[3] = {side * 0.5f, 0.1f + 0.7f * float(i >> 1), -2.05f + 3.2f * float(i >> 1)};
        put(w, CARDATA_POINTS_C + i * 3, c, 3);
        put(w, CARDATA_POINTS_D + i * 3, d, 3);
        put(w, CARDATA_DIRECTIONS_E + i * 3, e, 3);
        put(w, CARDATA_POINTS_F + i * 3, f, 3);
    }
    w[CARDATA_RATIO_295].f = 1.0f;
    w[CARDATA_RATIO_296].f = -2.0f;
    const float suspension[4] = {40000.0f, 40000.0f, 3000.0f, 3000.0f};
    put(w, CARDATA_SUSPENSION, suspension, 4);
    w[CARDATA_WORD_301].f = 1.0f;
    w[CARDATA_WORD_302].f = 1.0f;
    put(w, CARDATA_BOX_MIN, kBox, 6);
    w[CARDATA_OUTLINE_COUNT].u = uint32_t(std::size(kOutline));
    for (uint32_t i = 0; i < std::size(kOutline); ++i)
        put(w, CARDATA_OUTLINE + i * 3, kOutline[i], 3);
    return car;
}

std::vector<uint8_t> cardata_SampleTable()
{
    std::vector<CarDataRecord> cars(CARDATA_SAMPLE_COUNT);
    for (uint32_t i = 0; i < CARDATA_SAMPLE_COUNT; ++i)
        cars[i] = cardata_SampleCar(i);
    return cardata_WriteTable(cars.data(), CARDATA_SAMPLE_COUNT);
}

std::vector<uint8_t> driver_SampleTable()
{
    DriverEntry drivers[DRIVER_SAMPLE_COUNT] = {};
    for (uint32_t i = 0; i < DRIVER_SAMPLE_COUNT; ++i) {
        std::snprintf(drivers[i].name, sizeof drivers[i].name, "Driver %02u", i + 1);
        // 40..94: the season spreads need at most 105.
        const uint32_t rank = i % 19;
        drivers[i].speed = uint8_t(40 + rank * 3);
        drivers[i].aggression = uint8_t(100 + rank * 7);
    }
    return driver_WriteTable(drivers, DRIVER_SAMPLE_COUNT);
}

uint32_t cardata_OverrideWords(CarDataRecord* cars, uint32_t count, const char* list)
{
    if (!cars || !list)
        return 0;
    const std::string text = list;
    uint32_t applied = 0;
    for (size_t at = 0; at < text.size();) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos)
            comma = text.size();
        const std::string item = text.substr(at, comma - at);
        at = comma + 1;
        const size_t eq = item.find('=');
        const long index = std::strtol(item.c_str(), nullptr, 10);
        if (eq == std::string::npos || index < 0 || index >= long(CAR_DATA_WORDS))
            continue;
        const float value = std::strtof(item.c_str() + eq + 1, nullptr);
        for (uint32_t c = 0; c < count; ++c)
            cars[c].word[index].f = value;
        ++applied;
    }
    return applied;
}
