/*
 * Interpolates the track's light at a car's wheels and across its bounding box, lays a closed
 * outline of the car on the ground and picks a scattered point ahead of it. One quad is kept per
 * car: cam_GroundQuadSelect chooses the slot that cam_GroundQuadBuild fills and the quad readers
 * use, so selecting and building come before reading. The outline and the point ahead leave the
 * quads alone; both look for ground through downQuery, seeded with wheel 0's segment. The
 * selection and the random sequence are module globals shared by every caller.
 */
#include "race/camera_ground.h"

#include "physics/car.h"
#include "race/camera_detail.h"
#include "scene/world_collision.h"
#include "scene_draw/gfx_scene.h"

#include <cmath>
#include <cstring>

using namespace cam_detail;

namespace {

// The four wheels' light as cam_GroundQuadPoint reads it: value 0 = wheel 0
// - wheel 3 and value 1 = wheel 1 - wheel 2 (the two edges along the car),
// values 2 and 3 the rear wheels' own.
struct GroundQuad {
    float value[4][3];
    float origin[2];    // m, x and z of the car's bounding box minimum
    float invExtent[2]; // 1/m
};

struct CameraGroundState {
    GroundQuad quads[PHY_MAX_CARS] = {};
    uint32_t current = 0;
    uint32_t random = 0;
    // Returned by address from cam_GroundQuadPoint, so each call overwrites what an earlier
    // pointer shows; copy the value to keep it.
    float point[3] = {};
    float centre[3] = {};
};
CameraGroundState g_cameraGround;

struct P2 {
    float x, z;
};

// A zero divisor gives 0, so a collapsed segment or a flat box yields zero weights instead of
// infinities.
float quotient(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

// Twice the signed area of triangle u, v, p; the sign tells which side of the line through u and v
// the point lies on.
float cameraGroundCross(P2 u, P2 v, P2 p) { return (v.x - u.x) * (p.z - u.z) - (v.z - u.z) * (p.x - u.x); }

float distanceToLine(P2 u, P2 v, P2 p)
{
    return std::fabs(quotient(cameraGroundCross(u, v, p), std::sqrt((v.x - u.x) * (v.x - u.x) + (v.z - u.z) * (v.z - u.z))));
}

void corners(const WCOL_SEGMENT& s, P2& a, P2& b)
{
    const float hw = s.values[6]; // half the track's width, m
    a = {s.origin[0] - hw * s.edge[0], s.origin[2] - hw * s.edge[1]};
    b = {s.origin[0] + hw * s.edge[0], s.origin[2] + hw * s.edge[1]};
}

void mix(float out[3], const float* a, float wa, const float* b, float wb, const float* c = nullptr, float wc = 0.0f)
{
    for (int k = 0; k < 3; ++k)
        out[k] = a[k] * wa + b[k] * wb + (c ? c[k] * wc : 0.0f);
}

// Blends the lights of the four corners of the track cell holding the wheel's query point. White
// stays in out when the wheel has no valid segment, or is on the last segment of an open track,
// which has no next one to blend with.
void wheelLight(const CAM_LIGHT* lights, const WCOL_MAP* map, const PHY_QUERY& q, float out[3])
{
    out[0] = out[1] = out[2] = 1.0f;
    const uint32_t n = map->segmentCount;
    const int32_t si = q.query.segment;
    if (si < 0 || uint32_t(si) >= n)
        return;
    const uint32_t i = uint32_t(si);
    if (i + 1 >= n && !(map->flags & WCOL_CLOSED))
        return;
    const uint32_t j = i + 1 >= n ? 0 : i + 1;
    const WCOL_SEGMENT& segI = map->segments[i];
    // The query's point is relative to its segment's origin, while the corners are in world
    // coordinates.
    const P2 p = {q.query.point[0] + segI.origin[0], q.query.point[2] + segI.origin[2]};
    P2 ai, bi, aj, bj;
    corners(segI, ai, bi);
    corners(map->segments[j], aj, bj);
    const CAM_LIGHT &li = lights[i], &lj = lights[j];
    const bool outsideB = cameraGroundCross(bi, bj, p) > 0.0f;
    if (outsideB || cameraGroundCross(ai, aj, p) < 0.0f) {
        // Beside the track only the nearer edge's two lights count, blended by the distances to
        // the cell's end lines: 2 m from segment i's line and 6 m from the next gives f = 0.25,
        // three quarters of the light from i.
        const float da = distanceToLine(bi, ai, p), db = distanceToLine(aj, bj, p);
        const float f = quotient(da, da + db);
        if (outsideB)
            mix(out, li.second, 1.0f - f, lj.second, f);
        else
            mix(out, li.first, 1.0f - f, lj.first, f);
        return;
    }
    // The cell cut along its diagonal from A_i to B_j.
    auto area = [](P2 u, P2 v, P2 w) { return std::fabs(cameraGroundCross(u, v, w)) * 0.5f; };
    // Each corner is weighted by the area of the triangle that p forms with the other two corners,
    // over the whole triangle's area, so a point on a corner takes that corner's light alone.
    if (cameraGroundCross(ai, bj, p) > 0.0f) {
        const float t = area(ai, bj, bi);
        mix(out, li.first, quotient(area(p, bj, bi), t), lj.second, quotient(area(ai, p, bi), t), li.second,
            quotient(area(ai, bj, p), t));
    } else {
        const float t = area(ai, aj, bj);
        mix(out, li.first, quotient(area(p, aj, bj), t), lj.first, quotient(area(ai, p, bj), t), lj.second,
            quotient(area(ai, aj, p), t));
    }
}

// The query runs from a fresh record seeded with the given segment.
WCOL_QUERY downQuery(const WCOL_MAP* map, GE_VECTOR from, int32_t levelLimit, int32_t segment)
{
    WCOL_QUERY q{};
    q.point[0] = from.x, q.point[1] = from.y, q.point[2] = from.z;
    q.direction[1] = -1.0f;
    q.levelLimit = levelLimit;
    q.segment = segment;
    if (segment < 0 || uint32_t(segment) >= map->segmentCount)
        wcol_FindNearest(map, &q);
    // The search may still leave no valid segment. Index 0 is then usable because the callers turn
    // away maps without segments.
    if (q.segment < 0 || uint32_t(q.segment) >= map->segmentCount)
        q.segment = 0;
    wcol_Query(map, &q);
    return q;
}

} // namespace

// Returns the old selection so that a caller can restore it; an index out of range changes nothing
// and just reads it.
uint32_t cam_GroundQuadSelect(uint32_t carIndex)
{
    const uint32_t previous = g_cameraGround.current;
    if (carIndex < PHY_MAX_CARS)
        g_cameraGround.current = carIndex;
    return previous;
}

void cam_GroundQuadBuild(const CAM_LIGHT* lightMap, uint32_t lightCount, const WCOL_MAP* map,
                         const CarDataRecord* carData, const PHY_CAR* car)
{
    GroundQuad& quad = g_cameraGround.quads[g_cameraGround.current];
    // Lights are indexed by segment, so a light map of another length can't be used and the wheels
    // go white.
    const bool lit = lightMap && map && car && lightCount == map->segmentCount;
    for (uint32_t w = 0; w < PHY_WHEELS; ++w) {
        float* v = quad.value[w];
        if (lit)
            wheelLight(lightMap, map, wheelQuery(*car, w), v);
        else
            v[0] = v[1] = v[2] = 1.0f;
    }
    // Without car data the box from the slot's last build stays in force.
    if (carData) {
        const PhyWord* box = carData->word;
        quad.origin[0] = box[CARDATA_BOX_MIN].f;
        quad.origin[1] = box[CARDATA_BOX_MIN + 2].f;
        quad.invExtent[0] = quotient(1.0f, box[CARDATA_BOX_MAX].f - box[CARDATA_BOX_MIN].f);
        quad.invExtent[1] = quotient(1.0f, box[CARDATA_BOX_MAX + 2].f - box[CARDATA_BOX_MIN + 2].f);
    }
    // Done last, once all four wheels hold their own light. With wheel 0 at 0.8 and wheel 3 at
    // 0.6, value 0 becomes 0.2, and halfway along that edge the reader gets 0.6 + 0.2 * 0.5 = 0.7.
    for (int k = 0; k < 3; ++k) {
        quad.value[0][k] -= quad.value[3][k];
        quad.value[1][k] -= quad.value[2][k];
    }
}

// Bilinear over the car's box, with x and z in the same axes as the box. Nothing is clamped, so a
// point outside the box extrapolates.
const float* cam_GroundQuadPoint(float x, float z)
{
    const GroundQuad& quad = g_cameraGround.quads[g_cameraGround.current];
    const float u = (x - quad.origin[0]) * quad.invExtent[0];
    const float v = (z - quad.origin[1]) * quad.invExtent[1];
    for (int k = 0; k < 3; ++k) {
        const float p = quad.value[3][k] + quad.value[0][k] * v;
        const float q = quad.value[2][k] + quad.value[1][k] * v;
        g_cameraGround.point[k] = p + (q - p) * u;
    }
    return g_cameraGround.point;
}

const float* cam_GroundQuadCentre()
{
    const GroundQuad& quad = g_cameraGround.quads[g_cameraGround.current];
    for (int k = 0; k < 3; ++k)
        g_cameraGround.centre[k] = (quad.value[0][k] + quad.value[1][k] + quad.value[2][k] + quad.value[3][k]) / 4.0f;
    return g_cameraGround.centre;
}

// Fills outline with the centre, the hull points and a copy of the first hull point, and returns
// the closing point's index: a hull of 4 writes entries 0 to 5 and returns 5. Gives -1 when the
// car has no outline points, and 0 when input is lacking or a point meets a surface from 32 to 45;
// in that last case outline may already be partly written.
int32_t cam_GroundOutlineBuild(const WCOL_MAP* map, const CarDataRecord* carData, const PHY_CAR* car,
                               float outline[CAM_OUTLINE_POINTS][3])
{
    if (!map || !carData || !car || !outline || !map->segmentCount)
        return 0;
    // The record holds at most this many points, and the buffer needs room
    // for the centre and the closing point.
    constexpr uint32_t kHeld = (uint32_t(CAR_DATA_WORDS) - uint32_t(CARDATA_OUTLINE)) / 3;
    constexpr uint32_t kRoom = CAM_OUTLINE_POINTS - 2;
    uint32_t n = carData->word[CARDATA_OUTLINE_COUNT].u;
    if (n == 0)
        return -1;
    n = n < kHeld ? n : kHeld;
    n = n < kRoom ? n : kRoom;
    const TMAT3* body = transform(*car);
    if (!body)
        return 0;

    uint32_t grounded = 0;
    for (uint32_t w = 0; w < PHY_WHEELS; ++w)
        grounded += wheelQuery(*car, w).query.surface != -1;
    // Indexed by the number of wheels on a surface: the fewer there are, the further below the
    // car's lowest outline point the ground queries start.
    constexpr float kDepth[PHY_WHEELS + 1] = {10.0f, 2.2f, 1.2f, 0.6f, 0.4f};
    const float h = kDepth[grounded];

    GE_VECTOR light{};
    const bool hasLight = gfx_WorldGetLightDirection(&light);
    GE_VECTOR pts[kRoom];
    float key[kRoom];
    float lowest = 0.0f;
    uint32_t anchor = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const PhyWord* p = &carData->word[CARDATA_OUTLINE + 3 * i];
        GE_VECTOR world = apply(*body, {p[0].f, p[1].f, p[2].f});
        if (hasLight) {
            // Slides the outline sideways against the light vector, leaving the height alone; a
            // light.x of 0.5 moves it by -0.175 m.
            world.x -= 0.35f * light.x;
            world.z -= 0.35f * light.z;
        }
        pts[i] = world;
        if (i == 0 || world.y < lowest)
            lowest = world.y;
        // The point of least z is surely on the hull, and no other point has a negative dz from
        // it, which the sort key relies on.
        if (world.z < pts[anchor].z)
            anchor = i;
    }
    // Around the anchor by rising key, then the turns of the wrong sense out.
    for (uint32_t i = 0; i < n; ++i) {
        const float dx = pts[i].x - pts[anchor].x, dz = pts[i].z - pts[anchor].z;
        // A signed squared cosine, which orders by angle without trigonometry: dx 3 and dz 4 give
        // about 0.36, dx -3 gives -0.36. Real keys stay within -1 to 1, so -2 puts the anchor
        // first, and the small term keeps a duplicate of the anchor from dividing by zero.
        key[i] = i == anchor ? -2.0f : dx * std::fabs(dx) / (dx * dx + dz * dz + 0.0001f);
    }
    // Keys and points must swap together. Afterwards anchor no longer indexes the anchor point,
    // which is now pts[0].
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (uint32_t i = 0; i + 1 < n; ++i)
            if (key[i] > key[i + 1]) {
                std::swap(key[i], key[i + 1]);
                std::swap(pts[i], pts[i + 1]);
                swapped = true;
            }
    }
    GE_VECTOR hull[kRoom];
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i) {
        while (count >= 2) {
            const GE_VECTOR a = hull[count - 2], b = hull[count - 1];
            // Only strictly negative turns are kept, so points in line with their neighbours and
            // duplicates drop out too. The anchor is never popped.
            const float turn = (b.x - a.x) * (pts[i].z - b.z) - (b.z - a.z) * (pts[i].x - b.x);
            if (turn < 0.0f)
                break;
            --count;
        }
        hull[count++] = pts[i];
    }

    const float base = lowest - h;
    float minX = hull[0].x, maxX = hull[0].x, minZ = hull[0].z, maxZ = hull[0].z;
    for (uint32_t i = 1; i < count; ++i) {
        minX = std::min(minX, hull[i].x), maxX = std::max(maxX, hull[i].x);
        minZ = std::min(minZ, hull[i].z), maxZ = std::max(maxZ, hull[i].z);
    }
    const int32_t seed = wheelQuery(*car, 0).query.segment;
    float previous = lowest;
    for (uint32_t i = 0; i <= count; ++i) {
        const GE_VECTOR at = i == 0 ? GE_VECTOR{(minX + maxX) * 0.5f, base, (minZ + maxZ) * 0.5f}
                                    : GE_VECTOR{hull[i - 1].x, base, hull[i - 1].z};
        const WCOL_QUERY q = downQuery(map, at, 31, seed);
        if (q.surface >= 32 && q.surface <= 45)
            return 0;
        // A query that finds no surface reuses the height of the point before it, or the car's
        // lowest point for the centre.
        float y = i == 0 ? lowest : previous;
        if (q.surface != -1)
            y = base + quotient(q.distance, q.normalAlong);
        outline[i][0] = at.x, outline[i][1] = y, outline[i][2] = at.z;
        previous = y;
    }
    std::memcpy(outline[count + 1], outline[1], sizeof outline[1]);
    return int32_t(count + 1);
}

