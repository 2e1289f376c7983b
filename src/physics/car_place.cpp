/*
 * Works out where a car goes and stands it there, and carries its attachment points into world
 * axes. Grid placement takes two steps: phy_CarPlaceOnGrid only stores a position and a heading in
 * the car, and phy_CarStandOnGrid later moves the car to them. phy_CarPlaceOnPath does both at
 * once from the car's line distance. Both ways of standing a car call phy_ResetDynamics first and
 * then standAt, which writes the orientation, the body matrix and the collision queries.
 * phy_CarPointsUpdate reads that matrix, so its results are copies that go stale once the body
 * moves.
 */
#include "physics/car_place.h"

#include "foundation/error_reporter.h"
#include "foundation/sim_math.h"
#include "physics/car_setup.h"
#include "physics/lanes.h"
#include "physics/physics.h"
#include "scene/world_collision.h"

#include <cmath>
#include <cstring>

namespace {

struct Vec {
    float x, y, z;
};

Vec carPlaceSub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec carPlaceAdd(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec scale(Vec a, float k) { return {a.x * k, a.y * k, a.z * k}; }

Vec linePoint(const PHY_HOOKS& hooks, const AI_PATH* line, float distance)
{
    float p[3] = {};
    hooks.pathGetPos(line, p, distance);
    return {p[0], p[1], p[2]};
}

// A null car is logged, while unset hooks are refused quietly. Callers rely on this test, because
// linePoint and the width queries call the hooks without checking them again.
bool canPlace(const PHY_CAR* car, const PHY_HOOKS& hooks)
{
    if (!car) {
        LOG_NULL_ARG();
        return false;
    }
    return hooks.pathGetPos && hooks.trackWidthAt;
}

// A world point or direction from body axes: x X row + y Y row + z Z row (+ P).
void carPlaceToWorld(const TMAT3& m, const float* p, bool withPosition, float* out)
{
    const GE_VECTOR* rows[3] = {&m.xAxis, &m.yAxis, &m.zAxis};
    out[0] = p[0] * rows[0]->x + p[1] * rows[1]->x + p[2] * rows[2]->x;
    out[1] = p[0] * rows[0]->y + p[1] * rows[1]->y + p[2] * rows[2]->y;
    out[2] = p[0] * rows[0]->z + p[1] * rows[1]->z + p[2] * rows[2]->z;
    if (withPosition) {
        out[0] += m.position.x;
        out[1] += m.position.y;
        out[2] += m.position.z;
    }
}

void copyRow(const GE_VECTOR& v, float* out)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

void dataPoint(const CarDataRecord* data, uint32_t first, float* out)
{
    for (uint32_t k = 0; k < 3; ++k)
        out[k] = data->word[first + k].f;
}

// The quaternion (q0, 0, q2, 0) turning +z onto the unit heading (x, z) about
// the vertical axis; a heading straight back takes the second form.
void headingTurn(float x, float z, float* q0, float* q2)
{
    // For a unit heading a is 1, so the first form has r = sqrt(2 + 2z). Heading (1, 0) gives r =
    // 1.414 and q0 = q2 = 0.707, a quarter turn towards +x. Heading (0, -1) would make that r zero
    // and divide by it; t is then -1, and the second form gives r = 2, q2 = 1, q0 = 0.
    const float a = x * x + z * z;
    const float t = 2.0f * z + a;
    if (t >= 0.0f) {
        const float r = std::sqrt(t + 1.0f);
        *q0 = r / 2.0f;
        *q2 = x / r;
    } else {
        const float r = std::sqrt(a - 2.0f * z + 1.0f);
        *q2 = r / 2.0f;
        *q0 = x / r;
    }
}

// Every query of the car starts again from the new position.
void refreshQuery(PHY_QUERY& q, const WCOL_MAP* map, Vec position)
{
    q.query.point[0] = position.x;
    q.query.point[1] = position.y;
    q.query.point[2] = position.z;
    // The search reads the point just written, so the point has to be set first. Without a map the
    // point still moves and the surface is still forgotten.
    if (map)
        wcol_FindNearest(map, &q.query);
    q.surface = -1;
    q.flags = 0x3F;
}

// Stands the car still at the position, heading along the unit direction
// (x, z), and starts every query of the car again from there.
void standAt(PHY_CAR* car, const WCOL_MAP* map, Vec position, Vec dir)
{
    float q0, q2;
    headingTurn(dir.x, dir.z, &q0, &q2);
    PHY_DYNAMICS& dyn = car->dyn;
    dyn.orientation[0] = q0;
    dyn.orientation[1] = 0.0f;
    dyn.orientation[2] = q2;
    dyn.orientation[3] = 0.0f;
    if (TMAT3* m = dyn.bodyTransform) {
        m->position = {position.x, position.y, position.z};
        // The same turn written out as matrix rows, so that the matrix agrees with the quaternion
        // at once. The up axis is straight up: the car is put down level even on a slope.
        m->xAxis = {1.0f - 2.0f * q2 * q2, 0.0f, -2.0f * q0 * q2};
        m->yAxis = {0.0f, 1.0f, 0.0f};
        m->zAxis = {2.0f * q0 * q2, 0.0f, 1.0f - 2.0f * q2 * q2};
    }

    refreshQuery(car->query, map, position);
    // The wheels and body points start from the car's position too, not from their own places on
    // the body.
    for (PHY_WHEEL& wheel : car->wheel)
        refreshQuery(wheel.ground, map, position);
    for (float& w : car->lineFollow)
        w = 0.0f;
    car->lineFollowCounter = 10;
    for (uint32_t i = 0; i < dyn.bodyPointCount && i < PHY_BODY_POINTS; ++i)
        refreshQuery(car->pointQuery[i], map, position);
    if (car->playerType == PHY_PLAYER_NETWORK)
        car->controls.buttons = 0;
}

} // namespace

void phy_CarPlaceOnGrid(PHY_CAR* car, uint32_t gridIndex, float startDistance, float rowSpacing, float sideOffset,
                        float stagger)
{
    const PHY_HOOKS& hooks = phy_GetHooks();
    if (!canPlace(car, hooks))
        return;
    const PHY_RACE& race = phy_GetRace();
    const bool odd = (gridIndex & 1) != 0;
    // Two places share a row. With start 100, spacing 8 and stagger 4, place 3 is in row 1: 100 -
    // 8 = 92, less the stagger = 88.
    float d = startDistance - float(gridIndex >> 1) * rowSpacing;
    if (odd)
        d -= stagger;
    // A reversed race measures from the line's zero the other way, so 88 becomes -88 and the path
    // hook is asked for negative distances.
    if (race.reversed)
        d = -d;
    const Vec ahead = linePoint(hooks, race.mainLine, d + 2.0f);
    const Vec behind = linePoint(hooks, race.mainLine, d - 2.0f);
    // Swapped in a reversed race so that b to a points the way the cars will drive.
    const Vec a = race.reversed ? behind : ahead;
    const Vec b = race.reversed ? ahead : behind;
    // Half the chord serves twice: added to b it gives the middle of the chord, and scaled to unit
    // length it gives the heading.
    const Vec half = scale(carPlaceSub(a, b), 0.5f);
    const Vec centre = carPlaceAdd(b, half);

    float left = 0.0f, right = 0.0f;
    hooks.trackWidthAt(race.mainLine, d, &left, &right);
    const float e1 = race.reversed ? right : left;
    const float e2 = race.reversed ? left : right;
    // The first term is the middle of the track, the second the place's own side. Widths 4 and 6
    // with sideOffset 3 give 1 + 1.5 = 2.5 for even places and 1 - 1.5 = -0.5 for odd ones, so a
    // pair stands sideOffset apart.
    const float lateral = (e2 - e1) / 2.0f + (odd ? -sideOffset : sideOffset) / 2.0f;

    const float length = std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z);
    // If both line points coincide there is no direction to take, and the car faces +z instead of
    // dividing by zero.
    const Vec u = length != 0.0f ? scale(half, 1.0f / length) : Vec{0.0f, 0.0f, 1.0f};
    float w, q;
    headingTurn(u.x, u.z, &w, &q);
    // The same x axis that standAt builds from this turn, so lateral is measured along the car's
    // own right.
    const Vec side = {1.0f - 2.0f * q * q, 0.0f, -2.0f * q * w};
    car->gridPosition[0] = centre.x + side.x * lateral;
    car->gridPosition[1] = centre.y;
    car->gridPosition[2] = centre.z + side.z * lateral;
    car->gridHeading[0] = u.x;
    car->gridHeading[1] = u.z;
}

