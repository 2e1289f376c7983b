/*
 * Draws the menu system's rectangles, texts and pictures through the game's 2D back end, and
 * measures its texts. The draw device turns the float records into clamped 16-bit places and byte
 * colours before each call. Pictures go by name through one process-wide list, filled from the
 * menu folder at a first draw or from memory by an upload; a failed load stays in the list as an
 * entry without a picture. Texts have their language ids replaced and are printed line by line,
 * except in the two smaller digital fonts, which are set glyph by glyph. The screen picks the
 * device, registers the fonts and empties the picture list when it is destroyed.
 */
#include "frontend/menu_screen.h"

#include "frontend/game_dialog.h"

#include "foundation/error_reporter.h"
#include "foundation/path.h"
#include "foundation/streams.h"
#include "platform/files.h"
#include "race/game_glue.h"
#include "race/hud.h"
#include "race/frame_clock.h"
#include "race/race_controls.h"
#include "race/race_loop.h"
#include "race/race_setup.h"
#include "renderer/font.h"
#include "renderer/gfx_draw.h"
#include "renderer/image.h"
#include "shell/config_values.h"
#include "shell/control_table.h"
#include "shell/file_load.h"
#include "shell_media/game_input.h"
#include "shell/input_rings.h"
#include "shell_media/menu_pointer.h"
#include "shell/system_screen.h"
#include "sound/audio_game.h"
#include "widgets/effects_cull.h"
#include "widgets/graphical.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// The order matters: the screen's constructor stores each added font in m_hudFonts at the index
// its name has here. GameFontOf must know each name too, or its texts are not drawn.
const char* const fe_FontNames[MENU_FONTS] = {"small", "normal", "digital small", "digital medium",
                                                "digital big"};

