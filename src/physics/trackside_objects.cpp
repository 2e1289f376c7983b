/*
 * Places cones, signs, hay cubes and flags named in a track's scene text, and moves them during
 * the race. extraobj_Load reads the scene, extraobj_PlaceFromScene fills the arrays in s_extra,
 * and extraobj_LoadObjects gives each entry its model. extraobj_Reset must then run before the
 * first step, as it sets the mass, orientation and contact queries of the solid props.
 * extraobj_CarUpdate steps those as rigid bodies against the ground and the cars, while
 * extraobj_Update animates the flags as cloth.
 */
#include "physics/trackside_objects.h"

#include "foundation/error_reporter.h"
#include "foundation/file_handler.h"
#include "foundation/memory.h"
#include "foundation/sim_math.h"
#include "physics/physics.h"
#include "scene/objects.h"
#include "scene/package_index.h"
#include "shell/main_package.h"
#include "shell/track_table.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr float kMass = 0.6912f;
constexpr float kDegrees = 0.01745328f;
constexpr uint32_t kLineSize = 256;

// Points in body axes at which contact with the ground and the cars is tested. Cone points are
// used as they stand; those of signs and hay cubes are later clamped to the loaded model's box.
const float kConePoints[EXTRA_CONE_POINTS][3] = {
    {0.0f, 0.6f, 0.0f},   {0.3f, -0.4f, 0.3f},   {0.3f, -0.4f, -0.3f},
    {-0.3f, -0.4f, 0.3f}, {-0.3f, -0.4f, -0.3f}, {0.0f, 0.0f, 0.0f},
};
const float kSignPoints[EXTRA_SIGN_POINTS][3] = {
    {1.7f, -1.57f, 1.1f}, {1.7f, -1.57f, -1.1f}, {-1.7f, -1.57f, 1.1f}, {-1.7f, -1.57f, -1.1f},
    {1.7f, 1.55f, 0.0f},  {1.7f, -0.4f, 0.0f},   {-1.7f, 1.55f, 0.0f},  {-1.7f, -0.4f, 0.0f},
    {0.7f, 0.0f, 0.0f},   {-0.7f, 0.0f, 0.0f},   {0.0f, 0.0f, 0.0f},
};
const float kHayPoints[EXTRA_HAY_POINTS][3] = {
    {1.3f, 1.4f, 1.3f},   {1.3f, 1.4f, -1.3f},  {1.3f, -1.4f, 1.3f},   {1.3f, -1.4f, -1.3f}, {-1.3f, 1.4f, 1.3f},
    {-1.3f, 1.4f, -1.3f}, {-1.3f, -1.4f, 1.3f}, {-1.3f, -1.4f, -1.3f}, {0.0f, -1.4f, 1.3f},  {0.0f, -1.4f, -1.3f},
    {1.3f, -1.4f, 0.0f},  {-1.3f, -1.4f, 0.0f}, {0.0f, 1.4f, 1.3f},    {0.0f, 1.4f, -1.3f},  {1.3f, 1.4f, 0.0f},
    {-1.3f, 1.4f, 0.0f},  {1.3f, 0.0f, 0.0f},   {-1.3f, 0.0f, 0.0f},   {0.0f, 1.4f, 0.0f},   {0.0f, -1.4f, 0.0f},
    {0.0f, 0.0f, 1.3f},   {0.0f, 0.0f, -1.3f},
};

// Kind words as the scan tests them at each position of an object path.
const struct {
    const char* word;
    ExtraKind kind;
} kKindWords[] = {{"Flag", EXTRA_FLAG}, {"Cone", EXTRA_CONE}, {"Sign", EXTRA_SIGN}, {"HayCube", EXTRA_HAY}};

struct Placement {
    ExtraKind kind;
    char model[EXTRA_MODEL_NAME];
    float position[3];
    // Three angles are kept, but resetObject turns a prop by the first one only.
    float rotation[3]; // rad
};

// Hull normals of one car, turned into world axes.
struct CarHull {
    float normal[PHY_HULL_PLANES][3];
};

struct ExtraState {
    // Indexed by ExtraKind. The loops up to 3 and the objects array rely on cones, signs and hay
    // cubes being kinds 0 to 2, with flags after them.
    uint32_t count[EXTRA_KINDS];
    ExtraObject* objects[3]; // cones, signs, hay cubes
    ExtraFlag* flags;
    // Allocated on the first placement, kept when another scene is placed, and freed by
    // extraobj_Exit. It may be null after a failed allocation, which extraobj_CarUpdate checks.
    CarHull* cars; // PHY_MAX_CARS
};
ExtraState s_extra;

// ---- small vector helpers ----

using M3 = float[3][3];

float tracksideObjectsDot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void tracksideObjectsCross(const float* a, const float* b, float* out)
{
    // Worked out in a local array first, so the output may be one of the inputs. mulVec does the
    // same.
    const float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    std::memcpy(out, r, sizeof r);
}

void mulVec(const M3 m, const float* v, float* out)
{
    const float r[3] = {tracksideObjectsDot(m[0], v), tracksideObjectsDot(m[1], v), tracksideObjectsDot(m[2], v)};
    std::memcpy(out, r, sizeof r);
}

void normalise(float* v)
{
    const float l = std::sqrt(tracksideObjectsDot(v, v));
    // A zero vector is left as it is rather than divided by zero.
    if (l != 0.0f)
        for (int k = 0; k < 3; ++k)
            v[k] /= l;
}