void phy_CarStandOnGrid(PHY_CAR* car)
{
    if (!car) {
        LOG_NULL_ARG();
        return;
    }
    // This clears the motion but leaves the orientation alone; standAt sets that afterwards.
    phy_ResetDynamics(car);
    const Vec slot{car->gridPosition[0], car->gridPosition[1] + 0.2f, car->gridPosition[2]};
    standAt(car, phy_GetRace().map, slot, Vec{car->gridHeading[0], 0.0f, car->gridHeading[1]});
}

void phy_CarPointsUpdate(PHY_CAR* car)
{
    if (!car || !car->dyn.bodyTransform || !car->carData) {
        LOG_NULL_ARG();
        return;
    }
    const TMAT3& m = *car->dyn.bodyTransform;
    PHY_ATTACHMENTS& a = car->attach;
    // The wheel loop keeps the front left wheel's sine and cosine with the
    // angle it took them of, mostly the angle still steered.
    const PHY_DYNAMICS& d = car->dyn;
    const float angle = d.steerAngle[0];
    // The bits are compared, so the kept pair is used only for exactly the same angle.
    // phy_ResetDynamics zeroes the angle without touching the pair, and this test then has them
    // worked out again.
    const bool kept = d.steerTrigSet && std::memcmp(&d.steerTrigOf[0], &angle, sizeof angle) == 0;
    const float c = kept ? d.steerCos[0] : sim_Cos(angle);
    const float s = kept ? d.steerSin[0] : sim_Sin(angle);
    // Forward turns towards the right axis as the angle grows: at a quarter turn c = 0 and s = 1,
    // and steeredForward equals the x axis.
    a.steeredForward[0] = c * m.zAxis.x + s * m.xAxis.x;
    a.steeredForward[1] = c * m.zAxis.y + s * m.xAxis.y;
    a.steeredForward[2] = c * m.zAxis.z + s * m.xAxis.z;
    copyRow(m.zAxis, a.forward);
    a.steeredRight[0] = c * m.xAxis.x - s * m.zAxis.x;
    a.steeredRight[1] = c * m.xAxis.y - s * m.zAxis.y;
    a.steeredRight[2] = c * m.xAxis.z - s * m.zAxis.z;
    copyRow(m.xAxis, a.right);
    copyRow(m.yAxis, a.up);
    float p[3];
    dataPoint(car->carData, CARDATA_POINT_A, p);
    carPlaceToWorld(m, p, true, a.pointA);
    dataPoint(car->carData, CARDATA_POINT_A + 3, p);
    carPlaceToWorld(m, p, true, a.pointB);
    // The four points (or directions) of each set side by side, as toWorld
    // does one: the same operations in each lane.
    auto four = [&](uint32_t first, bool withPosition, float(*out)[3]) {
        // Twelve words hold four xyz triples, so words 0, 3, 6 and 9 are the four x values.
        const PhyWord* w = car->carData->word + first;
        const F4 x = f4(w[0].f, w[3].f, w[6].f, w[9].f), y = f4(w[1].f, w[4].f, w[7].f, w[10].f),
                 z = f4(w[2].f, w[5].f, w[8].f, w[11].f);
        float v[3][4];
        for (int k = 0; k < 3; ++k) {
            const F4 world = toWorld4(m, k, x, y, z);
            store4(v[k], withPosition ? world + f4(axisComponent(m.position, k)) : world);
        }
        // The lanes come out by axis and then point; the attachments are kept by point and then
        // axis.
        for (uint32_t i = 0; i < 4; ++i)
            for (int k = 0; k < 3; ++k)
                out[i][k] = v[k][i];
    };
    four(CARDATA_POINTS_C, true, a.pointC);
    four(CARDATA_POINTS_D, true, a.pointD);
    four(CARDATA_POINTS_F, true, a.pointF);
    four(CARDATA_DIRECTIONS_E, false, a.directionE);
}

