/*
 * Turns the moves of wheel generators into strips of textured quads and projects them into one
 * shared buffer. The setters just store a wheel's values; skidmark_GeneratorUpdate does the work,
 * first running the strip's state machine in lay, then drawing the open quad and the ring. All
 * engine state sits in g_skid, which skidmark_Init must set up first. Drawing uses the view and
 * fog last read by skidmark_ViewUpdate and skidmark_FogUpdate, and quads pile up until
 * skidmark_PrimBufferReset, so a frame does these before its updates and fetches the buffer after
 * them.
 */
#include "effects/skidmarks.h"

#include "effects/effect_common_detail.h"
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "renderer/drender.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kMinDepth = 0.01f;  // units: a segment with a corner nearer is not drawn
constexpr float kDepthPush = 1.05f; // keeps marks behind the road they lie on
// Cleared together when a strip ends; SKIDMARK_ON stays, so a wheel still marking starts a new
// strip on its next update.
constexpr uint32_t kStripBits = SKIDMARK_STRIP | SKIDMARK_START_TAKEN | SKIDMARK_OPEN_VALID;
constexpr uint32_t kPendingBits = SKIDMARK_START_TAKEN | SKIDMARK_OPEN_VALID;
// Both get-pointer calls report a null out pointer with this one text.
const char kNullPointerMessage[] = "skidmark_GeneratorGetPointer: ppSkidmark==NULL";

struct SkidmarkState {
    uint32_t initialised;
    SKIDMARK_GENERATOR* generators[SKIDMARK_TABLE_SIZE];
    SKIDMARK_TYPE* types[SKIDMARK_TABLE_SIZE];
    EFFECT_TEXTURE_CAPS caps;
    EFFECT_VIEW view;
    GD_PRIMQUAD* primBuffer;
    uint32_t primCount;
};

SkidmarkState g_skid{};

// Nothing is found while the engine is not started.
SKIDMARK_GENERATOR* generatorOf(uint32_t handle)
{
    return g_skid.initialised ? effect_TableLookUp(g_skid.generators, handle) : nullptr;
}
SKIDMARK_TYPE* typeOf(uint32_t handle)
{
    return g_skid.initialised ? effect_TableLookUp(g_skid.types, handle) : nullptr;
}

// Runs change on a live generator; a handle that names none gives false and changes nothing.
template <typename F>
bool withGenerator(uint32_t handle, F change)
{
    SKIDMARK_GENERATOR* g = generatorOf(handle);
    if (!g)
        return false;
    change(*g);
    return true;
}

// Takes the table slot by reference, since the slot must become null for the handle to stop
// finding the freed generator.
void freeGenerator(SKIDMARK_GENERATOR*& slot)
{
    if (slot->elements)
        mem_Free(slot->elements);
    mem_Free(slot);
    slot = nullptr;
}

void freeAllGenerators()
{
    for (SKIDMARK_GENERATOR*& slot : g_skid.generators)
        if (slot)
            freeGenerator(slot);
}

void freeAllTypes()
{
    // Generators keep the address of a slot, so nulling it is how skidmark_GeneratorUpdate later
    // notices that its type is gone.
    for (SKIDMARK_TYPE*& slot : g_skid.types)
        if (slot) {
            mem_Free(slot);
            slot = nullptr;
        }
}