namespace {

// Game fonts of the renderer's font back end.
enum : uint32_t {
    GAME_FONT_NORMAL = 1,
    GAME_FONT_SMALL = 2,
    GAME_FONT_DIGITAL_BIG = 3,
    GAME_FONT_DIGITAL_MEDIUM = 4,
    GAME_FONT_DIGITAL_SMALL = 5,
};

constexpr const char kPictureFolder[] = "Data\\Menu\\";

// Head of the singly linked list, null while it is empty. The list owns its entries and their
// pictures until fe_PictureCacheFree.
PictureCacheEntry* g_pictures = nullptr;
// Names the cache cannot hold (too long, or leaving the picture folder),
// each reported once.
std::vector<std::string> g_refusedPictures;

uint8_t menuScreenColourByte(float v)
{
    // Truncated, as the record's floats are 0..1 once clamped; NaN is 0.
    if (!(v > 0.0f))
        return 0;
    // 0.5 gives 127. Values from 1 up are caught before the cast, as a float outside a byte's
    // range has no defined conversion.
    return v >= 1.0f ? 255 : uint8_t(v * 255.0f);
}

GFX_COLOUR colourOf(const MeRectRecord* rect)
{
    return GFX_COLOUR{menuScreenColourByte(rect->colour[0]), menuScreenColourByte(rect->colour[1]), menuScreenColourByte(rect->colour[2]),
                      menuScreenColourByte(rect->colour[3])};
}

// A logical position for the 16-bit fields of the 2D back end.
int16_t menuScreenPlace(float v)
{
    // Only NaN differs from itself; it has no defined integer value, so it becomes 0.
    if (!(v == v))
        return 0;
    // Cuts toward zero, so -3.7 gives -3, and clamps before the cast, so 40000 gives 32767 rather
    // than wrapping.
    return int16_t(std::fmin(std::fmax(std::trunc(v), -32768.0f), 32767.0f));
}

uint16_t size16(float v)
{
    // Written as a negated test so that NaN ends as 0 along with zero and negative sizes.
    if (!(v > 0.0f))
        return 0;
    return uint16_t(std::fmin(std::trunc(v), 65535.0f));
}

// The alignment is the second byte of the flags: 0x0200 gives 2, right-aligned; 1 is centred, and
// other values stay at the left. The lowest byte, when not zero, marks a scaled rectangle.
uint32_t alignOf(const MeRectRecord* rect) { return (rect->flags >> 8) & 0xFF; }
bool scaledToRect(const MeRectRecord* rect) { return (rect->flags & 0xFF) != 0; }

// A null font name matches nothing, so callers need no check of their own.
bool menuScreenNamed(const char* font, const char* name) { return font && std::strcmp(font, name) == 0; }

// The glyph texts of the digital fonts and their spacing.
struct DigitalGlyph {
    char character;
    uint16_t id;
    // Added to the pen before and after the glyph; a negative value moves it back.
    int16_t small[2];  // before, after
    int16_t medium[2];
};
// Before and after add up to one advance per font, 9 in small and 16 in medium, for each glyph
// except the colon (2 and 3). '1' in small is 5 + 4 and '0' is 0 + 9, so digits stay in columns. A
// new glyph should keep these sums.
constexpr DigitalGlyph kDigitalGlyphs[] = {
    {'0', 1, {0, 9}, {0, 16}},   {'1', 2, {5, 4}, {10, 6}},  {'2', 3, {-1, 10}, {0, 16}}, {'3', 4, {0, 9}, {1, 15}},
    {'4', 5, {1, 8}, {2, 14}},   {'5', 6, {0, 9}, {1, 15}},  {'6', 7, {0, 9}, {0, 16}},   {'7', 8, {2, 7}, {4, 12}},
    {'8', 9, {0, 9}, {0, 16}},   {'9', 10, {0, 9}, {1, 15}}, {'-', 12, {2, 7}, {3, 13}},  {':', 11, {-1, 3}, {-2, 5}},
    {'/', 20, {0, 9}, {0, 16}},  {'R', 38, {0, 9}, {0, 16}}, {'+', 19, {2, 7}, {3, 13}},
};

const DigitalGlyph* digitalGlyph(char c)
{
    // A character without an entry gives null, which DrawDigitalText skips.
    for (const DigitalGlyph& g : kDigitalGlyphs)
        if (g.character == c)
            return &g;
    return nullptr;
}

// count bytes of a text as the font's characters: a UTF-8 letter as itself,
// any other byte as Latin-1, and a letter the font has not as '?', not left
// out (a path read with a letter missing names another file). Appended.
void widen(uint32_t font, const char* text, size_t count, std::u16string& wide)
{
    const FONT* shown = font_Get(font);
    // Replacing needs a font that is loaded and itself has a '?'; otherwise characters pass
    // through unchanged.
    const bool marks = shown && font_GlyphIndex(shown, u'?') != FONT_NO_GLYPH;
    for (size_t k = 0, used = 1; k < count; k += used) {
        const char16_t c = font_NextChar(text + k, count - k, &used);
        // Spaces and control characters are never replaced, even when the font has no glyph for
        // them.
        wide += marks && c > u' ' && font_GlyphIndex(shown, c) == FONT_NO_GLYPH ? u'?' : c;
    }
}

// Measures count bytes of a text in a game font, as they are drawn.
bool measureChars(uint32_t font, const char* text, uint32_t count, int32_t* width, int32_t* height)
{
    std::u16string wide;
    // Goes through the same widening as the drawing, so a letter shown as '?' is measured as '?'.
    widen(font, text, count, wide);
    *width = 0;
    *height = 0;
    return font_TextMeasureW(font, wide.c_str(), width, height, nullptr);
}

} // namespace

// ---------------------------------------------------------------- text ids

int32_t fe_TextIdCode(const char* text, size_t length)
{
    // The length must be checked first, since the digits are read at fixed places up to text[6].
    // The id may be followed by more text: only its own characters are looked at.
    if (!text || length < MENU_TEXT_ID_CHARS || std::strncmp(text, "SID_", 4) != 0)
        return -1;
    int32_t number = 0;
    for (int i = 4; i < 7; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        // "SID_042" runs through 0, 4 and 42; leading zeros are fine, but exactly three digits are
        // needed.
        number = number * 10 + (text[i] - '0');
    }
    return number;
}

// ---------------------------------------------------------------- picture cache

void PictureCacheEntry::Set(const char* text, GFX_HANDLE_PC* handle)
{
    // Clearing the whole field and copying one byte less than its size keeps the name terminated.
    std::memset(name, 0, sizeof name);
    if (text)
        std::strncpy(name, text, sizeof name - 1);
    // The entry takes over the handle; Free releases it.
    picture = handle;
    // Cuts whatever followed this entry, so Set belongs before the entry is linked, as
    // fe_PictureAppend does it.
    next = nullptr;
}

