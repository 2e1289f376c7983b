// A watch on a race for cars that leave the ground: the highest the body's
// lowest point rose over the road and for how long, and when each car
// finished. It reads the cars after each race step and changes nothing, so
// a race watched runs as one not watched; a listener (a test's hook) hears
// what it saw.
#pragma once
#include <cstdint>

enum : uint32_t {
    PHY_WATCH_RACE = 0,   // a race (or a replay of one) has begun its race steps
    PHY_WATCH_FLIGHT = 1, // a car came back under PHY_WATCH_HEIGHT, or the race ended with it over
    PHY_WATCH_FINISH = 2, // a car finished its last lap
};
constexpr float PHY_WATCH_HEIGHT = 1.0f; // m of the body's lowest point over the road

struct PHY_WATCH_EVENT {
    uint32_t kind;
    uint32_t car;   // grid place
    uint32_t step;  // race steps since the race's first, when it happened
    uint32_t steps; // a flight's race steps over PHY_WATCH_HEIGHT
    float height;   // a flight's top, m over the road
};
using PHY_WATCH_LISTENER = void (*)(const PHY_WATCH_EVENT& event);

// Null stops the watch.
void phy_SetWatchListener(PHY_WATCH_LISTENER listener);
// After each step of every car (the car update calls it).
void phy_WatchStep(uint32_t mode);