float distance(const GE_VECTOR& a, const GE_VECTOR& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// An end of the tyre's edge: sign -1 gives corner A, 1 gives corner B.
GE_VECTOR across(const SKIDMARK_GENERATOR& g, float sign)
{
    const float w = sign * g.halfWidth;
    return {g.position.x + w * g.side.x, g.position.y + w * g.side.y, g.position.z + w * g.side.z};
}

// The type's colour with alpha 0: a strip fades in from it.
SKIDMARK_COLOUR clearOf(const SKIDMARK_TYPE& type)
{
    return {0.0f, type.colour.red, type.colour.green, type.colour.blue};
}

// A and B at the wheel, front colour, texture corners and texture.
void placeFront(SKIDMARK_SEGMENT& s, const SKIDMARK_GENERATOR& g, const SKIDMARK_TYPE& type)
{
    s.a = across(g, -1.0f);
    s.b = across(g, 1.0f);
    s.front = type.colour;
    // Each segment spans the texture once: u runs from A to B, v from 0 at the front edge to 1 at
    // the back.
    s.uvA = {0, 0};
    s.uvB = {1, 0};
    s.uvC = {1, 1};
    s.uvD = {0, 1};
    s.texture = type.texture;
}

// Moves to the next ring slot, wrapping after the last and starting at slot 0 when none is laid.
// The caller overwrites the mark the slot held. Needs a ring of at least one.
SKIDMARK_SEGMENT& advance(SKIDMARK_GENERATOR& g)
{
    if (!g.current || g.current == g.elements + (g.elementCount - 1))
        g.current = g.elements;
    else
        ++g.current;
    return *g.current;
}

// Each lay dims a window of the ring that starts a fifth of the ring behind
// the newest segment and covers four fifths of it.
void dim(SKIDMARK_GENERATOR& g)
{
    const uint32_t n = g.elementCount;
    const uint32_t newest = uint32_t(g.current - g.elements);
    // Adding n first keeps the unsigned difference from going below 0. With n = 10 and newest = 6
    // the walk covers 8 slots, 4 to 9, then 0 and 1, and leaves 2 and 3 alone; the newest slot is
    // inside the window.
    uint32_t index = (newest + n - n / 5) % n;
    const uint32_t walk = 4 * n / 5;
    for (uint32_t k = 0; k < walk; ++k, index = (index + 1) % n) {
        SKIDMARK_SEGMENT& s = g.elements[index];
        if (k == 0) {
            s.front.alpha *= 0.9f;
            s.back.alpha *= 0.8f;
        } else if (k == 1) {
            s.back.alpha *= 0.9f;
        } else {
            s.front.alpha *= 0.75f;
            s.back.alpha *= 0.75f;
        }
    }
}

// Turns the pending start into the first ring segment. Its back edge comes from the open segment,
// where startStrip stored the start corners and an alpha of 0.
void layFirst(SKIDMARK_GENERATOR& g, const SKIDMARK_TYPE& type)
{
    SKIDMARK_SEGMENT& s = advance(g);
    s.used = 1;
    placeFront(s, g, type);
    s.c = g.open.c;
    s.d = g.open.d;
    s.back = g.open.back;
    g.startPoint = g.position;
    g.lastPoint = g.position;
    g.flags &= ~kPendingBits;
    g.flags |= SKIDMARK_STRIP;
    dim(g);
}

void layNext(SKIDMARK_GENERATOR& g, const SKIDMARK_TYPE& type)
{
    g.flags &= ~kPendingBits;
    // A copy, not a reference: in a ring of one, advance returns this same slot and placeFront
    // would overwrite the corners read below.
    const SKIDMARK_SEGMENT previous = *g.current;
    SKIDMARK_SEGMENT& s = advance(g);
    s.used = 1;
    placeFront(s, g, type);
    // Corners run round the quad, so the old B meets C and the old A meets D, which leaves no gap
    // between segments.
    s.c = previous.b;
    s.d = previous.a;
    // The front colour as earlier dims left it, not the type's full colour.
    s.back = previous.front;
    g.lastPoint = g.position;
    dim(g);
}

// The quad from the strip's last edge to the wheel, redrawn every frame.
void rebuildOpen(SKIDMARK_GENERATOR& g, const SKIDMARK_TYPE& type)
{
    SKIDMARK_SEGMENT& s = g.open;
    placeFront(s, g, type);
    // Until the first segment is laid, C and D stay where startStrip put them.
    if (!(g.flags & SKIDMARK_START_TAKEN)) {
        s.c = g.current->b;
        s.d = g.current->a;
    }
    g.flags |= SKIDMARK_OPEN_VALID;
}

// Records where a strip begins. No quad is drawn yet, since the wheel has not left the start edge.
void startStrip(SKIDMARK_GENERATOR& g, const SKIDMARK_TYPE& type)
{
    g.startPoint = g.position;
    SKIDMARK_SEGMENT& s = g.open;
    s.c = across(g, 1.0f);
    s.d = across(g, -1.0f);
    s.back = clearOf(type);
    s.uvC = {1, 1};
    s.uvD = {0, 1};
    s.texture = type.texture;
    g.flags |= SKIDMARK_START_TAKEN;
    g.flags &= ~SKIDMARK_OPEN_VALID;
}

// Moves a strip from idle to start taken to in progress, and back to idle when the wheel is
// switched off or jumps. Distance is the straight line from the start or the last laid point, and
// a segment takes all of it: with segmentLength 1 and breakDistance 5, a distance of 0.6 stretches
// the open quad, 1.3 lays a segment 1.3 long, and 7 ends the strip.
void lay(SKIDMARK_GENERATOR& g, const SKIDMARK_TYPE& type)
{
    const bool on = g.flags & SKIDMARK_ON;
    if (g.flags & SKIDMARK_START_TAKEN) {
        // Switched off before a segment was laid: the start is dropped and leaves no mark.
        if (!on) {
            g.flags &= ~kPendingBits;
            return;
        }
        const float d = distance(g.position, g.startPoint);
        if (d <= g.segmentLength)
            rebuildOpen(g, type);
        else if (d > g.breakDistance)
            g.flags &= ~kStripBits;
        else
            layFirst(g, type);
        return;
    }
    if (!(g.flags & SKIDMARK_STRIP)) {
        if (on)
            startStrip(g, type);
        return;
    }
    if (!on) {
        // Fades the strip's end out. current cannot be null here: layFirst sets it before the
        // strip bit, and clearRing drops both together.
        g.current->front.alpha = 0.0f;
        g.flags &= ~kStripBits;
        return;
    }
    const float d = distance(g.position, g.lastPoint);
    if (d <= g.segmentLength)
        rebuildOpen(g, type);
    else if (d > g.breakDistance)
        g.flags &= ~kStripBits;
    else
        layNext(g, type);
}

void skidmarksDraw(const SKIDMARK_SEGMENT& s)
{
    const EFFECT_VIEW& view = g_skid.view;
    const GE_VECTOR* corners[4] = {&s.a, &s.b, &s.c, &s.d};
    GE_VECTOR v[4];
    for (int i = 0; i < 4; ++i) {
        v[i] = effect_ToView(view.view, *corners[i]);
        // The negated test rejects a NaN depth too. One corner too near drops the whole quad, as
        // nothing is clipped here, and the limit keeps 1 / z at about 100 or less.
        if (!(v[i].z >= kMinDepth))
            return;
    }
    const uint32_t front = effect_PackColour(s.front.alpha, s.front.red, s.front.green, s.front.blue);
    const uint32_t back = effect_PackColour(s.back.alpha, s.back.red, s.back.green, s.back.blue);
    const GE_UV* uv[4] = {&s.uvA, &s.uvB, &s.uvC, &s.uvD};
    // Claimed after the depth tests, so a rejected quad takes no place. The caller must have
    // checked bufferFull.
    GD_PRIMQUAD& q = g_skid.primBuffer[g_skid.primCount++];
    q.kind = 0;
    q.texture = s.texture;
    for (int i = 0; i < 4; ++i) {
        VideoTLVertex& vx = q.vertices[i];
        const float rhw = 1.0f / v[i].z;
        vx.x = v[i].x * rhw * view.scaleX + view.centreX;
        vx.y = v[i].y * rhw * view.scaleY + view.centreY;
        // The push lowers the depth below that of the mark's true distance: with nearClip 1 and z
        // 10 it gives 0.895 rather than 0.9.
        vx.z = 1.0f - view.nearClip * rhw * kDepthPush;
        vx.rhw = rhw;
        vx.diffuse = i < 2 ? front : back;
        vx.specular = view.fogEnable ? effect_FogSpecular(view, v[i].z * view.farReciprocal) : 0xFF000000u;
        vx.u = uv[i]->u;
        vx.v = uv[i]->v;
    }
}

bool bufferFull() { return g_skid.primCount >= GD_PRIMQUAD_BUFFER_COUNT; }

// The open quad goes first, so it gets a place ahead of the ring; once the buffer is full, the
// remaining segments are left out.
void drawGenerator(const SKIDMARK_GENERATOR& g)
{
    if ((g.flags & SKIDMARK_OPEN_VALID) && !bufferFull())
        skidmarksDraw(g.open);
    for (uint32_t i = 0; i < g.elementCount && !bufferFull(); ++i)
        if (g.elements[i].used)
            skidmarksDraw(g.elements[i]);
}

// Empties the ring; the strip ends with it, since its edges are gone.
void clearRing(SKIDMARK_GENERATOR& g)
{
    if (g.elements)
        std::memset(static_cast<void*>(g.elements), 0, size_t(g.elementCount) * sizeof(SKIDMARK_SEGMENT));
    g.current = nullptr;
    g.flags &= ~kStripBits;
}

} // namespace

