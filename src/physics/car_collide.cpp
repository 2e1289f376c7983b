#include "physics/car_collide.h"

#include "foundation/error_reporter.h"
#include "physics/body.h"
#include "physics/car_detail.h"
#include "physics/lanes.h"
#include "scene/objects.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kRestitution = 0.8f;
constexpr float kMaxImpulse = 30000.0f;
constexpr float kHumanShare = 0.75f;
constexpr float kMarker = 1.5f; // in the contact normal's x: the car pushed second
constexpr float kContactTime = 0.2f;
constexpr uint32_t kMaxInside = 4;

struct CarCollideV3 {
    float x, y, z;
};
CarCollideV3 load(const float* p) { return {p[0], p[1], p[2]}; }
void store(float* p, CarCollideV3 v) { p[0] = v.x, p[1] = v.y, p[2] = v.z; }
CarCollideV3 operator+(CarCollideV3 a, CarCollideV3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
CarCollideV3 operator-(CarCollideV3 a, CarCollideV3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
CarCollideV3 operator*(CarCollideV3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float carCollideDot(CarCollideV3 a, CarCollideV3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
CarCollideV3 carCollideCross(CarCollideV3 a, CarCollideV3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
CarCollideV3 carCollideVec(const GE_VECTOR& g) { return {g.x, g.y, g.z}; }

CarCollideV3 carCollideToWorld(const TMAT3& m, CarCollideV3 v) { return carCollideVec(m.xAxis) * v.x + carCollideVec(m.yAxis) * v.y + carCollideVec(m.zAxis) * v.z; }
CarCollideV3 carCollideToBody(const TMAT3& m, CarCollideV3 v) { return {carCollideDot(v, carCollideVec(m.xAxis)), carCollideDot(v, carCollideVec(m.yAxis)), carCollideDot(v, carCollideVec(m.zAxis))}; }

// The hull keeps outward normals with n . p + d <= 0 inside.
float planeSide(const PHY_DYNAMICS& d, uint32_t j, CarCollideV3 p) { return carCollideDot(load(d.hullNormal[j]), p) + d.hullDistance[j]; }

// Whether two cars' bounding spheres meet: only then can their hulls.
bool spheresMeet(const PHY_CAR& a, const TMAT3& ma, const PHY_CAR& b, const TMAT3& mb)
{
    const CarCollideV3 gap = carCollideVec(ma.position) - carCollideVec(mb.position);
    const float reach = a.dyn.boundRadius + b.dyn.boundRadius;
    return !(carCollideDot(gap, gap) > reach * reach);
}

// Whether a car takes part in car against car: on the track, with a body.
const TMAT3* colliding(const PHY_CAR& car) { return (car.raceStatus & 3) ? nullptr : phy_BodyMatrix(car); }

// A network car whose states arrive is put back where they say every step,
// whatever pushed it here: a push given it is lost. One whose states stopped
// (its player out of the race, or silent) stands where it was left, and a
// push moves it as any car's.
bool placedFromStates(const PHY_CAR& car) { return car.playerType == PHY_PLAYER_NETWORK && car.controls.buttons != 0; }

void move(PHY_CAR& car, CarCollideV3 by)
{
    if (TMAT3* m = phy_BodyMatrix(car))
        m->position = {m->position.x + by.x, m->position.y + by.y, m->position.z + by.z};
}

// The body-axes inverse inertia applied to a world vector.
CarCollideV3 invInertiaWorld(const PHY_CAR& car, const TMAT3& m, CarCollideV3 w)
{
    const CarCollideV3 b = carCollideToBody(m, w);
    const float* ii = car.dyn.invInertia;
    return carCollideToWorld(m, {b.x * ii[0], b.y * ii[1], b.z * ii[2]});
}

void record(PHY_CAR& car, float j, CarCollideV3 point, CarCollideV3 direction, PHY_CAR* other, const TMAT3& m)
{
    // Any knock keeps the contact, and so its record, alive.
    car.crash.counter = 0;
    if (j > car.crash.strength) {
        PHY_CRASH& c = car.crash;
        c.strength = j;
        c.counter = 0;
        c.kind = PHY_CRASH_CAR;
        c.state = PHY_CRASH_STATE;
        store(c.point, point);
        store(c.direction, direction);
        c.other = other;
        car.collisionForce = j;
        car.collisionSide = carCollideDot(direction, carCollideVec(m.xAxis));
    }
    if (j > car.crashSecond) {
        car.crashSecond = j;
        store(car.crashSecondDirection, direction);
    }
    float at[3];
    store(at, point);
    phy_ContactSoundImpulse(&car, j, PHY_CRASH_STATE, PHY_CRASH_CAR, at);
}

// The body's spin in world axes from its angular momentum as it stands,
// every knock of this step so far included: the spin the body steps turn it
// by and the one its energy is in. The angular velocity the body step keeps
// is in the body's own axes and a copy from before that step's torque.
CarCollideV3 spinWorld(const PHY_DYNAMICS& d, const TMAT3& m)
{
    const float* ii = d.invInertia;
    const float* l = d.angularMomentum;
    return carCollideToWorld(m, {ii[0] * l[0], ii[1] * l[1], ii[2] * l[2]});
}

// What a knock of j along n at r does to one car: the impulse its centre
// takes (world axes) and the turn its angular momentum takes (body axes).
// A human's car takes three quarters of a knock, and the knock's part along
// the body's up axis turns it by a quarter of its lever.
struct CarKnock {
    CarCollideV3 impulse, turn;
};
CarKnock knockOf(const PHY_CAR& car, const TMAT3& m, CarCollideV3 n, float j, CarCollideV3 r)
{
    if (car.playerType == PHY_PLAYER_HUMAN)
        j *= kHumanShare;
    CarKnock k;
    k.impulse = n * j;
    CarCollideV3 f = carCollideToBody(m, k.impulse);
    f.y *= 0.25f;
    k.turn = carCollideCross(carCollideToBody(m, r), f);
    return k;
}

// How a car's kinetic energy, moving and turning, changes when it takes the
// share s of a knock: by s first + s^2 second.
void addEnergyChange(const PHY_DYNAMICS& d, const CarKnock& k, float& first, float& second)
{
    const float* ii = d.invInertia;
    const CarCollideV3 spin = {ii[0] * d.angularMomentum[0], ii[1] * d.angularMomentum[1], ii[2] * d.angularMomentum[2]};
    const CarCollideV3 turned = {ii[0] * k.turn.x, ii[1] * k.turn.y, ii[2] * k.turn.z};
    first += carCollideDot(k.impulse, load(d.velocity)) + carCollideDot(spin, k.turn);
    second += 0.5f * (d.invMass * carCollideDot(k.impulse, k.impulse) + carCollideDot(k.turn, turned));
}

// The share (0..1) of the pair's knock that leaves their kinetic energy no
// larger than they brought. The knock's size comes from the closing speed
// with the whole lever, where a human's car takes less and the up part turns
// a car less; whatever those leave, the pair never gains energy from it.
float energyFreeShare(const PHY_CAR& a, const CarKnock& ka, const PHY_CAR& b, const CarKnock& kb)
{
    float first = 0.0f, second = 0.0f;
    addEnergyChange(a.dyn, ka, first, second);
    addEnergyChange(b.dyn, kb, first, second);
    if (!(first + second > 0.0f))
        return 1.0f;
    return first < 0.0f && second > 0.0f ? -first / second : 0.0f;
}

void apply(PHY_CAR& car, const CarKnock& k)
{
    PHY_DYNAMICS& d = car.dyn;
    store(d.velocity, load(d.velocity) + k.impulse * d.invMass);
    store(d.angularMomentum, load(d.angularMomentum) + k.turn);
}

} // namespace

float phy_HullPenetration(const PHY_CAR* a, PHY_CAR* b, PHY_PENETRATION* out)
{
    if (!a || !b || !out) {
        LOG_NULL_ARG();
        return float(PHY_NO_DEPTH);
    }
    *out = PHY_PENETRATION{};
    out->depth = float(PHY_NO_DEPTH);
    const TMAT3* ma = phy_BodyMatrix(*a);
    const TMAT3* mb = phy_BodyMatrix(*b);
    if (!ma || !mb)
        return out->depth;
    const CarCollideV3 origin = carCollideToBody(*mb, carCollideVec(ma->position) - carCollideVec(mb->position));
    const PHY_DYNAMICS& bd = b->dyn;
    CarCollideV3 sum{0, 0, 0};
    const uint32_t count = std::min<uint32_t>(a->dyn.bodyPointCount, PHY_BODY_POINTS);
    // A's points in B's axes and whether each is inside every plane of B's
    // hull, four points side by side; then the first few inside, in order.
    for (uint32_t i = 0; i < count && out->inside < kMaxInside; i += 4) {
        const float(*p)[3] = a->dyn.bodyPoint + i;
        const F4 px = pointLanes4(p, count - i, 0), py = pointLanes4(p, count - i, 1),
                 pz = pointLanes4(p, count - i, 2);
        const F4 wx = toWorld4(*ma, 0, px, py, pz), wy = toWorld4(*ma, 1, px, py, pz), wz = toWorld4(*ma, 2, px, py, pz);
        const F4 qx = toBody4(*mb, 0, wx, wy, wz) + f4(origin.x);
        const F4 qy = toBody4(*mb, 1, wx, wy, wz) + f4(origin.y);
        const F4 qz = toBody4(*mb, 2, wx, wy, wz) + f4(origin.z);
        M4 inside = f4(0.0f) == f4(0.0f);
        for (uint32_t j = 0; j < PHY_HULL_PLANES && bits4(inside); ++j) {
            const float* n = bd.hullNormal[j];
            inside = inside && (f4(n[0]) * qx + f4(n[1]) * qy + f4(n[2]) * qz + f4(bd.hullDistance[j]) < f4(0.0f));
        }
        unsigned in = bits4(inside);
        if (!in)
            continue;
        float x[4], y[4], z[4];
        store4(x, qx);
        store4(y, qy);
        store4(z, qz);
        for (uint32_t k = 0; k < 4 && i + k < count && out->inside < kMaxInside; ++k)
            if (in & (1u << k)) {
                sum = sum + CarCollideV3{x[k], y[k], z[k]};
                ++out->inside;
            }
    }
    if (out->inside == 0)
        return out->depth;
    const CarCollideV3 c = sum * (1.0f / float(out->inside));
    store(out->centre, c);
    const CarCollideV3 toCentre = c - origin;
    const float len = std::sqrt(carCollideDot(toCentre, toCentre));
    // Points inside with their mean at A's own origin give no direction to
    // push along: no plane rather than a NaN.
    if (!(len > 0.0f))
        return out->depth;
    const CarCollideV3 u = toCentre * (1.0f / len);
    store(out->push, u);
    int32_t best = -1;
    for (uint32_t j = 0; j < PHY_HULL_PLANES; ++j) {
        const CarCollideV3 n = load(bd.hullNormal[j]);
        const float den = -carCollideDot(n, u);
        const float dd = planeSide(bd, j, c);
        if (den > 0.0f && dd < 0.0f) {
            const float t = -dd / den;
            if (t < out->depth) {
                out->depth = t;
                best = int32_t(j);
            }
        }
    }
    if (best >= 0)
        store(b->dyn.contact.normal, carCollideToWorld(*mb, load(bd.hullNormal[best])));
    return out->depth;
}

uint32_t phy_CarHullTest(PHY_CAR* a, PHY_CAR* b)
{
    if (!a || !b) {
        LOG_NULL_ARG();
        return 0;
    }
    PHY_PENETRATION slot[2];
    phy_HullPenetration(a, b, &slot[0]);
    phy_HullPenetration(b, a, &slot[1]);
    const uint32_t s = slot[0].depth < slot[1].depth ? 0 : 1;
    const PHY_PENETRATION& pen = slot[s];
    if (pen.depth >= float(PHY_NO_DEPTH))
        return 0;
    PHY_CAR& p = s == 0 ? *b : *a;
    PHY_CAR& q = s == 0 ? *a : *b;
    const TMAT3* mp = phy_BodyMatrix(p);
    const TMAT3* mq = phy_BodyMatrix(q);
    const CarCollideV3 dLocal = load(pen.push) * -pen.depth;
    store(p.dyn.contact.point, carCollideToWorld(*mp, load(pen.centre) + dLocal));
    const CarCollideV3 d = carCollideToWorld(*mp, dLocal);
    const bool pPlaced = placedFromStates(p);
    if (pPlaced != placedFromStates(q)) {
        // Against a car put where its states say, which drives on into the
        // car it met, the car simulated here takes the whole push out, along
        // the road only: given half of it, and the downward half every step
        // of the touch, it sank through the road.
        if (pPlaced)
            move(q, {d.x, 0.0f, d.z});
        else
            move(p, {-d.x, 0.0f, -d.z});
    } else {
        move(p, {-d.x * 0.5f, 0.0f, -d.z * 0.5f});
        move(q, {d.x * 0.5f, 0.0f, d.z * 0.5f});
        const float h = d.y * 0.5f;
        if (h <= 0.0f)
            move(q, {0.0f, h, 0.0f});
        else
            move(p, {0.0f, -h, 0.0f});
    }
    q.dyn.contact.normal[0] = kMarker;
    store(q.dyn.contact.point, load(p.dyn.contact.point) + carCollideVec(mp->position) - carCollideVec(mq->position));
    p.dyn.contact.timer = q.dyn.contact.timer = kContactTime;
    return 1;
}

void phy_CrashRecordAge(PHY_CAR* car)
{
    if (!car) {
        LOG_NULL_ARG();
        return;
    }
    if (car->crash.state == 0 || ++car->crash.counter < PHY_CRASH_QUIET_STEPS)
        return;
    car->crash = PHY_CRASH{};
    car->crashSecond = 0.0f;
    std::fill(car->crashSecondDirection, car->crashSecondDirection + 3, 0.0f);
}

void phy_CarsCollide(PHY_CAR* cars, uint32_t count, float dt)
{
    // Most pairs are far apart: each car's body is looked up once, and the
    // pair's whole test runs only where the bounding spheres meet, as it
    // would find itself. A pair's test moves its cars through these same
    // matrices, so a later pair sees them where they now stand.
    const TMAT3* body[PHY_MAX_CARS];
    if (count > PHY_MAX_CARS) {
        for (uint32_t i = 0; i < count; ++i)
            for (uint32_t j = i + 1; j < count; ++j)
                phy_CarCarCollide(&cars[i], &cars[j], dt);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        body[i] = colliding(cars[i]);
    for (uint32_t i = 0; i < count; ++i) {
        if (!body[i])
            continue;
        for (uint32_t j = i + 1; j < count; ++j)
            if (body[j] && spheresMeet(cars[i], *body[i], cars[j], *body[j]))
                phy_CarCarCollide(&cars[i], &cars[j], dt);
    }
}

void phy_CarCarCollide(PHY_CAR* a, PHY_CAR* b, float dt)
{
    (void)dt;
    if (!a || !b) {
        LOG_NULL_ARG();
        return;
    }
    if ((a->raceStatus | b->raceStatus) & 3)
        return;
    const TMAT3* ma = phy_BodyMatrix(*a);
    const TMAT3* mb = phy_BodyMatrix(*b);
    if (!ma || !mb)
        return;
    if (!spheresMeet(*a, *ma, *b, *mb) || !phy_CarHullTest(a, b))
        return;
    const bool aMarked = a->dyn.contact.normal[0] == kMarker;
    const CarCollideV3 n = load(aMarked ? b->dyn.contact.normal : a->dyn.contact.normal);
    const CarCollideV3 ra = load(a->dyn.contact.point), rb = load(b->dyn.contact.point);
    // Each contact point's velocity in world axes, lever and spin alike.
    const CarCollideV3 va = load(a->dyn.velocity) + carCollideCross(spinWorld(a->dyn, *ma), ra);
    const CarCollideV3 vb = load(b->dyn.velocity) + carCollideCross(spinWorld(b->dyn, *mb), rb);
    const float k = a->dyn.invMass + b->dyn.invMass + carCollideDot(n, carCollideCross(invInertiaWorld(*a, *ma, carCollideCross(ra, n)), ra)) +
                    carCollideDot(n, carCollideCross(invInertiaWorld(*b, *mb, carCollideCross(rb, n)), rb));
    float j = k != 0.0f ? -kRestitution * carCollideDot(va - vb, n) / k : 0.0f;
    if (!aMarked)
        j = -j;
    j = std::clamp(j, 0.0f, kMaxImpulse);
    if (!(j == j))
        j = 0.0f;
    // Each car is pushed away from the other: along n the one whose hull
    // gave the normal's opposite.
    const float ja = b->dyn.contact.normal[0] == kMarker ? -j : j;
    // A car put where its states say comes with a speed no knock here
    // changes, and a hull a shown pitch slants: the car simulated here is
    // knocked along the road only, never down into it.
    const bool along = placedFromStates(*a) != placedFromStates(*b);
    const CarCollideV3 knock = along ? CarCollideV3{n.x, 0.0f, n.z} : n;
    CarKnock ka = knockOf(*a, *ma, knock, ja, ra), kb = knockOf(*b, *mb, knock, -ja, rb);
    const float share = energyFreeShare(*a, ka, *b, kb);
    if (share != 1.0f) {
        j *= share;
        ka = {ka.impulse * share, ka.turn * share};
        kb = {kb.impulse * share, kb.turn * share};
    }
    record(*a, j, ra + carCollideVec(ma->position), n, b, *ma);
    record(*b, j, rb + carCollideVec(mb->position), n, a, *mb);
    apply(*a, ka);
    apply(*b, kb);
}