// Releases the pictures of this entry and all after it, and deletes the later entries. This entry
// itself is left for its owner to delete.
void PictureCacheEntry::Free()
{
    // Walked rather than recursed: a long list must not run out of stack.
    PictureCacheEntry* entry = this;
    while (entry) {
        // Read before the delete below, after which the entry's link is gone.
        PictureCacheEntry* after = entry->next;
        // Entries kept for failed loads have no picture to release.
        if (entry->picture)
            gfx_TextureFreePlatform(&entry->picture);
        if (entry != this)
            delete entry;
        entry = after;
    }
    next = nullptr;
}

// The comparison is exact, so two spellings of one file name that differ in case are two entries.
// A found entry may still have no picture.
PictureCacheEntry* fe_PictureFind(const char* name)
{
    if (!name)
        return nullptr;
    for (PictureCacheEntry* e = g_pictures; e; e = e->next)
        if (std::strcmp(e->name, name) == 0)
            return e;
    return nullptr;
}

// Adds without looking for a duplicate: callers try fe_PictureFind first. On null the caller still
// owns the picture and has to free it.
PictureCacheEntry* fe_PictureAppend(const char* name, GFX_HANDLE_PC* picture)
{
    // A longer name would be cut by Set and then never match in fe_PictureFind, so it is refused.
    if (!name || std::strlen(name) >= MENU_PICTURE_NAME_SIZE)
        return nullptr;
    auto* entry = new (std::nothrow) PictureCacheEntry();
    if (!entry)
        return nullptr;
    entry->Set(name, picture);
    // Walks the links rather than the entries, so an empty list needs no case of its own: the link
    // to fill is then g_pictures itself.
    PictureCacheEntry** tail = &g_pictures;
    while (*tail)
        tail = &(*tail)->next;
    *tail = entry;
    return entry;
}

void fe_PictureCacheFree()
{
    // Done before the early return, as names can have been refused with no picture listed. Once
    // cleared, a refused name is reported again at its next draw.
    g_refusedPictures.clear();
    if (!g_pictures)
        return;
    // Free leaves the head entry standing, hence the separate delete after it.
    g_pictures->Free();
    delete g_pictures;
    g_pictures = nullptr;
}

// Entries remembered for failed loads count too.
uint32_t fe_PictureCount()
{
    uint32_t n = 0;
    for (PictureCacheEntry* e = g_pictures; e; e = e->next)
        ++n;
    return n;
}

bool fe_PictureNameAllowed(const char* name)
{
    if (!name || !*name || std::strlen(name) >= MENU_PICTURE_NAME_SIZE)
        return false;
    // The name is joined to the picture folder, so it must be relative: no leading separator and
    // no colon, which would name a drive.
    if (name[0] == '\\' || name[0] == '/' || std::strchr(name, ':'))
        return false;
    // No ".." part between separators.
    const char* part = name;
    for (const char* c = name;; ++c) {
        // The terminator ends a part as a separator does, so a closing ".." is caught too. Only a
        // part of exactly two dots is refused: "a..b" has a length of 4 and passes.
        if (*c == '\\' || *c == '/' || *c == 0) {
            if (c - part == 2 && part[0] == '.' && part[1] == '.')
                return false;
            if (*c == 0)
                break;
            part = c + 1;
        }
    }
    return true;
}

// ---------------------------------------------------------------- screen

MenuDrawDevice::MenuDrawDevice()
    : m_scaleX(float(sys_ScreenWidth) * 0.0015625f), m_scaleY(float(sys_ScreenHeight) * 0.0020833334f)
{
}

std::string MenuDrawDevice::readingFileNote() const
{
    // A device that has no screen set gives an empty note, and the error line is logged without
    // it.
    return m_system ? m_system->ReadingFileNote() : std::string();
}

MenuScreen::MenuScreen(MenuDrawDevice* device)
    : MeSystem(float(MENU_LOGICAL_WIDTH), float(MENU_LOGICAL_HEIGHT)), m_menuDevice(device ? device : &m_ownDevice)
{
    // A derived screen's device is not made yet: the screen tells it once it is.
    if (m_menuDevice == &m_ownDevice)
        m_ownDevice.SetSystem(this);
    SetDrawDevice(m_menuDevice);
    for (uint32_t i = 0; i < MENU_FONTS; ++i)
        m_hudFonts[i] = Objects().AddFont(fe_FontNames[i]);
    // Key events queued before this screen are dropped, so that stepTypedCharacter does not hand
    // them to it.
    input_KeyEventsClear();
}