uint32_t skidmark_Init()
{
    if (g_skid.initialised)
        return 1;
    if (!drender_IsInitiated()) {
        LOG_ERROR("skidmark_Init: DRender not initiated");
        return 0;
    }
    effect_TextureCapsRead(&g_skid.caps);
    g_skid.primBuffer = effect_PrimBufferAllocate();
    if (!g_skid.primBuffer) {
        LOG_ERROR("skidmark_Init: Couldn't allocate PrimBuffer");
        return 0;
    }
    g_skid.primCount = 0;
    // Set last, so a failed start leaves the engine off and can be tried again.
    g_skid.initialised = 1;
    return 1;
}

bool skidmark_Exit()
{
    if (!g_skid.initialised)
        return false;
    freeAllGenerators();
    freeAllTypes();
    mem_Free(g_skid.primBuffer);
    g_skid = SkidmarkState{};
    return true;
}

bool skidmark_GeneratorAllocate(uint32_t* handle)
{
    if (!g_skid.initialised || !handle)
        return false;
    switch (effect_TableAllocate(g_skid.generators, handle)) {
    case EffectSlot::TAKEN: return true;
    case EffectSlot::FULL: LOG_ERROR("skidmark_GeneratorAllocate: Maximum Number of Generators reached"); return false;
    case EffectSlot::NO_MEMORY: LOG_ERROR("skidmark_GeneratorAllocate: Couldn't allocate memory"); return false;
    }
    return false;
}

