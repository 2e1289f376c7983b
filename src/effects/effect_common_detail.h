// What the particle and skidmark engines share: the per-frame copy of the
// camera and fog, the texture capabilities read at start-up, the texture
// loader both engines' set-texture calls run, and the small steps that turn
// view-space values into a transformed vertex.
#pragma once
#include "renderer/geodraw_prim.h"
#include "scene/records.h"

#include <cstdint>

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
uint32_t effect_ViewRead(EFFECT_VIEW* view);
uint32_t effect_FogRead(EFFECT_VIEW* view);
void effect_TextureCapsRead(EFFECT_TEXTURE_CAPS* caps);

// Makes (or finds by name) the renderer texture for a TGA picture at `scale`
// of its size, fitted to the device, and stores its handle in *target.
// Failures are reported with the caller's prefix ("pfx_ParticleSetTexture: "
// or "skidmark_TypeSetTexture: "); a null target stands for the caller's
// invalid handle. 1 or 0.
uint32_t effect_TextureLoad(const EFFECT_TEXTURE_CAPS& caps, const char* prefix, const char* fileName, float scale,
                            VideoTexture** target);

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
