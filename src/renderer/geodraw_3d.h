// The 3D passes: the main pass draws the scene engine's frame lists and the
// effect buffers. The renderer sits below the scene engine and the effects,
// so it reaches both through hooks the program installs; a hook left unset
// means "nothing this frame".
#pragma once
#include "platform_media/video.h"
#include "renderer/geodraw_prim.h"

#include <cstdint>

// The scene engine's triangle, read only through GD_SCENE_HOOKS::read.
struct GE_POLYGON;

// One triangle as the passes see it.
struct GD_DRAWTRI {
    uint32_t flags;                // 0x20: untextured sky is translucent; 0x02: clamp v in translucent groups A
    VideoTexture* texture;         // null: untextured
    const VideoTLVertex* vertices; // three, already on the screen
    const GE_POLYGON* next;        // null at the end of the list
};

// Frame-list slots in drawing-class terms; a group slot names the first of
// its pair (count, heads).
enum : uint32_t {
    GD_SLOT_SKY = 0,
    GD_SLOT_TRANSLUCENT_UNTEXTURED = 2,
    GD_SLOT_TRANSLUCENT = 3,
    GD_SLOT_TRANSLUCENT_WRAP = 4,
    GD_SLOT_ADDITIVE = 5,
    GD_SLOT_MULTIPLY = 6,
    GD_SLOT_DECAL = 7,
    GD_SLOT_OPAQUE_UNTEXTURED = 8,
    GD_SLOT_OPAQUE_A = 9,
    GD_SLOT_OPAQUE_B = 11,
    GD_SLOT_TRANSLUCENT_D = 13,
    GD_SLOT_TRANSLUCENT_A = 15,
    GD_SLOT_TRANSLUCENT_B = 17,
    GD_SLOT_TRANSLUCENT_C = 19,
    GD_SLOT_KEYED_A = 21,
    GD_SLOT_KEYED_B = 23,
    GD_SLOT_IN_TRANSLUCENT_UNTEXTURED = 25,
    GD_SLOT_IN_TRANSLUCENT = 26,
    GD_SLOT_IN_TRANSLUCENT_WRAP = 27,
    GD_SLOT_IN_ADDITIVE = 28,
    GD_SLOT_IN_MULTIPLY = 29,
    GD_SLOT_IN_OPAQUE_UNTEXTURED = 31,
    GD_SLOT_IN_OPAQUE_A = 32,
    GD_SLOT_IN_OPAQUE_B = 34,
    GD_SLOT_IN_KEYED_A = 36,
    GD_SLOT_IN_KEYED_B = 38,
    GD_SLOT_COUNT = 40,
};

// The scene engine's viewport: screen rectangle, aspect and mirror flags.
struct GD_VIEWPORT {
    int32_t x, y, width, height;
    float aspect;
    int32_t mirrorX, mirrorY;
};

struct GD_SCENE_HOOKS {
    // Prepares the current camera's frame: 0 when there is no scene to draw.
    uint32_t (*frameSetup)() = nullptr;
    // The head of a single-list slot; null when empty.
    const GE_POLYGON* (*listHead)(uint32_t slot) = nullptr;
    // The number of heads of a group slot and one of them (null heads occur).
    uint32_t (*groupCount)(uint32_t slot) = nullptr;
    const GE_POLYGON* (*groupHead)(uint32_t slot, uint32_t index) = nullptr;
    void (*read)(const GE_POLYGON* triangle, GD_DRAWTRI* out) = nullptr;
    // A car's ground outline for this frame (world points, 3 floats each);
    // 0 when the car has none.
    uint32_t (*groundPolygon)(uint32_t car, const float** points, int32_t* count) = nullptr;
    void (*polygonViewClip)(const float* points, int32_t count) = nullptr;
    uint32_t (*fogColour)() = nullptr;
    uint32_t (*skyIsBuilt)() = nullptr;
    // The cameras and the engine viewport, for the inset view. A matrix is
    // twelve floats: the X, Y and Z rows, then the position.
    uint32_t (*cameraGetCurrent)(uint32_t* handle) = nullptr;
    uint32_t (*cameraGetCurrentMatrix)(float* matrix) = nullptr;
    uint32_t (*cameraCreate)(uint32_t* handle) = nullptr;
    void (*cameraDelete)(uint32_t handle) = nullptr;
    void (*cameraSetLens)(uint32_t handle, float nearDistance, float farDistance, float fovDegrees) = nullptr;
    void (*cameraSetMatrix)(uint32_t handle, const float* matrix) = nullptr;
    void (*cameraSetCurrent)(uint32_t handle) = nullptr;
    uint32_t (*viewportGet)(GD_VIEWPORT* out) = nullptr;
    void (*viewportSet)(const GD_VIEWPORT& viewport) = nullptr;
};

struct GD_EFFECT_HOOKS {
    // Each gives 1 with its buffer, or 0 when there is nothing this frame.
    // The glare's four vertices and texture, when visible.
    uint32_t (*sunFlare)(VideoTLVertex* vertices, VideoTexture** texture) = nullptr;
    uint32_t (*skidmarks)(uint32_t* count, GD_PRIMQUAD** buffer) = nullptr;
    uint32_t (*sprites)(uint32_t* count, GD_PRIMQUAD** buffer) = nullptr;
    uint32_t (*particles)(uint32_t* count, GD_PRIMQUAD** buffer) = nullptr;
    uint32_t (*rain)(uint32_t* count, VideoTLVertex** vertices) = nullptr;
    // The flash's four vertices, when active.
    uint32_t (*flash)(VideoTLVertex* vertices) = nullptr;
};

constexpr uint32_t GD_GROUND_POLYGONS = 19; // one per car
constexpr uint32_t GD_BATCH_TRIANGLES = 100;

void gd_SetSceneHooks(const GD_SCENE_HOOKS& hooks);
const GD_SCENE_HOOKS& gd_GetSceneHooks();
void gd_SetEffectHooks(const GD_EFFECT_HOOKS& hooks);
const GD_EFFECT_HOOKS& gd_GetEffectHooks();

// Draws the scene once more from a camera of its own into a small rectangle:
// the rear-view mirror when that switch is on, else the overhead view. 0
// when there is no current camera or matrix; 1 otherwise.
int gd_DrawInsetView();

// Draws the current camera's scene, the effects, the inset view and the
// triangle outlines. 1 after drawing and when there is no scene; 0 outside
// a gd_BeginDraw bracket or without a device. With the draw-hidden switch on
// it is gd_DrawHidden.
int gd_Draw3D();

// The same scene with the edges of its triangles drawn over a picture that
// fades into dark blue towards the right, lines hidden by nearer surfaces
// left out. 1 after drawing, when the switch is off and when there is no
// scene; 0 outside a gd_BeginDraw bracket or without a device.
int gd_DrawHidden();

// The menus' 3D pass: the queued menu background, then the current scene
// with fixed filters and its particles; after a menu scene has been drawn,
// the scene's single translucent lists go out solid dark grey. 1 also when
// there is no scene; 0 outside a gd_BeginDraw bracket or without a device.
int gd_Draw3DPicture();
// Set by the menu scene's frame before it calls the pass; only gd_Init and
// gd_Exit clear it.
void gd_SetMenuSceneFlag();
uint32_t gd_GetMenuSceneFlag();
