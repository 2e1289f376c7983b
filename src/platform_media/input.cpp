/*
 * Turns SDL keyboard, mouse and joystick events into state blocks that the game polls. handleEvent
 * is the entry for events: it finds the key, button or device and updates the shared g_input,
 * which sysinput_ReadState later copies out in a fixed byte layout. Buttons, keys and hats pass
 * through latches, mouse motion and wheel add up between reads, and joystick axes are asked of SDL
 * at the moment of the read. sysinput_Open must come first, since it resets g_input and lists the
 * devices; events are ignored while the service is closed. Reading changes the state, because it
 * uses up owed presses and mouse motion.
 */
#include "platform_media/input.h"

#include "platform_media/input_detail.h"
#include "platform_media/window.h"
#include "platform_media/window_detail.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Joins a one-byte scan code of the game with SDL's code for the same key and the name shown for
// it. The scan code is also the key's offset in the keyboard state block. No entry may use code 0,
// because the lookups return 0 for a key that is not bound.
struct KeyEntry {
    uint8_t code;
    SDL_Scancode sdl;
    const char* name;
};

// Every key the game can bind, in scan-code order.
const KeyEntry kKeys[] = {
    {0x01, SDL_SCANCODE_ESCAPE, "Esc"},
    {0x02, SDL_SCANCODE_1, "1"},
    {0x03, SDL_SCANCODE_2, "2"},
    {0x04, SDL_SCANCODE_3, "3"},
    {0x05, SDL_SCANCODE_4, "4"},
    {0x06, SDL_SCANCODE_5, "5"},
    {0x07, SDL_SCANCODE_6, "6"},
    {0x08, SDL_SCANCODE_7, "7"},
    {0x09, SDL_SCANCODE_8, "8"},
    {0x0A, SDL_SCANCODE_9, "9"},
    {0x0B, SDL_SCANCODE_0, "0"},
    {0x0C, SDL_SCANCODE_MINUS, "-"},
    {0x0D, SDL_SCANCODE_EQUALS, "="},
    {0x0E, SDL_SCANCODE_BACKSPACE, "Backspace"},
    {0x0F, SDL_SCANCODE_TAB, "Tab"},
    {0x10, SDL_SCANCODE_Q, "Q"},
    {0x11, SDL_SCANCODE_W, "W"},
    {0x12, SDL_SCANCODE_E, "E"},
    {0x13, SDL_SCANCODE_R, "R"},
    {0x14, SDL_SCANCODE_T, "T"},
    {0x15, SDL_SCANCODE_Y, "Y"},
    {0x16, SDL_SCANCODE_U, "U"},
    {0x17, SDL_SCANCODE_I, "I"},
    {0x18, SDL_SCANCODE_O, "O"},
    {0x19, SDL_SCANCODE_P, "P"},
    {0x1A, SDL_SCANCODE_LEFTBRACKET, "["},
    {0x1B, SDL_SCANCODE_RIGHTBRACKET, "]"},
    {0x1C, SDL_SCANCODE_RETURN, "Enter"},
    {0x1D, SDL_SCANCODE_LCTRL, "Ctrl"},
    {0x1E, SDL_SCANCODE_A, "A"},
    {0x1F, SDL_SCANCODE_S, "S"},
    {0x20, SDL_SCANCODE_D, "D"},
    {0x21, SDL_SCANCODE_F, "F"},
    {0x22, SDL_SCANCODE_G, "G"},
    {0x23, SDL_SCANCODE_H, "H"},
    {0x24, SDL_SCANCODE_J, "J"},
    {0x25, SDL_SCANCODE_K, "K"},
    {0x26, SDL_SCANCODE_L, "L"},
    {0x27, SDL_SCANCODE_SEMICOLON, ";"},
    {0x28, SDL_SCANCODE_APOSTROPHE, "'"},
    {0x29, SDL_SCANCODE_GRAVE, "`"},
    {0x2A, SDL_SCANCODE_LSHIFT, "Shift"},
    {0x2B, SDL_SCANCODE_BACKSLASH, "\\"},
    {0x2C, SDL_SCANCODE_Z, "Z"},
    {0x2D, SDL_SCANCODE_X, "X"},
    {0x2E, SDL_SCANCODE_C, "C"},
    {0x2F, SDL_SCANCODE_V, "V"},
    {0x30, SDL_SCANCODE_B, "B"},
    {0x31, SDL_SCANCODE_N, "N"},
    {0x32, SDL_SCANCODE_M, "M"},
    {0x33, SDL_SCANCODE_COMMA, ","},
    {0x34, SDL_SCANCODE_PERIOD, "."},
    {0x35, SDL_SCANCODE_SLASH, "/"},
    {0x36, SDL_SCANCODE_RSHIFT, "Right Shift"},
    {0x37, SDL_SCANCODE_KP_MULTIPLY, "Num *"},
    {0x38, SDL_SCANCODE_LALT, "Alt"},
    {0x39, SDL_SCANCODE_SPACE, "Space"},
    {0x3A, SDL_SCANCODE_CAPSLOCK, "Caps Lock"},
    {0x3B, SDL_SCANCODE_F1, "F1"},
    {0x3C, SDL_SCANCODE_F2, "F2"},
    {0x3D, SDL_SCANCODE_F3, "F3"},
    {0x3E, SDL_SCANCODE_F4, "F4"},
    {0x3F, SDL_SCANCODE_F5, "F5"},
    {0x40, SDL_SCANCODE_F6, "F6"},
    {0x41, SDL_SCANCODE_F7, "F7"},
    {0x42, SDL_SCANCODE_F8, "F8"},
    {0x43, SDL_SCANCODE_F9, "F9"},
    {0x44, SDL_SCANCODE_F10, "F10"},
    {0x45, SDL_SCANCODE_NUMLOCKCLEAR, "Num Lock"},
    {0x46, SDL_SCANCODE_SCROLLLOCK, "Scroll Lock"},
    {0x47, SDL_SCANCODE_KP_7, "Num 7"},
    {0x48, SDL_SCANCODE_KP_8, "Num 8"},
    {0x49, SDL_SCANCODE_KP_9, "Num 9"},
    {0x4A, SDL_SCANCODE_KP_MINUS, "Num -"},
    {0x4B, SDL_SCANCODE_KP_4, "Num 4"},
    {0x4C, SDL_SCANCODE_KP_5, "Num 5"},
    {0x4D, SDL_SCANCODE_KP_6, "Num 6"},
    {0x4E, SDL_SCANCODE_KP_PLUS, "Num +"},
    {0x4F, SDL_SCANCODE_KP_1, "Num 1"},
    {0x50, SDL_SCANCODE_KP_2, "Num 2"},
    {0x51, SDL_SCANCODE_KP_3, "Num 3"},
    {0x52, SDL_SCANCODE_KP_0, "Num 0"},
    {0x53, SDL_SCANCODE_KP_PERIOD, "Num Del"},
    {0x56, SDL_SCANCODE_NONUSBACKSLASH, "<"},
    {0x57, SDL_SCANCODE_F11, "F11"},
    {0x58, SDL_SCANCODE_F12, "F12"},
    {0x64, SDL_SCANCODE_F13, "F13"},
    {0x65, SDL_SCANCODE_F14, "F14"},
    {0x66, SDL_SCANCODE_F15, "F15"},
    {0x70, SDL_SCANCODE_INTERNATIONAL2, "Kana"},
    {0x73, SDL_SCANCODE_INTERNATIONAL1, "Ro"},
    {0x79, SDL_SCANCODE_INTERNATIONAL4, "Convert"},
    {0x7B, SDL_SCANCODE_INTERNATIONAL5, "No Convert"},
    {0x7D, SDL_SCANCODE_INTERNATIONAL3, "Yen"},
    {0x7E, SDL_SCANCODE_KP_COMMA, "Num ,"},
    {0x8D, SDL_SCANCODE_KP_EQUALS, "Num ="},
    {0x90, SDL_SCANCODE_AUDIOPREV, "Prev Track"},
    {0x99, SDL_SCANCODE_AUDIONEXT, "Next Track"},
    {0x9C, SDL_SCANCODE_KP_ENTER, "Num Enter"},
    {0x9D, SDL_SCANCODE_RCTRL, "Right Ctrl"},
    {0xA0, SDL_SCANCODE_AUDIOMUTE, "Mute"},
    {0xA1, SDL_SCANCODE_CALCULATOR, "Calculator"},
    {0xA2, SDL_SCANCODE_AUDIOPLAY, "Play"},
    {0xA4, SDL_SCANCODE_AUDIOSTOP, "Media Stop"},
    {0xAE, SDL_SCANCODE_VOLUMEDOWN, "Volume Down"},
    {0xB0, SDL_SCANCODE_VOLUMEUP, "Volume Up"},
    {0xB2, SDL_SCANCODE_AC_HOME, "Web Home"},
    {0xB5, SDL_SCANCODE_KP_DIVIDE, "Num /"},
    {0xB7, SDL_SCANCODE_PRINTSCREEN, "Prnt Scrn"},
    {0xB8, SDL_SCANCODE_RALT, "Right Alt"},
    {0xC5, SDL_SCANCODE_PAUSE, "Pause"},
    {0xC7, SDL_SCANCODE_HOME, "Home"},
    {0xC8, SDL_SCANCODE_UP, "Up"},
    {0xC9, SDL_SCANCODE_PAGEUP, "Page Up"},
    {0xCB, SDL_SCANCODE_LEFT, "Left"},
    {0xCD, SDL_SCANCODE_RIGHT, "Right"},
    {0xCF, SDL_SCANCODE_END, "End"},
    {0xD0, SDL_SCANCODE_DOWN, "Down"},
    {0xD1, SDL_SCANCODE_PAGEDOWN, "Page Down"},
    {0xD2, SDL_SCANCODE_INSERT, "Insert"},
    {0xD3, SDL_SCANCODE_DELETE, "Delete"},
    {0xDB, SDL_SCANCODE_LGUI, "Left Windows"},
    {0xDC, SDL_SCANCODE_RGUI, "Right Windows"},
    {0xDD, SDL_SCANCODE_APPLICATION, "Application"},
    {0xDE, SDL_SCANCODE_POWER, "Power"},
    {0xDF, SDL_SCANCODE_SLEEP, "Sleep"},
    {0xE5, SDL_SCANCODE_AC_SEARCH, "Web Search"},
    {0xE6, SDL_SCANCODE_AC_BOOKMARKS, "Web Favorites"},
    {0xE7, SDL_SCANCODE_AC_REFRESH, "Web Refresh"},
    {0xE8, SDL_SCANCODE_AC_STOP, "Web Stop"},
    {0xE9, SDL_SCANCODE_AC_FORWARD, "Web Forward"},
    {0xEA, SDL_SCANCODE_AC_BACK, "Web Back"},
    {0xEB, SDL_SCANCODE_COMPUTER, "My Computer"},
    {0xEC, SDL_SCANCODE_MAIL, "Mail"},
    {0xED, SDL_SCANCODE_MEDIASELECT, "Media Select"},
};

