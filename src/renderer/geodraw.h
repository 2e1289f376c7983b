// GeoDraw: turns a frame into 3D-device calls. A frame is bracketed by
// gd_BeginDraw and gd_EndDraw; every drawing pass sends its states through
// one render-state cache, so a state that does not change costs no call.
// Each pass starts with gd_ResetStateCache, because other code talks to the
// same device between passes.
#pragma once
#include "platform_media/video.h"

#include <cstdint>

// --- Module state: gd_Init gives the switches, the frame bracket and the
// activity bar their start values; gd_Exit clears them.
void gd_Init();
void gd_Exit();

// --- Frame bracket.
int gd_BeginDraw();
int gd_EndDraw();
// Fills the screen with 0x00RRGGBB by drawing one quad; with clearDepth the
// depth buffer is reset by that quad too (z 0.99999).
int gd_ClearBack(uint8_t red, uint8_t green, uint8_t blue, uint32_t clearDepth);
// 1 between a successful gd_BeginDraw and gd_EndDraw.
uint32_t gd_IsDrawBegun();

// --- Module switches.
void gd_Set2DTextureFilter(uint32_t mode);
uint32_t gd_Get2DTextureFilter();
void gd_SetTextureFilter(uint32_t mode);
uint32_t gd_GetTextureFilter();
void gd_SetEffectTextureFilter(uint32_t mode);
uint32_t gd_GetEffectTextureFilter();
void gd_SetRearViewMirror(uint32_t on);
uint32_t gd_GetRearViewMirror();
// The front mirror: the rear mirror's inset with the view turned forward,
// for a view from behind the car. The rear mirror wins when both are on.
void gd_SetRearViewMirrorFront(uint32_t on);
uint32_t gd_GetRearViewMirrorFront();
void gd_SetOverheadView(uint32_t on);
uint32_t gd_GetOverheadView();
void gd_SetDrawHidden(uint32_t on);
uint32_t gd_GetDrawHidden();
int gd_SetWireframeMode(uint32_t mode);
uint32_t gd_GetWireframeMode();

// --- Render-state cache.
void gd_SetRenderState(uint32_t state, uint32_t value);
void gd_SetStageState(uint32_t stage, uint32_t state, uint32_t value);
void gd_SetTexture(uint32_t stage, VideoTexture* texture);
void gd_SetStageOps(uint32_t stage, uint32_t colourOp, uint32_t colourArg1, uint32_t colourArg2, uint32_t alphaOp,
                    uint32_t alphaArg1, uint32_t alphaArg2);
int gd_ResetStateCache();

// The minification, magnification and mip filter of a texture filter mode
// (0..5; any other value as 3).
struct GD_FILTERS {
    uint32_t minFilter, magFilter, mipFilter;
};
GD_FILTERS gd_FilterValues(uint32_t mode);
// Sends a mode's three filters to stage 0 through the cache, with LOD bias
// and largest mip level 0.
void gd_SetStageFilters(uint32_t mode);

// --- Frame statistics: what the 3D passes drew, by kind of geometry, and
// the texture binds the cache sent. gd_BeginDraw clears them.
enum : uint32_t {
    GD_STAT_SKY,
    GD_STAT_UNTEXTURED, // untextured opaque
    GD_STAT_OPAQUE,     // textured opaque
    GD_STAT_KEYED,      // alpha tested
    GD_STAT_TRANSLUCENT,
    GD_STAT_EFFECTS,
    GD_STAT_OVERLAY, // the menu pass's grey and additive lists and its particles
    GD_STAT_RAIN,
    GD_STAT_KINDS,
};
struct GD_FRAME_STATS {
    uint32_t vertices[GD_STAT_KINDS];
    uint32_t triangles[GD_STAT_KINDS]; // a third of the vertices, set after each kind's lists
    uint32_t textureChanges;
};
const GD_FRAME_STATS& gd_GetFrameStats();

// --- Screen-space passes.
int gd_Draw2D();
// gd_Draw2D in two parts around a pass drawn between them (a menu's 3D
// scene over its backdrop, under its widgets): Below draws the background
// and the queued quads before `split` and keeps the queue; From draws the
// quads from `split` on and the lines, and empties both.
int gd_Draw2DBelow(uint32_t split);
int gd_Draw2DFrom(uint32_t split);
// A menu's frame drawn again only where it changed: the screen cleared, the
// 2D queue's background and quads before `split`, the pass `between` (a
// menu's 3D scene; null for none, and then the split is 0), the quads from
// the split on and the lines, with the pixels of gd_Draw2D or of the passes
// above around the pass between. The frames are kept: while what lies
// under the quads from the split on stays (background, the quads before
// the split, the textures' texels, the number of quads and the lines), only
// the quads that moved or changed and the pixels the pass between drew,
// this frame and the last, are drawn again, over the kept frame; with no
// pass between and nothing changed, nothing is drawn once every buffer of
// the flip chain holds the frame, so an idle menu costs next to nothing.
// The queue is used up as gd_Draw2D does.
int gd_Draw2DKept(uint32_t split, int (*between)());
// Whether the frame gd_Draw2DKept drew last is the one on the screen already
// (kept, and nothing in it changed since the last flip): showing it again
// shows nothing new. A following gd_Draw2DKept with no flip between draws
// over the same buffer and adds its changes to the next flip's.
bool gd_KeptFrameShown();
int gd_DrawDebug();
int gd_DrawAliveIndicator();
int gd_DrawLoadingIndicator(float progress);