// world inverse inertia = R x body inverse inertia x R transposed
void worldInertia(ExtraObject& o)
{
    // The columns of the orientation are the body's axes in the world. The result goes stale
    // whenever the orientation changes, and applyImpulse and impulseDivisor depend on it being
    // current.
    float t[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t[i][j] = o.orientation[i][0] * o.invInertiaBody[0][j] + o.orientation[i][1] * o.invInertiaBody[1][j] +
                      o.orientation[i][2] * o.invInertiaBody[2][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            o.invInertiaWorld[i][j] =
                t[i][0] * o.orientation[j][0] + t[i][1] * o.orientation[j][1] + t[i][2] * o.orientation[j][2];
}

void worldPoints(ExtraObject& o)
{
    // To be repeated after each change of position or orientation, since the contact tests read
    // these stored points and not the body points.
    for (uint32_t i = 0; i < o.pointCount; ++i) {
        mulVec(o.orientation, o.bodyPoints[i], o.worldPoints[i]);
        for (int k = 0; k < 3; ++k)
            o.worldPoints[i][k] += o.position[k];
    }
}

// j along n at arm r: velocity, angular momentum and angular velocity follow.
void applyImpulse(ExtraObject& o, const float* r, const float* n, float j)
{
    for (int k = 0; k < 3; ++k)
        o.velocity[k] += o.invMass * j * n[k];
    float jn[3] = {j * n[0], j * n[1], j * n[2]}, torque[3];
    tracksideObjectsCross(r, jn, torque);
    for (int k = 0; k < 3; ++k)
        o.angularMomentum[k] += torque[k];
    // Angular velocity is derived from the momentum rather than changed directly, so the two stay
    // in step.
    mulVec(o.invInertiaWorld, o.angularMomentum, o.angularVelocity);
}

// 1/mass + n . ((world inverse inertia x (r x n)) x r)
float impulseDivisor(const ExtraObject& o, const float* r, const float* n)
{
    // How much the speed along n at this point changes per unit of impulse. Dividing a wanted
    // speed change by it gives the impulse; n has to be of unit length.
    float rn[3], a[3], b[3];
    tracksideObjectsCross(r, n, rn);
    mulVec(o.invInertiaWorld, rn, a);
    tracksideObjectsCross(a, r, b);
    return o.invMass + tracksideObjectsDot(n, b);
}

void pointVelocity(const ExtraObject& o, const float* r, float* out)
{
    // The arm r is measured from the body's position, in world axes.
    tracksideObjectsCross(o.angularVelocity, r, out);
    for (int k = 0; k < 3; ++k)
        out[k] += o.velocity[k];
}

void setTransform(const ExtraObject& o)
{
    TMAT3 m;
    // The orientation is stored by rows while the engine matrix takes whole axes, so each axis
    // gathers one column.
    m.xAxis = {o.orientation[0][0], o.orientation[1][0], o.orientation[2][0]};
    m.yAxis = {o.orientation[0][1], o.orientation[1][1], o.orientation[2][1]};
    m.zAxis = {o.orientation[0][2], o.orientation[1][2], o.orientation[2][2]};
    m.position = {o.position[0], o.position[1], o.position[2]};
    ge_ObjectSetMatrix(o.object, &m);
}

// ---- scene text ----

struct Line {
    // Points into the scene text and is not closed by a NUL, so each use must keep to the length.
    const char* text;
    uint32_t length;
};

// The line at offset `at`, and the offset of the next one.
Line lineAt(const char* text, uint32_t size, uint32_t at, uint32_t* next)
{
    uint32_t end = at;
    // The end of the text closes the last line too. The next offset is then the size itself, which
    // ends the callers' loops; a CR before the line end is not counted.
    while (end < size && text[end] != '\n')
        ++end;
    *next = end < size ? end + 1 : size;
    uint32_t length = end - at;
    if (length > 0 && text[at + length - 1] == '\r')
        --length;
    return {text + at, length};
}

bool startsWith(Line line, const char* word)
{
    const uint32_t n = uint32_t(std::strlen(word));
    return line.length >= n && std::memcmp(line.text, word, n) == 0;
}

bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The kind word of an object path: the first position, up to ".lwo", where
// one begins. False when none does.
bool kindOf(Line path, ExtraKind* kind, uint32_t* wordEnd)
{
    // Tests every position, so a word in a folder name ahead of the file name counts as well. The
    // comparison is case-sensitive.
    for (uint32_t i = 0; i < path.length; ++i) {
        const Line rest = {path.text + i, path.length - i};
        if (startsWith(rest, ".lwo"))
            return false;
        for (const auto& k : kKindWords)
            if (startsWith(rest, k.word)) {
                *kind = k.kind;
                *wordEnd = i + uint32_t(std::strlen(k.word));
                return true;
            }
    }
    return false;
}

// Up to `count` numbers from a line; how many were read.
uint32_t readNumbers(Line line, float* out, uint32_t count)
{
    // strtof needs a closing NUL, and as it skips line ends as white space it would otherwise read
    // on into the next line. At most 255 characters are looked at.
    char buffer[kLineSize];
    const uint32_t n = line.length < kLineSize - 1 ? line.length : kLineSize - 1;
    std::memcpy(buffer, line.text, n);
    buffer[n] = '\0';
    const char* p = buffer;
    uint32_t read = 0;
    while (read < count) {
        char* end = nullptr;
        const float v = std::strtof(p, &end);
        // Stops at the first text that is no number, and at infinities and NaN, so they never
        // reach a position.
        if (end == p || !std::isfinite(v))
            break;
        out[read++] = v;
        p = end;
    }
    return read;
}

std::string lineText(Line line) { return std::string(line.text, line.length < 200 ? line.length : 200); }

// One "LoadObject" line at `at`: the placement, or false with a warning.
bool readPlacement(const char* text, uint32_t size, Line object, uint32_t after, Placement* out)
{
    uint32_t wordEnd = 0;
    ExtraKind kind;
    // Other scenery also has "LoadObject" lines; without a kind word it is passed over without a
    // warning.
    if (!kindOf(object, &kind, &wordEnd))
        return false;
    out->kind = kind;
    // The model name is the three letters or digits after the first '_' behind the kind word:
    // "Cone_A12.lwo" gives "A12.PDO". Further characters are ignored.
    uint32_t u = wordEnd;
    while (u < object.length && object.text[u] != '_')
        ++u;
    if (u + 3 >= object.length || !isAlnum(object.text[u + 1]) || !isAlnum(object.text[u + 2]) ||
        !isAlnum(object.text[u + 3])) {
        LOG_WARNING("Trackside object without a model name skipped:", lineText(object).c_str());
        return false;
    }
    std::snprintf(out->model, sizeof out->model, "%.3s.PDO", object.text + u + 1);
    // Its motion: the line "ObjectMotion" before the next object, then the
    // first key two lines further on.
    uint32_t at = after, next = 0;
    bool found = false;
    while (at < size) {
        const Line line = lineAt(text, size, at, &next);
        // The search ends at the next object, or this one would take over its neighbour's motion.
        if (startsWith(line, "LoadObject"))
            break;
        if (startsWith(line, "ObjectMotion")) {
            found = true;
            break;
        }
        at = next;
    }
    float key[6] = {};
    // Signs and hay cubes need a position and three angles; cones and flags need just the position
    // and get zero angles. A key with fewer numbers than wanted drops the object.
    const uint32_t wanted = kind == EXTRA_SIGN || kind == EXTRA_HAY ? 6 : 3;
    if (found) {
        // Steps over the motion line itself and the two after it, so the key comes from the third
        // line below it.
        for (int skip = 0; skip < 3 && at < size; ++skip)
            lineAt(text, size, at, &at);
        found = at < size && readNumbers(lineAt(text, size, at, &next), key, wanted) == wanted;
    }
    if (!found) {
        LOG_WARNING("Trackside object without its motion skipped:", lineText(object).c_str());
        return false;
    }
    std::memcpy(out->position, key, sizeof out->position);
    // The scene gives degrees: 90 becomes about 1.571 rad.
    for (int k = 0; k < 3; ++k)
        out->rotation[k] = wanted == 6 ? key[3 + k] * kDegrees : 0.0f;
    return true;
}

// ---- lifecycle ----

void deleteModels()
{
    // Must run before freeArrays, which takes away the handles and counts used here. The handles
    // are not cleared, so the arrays have to be freed or emptied afterwards.
    for (uint32_t kind = 0; kind < 3; ++kind)
        for (uint32_t i = 0; i < s_extra.count[kind]; ++i)
            if (s_extra.objects[kind][i].object && !ge_ObjectDelete(s_extra.objects[kind][i].object))
                LOG_ERROR("Error. Could'nt free memory for cones.\n");
    for (uint32_t i = 0; i < s_extra.count[EXTRA_FLAG]; ++i)
        if (s_extra.flags[i].object && !ge_ObjectDelete(s_extra.flags[i].object))
            LOG_ERROR("Error. Could'nt free memory for flags.\n");
}

void freeArrays()
{
    for (ExtraObject*& o : s_extra.objects) {
        mem_Free(o);
        o = nullptr;
    }
    mem_Free(s_extra.flags);
    s_extra.flags = nullptr;
    // With the counts at zero, the loops over props and flags stay off the null arrays.
    for (uint32_t& c : s_extra.count)
        c = 0;
}

template <typename T>
T* allocArray(uint32_t count)
{
    // Null means either nothing to allocate or no memory; the caller tells them apart by the
    // count. The block is zeroed, so model handles start out as 0, meaning no model.
    if (count == 0)
        return nullptr;
    auto* p = static_cast<T*>(mem_Alloc(nullptr, count * uint32_t(sizeof(T)), 4));
    if (p)
        std::memset(static_cast<void*>(p), 0, count * sizeof(T));
    return p;
}

void initObject(ExtraObject& o, ExtraKind kind, const Placement& p)
{
    // Only what comes from the scene is set here; resetObject supplies the physical state. Hay
    // cubes share the sign's sound sample.
    const float(*points)[3] = kind == EXTRA_CONE ? kConePoints : kind == EXTRA_SIGN ? kSignPoints : kHayPoints;
    o.pointCount = kind == EXTRA_CONE ? EXTRA_CONE_POINTS : kind == EXTRA_SIGN ? EXTRA_SIGN_POINTS : EXTRA_HAY_POINTS;
    std::memcpy(o.bodyPoints, points, o.pointCount * sizeof(float[3]));
    o.sample = kind == EXTRA_CONE ? EXTRA_SAMPLE_CONE : EXTRA_SAMPLE_SIGN;
    std::memcpy(o.model, p.model, sizeof o.model);
    std::memcpy(o.scenePosition, p.position, sizeof o.scenePosition);
    std::memcpy(o.sceneRotation, p.rotation, sizeof o.sceneRotation);
}

void initFlag(ExtraFlag& f, const Placement& p)
{
    f.springCount = EXTRA_FLAG_SPRINGS;
    f.particleCount = EXTRA_FLAG_PARTICLES;
    f.columns = f.rows = EXTRA_FLAG_SIZE;
    for (ExtraParticle& q : f.particles) {
        q.windWeight = 1.0f;
        q.invMass = 1.0f;
    }
    // The flags need not wave alike on every run: they are only drawn.
    f.phase[0] = float(std::rand()) * (1.0f / 180.0f);
    f.phase[1] = float(std::rand()) * (1.0f / 180.0f);
    std::memcpy(f.model, p.model, sizeof f.model);
    std::memcpy(f.position, p.position, sizeof f.position);
}

// Body constants, scene place, rest state cleared, contacts seeded, model placed.
void resetObject(ExtraObject& o)
{
    // Brings a prop back to its scene place, and is also its first set-up, since mass, inertia and
    // orientation are set nowhere else.
    const PHY_RACE& race = phy_GetRace();
    o.mass = kMass;
    o.invMass = 1.0f / kMass;
    o.restitution = 0.2f;
    std::memset(o.invInertiaBody, 0, sizeof o.invInertiaBody);
    for (int k = 0; k < 3; ++k)
        o.invInertiaBody[k][k] = 3.0f / (0.72f * kMass);
    // A turn about the vertical axis by the negated angle. At 90 degrees c is 0 and s is -1, so
    // the body's x axis points along world +z.
    const float c = sim_Cos(-o.sceneRotation[0]), s = sim_Sin(-o.sceneRotation[0]);
    const float turn[3][3] = {{c, 0.0f, s}, {0.0f, 1.0f, 0.0f}, {-s, 0.0f, c}};
    std::memcpy(o.orientation, turn, sizeof turn);
    std::memcpy(o.position, o.scenePosition, sizeof o.position);
    std::memcpy(o.previous, o.scenePosition, sizeof o.previous);
    for (int k = 0; k < 3; ++k)
        o.velocity[k] = o.angularVelocity[k] = o.angularMomentum[k] = 0.0f;
    o.atRest = 0;
    o.quietSteps = 0;
    // Orientation and position must be in place before these two, and the world points before the
    // contact queries below.
    worldInertia(o);
    worldPoints(o);
    for (uint32_t i = 0; i < o.pointCount; ++i) {
        // Each point keeps its own query between steps. groundContact rewrites only the point,
        // direction and level limit, so the result of this nearest search is what the first step
        // starts from.
        WCOL_QUERY& q = o.contacts[i];
        q = WCOL_QUERY{};
        std::memcpy(q.point, o.worldPoints[i], sizeof q.point);
        if (race.map)
            wcol_FindNearest(race.map, &q);
    }
    // Without a model the physical state is still complete; only the drawing side is left out.
    if (!o.object)
        return;
    setTransform(o);
    if (race.world)
        ge_ObjectPutInWorld(o.object, race.world);
    ge_ObjectShow(o.object);
    ge_ObjectComputePlanes(o.object);
}

// ---- stepping ----

void groundContact(ExtraObject& o, const WCOL_MAP* map)
{
    // One contact is resolved per step. The loop picks it among the points below the surface, and
    // a point qualifies only while it is still moving into the surface, so a prop that is already
    // rising gets no second kick.
    float deepest = 0.0f;
    int32_t contact = -1;
    float normal[3] = {};
    for (uint32_t i = 0; map && i < o.pointCount; ++i) {
        WCOL_QUERY& q = o.contacts[i];
        std::memcpy(q.point, o.worldPoints[i], sizeof q.point);
        q.direction[0] = q.direction[2] = 0.0f;
        // Looks straight down from the point. A negative distance means the point is below the
        // surface, so depth is its negation.
        q.direction[1] = -1.0f;
        q.levelLimit = 32;
        wcol_Query(map, &q);
        if (q.surface < 0 || !q.node)
            continue;
        const float depth = -q.distance;
        // The negated comparison also turns away NaN. Depths over 2 m are ignored, so a far-off
        // surface cannot throw the prop upwards.
        if (!(depth > deepest) || depth > 2.0f)
            continue;
        deepest = depth;
        float r[3], v[3];
        for (int k = 0; k < 3; ++k)
            r[k] = o.worldPoints[i][k] - o.position[k];
        pointVelocity(o, r, v);
        if (tracksideObjectsDot(v, q.node->normal) < 0.0f) {
            contact = int32_t(i);
            std::memcpy(normal, q.node->normal, sizeof normal);
            std::memcpy(o.groundNormal, normal, sizeof normal);
        }
    }
    if (contact < 0)
        return;
    float r[3], v[3];
    for (int k = 0; k < 3; ++k)
        r[k] = o.worldPoints[contact][k] - o.position[k];
    pointVelocity(o, r, v);
    // Reverses the approach speed and scales it by the restitution: with 0.2, a point meeting the
    // ground at 3 m/s leaves at 0.6 m/s, before the damping below.
    const float j = -(1.0f + o.restitution) * tracksideObjectsDot(v, normal) / impulseDivisor(o, r, normal);
    applyImpulse(o, r, normal, j);
    for (int k = 0; k < 3; ++k) {
        // Lifts the body out of the ground. Its world points are then out of date, which is why
        // stepObject computes them again afterwards. The factor 0.9 acts per contact step,
        // whatever the step's length.
        o.position[k] += normal[k] * deepest;
        o.velocity[k] *= 0.9f;
    }
}

void stepObject(ExtraObject& o, float dt, const WCOL_MAP* map)
{
    // A resting prop costs nothing until carContact wakes it or resetObject starts it afresh.
    if (o.atRest)
        return;
    // Quiet means below about 0.55 m/s and 0.55 rad/s, the square roots of 0.3. A livelier step
    // takes one off the count instead of clearing it, so a single jolt does not keep a settling
    // prop awake.
    if (tracksideObjectsDot(o.velocity, o.velocity) < 0.3f && tracksideObjectsDot(o.angularVelocity, o.angularVelocity) < 0.3f) {
        if (++o.quietSteps >= EXTRA_REST_STEPS) {
            o.atRest = 1;
            return;
        }
    } else if (o.quietSteps > 0) {
        --o.quietSteps;
    }
    std::memcpy(o.previous, o.position, sizeof o.previous);
    // Gravity of 10 and a drag of 0.02 per unit of speed, both times the mass, which cancels when
    // the force is applied below. Force and torque are taken from the velocities before this step.
    const float force[3] = {o.mass * (-0.02f * o.velocity[0]), o.mass * (-10.0f - 0.02f * o.velocity[1]),
                            o.mass * (-0.02f * o.velocity[2])};
    const float torque[3] = {-0.2f * o.angularVelocity[0], -0.2f * o.angularVelocity[1], -0.2f * o.angularVelocity[2]};
    for (int k = 0; k < 3; ++k)
        o.position[k] += dt * o.velocity[k];
    // R += dt [w]x R, then orthonormal axes again from cross products.
    const float* w = o.angularVelocity;
    const float skew[3][3] = {{0.0f, -w[2], w[1]}, {w[2], 0.0f, -w[0]}, {-w[1], w[0], 0.0f}};
    float r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = o.orientation[i][j] + dt * (skew[i][0] * o.orientation[0][j] + skew[i][1] * o.orientation[1][j] +
                                                  skew[i][2] * o.orientation[2][j]);
    // The small turn above stretches and skews the axes a little each step. x keeps its direction,
    // z is set square to x and y, and y is rebuilt from both; otherwise the errors would add up
    // and distort the prop.
    float x[3] = {r[0][0], r[1][0], r[2][0]}, y[3] = {r[0][1], r[1][1], r[2][1]}, z[3];
    normalise(x);
    tracksideObjectsCross(x, y, z);
    normalise(z);
    tracksideObjectsCross(z, x, y);
    for (int i = 0; i < 3; ++i) {
        o.orientation[i][0] = x[i];
        o.orientation[i][1] = y[i];
        o.orientation[i][2] = z[i];
    }
    for (int k = 0; k < 3; ++k) {
        o.velocity[k] += dt * o.invMass * force[k];
        o.angularMomentum[k] += dt * torque[k];
    }
    // The order matters: the new orientation gives the inertia, that gives the angular velocity,
    // and the contact needs both, with fresh world points. The last call follows the contact's
    // push.
    worldInertia(o);
    mulVec(o.invInertiaWorld, o.angularMomentum, o.angularVelocity);
    worldPoints(o);
    groundContact(o, map);
    worldPoints(o);
}

void carContact(ExtraObject& o, const PHY_CAR& car, const CarHull& hull)
{
    // The caller must have checked that the car has a transform.
    const TMAT3& m = *car.dyn.bodyTransform;
    const float carPos[3] = {m.position.x, m.position.y, m.position.z};
    const float dx = carPos[0] - o.position[0], dz = carPos[2] - o.position[2];
    // A cheap first test on x and z only; height does not count.
    if (dx * dx + dz * dz - (car.dyn.boundRadius * car.dyn.boundRadius + o.radiusSquared) > 0.0f)
        return;
    bool hit = false;
    float strength = 0.0f;
    for (uint32_t i = 0; i < o.pointCount; ++i) {
        float rel[3];
        for (int k = 0; k < 3; ++k)
            rel[k] = o.worldPoints[i][k] - carPos[k];
        // Finds the plane with the largest distance that is not positive, the shortest way out of
        // the hull. Distances of -0.5, -0.1 and -0.8 choose the second plane. One positive
        // distance puts the point outside.
        float best = -10000.0f;
        int32_t plane = -1;
        bool inside = true;
        for (uint32_t p = 0; p < PHY_HULL_PLANES; ++p) {
            const float d = tracksideObjectsDot(hull.normal[p], rel) + car.dyn.hullDistance[p];
            if (d > 0.0f) {
                inside = false;
                break;
            }
            if (d > best) {
                best = d;
                plane = int32_t(p);
            }
        }
        if (!inside || plane < 0)
            continue;
        const float* n = hull.normal[plane];
        for (int k = 0; k < 3; ++k) {
            // best is zero or negative, so subtracting moves outwards: -0.1 shifts the prop 0.1
            // along the normal. The point moves with the body to keep the arm r below correct.
            o.position[k] -= n[k] * best;
            o.worldPoints[i][k] -= n[k] * best;
        }
        float r[3], v[3];
        for (int k = 0; k < 3; ++k)
            r[k] = o.worldPoints[i][k] - o.position[k];
        pointVelocity(o, r, v);
        // Relative to the car's linear velocity only; its spin is left out.
        for (int k = 0; k < 3; ++k)
            v[k] -= car.dyn.velocity[k];
        // The 1.6 sends the point off at 0.6 of its approach speed: closing at 10 m/s, it leaves
        // the car at 6 m/s. The car is const here, so it feels nothing of the blow.
        const float j = -1.6f * tracksideObjectsDot(v, n) / impulseDivisor(o, r, n);
        applyImpulse(o, r, n, j);
        hit = true;
        // Several points can hit in one step, but a single sound is played, as loud as the
        // strongest impulse.
        strength = std::fmax(strength, j);
    }
    if (!hit)
        return;
    const PHY_HOOKS& hooks = phy_GetHooks();
    if (hooks.playSample) {
        const float volume = (hooks.carVolume ? hooks.carVolume() : 1.0f) * strength * 0.2f;
        hooks.playSample(EXTRA_SOUND_FLAGS, o.sample, volume, 1.0f, o.position);
    }
    // Wakes a resting prop, so the next stepObject moves it again.
    o.atRest = 0;
    o.quietSteps = 0;
}

void animateFlag(ExtraFlag& f, float t)
{
    // The two phases run at different rates, so the gusts do not repeat in step. Wind on x swings
    // between -14 and -6, and on z between 8 and 12.
    f.phase[0] += 1.5f * t;
    f.phase[1] += t;
    const float wind[3] = {4.0f * sim_Cos(f.phase[0]) - 10.0f, 0.0f, 2.0f * sim_Sin(f.phase[1]) + 10.0f};
    const float gravity[3] = {0.0f, -10.0f, 0.0f};
    // Three short steps instead of one long one, as springs this stiff overshoot and blow up when
    // the step is too long.
    const float step = t / 3.0f;
    // Particles 0 and 12 are the bottom and top of the pole side. The height of the top one is
    // saved here because pinning sets all its coordinates to zero.
    const float poleTop = f.particles[12].position[1];
    for (int sub = 0; sub < 3; ++sub) {
        for (ExtraParticle& p : f.particles)
            for (int k = 0; k < 3; ++k)
                p.force[k] = p.windWeight * (wind[k] + gravity[k]) - 0.4f * p.velocity[k];
        for (ExtraSpring& s : f.springs) {
            ExtraParticle& a = f.particles[s.a];
            ExtraParticle& b = f.particles[s.b];
            float d[3], dv[3];
            for (int k = 0; k < 3; ++k) {
                d[k] = a.position[k] - b.position[k];
                dv[k] = a.velocity[k] - b.velocity[k];
            }
            const float l2 = tracksideObjectsDot(d, d);
            // Springs only pull: at or below the rest length, cloth is slack. This also rules out
            // a length of zero, by which the next lines would divide.
            if (!(l2 > s.threshold))
                continue;
            const float l = std::sqrt(l2);
            // Divided by the length once more because d is not a unit vector. At rest length 1 and
            // length 1.1 the pull is 0.1 x 5000 = 500, so k is about -455, and k times d gives 500
            // again. The other term damps the stretching speed.
            const float k = -(((l - s.restLength) * s.stiffness) + 0.4f * tracksideObjectsDot(dv, d) / l) / l;
            for (int c = 0; c < 3; ++c) {
                a.force[c] += k * d[c];
                b.force[c] -= k * d[c];
            }
        }
        for (ExtraParticle& p : f.particles)
            for (int k = 0; k < 3; ++k) {
                // The position uses the velocity just updated, which is steadier for springs than
                // using the old one.
                p.velocity[k] += step * p.invMass * p.force[k];
                p.position[k] += step * p.velocity[k];
            }
        // The pole side holds: the bottom and top corners stay put.
        for (int pin : {0, 12})
            for (int k = 0; k < 3; ++k) {
                f.particles[pin].position[k] = 0.0f;
                f.particles[pin].velocity[k] = 0.0f;
            }
        f.particles[12].position[1] = poleTop;
    }
    GE_VECTOR* vertices = nullptr;
    uint32_t count = 0;
    // The vertices are asked for on each call instead of being kept. The count is checked because
    // the map below writes to 16 places.
    if (!ge_ObjectGetLODVertices(&vertices, &count, f.object, 0) || count != EXTRA_FLAG_PARTICLES)
        return;
    for (uint32_t i = 0; i < EXTRA_FLAG_PARTICLES; ++i)
        vertices[f.vertexMap[i]] = {f.particles[i].position[0], f.particles[i].position[1], f.particles[i].position[2]};
}

// The cloth over the model's 16 vertices: the map orders them by height, then
// each row by x; particles start on the flat grid the vertices span.
void setUpCloth(ExtraFlag& f, const GE_VECTOR* v)
{
    // Needs exactly 16 vertices, which the caller checks. After both sorts, particle row x 4 +
    // column belongs to the vertex at that place, with 0 at the lowest row and smallest x.
    uint16_t order[EXTRA_FLAG_PARTICLES];
    for (uint16_t i = 0; i < EXTRA_FLAG_PARTICLES; ++i)
        order[i] = i;
    for (uint32_t pass = 0; pass + 1 < EXTRA_FLAG_PARTICLES; ++pass)
        for (uint32_t i = 0; i + 1 < EXTRA_FLAG_PARTICLES - pass; ++i)
            if (v[order[i]].y > v[order[i + 1]].y)
                std::swap(order[i], order[i + 1]);
    for (uint32_t row = 0; row < EXTRA_FLAG_SIZE; ++row) {
        uint16_t* run = order + row * EXTRA_FLAG_SIZE;
        for (uint32_t pass = 0; pass + 1 < EXTRA_FLAG_SIZE; ++pass)
            for (uint32_t i = 0; i + 1 < EXTRA_FLAG_SIZE - pass; ++i)
                if (v[run[i]].x > v[run[i + 1]].x)
                    std::swap(run[i], run[i + 1]);
    }
    std::memcpy(f.vertexMap, order, sizeof order);
    float lo[2] = {v[0].x, v[0].y}, hi[2] = {v[0].x, v[0].y};
    for (uint32_t i = 1; i < EXTRA_FLAG_PARTICLES; ++i) {
        lo[0] = std::fmin(lo[0], v[i].x);
        hi[0] = std::fmax(hi[0], v[i].x);
        lo[1] = std::fmin(lo[1], v[i].y);
        hi[1] = std::fmax(hi[1], v[i].y);
    }
    // Four particles a side leave three gaps: a flag 3 wide and 1.5 high gives steps of 1 and 0.5,
    // so particle 6 (row 1, column 2) starts at (2, 0.5, 0). The grid starts at zero, not at the
    // model's own minimum, which puts the pole side at x = 0.
    const float w = (hi[0] - lo[0]) / 3.0f, h = (hi[1] - lo[1]) / 3.0f;
    for (uint32_t r = 0; r < EXTRA_FLAG_SIZE; ++r)
        for (uint32_t c = 0; c < EXTRA_FLAG_SIZE; ++c) {
            ExtraParticle& p = f.particles[r * 4 + c];
            p = ExtraParticle{};
            p.position[0] = float(c) * w;
            p.position[1] = float(r) * h;
            p.windWeight = 1.0f;
            p.invMass = 1.0f;
        }
    const float diagonal = std::sqrt(w * w + h * h);
    uint32_t n = 0;
    auto spring = [&](uint32_t a, uint32_t b, float rest) {
        // The squared rest length is stored so that animateFlag can find slack springs without a
        // square root.
        f.springs[n++] = {rest, rest * rest, 5000.0f, 0.0f, uint8_t(a), uint8_t(b)};
    };
    // 12 springs along the rows, 12 up the columns and 18 across the diagonals make 42. The
    // springs array must hold exactly these, as animateFlag runs through the whole of it.
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 3; ++c)
            spring(r * 4 + c, r * 4 + c + 1, w);
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            spring(r * 4 + c, (r + 1) * 4 + c, h);
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 3; ++c) {
            spring(r * 4 + c, (r + 1) * 4 + c + 1, diagonal);
            spring(r * 4 + c + 1, (r + 1) * 4 + c, diagonal);
        }
}

