// The framework's colours: four f32 (red, green, blue, alpha) held either as
// a shared entry of the 13-colour palette, never freed, or as a 16-byte heap
// copy owned by its holder. Also the colour record of the widget files.
#pragma once
#include <cstdint>

class InStream;
class OutStream;

using MeColor = float*;

// The palette entry equal to the colour (same address or the same four
// components; an all-zero colour is the end entry), else a heap copy (null
// when memory runs out). Null gives null.
MeColor me_ColorAcquire(const float* rgba);
MeColor me_ColorMake(float red, float green, float blue, float alpha);
// Frees a colour that is no palette entry, then clears the reference.
void me_ColorRelease(MeColor* colour);
// True for the palette's entries, the end entry included.
bool me_IsPaletteColor(const float* colour);

// index below me_GetPaletteCount() (or equal to it: the all-zero end entry).
MeColor me_GetPaletteColor(uint32_t index);
uint32_t me_GetPaletteCount();
MeColor me_ColorWhite();
MeColor me_ColorBlack();

// The colour record: u8 present (0 or 1), then four f32 when present.
bool me_ColorSave(OutStream* stream, const float* colour);
// Releases what *colour held, then reads a colour (null when absent); a
// colour that matches the palette comes back shared. A present byte other
// than 0 or 1, or a short read, fails and leaves *colour null.
bool me_ColorLoad(InStream* stream, MeColor* colour);

// A colour component made fit for a screen: clamped to 0..1, NaN as 0
// (effects multiply colours read from files).
float me_ColorClamp(float component);
