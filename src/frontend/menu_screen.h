// The base of every menu screen: a widget system in a logical screen of
// 640 x 480 units that the 2D back end scales to the display, which once a
// frame turns the game's controls into the framework's input (InputStep),
// and its drawing device (MenuDrawDevice): the framework's rectangles, texts
// (with language texts named by id codes) and pictures, the process-wide
// cache of menu pictures, the menus' pointer placed. Each screen derives
// from MenuScreen and opens its own folder's files; one that draws a picture
// its own way gives the screen a device derived from MenuDrawDevice.
#pragma once
#include "foundation/streams.h"
#include "widgets/system.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct GFX_HANDLE_PC;

enum : uint32_t {
    MENU_LOGICAL_WIDTH = 640,
    MENU_LOGICAL_HEIGHT = 480,
    MENU_INPUT_WORDS = 14,
    MENU_FONTS = 5,
    MENU_PICTURE_NAME_SIZE = 256, // the name and its terminator
    MENU_RUN_MAX = 127,           // characters printed at once
    MENU_TEXT_ID_CHARS = 7,       // "SID_" and three digits
    MENU_TEXT_ID_BASE = 160,      // a code's number plus this is the language text's id
    MENU_TEXT_ID_LIMIT = 987,     // codes from here on are plain characters
    MENU_CLICK_SAMPLE = 221,
    MENU_EDGE_TRAVEL = 600, // pointer travel into the edges that throws a burst
    MENU_EDGE_PARTICLES = 60,
    MENU_EDGE_SPARKS_MAX = 3 * MENU_EDGE_PARTICLES, // the pointer's sparks in flight at most
};

// The held flags of the input-state block, one per source of a held input.
enum : uint32_t {
    MENU_HELD_POINTER = 0,
    MENU_HELD_28 = 1,
    MENU_HELD_24 = 2,
    MENU_HELD_25 = 3,
    MENU_HELD_26 = 4,
    MENU_HELD_27 = 5,
    MENU_HELD_29 = 6,
    MENU_HELD_EDIT = 7, // the second pointer button, while editing
};

// What a held flag says: up; held and taken by the screen; held since
// before the screen started or was taken up again (the click or Enter that
// closed a box over it), which the screen lets go by untaken.
enum : uint32_t {
    MENU_HELD_UP = 0,
    MENU_HELD_TAKEN = 1,
    MENU_HELD_BEFORE = 2,
};

// The five fonts every screen names, in the order of the font handles.
enum : uint32_t {
    MENU_FONT_SMALL = 0,
    MENU_FONT_NORMAL = 1,
    MENU_FONT_DIGITAL_SMALL = 2,
    MENU_FONT_DIGITAL_MEDIUM = 3,
    MENU_FONT_DIGITAL_BIG = 4,
};
extern const char* const fe_FontNames[MENU_FONTS];

// The number (0..999) of the text-id code at the start of text when its
// seven characters lie within length; -1 when there is none there.
int32_t fe_TextIdCode(const char* text, size_t length);

// What one DrawText call drew: the text, its font and paint rectangle, the
// box its glyphs cover (left == right when nothing was drawn, or the text
// was scaled to the rectangle), and the last id code whose language text is
// empty (-1 when none). The screen check hears every call.
struct MenuTextDrawn {
    const char* text;
    const char* font;
    const MeRectRecord* rect;
    float left, top, right, bottom;
    int32_t unresolvedId;
};
using MenuTextObserver = void (*)(const MenuTextDrawn& drawn);
// Null (the default) for none.
void fe_SetTextObserver(MenuTextObserver observer);

// One picture of the cache. A null picture is a name that could not be
// loaded: it is not looked for again until the cache is freed.
struct PictureCacheEntry {
    GFX_HANDLE_PC* picture = nullptr;
    char name[MENU_PICTURE_NAME_SIZE] = {};
    PictureCacheEntry* next = nullptr;
    // Filled by the game after a choice of the player's (the car's logo,
    // the track's picture): when it cannot be loaded, the choice is at
    // fault, not the screen file naming it.
    bool chosen = false;