bool loadModel(const char* model, uint32_t* handle)
{
    char path[64];
    std::snprintf(path, sizeof path, "Data\\Objects\\%s", model);
    // A handle of 0 counts as a failure even if the call reports success.
    if (!pi_LoadObject(path, handle) || !*handle) {
        LOG_ERROR("Couldn't load trackside object", path);
        return false;
    }
    return true;
}

// Largest squared vertex distance and the box of the first level.
bool modelExtent(uint32_t handle, float* radiusSquared, float* lo, float* hi, GE_VECTOR** vertices, uint32_t* count)
{
    // The radius is measured from the model's origin, the point the prop turns about, and not from
    // the middle of its box. An object without vertices fails and leaves the results unset.
    if (!ge_ObjectGetLODVertices(vertices, count, handle, 0) || *count == 0)
        return false;
    *radiusSquared = 0.0f;
    const GE_VECTOR* v = *vertices;
    lo[0] = hi[0] = v[0].x;
    lo[1] = hi[1] = v[0].y;
    lo[2] = hi[2] = v[0].z;
    for (uint32_t i = 0; i < *count; ++i) {
        const float p[3] = {v[i].x, v[i].y, v[i].z};
        *radiusSquared = std::fmax(*radiusSquared, tracksideObjectsDot(p, p));
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::fmin(lo[k], p[k]);
            hi[k] = std::fmax(hi[k], p[k]);
        }
    }
    return true;
}

} // namespace