// Indexed by SDL axis number, so the name depends on the axis's position on the device and not on
// what the device itself reports.
const char* const kJoystickAxisNames[SYSINPUT_JOYSTICK_AXES] = {"X Axis",     "Y Axis",     "Z Axis", "X Rotation",
                                                                "Y Rotation", "Z Rotation", "Slider", "Dial"};

// Ids start at 1, which leaves 0 free to mean no device in failOpenId. Joysticks count up from 3
// in the order they are added.
enum : uint32_t { KEYBOARD_ID = 1, MOUSE_ID = 2, FIRST_JOYSTICK_ID = 3 };

// A button as the reads see it. A press that comes and goes between two reads
// would leave no trace in a state block; each press is therefore owed to the
// reads: it reads as down once, and a further press owed reads as let go in
// between, so every press is seen once, in order, however short it was.
struct Latch {
    uint8_t physical = 0; // down now
    uint8_t reported = 0; // down in the latest read
    uint8_t owed = 0;     // presses not read yet

    // Owed presses stop counting at 16, so a source that chatters without being read cannot build
    // up a long replay or overflow the byte.
    enum : uint8_t { MOST_OWED = 16 }; // beyond this a stuck source is ignored

    // Counts a press only on the change from up to down. A repeated down without a release in
    // between, as hat events bring for a direction that stays held, owes nothing more.
    void press()
    {
        if (!physical && owed < MOST_OWED)
            ++owed;
        physical = 1;
    }
    void release() { physical = 0; }
    // Drops the owed presses too, which release does not. After this the next read gives up,
    // whatever happened before.
    void letGo() { *this = Latch{}; }
    // The state one read gives.
    bool read()
    {
        // Each read moves at most one step. Two quick taps before the first read leave owed = 2
        // and physical = 0, and the reads then give down, up, down, up. A key held after one press
        // reads down on each read, since owed is 0 and physical stays 1. A second press while
        // reported is down first forces one up, so the game sees two separate presses.
        if (!reported) {
            if (owed) {
                --owed;
                reported = 1;
            }
        } else if (owed || !physical) {
            reported = 0;
        }
        return reported != 0;
    }
};

