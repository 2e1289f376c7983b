// A track's collision map: a chain of path segments along the track, each with
// a tree of ground and wall planes and a list of round obstacles. The wheels
// cast rays against it, the race order and the computer drivers measure
// progress along its path, the cameras use both. The file ("WCOL_PC" "v1.6")
// is read field by field into this record, so the loaded block need not stay.
#pragma once
#include <cstdint>
#include <vector>

struct WCOL_SEGMENT {
    float origin[3];    // also the path spline's control point, m
    float edge[2];      // edge direction in the ground plane (x, z): the side test's line
    float values[7];    // carried with the path, not used here
    float distance;     // along the path from segment 0's origin, m (set by wcol_MapInit)
    float totalLength;  // segment 0 only: the whole path, m (set by wcol_MapInit)
    float extra;        // carried, not used here
    uint16_t nodeCount; // candidate plane nodes
    uint16_t firstNode; // index of the first of them
    uint16_t obstacleCount;
    uint16_t firstObstacle;
};
static_assert(sizeof(WCOL_SEGMENT) == 68, "the path spline steps over segments by their file size");

struct WCOL_NODE {
    float normal[3];
    float distance;     // plane distance, m
    int16_t upperChild; // nodes from this one, taken on the negative side; 0 = none
    int16_t lowerChild; // taken on the non-negative side; 0 = none
    uint32_t surface;   // surface id, also compared with a query's level limit
};

struct WCOL_OBSTACLE {
    float centre[2];     // x, z relative to the segment's origin, m
    float radiusSquared; // m^2
    float inverseRadius; // 1/m
    uint32_t level;
};

struct WCOL_MAP {
    uint32_t segmentCount;
    uint32_t nodeCount;
    uint32_t obstacleCount;
    uint32_t flags; // WCOL_CLOSED
    WCOL_SEGMENT* segments;
    WCOL_NODE* nodes;
    WCOL_OBSTACLE* obstacles;
};

enum : uint32_t {
    WCOL_CLOSED = 1, // the path is a closed loop
    WCOL_HEADER_SIZE = 36,
    WCOL_SEGMENT_SIZE = 68,
    WCOL_NODE_SIZE = 24,
    WCOL_OBSTACLE_SIZE = 20,
    WCOL_CONTACTS = 16,
};

// A ray or obstacle query: filled by the caller, updated by the queries.
struct WCOL_QUERY {
    float point[3];        // on return relative to the cached segment's origin
    float direction[3];    // unit
    int32_t surface;       // hit surface id or obstacle level, -1 when nothing was hit
    int32_t levelLimit;    // planes and obstacles at or above it are ignored
    const WCOL_NODE* node; // the plane hit
    const float* contact;  // an obstacle's contact normal (x, 0, z, spare)
    float distance;        // signed plane or obstacle distance at the hit
    float normalAlong;     // the hit normal along the direction
    int32_t segment;       // cached segment index
};

// Reads and checks a map block; the map (one memory block with everything
// under it) or null with the reason reported.
WCOL_MAP* wcol_MapInit(const void* block, uint32_t size);
void wcol_MapFree(WCOL_MAP*& map);
// The file bytes of a map, as wcol_MapInit reads them.
std::vector<uint8_t> wcol_MapEncode(const WCOL_MAP* map);

void wcol_FindNearest(const WCOL_MAP* map, WCOL_QUERY* query);
void wcol_SideTest(const WCOL_MAP* map, WCOL_QUERY* query);
uint32_t wcol_CheckSideNearby(const WCOL_MAP* map, WCOL_QUERY* query);
void wcol_Query(const WCOL_MAP* map, WCOL_QUERY* query);
// wcol_Query in two halves, for a caller whose direction costs work: the
// start finds the segment and the point's side of its planes, and says what
// the finish needs the direction for; on WCOL_QUERY_DONE the answer is in
// (nothing hit) and the direction is never read.
enum : uint32_t { WCOL_QUERY_DONE, WCOL_QUERY_PLANES, WCOL_QUERY_OBSTACLES };
uint32_t wcol_QueryStart(const WCOL_MAP* map, WCOL_QUERY* query);
void wcol_QueryFinish(const WCOL_MAP* map, WCOL_QUERY* query, uint32_t need);
// Circles against a point moving along the query's direction; 1 on a hit.
bool wcol_ObstacleTest(const WCOL_OBSTACLE* obstacles, uint32_t count, WCOL_QUERY* query, int32_t levelLimit);
void wcol_SplineEvaluate(const WCOL_MAP* map, float parameter, float* out);
float wcol_GetTotalLength(const WCOL_MAP* map);
float wcol_GetDistanceAt(const WCOL_MAP* map, int32_t index);