bool extraobj_PlaceFromScene(const char* text, uint32_t size)
{
    // Models first, arrays second: the handles live in the arrays.
    deleteModels();
    freeArrays();
    if (!s_extra.cars)
        s_extra.cars = allocArray<CarHull>(PHY_MAX_CARS);
    // No text means no props; the earlier ones are gone by now, and that counts as success.
    if (!text || size == 0)
        return true;
    // One pass gathers the placements; the counts follow from it.
    uint32_t total = 0;
    // Counts every "LoadObject" line, props or not, so the total is only an upper bound for the
    // placement buffer.
    for (uint32_t at = 0, next = 0; at < size; at = next)
        if (startsWith(lineAt(text, size, at, &next), "LoadObject"))
            ++total;
    if (total > EXTRA_MAX_OBJECTS) {
        LOG_WARNING("Too many trackside objects; the first ones are placed.");
        total = EXTRA_MAX_OBJECTS;
    }
    Placement* places = allocArray<Placement>(total);
    if (total && !places) {
        LOG_TRACE();
        return false;
    }
    uint32_t placed = 0;
    for (uint32_t at = 0, next = 0; at < size && placed < total; at = next) {
        const Line line = lineAt(text, size, at, &next);
        // A line that yields no placement does not advance the index, so its slot is used for the
        // next one.
        if (startsWith(line, "LoadObject") && readPlacement(text, size, line, next, &places[placed]))
            s_extra.count[places[placed++].kind]++;
    }
    for (uint32_t kind = 0; kind < 3; ++kind)
        s_extra.objects[kind] = allocArray<ExtraObject>(s_extra.count[kind]);
    s_extra.flags = allocArray<ExtraFlag>(s_extra.count[EXTRA_FLAG]);
    uint32_t filled[EXTRA_KINDS] = {};
    for (uint32_t i = 0; i < placed; ++i) {
        const ExtraKind kind = places[i].kind;
        // A kind whose array could not be allocated is passed over, and its filled count stays at
        // 0.
        if (kind == EXTRA_FLAG && s_extra.flags)
            initFlag(s_extra.flags[filled[kind]++], places[i]);
        else if (kind != EXTRA_FLAG && s_extra.objects[kind])
            initObject(s_extra.objects[kind][filled[kind]++], kind, places[i]);
    }
    mem_Free(places);
    // Only entries really filled are counted, which keeps later loops away from a null array.
    for (uint32_t kind = 0; kind < EXTRA_KINDS; ++kind)
        s_extra.count[kind] = filled[kind];
    return true;
}

