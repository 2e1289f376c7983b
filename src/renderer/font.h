// Bitmap fonts and text drawing. A font file holds character ranges, an
// optional glyph map, kerning pairs, glyph records and 4-bit coverage
// bitmaps. Text is rendered into small textures ("texts") by the font back
// end and drawn as textured quads through the 2D primitive queue: strings of
// the string table are pre-rendered once per screen, free text is printed
// glyph by glyph from the pre-rendered one-character strings, and the menu
// layer adds a one-pixel offset and a black drop shadow.
#pragma once
#include "platform_media/video.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct Image;

enum : uint32_t {
    FONT_SLOTS = 6,        // fonts 1 to 5 are loaded at start
    FONT_HEADER_SIZE = 32, // the range table follows in a stored file
    FONT_RANGE_SIZE = 8,
    FONT_KERN_SIZE = 8,
    FONT_GLYPH_SIZE = 12,
    FONT_BITMAP_PITCH = 256, // bytes from one bitmap row to the next
    FONT_NO_MAP = 0xFFFF,    // a range without glyph map: glyph = code + delta
    FONT_NO_GLYPH = 0xFFFF,
    FONT_STRINGS = 987,       // string ids per font; 987 also ends id lists
    FONT_SPACE_ID = 160,      // the space and unmapped characters
    FONT_RENDERED_TEXTS = 16, // for text displayed right away
    FONT_PRERENDERED_TEXTS = 666,
    FONT_PRERENDER_POSITION = 65535,
    FONT_MEASURE_CHARS = 255, // an 8-bit text is measured up to here
};

// Text state flags and alignments.
enum : uint16_t {
    FONT_ALIGN_LEFT = 0,
    FONT_ALIGN_RIGHT = 1,  // right edge at x
    FONT_ALIGN_CENTRE = 2, // centred on x
    FONT_FLAG_OFFSET = 2,  // drawn one pixel up and left
    FONT_FLAG_SHADOW = 8,  // black drop shadow
};

struct FONT_RANGE {
    uint16_t last, first, delta, mapIndex;
};

struct FONT_KERN {
    uint32_t key;       // character << 16 | previous character
    int32_t adjustment; // pixels
};

struct FONT_GLYPH {
    int8_t bearing; // left bearing, pixels
    uint8_t width;
    int8_t advance; // after the width
    uint8_t top;
    uint8_t height;
    uint32_t bitmapOffset; // from the bitmap base
};

// A loaded font: the file image and what is derived from it, kept beside
// the image rather than in its 32-bit offset fields.
struct FONT {
    uint8_t* image; // the whole file (file_Load), or a copy handed in
    uint32_t size;
    uint32_t relocated;
    uint32_t rangeCount;
    uint32_t rangeOffset, mapOffset, kernOffset, glyphOffset, bitmapOffset;
    uint16_t kernCount, kernStart, kernSteps;
    uint32_t glyphCount; // records the file holds for every reachable glyph
};

// A font to write: the writer lays the tables out and gives the file bytes.
struct FontGlyphDesc {
    int8_t bearing = 0;
    uint8_t width = 0;
    int8_t advance = 0;
    uint8_t top = 0;
    uint8_t height = 0;
    std::vector<uint8_t> coverage; // width x height values 0..15, row by row
};
struct FontDesc {
    std::vector<FONT_RANGE> ranges; // sorted by last character
    std::vector<uint16_t> glyphMap;
    std::vector<FONT_KERN> kerns; // sorted by key
    std::vector<FontGlyphDesc> glyphs;
};
std::vector<uint8_t> font_Write(const FontDesc& desc);

// Checks a font file image against its size: header, ranges and glyph map,
// kerning pairs in key order, the glyph record of every reachable glyph and
// every row of its bitmap. True, or false with the reason reported.
bool font_Check(const void* data, size_t size);
// Fills the font's derived fields from a checked image. True or false.
bool font_Parse(FONT* font, uint8_t* image, uint32_t size);

// Glyph lookup: the glyph number of a character, FONT_NO_GLYPH when no range
// holds it ("Glyph not found" with the character and the font's slot,
// reported once per font and character).
uint32_t font_GlyphIndex(const FONT* font, uint16_t code);
// The (slot, character) pairs found missing from the loaded fonts so far.
std::vector<std::pair<uint32_t, uint16_t>> font_MissingGlyphs();
FONT_GLYPH font_GlyphAt(const FONT* font, uint32_t glyph);
const uint8_t* font_GlyphBitmap(const FONT* font, const FONT_GLYPH& glyph);
// The kerning adjustment of a pair, 0 when the table has none.
int32_t font_Kerning(const FONT* font, uint16_t character, uint16_t previous);

// The font in a slot (1..5 are the game's), null when none is loaded.
FONT* font_Get(uint32_t n);
// Loads the language's font file n into its slot; font_LoadImage takes a
// file image (copied) instead. True or false.
bool font_Load(uint32_t n);
bool font_LoadImage(uint32_t n, const void* data, size_t size);
bool font_Relocate(uint32_t n);
bool font_Free(uint32_t n);

// A text's next character and the bytes it takes: a well-formed UTF-8
// sequence gives its letter (a path or name as the system and the player
// write it; one beyond 16 bits gives U+FFFD), any other byte stands for
// itself as Latin-1 (the game's data and language texts).
char16_t font_NextChar(const char* text, size_t size, size_t* used);