MenuScreen::~MenuScreen()
{
    // The list is shared by all screens: afterwards a picture from a file is loaded again at its
    // next draw, while an uploaded one needs a new upload.
    fe_PictureCacheFree();
    // The system outlives this part of it: it draws through the base.
    SetDrawDevice(nullptr);
}

// Gives 0 for an unknown or null name, which DeviceDrawText takes as a refusal. "system" has no
// font of its own and shares the small one.
uint32_t MenuDrawDevice::GameFontOf(const char* font)
{
    if (menuScreenNamed(font, "system") || menuScreenNamed(font, "small"))
        return GAME_FONT_SMALL;
    if (menuScreenNamed(font, "normal"))
        return GAME_FONT_NORMAL;
    if (menuScreenNamed(font, "digital big"))
        return GAME_FONT_DIGITAL_BIG;
    if (menuScreenNamed(font, "digital medium"))
        return GAME_FONT_DIGITAL_MEDIUM;
    if (menuScreenNamed(font, "digital small"))
        return GAME_FONT_DIGITAL_SMALL;
    return 0;
}

bool MenuDrawDevice::DeviceDrawRect(const MeRectRecord* rect)
{
    if (!rect)
        return false;
    const int16_t left = menuScreenPlace(rect->left), top = menuScreenPlace(rect->top);
    // The far edges are cut from the sum, not from the width alone, so neighbouring rectangles
    // meet: left 10.6 and width 5.6 end at 16, where cutting each part would give 15.
    const int16_t right = menuScreenPlace(rect->left + rect->width), bottom = menuScreenPlace(rect->top + rect->height);
    const GFX_POINT16 corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    const GFX_COLOUR colour = colourOf(rect);
    gfx_Polygon4DrawPlatform(corners, &colour, m_drawLayer);
    return true;
}

namespace {
// Null while nobody listens; DrawDigitalText then skips its scan of the glyphs' pixels.
MenuTextObserver g_textObserver = nullptr;
} // namespace

void fe_SetTextObserver(MenuTextObserver observer) { g_textObserver = observer; }

// Prints a line at the pen by the rectangle's alignment and moves the pen;
// the drawn box grows by what was printed.
namespace {

// Grows a drawn text's box to take in a piece drawn (the first piece sets it).
void widenDrawn(MenuTextDrawn& drawn, float left, float top, float right, float bottom)
{
    // The box starts as all zeros, and a box without width counts as not set. Otherwise the first
    // piece would be stretched to the screen's corner. Pieces 10..30 and 25..50 give 10..50.
    const bool first = drawn.right <= drawn.left;
    drawn.left = first ? left : std::min(drawn.left, left);
    drawn.top = first ? top : std::min(drawn.top, top);
    drawn.right = first ? right : std::max(drawn.right, right);
    drawn.bottom = first ? bottom : std::max(drawn.bottom, bottom);
}

} // namespace

bool MenuDrawDevice::printWide(const char16_t* wide, const MeRectRecord* rect, uint32_t font, float* penX, float penY,
                               float* lineHeight, MenuTextDrawn* drawn)
{
    int32_t width = 0, height = 0;
    // If the measuring leaves this value in place, no ink box is reported for the line.
    uint32_t top = 0xFFFF;
    font_TextMeasureW(font, wide, &width, &height, &top);
    *lineHeight = float(height);
    // The back end prints texts at their size: a text scaled to the
    // rectangle stands at the pen; a zero measure prints nothing.
    float x = *penX;
    // With the pen at 100, a rectangle 200 wide and a text 50 wide, centred text starts at 175 and
    // right-aligned text at 250.
    if (!scaledToRect(rect)) {
        if (alignOf(rect) == 1)
            x = *penX + rect->width / 2.0f - float(width) / 2.0f;
        else if (alignOf(rect) == 2)
            x = *penX + rect->width - float(width);
    }
    if (width > 0 && height > 0) {
        // The fields are unsigned, so a negative place goes through as its 16-bit pattern: -5 is
        // passed as 65531.
        FONT_STATE state{m_drawLayer, 0, uint16_t(menuScreenPlace(x)), uint16_t(menuScreenPlace(penY)), FONT_ALIGN_LEFT, 0, uint16_t(font)};
        const GFX_COLOUR colour = colourOf(rect);
        font_PrintW(&state, wide, &colour);
        // What is drawn is the glyphs' ink: their cells' blank rows, kept for
        // the space between lines, cover nothing.
        int32_t inkFirst = 0, inkEnd = 0;
        if (drawn && top != 0xFFFF && !scaledToRect(rect) && font_TextInkRows(font, wide, &inkFirst, &inkEnd) &&
            inkEnd > inkFirst) {
            widenDrawn(*drawn, x, penY + float(inkFirst), x + float(width), penY + float(inkEnd));
        }
    }
    *penX += float(width);
    // A line that measures to nothing still counts as printed, so DeviceDrawText goes on to the
    // lines after it.
    return true;
}

