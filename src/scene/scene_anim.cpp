// Scene animation files.
#include "scene/scene_anim.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "foundation/sim_math.h"
#include "foundation/strings.h"
#include "scene/tmat3.h"

#include <cstring>

// scene_Open compares this with its terminator and without regard to case. scene_Write leaves the
// terminator to the zero padding behind the text.
const char SCENE_MAGIC[] = "Brimwold Scene v0.2 (C) OBLO";

namespace {

constexpr float kDegrees = 0.017453292f;

// Header fields.
enum : uint32_t {
    // Byte offsets from the start of the image for the AT_ values and from the start of a record
    // for the others. parse and scene_Write also step through neighbouring fields in sequence, so
    // moving one offset alone puts the two out of step.
    AT_LENGTH = 132,
    AT_OBJECT_COUNT = 176,
    AT_OBJECT_OFFSET = 180,
    AT_LIGHT_COUNT = 196,
    AT_LIGHT_OFFSET = 200,
    AT_ROOT_MOTION = 344,
    // Within an object record.
    OBJ_NUMBER = 128,
    OBJ_KEY_SIZE = 136,
    OBJ_PARENT = 140,
    OBJ_MOTION = 144,
    // Within a light record.
    LIGHT_VALUE = 128,
    LIGHT_NUMBER = 140,
    LIGHT_KEY_SIZE = 160,
    LIGHT_MOTION = 168,
    MOTION_SIZE = 32,
};

// Returns false so that a check can report and leave in one statement.
bool sceneAnimRefuse(const char* why)
{
    LOG_ERROR("Scene file refused:", why);
    return false;
}

// Bytes from one key to the next. With time, control and six channels a key takes 4 + 16 + 24 = 44
// bytes, with neither flag 24. writeKeys has to put out the same fields in the same order.
uint32_t strideOf(uint32_t flags, uint32_t channels)
{
    return ((flags & SPLINE_FLAG_TIME) ? 4u : 0u) + ((flags & SPLINE_FLAG_CONTROL) ? 16u : 0u) + 4u * channels;
}

// A motion record at an offset, its keys right behind the record that holds
// it; the keys' size in bytes through *keyBytes. Pointers go into the copy.
bool readMotion(const uint8_t* copy, size_t size, size_t at, size_t keysAt, SPLINE_DATA* motion, uint64_t* keyBytes)
{
    ByteReader in(copy, size);
    in.seek(at);
    motion->flags = in.u32le();
    motion->numInfo = in.i32le();
    motion->endTime = in.f32le();
    motion->numPoints = in.u32le();
    if (!in.ok())
        return sceneAnimRefuse("a motion lies outside the file");
    // Only a motion with keys must have six channels, because sceneAnimEvaluate interpolates into
    // an array of that size. An empty motion passes with any count.
    if (motion->numPoints && motion->numInfo != int32_t(SCENE_CHANNELS))
        return sceneAnimRefuse("a motion without six channels");
    const uint32_t channels = motion->numPoints ? uint32_t(SCENE_CHANNELS) : 0u;
    // The stride is derived from the flags, and the one stored in the file is not read, so the
    // bounds test below and the later key access use the same number.
    motion->stride = strideOf(motion->flags, channels);
    *keyBytes = uint64_t(motion->numPoints) * motion->stride;
    // The first half of the test keeps size - keysAt from wrapping below zero. The key size is a
    // 64-bit product, so a huge key count cannot slip past as a small number.
    if (keysAt > size || *keyBytes > size - keysAt)
        return sceneAnimRefuse("keys outside the file");
    const uint8_t* keys = copy + keysAt;
    const uint32_t timeBytes = (motion->flags & SPLINE_FLAG_TIME) ? 4u : 0u;
    const uint32_t controlBytes = (motion->flags & SPLINE_FLAG_CONTROL) ? 16u : 0u;
    // All three pointers refer to the first key, and later keys lie a stride apart. When a flag is
    // missing its field takes no room, and the pointer then falls on the field behind it: without
    // times, time equals control. The flags therefore decide whether a pointer may be used.
    motion->time = reinterpret_cast<const float*>(keys);
    motion->control = reinterpret_cast<const SPLINE_CONTROL*>(keys + timeBytes);
    motion->info = reinterpret_cast<const float*>(keys + timeBytes + controlBytes);
    return true;
}

// Fills the scene from its own copy of the image. On failure it returns with the arrays partly
// built and leaves the cleaning up to scene_Open.
bool parse(SCENE* s)
{
    const uint8_t* copy = s->keys;
    const size_t size = s->size;
    ByteReader in(copy, size);
    in.seek(AT_LENGTH);
    s->length = in.f32le();
    in.f32le(); // the time of the file is not used: a scene starts at 0
    s->a = in.f32le();
    s->b = in.f32le();
    s->c = in.f32le();
    for (uint32_t& v : s->d)
        v = in.u32le();
    for (uint32_t& v : s->e)
        v = in.u32le();
    // The seek makes the count's position independent of how many words d and e hold.
    in.seek(AT_OBJECT_COUNT);
    s->objectCount = in.u32le();
    const uint32_t objectOffset = in.u32le();
    in.seek(AT_LIGHT_COUNT);
    s->lightCount = in.u32le();
    const uint32_t lightOffset = in.u32le();
    if (!in.ok())
        return sceneAnimRefuse("shorter than its header");
    // Keys are read as floats in place: every record starts on a whole word.
    if (objectOffset % 4 || lightOffset % 4)
        return sceneAnimRefuse("a record offset that is not a whole word");
    // The size that comes back is not needed: objects are found through their own offset, not by
    // stepping over the root's keys.
    uint64_t rootKeys = 0;
    if (!readMotion(copy, size, AT_ROOT_MOTION, SCENE_HEADER_SIZE, &s->rootMotion, &rootKeys))
        return false;
    // Done before allocating, so that a corrupt count cannot ask for far more memory than the file
    // could fill.
    if (uint64_t(s->objectCount) * SCENE_OBJECT_SIZE > size || uint64_t(s->lightCount) * SCENE_LIGHT_SIZE > size)
        return sceneAnimRefuse("more records than the file holds");
    if (s->objectCount) {
        // The scene is passed as the first argument of each inner allocation, and nothing here
        // frees those blocks one by one: scene_Close and the failure paths call mem_Free on the
        // scene alone.
        s->objects = static_cast<SCENE_OBJECT*>(
            mem_Alloc(s, s->objectCount * uint32_t(sizeof(SCENE_OBJECT)), alignof(SCENE_OBJECT)));
        if (!s->objects)
            return false;
        for (uint32_t i = 0; i < s->objectCount; ++i)
            s->objects[i] = SCENE_OBJECT{};
    }
    if (s->lightCount) {
        s->lights = static_cast<SCENE_LIGHT*>(
            mem_Alloc(s, s->lightCount * uint32_t(sizeof(SCENE_LIGHT)), alignof(SCENE_LIGHT)));
        if (!s->lights)
            return false;
        for (uint32_t i = 0; i < s->lightCount; ++i)
            s->lights[i] = SCENE_LIGHT{};
    }
    // Start of each record already read, counted from the beginning of the file, for resolving
    // parents.
    std::vector<uint64_t> objectOffsets;
    // Record offsets count from the end of the header. 64 bits keep the sums of file values from
    // wrapping before they are compared with size.
    uint64_t at = uint64_t(SCENE_HEADER_SIZE) + objectOffset;
    for (uint32_t i = 0; i < s->objectCount; ++i) {
        if (at + SCENE_OBJECT_SIZE > size)
            return sceneAnimRefuse("an object record outside the file");
        SCENE_OBJECT& o = s->objects[i];
        ByteReader r(copy, size);
        // Four words follow each other from here: the number, one that is skipped, the key size
        // and the parent.
        r.seek(size_t(at + OBJ_NUMBER));
        o.number = r.u32le();
        r.u32le();
        const uint32_t keySize = r.u32le();
        const uint32_t parent = r.u32le();
        uint64_t keyBytes = 0;
        if (!readMotion(copy, size, size_t(at + OBJ_MOTION), size_t(at + SCENE_OBJECT_SIZE), &o.motion, &keyBytes))
            return false;
        // The stored size leads to the next record and the computed one was checked against the
        // file, so they have to agree.
        if (keyBytes != keySize)
            return sceneAnimRefuse("an object's key size does not match its keys");
        o.handle = SCENE_NO_HANDLE;
        o.parent = -1;
        // The file names a parent by its record's offset, with 0 for none; this becomes an index
        // into objects, with -1 for none. If the first record lies at offset 44, a child storing
        // 44 gets parent index 0. An offset that hits no earlier record refuses the file.
        if (parent) {
            // Parents come first, so a child sees its parent's transform of the same frame.
            for (uint32_t p = 0; p < i && o.parent < 0; ++p)
                if (objectOffsets[p] == uint64_t(SCENE_HEADER_SIZE) + parent)
                    o.parent = int32_t(p);
            if (o.parent < 0)
                return sceneAnimRefuse("an object's parent does not come before it");
        }
        tmat3_Identity(&o.transform);
        objectOffsets.push_back(at);
        // Records have no fixed spacing: each is followed by its own keys.
        at += SCENE_OBJECT_SIZE + uint64_t(keySize);
    }
    at = uint64_t(SCENE_HEADER_SIZE) + lightOffset;
    for (uint32_t i = 0; i < s->lightCount; ++i) {
        if (at + SCENE_LIGHT_SIZE > size)
            return sceneAnimRefuse("a light record outside the file");
        SCENE_LIGHT& l = s->lights[i];
        ByteReader r(copy, size);
        r.seek(size_t(at + LIGHT_VALUE));
        l.value = r.f32le();
        r.seek(size_t(at + LIGHT_NUMBER));
        l.number = r.i32le();
        r.seek(size_t(at + LIGHT_KEY_SIZE));
        const uint32_t keySize = r.u32le();
        uint64_t keyBytes = 0;
        if (!readMotion(copy, size, size_t(at + LIGHT_MOTION), size_t(at + SCENE_LIGHT_SIZE), &l.motion, &keyBytes))
            return false;
        if (keyBytes != keySize)
            return sceneAnimRefuse("a light's key size does not match its keys");
        tmat3_Identity(&l.transform);
        at += SCENE_LIGHT_SIZE + uint64_t(keySize);
    }
    return true;
}

// The local rotation and position of a motion's channels.
void localTransform(const float* ch, TMAT3* l)
{
    const float h = ch[3] * kDegrees, p = ch[4] * kDegrees, b = ch[5] * kDegrees;
    const float sh = sim_Sin(h), chh = sim_Cos(h), sp = sim_Sin(p), cp = sim_Cos(p), sb = sim_Sin(b), cb = sim_Cos(b);
    l->xAxis = {sb * sp * sh + cb * chh, cp * sb, sb * sp * chh - cb * sh};
    l->yAxis = {cb * sp * sh - chh * sb, cb * cp, cb * sp * chh + sb * sh};
    l->zAxis = {cp * sh, -sp, chh * cp};
    l->position = {ch[0], ch[1], ch[2]};
}

// An index other than 0 or 1 gives the z row, so callers keep i within 0 to 2.
const GE_VECTOR& row(const TMAT3& m, int i) { return i == 0 ? m.xAxis : i == 1 ? m.yAxis : m.zAxis; }
GE_VECTOR& row(TMAT3& m, int i) { return i == 0 ? m.xAxis : i == 1 ? m.yAxis : m.zAxis; }

// Row i of a x b as row-vector matrices.
GE_VECTOR product(const TMAT3& a, const TMAT3& b, int i)
{
    const GE_VECTOR& r = row(a, i);
    return {r.x * b.xAxis.x + r.y * b.yAxis.x + r.z * b.zAxis.x, r.x * b.xAxis.y + r.y * b.yAxis.y + r.z * b.zAxis.y,
            r.x * b.xAxis.z + r.y * b.yAxis.z + r.z * b.zAxis.z};
}

float dot(const GE_VECTOR& a, const GE_VECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The first two serve the root, without and with a transform set by the caller. RELATIVE is for
// lights and for parentless objects without such a transform, UNDER_ROOT for parentless objects
// with one, CHILD for objects with a parent.
enum Case { ROOT_FREE, ROOT_SET, RELATIVE, UNDER_ROOT, CHILD };

// Evaluates a motion at the time into out, relative to p by the case. A
// motion without keys leaves out as it was.
void sceneAnimEvaluate(const SPLINE_DATA& motion, float time, const TMAT3& p, Case c, TMAT3* out)
{
    if (!motion.numPoints)
        return;
    TMAT3 l{};
    float channels[SCENE_CHANNELS] = {};
    spline_Interpolate(&motion, channels, time);
    localTransform(channels, &l);
    TMAT3 r{};
    const GE_VECTOR& lp = l.position;
    switch (c) {
    case ROOT_FREE:
    case RELATIVE: {
        // Expresses the position along the axes of p, measured from its origin. With an identity
        // p, as evaluateRoot and scene_LightEvaluate pass it, the result is simply the local
        // transform.
        const GE_VECTOR d{lp.x - p.position.x, lp.y - p.position.y, lp.z - p.position.z};
        for (int i = 0; i < 3; ++i)
            row(r, i) = product(p, l, i);
        r.position = {dot(p.xAxis, d), dot(p.yAxis, d), dot(p.zAxis, d)};
        break;
    }
    case ROOT_SET:
        // Row i of the result is column i of p's rotation with its sign changed, and the position
        // is taken over from p. The interpolated channels do not enter; the motion only has to
        // have keys.
        for (int i = 0; i < 3; ++i)
            row(r, i) = {-(i == 0   ? p.xAxis.x
                           : i == 1 ? p.xAxis.y
                                    : p.xAxis.z),
                         -(i == 0   ? p.yAxis.x
                           : i == 1 ? p.yAxis.y
                                    : p.yAxis.z),
                         -(i == 0   ? p.zAxis.x
                           : i == 1 ? p.zAxis.y
                                    : p.zAxis.z)};
        r.position = p.position;
        break;
    case UNDER_ROOT:
        // Here p is the root built by ROOT_SET, whose rows are negated, so subtracting the
        // products adds the offset. A caller's transform at (10, 0, 0) without rotation gives root
        // rows of -1 on the diagonal, and a local position (1, 2, 3) lands at (11, 2, 3). The
        // rotation is the root's own, not the channels'.
        r = p;
        r.position = {p.position.x - dot(p.xAxis, lp), p.position.y - dot(p.yAxis, lp),
                      p.position.z - dot(p.zAxis, lp)};
        break;
    case CHILD:
        // Local first, then the parent. For a parent at (10, 0, 0) whose forward row is (1, 0, 0),
        // a child at local (0, 0, 2) ends up at (12, 0, 0).
        for (int i = 0; i < 3; ++i)
            row(r, i) = product(l, p, i);
        r.position = {lp.x * p.xAxis.x + lp.y * p.yAxis.x + lp.z * p.zAxis.x + p.position.x,
                      lp.x * p.xAxis.y + lp.y * p.yAxis.y + lp.z * p.zAxis.y + p.position.y,
                      lp.x * p.xAxis.z + lp.y * p.yAxis.z + lp.z * p.zAxis.z + p.position.z};
        break;
    }
    *out = r;
}

// Null for a null scene, before the first call that sets the cursor, and once the walk has passed
// the last object. The functions built on it rely on this instead of checking the scene
// themselves.
SCENE_OBJECT* currentObject(SCENE* s)
{
    return s && s->objectCursor >= 0 && uint32_t(s->objectCursor) < s->objectCount ? &s->objects[s->objectCursor]
                                                                                   : nullptr;
}

SCENE_LIGHT* currentLight(SCENE* s)
{
    return s && s->lightCursor >= 0 && uint32_t(s->lightCursor) < s->lightCount ? &s->lights[s->lightCursor] : nullptr;
}

// Refreshes scene->root, which UNDER_ROOT reads. Only scene_ObjectFirstHandle calls this, so a new
// time or root transform reaches the root when the next walk by handles begins.
void evaluateRoot(SCENE* s)
{
    TMAT3 identity;
    tmat3_Identity(&identity);
    if (s->rootTransformSet)
        sceneAnimEvaluate(s->rootMotion, s->time, s->rootTransform, ROOT_SET, &s->root);
    else
        sceneAnimEvaluate(s->rootMotion, s->time, identity, ROOT_FREE, &s->root);
}

// Writes 32 bytes: four words that readMotion reads, three zeros and the stride. The keys have to
// follow directly, since the reader looks for them right behind the record.
void writeMotion(ByteWriter& out, const SceneMotionDesc& m)
{
    out.u32le(m.flags);
    out.i32le(SCENE_CHANNELS);
    out.f32le(m.endTime);
    out.u32le(uint32_t(m.keys.size()));
    for (int i = 0; i < 3; ++i)
        out.u32le(0); // pointers: derived when the scene is opened
    out.u32le(m.keys.empty() ? 0 : strideOf(m.flags, SCENE_CHANNELS));
}

void writeKeys(ByteWriter& out, const SceneMotionDesc& m)
{
    for (const SceneKeyDesc& k : m.keys) {
        if (m.flags & SPLINE_FLAG_TIME)
            out.f32le(k.time);
        if (m.flags & SPLINE_FLAG_CONTROL) {
            out.u32le(k.control.flags);
            out.f32le(k.control.tension);
            out.f32le(k.control.continuity);
            out.f32le(k.control.bias);
        }
        for (float c : k.channels)
            out.f32le(c);
    }
}

uint32_t keyBytesOf(const SceneMotionDesc& m) { return uint32_t(m.keys.size()) * strideOf(m.flags, SCENE_CHANNELS); }

// Fills with zeros up to an absolute position, and adds nothing when the output is already there
// or beyond.
void pad(ByteWriter& out, size_t to)
{
    while (out.size() < to)
        out.u8(0);
}

} // namespace

SCENE* scene_Open(const void* image, size_t size)
{
    if (!image) {
        LOG_NULL_ARG();
        return nullptr;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(image);
    // sizeof counts the terminator, so a longer text that merely begins like the magic is not
    // accepted.
    const size_t magicLength = sizeof SCENE_MAGIC; // with its terminator
    bool matches = size >= magicLength;
    // The length test feeds the loop condition, so a shorter image is not read at all, and the
    // loop stops at the first difference.
    for (size_t i = 0; matches && i < magicLength; ++i)
        matches = str_UpperTable[bytes[i]] == str_UpperTable[uint8_t(SCENE_MAGIC[i])];
    if (!matches) {
        LOG_ERROR("This is not a zq scene, or it is an invalid version");
        return nullptr;
    }
    // The upper limit is there because the size is kept and allocated as a 32-bit number.
    if (size < SCENE_HEADER_SIZE || size > UINT32_MAX) {
        sceneAnimRefuse("shorter than its header");
        return nullptr;
    }
    auto* s = static_cast<SCENE*>(mem_Alloc(nullptr, sizeof(SCENE), alignof(SCENE)));
    if (!s)
        return nullptr;
    *s = SCENE{};
    // A private copy, aligned for floats because the keys are used in place. The motions point
    // into it, so it has to live as long as the scene, while the caller's image may go after the
    // call.
    s->keys = static_cast<uint8_t*>(mem_Alloc(s, uint32_t(size), alignof(float)));
    if (!s->keys) {
        mem_Free(s);
        return nullptr;
    }
    std::memcpy(s->keys, image, size);
    s->size = uint32_t(size);
    tmat3_Identity(&s->rootTransform);
    tmat3_Identity(&s->root);
    // No current object or light until a walk is started.
    s->objectCursor = s->lightCursor = -1;
    if (!parse(s)) {
        mem_Free(s);
        return nullptr;
    }
    return s;
}

void scene_Close(SCENE* scene)
{
    if (scene)
        mem_Free(scene);
}

// Stores the wrapped time and nothing more; transforms keep their old values until they are
// evaluated again.
bool scene_SetTime(SCENE* scene, float t)
{
    if (!scene)
        return false;
    scene->time = spline_WrapTime(t, scene->length);
    return true;
}

float scene_GetTime(const SCENE* scene) { return scene ? scene->time : 0.0f; }
float scene_GetLength(const SCENE* scene) { return scene ? scene->length : 0.0f; }

// Starts a walk by object number. Since 0 also reports that there is no object, a walk that stops
// at 0 relies on non-zero numbers.
uint32_t scene_ObjectFirst(SCENE* scene)
{
    if (!scene)
        return 0;
    scene->objectCursor = 0;
    SCENE_OBJECT* o = currentObject(scene);
    return o ? o->number : 0;
}

uint32_t scene_ObjectNext(SCENE* scene)
{
    // The cursor may move one past the last object and then stays there, so repeated calls keep
    // returning 0.
    if (!scene || scene->objectCursor < 0 || uint32_t(scene->objectCursor) >= scene->objectCount)
        return 0;
    ++scene->objectCursor;
    SCENE_OBJECT* o = currentObject(scene);
    return o ? o->number : 0;
}

bool scene_ObjectSetHandle(SCENE* scene, uint32_t handle)
{
    // The handle walks return 0 at their end, so a stored 0 would look like the end of the list.
    if (!handle) {
        LOG_ERROR("Objects can't have a NULL handle");
        return false;
    }
    SCENE_OBJECT* o = currentObject(scene);
    if (!o)
        return false;
    o->handle = handle;
    return true;
}

// Besides restarting the cursor this evaluates the root. A frame therefore sets the time and any
// root transform first, then calls this, and evaluates each object before moving on.
uint32_t scene_ObjectFirstHandle(SCENE* scene)
{
    if (!scene || !scene->objectCount)
        return 0;
    evaluateRoot(scene);
    scene->objectCursor = 0;
    return scene->objects[0].handle;
}

uint32_t scene_ObjectNextHandle(SCENE* scene)
{
    // Whether there is a next object is judged by its number, not by its handle.
    if (!scene_ObjectNext(scene))
        return 0;
    return currentObject(scene)->handle;
}

// Updates the current object in place and returns the scene's own record, not a copy. A child uses
// its parent's transform as last evaluated, so the objects have to be evaluated in file order,
// where parents come first; a skipped parent leaves the child with an outdated position.
SCENE_OBJECT* scene_ObjectEvaluate(SCENE* scene)
{
    SCENE_OBJECT* o = currentObject(scene);
    if (!o)
        return nullptr;
    if (o->parent >= 0)
        sceneAnimEvaluate(o->motion, scene->time, scene->objects[o->parent].transform, CHILD, &o->transform);
    else if (scene->rootTransformSet)
        sceneAnimEvaluate(o->motion, scene->time, scene->root, UNDER_ROOT, &o->transform);
    else
        sceneAnimEvaluate(o->motion, scene->time, scene->rootTransform, RELATIVE, &o->transform);
    return o;
}

// Lights report 1 or 0 rather than their number, which scene_LightGetNumber returns. Their cursor
// is separate, so a light walk can run inside an object walk.
uint32_t scene_LightFirst(SCENE* scene)
{
    if (!scene)
        return 0;
    scene->lightCursor = 0;
    return currentLight(scene) ? 1 : 0;
}

uint32_t scene_LightNext(SCENE* scene)
{
    if (!scene || scene->lightCursor < 0 || uint32_t(scene->lightCursor) >= scene->lightCount)
        return 0;
    ++scene->lightCursor;
    return currentLight(scene) ? 1 : 0;
}

// Starting the light walk does not evaluate the root, as lights take no part in it.
uint32_t scene_LightFirstHandle(SCENE* scene) { return scene_LightFirst(scene) ? currentLight(scene)->handle : 0; }

uint32_t scene_LightNextHandle(SCENE* scene) { return scene_LightNext(scene) ? currentLight(scene)->handle : 0; }

bool scene_LightSetHandle(SCENE* scene, uint32_t handle)
{
    if (!handle) {
        LOG_ERROR("Lights can't have a NULL handle");
        return false;
    }
    SCENE_LIGHT* l = currentLight(scene);
    if (!l)
        return false;
    l->handle = handle;
    return true;
}

float scene_LightGetValue(const SCENE* scene)
{
    const SCENE_LIGHT* l = currentLight(const_cast<SCENE*>(scene));
    return l ? l->value : 0.0f;
}

int32_t scene_LightGetNumber(const SCENE* scene)
{
    const SCENE_LIGHT* l = currentLight(const_cast<SCENE*>(scene));
    return l ? l->number : 0;
}

SCENE_LIGHT* scene_LightEvaluate(SCENE* scene)
{
    SCENE_LIGHT* l = currentLight(scene);
    if (!l)
        return nullptr;
    TMAT3 identity;
    tmat3_Identity(&identity);
    // The identity makes the result the light's own local transform; a root transform set by the
    // caller does not move it.
    sceneAnimEvaluate(l->motion, scene->time, identity, RELATIVE, &l->transform);
    return l;
}

bool scene_SetRootTransform(SCENE* scene, const TMAT3* transform)
{
    if (!scene || !transform) {
        LOG_NULL_ARG();
        return false;
    }
    // Copied, and in force from then on: no function here clears the flag again. scene->root
    // follows only at the next scene_ObjectFirstHandle.
    scene->rootTransform = *transform;
    scene->rootTransformSet = 1;
    return true;
}

// Gives the evaluated root, which is not the transform handed to scene_SetRootTransform.
const TMAT3* scene_GetRootTransform(const SCENE* scene) { return scene ? &scene->root : nullptr; }

float scene_GetA(const SCENE* scene) { return scene ? scene->a : 0.0f; }
// Gives 0 instead of dividing when a is 0; b = 90 and a = 30 give 3.
float scene_GetBOverA(const SCENE* scene) { return scene && scene->a != 0.0f ? scene->b / scene->a : 0.0f; }
float scene_GetC(const SCENE* scene) { return scene ? scene->c : 0.0f; }
const uint32_t* scene_GetD(const SCENE* scene) { return scene ? scene->d : nullptr; }
const uint32_t* scene_GetE(const SCENE* scene) { return scene ? scene->e : nullptr; }

// Produces an image in the layout parse reads: header, root keys, objects each with their keys,
// then lights with theirs.
std::vector<uint8_t> scene_Write(const SceneDesc& desc)
{
    ByteWriter out;
    for (const char* c = SCENE_MAGIC; *c; ++c)
        out.u8(uint8_t(*c));
    // Stops four bytes short of the length, to leave room for the flag word written next.
    pad(out, AT_LENGTH - 4);
    out.u32le(0); // root-transform flag
    out.f32le(desc.length);
    out.f32le(0.0f);
    out.f32le(desc.a);
    out.f32le(desc.b);
    out.f32le(desc.c);
    // No padding follows d and e, so together they have to end exactly at AT_OBJECT_COUNT.
    for (uint32_t v : desc.d)
        out.u32le(v);
    for (uint32_t v : desc.e)
        out.u32le(v);
    // Objects follow the root's keys; lights follow the objects.
    const uint32_t rootKeys = keyBytesOf(desc.root);
    // Offset 0 means "no parent": the first object never sits there.
    const uint32_t firstObject = rootKeys ? rootKeys : 4;
    // Adds up all object records with their keys in advance, because the header needs the lights'
    // offset before an object is written.
    uint32_t objectBytes = 0;
    for (const SceneObjectDesc& o : desc.objects)
        objectBytes += SCENE_OBJECT_SIZE + keyBytesOf(o.motion);
    out.u32le(uint32_t(desc.objects.size()));
    out.u32le(firstObject);
    out.u32le(0x80000000u);
    out.u32le(0x80000000u);
    out.u32le(0);
    out.u32le(uint32_t(desc.lights.size()));
    out.u32le(firstObject + objectBytes);
    pad(out, AT_ROOT_MOTION);
    writeMotion(out, desc.root);
    writeKeys(out, desc.root);
    // With root keys the output is already at this position; without them this adds the four bytes
    // that keep the first object off offset 0.
    pad(out, SCENE_HEADER_SIZE + firstObject);
    std::vector<uint32_t> offsets;
    for (const SceneObjectDesc& o : desc.objects) {
        const size_t start = out.size();
        // Recorded before the parent is looked up, which makes offsets.size() - 1 the index of the
        // object being written.
        offsets.push_back(uint32_t(start - SCENE_HEADER_SIZE));
        pad(out, start + OBJ_NUMBER);
        out.u32le(o.number);
        out.u32le(SCENE_NO_HANDLE);
        out.u32le(keyBytesOf(o.motion));
        // Only an earlier object is accepted as parent, as parse demands. Object 1 with parent 0
        // stores offsets[0]; with parent 1 or 2 it stores 0 and becomes parentless.
        out.u32le(o.parent >= 0 && size_t(o.parent) < offsets.size() - 1 ? offsets[size_t(o.parent)] : 0);
        writeMotion(out, o.motion);
        writeKeys(out, o.motion);
    }
    for (const SceneLightDesc& l : desc.lights) {
        const size_t start = out.size();
        // The fields between those written for a light are left as zeros.
        pad(out, start + LIGHT_VALUE);
        out.f32le(l.value);
        pad(out, start + LIGHT_NUMBER);
        out.i32le(l.number);
        pad(out, start + LIGHT_KEY_SIZE);
        out.u32le(keyBytesOf(l.motion));
        pad(out, start + LIGHT_MOTION);
        writeMotion(out, l.motion);
        writeKeys(out, l.motion);
    }
    return out.take();
}
