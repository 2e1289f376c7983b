// What the game's flight watch (VRAX2_FLIGHT_WATCH) wrote of a live race:
// the cars' flights over the road, their finishes, and once a second the
// race order as the frame showed it, with the HUD's "Pos" of the shown car.
// And the check of those orders against the road: each car followed along
// the lap from second to second.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct WatchFlight {
    uint32_t car, step, steps;
    float top;
};

// One place of an order line.
struct WatchPlace {
    uint32_t car, lap, finished;
    double distance; // m along its line
    uint32_t pit;    // 1: on the pit lane's line
};

// The race order as a frame showed it, or as a race step left it in which a
// car crossed the lap line (`crossing`: no HUD of its own).
struct WatchOrder {
    bool crossing;
    uint32_t step;
    int32_t shown;   // the car the HUD shows, -1 none
    std::string pos; // the HUD's "Pos"
    double length;   // m, the main line's
    uint32_t reversed;
    std::vector<WatchPlace> places;
};

// The live race: the watch's first block of lines (the replay's follow).
struct RaceWatch {
    bool raced = false;
    std::vector<WatchFlight> flights;
    std::vector<WatchOrder> orders;
    uint32_t finished = 0;    // cars
    uint32_t firstFinish = 0; // race step of the winner's finish
};

RaceWatch watch_Read(const std::filesystem::path& file);

// The orders held to the road. Where each car lies along the lap the way the
// race runs is followed from second to second (no car drives half a lap in
// one), from where the first order line saw it against that line's leader,
// so the lap's seam and the start line do not matter: the distances of two
// cars compare as the road has them. Each place's car is ranked against
// every car behind it while both are on lap `fromLap` or later, neither has
// finished (a finished car keeps its place as it slows) and neither went
// down the pit lane; a car lying more than `slack` m ahead of one placed
// before it is an inversion. The shown car's place (unfinished) is held to
// the HUD's "Pos" of `cars` cars. The orders of the steps a car crossed the
// lap line are ranked alike, pair by pair.
struct WatchOrderCheck {
    uint32_t compared = 0;  // pairs
    uint32_t crossings = 0; // order lines of a step a car crossed the lap line
    uint32_t shownChecked = 0;
    uint32_t inversions = 0;
    std::string inverted, hudWrong; // the first ten of each, one a line
};

WatchOrderCheck watch_CheckOrders(const std::vector<WatchOrder>& orders, uint32_t cars, uint32_t fromLap, double slack);