    // Copies the name (cut to fit) and clears the next pointer.
    void Set(const char* name, GFX_HANDLE_PC* picture);
    // Frees its picture, then the rest of the list behind it.
    void Free();
};

// The cache shared by all screens: exact, case-sensitive names.
PictureCacheEntry* fe_PictureFind(const char* name);
// A new entry at the end; null when it cannot be made (the picture is
// then the caller's).
PictureCacheEntry* fe_PictureAppend(const char* name, GFX_HANDLE_PC* picture);
// Every entry and its picture; the next draw loads them again.
void fe_PictureCacheFree();
uint32_t fe_PictureCount();
// Whether a picture name stays inside "Data\Menu\" and fits an entry.
bool fe_PictureNameAllowed(const char* name);
// The start of the log line of a picture that cannot be loaded: the path
// and the screen file naming it follow.
inline constexpr char FE_CANT_LOAD_PICTURE[] = "Can't load picture: ";

// A whole menu description file read from the packages (language package
// first). Open when the file was found and is not empty.
class MenuFileReader : public InStream {
public:
    explicit MenuFileReader(const char* path);
    ~MenuFileReader() override;
    MenuFileReader(const MenuFileReader&) = delete;
    MenuFileReader& operator=(const MenuFileReader&) = delete;

    bool IsOpen() const { return m_buffer != nullptr && m_size > 0; }
    uint32_t Available() override { return m_size - m_position; }
    uint32_t Skip(uint32_t count) override;
    uint32_t GetByte(uint8_t* out) override;
    uint32_t Read(void* buffer, uint32_t count) override;

private:
    uint8_t* m_buffer = nullptr;
    uint32_t m_size = 0;
    uint32_t m_position = 0;
};

// What a menu screen draws through: the 2D back end, in the logical screen's
// units scaled to the display.
class MenuDrawDevice : public MeDrawDevice {
public:
    MenuDrawDevice();

    bool DeviceDrawRect(const MeRectRecord* rect) override;
    // The fonts "system" and "small" (game font 2), "normal" (1) and
    // "digital big" (3); the other two digital fonts go to DrawDigitalText.
    // False for another font or a run of more than 127 characters.
    bool DeviceDrawText(const char* text, const char* font, const MeRectRecord* rect, uint32_t flags) override;
    // "Data\Menu\" and the name, loaded once into the cache.
    bool DeviceDrawPicture(const char* picture, const MeRectRecord* rect) override;
    // A name refused or not loaded (unless the game fills it after a
    // choice): a screen file naming it does not work.
    bool DevicePictureMissing(const char* picture) override;
    bool DeviceUploadPicture(const char* name, uint32_t width, uint32_t height, const void* pixels,
                             uint32_t flags) override;
    bool DeviceSetPointerPosition(float x, float y, float* outX, float* outY) override;
    // The framework's measure: the whole text, one line.
    float DeviceMeasureText(const char* text, const char* font, float scale, float maxWidth, uint32_t flags,
                            float* width, float* height, uint32_t* lines) override;
    // How many characters fit maxWidth: with fromStart, count characters
    // from offset, cut at the end; otherwise the first count (at most
    // offset), cut at the front. Width and height of the last measure out.
    uint32_t MeasureText(const char* text, const char* font, int32_t count, float maxWidth, float* width,
                         float* height, bool fromStart, uint32_t offset);
    // The digits, "-", ":", "/", "R" and "+" of the two smaller digital
    // fonts from their glyph texts.
    virtual bool DrawDigitalText(const char* text, const char* font, const MeRectRecord* rect);

    // The 2D layer the device draws in: the in-race screen draws above the
    // race's own marks (the name tags), so that its panels cover them.
    void SetLayer(uint16_t layer) { m_drawLayer = layer; }
    // The system that draws through the device: its messages name the
    // widget file being read.
    void SetSystem(const MeSystem* system) { m_system = system; }

