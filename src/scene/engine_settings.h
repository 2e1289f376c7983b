// The engine-wide settings the game sets and the frame passes read: fog,
// sky, detail switches and texture options. ge_Init gives them their first
// values and ge_Exit puts those back.
#pragma once
#include <cstdint>

struct GE_SETTINGS {
    uint32_t drawPassValue = 1;   // level-of-detail choice on
    uint32_t transformOption = 1; // object lighting on
    uint32_t worldDrawOption = 1; // far fade on
    uint32_t fogEnable = 1;
    uint32_t detailOptionA = 1; // environment maps
    uint32_t detailOptionB = 1; // per-vertex highlight layer
    uint32_t detailOptionD = 1; // per-corner fade of multi textures
    uint32_t detailLevel = 0;   // sprite thinning
    uint32_t skyDetail = 0;
    uint32_t skyEnable = 0;
    uint32_t skyColours[2] = {0xFF000000, 0xFF000000};  // packed 0xAARRGGBB
    uint32_t skyColours2[2] = {0x00FFFFFF, 0xFFFFFFFF}; // packed 0xAARRGGBB
    uint32_t effectsValue = 0;                          // one-frame flash
    uint32_t fogColour = 0xFF000000;                    // packed 0xFFRRGGBB
    float fogStart = 0.1f;                              // of the far distance
    float fogEnd = 1.0f;
    float fogFactor = 1.0f * 255.0f / (1.0f - 0.1f); // fog end x 255 / (1 - fog start)
    float fogRange = 0.9f;                           // far-fade start, of the far distance
    float fogRangeFactor = 255.0f / (1.0f - 0.9f);   // 255 / (1 - fog range)
    float highlightRange = 40.0f;                    // world units
    uint32_t textureSizeDouble = 0;
    uint32_t objectTextureFlag = 1;
    float objectTextureScale = 1.0f;
    float worldTextureScale = 1.0f;
    uint32_t skyBuilt = 0; // set by the sky pass
};

const GE_SETTINGS* ge_GetSettings();

uint32_t ge_SetDrawPassValue(uint32_t value);
uint32_t ge_SetTransformOption(uint32_t value);
uint32_t ge_GetTransformOption();
uint32_t ge_SetWorldDrawOption(uint32_t value);
uint32_t ge_SetFogEnable(uint32_t value);
uint32_t ge_SetDetailOptionA(uint32_t value);
uint32_t ge_SetDetailOptionB(uint32_t value);
uint32_t ge_SetDetailOptionD(uint32_t value);
uint32_t ge_SetDetailLevel(uint32_t value);
uint32_t ge_SetSkyDetail(uint32_t value);
uint32_t ge_SetSkyEnable(uint32_t value);
void ge_SetSkyColours(uint32_t first, uint32_t second);
void ge_SetSkyColours2(uint32_t first, uint32_t second);
uint32_t ge_SetEffectsValue(uint32_t value);
// Each channel taken modulo 256.
void ge_SetFogColour(int32_t red, int32_t green, int32_t blue);
// 1.0 and above become 1.0. A start of 1.0 leaves no fog (factor 0).
uint32_t ge_SetFogStart(float start);
uint32_t ge_SetFogEnd(float end); // clamped to 0..1
// Clamped to 0..1; a range of 1.0 leaves no far fade (factor 0).
uint32_t ge_SetFogRange(float range);
void ge_SetHighlightRange(float range);
uint32_t ge_SetTextureSizeDouble(uint32_t value);
uint32_t ge_SetObjectTextureFlag(uint32_t value);
// Refused (0) above 1.0.
uint32_t ge_SetObjectTextureScale(float scale);
bool ge_SetWorldTextureScale(float scale);

uint32_t ge_FogGetColour();
bool ge_FogGetParams(uint32_t* enable, float* start, float* end, float* factor, uint32_t* colour);
uint32_t ge_SkyIsBuilt();