bool MenuDrawDevice::DeviceDrawText(const char* text, const char* font, const MeRectRecord* rect, uint32_t)
{
    if (!text || !rect)
        return false;
    // These two are set from single glyph pictures with the table's spacing; "digital big" takes
    // the ordinary way below.
    if (menuScreenNamed(font, "digital small") || menuScreenNamed(font, "digital medium"))
        return DrawDigitalText(text, font, rect);
    const uint32_t game = GameFontOf(font);
    if (game == 0)
        return false;
    // The closing -1 means that no id lacked its text; the zero box is the empty one widenDrawn
    // expects.
    MenuTextDrawn drawn{text, font, rect, 0.0f, 0.0f, 0.0f, 0.0f, -1};
    const size_t length = std::strlen(text);
    const float left = std::trunc(rect->left);
    float penY = std::trunc(rect->top - 3.0f);
    // Stands in until a line has been measured: an empty first line moves the pen down by 12 - 2 =
    // 10. Later empty lines use the height of the last line measured.
    float lineHeight = 12.0f;
    // A line is placed whole: its plain runs and the language texts of its
    // id codes are measured together, so that a centred or right-aligned
    // line of several runs stands in one piece rather than each run centred
    // on its own over the others.
    std::u16string line;
    size_t runStart = 0;
    // Adds the plain bytes since runStart to the line. A run over MENU_RUN_MAX fails, which ends
    // the loop and leaves the rest unprinted.
    auto endRun = [&](size_t end) {
        if (end - runStart > MENU_RUN_MAX)
            return false;
        widen(game, text + runStart, end - runStart, line);
        return true;
    };
    auto printLine = [&] {
        float penX = left;
        const bool printed = line.empty() || printWide(line.c_str(), rect, game, &penX, penY, &lineHeight, &drawn);
        // Cleared even after a failed print, so the next line starts empty.
        line.clear();
        return printed;
    };
    bool ok = true;
    size_t i = 0;
    while (ok && i < length) {
        if (text[i] == '\n') {
            // The pending run has to join the line before it is printed, or the text since the
            // last id would be lost.
            ok = endRun(i) && printLine();
            penY += lineHeight - 2.0f;
            runStart = ++i;
            continue;
        }
        const int32_t code = fe_TextIdCode(text + i, length - i);
        if (code >= 0 && code < int32_t(MENU_TEXT_ID_LIMIT)) {
            // The plain text before the id goes in first, which keeps the order: "Lap SID_042"
            // becomes "Lap " followed by the word.
            ok = endRun(i);
            // The id's language text, as the font's string table holds it.
            const char16_t* word = font_String(uint32_t(code) + MENU_TEXT_ID_BASE);
            // An id without text leaves nothing in the line and is noted for the observer; with
            // several, the last one stands.
            if (!word || !word[0])
                drawn.unresolvedId = code;
            else
                line += word;
            i += MENU_TEXT_ID_CHARS;
            runStart = i;
            continue;
        }
        // An id at or over the limit is passed over in one step but stays in the run, as runStart
        // does not move, and is printed as written.
        i += code >= 0 ? uint32_t(MENU_TEXT_ID_CHARS) : 1u;
    }
    // The last line has no newline to print it.
    ok = ok && endRun(length) && printLine();
    // Told even after a failure, with the box of whatever was drawn until then.
    if (g_textObserver)
        g_textObserver(drawn);
    return ok;
}