bool extraobj_LoadObjects()
{
    LOG_INFO("Loading Extra Objects.\n");
    const PHY_RACE& race = phy_GetRace();
    const ExtraKind order[] = {EXTRA_CONE, EXTRA_FLAG, EXTRA_SIGN, EXTRA_HAY};
    for (ExtraKind kind : order) {
        if (kind == EXTRA_FLAG) {
            // Accepted flags move down over skipped ones, so the array has no gaps. Props further
            // down need no such packing, as they are never skipped.
            uint32_t kept = 0;
            for (uint32_t i = 0; i < s_extra.count[EXTRA_FLAG]; ++i) {
                ExtraFlag& f = s_extra.flags[i];
                if (!loadModel(f.model, &f.object))
                    return false;
                GE_VECTOR* v = nullptr;
                uint32_t count = 0;
                float lo[3], hi[3];
                // The cloth maps its 16 particles one to one to vertices, so a model with any
                // other number cannot be used.
                if (!modelExtent(f.object, &f.radiusSquared, lo, hi, &v, &count) || count != EXTRA_FLAG_PARTICLES) {
                    ge_ObjectDelete(f.object);
                    LOG_WARNING("Number of vertices in flag is not correct. Skipping flag");
                    continue;
                }
                f.radius = std::sqrt(f.radiusSquared);
                setUpCloth(f, v);
                ge_ObjectSetPosition(f.object, f.position[0], f.position[1], f.position[2]);
                if (race.world)
                    ge_ObjectPutInWorld(f.object, race.world);
                ge_ObjectShow(f.object);
                ge_ObjectComputePlanes(f.object);
                s_extra.flags[kept++] = f;
            }
            s_extra.count[EXTRA_FLAG] = kept;
            continue;
        }
        for (uint32_t i = 0; i < s_extra.count[kind]; ++i) {
            ExtraObject& o = s_extra.objects[kind][i];
            if (!loadModel(o.model, &o.object))
                return false;
            GE_VECTOR* v = nullptr;
            uint32_t count = 0;
            float lo[3], hi[3];
            // The extent comes first in the test because it also sets the squared radius, which
            // carContact needs for cones too.
            if (!modelExtent(o.object, &o.radiusSquared, lo, hi, &v, &count) || kind == EXTRA_CONE)
                continue;
            for (uint32_t p = 0; p < o.pointCount; ++p)
                for (int k = 0; k < 3; ++k)
                    o.bodyPoints[p][k] = std::fmin(std::fmax(o.bodyPoints[p][k], lo[k]), hi[k]);
        }
    }
    return true;
}

