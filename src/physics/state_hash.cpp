/*
 * Walks one list of car fields for two uses, so the hash and the non-finite check cover the same
 * state. phy_StateHash runs the cars through a single Fnv; phy_CarNonFinite runs one car through a
 * counter and adds some driver fields that the hash leaves out. The order of visits is part of the
 * hash: adding, removing or moving a field changes the results, and earlier hashes no longer
 * compare.
 */
#include "physics/state_hash.h"

#include "physics/body.h"

#include <cmath>
#include <cstring>

namespace {

struct Fnv {
    uint64_t h = 0xcbf29ce484222325ull;
    void bytes(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 0x100000001b3ull;
        }
    }
    void f(const float* v, size_t n = 1) { bytes(v, n * sizeof(float)); }
    void u(uint32_t v) { bytes(&v, sizeof v); }
    void i(int32_t v) { bytes(&v, sizeof v); }
};

// Fields go in one by one rather than as whole structures, which keeps padding and pointer values
// out of the hash; those can differ between runs whose state is equal.
template <typename Visitor> void visitCar(Visitor& h, const PHY_CAR& car)
{
    const PHY_DYNAMICS& d = car.dyn;
    h.f(&d.speedKmh), h.f(&d.engineRpm), h.f(&d.boost), h.f(d.steerAngle, 2), h.f(&d.throttle), h.f(&d.brake);
    h.u(d.gear), h.f(&d.powerFactor), h.f(&d.turboFactor), h.f(d.ratio, 1 + PHY_GEARS);
    h.u(d.controlFlags), h.u(d.wheelStates), h.u(d.shiftState), h.f(&d.shiftTimer), h.f(&d.throttleTime);
    h.f(&d.driveTimer), h.f(&d.distance), h.f(&d.tyreGrip);
    h.f(d.velocity, 3), h.f(d.bodyVelocity, 3), h.f(d.angularVelocity, 3), h.f(d.angularMomentum, 3);
    h.f(d.externalForce, 3), h.f(d.totalForce, 3), h.f(d.bodyForce, 3), h.f(d.torque, 3), h.f(d.orientation, 4);
    // The matrix is hashed by its contents, not its address; a car without one adds nothing here.
    if (const TMAT3* m = d.bodyTransform) {
        const GE_VECTOR* rows[4] = {&m->xAxis, &m->yAxis, &m->zAxis, &m->position};
        for (const GE_VECTOR* r : rows)
            h.f(&r->x), h.f(&r->y), h.f(&r->z);
    }
    const PHY_CONTACT& c = d.contact;
    h.u(c.flags), h.f(&c.timer), h.f(c.normal, 3), h.f(&c.penetration), h.f(c.point, 3), h.i(c.surface);
    const float slip = phy_BodySlipAngle(d);
    h.f(&c.bodyShare), h.f(d.loadMoment, 2), h.f(d.lastContactNormal, 3), h.f(&slip);
    for (const PHY_WHEEL& w : car.wheel) {
        h.f(&w.spin), h.f(&w.driveTorque), h.f(&w.brakeTorque), h.f(&w.load), h.f(&w.suspensionForce);
        h.f(w.steerOffset, 2), h.f(&w.slipTangent), h.f(&w.slipRatio), h.f(w.groundNormal, 3), h.i(w.surface);
        h.f(&w.compression), h.f(&w.compressionRate), h.f(&w.groundDistance);
    }
    h.f(&car.soundEngineRpm), h.f(&car.steeringLoad), h.f(&car.collisionForce), h.u(car.eventFlags);
    h.i(car.eventCode), h.f(&car.eventTimer), h.f(&car.jumpCountdown);
    // Lasting damage and the per-car update's own timers.
    h.u(car.faultFlags), h.u(car.gearboxFaults), h.f(car.steeringPull, 2), h.f(&car.engineDamage);
    h.f(&car.gearboxDamage), h.f(car.cornerDamage, 4), h.u(car.damageBits), h.u(car.faultWheel);
    h.f(&car.stuckTime), h.f(&car.startHoldTime), h.f(&car.wetGrip);
}

// Counts the non-finite floats among the fields the hash covers.
struct FiniteCheck {
    uint32_t bad = 0;
    void f(const float* v, size_t n = 1)
    {
        for (size_t i = 0; i < n; ++i)
            bad += std::isfinite(v[i]) ? 0u : 1u;
    }
    // Integers have no non-finite values, so these exist only to satisfy the visitor.
    void u(uint32_t) {}
    void i(int32_t) {}
};

} // namespace

uint32_t phy_CarNonFinite(const PHY_CAR& car)
{
    FiniteCheck check;
    visitCar(check, car);
    const PHY_DRIVER& d = car.driver;
    check.f(&d.steering), check.f(&d.throttle), check.f(&d.brake), check.f(&d.targetSpeed);
    check.f(&d.lateralOffset), check.f(&d.tendency), check.f(&car.lineDistance);
    return check.bad;
}

uint64_t phy_StateHash(const PHY_CAR* cars, uint32_t count)
{
    // One hash runs on across the cars, so their order counts; a count of 0 returns the starting
    // value.
    Fnv h;
    for (uint32_t i = 0; i < count; ++i)
        visitCar(h, cars[i]);
    return h.h;
}