// The string table: string ids 1..159 are the built-in one-character
// strings, 160..986 the language texts; id 0 and others give an empty text.
const char16_t* font_String(uint32_t id);
// The string id of an 8-bit character's one-character string.
uint16_t font_CharacterId(uint16_t code);

// Measures a text: width, extent (the lowest row) and the highest row
// (0xFFFF when nothing is drawn). True, or false without a font.
bool font_TextMeasureW(uint32_t font, const char16_t* text, int32_t* width, int32_t* extent, uint32_t* top);
bool font_TextMeasure(uint32_t font, const char* text, int32_t* width, int32_t* extent, uint32_t* top);
// The rows a text's glyphs ink, [first, end) from the top of its line (both 0
// when nothing is inked): a glyph's cell may hold blank rows around its ink,
// which the extent counts and a picture of what is drawn does not. True, or
// false without a font.
bool font_TextInkRows(uint32_t font, const char16_t* text, int32_t* first, int32_t* end);
bool font_TextMeasureId(uint32_t font, uint32_t id, int32_t* width, int32_t* extent, uint32_t* top);

// --- Back end.

// A rendered text: its image (format 4444, white with coverage as alpha)
// and the device texture made from it.
struct FONT_HANDLE_PC {
    uint16_t width, height;      // the text image
    uint16_t paddingX, paddingY; // added when the texture was made
    Image* image;
    VideoTexture* texture;
};

// Where a text goes: positions in the virtual 640 x 480 screen.
struct FONT_STATE {
    uint16_t layer;
    uint16_t second;
    uint16_t x, y;
    uint16_t align; // FONT_ALIGN_*
    uint16_t flags; // FONT_FLAG_*
    uint16_t font;
};

// A glyph rectangle inside a text image.
struct FONT_GLYPH_RECT {
    uint16_t y, width, height;
};

struct GFX_COLOUR;

int font_InitPlatform();
int font_ExitPlatform();
int font_IsInitiated();
int font_TextsFreeAllPlatform();
int font_TextNewPlatform(FONT_HANDLE_PC** handle, uint32_t width, uint32_t height, uint32_t x, uint32_t y);
int font_TextGlyphPlatform(FONT_HANDLE_PC** handle, int32_t x, const FONT_GLYPH_RECT* rect, const uint8_t* bitmap);
int font_TextCompletePlatform(FONT_HANDLE_PC** handle);
int font_TextDisplayPlatform(FONT_HANDLE_PC** handle, const FONT_STATE* state, const GFX_COLOUR* colour);
int font_TextDisplayGouraudPlatform(FONT_HANDLE_PC** handle, const FONT_STATE* state, const GFX_COLOUR* colours);
// Live texts of both kinds.
uint32_t font_TextCount();

// --- Portable layer.

int font_PrerenderId(uint32_t font, uint32_t id, FONT_HANDLE_PC** handle);
// Draws a text glyph by glyph from the pre-rendered one-character strings;
// colours holds one colour, or four when gouraud is set.
bool font_PrintCore(FONT_STATE* state, const char16_t* text, const GFX_COLOUR* colours, bool gouraud);
bool font_Print(FONT_STATE* state, const char* text, const GFX_COLOUR* colour);
bool font_PrintGouraud(FONT_STATE* state, const char* text, const GFX_COLOUR* colours);
bool font_PrintW(FONT_STATE* state, const char16_t* text, const GFX_COLOUR* colour);
bool font_PrintGouraudW(FONT_STATE* state, const char16_t* text, const GFX_COLOUR* colours);
bool font_PrintId(FONT_STATE* state, uint32_t id, const GFX_COLOUR* colour);

// The first two capitals of a name, or its single capital, or with none the
// first two small letters; a zero byte follows.
void font_Initials(const char* name, char out[3]);

// --- Menu layer.

// The pre-rendered text of a string in a font (null when none).
FONT_HANDLE_PC* menu_TextGet(uint32_t font, uint32_t id);
int menu_Print(FONT_STATE* state, const char* text, const GFX_COLOUR* colour);
int menu_PrintW(FONT_STATE* state, const char16_t* text, const GFX_COLOUR* colour);
int menu_PrintGouraud(FONT_STATE* state, const char* text, const GFX_COLOUR* colours);
int menu_PrintId(FONT_STATE* state, uint32_t id, const GFX_COLOUR* colour);
int menu_PrintPrerendered(FONT_HANDLE_PC** handle, FONT_STATE* state, const GFX_COLOUR* colour);
int menu_PrintPrerenderedGouraud(FONT_HANDLE_PC** handle, FONT_STATE* state, const GFX_COLOUR* colours);
// (string id, font) pairs ended by id FONT_STRINGS.
int menu_TextsPrerender(const uint16_t* list);
int menu_TextsRelease(const uint16_t* list);
int menu_RectCentered(int16_t centreX, int16_t centreY, uint16_t width, uint16_t height, const GFX_COLOUR* colours,
                      uint32_t layer);
struct GFX_HANDLE_PC;
struct GFX_SPRITE;
int menu_PictureCentered(GFX_HANDLE_PC** handle, const GFX_SPRITE* sprite, const GFX_COLOUR* colour);
