/*
 * Turns a collision block into a checked map, writes such a map back out, and answers ray and
 * obstacle queries against it. Loading validates the node and obstacle ranges that the queries
 * later index, then measures the path, so the queries rely on a map that passed it. A query keeps
 * its segment between calls: the side test moves it along the chain, the start half shifts the
 * point to that segment's origin and walks the plane tree, and the finish half looks for the plane
 * or circle crossed. Obstacle hits share one static ring of contact normals.
 */
#include "scene/world_collision.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "scene/spline.h"

#include <cmath>
#include <cstring>

namespace {

constexpr char kTag[] = "WCOL_PC";
constexpr char kVersion[] = "v1.6";
// Start value for the nearest crossing; it lies above the 1000000 limit tested in
// wcol_QueryFinish, so an untouched value can't count as a hit.
constexpr float kNoHit = 10000000.0f;

// The ring of obstacle contact normals the queries hand out.
struct WorldCollisionState {
    float contacts[WCOL_CONTACTS][4];
    uint32_t nextContact;
};
WorldCollisionState s_worldCollision;

// Cross product, in the ground plane, of the point's offset from the origin with the edge; height
// is ignored. Callers use only the sign, so the edge need not be unit length. With origin 0, edge
// (-1, 0) and a point at z = 5 the result is 0 - 5 * -1 = 5, which counts as ahead of the line.
float side(const WCOL_SEGMENT& s, const float* p)
{
    return (p[0] - s.origin[0]) * s.edge[1] - (p[2] - s.origin[2]) * s.edge[0];
}

// Wraps at the end whether or not WCOL_CLOSED is set, so the side tests go round an open path as a
// ring too.
int32_t nextIndex(const WCOL_MAP* map, int32_t i) { return i + 1 >= int32_t(map->segmentCount) ? 0 : i + 1; }

int32_t previousIndex(const WCOL_MAP* map, int32_t i) { return i == 0 ? int32_t(map->segmentCount) - 1 : i - 1; }

bool validSegment(const WCOL_MAP* map, int32_t i) { return i >= 0 && uint32_t(i) < map->segmentCount; }

// Describes the segment array in place: the pointers reach into segment 0 and the stride steps
// over whole segments. The map must therefore outlive the result and hold at least one segment.
SPLINE_DATA pathSpline(const WCOL_MAP* map, uint32_t flags)
{
    SPLINE_DATA s{};
    s.flags = flags | ((map->flags & WCOL_CLOSED) ? SPLINE_FLAG_CLOSED : 0u);
    s.numInfo = 3;
    s.numPoints = map->segmentCount;
    s.info = map->segments[0].origin;
    s.time = &map->segments[0].distance;
    s.endTime = map->segments[0].totalLength;
    s.stride = sizeof(WCOL_SEGMENT);
    return s;
}

float distance3(const float* a, const float* b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

struct Walk {
    bool negative;
    bool passed; // went through the node asked about
};

// Down a segment's plane tree from a node; never more steps than there are
// nodes, so no map can make it run on.
Walk walkTree(const WCOL_MAP* map, uint32_t start, const float* q, const WCOL_NODE* through)
{
    Walk w{false, false};
    uint32_t index = start;
    // A start beyond the array skips the loop and returns both flags false.
    for (uint32_t steps = 0; steps < map->nodeCount && index < map->nodeCount; ++steps) {
        const WCOL_NODE& n = map->nodes[index];
        w.passed = w.passed || &n == through;
        const float s = n.normal[0] * q[0] + n.normal[1] * q[1] + n.normal[2] * q[2] - n.distance;
        // Overwritten at each node, so the caller gets the side of the last plane reached. With a
        // floor whose lower child is a wall, a point under the floor stops there as negative,
        // while one above it is judged by the wall.
        w.negative = s < 0.0f;
        const int16_t offset = w.negative ? n.upperChild : n.lowerChild;
        if (offset == 0)
            break;
        // Offsets are signed and relative to the current node, so a child may lie before its
        // parent.
        index = uint32_t(int32_t(index) + offset);
    }
    return w;
}

bool worldCollisionRefuse(const char* why)
{
    LOG_ERROR("Collisionmap is damaged:", why);
    return false;
}

// Every index the queries follow lies inside its array, and no child chain
// comes back to a node it left.
bool checkRanges(const WCOL_MAP* map)
{
    for (uint32_t i = 0; i < map->segmentCount; ++i) {
        const WCOL_SEGMENT& s = map->segments[i];
        if (uint32_t(s.firstNode) + s.nodeCount > map->nodeCount)
            return worldCollisionRefuse("segment nodes out of range");
        if (s.nodeCount == 0 && s.firstNode > map->nodeCount)
            return worldCollisionRefuse("segment nodes out of range");
        if (uint32_t(s.firstObstacle) + s.obstacleCount > map->obstacleCount)
            return worldCollisionRefuse("segment obstacles out of range");
    }
    for (uint32_t i = 0; i < map->nodeCount; ++i)
        for (int16_t offset : {map->nodes[i].upperChild, map->nodes[i].lowerChild}) {
            // Worked out in 64 bits so that an offset reaching before node 0 shows as negative
            // instead of wrapping. An offset of 0 lands on the node itself and passes, since it
            // means no child.
            const int64_t child = int64_t(i) + offset;
            if (child < 0 || child >= int64_t(map->nodeCount))
                return worldCollisionRefuse("node child out of range");
        }
    // Depth-first colouring: 0 unseen, 1 on the current path, 2 done.
    std::vector<uint8_t> colour(map->nodeCount, 0);
    // An explicit stack, because a chain may be as long as the node array and recursion would need
    // a call frame for each link. Each entry is a node and the number of its children already
    // taken.
    std::vector<std::pair<uint32_t, uint32_t>> stack;
    for (uint32_t root = 0; root < map->nodeCount; ++root) {
        if (colour[root])
            continue;
        stack.push_back({root, 0});
        colour[root] = 1;
        while (!stack.empty()) {
            // Both names refer into the top entry, so they must not be used after a push or pop;
            // the colour is set before the pop and the child worked out before the push for that
            // reason.
            auto& [node, next] = stack.back();
            if (next == 2) {
                colour[node] = 2;
                stack.pop_back();
                continue;
            }
            const int16_t offset = next++ == 0 ? map->nodes[node].upperChild : map->nodes[node].lowerChild;
            if (offset == 0)
                continue;
            const uint32_t child = uint32_t(int32_t(node) + offset);
            // A child on the current path closes a loop. A finished child is merely shared by two
            // parents, which is allowed and not searched again.
            if (colour[child] == 1)
                return worldCollisionRefuse("node children form a cycle");
            if (colour[child] == 0) {
                colour[child] = 1;
                stack.push_back({child, 0});
            }
        }
    }
    return true;
}

// Overwrites the distances read from the file with lengths along the spline, adding up 32 chords
// per segment. A segment's distance is stored before its own chords are added, so segment 0 gets 0
// and the sum after the last one is the total.
void measurePath(WCOL_MAP* map)
{
    const SPLINE_DATA path = pathSpline(map, 0);
    float previous[3], point[3];
    spline_Interpolate(&path, previous, 0.0f);
    float length = 0.0f;
    for (uint32_t i = 0; i < map->segmentCount; ++i) {
        map->segments[i].distance = length;
        for (uint32_t k = 1; k <= 32; ++k) {
            // The parameter counts segments: i = 2 and k = 8 give 2.25, a quarter of the way
            // through the third.
            spline_Interpolate(&path, point, float(i) + float(k) / 32.0f);
            length += distance3(point, previous);
            std::memcpy(previous, point, sizeof point);
        }
    }
    map->segments[0].totalLength = length;
}

} // namespace

// Checks the header before trusting its counts, copies the arrays, then checks their indices and
// measures the path. Each failure after the first allocation frees the map, which takes the arrays
// allocated under it along.
WCOL_MAP* wcol_MapInit(const void* block, uint32_t size)
{
    ByteReader r(block, size);
    if (!block || size < WCOL_HEADER_SIZE) {
        LOG_ERROR("Collisionmap is damaged:", "truncated header");
        return nullptr;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    if (std::memcmp(bytes + 20, kVersion, 4) != 0) {
        LOG_ERROR("Collisionmap is created with\tincompatible version number");
        return nullptr;
    }
    if (std::memcmp(bytes + 12, kTag, sizeof kTag - 1) != 0) {
        LOG_ERROR("Collisionmap is not created for the PC platform");
        return nullptr;
    }
    const uint32_t segments = r.u32le();
    const uint32_t nodes = r.u32le();
    r.seek(24);
    const uint32_t flags = r.u32le();
    // Summed in 64 bits, since counts from a damaged file could wrap a 32-bit total and slip under
    // size. Once it is known to fit, the 32-bit allocation sizes below can't overflow either.
    const uint64_t fixed = WCOL_HEADER_SIZE + uint64_t(segments) * WCOL_SEGMENT_SIZE + uint64_t(nodes) * WCOL_NODE_SIZE;
    if (segments == 0 || fixed > size) {
        LOG_ERROR("Collisionmap is damaged:", segments ? "counts larger than the file" : "no segments");
        return nullptr;
    }
    // The obstacle count isn't stored; it follows from the bytes left over. With 1 segment and 1
    // node the fixed part is 36 + 68 + 24 = 128, so a 170-byte block has 42 / 20 = 2 obstacles and
    // 2 bytes are left unread.
    const uint32_t obstacles = uint32_t((size - fixed) / WCOL_OBSTACLE_SIZE);

    auto* map = static_cast<WCOL_MAP*>(mem_Alloc(nullptr, sizeof(WCOL_MAP), 1));
    if (!map)
        return nullptr;
    *map = {};
    map->segmentCount = segments;
    map->nodeCount = nodes;
    map->obstacleCount = obstacles;
    map->flags = flags;
    map->segments = static_cast<WCOL_SEGMENT*>(mem_Alloc(map, segments * uint32_t(sizeof(WCOL_SEGMENT)), 4));
    map->nodes = nodes ? static_cast<WCOL_NODE*>(mem_Alloc(map, nodes * uint32_t(sizeof(WCOL_NODE)), 4)) : nullptr;
    map->obstacles = obstacles
                         ? static_cast<WCOL_OBSTACLE*>(mem_Alloc(map, obstacles * uint32_t(sizeof(WCOL_OBSTACLE)), 4))
                         : nullptr;
    if (!map->segments || (nodes && !map->nodes) || (obstacles && !map->obstacles)) {
        mem_Free(map);
        return nullptr;
    }

    r.seek(WCOL_HEADER_SIZE);
    for (uint32_t i = 0; i < segments; ++i) {
        WCOL_SEGMENT& s = map->segments[i];
        for (float& v : s.origin)
            v = r.f32le();
        for (float& v : s.edge)
            v = r.f32le();
        for (float& v : s.values)
            v = r.f32le();
        s.distance = r.f32le();
        s.totalLength = r.f32le();
        s.extra = r.f32le();
        s.nodeCount = r.u16le();
        s.firstNode = r.u16le();
        s.obstacleCount = r.u16le();
        s.firstObstacle = r.u16le();
    }
    for (uint32_t i = 0; i < nodes; ++i) {
        WCOL_NODE& n = map->nodes[i];
        for (float& v : n.normal)
            v = r.f32le();
        n.distance = r.f32le();
        const uint32_t children = r.u32le();
        // The upper child sits in the high half and both halves are signed: 0x0001FFFE gives upper
        // 1 and lower -2.
        n.upperChild = int16_t(children >> 16);
        n.lowerChild = int16_t(children & 0xFFFF);
        n.surface = r.u32le();
    }
    for (uint32_t i = 0; i < obstacles; ++i) {
        WCOL_OBSTACLE& o = map->obstacles[i];
        o.centre[0] = r.f32le();
        o.centre[1] = r.f32le();
        o.radiusSquared = r.f32le();
        o.inverseRadius = r.f32le();
        o.level = r.u32le();
    }
    // The indices must be checked before the map is handed out, as the queries use them without
    // testing again.
    if (r.failed() || !checkRanges(map)) {
        mem_Free(map);
        return nullptr;
    }
    measurePath(map);
    return map;
}

void wcol_MapFree(WCOL_MAP*& map)
{
    mem_Free(map);
    map = nullptr;
}

// Mirrors the field order of wcol_MapInit, so a change to one needs the same change in the other.
// The obstacle count is not written; the reader derives it from the length.
std::vector<uint8_t> wcol_MapEncode(const WCOL_MAP* map)
{
    ByteWriter w;
    w.u32le(map->segmentCount);
    w.u32le(map->nodeCount);
    w.u32le(0);
    w.fixedString(kTag, 8);
    w.bytes(kVersion, 4);
    w.u32le(map->flags);
    w.zeros(8);
    for (uint32_t i = 0; i < map->segmentCount; ++i) {
        const WCOL_SEGMENT& s = map->segments[i];
        for (float v : s.origin)
            w.f32le(v);
        for (float v : s.edge)
            w.f32le(v);
        for (float v : s.values)
            w.f32le(v);
        w.f32le(s.distance);
        w.f32le(s.totalLength);
        w.f32le(s.extra);
        w.u16le(s.nodeCount);
        w.u16le(s.firstNode);
        w.u16le(s.obstacleCount);
        w.u16le(s.firstObstacle);
    }
    for (uint32_t i = 0; i < map->nodeCount; ++i) {
        const WCOL_NODE& n = map->nodes[i];
        for (float v : n.normal)
            w.f32le(v);
        w.f32le(n.distance);
        // Going through uint16_t keeps a negative lower child out of the upper half: -1 becomes
        // 0xFFFF, not 0xFFFFFFFF.
        w.u32le(uint32_t(uint16_t(n.upperChild)) << 16 | uint16_t(n.lowerChild));
        w.u32le(n.surface);
    }
    for (uint32_t i = 0; i < map->obstacleCount; ++i) {
        const WCOL_OBSTACLE& o = map->obstacles[i];
        w.f32le(o.centre[0]);
        w.f32le(o.centre[1]);
        w.f32le(o.radiusSquared);
        w.f32le(o.inverseRadius);
        w.u32le(o.level);
    }
    return w.take();
}

// Compares squared ground distances, so the start value of 1000000 means a reach of 1000 m. With
// no origin nearer than that, query->segment keeps its old value; on a tie the lower index wins.
void wcol_FindNearest(const WCOL_MAP* map, WCOL_QUERY* query)
{
    float best = 1000000.0f;
    for (uint32_t i = 0; i < map->segmentCount; ++i) {
        const float dx = query->point[0] - map->segments[i].origin[0];
        const float dz = query->point[2] - map->segments[i].origin[2];
        const float d = dx * dx + dz * dz;
        if (d < best) {
            best = d;
            query->segment = int32_t(i);
        }
    }
}

// Moves the cached segment to the one whose line the point has passed while not yet past the next.
// With lines at z = 0, 50 and 100, a point at z = 70 and a start at 0, the forward walk stops at 2
// and the backward walk at 1. An invalid index is left alone.
void wcol_SideTest(const WCOL_MAP* map, WCOL_QUERY* query)
{
    int32_t i = query->segment;
    if (!validSegment(map, i))
        return;
    // A point ahead of every line (or behind every line) would walk round for
    // ever: one lap at most each way.
    const uint32_t n = map->segmentCount;
    // Most queries still lie between their segment's line and the next one:
    // the walk below would look at both lines and the first again, to stay.
    if (n >= 2 && side(map->segments[i], query->point) > 0.0f &&
        !(side(map->segments[nextIndex(map, i)], query->point) > 0.0f))
        return;
    for (uint32_t steps = 0; steps < n && side(map->segments[i], query->point) > 0.0f; ++steps)
        i = nextIndex(map, i);
    uint32_t steps = 0;
    // Steps back at least once, because the forward walk stops on a line the point has not passed.
    // A point exactly on a line thus goes to the segment before it, as in the shortcut above.
    do {
        i = previousIndex(map, i);
        ++steps;
    } while (steps < n && side(map->segments[i], query->point) < 0.0f);
    query->segment = i;
}

// Tells whether the point lies between lines near the cached segment, without changing the query.
// It tries nine lines forwards for one not yet passed, then up to nine backwards from there for
// one reached.
uint32_t wcol_CheckSideNearby(const WCOL_MAP* map, WCOL_QUERY* query)
{
    int32_t i = query->segment;
    if (!validSegment(map, i))
        return 0;
    bool found = false;
    for (int k = 0; k < 9 && !found; ++k) {
        if (side(map->segments[i], query->point) <= 0.0f)
            found = true;
        else
            i = nextIndex(map, i);
    }
    if (!found)
        return 0;
    for (int k = 0; k < 9; ++k) {
        i = previousIndex(map, i);
        if (side(map->segments[i], query->point) >= 0.0f)
            return 1;
    }
    return 0;
}

// Intersects the 1.5 m of path leading up to the point with each circle. Point and centres must
// share the segment's origin, and the direction must have unit length in x and z, since the
// constants assume it. The first circle hit in list order wins, not the nearest.
bool wcol_ObstacleTest(const WCOL_OBSTACLE* obstacles, uint32_t count, WCOL_QUERY* query, int32_t levelLimit)
{
    const float px = query->point[0], pz = query->point[2];
    const float dx = query->direction[0], dz = query->direction[2];
    const float sx = px - 1.5f * dx, sz = pz - 1.5f * dz;
    const float ex = 1.5f * dx, ez = 1.5f * dz;
    for (uint32_t i = 0; i < count; ++i) {
        const WCOL_OBSTACLE& o = obstacles[i];
        if (!(int32_t(o.level) < levelLimit))
            continue;
        const float cx = o.centre[0], cz = o.centre[1];
        const float b = 2.0f * ((sx - cx) * ex + (sz - cz) * ez);
        // The quadratic's leading term is 1.5 * 1.5 = 2.25, hence 4 * 2.25 = 9 here and 1 / 4.5 =
        // 0.2222 below. For a point at 0 moving along +z and a circle of radius 1 at z = 0.5: b =
        // -6, disc = 36 - 27 = 9, r0 = 0.667, so entry is at z = -0.5 and the distance -0.5.
        const float disc =
            b * b - 9.0f * (cx * cx + cz * cz + sx * sx + sz * sz - 2.0f * (cx * sx + cz * sz) - o.radiusSquared);
        if (!(disc > 0.0f))
            continue;
        const float root = std::sqrt(disc);
        const float r1 = (root - b) * 0.22222222f;
        const float r0 = (-b - root) * 0.22222222f;
        if (!(r1 > 0.0f) || !(r0 < 1.0f))
            continue;
        const float hx = sx + r0 * ex, hz = sz + r0 * ez;
        const float dist = -std::sqrt((hx - px) * (hx - px) + (hz - pz) * (hz - pz));
        if (!(dist <= -0.0005f))
            continue;
        // The caller gets a pointer into the ring, good until WCOL_CONTACTS further hits have come
        // round to the same slot.
        float* contact = s_worldCollision.contacts[s_worldCollision.nextContact];
        s_worldCollision.nextContact = (s_worldCollision.nextContact + 1) % WCOL_CONTACTS;
        contact[0] = (hx - cx) * o.inverseRadius;
        contact[1] = 0.0f;
        contact[2] = (hz - cz) * o.inverseRadius;
        query->normalAlong = dx * contact[0] + dz * contact[2];
        query->surface = int32_t(o.level);
        query->contact = contact;
        query->distance = dist;
        return true;
    }
    return false;
}

uint32_t wcol_QueryStart(const WCOL_MAP* map, WCOL_QUERY* query)
{
    wcol_SideTest(map, query);
    query->surface = -1;
    if (!validSegment(map, query->segment))
        return WCOL_QUERY_DONE;
    const WCOL_SEGMENT& seg = map->segments[query->segment];
    float* p = query->point;
    // From here the point is relative to the segment, so a caller must set it again before reusing
    // the query. With an invalid segment it stays as given.
    for (int k = 0; k < 3; ++k)
        p[k] -= seg.origin[k];
    if (seg.nodeCount && walkTree(map, seg.firstNode, p, nullptr).negative)
        return WCOL_QUERY_PLANES;
    return seg.obstacleCount ? WCOL_QUERY_OBSTACLES : WCOL_QUERY_DONE;
}

void wcol_QueryFinish(const WCOL_MAP* map, WCOL_QUERY* query, uint32_t need)
{
    // Must come before the segment is looked up, as DONE is also returned for an invalid index.
    if (need == WCOL_QUERY_DONE)
        return;
    const WCOL_SEGMENT& seg = map->segments[query->segment];
    const float* p = query->point;
    const float* dir = query->direction;

    float best = kNoHit, bestD = 0.0f, bestC = 0.0f;
    const WCOL_NODE* accepted = nullptr;
    if (need == WCOL_QUERY_PLANES) {
        for (uint32_t k = 0; k < seg.nodeCount; ++k) {
            const WCOL_NODE& n = map->nodes[seg.firstNode + k];
            if (!(int32_t(n.surface) < query->levelLimit))
                continue;
            const float d = n.normal[0] * p[0] + n.normal[1] * p[1] + n.normal[2] * p[2] - n.distance;
            const float c = n.normal[0] * dir[0] + n.normal[1] * dir[1] + n.normal[2] * dir[2];
            // Only planes the point is behind and the direction runs into can have been crossed;
            // the small margin also keeps the division below away from zero.
            if (!(d < 0.0f) || !(c < -0.00001f))
                continue;
            const float t = d / c;
            if (!(t < best))
                continue;
            // Goes back along the direction to the plane and a hair beyond, onto its front. With a
            // floor at y = 0, a point at y = -0.3 and a direction straight down, d = -0.3, c = -1,
            // t = 0.3 and the height becomes 0.00001.
            const float h[3] = {p[0] - (t + 0.00001f) * dir[0], p[1] - (t + 0.00001f) * dir[1],
                                p[2] - (t + 0.00001f) * dir[2]};
            const Walk w = walkTree(map, seg.firstNode, h, &n);
            // The crossing counts only if the tree reaches this plane there and ends on the open
            // side; otherwise the plane was met outside the part that bounds the road.
            if (w.passed && !w.negative) {
                best = t;
                accepted = &n;
                bestD = d;
                bestC = c;
            }
        }
    }
    if (accepted && best < 1000000.0f) {
        // A plane hit leaves query->contact as it was, and an obstacle hit leaves query->node, so
        // the field of the other kind may be from an earlier query.
        query->node = accepted;
        query->surface = int32_t(accepted->surface);
        query->distance = bestD;
        query->normalAlong = bestC;
        return;
    }
    // Most segments have no obstacles: no call to find none.
    if (seg.obstacleCount)
        wcol_ObstacleTest(map->obstacles ? map->obstacles + seg.firstObstacle : nullptr, seg.obstacleCount, query,
                          query->levelLimit);
}

void wcol_Query(const WCOL_MAP* map, WCOL_QUERY* query) { wcol_QueryFinish(map, query, wcol_QueryStart(map, query)); }

void wcol_SplineEvaluate(const WCOL_MAP* map, float parameter, float* out)
{
    const SPLINE_DATA path = pathSpline(map, SPLINE_FLAG_TIME | SPLINE_FLAG_WRAP);
    spline_Interpolate(&path, out, parameter);
}

float wcol_GetTotalLength(const WCOL_MAP* map) { return map->segments[0].totalLength; }

// An index at or past the end gives the whole length, so the difference between index + 1 and
// index is a segment's length for the last one too.
float wcol_GetDistanceAt(const WCOL_MAP* map, int32_t index)
{
    if (index < 0)
        return 0.0f;
    if (uint32_t(index) >= map->segmentCount)
        return wcol_GetTotalLength(map);
    return map->segments[index].distance;
}