// Writes a point in the car's own axes, 0 to 2.55 m of scatter beyond a distance that grows with
// speed, and returns whether ground lies below it. At 5 m/s or less the distance is 5 m, at 40 m/s
// or more it is 50 m. out is filled even when the result is 0.
uint32_t cam_GroundPointAhead(const WCOL_MAP* map, const PHY_CAR* car, float out[3])
{
    if (!map || !car || !out || !transform(*car) || !map->segmentCount)
        return 0;
    const TMAT3& body = *transform(*car);
    float speed = longSpeed(*car);
    speed = speed < 5.0f ? 5.0f : (speed > 40.0f ? 40.0f : speed);
    const uint32_t previous = g_cameraGround.random;
    // Wraps in 32 bits. From the initial 0 it becomes 421, whose low byte 165 adds 1.65 m.
    g_cameraGround.random = 319u * g_cameraGround.random + 421u;
    const float a = (speed - 5.0f) * 0.028571429f * 45.0f + 5.0f + float(g_cameraGround.random & 0xFF) * 0.01f;
    const float sum = body.position.x + body.position.y - body.position.z;
    uint32_t bits;
    std::memcpy(&bits, &sum, sizeof bits);
    // The car's position bits stir the previous random value, and the scaling spreads the 65536
    // results over -4 to just under 4 m sideways.
    const float b = float((previous + bits) % 65536u) * 0.00012207031f - 4.0f;
    out[0] = b, out[1] = 0.0f, out[2] = a;
    GE_VECTOR world = apply(body, {b, 0.0f, a});
    // The query's height comes from the car's position alone, so pitch and roll can't raise or
    // lower its start.
    world.y = body.position.y - 10.0f;
    return downQuery(map, world, 32, wheelQuery(*car, 0).query.segment).surface != -1;
}