bool extraobj_Load()
{
    LOG_INFO("Loading cones, flags and signs.");
    const PHY_RACE& race = phy_GetRace();
    const char* location = track_LocationName(race.trackLocation);
    const char* variant = track_VariantName(race.trackVariant);
    uint32_t size = 0;
    char path[128];
    // Still goes through the placement, so the props of an earlier track are cleared.
    if (!location || !variant || !main_PakHandler)
        return extraobj_PlaceFromScene(nullptr, 0);
    std::snprintf(path, sizeof path, "Data\\Location\\%s\\%s\\track.lws", location, variant);
    if (main_PakHandler->GetFileSize(path, &size, 0) != FILE_OK || size == 0)
        return extraobj_PlaceFromScene(nullptr, 0); // a track without props
    auto* text = static_cast<char*>(main_PakHandler->LoadFile(path, &size));
    if (!text) {
        LOG_TRACE();
        return false;
    }
    const uint32_t placed = extraobj_PlaceFromScene(text, size);
    // The placements hold copies of names and numbers, so the text can go before the models are
    // loaded.
    main_PakHandler->FreeBuffer(text);
    if (!placed)
        return false;
    return extraobj_LoadObjects();
}

void extraobj_Reset()
{
    LOG_INFO("Reset cones, flags and signs.");
    for (uint32_t kind = 0; kind < 3; ++kind)
        for (uint32_t i = 0; i < s_extra.count[kind]; ++i)
            resetObject(s_extra.objects[kind][i]);
}

