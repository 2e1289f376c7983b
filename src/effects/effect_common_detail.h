// What the particle and skidmark engines share: the per-frame copy of the
// camera and fog, the texture capabilities read at start-up, the texture
// loader both engines' set-texture calls run, and the small steps that turn
// view-space values into a transformed vertex.
#pragma once
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "renderer/geodraw_prim.h"
#include "scene/records.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Filled once a frame from the scene engine's current camera and fog.
struct EFFECT_VIEW {
    TMAT3 view;              // world to view space (rows, then translation)
    float nearClip, farClip; // world units
    float farReciprocal;     // 1 / far
    float scaleX, scaleY;    // pixels per unit at depth 1
    float centreX, centreY;  // pixels
    uint32_t fogEnable;      // non-zero: fog on
    uint32_t fogColour;      // 0xFFRRGGBB
    float fogStart, fogEnd;  // fractions of the far distance
    float fogFactor;         // fog byte steps per unit of fog depth
};

// The device's texture limits, read once when an engine starts.
struct EFFECT_TEXTURE_CAPS {
    uint32_t powerOfTwoOnly;
    uint32_t squareOnly;
    uint32_t maxWidth, maxHeight; // texels
    uint32_t minWidth, minHeight; // texels
};

// 0 (the view left as it was) when there is no current camera.
bool effect_ViewRead(EFFECT_VIEW* view);
bool effect_FogRead(EFFECT_VIEW* view);
void effect_TextureCapsRead(EFFECT_TEXTURE_CAPS* caps);

// Makes (or finds by name) the renderer texture for a TGA picture at `scale`
// of its size, fitted to the device, and stores its handle in *target.
// Failures are reported with the caller's prefix ("pfx_ParticleSetTexture: "
// or "skidmark_TypeSetTexture: "); a null target stands for the caller's
// invalid handle. 1 or 0.
uint32_t effect_TextureLoad(const EFFECT_TEXTURE_CAPS& caps, const char* prefix, const char* fileName, float scale,
                            VideoTexture** target);

// The same trying the pixel-format kinds of a zero-terminated list in turn
// (null: the engines' own list of kinds with alpha).
uint32_t effect_TextureLoadKinds(const EFFECT_TEXTURE_CAPS& caps, const char* prefix, const char* fileName, float scale,
                                 const uint32_t* kinds, VideoTexture** target);

// A zero-filled buffer of GD_PRIMQUAD_BUFFER_COUNT quads from the memory
// manager, or null.
GD_PRIMQUAD* effect_PrimBufferAllocate();

// The specular word of a vertex at fog depth (view depth / far): the fog byte
// on top, 255 meaning no fog.
uint32_t effect_FogSpecular(const EFFECT_VIEW& view, float fogDepth);

// ARGB from channels on the 0..255 scale, each truncated and held to 0..255.
uint32_t effect_PackColour(float alpha, float red, float green, float blue);

// Corner point of a world position in view space.
inline GE_VECTOR effect_ToView(const TMAT3& m, const GE_VECTOR& p)
{
    return {p.x * m.xAxis.x + p.y * m.yAxis.x + p.z * m.zAxis.x + m.position.x,
            p.x * m.xAxis.y + p.y * m.yAxis.y + p.z * m.zAxis.y + m.position.y,
            p.x * m.xAxis.z + p.y * m.yAxis.z + p.z * m.zAxis.z + m.position.z};
}

// --- Object tables: N record pointers named by handles, the slot plus one.

// A zero-filled record from the memory manager, or null.
template <typename T>
T* effect_NewRecord()
{
    void* block = mem_Alloc(nullptr, uint32_t(sizeof(T)), alignof(T));
    if (block)
        std::memset(block, 0, sizeof(T));
    return static_cast<T*>(block);
}

// The record of a handle, null for 0, beyond the table or an empty slot.
template <typename T, size_t N>
T* effect_TableLookUp(T* const (&table)[N], uint32_t handle)
{
    return handle >= 1 && handle <= N ? table[handle - 1] : nullptr;
}

enum class EffectSlot { TAKEN, FULL, NO_MEMORY };

// Fills the lowest free slot with a new zeroed record and gives its handle.
template <typename T, size_t N>
EffectSlot effect_TableAllocate(T* (&table)[N], uint32_t* handle)
{
    for (size_t i = 0; i < N; ++i) {
        if (table[i])
            continue;
        T* record = effect_NewRecord<T>();
        if (!record)
            return EffectSlot::NO_MEMORY;
        table[i] = record;
        *handle = uint32_t(i + 1);
        return EffectSlot::TAKEN;
    }
    return EffectSlot::FULL;
}

// The get-pointer calls: the null out pointer is reported with the caller's
// text, and an invalid handle leaves *out null.
template <typename T, size_t N>
bool effect_TablePointer(T* const (&table)[N], T** out, uint32_t handle, const char* nullMessage)
{
    if (!out) {
        LOG_ERROR(nullMessage);
        return false;
    }
    *out = effect_TableLookUp(table, handle);
    return *out != nullptr;
}