bool skidmark_GeneratorAllocateElementBuffer(uint32_t handle, uint32_t count)
{
    SKIDMARK_GENERATOR* g = generatorOf(handle);
    // A ring of none would have its first segment written outside it.
    if (!g || count == 0 || count > UINT32_MAX / sizeof(SKIDMARK_SEGMENT))
        return false;
    // The old ring goes before the new one is allocated; if that fails, the generator has no ring
    // and skidmark_GeneratorUpdate refuses it.
    if (g->elements)
        mem_Free(g->elements);
    g->elements = nullptr;
    g->elementCount = 0;
    // With elements already null, this clears just current and the strip bits, which referred to
    // the freed ring.
    clearRing(*g);
    const uint32_t bytes = count * uint32_t(sizeof(SKIDMARK_SEGMENT));
    void* ring = mem_Alloc(nullptr, bytes, alignof(SKIDMARK_SEGMENT));
    if (!ring) {
        LOG_TRACE();
        return false;
    }
    std::memset(ring, 0, bytes);
    g->elements = static_cast<SKIDMARK_SEGMENT*>(ring);
    g->elementCount = count;
    return true;
}

bool skidmark_GeneratorCreate(uint32_t* handle, uint32_t count)
{
    if (!g_skid.initialised || !handle)
        return false;
    uint32_t h = 0;
    if (!skidmark_GeneratorAllocate(&h)) {
        LOG_TRACE();
        *handle = 0;
        return false;
    }
    if (!skidmark_GeneratorAllocateElementBuffer(h, count)) {
        LOG_TRACE();
        // Gives back the table slot, which would otherwise stay taken by a generator the caller
        // has no handle to.
        skidmark_GeneratorFree(&h);
        *handle = 0;
        return false;
    }
    *handle = h;
    return true;
}

bool skidmark_GeneratorFree(uint32_t* handle)
{
    if (!handle || !generatorOf(*handle))
        return false;
    freeGenerator(g_skid.generators[*handle - 1]);
    *handle = 0;
    return true;
}

bool skidmark_GeneratorFreeAll()
{
    if (!g_skid.initialised)
        return false;
    freeAllGenerators();
    return true;
}

uint32_t skidmark_GeneratorGetPointer(SKIDMARK_GENERATOR** out, uint32_t handle)
{
    if (!g_skid.initialised)
        return 0;
    return effect_TablePointer(g_skid.generators, out, handle, kNullPointerMessage);
}

uint32_t skidmark_GeneratorSetPosition(uint32_t handle, float x, float y, float z)
{
    return withGenerator(handle, [&](SKIDMARK_GENERATOR& g) { g.position = {x, y, z}; });
}

uint32_t skidmark_GeneratorSetSide(uint32_t handle, float x, float y, float z)
{
    return withGenerator(handle, [&](SKIDMARK_GENERATOR& g) { g.side = {x, y, z}; });
}

uint32_t skidmark_GeneratorSetHalfWidth(uint32_t handle, float width)
{
    return withGenerator(handle, [&](SKIDMARK_GENERATOR& g) { g.halfWidth = width; });
}

uint32_t skidmark_GeneratorSetSegmentLength(uint32_t handle, float length)
{
    return withGenerator(handle, [&](SKIDMARK_GENERATOR& g) { g.segmentLength = length; });
}

uint32_t skidmark_GeneratorSetBreakDistance(uint32_t handle, float distance)
{
    return withGenerator(handle, [&](SKIDMARK_GENERATOR& g) { g.breakDistance = distance; });
}