// Hat directions in the order of the direction controls: up, right, down, left.
const Uint8 kHatDirections[4] = {SDL_HAT_UP, SDL_HAT_RIGHT, SDL_HAT_DOWN, SDL_HAT_LEFT};

// One entry in the device list. Keyboard and mouse entries use only info and present, as their
// state lies directly in InputState; the joystick fields stay at their defaults for them.
struct Device {
    SysInputDeviceInfo info{};
    SDL_Joystick* joystick = nullptr;
    // SDL's id for this connection, which its button, hat and removal events carry. It differs
    // from info.id, the number the game uses.
    SDL_JoystickID instance = -1;
    // Clamped to the sizes of the state block when the device is added, so they serve as loop
    // bounds and index checks for the latch arrays.
    uint32_t axes = 0, buttons = 0, hats = 0;
    // Goes false when the device is unplugged. The entry itself stays, so that its id can still be
    // read.
    bool present = true;
    Latch buttonLatches[SYSINPUT_JOYSTICK_BUTTONS];
    Latch hatLatches[SYSINPUT_JOYSTICK_HATS][4];
};

// Replaced as a whole by a fresh value on open and on close, so a new field needs only a default
// here to be reset. That includes nextId and changes, which start again with each open.
struct InputState {
    bool open = false;
    std::vector<Device> devices;
    uint32_t nextId = FIRST_JOYSTICK_ID;
    uint32_t changes = 0;
    // Id whose next sysinput_OpenDevice is to fail, 0 for none.
    uint32_t failOpenId = 0;
    // Keyboard.
    Latch keys[256];
    // Last character each key gave, by scan code. It is not cleared on release;
    // sysinput_KeyCharacter checks the latch before handing it out.
    uint16_t keyChars[256] = {};
    uint32_t lastKeyDown = 0; // scan code whose character the next text event refines
    // Mouse, accumulated between reads.
    int32_t mouseX = 0, mouseY = 0, mouseWheel = 0;
    // The window's motion in frame units, the parts short of a whole unit
    // kept for the next motion.
    float motionRestX = 0.0f, motionRestY = 0.0f;
    Latch mouseButtons[SYSINPUT_MOUSE_BUTTONS];
};

InputState g_input;

// The key tables are no state of the service: built once from SDL's names and
// codes, they outlive every open and close.
struct KeyTables {
    // 0 marks an SDL code that no entry of kKeys maps.
    uint8_t sdlToScan[SDL_NUM_SCANCODES];
    int scanToSdl[256];
    const char* keyNames[256];
    bool built = false;
};

KeyTables keyTables;

constexpr char kVirtualPadVariable[] = "VRAX2_VIRTUAL_PAD";
// The instances of the virtual pads made here, in the order made.
std::vector<SDL_JoystickID> virtualPads;

// Called at the start of both lookup functions as well as on open, so scan codes can be translated
// before the service is opened. Calls after the first return at once.
void buildTables()
{
    if (keyTables.built)
        return;
    // The defaults must go in before the entries of kKeys, as codes without an entry keep them: 0
    // from SDL to scan code, SDL_SCANCODE_UNKNOWN the other way.
    std::memset(keyTables.sdlToScan, 0, sizeof(keyTables.sdlToScan));
    for (int& s : keyTables.scanToSdl)
        s = SDL_SCANCODE_UNKNOWN;
    for (const char*& n : keyTables.keyNames)
        n = nullptr;
    for (const KeyEntry& k : kKeys) {
        keyTables.sdlToScan[k.sdl] = k.code;
        keyTables.scanToSdl[k.code] = k.sdl;
        keyTables.keyNames[k.code] = k.name;
    }
    keyTables.built = true;
}

// A null name becomes an empty string, and a long one is cut to fit with its terminator. The
// target must hold SYSINPUT_NAME_SIZE bytes.
void copyName(char* out, const char* name) { std::snprintf(out, SYSINPUT_NAME_SIZE, "%s", name ? name : ""); }

