#include "physics/body.h"

#include "foundation/sim_math.h"
#include "physics/car_detail.h"
#include "physics/lanes.h"
#include "physics/physics.h"
#include "physics/race_start.h"
#include "physics/tuning.h"
#include "physics/tyre.h"
#include "physics/wheel_loop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Anti-roll strength per unit of compression difference; 1.0 adds about
// two fifths to the springs' own roll stiffness, which keeps the roll mode
// well below the step rate.
constexpr float ROLL_FACTOR = 1.0f;
constexpr float HALF_PI = 1.57079632679f;
constexpr uint32_t SCRAPE_KIND = 2; // as the sound state's own scrape event
// Body contact: a point sunk further than this into a surface is brought
// back out, at most MAX_PUSH in one step.
constexpr float DEEP = 0.05f;
constexpr float MAX_PUSH = 0.5f;

struct BodyV3 {
    float x, y, z;
};
BodyV3 bodyAdd(BodyV3 a, BodyV3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
BodyV3 bodySub(BodyV3 a, BodyV3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
BodyV3 mul(BodyV3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float bodyDot(BodyV3 a, BodyV3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
BodyV3 bodyCross(BodyV3 a, BodyV3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float length(BodyV3 a) { return std::sqrt(bodyDot(a, a)); }
BodyV3 load3(const float* p) { return {p[0], p[1], p[2]}; }
void store3(float* p, BodyV3 v)
{
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
}
BodyV3 gv(const GE_VECTOR& v) { return {v.x, v.y, v.z}; }
// Unit vector, or the fallback when a has no length (never NaN).
BodyV3 unit(BodyV3 a, BodyV3 fallback)
{
    const float l = length(a);
    return l > 1e-12f ? mul(a, 1.0f / l) : fallback;
}

BodyV3 bodyToWorld(const TMAT3& m, BodyV3 b)
{
    return bodyAdd(bodyAdd(mul(gv(m.xAxis), b.x), mul(gv(m.yAxis), b.y)), mul(gv(m.zAxis), b.z));
}
BodyV3 bodyToBody(const TMAT3& m, BodyV3 w) { return {bodyDot(w, gv(m.xAxis)), bodyDot(w, gv(m.yAxis)), bodyDot(w, gv(m.zAxis))}; }

// How hard the body can be pushed at a point along a normal: 1/m plus the
// turning the push causes.
float effectiveInverseMass(const PHY_DYNAMICS& d, const TMAT3& m, BodyV3 r, BodyV3 n)
{
    const BodyV3 rn = bodyToBody(m, bodyCross(r, n));
    const BodyV3 turned = {rn.x * d.invInertia[0], rn.y * d.invInertia[1], rn.z * d.invInertia[2]};
    return d.invMass + bodyDot(bodyCross(bodyToWorld(m, turned), r), n);
}

// The body's angular velocity from its angular momentum as it stands, the
// one the next step turns it by.
BodyV3 spinOf(const PHY_DYNAMICS& d)
{
    return {d.invInertia[0] * d.angularMomentum[0], d.invInertia[1] * d.angularMomentum[1],
            d.invInertia[2] * d.angularMomentum[2]};
}

// How much an impulse j at the point r changes that point's velocity.
BodyV3 pointVelocityChange(const PHY_DYNAMICS& d, const TMAT3& m, BodyV3 r, BodyV3 j)
{
    const BodyV3 rj = bodyToBody(m, bodyCross(r, j));
    const BodyV3 turned = {rj.x * d.invInertia[0], rj.y * d.invInertia[1], rj.z * d.invInertia[2]};
    return bodyAdd(mul(j, d.invMass), bodyCross(bodyToWorld(m, turned), r));
}

// The share (0..1) of the impulse j at r, the point moving at vp, that
// leaves the body's kinetic energy no larger: that energy changes by
// s (j.vp) + s^2 (j.dv(j)) / 2 for a share s.
float energyFreeShare(const PHY_DYNAMICS& d, const TMAT3& m, BodyV3 r, BodyV3 vp, BodyV3 j)
{
    const float a = bodyDot(j, vp);
    const float b = 0.5f * bodyDot(j, pointVelocityChange(d, m, r, j));
    if (!(a + b > 0.0f))
        return 1.0f;
    return a < 0.0f && b > 0.0f ? -a / b : 0.0f;
}

// The body scraping along the ground: a sound at the contact point, marked
// new for the sound layer unless the contact says to keep quiet. Another
// event still waiting for the sound layer (a damaged axle's) is not lost.
void postScrapeSound(PHY_CAR* car, float level)
{
    PhyCarSound& s = car->sound;
    PHY_CONTACT& ct = car->dyn.contact;
    // The scrape goes on for as long as the body rubs; the sound layers
    // hear it as friction against the scrape surface.
    if (!(ct.flags & PHY_CONTACT_QUIET))
        phy_ContactSoundFriction(car, level, PHY_SURFACE_SCRAPE, ct.point);
    if ((s.scrapeStrength != 0.0f || s.scrapeId != 0) && s.scrapeId != PHY_SURFACE_SCRAPE)
        return;
    s.scrapeStrength = level;
    s.scrapeId = PHY_SURFACE_SCRAPE;
    s.scrapeKind = SCRAPE_KIND;
    std::copy(ct.point, ct.point + 3, s.scrapePosition);
    s.scrapeWord[0] = s.scrapeWord[1] = 0;
    if (!(ct.flags & PHY_CONTACT_QUIET))
        ct.flags |= PHY_CONTACT_NEW_SOUND;
}

// A knock against the world goes into the same records as one against a
// car, with the surface in place of the car kind and no other car.
void recordKnock(PHY_CAR* car, float level, BodyV3 point, BodyV3 normal, int32_t surface)
{
    PHY_CRASH& c = car->crash;
    c.counter = 0; // the contact goes on
    if (level > c.strength) {
        c.strength = level;
        c.kind = uint32_t(surface);
        c.state = PHY_CRASH_STATE;
        store3(c.point, point);
        store3(c.direction, normal);
        c.other = nullptr;
        car->collisionSide = bodyDot(normal, gv(car->dyn.bodyTransform->xAxis));
    }
    if (level > car->crashSecond) {
        car->crashSecond = level;
        store3(car->crashSecondDirection, normal);
    }
    // The sound hears every knock, not only one above the record's strongest.
    float at[3];
    store3(at, point);
    phy_ContactSoundImpulse(car, level, PHY_CRASH_STATE, uint32_t(surface), at);
}

} // namespace

float phy_BodySlipAngle(const PHY_DYNAMICS& d) { return d.bodySlipTaken ? d.bodySlipAngle : sim_Atan(d.bodySlipTangent); }

void phy_AxesFromOrientation(TMAT3* m, const float q[4])
{
    const float q0 = q[0], q1 = q[1], q2 = q[2], q3 = q[3];
    m->xAxis = {1.0f - 2.0f * (q2 * q2 + q3 * q3), 2.0f * (q1 * q2 + q0 * q3), 2.0f * (q1 * q3 - q0 * q2)};
    m->yAxis = {2.0f * (q1 * q2 - q0 * q3), 1.0f - 2.0f * (q1 * q1 + q3 * q3), 2.0f * (q2 * q3 + q0 * q1)};
    m->zAxis = {2.0f * (q1 * q3 + q0 * q2), 2.0f * (q2 * q3 - q0 * q1), 1.0f - 2.0f * (q1 * q1 + q2 * q2)};
}

void phy_WheelContactUpdate(PHY_CAR* car)
{
    const TMAT3* m = car->dyn.bodyTransform;
    if (!m)
        return;
    // The four wheels side by side, each lane with the one-wheel sums.
    PHY_WHEEL* wh = car->wheel;
    const F4 zero = f4(0.0f);
    const F4 lx = lanes4(wh, [](const PHY_WHEEL& w) { return w.contactLocal[0]; });
    const F4 ly = lanes4(wh, [](const PHY_WHEEL& w) { return w.contactLocal[1]; });
    const F4 lz = lanes4(wh, [](const PHY_WHEEL& w) { return w.contactLocal[2]; });
    const F4 vx = lanes4(wh, [](const PHY_WHEEL& w) { return w.contactVelocity[0]; });
    const F4 vy = lanes4(wh, [](const PHY_WHEEL& w) { return w.contactVelocity[1]; });
    const F4 vz = lanes4(wh, [](const PHY_WHEEL& w) { return w.contactVelocity[2]; });
    const F4 gx = lanes4(wh, [](const PHY_WHEEL& w) { return w.groundNormal[0]; });
    const F4 gy = lanes4(wh, [](const PHY_WHEEL& w) { return w.groundNormal[1]; });
    const F4 gz = lanes4(wh, [](const PHY_WHEEL& w) { return w.groundNormal[2]; });
    const F4 hx = toWorld4(*m, 0, vx, vy, vz), hy = toWorld4(*m, 1, vx, vy, vz), hz = toWorld4(*m, 2, vx, vy, vz);
    const F4 l = sqrt4(hx * hx + hy * hy + hz * hz);
    const M4 moving = l > f4(1e-12f);
    const F4 k = f4(1.0f) / l;
    const F4 ux = select(moving, hx * k, zero), uy = select(moving, hy * k, zero), uz = select(moving, hz * k, zero);
    float out[9][4];
    for (int c = 0; c < 3; ++c)
        store4(out[c], f4(axisComponent(m->position, c)) + toWorld4(*m, c, lx, ly, lz));
    store4(out[3], ux);
    store4(out[4], uy);
    store4(out[5], uz);
    store4(out[6], gy * uz - gz * uy);
    store4(out[7], gz * ux - gx * uz);
    store4(out[8], gx * uy - gy * ux);
    for (uint32_t i = 0; i < PHY_WHEELS; ++i)
        for (int c = 0; c < 3; ++c) {
            wh[i].contactPoint[c] = out[c][i];
            wh[i].contactHeading[c] = out[3 + c][i];
            wh[i].contactAcross[c] = out[6 + c][i];
        }
}

void phy_ContactSoundBegin(PHY_CAR* car)
{
    PhyCarSound& s = car->sound;
    if (!(s.soundAcknowledge & PHY_SOUND_ACKNOWLEDGED))
        return;
    s.soundAcknowledge &= ~uint32_t(PHY_SOUND_ACKNOWLEDGED);
    s.frictionValue = 0.0f;
    s.collisionImpulse = 0.0f;
}

void phy_ContactSoundFriction(PHY_CAR* car, float level, uint32_t material, const float point[3])
{
    PhyCarSound& s = car->sound;
    s.frictionValue = level;
    s.frictionMaterial = material;
    std::copy(point, point + 3, s.contactPosition);
}

void phy_ContactSoundImpulse(PHY_CAR* car, float impulse, uint32_t type, uint32_t material, const float point[3])
{
    PhyCarSound& s = car->sound;
    if (!(impulse > s.collisionImpulse))
        return;
    s.collisionImpulse = impulse;
    s.collisionType = type;
    s.frictionMaterial = material;
    std::copy(point, point + 3, s.contactPosition);
}

namespace {

// The ripple under a wheel; where() gives the wheel's world position, asked
// for only on a surface that ripples.
template <typename Where> float rippleOf(const PHY_CAR* car, uint32_t wheel, Where where)
{
    const int32_t id = car->wheel[wheel].surface;
    if (id < 0 || id >= int32_t(PHY_CONTACT_SURFACES))
        return 0.0f;
    const PHY_SURFACE_CONTACT& s = phy_SurfaceContact[id];
    const float v = car->dyn.speedKmh;
    float period, lo, hi, centre, freq, amplitude;
    if (s.flags & 1) {
        period = 0.2f, lo = 0.025f, hi = 0.175f, centre = 0.1f, freq = 16.0f;
        amplitude = (1.0f - v / 512.0f) * s.ripple;
    } else if (car->dyn.contact.flags & PHY_CONTACT_SCRAPE) {
        period = 0.8f, lo = 0.1f, hi = 0.7f, centre = 0.4f, freq = 4.0f;
        amplitude = (1.0f - v / 512.0f) * 0.1f;
    } else {
        return s.heightOffset;
    }
    const float* position = where();
    float bump = 0.0f;
    for (float p : {position[0], position[2]}) {
        float r = sim_Fmod(p, period);
        if (r < 0.0f)
            r += period;
        if (r >= lo && r < hi)
            bump += sim_Sin((r - centre) * freq + HALF_PI) - 0.36f;
    }
    return amplitude * 0.64f - bump * 0.5f * amplitude + s.heightOffset;
}

} // namespace

float phy_SurfaceRipple(const PHY_CAR* car, uint32_t wheel, const float position[3])
{
    return rippleOf(car, wheel, [position] { return position; });
}

void phy_WheelGroundQuery(PHY_CAR* car, uint32_t query, uint32_t)
{
    PHY_DYNAMICS& d = car->dyn;
    const TMAT3& m = *d.bodyTransform;
    const WCOL_MAP* map = phy_GetRace().map;
    const BodyV3 pos = gv(m.position);
    const BodyV3 up = gv(m.yAxis);
    bool allGround = true;
    for (PHY_WHEEL& w : car->wheel) {
        WCOL_QUERY& q = w.ground.query;
        if (query == 1) {
            const BodyV3 start = bodySub(bodyAdd(pos, bodyToWorld(m, load3(w.mount))), mul(up, phy_WheelTravel(w)));
            store3(q.point, start);
            store3(q.direction, mul(up, -1.0f));
            q.levelLimit = INT32_MAX;
            q.surface = -1;
            if (map)
                wcol_Query(map, &q);
        }
        if (q.surface >= 0 && q.surface < 32 && q.node && q.normalAlong != 0.0f) {
            w.surface = q.surface;
            store3(w.groundNormal, load3(q.node->normal));
            w.groundDistance = q.distance / q.normalAlong;
        } else {
            w.surface = -1;
            allGround = false;
        }
    }

    phy_BodyPointsQuery(car, query, allGround, 0);
}

void phy_BodyPointsQuery(PHY_CAR* car, uint32_t query, bool allGround, uint32_t follow)
{
    PHY_DYNAMICS& d = car->dyn;
    const TMAT3& m = *d.bodyTransform;
    const WCOL_MAP* map = phy_GetRace().map;
    const BodyV3 pos = gv(m.position);
    const BodyV3 up = gv(m.yAxis);
    PHY_CONTACT& ct = d.contact;
    ct.flags &= ~uint32_t(PHY_CONTACT_TOUCH | PHY_CONTACT_WALL | PHY_CONTACT_SCRAPE);
    // A car that has never been watched watches every pair of points.
    if (!(ct.flags & PHY_CONTACT_POINT_BITS))
        ct.flags |= PHY_CONTACT_POINT_BITS;
    const uint32_t count = std::min(allGround ? 8u : d.bodyPointCount, uint32_t(PHY_BODY_POINTS));
    BodyV3 normalSum{}, pointSum{};
    float distanceSum = 0.0f, weightSum = 0.0f;
    uint32_t found = 0, first = 0, last = 0;
    int32_t smallest = INT32_MAX;
    uint32_t touchMask = 0;
    // Every point in the world, four side by side.
    float world[3][PHY_BODY_POINTS];
    for (uint32_t i = 0; i < count; i += 4) {
        const float(*b)[3] = d.bodyPoint + i;
        const F4 bx = pointLanes4(b, count - i, 0), by = pointLanes4(b, count - i, 1),
                 bz = pointLanes4(b, count - i, 2);
        for (int k = 0; k < 3; ++k)
            store4(world[k] + i, f4(axisComponent(m.position, k)) + toWorld4(m, k, bx, by, bz));
    }
    for (uint32_t i = 0; i < count && found < 4; ++i) {
        if (i < 8 && !(ct.flags & (4u << (i & 3))))
            continue;
        WCOL_QUERY& q = car->pointQuery[i].query;
        const BodyV3 p = {world[0][i], world[1][i], world[2][i]};
        if (query == 1) {
            store3(q.point, p);
            q.levelLimit = INT32_MAX;
            q.surface = -1;
            if (map) {
                // A car put down anywhere (a network car's received state)
                // may be far from the sector its query last looked in.
                if (follow && !wcol_CheckSideNearby(map, &q))
                    wcol_FindNearest(map, &q);
                // A point clear of every plane and obstacle never reads its
                // direction: most body points, most steps.
                const uint32_t need = wcol_QueryStart(map, &q);
                if (need != WCOL_QUERY_DONE) {
                    store3(q.direction, unit(bodySub(p, pos), mul(up, -1.0f)));
                    wcol_QueryFinish(map, &q, need);
                }
            } else {
                store3(q.direction, unit(bodySub(p, pos), mul(up, -1.0f)));
            }
        }
        if (q.surface < 0 || !q.node || !(q.distance < 0.01f))
            continue;
        if (q.surface >= int32_t(PHY_SURFACE_WALL) && q.surface < 32)
            ct.flags |= PHY_CONTACT_WALL;
        if (q.surface == int32_t(PHY_SURFACE_SCRAPE)) {
            ct.flags |= PHY_CONTACT_SCRAPE;
            continue;
        }
        const float pen = -q.distance;
        normalSum = bodyAdd(normalSum, mul(load3(q.node->normal), pen));
        pointSum = bodyAdd(pointSum, mul(p, pen));
        weightSum += pen;
        distanceSum += q.distance;
        ++found;
        touchMask |= 1u << i;
        (i & 4) ? ++last : ++first;
        smallest = std::min(smallest, q.surface);
    }
    car->sound.bodyContactMask = touchMask;
    if (found && length(normalSum) > 0.0f) {
        ct.flags |= PHY_CONTACT_TOUCH;
        store3(ct.normal, unit(normalSum, up));
        ct.penetration = -distanceSum / float(found);
        BodyV3 point = weightSum != 0.0f ? mul(pointSum, 1.0f / weightSum) : pos;
        if ((ct.flags & PHY_CONTACT_WALL) && point.y > pos.y)
            point.y = pos.y + (point.y - pos.y) * 0.2f;
        store3(ct.point, point);
        ct.surface = smallest;
        if (first > last)
            ct.flags |= PHY_CONTACT_FRONT;
        else
            ct.flags &= ~uint32_t(PHY_CONTACT_FRONT);
    }
}

uint32_t phy_SuspensionStep(PHY_CAR* car, float dt)
{
    PHY_DYNAMICS& d = car->dyn;
    PHY_WHEEL* wh = car->wheel;
    uint32_t n = 0;
    unsigned down = 0;
    float height[PHY_WHEELS] = {};
    for (uint32_t i = 0; i < PHY_WHEELS; ++i) {
        PHY_WHEEL& w = wh[i];
        if (w.surface < 0) {
            w.compression = 1.0f;
            w.compressionRate = 0.0f;
            w.suspensionForce = 0.0f;
            d.controlFlags &= ~(1u << (16 + i));
            continue;
        }
        d.controlFlags |= 1u << (16 + i);
        ++n;
        down |= 1u << i;
        float position[3];
        height[i] = rippleOf(car, i, [&] {
            store3(position, bodyAdd(gv(d.bodyTransform->position), bodyToWorld(*d.bodyTransform, load3(w.mount))));
            return position;
        }) + w.groundDistance;
    }
    if (!down)
        return 0;
    // The springs and dampers of the wheels on the ground, side by side.
    const F4 zero = f4(0.0f), one = f4(1.0f), half = f4(0.5f);
    const F4 setupValue = lanes4(wh, [](const PHY_WHEEL& w) { return w.tyreValue; });
    const F4 x = select(setupValue > zero, clamp4(one - load4(height) / setupValue, zero, one), one);
    const F4 compression = lanes4(wh, [](const PHY_WHEEL& w) { return w.compression; });
    const F4 previous = select(compression == one, x, compression);
    const F4 mm = one - (previous + x) * half;
    const float(*s)[2] = d.suspension;
    const F4 spring = (half * mm + one) * f4(s[0][0], s[0][0], s[1][0], s[1][0]) * mm * setupValue;
    const F4 delta = clamp4((previous - x) * setupValue, f4(-0.5f), half);
    const F4 oldRate = lanes4(wh, [](const PHY_WHEEL& w) { return w.compressionRate; });
    const F4 rate = dt > 0.0f ? f4(2.0f) * (delta - f4(dt) * oldRate) / f4(dt) + oldRate : oldRate;
    const F4 damper = min4((mm + one) * f4(s[2][0], s[2][0], s[3][0], s[3][0]) * (rate + oldRate) * half, f4(60000.0f));
    F4 force = damper + spring;
    const F4 away = f4(d.velocity[0]) * lanes4(wh, [](const PHY_WHEEL& w) { return w.groundNormal[0]; }) +
                    f4(d.velocity[1]) * lanes4(wh, [](const PHY_WHEEL& w) { return w.groundNormal[1]; }) +
                    f4(d.velocity[2]) * lanes4(wh, [](const PHY_WHEEL& w) { return w.groundNormal[2]; });
    force = select(away > f4(2.0f), min4(force, max4(f4(32000.0f) - f4(5000.0f) * away, zero)), force);
    float compressions[PHY_WHEELS], rates[PHY_WHEELS], forces[PHY_WHEELS];
    store4(compressions, x);
    store4(rates, rate);
    store4(forces, max4(force, zero));
    for (uint32_t i = 0; i < PHY_WHEELS; ++i)
        if (down & (1u << i)) {
            wh[i].compression = compressions[i];
            wh[i].compressionRate = rates[i];
            wh[i].suspensionForce = forces[i];
        }
    return n;
}

void phy_WheelLoads(PHY_CAR* car, uint32_t n)
{
    PHY_DYNAMICS& d = car->dyn;
    const TMAT3& m = *d.bodyTransform;
    const float W = bodyDot(load3(d.externalForce), gv(m.yAxis));
    const float e = (d.contact.flags & PHY_CONTACT_TOUCH) ? d.contact.bodyShare : 0.0f;
    const float A = phy_Tune.momentXDist * d.loadMoment[0];
    const float B = phy_Tune.momentZDist * d.loadMoment[1];
    bool on[PHY_WHEELS];
    for (uint32_t i = 0; i < PHY_WHEELS; ++i)
        on[i] = phy_WheelTouching(d, i);
    float load[PHY_WHEELS] = {};
    float k = 1.0f;
    if (n == 1) {
        k = 1.0f / (e + 1.0f);
        for (uint32_t i = 0; i < PHY_WHEELS; ++i)
            if (on[i]) {
                const BodyV3 mw = bodyToWorld(m, load3(car->wheel[i].mount));
                const float l = length(mw);
                load[i] = l > 0.0f ? -(mw.y / l) * k * W : 0.0f;
            }
    } else if (n == 2) {
        k = 1.0f / (e + 4.0f);
        const float P = k * W, a = 2.0f * A, b = 2.0f * B;
        const float split[4] = {P - a + b, P + a + b, P + a - b, P - a - b};
        std::copy(split, split + 4, load);
    } else if (n >= 3) {
        k = 1.0f / (e + 4.0f);
        const float P = k * W, c = d.weightShare;
        const float f = c * P, r = (2.0f - c) * P;
        if (n == 4 || (on[0] && on[1] && on[2] && on[3])) {
            const float split[4] = {f - A + B, f + A + B, r + A - B, r - A - B};
            std::copy(split, split + 4, load);
        } else if (!on[1]) {
            const float split[4] = {f - A + 2 * B, 0.0f, r + 2 * A - B, r - A - B};
            std::copy(split, split + 4, load);
        } else if (!on[3]) {
            const float split[4] = {f - 2 * A + B, f + A + B, r + A - 2 * B, 0.0f};
            std::copy(split, split + 4, load);
        } else if (!on[2]) {
            const float split[4] = {f - A + B, f + 2 * A + B, 0.0f, r - A - 2 * B};
            std::copy(split, split + 4, load);
        } else {
            const float split[4] = {0.0f, f + A + 2 * B, r + A - B, r - 2 * A - B};
            std::copy(split, split + 4, load);
        }
    }
    for (uint32_t i = 0; i < PHY_WHEELS; ++i)
        if (on[i])
            car->wheel[i].load = load[i];
    d.contact.bodyShare = n == 0 ? e : k * e;
}

uint32_t phy_TyreForces(PHY_CAR* car, float dt, uint32_t)
{
    PHY_DYNAMICS& d = car->dyn;
    PHY_CONTACT& ct = d.contact;
    const TMAT3& m = *d.bodyTransform;
    ct.timer += dt;
    BodyV3 v = load3(d.velocity);
    if (ct.flags & PHY_CONTACT_SCRAPE) {
        postScrapeSound(car, length(v) * 10.0f + 200.0f);
        v = bodySub(v, mul(v, 0.001f * length(v)));
    }
    if (!(ct.flags & PHY_CONTACT_TOUCH)) {
        store3(d.velocity, v);
        ct.timer = 0.0f;
        return 0;
    }
    const int32_t id = std::clamp(ct.surface, 0, int32_t(PHY_CONTACT_SURFACES) - 1);
    const PHY_SURFACE_CONTACT& s = phy_SurfaceContact[id];
    const bool wall = ct.surface >= int32_t(PHY_SURFACE_WALL);
    const BodyV3 n = load3(ct.normal);
    const BodyV3 pos = gv(m.position);
    const BodyV3 r = bodySub(load3(ct.point), pos);

    // 1. Out of the surface by position: a shallow touch at once, a point
    // sunk deep (a fall, a spin into the ground) a step's bit at a time.
    // Moving the body back gives it no speed.
    float out = 0.0f;
    if (ct.penetration <= s.heightOffset)
        out = ct.penetration + s.heightOffset;
    else if (ct.penetration > DEEP)
        out = ct.penetration - DEEP;
    if (out != 0.0f) {
        BodyV3 push = mul(n, std::min(out, MAX_PUSH));
        if (wall && push.y > 0.0f)
            push.y = 0.0f;
        d.bodyTransform->position = {pos.x + push.x, pos.y + push.y, pos.z + push.z};
    }
    // 2. The bounce along the normal, only while the point closes in: the
    // surface takes that share of the point's closing speed.
    const BodyV3 vp = bodyAdd(v, bodyCross(bodyToWorld(m, spinOf(d)), r));
    const float vn = bodyDot(vp, n);
    BodyV3 impulse{};
    if (vn < 0.0f) {
        const float push = -s.bounce * vn / effectiveInverseMass(d, m, r, n);
        impulse = mul(n, push);
        // 3. Friction at the start of a steady contact, on the sliding the
        // bounce leaves. Acting at the point, it at most stops the point's
        // sliding: capped with the body's give there, not the whole mass,
        // or it would spin the car up. Nor is it more than the surface's
        // friction times the push the surface gives: a car grazing a wall
        // at speed is slowed by what presses it on, not stopped dead.
        const BodyV3 after = bodyAdd(vp, pointVelocityChange(d, m, r, impulse));
        const BodyV3 tangential = bodySub(after, mul(n, bodyDot(after, n)));
        const float vt = length(tangential);
        if (ct.timer < 0.2f && bodyDot(n, load3(d.lastContactNormal)) > 0.8f && vt > 0.0f) {
            float f = 26.64065f * vt * vt * d.mass * (1.0f - std::fabs(n.y));
            const float u = std::fabs(d.bodyVelocity[2]);
            if (u < 16.0f)
                f *= u / 64.0f;
            const BodyV3 along = mul(tangential, 1.0f / vt);
            f = std::min({f, vt / effectiveInverseMass(d, m, r, along), s.friction * push});
            impulse = bodySub(impulse, mul(along, f));
        }
    }
    if (wall && impulse.y > 0.0f)
        impulse.y = 0.0f;
    const float size = length(impulse);
    if (size > 10000.0f)
        impulse = mul(impulse, 10000.0f / size);
    if (impulse.y > 8000.0f)
        impulse.y = 8000.0f;
    if ((ct.flags & PHY_CONTACT_WALL) && impulse.y > 0.0f)
        impulse.y = std::min(impulse.y * std::clamp((2.0f - v.y) * 0.5f, 0.0f, 1.0f), 500.0f);
    // The limits above bend the impulse off its line; whatever they leave,
    // a contact never gives the body energy.
    impulse = mul(impulse, energyFreeShare(d, m, r, vp, impulse));

    const float level = length(impulse) * (wall ? 8.0f : ((ct.flags & PHY_CONTACT_FRONT) ? 1.0f : 4.0f));
    if (level > 100.0f) {
        car->collisionForce = std::min(std::max(car->collisionForce, level - 100.0f), 30000.0f);
        recordKnock(car, level - 100.0f, load3(ct.point), n, ct.surface);
    }

    v = bodyAdd(v, mul(impulse, d.invMass));
    store3(d.velocity, v);
    const BodyV3 turn = bodyToBody(m, bodyCross(r, impulse));
    for (int a = 0; a < 3; ++a)
        d.angularMomentum[a] += (&turn.x)[a];
    store3(d.lastContactNormal, n);
    return 1;
}

void phy_CarDynamicsStep(PHY_CAR* car, uint32_t query, float dt, uint32_t mode)
{
    PHY_DYNAMICS& d = car->dyn;
    if (!(dt > 0.0f) || !d.bodyTransform)
        return;
    phy_ContactSoundBegin(car);
    TMAT3& m = *d.bodyTransform;
    m.position = {m.position.x + d.velocity[0] * dt, m.position.y + d.velocity[1] * dt,
                  m.position.z + d.velocity[2] * dt};

    float* q = d.orientation;
    const BodyV3 w = load3(d.angularVelocity);
    const float h = 0.5f * dt;
    const float dq[4] = {-(q[1] * w.x + q[2] * w.y + q[3] * w.z), q[0] * w.x + q[2] * w.z - q[3] * w.y,
                         q[0] * w.y + q[3] * w.x - q[1] * w.z, q[0] * w.z + q[1] * w.y - q[2] * w.x};
    for (int i = 0; i < 4; ++i)
        q[i] += h * dq[i];
    const float qn = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (qn > 0.0f) {
        for (int i = 0; i < 4; ++i)
            q[i] /= qn;
    } else {
        q[0] = 1.0f, q[1] = q[2] = q[3] = 0.0f;
    }
    phy_AxesFromOrientation(d.bodyTransform, d.orientation);

    const BodyV3 vb = bodyToBody(m, load3(d.velocity));
    store3(d.bodyVelocity, vb);
    if (vb.z != 0.0f) {
        d.bodySlipTangent = -vb.x / vb.z;
        d.bodySlipTaken = 0;
    } else {
        d.bodySlipAngle = 0.0f;
        d.bodySlipTaken = 1;
    }

    const uint32_t states = d.wheelStates;
    for (float* block : {d.bodyForce, d.torque})
        block[0] = block[1] = block[2] = 0.0f;
    car->steeringLoad = 0.0f;

    phy_WheelGroundQuery(car, query, mode);
    const uint32_t n = phy_SuspensionStep(car, dt);
    phy_WheelLoads(car, n);
    d.loadMoment[0] = d.loadMoment[1] = 0.0f;

    phy_WheelLoop(car, mode, dt, states);

    const BodyV3 ext = load3(d.externalForce);
    if (n >= 2) {
        float c = 0.0f;
        for (uint32_t i = 0; i < PHY_WHEELS; ++i)
            if (phy_WheelTouching(d, i))
                if (const float* row = phy_SurfaceRow(car->wheel[i].surface, d.tyreType))
                    c += row[4];
        c /= float(n);
        const float speed = length(vb);
        if (speed > 0.0f) {
            const BodyV3 drag = mul(vb, c * 0.05f * ext.y);
            d.bodyForce[0] += drag.x;
            d.bodyForce[1] += drag.y;
            d.bodyForce[2] += drag.z;
            // Rolling drag acts at the ground: the lowest body point's height.
            float lowest = 0.0f;
            for (uint32_t i = 0; i < d.bodyPointCount && i < PHY_BODY_POINTS; ++i)
                lowest = std::min(lowest, d.bodyPoint[i][1]);
            const BodyV3 moment = bodyCross(BodyV3{0.0f, lowest, 0.0f}, drag);
            d.torque[0] += moment.x;
            d.torque[1] += moment.y;
            d.torque[2] += moment.z;
        }
    }

    const PHY_WHEEL* wh = car->wheel;
    const float frontSpan = wh[1].mount[0] - wh[0].mount[0];
    const float rearSpan = wh[2].mount[0] - wh[3].mount[0];
    const float front =
        frontSpan != 0.0f ? (wh[0].compression - wh[1].compression) * wh[0].tyreValue * ROLL_FACTOR / frontSpan : 0.0f;
    const float rear =
        rearSpan != 0.0f ? (wh[3].compression - wh[2].compression) * wh[3].tyreValue * ROLL_FACTOR / rearSpan : 0.0f;
    d.torque[2] += front * d.suspension[0][0] + rear * d.suspension[1][0];

    phy_TyreForces(car, dt, n);

    const BodyV3 world = bodyAdd(bodyToWorld(m, load3(d.bodyForce)), ext);
    store3(d.totalForce, world);
    for (int a = 0; a < 3; ++a)
        d.velocity[a] += (&world.x)[a] * d.invMass * dt;
    for (int a = 0; a < 3; ++a) {
        d.angularVelocity[a] = d.invInertia[a] * d.angularMomentum[a];
        d.angularMomentum[a] += d.torque[a] * dt;
    }

    const BodyV3 vel = load3(d.velocity), om = load3(d.angularVelocity);
    if (bodyDot(vel, vel) < 0.025f && bodyDot(om, om) < 0.025f && std::fabs(wh[0].driveTorque) < 25.0f &&
        std::fabs(wh[2].driveTorque) < 25.0f && n >= 3) {
        d.velocity[0] = d.velocity[1] = d.velocity[2] = 0.0f;
        d.angularMomentum[1] = 0.0f;
        for (PHY_WHEEL& x : car->wheel)
            x.spin = 0.0f;
    }
}