void extraobj_CarUpdate(float dt)
{
    const PHY_RACE& race = phy_GetRace();
    const uint32_t level = race.objectDetail;
    // The hull normals are turned into world axes once per car here, then shared by the tests of
    // every prop below.
    if (level != 0 && race.cars && s_extra.cars)
        for (uint32_t c = 0; c < race.carCount && c < PHY_MAX_CARS; ++c) {
            const TMAT3* m = race.cars[c].dyn.bodyTransform;
            if (!m)
                continue;
            for (uint32_t p = 0; p < PHY_HULL_PLANES; ++p) {
                const float* n = race.cars[c].dyn.hullNormal[p];
                float* out = s_extra.cars[c].normal[p];
                out[0] = n[0] * m->xAxis.x + n[1] * m->yAxis.x + n[2] * m->zAxis.x;
                out[1] = n[0] * m->xAxis.y + n[1] * m->yAxis.y + n[2] * m->zAxis.y;
                out[2] = n[0] * m->xAxis.z + n[1] * m->yAxis.z + n[2] * m->zAxis.z;
            }
        }
    for (uint32_t kind = 0; kind < 3; ++kind) {
        // Cones appear from detail level 2, signs and hay cubes from level 1. A hidden prop is not
        // stepped either, so it stays as it was until shown again.
        const bool shown = kind == EXTRA_CONE ? level >= 2 : level != 0;
        for (uint32_t i = 0; i < s_extra.count[kind]; ++i) {
            ExtraObject& o = s_extra.objects[kind][i];
            if (!shown) {
                ge_ObjectHide(o.object);
                continue;
            }
            ge_ObjectShow(o.object);
            stepObject(o, dt, race.map);
            // Comes before the car contacts, so a push by a car in this call shows on the model at
            // the next one.
            setTransform(o);
            for (uint32_t c = 0; race.cars && s_extra.cars && c < race.carCount && c < PHY_MAX_CARS; ++c)
                if (race.cars[c].dyn.bodyTransform)
                    carContact(o, race.cars[c], s_extra.cars[c]);
        }
    }
}