namespace {

// Where a text picture's glyph has ink (alpha), in screen units from where
// it is drawn; false when it has none. Without its pixels, the whole picture.
bool inkBox(const FONT_HANDLE_PC& picture, float x, float y, float* left, float* top, float* right, float* bottom)
{
    const Image* image = picture.image;
    if (!image || !image->pixels || image->width < picture.width || image->height < picture.height) {
        *left = x;
        *top = y;
        *right = x + float(picture.width);
        *bottom = y + float(picture.height);
        // A picture without width or height covers nothing.
        return picture.width && picture.height;
    }
    const uint32_t bytes = image_BytesPerPixel(image->format);
    // Starts inside out, so the first pixel with ink sets all four sides, and a glyph without ink
    // is recognised afterwards by x1 still not being past x0.
    uint32_t x0 = picture.width, y0 = picture.height, x1 = 0, y1 = 0;
    for (uint32_t py = 0; py < picture.height; ++py)
        for (uint32_t px = 0; px < picture.width; ++px) {
            // Rows are found by the image's pitch, which may be larger than its width in bytes.
            ImagePixel p{};
            image_ReadPixel(image->pixels + size_t(py) * image->pitch + size_t(px) * bytes, image->palette,
                            image->format, p);
            if (p.a == 0)
                continue;
            x0 = std::min(x0, px);
            y0 = std::min(y0, py);
            // The end is one past the last pixel: ink in columns 2 to 5 gives 2 and 6, a width of
            // 4.
            x1 = std::max(x1, px + 1);
            y1 = std::max(y1, py + 1);
        }
    if (x1 <= x0 || y1 <= y0)
        return false;
    *left = x + float(x0);
    *top = y + float(y0);
    *right = x + float(x1);
    *bottom = y + float(y1);
    return true;
}

} // namespace

bool MenuDrawDevice::DrawDigitalText(const char* text, const char* font, const MeRectRecord* rect)
{
    if (!text || !rect)
        return false;
    const bool small = menuScreenNamed(font, "digital small");
    if (!small && !menuScreenNamed(font, "digital medium"))
        return false;
    const uint32_t game = small ? GAME_FONT_DIGITAL_SMALL : GAME_FONT_DIGITAL_MEDIUM;
    float penX = rect->left;
    const float penY = rect->top - 3.0f;
    const GFX_COLOUR colour = colourOf(rect);
    // Right-aligned small numbers without a sign keep the sign's room, so
    // that they line up with signed ones.
    if (small && alignOf(rect) == 2 && text[0] != '+' && text[0] != '-') {
        const DigitalGlyph* minus = digitalGlyph('-');
        // Moves the pen by the minus sign's full advance, 2 + 7 = 9.
        penX += float(minus->small[0] + minus->small[1]);
    }
    // The checks of a screen's texts hear of the glyphs' ink as drawn.
    MenuTextDrawn drawn{text, font, rect, 0.0f, 0.0f, 0.0f, 0.0f, -1};
    for (const char* c = text; *c; ++c) {
        const DigitalGlyph* glyph = digitalGlyph(*c);
        // Characters the table lacks, a space among them, are left out and do not move the pen.
        if (!glyph)
            continue;
        const int16_t* spacing = small ? glyph->small : glyph->medium;
        // "-1" in small from pen 0: the minus is drawn at 2, the pen goes to 9, the '1' is drawn
        // at 14 and the pen ends at 18.
        penX += float(spacing[0]);
        // A glyph without a picture still takes its spacing, so the ones after it keep their
        // places.
        if (FONT_HANDLE_PC* handle = menu_TextGet(game, glyph->id)) {
            FONT_STATE state{m_drawLayer, 0, uint16_t(menuScreenPlace(penX)), uint16_t(menuScreenPlace(penY)), FONT_ALIGN_LEFT, 0,
                             uint16_t(game)};
            font_TextDisplayPlatform(&handle, &state, &colour);
            float left, top, right, bottom;
            if (g_textObserver && inkBox(*handle, float(menuScreenPlace(penX)), float(menuScreenPlace(penY)), &left, &top, &right, &bottom))
                widenDrawn(drawn, left, top, right, bottom);
        }
        penX += float(spacing[1]);
    }
    if (g_textObserver)
        g_textObserver(drawn);
    return true;
}

bool MenuDrawDevice::DevicePictureMissing(const char* picture)
{
    if (!picture)
        return false;
    if (!fe_PictureNameAllowed(picture))
        return true;
    const PictureCacheEntry* entry = fe_PictureFind(picture);
    // A name not tried yet is not missing: only an entry kept without a picture is, and not when
    // it is marked chosen.
    return entry && !entry->picture && !entry->chosen;
}