void phy_CarPlaceOnPath(PHY_CAR* car, uint32_t unused)
{
    (void)unused;
    const PHY_HOOKS& hooks = phy_GetHooks();
    if (!canPlace(car, hooks))
        return;
    const PHY_RACE& race = phy_GetRace();
    phy_ResetDynamics(car);
    const float d = car->lineDistance;
    float left = 0.0f, right = 0.0f;
    hooks.trackWidthAt(car->line, d, &left, &right);
    car->trackWidth[0] = left;
    car->trackWidth[1] = right;
    // Widths 4 and 6 give 6 - 1.6 = 4.4, widths 6 and 4 give -4.4. Equal widths take the first
    // form.
    const float offset = left <= right ? right - 1.6f : 1.6f - left;

    const Vec p1 = linePoint(hooks, car->line, d - 2.0f);
    const Vec p2 = linePoint(hooks, car->line, d + 2.0f);
    Vec dir = carPlaceSub(p2, p1);
    Vec position = carPlaceAdd(p1, scale(dir, 0.5f));
    const Vec side = {-dir.z, 0.0f, dir.x};
    const float sideLength = std::sqrt(side.x * side.x + side.z * side.z);
    // side is as long as the level part of dir, about 4 m, so dividing by its length makes offset
    // count in metres.
    if (sideLength != 0.0f)
        position = carPlaceAdd(position, scale(side, offset / sideLength));
    // Turned only after the sideways step, which has to use the line's own direction.
    if (race.trackDirection > 0)
        dir = scale(dir, -1.0f);
    position.y += 0.2f;

    const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    if (length != 0.0f) {
        // y is left unscaled because standAt uses only x and z.
        dir.x /= length;
        dir.z /= length;
    }
    standAt(car, race.map, position, dir);
}
