// The fastest a car can go round a track, as a point mass: the speed each
// bend allows its tyres across the path, then passes along the line limited
// by what pushes it (its tyres and its power) and back against it by what
// slows it (its brakes on its tyres). No car driven by anyone goes round
// faster, so the server holds each car's sectors to these times.
#pragma once
#include "physics/car.h"
#include "scene/world_collision.h"

#include <cstdint>
#include <vector>

// A car as a point mass; every figure a most, never a typical value.
struct PaceCar {
    double lateral = 0.0;  // m/s^2 its tyres hold across the path
    double traction = 0.0; // m/s^2 they push it along
    double braking = 0.0;  // m/s^2 they slow it
    double power = 0.0;    // W/kg: its drive force times its speed, per kg
    double topSpeed = 0.0; // m/s
};

// The car's speed along a closed line, sampled every PACE_STEP m from the
// line's start in the way it is driven.
constexpr double PACE_STEP = 1.0; // m

struct PaceProfile {
    double length = 0.0;       // m, one lap of the line
    std::vector<double> speed; // m/s at k x PACE_STEP
    std::vector<double> time;  // s from the start to k x PACE_STEP; one more entry for the whole lap
};

// A car model's figures from its data record: its grip the most any tyre
// holds on the grippiest road (PACE_GRIP), its drive from its engine's most
// torque at the wheels for its mass (the largest power constant any driver
// of its class gets, computer drivers' pace on top), its top speed at its
// longest gearing (phy_TopSpeed, on the track's gear table). False for data
// a race refuses.
constexpr double PACE_GRIP = 12.0;      // m/s^2, across the path and in braking
constexpr double PACE_DRIVE_ROOM = 1.5; // the engine's push beyond its torque: a slope, a shove
bool pace_CarOf(const CarDataRecord* data, uint32_t carModelId, const float trackGears[PHY_GEARS], PaceCar* out);
// Whether the figures make a car that can drive: each finite and above 0.
bool pace_CarUsable(const PaceCar& car);
// The profile round the map's centre line (closed), driven along the node
// order or against it (reverse). A bend's radius is taken `spread` m wider
// than the centre line's, the room a racing line has on the track's width.
// False for a map that is no closed line or a car that cannot drive.
bool pace_Profile(const WCOL_MAP* map, const PaceCar& car, bool reverse, double spread, PaceProfile* out);
// Seconds from `from` to `to` m along the line as it is driven (both taken
// round the lap; to before from goes on over the line).
double pace_Time(const PaceProfile& profile, double from, double to);