bool MenuDrawDevice::DeviceDrawPicture(const char* picture, const MeRectRecord* rect)
{
    if (!picture || !rect)
        return false;
    const std::string path = std::string(kPictureFolder) + picture;
    // The list is asked first, so uploaded pictures are found by name here and no file is read for
    // them.
    PictureCacheEntry* entry = fe_PictureFind(picture);
    if (!entry) {
        if (!fe_PictureNameAllowed(picture)) {
            // Refused names get no entry in the list, so this second list is what keeps the error
            // from being logged at every draw.
            if (std::find(g_refusedPictures.begin(), g_refusedPictures.end(), picture) == g_refusedPictures.end()) {
                LOG_ERROR(FE_CANT_LOAD_PICTURE, path.c_str(), readingFileNote().c_str());
                g_refusedPictures.push_back(picture);
            }
            return false;
        }
        GFX_HANDLE_PC* handle = nullptr;
        if (gfx_TextureLoadPlatform(&handle, path.c_str()) != 1) {
            LOG_ERROR(FE_CANT_LOAD_PICTURE, path.c_str(), readingFileNote().c_str());
            handle = nullptr;
        }
        // A missing picture is remembered too, so it is reported once.
        entry = fe_PictureAppend(picture, handle);
        if (!entry) {
            gfx_TextureFreePlatform(&handle);
            return false;
        }
    }
    // A load that failed earlier ends here, without touching the file again.
    if (!entry->picture)
        return false;
    GFX_SPRITE sprite{};
    sprite.layer = m_drawLayer;
    sprite.x = menuScreenPlace(rect->left);
    sprite.y = menuScreenPlace(rect->top);
    // Without scaling, the sprite's width and height stay 0.
    if (scaledToRect(rect)) {
        sprite.width = size16(rect->width);
        sprite.height = size16(rect->height);
    }
    const GFX_COLOUR colour = colourOf(rect);
    gfx_PolygonTexturedDisplayPlatform(&entry->picture, &sprite, &colour);
    return true;
}

bool MenuDrawDevice::DeviceUploadPicture(const char* name, uint32_t width, uint32_t height, const void* pixels,
                                         uint32_t)
{
    if (!name || !pixels || width == 0 || height == 0 || width > 0x8000 || height > 0xFFFF ||
        std::strlen(name) >= MENU_PICTURE_NAME_SIZE)
        return false;
    // The row pitch is the smallest power of two that holds the row at two bytes a pixel: a width
    // of 100 needs 200 bytes and gets 256. The caller's rows must be laid out at that pitch.
    uint32_t pitch = 2;
    while (pitch < width * 2)
        pitch <<= 1;
    const Image image{IMAGE_FORMAT_RGB565, width, pitch, height, static_cast<uint8_t*>(const_cast<void*>(pixels)),
                      nullptr, 0};
    if (PictureCacheEntry* entry = fe_PictureFind(name)) {
        if (entry->picture) {
            uint32_t format = 0;
            // A texture of another format under this name is left as it is, and the upload is
            // refused.
            if (gfx_TextureGetFormat(&format, &entry->picture) != 1 || format != IMAGE_FORMAT_RGB565)
                return false;
            // A texture that took the image as it was is refreshed in place;
            // one the back end had to pad or scale is made again.
            const GFX_HANDLE_PC* old = entry->picture;
            if (old->paddingX == 0 && old->paddingY == 0 && old->width == width && old->height == height)
                return gfx_TextureUpdatePlatform(&entry->picture, &image) == 1;
            gfx_TextureFreePlatform(&entry->picture);
        }
        // Also fills an entry whose file load had failed, so that name can be drawn from then on.
        return gfx_TextureCreatePlatform(&entry->picture, &image) == 1;
    }
    GFX_HANDLE_PC* handle = nullptr;
    if (gfx_TextureCreatePlatform(&handle, &image) != 1)
        return false;
    if (!fe_PictureAppend(name, handle)) {
        // The list did not take the handle, so it is still this method's to free.
        gfx_TextureFreePlatform(&handle);
        return false;
    }
    return true;
}