    // Display pixels per logical unit.
    float GetScaleX() const { return m_scaleX; }
    float GetScaleY() const { return m_scaleY; }
    // The game font a font name draws with; 0 when none.
    static uint32_t GameFontOf(const char* font);

protected:
    // The cached picture of that name now holds the file's picture (a
    // picture that follows the settings: the choice such as "track" and
    // its id); false when the file cannot be loaded: the entry then draws
    // nothing, and the log names the file, the picture and what it follows
    // ("track id 5"), and the screen file asking for it, since the file's
    // name alone does not say where the fault lies.
    bool ReloadPicture(const char* picture, const char* file, const char* choice, int32_t id);

private:
    bool printWide(const char16_t* wide, const MeRectRecord* rect, uint32_t font, float* penX, float penY,
                   float* lineHeight, MenuTextDrawn* drawn);

    // " in FILE" while the system reads a widget file, else empty.
    std::string readingFileNote() const;

    float m_scaleX;
    float m_scaleY;
    uint16_t m_drawLayer = 0;
    const MeSystem* m_system = nullptr;
};

class MenuScreen : public MeSystem {
public:
    // The screen draws through device (which must outlive it: a member of
    // the derived screen), or through a MenuDrawDevice of its own for null.
    explicit MenuScreen(MenuDrawDevice* device = nullptr);
    // Frees the whole picture cache.
    ~MenuScreen() override;

    // Once a frame after the game input was polled and before Update: the
    // quit request, the pointer, the race keys while a race runs, the menu
    // keys and one typed character. 0 when the program is to quit.
    uint32_t InputStep(float seconds);

    MenuDrawDevice& MenuDevice() { return *m_menuDevice; }
    const char* GetHudFont(uint32_t index) const { return index < MENU_FONTS ? m_hudFonts[index] : nullptr; }

    // Process-wide pointer state, for a new run of the program (tests).
    static void ResetPointerState();
    // The next pointer position is where the pointer rests, no move of the
    // player's: a screen taken up again after another (the main menu after
    // a race, whose pause menu the keys moved the pointer in).
    void PointerRestsAnew() { m_pointerPlaced = false; }

    // The packages' member when a loose file stands in its place, else null:
    // what is read when the loose file is damaged.
    static InStream* OpenScreenOriginal(const char* screen, const char* name);
    // Removes from every screen's folder the temporary files of saves that
    // were cut off (only those this program makes), each reported.
    static void SweepScreenFolders();

protected:
    // A screen's file in "Data\Menu\Data\SCREEN\": a loose file in the
    // game folder first (where the editor's saves land), else the packages'
    // member; null for a name that is not plain.
    static InStream* OpenScreenFile(const char* screen, const char* name);
    // The loose file written whole or not at all, its folders made.
    static OutStream* CreateScreenFile(const char* screen, const char* name);

    uint32_t m_inputState[MENU_INPUT_WORDS] = {};
    float m_repeatTimer = 0.0f; // s the held input has been held
    bool m_backTaken = false;   // this step's Escape went to the race keys
    bool m_pointerPlaced = false; // the screen was told where the pointer rests
    const char* m_hudFonts[MENU_FONTS] = {};

private:
    void stepPointer();
    // The screen starts or is taken up again: whatever is held now was
    // pressed for something else, and is used up.
    void holdBefore();
    void stepEdges(int32_t x, int32_t y);
    void stepPointerButton(float seconds);
    void repeatPress(float seconds);
    void stepRaceKeys();
    void stepRaceHolds(bool replay);
    // A dialog or question is open over the screen.
    bool dialogOpen();
    void stepMenuKeys(float seconds);
    void stepTypedCharacter();

    MenuDrawDevice m_ownDevice;
    MenuDrawDevice* m_menuDevice;
};
