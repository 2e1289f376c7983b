/*
 * Holds the engine's drawing settings in one record that setters write and ge_GetSettings exposes
 * read-only. Most setters store the value as given; the fog setters also limit it and recompute
 * the ramp factors derived from it, so the fog fields should change only through them.
 */
#include "scene/engine_settings.h"

#include "scene/engine_detail.h"

namespace {

// Reset assigns into this same object, so a pointer from ge_GetSettings stays valid and sees later
// changes.
GE_SETTINGS g_settings;

float engineSettingsClampUnit(float value)
{
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0.
    if (!(value >= 0.0f))
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

// scale / (1 - start); a start of 1 leaves nothing to ramp over: 0.
float rampFactor(float scale, float start) { return start < 1.0f ? scale / (1.0f - start) : 0.0f; }

// Must run after either input changes. With end 0.5 and start 0.75 the factor is 127.5 / 0.25 =
// 510; with start 1 it is 0.
void fogChanged() { g_settings.fogFactor = rampFactor(g_settings.fogEnd * 255.0f, g_settings.fogStart); }

// Does no range check; the constant true lets each setter store and return 1 in one expression.
bool store(uint32_t& field, uint32_t value)
{
    field = value;
    return true;
}

} // namespace

// The derived factors also take their initial values from GE_SETTINGS; they are not recomputed
// here.
void ge_SettingsReset() { g_settings = GE_SETTINGS{}; }

const GE_SETTINGS* ge_GetSettings() { return &g_settings; }

uint32_t ge_SetDrawPassValue(uint32_t value) { return store(g_settings.drawPassValue, value); }
uint32_t ge_SetTransformOption(uint32_t value) { return store(g_settings.transformOption, value); }
uint32_t ge_GetTransformOption() { return g_settings.transformOption; }
uint32_t ge_SetWorldDrawOption(uint32_t value) { return store(g_settings.worldDrawOption, value); }
uint32_t ge_SetFogEnable(uint32_t value) { return store(g_settings.fogEnable, value); }
uint32_t ge_SetDetailOptionA(uint32_t value) { return store(g_settings.detailOptionA, value); }
uint32_t ge_SetDetailOptionB(uint32_t value) { return store(g_settings.detailOptionB, value); }
uint32_t ge_SetDetailOptionD(uint32_t value) { return store(g_settings.detailOptionD, value); }
uint32_t ge_SetDetailLevel(uint32_t value) { return store(g_settings.detailLevel, value); }
uint32_t ge_SetSkyDetail(uint32_t value) { return store(g_settings.skyDetail, value); }
uint32_t ge_SetSkyEnable(uint32_t value) { return store(g_settings.skyEnable, value); }
uint32_t ge_SetEffectsValue(uint32_t value) { return store(g_settings.effectsValue, value); }
uint32_t ge_SetTextureSizeDouble(uint32_t value) { return store(g_settings.textureSizeDouble, value); }
uint32_t ge_SetObjectTextureFlag(uint32_t value) { return store(g_settings.objectTextureFlag, value); }

void ge_SetSkyColours(uint32_t first, uint32_t second)
{
    g_settings.skyColours[0] = first;
    g_settings.skyColours[1] = second;
}

void ge_SetSkyColours2(uint32_t first, uint32_t second)
{
    g_settings.skyColours2[0] = first;
    g_settings.skyColours2[1] = second;
}

void ge_SetFogColour(int32_t red, int32_t green, int32_t blue)
{
    // Packs 0xFFRRGGBB: 255, 128, 0 gives 0xFFFF8000. Each channel keeps its low 8 bits, so 256
    // wraps to 0 rather than stopping at 255.
    g_settings.fogColour =
        0xFF000000u | (uint32_t(red) & 0xFF) << 16 | (uint32_t(green) & 0xFF) << 8 | (uint32_t(blue) & 0xFF);
}

uint32_t ge_SetFogStart(float start)
{
    // Only the upper side is limited. A negative start is kept and flattens the ramp: start -1
    // with end 1 gives 255 / 2 = 127.5.
    g_settings.fogStart = start >= 1.0f ? 1.0f : start;
    fogChanged();
    return 1;
}

uint32_t ge_SetFogEnd(float end)
{
    g_settings.fogEnd = engineSettingsClampUnit(end);
    fogChanged();
    return 1;
}

uint32_t ge_SetFogRange(float range)
{
    g_settings.fogRange = engineSettingsClampUnit(range);
    // Independent of fog start and end: a range of 0.5 gives 510, a range of 1 gives 0.
    g_settings.fogRangeFactor = rampFactor(255.0f, g_settings.fogRange);
    return 1;
}

void ge_SetHighlightRange(float range)
{
    g_settings.highlightRange = range;
}

uint32_t ge_SetObjectTextureScale(float scale)
{
    // Too large a scale is refused, not clamped, and the old one stays. Exactly 1 is accepted.
    if (scale > 1.0f)
        return 0;
    g_settings.objectTextureScale = scale;
    return 1;
}

bool ge_SetWorldTextureScale(float scale)
{
    if (scale > 1.0f)
        return false;
    g_settings.worldTextureScale = scale;
    return true;
}

uint32_t ge_FogGetColour() { return g_settings.fogColour; }

bool ge_FogGetParams(uint32_t* enable, float* start, float* end, float* factor, uint32_t* colour)
{
    // All pointers are tested before the first write, so the caller gets all five values or none.
    if (!enable || !start || !end || !factor || !colour)
        return false;
    *enable = g_settings.fogEnable;
    *start = g_settings.fogStart;
    *end = g_settings.fogEnd;
    *factor = g_settings.fogFactor;
    *colour = g_settings.fogColour;
    return true;
}

uint32_t ge_SkyIsBuilt() { return g_settings.skyBuilt; }
// The flag lives among the settings, so ge_SettingsReset sets it back as well.
void ge_SkySetBuilt(uint32_t built) { g_settings.skyBuilt = built; }