uint32_t skidmark_GeneratorOn(uint32_t handle)
{
    return withGenerator(handle, [](SKIDMARK_GENERATOR& g) { g.flags |= SKIDMARK_ON; });
}

// Clears just the bit; the next update ends the strip and fades its last edge, so a generator
// needs one more update after this.
uint32_t skidmark_GeneratorOff(uint32_t handle)
{
    return withGenerator(handle, [](SKIDMARK_GENERATOR& g) { g.flags &= ~SKIDMARK_ON; });
}

uint32_t skidmark_GeneratorAssignType(uint32_t handle, uint32_t type)
{
    if (!typeOf(type))
        return 0;
    // Stores the address of the table slot, not of the type, so a type freed later shows up as
    // null instead of a dangling pointer.
    return withGenerator(handle, [&](SKIDMARK_GENERATOR& g) { g.type = &g_skid.types[type - 1]; });
}

bool skidmark_GeneratorUpdate(SKIDMARK_GENERATOR* generator)
{
    if (!g_skid.initialised)
        return false;
    if (!generator) {
        LOG_ERROR("skidmark_GeneratorUpdate: No Generator");
        return false;
    }
    SKIDMARK_GENERATOR& g = *generator;
    if (!g.elements) {
        LOG_ERROR("skidmark_GeneratorUpdate: No ElementBuffer");
        return false;
    }
    if (!g.type) {
        LOG_ERROR("skidmark_GeneratorUpdate: No Type assigned");
        return false;
    }
    if (!*g.type) {
        LOG_ERROR("skidmark_GeneratorUpdate: Assigned Type doesn't exist");
        return false;
    }
    lay(g, **g.type);
    drawGenerator(g);
    return true;
}

uint32_t skidmark_GeneratorUpdateByHandle(uint32_t handle)
{
    SKIDMARK_GENERATOR* g = generatorOf(handle);
    return g ? skidmark_GeneratorUpdate(g) : 0;
}

bool skidmark_GeneratorClearAll()
{
    if (!g_skid.initialised)
        return false;
    // Ring memory, type, position and the on bit stay, so a generator still on starts a new strip
    // at its next update.
    for (SKIDMARK_GENERATOR* g : g_skid.generators)
        if (g)
            clearRing(*g);
    return true;
}

uint32_t skidmark_TypeAllocate(uint32_t* handle)
{
    if (!g_skid.initialised || !handle)
        return 0;
    return effect_TableAllocate(g_skid.types, handle) == EffectSlot::TAKEN ? 1 : 0;
}

bool skidmark_TypeFreeAll()
{
    if (!g_skid.initialised)
        return false;
    freeAllTypes();
    return true;
}

uint32_t skidmark_TypeGetPointer(SKIDMARK_TYPE** out, uint32_t handle)
{
    if (!g_skid.initialised)
        return 0;
    return effect_TablePointer(g_skid.types, out, handle, kNullPointerMessage);
}

bool skidmark_TypeSetColour(uint32_t handle, float alpha, float red, float green, float blue)
{
    SKIDMARK_TYPE* t = typeOf(handle);
    if (!t)
        return false;
    // Segments copy the colour when laid, so marks already in the ring keep their old one.
    t->colour = {alpha, red, green, blue};
    return true;
}

uint32_t skidmark_TypeSetTexture(uint32_t handle, const char* fileName, float scale)
{
    if (!g_skid.initialised)
        return 0;
    SKIDMARK_TYPE* t = typeOf(handle);
    return effect_TextureLoad(g_skid.caps, "skidmark_TypeSetTexture: ", fileName, scale, t ? &t->texture : nullptr);
}

uint32_t skidmark_ViewUpdate() { return g_skid.initialised ? effect_ViewRead(&g_skid.view) : 0; }

uint32_t skidmark_FogUpdate() { return g_skid.initialised ? effect_FogRead(&g_skid.view) : 0; }

bool skidmark_PrimBufferReset()
{
    if (!g_skid.initialised)
        return false;
    g_skid.primCount = 0;
    return true;
}

// Hands out the engine's own buffer, not a copy: later resets and updates change its quads, and
// skidmark_Exit frees it.
uint32_t skidmark_GetPrimBuffer(uint32_t* count, GD_PRIMQUAD** buffer)
{
    if (!g_skid.initialised)
        return 0;
    if (!count || !buffer) {
        LOG_ERROR("skidmark_GetPrimBuffer: ");
        return 0;
    }
    *count = g_skid.primCount;
    *buffer = g_skid.primBuffer;
    return 1;
}