// Finds unplugged devices too; callers that need a live one check present. The pointer leads into
// the devices vector, so it must not be kept across an addJoystick, whose push_back can move the
// entries.
Device* findDevice(uint32_t id)
{
    for (Device& d : g_input.devices)
        if (d.info.id == id)
            return &d;
    return nullptr;
}

// Matches only entries whose SDL handle is open, so late events of an unplugged joystick, and the
// keyboard and mouse entries, find nothing.
Device* findJoystick(SDL_JoystickID instance)
{
    for (Device& d : g_input.devices)
        if (d.joystick && d.instance == instance)
            return &d;
    return nullptr;
}

// Takes SDL's device index, which shifts as devices come and go, and turns it into the lasting
// instance id. Does nothing when the device is already listed: SDL also announces joysticks that
// sysinput_Open has already found by enumeration, and those must not appear twice.
void addJoystick(int deviceIndex)
{
    SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    if (instance < 0 || findJoystick(instance))
        return;
    SDL_Joystick* joystick = SDL_JoystickOpen(deviceIndex);
    if (!joystick)
        return;
    Device d;
    d.info.type = SYSINPUT_DEVICE_JOYSTICK;
    // A joystick that is plugged in again gets a new id and a new entry. The old id goes on
    // reading as let go.
    d.info.id = g_input.nextId++;
    // SDL answers -1 on error, so only an exact 1 counts as force feedback.
    d.info.hasForceFeedback = SDL_JoystickIsHaptic(joystick) == 1 ? 1 : 0;
    copyName(d.info.name, SDL_JoystickName(joystick));
    d.joystick = joystick;
    d.instance = instance;
    // SDL gives a negative count on error. Raising it to 0 first matters, because -1 turned into
    // an unsigned number would otherwise pass as a huge count and be cut to the maximum instead of
    // to none.
    d.axes = std::min<uint32_t>(std::max(SDL_JoystickNumAxes(joystick), 0), SYSINPUT_JOYSTICK_AXES);
    d.buttons = std::min<uint32_t>(std::max(SDL_JoystickNumButtons(joystick), 0), SYSINPUT_JOYSTICK_BUTTONS);
    d.hats = std::min<uint32_t>(std::max(SDL_JoystickNumHats(joystick), 0), SYSINPUT_JOYSTICK_HATS);
    g_input.devices.push_back(d);
}

// Closes the handle but keeps the entry, because the game may still hold the id. The null handle
// stops sysinput_Close from closing it again and hides the entry from findJoystick.
void removeJoystick(SDL_JoystickID instance)
{
    Device* d = findJoystick(instance);
    if (!d)
        return;
    SDL_JoystickClose(d->joystick);
    d->joystick = nullptr;
    d->present = false;
    // Letting go also forgets owed presses, so nothing pressed just before the unplugging remains
    // to be read.
    for (Latch& l : d->buttonLatches)
        l.letGo();
    for (auto& hat : d->hatLatches)
        for (Latch& l : hat)
            l.letGo();
    ++g_input.changes;
}

// The lower-case Latin-1 letters that have a capital 32 places below. 0xF7 is the division sign,
// and 0xDF and 0xFF are left out because their capitals are not in Latin-1.
bool isLatin1Letter(uint32_t c) { return c >= 0xE0 && c <= 0xFE && c != 0xF7; }

uint16_t upper(uint32_t c)
{
    if (c >= 'a' && c <= 'z')
        return static_cast<uint16_t>(c - 32);
    if (isLatin1Letter(c))
        return static_cast<uint16_t>(c - 32);
    return static_cast<uint16_t>(c);
}

// What a US keyboard gives with shift held for the keys that are not letters.
uint16_t shiftedSymbol(uint32_t c)
{
    // The two strings run in parallel: the character at one index in the first gives the one at
    // the same index in the second. '7' is at index 6 and yields '&'. Additions must go into both
    // at the same place.
    static const char kPlain[] = "1234567890-=[];'`\\,./";
    static const char kShifted[] = "!@#$%^&*()_+{}:\"~|<>?";
    for (int i = 0; kPlain[i]; ++i)
        if (static_cast<uint32_t>(kPlain[i]) == c)
            return static_cast<uint16_t>(kShifted[i]);
    return static_cast<uint16_t>(c);
}

// Character of a key going down, from its symbol and the modifiers held.
uint16_t characterOf(SDL_Keycode sym, uint16_t mod)
{
    // Shift and Caps Lock cancel each other for letters, so 'a' with both held stays 'a'. For
    // other keys only shift counts.
    const bool shift = (mod & KMOD_SHIFT) != 0;
    const bool caps = (mod & KMOD_CAPS) != 0;
    if (const uint16_t control = sysinput_detail::controlCharacterOf(sym))
        return control;
    switch (sym) {
    case SDLK_KP_MULTIPLY: return '*';
    case SDLK_KP_MINUS: return '-';
    case SDLK_KP_PLUS: return '+';
    case SDLK_KP_DIVIDE: return '/';
    default: break;
    }
    // SDL numbers the keypad digits 1 to 9 and then 0, so 0 needs its own case: KP_3 gives '1' + 2
    // = '3'. Without Num Lock these keys are for navigation and give no character.
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_0)
        return (mod & KMOD_NUM) ? static_cast<uint16_t>(sym == SDLK_KP_0 ? '0' : '1' + (sym - SDLK_KP_1)) : 0;
    if (sym == SDLK_KP_PERIOD)
        return (mod & KMOD_NUM) ? '.' : 0;
    if (sym >= 'a' && sym <= 'z')
        return (shift != caps) ? upper(sym) : static_cast<uint16_t>(sym);
    if (isLatin1Letter(static_cast<uint32_t>(sym)))
        return (shift != caps) ? upper(sym) : static_cast<uint16_t>(sym);
    // This assumes a US layout for shifted symbols. Where the layout types something else, the
    // text event that follows corrects the character.
    if (sym >= 32 && sym < 127)
        return shift ? shiftedSymbol(sym) : static_cast<uint16_t>(sym);
    if (sym >= 0xA0 && sym <= 0xFF)
        return static_cast<uint16_t>(sym);
    // Keys such as arrows and function keys have SDL symbols far above the Latin-1 range and end
    // here with no character.
    return 0;
}

