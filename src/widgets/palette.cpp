/*
 * Hands out colour references that are either shared table entries or separate heap copies, and
 * tells the two apart by address. Acquiring searches g_palette first and allocates only for a
 * colour it lacks, so equal palette colours share one pointer. Releasing repeats the address test
 * to decide whether there is memory to free. Loading releases the old reference, reads the
 * components and acquires the result.
 */
#include "widgets/palette.h"

#include "widgets/object.h"
#include "widgets/record_io.h"

#include <cstring>

namespace {

constexpr uint32_t kPaletteCount = 13;

// The entries in index order, then the all-zero end entry.
float g_palette[kPaletteCount + 1][4] = {
    {1, 1, 1, 1},          {0, 0, 0, 1},          {0.75f, 0.75f, 0.75f, 1}, {0.5f, 0.5f, 0.5f, 1},
    {0.33f, 0.33f, 0.33f, 1}, {0.25f, 0.25f, 0.25f, 1}, {1, 0, 0, 1},             {0, 1, 0, 1},
    {0, 0, 1, 1},          {1, 1, 1, 0},          {1, 1, 1, 0.25f},         {1, 1, 1, 0.5f},
    {1, 1, 1, 0.75f},      {0, 0, 0, 0},
};

// Exact comparison: a NaN component equals nothing, itself included, so such a colour ends in a
// heap copy.
bool sameComponents(const float* a, const float* b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

} // namespace

MeColor me_ColorAcquire(const float* rgba)
{
    if (!rgba)
        return nullptr;
    // The bound is inclusive, so the end entry at index 13 is found too and all zeros cost no
    // allocation.
    for (uint32_t i = 0; i <= kPaletteCount; ++i)
        if (g_palette[i] == rgba || sameComponents(g_palette[i], rgba))
            return g_palette[i];
    auto* copy = static_cast<float*>(me_Alloc(4 * sizeof(float)));
    if (copy)
        std::memcpy(copy, rgba, 4 * sizeof(float));
    return copy;
}

MeColor me_ColorMake(float red, float green, float blue, float alpha)
{
    const float rgba[4] = {red, green, blue, alpha};
    return me_ColorAcquire(rgba);
}

bool me_IsPaletteColor(const float* colour)
{
    // Compares addresses, not components: a heap copy that happens to hold a palette entry's
    // values must still be freed.
    for (uint32_t i = 0; i <= kPaletteCount; ++i)
        if (g_palette[i] == colour)
            return true;
    return false;
}

void me_ColorRelease(MeColor* colour)
{
    if (!colour)
        return;
    if (*colour && !me_IsPaletteColor(*colour))
        me_Free(*colour);
    *colour = nullptr;
}

MeColor me_GetPaletteColor(uint32_t index) { return g_palette[index <= kPaletteCount ? index : kPaletteCount]; }

uint32_t me_GetPaletteCount() { return kPaletteCount; }

MeColor me_ColorWhite() { return g_palette[0]; }

MeColor me_ColorBlack() { return g_palette[1]; }

bool me_ColorSave(OutStream* stream, const float* colour)
{
    if (!me_PutByte(stream, colour ? 1 : 0))
        return false;
    if (!colour)
        return true;
    for (int i = 0; i < 4; ++i)
        if (!me_WriteF32(stream, colour[i]))
            return false;
    return true;
}

bool me_ColorLoad(InStream* stream, MeColor* colour)
{
    if (!colour)
        return false;
    // Comes before the first read, so a failure further down leaves null and not the earlier
    // colour.
    me_ColorRelease(colour);
    uint8_t present = 0;
    if (!me_GetByte(stream, &present) || present > 1)
        return false;
    if (!present)
        return true;
    float rgba[4];
    for (float& c : rgba)
        if (!me_ReadF32(stream, &c))
            return false;
    *colour = me_ColorAcquire(rgba);
    return *colour != nullptr;
}

float me_ColorClamp(float component)
{
    // The negated test also catches NaN, for which the comparison is false.
    if (!(component > 0.0f))
        return 0.0f;
    return component < 1.0f ? component : 1.0f;
}