bool MenuDrawDevice::DeviceSetPointerPosition(float x, float y, float* outX, float* outY)
{
    auto pixels = [](float v, float scale) {
        // From logical units to pixels: on a screen 1280 wide the scale is 2, and 100 becomes 200.
        const float p = v * scale;
        // Clamped before the cast, and NaN becomes 0, as neither has a defined integer value
        // otherwise.
        return p == p ? int32_t(std::fmin(std::fmax(p, -1e9f), 1e9f)) : 0;
    };
    input_PointerSet(pixels(x, m_scaleX), pixels(y, m_scaleY));
    int32_t px = 0, py = 0;
    // Read back instead of repeating x and y, so the caller learns where the pointer really
    // stands. With a scale of 1.6, x = 101 is set as pixel 161 and reported as 100.
    input_PointerGet(&px, &py);
    if (outX)
        *outX = m_scaleX > 0.0f ? std::trunc(float(px) / m_scaleX) : float(px);
    if (outY)
        *outY = m_scaleY > 0.0f ? std::trunc(float(py) / m_scaleY) : float(py);
    return true;
}

uint32_t MenuDrawDevice::MeasureText(const char* text, const char* font, int32_t count, float maxWidth, float* width,
                                     float* height, bool fromStart, uint32_t offset)
{
    // Cleared first, so each early return leaves defined sizes.
    if (width)
        *width = 0.0f;
    if (height)
        *height = 0.0f;
    if (!text)
        return 0;
    const uint32_t game = GameFontOf(font);
    const size_t length = std::strlen(text);
    auto report = [&](int32_t w, int32_t h) {
        if (width)
            *width = float(w);
        if (height)
            *height = float(h);
    };
    // A text that is one id code is measured as the id's language text.
    const int32_t code = length == MENU_TEXT_ID_CHARS ? fe_TextIdCode(text, length) : -1;
    if (code >= 0 && code < int32_t(MENU_TEXT_ID_LIMIT)) {
        int32_t w = 0, h = 0;
        font_TextMeasureId(game, uint32_t(code) + MENU_TEXT_ID_BASE, &w, &h, nullptr);
        report(w, h);
        return MENU_TEXT_ID_CHARS;
    }
    // A negative count asks for the whole text.
    uint32_t n = count < 0 ? uint32_t(std::min<size_t>(length, 0xFFFFFFFFu)) : uint32_t(count);
    int32_t w = 0, h = 0;
    if (fromStart) {
        if (n == 0 || n > MENU_RUN_MAX)
            return 0;
        // Only characters the text has.
        const size_t from = std::min<size_t>(offset, length);
        // Keeps the piece inside the text: 10 bytes asked from offset 6 of an 8-byte text become
        // 2.
        n = uint32_t(std::min<size_t>(n, length - from));
        const char* start = text + from;
        measureChars(game, start, n, &w, &h);
        // Drops bytes from the end until the piece fits, measuring again each time. A negative
        // maxWidth means no limit.
        while (n > 0 && maxWidth >= 0.0f && float(w) > maxWidth) {
            --n;
            measureChars(game, start, n, &w, &h);
        }
    } else {
        // Measures backwards: the piece may not reach past offset. With a count of -1 and an
        // offset of 6 in a longer text, it is the first 6 bytes.
        if (n > offset) {
            if (offset > MENU_RUN_MAX)
                return 0;
            n = offset;
        }
        if (n > MENU_RUN_MAX)
            return 0;
        n = uint32_t(std::min<size_t>(n, length));
        const char* start = text;
        measureChars(game, start, n, &w, &h);
        // Drops from the front, so the end of the piece stays in place and the result is how many
        // of its last bytes fit. Here a negative maxWidth is no exception: it drops everything.
        while (n > 0 && float(w) > maxWidth) {
            ++start;
            --n;
            measureChars(game, start, n, &w, &h);
        }
    }
    report(w, h);
    return n;
}

float MenuDrawDevice::DeviceMeasureText(const char* text, const char* font, float, float, uint32_t, float* width,
                                        float* height, uint32_t* lines)
{
    float w = 0.0f, h = 0.0f;
    // The whole text from its start, without a width limit. A text longer than MENU_RUN_MAX,
    // unless it is an id, comes back with zero sizes.
    MeasureText(text, font, -1, -1.0f, &w, &h, true, 0);
    if (width)
        *width = w;
    if (height)
        *height = h;
    // Reported as one line whatever the text holds, newlines included.
    if (lines)
        *lines = 1;
    return w;
}