// Clockwise angle from up in hundredths of a degree. Centred falls under the default, and so do
// combinations a hat cannot point to, such as up with down, which can arise because each direction
// has its own latch.
uint32_t hatHundredths(Uint8 hat)
{
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return SYSINPUT_HAT_CENTRED;
    }
}

// SDL's -32768..32767 onto the symmetric full range, both ends exact.
int32_t scaleAxis(Sint16 v)
{
    // The negative side has one step more than the positive, so each side gets its own divisor:
    // -32768 gives exactly minus full and 32767 exactly full, while 0 stays 0. The product is
    // formed in 64 bits so that it cannot overflow before the division.
    if (v < 0)
        return static_cast<int32_t>(static_cast<int64_t>(v) * SYSINPUT_AXIS_FULL / 32768);
    return static_cast<int32_t>(static_cast<int64_t>(v) * SYSINPUT_AXIS_FULL / 32767);
}

// Copies bytes instead of storing through a cast pointer, so the caller's buffer needs no
// alignment. The value is in the machine's own byte order.
void putU32(uint8_t* state, uint32_t offset, uint32_t value) { std::memcpy(state + offset, &value, 4); }

// Gives the position in the mouse state block. SDL numbers middle before right, the block has
// right before middle. Other buttons give -1 and are ignored.
int mouseButtonIndex(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    default: return -1;
    }
}

} // namespace

namespace sysinput_detail {

// The control character of Enter, Escape, Backspace and Tab; 0 for other keys.
uint16_t controlCharacterOf(SDL_Keycode sym)
{
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_ESCAPE: return 27;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    default: return 0;
    }
}

// Runs for each event handed in by whoever pumps SDL's queue. It only records; nothing reaches the
// game until it reads.
void handleEvent(const SDL_Event& event)
{
    if (!g_input.open)
        return;
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const uint32_t code = sysinput_ScanCodeFromSdl(event.key.keysym.scancode);
        if (!code)
            break;
        if (event.type == SDL_KEYDOWN) {
            // The keyboard's own repeat is no new press.
            if (!event.key.repeat)
                g_input.keys[code].press();
            // Taken again on each repeat, so a modifier changed while the key is held shows in the
            // character.
            g_input.keyChars[code] = characterOf(event.key.keysym.sym, event.key.keysym.mod);
            g_input.lastKeyDown = code;
        } else {
            g_input.keys[code].release();
            // Once the key is up, a text event no longer belongs to it and must not overwrite its
            // character.
            if (g_input.lastKeyDown == code)
                g_input.lastKeyDown = 0;
        }
        break;
    }
    case SDL_TEXTINPUT: {
        // The text event carries what the layout really typed (dead keys,
        // AltGr): it refines the character of the key that produced it.
        uint8_t latin[8];
        const uint32_t n = sysinput_Utf8ToLatin1(event.text.text, latin, sizeof(latin));
        // Used only when the text comes down to a single Latin-1 character and the key is still
        // held. Longer text, or text outside Latin-1, leaves the guess made from the key symbol.
        if (n == 1 && g_input.lastKeyDown && g_input.keys[g_input.lastKeyDown].physical)
            g_input.keyChars[g_input.lastKeyDown] = latin[0];
        break;
    }
    case SDL_MOUSEMOTION: {
        // The frame is scaled to the window: the pointer follows the mouse
        // over the frame as drawn.
        const float scale = window_PresentScale();
        g_input.motionRestX += float(event.motion.xrel) / scale;
        g_input.motionRestY += float(event.motion.yrel) / scale;
        // The casts cut towards zero and the remainder is carried with its sign. At scale 2, a
        // motion of 3 adds 1.5: 1 is reported and 0.5 kept, so a second motion of 3 makes 2.0 and
        // reports 2. Without the remainder, slow movements in an enlarged window would be lost.
        const auto dx = int32_t(g_input.motionRestX), dy = int32_t(g_input.motionRestY);
        g_input.mouseX += dx;
        g_input.mouseY += dy;
        g_input.motionRestX -= float(dx);
        g_input.motionRestY -= float(dy);
        break;
    }
    case SDL_MOUSEWHEEL: {
        int32_t steps = event.wheel.y;
        // A flipped wheel reports its steps with the opposite sign; turning them back gives the
        // same direction on either setting.
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            steps = -steps;
        g_input.mouseWheel += steps * static_cast<int32_t>(SYSINPUT_WHEEL_STEP);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const int i = mouseButtonIndex(event.button.button);
        if (i >= 0) {
            if (event.type == SDL_MOUSEBUTTONDOWN)
                g_input.mouseButtons[i].press();
            else
                g_input.mouseButtons[i].release();
        }
        break;
    }
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: {
        Device* d = findJoystick(event.jbutton.which);
        // Buttons beyond the clamped count have no latch and no place in the state block.
        if (!d || event.jbutton.button >= d->buttons)
            break;
        Latch& l = d->buttonLatches[event.jbutton.button];
        if (event.jbutton.state == SDL_PRESSED)
            l.press();
        else
            l.release();
        break;
    }
    case SDL_JOYHATMOTION: {
        Device* d = findJoystick(event.jhat.which);
        if (!d || event.jhat.hat >= d->hats)
            break;
        // One hat event carries the whole new position. Going from up to up-right leaves up held,
        // since its press changes nothing, and adds one press for right.
        for (int k = 0; k < 4; ++k) {
            Latch& l = d->hatLatches[event.jhat.hat][k];
            if (event.jhat.value & kHatDirections[k])
                l.press();
            else
                l.release();
        }
        break;
    }
    case SDL_JOYDEVICEADDED: {
        // addJoystick can decline, so the list's size tells whether a device was really added.
        // Only then does the change counter move.
        const size_t before = g_input.devices.size();
        addJoystick(event.jdevice.which);
        if (g_input.devices.size() != before)
            ++g_input.changes;
        break;
    }
    // For removal SDL passes the instance id in which, whereas for adding it passes a device
    // index.
    case SDL_JOYDEVICEREMOVED: removeJoystick(event.jdevice.which); break;
    default: break;
    }
}

