// What the effects' files share: the textures the set-up loads.
#pragma once
#include "effects/effect_common_detail.h"
#include "effects/particles.h"

struct FX_TEXTURES {
    VideoTexture* envMap;
    VideoTexture* windowMap;
    VideoTexture* windowCrashedMap;
    VideoTexture* demoMap;
    VideoTexture* sun;
    VideoTexture* ring;
    VideoTexture* brake;
    VideoTexture* reverse;
    VideoTexture* backfireLight;
    VideoTexture* rear;
    VideoTexture* front;
};

FX_TEXTURES& fx_Textures();
// The texture limits, read when the set-up or the environment map needs them.
EFFECT_TEXTURE_CAPS& fx_TextureCaps();
// The effects' own random numbers (0..32767), those of the particle engine.
inline uint32_t fx_Random() { return pfx_Random(); }

// The particle system of the set-up's build order (heat, weakheat,
// weakgravity, gravity, enginesmoke), 0 before the set-up.
uint32_t fx_SystemHandle(uint32_t index);
constexpr uint32_t FX_SYSTEM_COUNT = 5;
void fx_SpriteBufferFree();
void fx_SunFlareHide();
// The glare size for a sun at cosine c to the view direction.
inline float fx_GlareSize(float c) { return c > 0.5f ? 2.0f * (c - 0.5f) * (c - 0.5f) + 0.2f : 0.2f; }
void fx_FlashClear();
uint32_t fx_LightningCounter();
// Idle lightning; the option and the thunder hook stay.
void fx_LightningReset();
uint32_t fx_SkidmarksEnabled();
uint32_t fx_Wet();
