// The car's rigid body for one fixed step: ground rays under the wheels,
// suspension, load split, the four tyres, rolling resistance, anti-roll,
// contact of the body with the world, and the integration.
#pragma once
#include "physics/car.h"

#include <cstdint>

enum : uint32_t {
    PHY_CONTACT_TOUCH = 0x01,
    PHY_CONTACT_POINT_BITS = 0x3E, // bits 1..5: which body-point pairs are watched
    PHY_CONTACT_FRONT = 0x40,      // more of the first four points than of the last four touch
    PHY_CONTACT_WALL = 0x80,
    PHY_CONTACT_SCRAPE = 0x100,
    PHY_CONTACT_QUIET = 0x200,     // posts no new scrape sound
    PHY_CONTACT_NEW_SOUND = 0x400, // a scrape sound was posted in this step; cleared with the flags word
    PHY_SURFACE_SCRAPE = 35,
    PHY_SURFACE_WALL = 24, // 24..31
};

// One step of dt seconds. query 1 casts fresh rays, 0 reuses the last
// answers. A step of dt <= 0 changes nothing.
void phy_CarDynamicsStep(PHY_CAR* car, uint32_t query, float dt, uint32_t mode);
// The body's slip angle of the last step, its arc tangent taken here where
// the step left it untaken (the same bits either way).
float phy_BodySlipAngle(const PHY_DYNAMICS& d);
// The body's three axes from its unit orientation quaternion (q0 the scalar).
void phy_AxesFromOrientation(TMAT3* m, const float q[4]);
void phy_WheelGroundQuery(PHY_CAR* car, uint32_t query, uint32_t mode);
// The body's collision points against the map, setting the contact block:
// the first eight when all wheels are down, else all. follow 1 first finds
// each point's sector afresh when it is not near the one it last used.
void phy_BodyPointsQuery(PHY_CAR* car, uint32_t query, bool allGround, uint32_t follow);
// Wheels touching the ground, 0..4.
uint32_t phy_SuspensionStep(PHY_CAR* car, float dt);
void phy_WheelLoads(PHY_CAR* car, uint32_t touching);
// m added to a wheel's ground distance: the surface's offset plus kerb ripple.
float phy_SurfaceRipple(const PHY_CAR* car, uint32_t wheel, const float position[3]);
// The body against the world; 1 when it touched in this step.
uint32_t phy_TyreForces(PHY_CAR* car, float dt, uint32_t touching);

// The wheels' contact points and directions in the world's axes, from what
// the last step's wheel loop left in the body's: once a frame, for the
// effects, not in every step.
void phy_WheelContactUpdate(PHY_CAR* car);

// The contact values of the car's sound block. Begin, at the start of a
// body step, clears what the sound layers have acknowledged; the posts keep
// the latest scrape and the strongest knock until the sound reads them.
void phy_ContactSoundBegin(PHY_CAR* car);
void phy_ContactSoundFriction(PHY_CAR* car, float level, uint32_t material, const float point[3]);
void phy_ContactSoundImpulse(PHY_CAR* car, float impulse, uint32_t type, uint32_t material, const float point[3]);