// Null for an unknown or unplugged device, and also for the keyboard and mouse, which have no
// joystick handle. The handle stays owned by the device list, so callers must not close it.
SDL_Joystick* joystickOf(uint32_t id)
{
    Device* d = findDevice(id);
    return d && d->present ? d->joystick : nullptr;
}

} // namespace sysinput_detail

// Returns 0 for codes out of range as well as for keys without an entry.
uint32_t sysinput_ScanCodeFromSdl(int sdlScancode)
{
    buildTables();
    if (sdlScancode <= 0 || sdlScancode >= SDL_NUM_SCANCODES)
        return 0;
    return keyTables.sdlToScan[sdlScancode];
}

int sysinput_SdlFromScanCode(uint32_t scanCode)
{
    buildTables();
    return scanCode < 256 ? keyTables.scanToSdl[scanCode] : SDL_SCANCODE_UNKNOWN;
}

// Returns the number of bytes written and adds no terminator. Characters above 0xFF are dropped
// without a substitute, so the count can be lower than the number of characters in the text.
uint32_t sysinput_Utf8ToLatin1(const char* text, uint8_t* out, uint32_t capacity)
{
    if (!text || !out)
        return 0;
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    uint32_t n = 0;
    while (*s && n < capacity) {
        uint32_t c = *s;
        int extra = 0;
        if (c < 0x80)
            extra = 0;
        else if ((c & 0xE0) == 0xC0) {
            // The lead byte's marker bits are masked off and each following byte adds six bits.
            // For the bytes C3 A9, c starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
            c &= 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            c &= 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            c &= 0x07;
            extra = 3;
        } else {
            ++s;
            continue;
        } // stray continuation or invalid lead byte
        ++s;
        bool valid = true;
        for (int i = 0; i < extra; ++i) {
            // The terminating zero also fails this test, so a sequence cut short at the end is
            // never read past. The byte that fails is not consumed; the outer loop takes it as the
            // start of a new character.
            if ((*s & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            c = (c << 6) | (*s & 0x3F);
            ++s;
        }
        if (!valid)
            continue;
        if (extra == 1 && c < 0x80)
            continue; // overlong form
        if (c <= 0xFF)
            out[n++] = static_cast<uint8_t>(c);
    }
    return n;
}

bool sysinput_Open()
{
    // Opening twice is harmless, but opens are not counted: a single sysinput_Close ends the
    // service.
    if (g_input.open)
        return true;
    buildTables();
    // Devices are read in the background too, as the game always did; the
    // window's pump decides what happens while the game is inactive.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK) != 0)
        return false;
    SDL_InitSubSystem(SDL_INIT_HAPTIC); // force feedback is optional
    // Reset only after SDL has started, so a failed open leaves the service closed. A failure
    // ordered by sysinput_FailOpenOfDevice before this point is forgotten.
    g_input = InputState{};
    g_input.open = true;
    Device keyboard;
    keyboard.info.type = SYSINPUT_DEVICE_KEYBOARD;
    keyboard.info.id = KEYBOARD_ID;
    copyName(keyboard.info.name, "Keyboard");
    g_input.devices.push_back(keyboard);
    Device mouse;
    mouse.info.type = SYSINPUT_DEVICE_MOUSE;
    mouse.info.id = MOUSE_ID;
    copyName(mouse.info.name, "Mouse");
    g_input.devices.push_back(mouse);
    // Set to whatever value, the variable adds a pad with two axes, four buttons and one hat. It
    // must be attached before the loop below, which then lists it like a real joystick.
    if (std::getenv(kVirtualPadVariable))
        sysinput_AttachVirtualPad(2, 4, 1);
    for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i)
        addJoystick(i);
    return true;
}

// Only makes the device known to SDL. If the service is already open, the pad enters the device
// list when SDL's added event reaches handleEvent.
bool sysinput_AttachVirtualPad(uint32_t axes, uint32_t buttons, uint32_t hats)
{
#if SDL_VERSION_ATLEAST(2, 0, 14)
    if (!SDL_WasInit(SDL_INIT_JOYSTICK))
        return false;
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, int(axes), int(buttons), int(hats));
    if (index < 0)
        return false;
    virtualPads.push_back(SDL_JoystickGetDeviceInstanceID(index));
    return true;
#else
    (void)axes;
    (void)buttons;
    (void)hats;
    return 0;
#endif
}

namespace {
// Runs set on the n-th virtual pad made here: 1 when SDL took the change.
template <class Set> uint32_t onVirtualPad(uint32_t pad, Set set)
{
#if SDL_VERSION_ATLEAST(2, 0, 14)
    // SDL finds a joystick by instance id only while it is open, so a pad takes changes only after
    // addJoystick has opened it. Until then, and for a pad number out of range, the answer is 0.
    // SDL applies accepted values at its next joystick update.
    SDL_Joystick* j = pad < virtualPads.size() ? SDL_JoystickFromInstanceID(virtualPads[pad]) : nullptr;
    return j && set(j) == 0 ? 1 : 0;
#else
    (void)pad;
    (void)set;
    return 0;
#endif
}
} // namespace