void extraobj_Update(float frameTime)
{
    // Long frames are cut to 0.05 s to keep the cloth stable. Halving then makes the flags move at
    // half speed: a 0.02 s frame advances them by 0.01 s.
    float t = frameTime < 0.05f ? frameTime : 0.05f;
    t *= 0.5f;
    const bool shown = phy_GetRace().objectDetail > 1;
    for (uint32_t i = 0; i < s_extra.count[EXTRA_FLAG]; ++i) {
        ExtraFlag& f = s_extra.flags[i];
        if (!shown) {
            ge_ObjectHide(f.object);
            continue;
        }
        ge_ObjectShow(f.object);
        animateFlag(f, t);
    }
}

void extraobj_Exit()
{
    deleteModels();
    freeArrays();
    mem_Free(s_extra.cars);
    // Clears the cars pointer as well, so a later placement allocates it anew.
    s_extra = ExtraState{};
}

uint32_t extraobj_Count(ExtraKind kind) { return kind < EXTRA_KINDS ? s_extra.count[kind] : 0; }

ExtraObject* extraobj_Get(ExtraKind kind, uint32_t index)
{
    // Flags have a type of their own and are reached through extraobj_GetFlag. The pointer is good
    // until the next placement or extraobj_Exit.
    if (kind >= EXTRA_FLAG || index >= s_extra.count[kind])
        return nullptr;
    return &s_extra.objects[kind][index];
}

ExtraFlag* extraobj_GetFlag(uint32_t index)
{
    return index < s_extra.count[EXTRA_FLAG] ? &s_extra.flags[index] : nullptr;
}