uint32_t sysinput_SetVirtualPadAxis(uint32_t pad, uint32_t axis, int32_t value)
{
    // Clamped before narrowing: 40000 cast straight to 16 bits would become -25536 and push the
    // axis the other way.
    const auto v = Sint16(std::clamp<int32_t>(value, -32768, 32767));
    return onVirtualPad(pad, [&](SDL_Joystick* j) { return SDL_JoystickSetVirtualAxis(j, int(axis), v); });
}

uint32_t sysinput_SetVirtualPadButton(uint32_t pad, uint32_t button, uint32_t down)
{
    return onVirtualPad(pad, [&](SDL_Joystick* j) {
        return SDL_JoystickSetVirtualButton(j, int(button), down ? SDL_PRESSED : SDL_RELEASED);
    });
}

uint32_t sysinput_SetVirtualPadHat(uint32_t pad, uint32_t hat, uint32_t bits)
{
    return onVirtualPad(pad, [&](SDL_Joystick* j) { return SDL_JoystickSetVirtualHat(j, int(hat), Uint8(bits)); });
}

void sysinput_DetachVirtualPads()
{
#if SDL_VERSION_ATLEAST(2, 0, 14)
    for (SDL_JoystickID id : virtualPads)
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) {
                // Detaching shifts the device indices, so the search stops here and starts from 0
                // for the next pad.
                SDL_JoystickDetachVirtual(i);
                break;
            }
#endif
    virtualPads.clear();
}

void sysinput_Close()
{
    if (!g_input.open)
        return;
    // Handles are closed before the reset, which would lose the pointers, and before the virtual
    // pads are detached and the subsystems shut down.
    for (Device& d : g_input.devices)
        if (d.joystick)
            SDL_JoystickClose(d.joystick);
    g_input = InputState{};
    sysinput_DetachVirtualPads();
    // Open tolerates a failed haptic start, so that subsystem is ended only if it is running. SDL
    // counts its subsystem starts, and each quit here balances one made on open.
    if (SDL_WasInit(SDL_INIT_HAPTIC))
        SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
}

bool sysinput_IsOpen() { return g_input.open; }

// Unplugged devices stay in the list (their ids keep reading as let go) but
// are no longer offered.
uint32_t sysinput_DeviceCount()
{
    uint32_t n = 0;
    for (const Device& d : g_input.devices)
        n += d.present ? 1 : 0;
    return n;
}

// The index counts present devices only, so unplugging one moves the later ones down. Callers
// should hold on to the id, not the index.
bool sysinput_GetDevice(uint32_t index, SysInputDeviceInfo* info)
{
    if (!info)
        return false;
    for (const Device& d : g_input.devices) {
        if (!d.present)
            continue;
        if (index-- == 0) {
            *info = d.info;
            return true;
        }
    }
    return false;
}

uint32_t sysinput_DeviceListChanges() { return g_input.changes; }

void sysinput_FailOpenOfDevice(uint32_t id) { g_input.failOpenId = id; }

// Opens nothing in SDL, as joysticks are opened when they are added; it only answers whether the
// device can be used. An ordered failure is cleared as it is given, so the next try succeeds.
bool sysinput_OpenDevice(uint32_t id)
{
    Device* d = findDevice(id);
    if (!d || !d->present)
        return false;
    if (g_input.failOpenId && g_input.failOpenId == id) {
        g_input.failOpenId = 0;
        return false;
    }
    return true;
}

// Releases nothing: the handle stays open until the device is unplugged or the service closes.
// Unplugged devices still answer true.
bool sysinput_CloseDevice(uint32_t id) { return findDevice(id) != nullptr; }

// Reports each control with its offset in the block that sysinput_ReadState fills, so both
// functions must keep the same layout. A callback that returns false ends the listing, and the
// function then returns false too.
bool sysinput_EnumObjects(uint32_t id, SysInputObjectFn callback, void* context)
{
    Device* d = findDevice(id);
    if (!d || !callback)
        return false;
    // One object is reused for all the calls, so a callback must copy what it wants to keep.
    SysInputObject o{};
    auto emit = [&](uint32_t kind, uint32_t instance, uint32_t offset, const char* name) {
        o.kind = kind;
        o.instance = instance;
        o.offset = offset;
        copyName(o.name, name);
        return callback(context, &o);
    };
    char name[SYSINPUT_NAME_SIZE];
    switch (d->info.type) {
    case SYSINPUT_DEVICE_KEYBOARD:
        for (const KeyEntry& k : kKeys)
            if (!emit(SYSINPUT_PUSH_BUTTON, k.code, k.code, k.name))
                return false;
        return true;
    case SYSINPUT_DEVICE_MOUSE:
        if (!emit(SYSINPUT_RELATIVE_AXIS, 0, 0, "X-axis"))
            return false;
        if (!emit(SYSINPUT_RELATIVE_AXIS, 1, 4, "Y-axis"))
            return false;
        if (!emit(SYSINPUT_RELATIVE_AXIS, 2, 8, "Wheel"))
            return false;
        for (uint32_t i = 0; i < SYSINPUT_MOUSE_BUTTONS; ++i) {
            std::snprintf(name, sizeof(name), "Button %u", i);
            if (!emit(SYSINPUT_PUSH_BUTTON, i, SYSINPUT_MOUSE_BUTTON_OFFSET + i, name))
                return false;
        }
        return true;
    default:
        for (uint32_t i = 0; i < d->axes; ++i)
            if (!emit(SYSINPUT_ABSOLUTE_AXIS, i, i * 4, kJoystickAxisNames[i]))
                return false;
        for (uint32_t i = 0; i < d->buttons; ++i) {
            std::snprintf(name, sizeof(name), "Button %u", i);
            if (!emit(SYSINPUT_PUSH_BUTTON, i, SYSINPUT_JOYSTICK_BUTTON_OFFSET + i, name))
                return false;
        }
        for (uint32_t i = 0; i < d->hats; ++i) {
            std::snprintf(name, sizeof(name), "Hat Switch %u", i);
            if (!emit(SYSINPUT_HAT, i, SYSINPUT_JOYSTICK_HAT_OFFSET + i * 4, name))
                return false;
        }
        return true;
    }
}

// Goes through SDL's queue, so the press takes the same way as a real one and shows in a read only
// after the queue has been pumped. False when SDL's event system is down or the event is not
// accepted.
bool sysinput_PostMouseButton(uint32_t button, uint32_t down)
{
    static const Uint8 kButtons[SYSINPUT_MOUSE_BUTTONS] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE,
                                                           SDL_BUTTON_X1};
    if (button >= SYSINPUT_MOUSE_BUTTONS || !SDL_WasInit(SDL_INIT_EVENTS))
        return false;
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = kButtons[button];
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    if (SDL_Window* w = window_SdlWindow())
        e.button.windowID = SDL_GetWindowID(w);
    return SDL_PushEvent(&e) == 1;
}

bool sysinput_PostMouseMotion(int32_t dx, int32_t dy)
{
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return false;
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    // In window units like real motion, so handleEvent divides it by the present scale before it
    // counts.
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    if (SDL_Window* w = window_SdlWindow())
        e.motion.windowID = SDL_GetWindowID(w);
    return SDL_PushEvent(&e) == 1;
}

// Fills the block for the device's type and fails without touching it if size is too small. Each
// call moves the latches one step and takes the mouse motion, so two readers of the same device
// would share the presses between them.
bool sysinput_ReadState(uint32_t id, void* state, uint32_t size)
{
    Device* d = findDevice(id);
    if (!d || !state)
        return false;
    auto* out = static_cast<uint8_t*>(state);
    switch (d->info.type) {
    case SYSINPUT_DEVICE_KEYBOARD:
        if (size < SYSINPUT_KEYBOARD_STATE_SIZE)
            return false;
        for (uint32_t i = 0; i < SYSINPUT_KEYBOARD_STATE_SIZE; ++i)
            out[i] = g_input.keys[i].read() ? 0x80 : 0;
        return true;
    case SYSINPUT_DEVICE_MOUSE:
        if (size < SYSINPUT_MOUSE_STATE_SIZE)
            return false;
        putU32(out, 0, static_cast<uint32_t>(g_input.mouseX));
        putU32(out, 4, static_cast<uint32_t>(g_input.mouseY));
        putU32(out, 8, static_cast<uint32_t>(g_input.mouseWheel));
        for (uint32_t i = 0; i < SYSINPUT_MOUSE_BUTTONS; ++i)
            out[SYSINPUT_MOUSE_BUTTON_OFFSET + i] = g_input.mouseButtons[i].read() ? 0x80 : 0;
        // Motion is relative to the last read, so it starts again from zero. The fractions in
        // motionRestX and motionRestY are kept for the next motion.
        g_input.mouseX = g_input.mouseY = g_input.mouseWheel = 0;
        return true;
    default:
        if (size < SYSINPUT_JOYSTICK_STATE_SIZE)
            return false;
        std::memset(out, 0, SYSINPUT_JOYSTICK_STATE_SIZE);
        // Hats the device lacks must read as centred, since the zero left by the memset would mean
        // up.
        for (uint32_t i = 0; i < SYSINPUT_JOYSTICK_HATS; ++i)
            putU32(out, SYSINPUT_JOYSTICK_HAT_OFFSET + i * 4, SYSINPUT_HAT_CENTRED);
        // An unplugged device reads as let go, so nothing stays held.
        if (!d->present || !d->joystick)
            return true;
        // Brings the axis values up to date. Buttons and hats do not gain from this directly, as
        // their latches move only when handleEvent gets the events.
        SDL_JoystickUpdate();
        for (uint32_t i = 0; i < d->axes; ++i)
            putU32(out, i * 4, static_cast<uint32_t>(scaleAxis(SDL_JoystickGetAxis(d->joystick, static_cast<int>(i)))));
        // Buttons and hats from their events, so that a tap between two
        // reads is read too.
        for (uint32_t i = 0; i < d->hats; ++i) {
            Uint8 hat = SDL_HAT_CENTERED;
            for (int k = 0; k < 4; ++k)
                if (d->hatLatches[i][k].read())
                    hat |= kHatDirections[k];
            putU32(out, SYSINPUT_JOYSTICK_HAT_OFFSET + i * 4, hatHundredths(hat));
        }
        for (uint32_t i = 0; i < d->buttons; ++i)
            out[SYSINPUT_JOYSTICK_BUTTON_OFFSET + i] = d->buttonLatches[i].read() ? 0x80 : 0;
        return true;
    }
}

uint16_t sysinput_KeyCharacter(uint32_t scanCode)
{
    // Reported counts as well as physical, so a key tapped and released before the read still has
    // its character while the game sees it as down.
    if (scanCode >= 256 || !(g_input.keys[scanCode].physical || g_input.keys[scanCode].reported))
        return 0;
    return g_input.keyChars[scanCode];
}

// Takes the label from the current keyboard layout, with letters as capitals. Gives 0 for keys
// without a printable or control character, such as arrows and function keys.
uint16_t sysinput_KeyLabel(uint32_t scanCode)
{
    const int sdl = sysinput_SdlFromScanCode(scanCode);
    if (sdl == SDL_SCANCODE_UNKNOWN)
        return 0;
    const SDL_Keycode sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sdl));
    if (const uint16_t control = sysinput_detail::controlCharacterOf(sym))
        return control;
    if (sym >= 32 && sym < 127)
        return upper(static_cast<uint32_t>(sym));
    if (sym >= 0xA0 && sym <= 0xFF)
        return upper(static_cast<uint32_t>(sym));
    return 0;
}

} // namespace platform
