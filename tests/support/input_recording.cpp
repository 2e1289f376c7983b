/*
 * Builds input recordings as bytes: each frame is a 20-byte header (time, step, entry count)
 * followed by 16-byte entries for the controls it reports. The InputScript methods write their
 * frames into a local ByteWriter and append them to m_bytes, advancing m_frame so that times run
 * on across calls. m_x and m_y hold where the script believes the pointer is, which moveTo needs
 * to work out its relative moves. The functions below the class chain these calls into menu and
 * race sequences. A script sees nothing of the game, so idle frames are how it waits for a screen.
 */
#include "support/input_recording.h"

#include "app/main_function.h"
#include "foundation/byte_io.h"
#include "frontend/ingame_sample.h"
#include "frontend/main_menu_sample.h"
#include "shell/control_table.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <gtest/gtest.h>

namespace {

enum : uint32_t { KEY_LEFT_ALT = 56, KEY_F4 = 62 };

struct KeyEntry {
    uint32_t handle;
    uint16_t character;
    uint8_t flags;
};

// The value follows CONTROL_DOWN in the flags, so an entry with flags 0 is the key let go. The
// float is for axes and stays 0 here.
void writeKey(ByteWriter& w, const KeyEntry& key)
{
    w.u32le(key.handle);
    w.u32le((key.flags & CONTROL_DOWN) ? uint32_t(INPUT_FULL) : 0u);
    w.f32le(0.0f);
    w.u16le(key.character);
    w.u8(key.flags);
    w.u8(CONTROL_PUSH_BUTTON);
}

// The time comes from the frame number, not from a running sum, so rounding does not build up:
// frame 250 is at 2.5. An empty list still writes the header, with a count of 0.
void writeFrame(ByteWriter& w, int frame, std::initializer_list<KeyEntry> keys)
{
    w.f64le(0.01 * frame);
    w.f64le(0.01);
    w.u32le(uint32_t(keys.size()));
    for (const KeyEntry& key : keys)
        writeKey(w, key);
}

// The first frame of a press carries all three bits; a held key drops CONTROL_WENT_DOWN, and a
// release has none.
const uint8_t kWentDown = CONTROL_DOWN | CONTROL_WAS_DOWN | CONTROL_WENT_DOWN;

std::vector<unsigned char> bytesOf(const ByteWriter& w)
{
    return std::vector<unsigned char>(w.data(), w.data() + w.size());
}

} // namespace

std::vector<unsigned char> escapeRecording(int frames)
{
    ByteWriter w;
    // Stops one short to leave the last frame for the key: 4 frames are three empty ones and
    // Escape at 0.03.
    for (int frame = 0; frame + 1 < frames; ++frame)
        writeFrame(w, frame, {});
    writeFrame(w, frames - 1, {{GMAIN_KEY_ESCAPE, 27, kWentDown}});
    return bytesOf(w);
}

std::vector<unsigned char> quitRecording(int frames)
{
    ByteWriter w;
    for (int frame = 0; frame + 2 < frames; ++frame)
        writeFrame(w, frame, {});
    writeFrame(w, frames - 2, {{KEY_LEFT_ALT, 0, kWentDown}});
    // Alt is listed again without CONTROL_WENT_DOWN, so it is held, not pressed anew, as F4 goes
    // down.
    writeFrame(w, frames - 1, {{KEY_LEFT_ALT, 0, CONTROL_DOWN | CONTROL_WAS_DOWN}, {KEY_F4, 0, kWentDown}});
    return bytesOf(w);
}

namespace {

enum : uint32_t {
    MOUSE_X = 0x10000000,
    MOUSE_Y = 0x10000001,
    MOUSE_X_NEGATIVE = 0x10000100,
    MOUSE_Y_NEGATIVE = 0x10000101,
    MOUSE_STEP = 40, // counts a frame
};

struct AxisEntry {
    uint32_t handle;
    uint32_t counts;
};

void writeAxis(ByteWriter& w, const AxisEntry& axis)
{
    w.u32le(axis.handle);
    // The count sits in the top byte, so it must stay below 256; 40 gives 0x28000000 before the
    // analog bit is added. A resting axis has the analog bit alone.
    w.u32le(axis.counts ? (axis.counts << 24) | INPUT_ANALOG_BIT : INPUT_ANALOG_BIT);
    w.f32le(float(axis.counts));
    w.u16le(0);
    w.u8((axis.handle & INPUT_NEGATIVE_HALF) ? CONTROL_NEGATIVE_HALF : 0);
    w.u8(CONTROL_RELATIVE_AXIS);
}

void axisFrame(ByteWriter& w, int frame, std::initializer_list<AxisEntry> axes)
{
    w.f64le(0.01 * frame);
    w.f64le(0.01);
    w.u32le(uint32_t(axes.size()));
    for (const AxisEntry& axis : axes)
        writeAxis(w, axis);
}

void append(std::vector<unsigned char>& to, const ByteWriter& w) { to.insert(to.end(), w.data(), w.data() + w.size()); }

} // namespace

InputScript& InputScript::idle(int frames)
{
    ByteWriter w;
    for (int i = 0; i < frames; ++i)
        writeFrame(w, m_frame++, {});
    append(m_bytes, w);
    return *this;
}

// Both directions move together until each is used up: (100, -30) gives 40/-30, 40/0, 20/0 and a
// frame of rest. A move of (0, 0) still writes the rest frame. The tracked position is not clamped
// to the display.
InputScript& InputScript::movePointer(int dx, int dy)
{
    m_x += dx;
    m_y += dy;
    ByteWriter w;
    while (dx != 0 || dy != 0) {
        // MOUSE_STEP is unsigned, so it is cast before the minus; negated first, it would wrap to
        // a huge number.
        const int sx = dx > 0 ? std::min(dx, int(MOUSE_STEP)) : std::max(dx, -int(MOUSE_STEP));
        const int sy = dy > 0 ? std::min(dy, int(MOUSE_STEP)) : std::max(dy, -int(MOUSE_STEP));
        // Each half of an axis has its own handle and takes a magnitude: 40 to the left is 40 on
        // MOUSE_X_NEGATIVE and 0 on MOUSE_X.
        axisFrame(w, m_frame++,
                  {{MOUSE_X, uint32_t(sx > 0 ? sx : 0)},
                   {MOUSE_X_NEGATIVE, uint32_t(sx < 0 ? -sx : 0)},
                   {MOUSE_Y, uint32_t(sy > 0 ? sy : 0)},
                   {MOUSE_Y_NEGATIVE, uint32_t(sy < 0 ? -sy : 0)}});
        dx -= sx;
        dy -= sy;
    }
    axisFrame(w, m_frame++, {{MOUSE_X, 0}, {MOUSE_X_NEGATIVE, 0}, {MOUSE_Y, 0}, {MOUSE_Y_NEGATIVE, 0}});
    append(m_bytes, w);
    return *this;
}

InputScript& InputScript::press(unsigned key)
{
    ByteWriter w;
    writeFrame(w, m_frame++, {{key, 0, kWentDown}});
    writeFrame(w, m_frame++, {{key, 0, 0}});
    append(m_bytes, w);
    return *this;
}

// With frames = 3 this writes one frame going down, two held and one up. Below 1 the key still
// goes down for one frame.
InputScript& InputScript::hold(unsigned key, int frames)
{
    ByteWriter w;
    writeFrame(w, m_frame++, {{key, 0, kWentDown}});
    for (int i = 1; i < frames; ++i)
        writeFrame(w, m_frame++, {{key, 0, CONTROL_DOWN | CONTROL_WAS_DOWN}});
    writeFrame(w, m_frame++, {{key, 0, 0}});
    append(m_bytes, w);
    return *this;
}

InputScript& InputScript::hold(std::initializer_list<unsigned> keys, int frames)
{
    ByteWriter w;
    // Written out here because writeFrame takes a braced list of entries, while the number of keys
    // is known only at run time.
    const auto frame = [&](uint8_t flags) {
        w.f64le(0.01 * m_frame++);
        w.f64le(0.01);
        w.u32le(uint32_t(keys.size()));
        for (unsigned key : keys)
            writeKey(w, {key, 0, flags});
    };
    frame(kWentDown);
    for (int i = 1; i < frames; ++i)
        frame(CONTROL_DOWN | CONTROL_WAS_DOWN);
    frame(0);
    append(m_bytes, w);
    return *this;
}

InputScript& InputScript::tap(unsigned handle)
{
    const unsigned sub = handle & (INPUT_MAP_SIZE - 1);
    const bool joystick = (handle >> 28) == INPUT_CLASS_JOYSTICK;
    const bool hat = joystick && sub >= INPUT_FIRST_HAT_DIRECTION;
    // The !hat keeps a hat direction numbered past INPUT_NEGATIVE_HALF from being taken for an
    // axis. Whatever is neither hat nor axis goes out as a push button.
    const bool axis = joystick && (sub < INPUT_FIRST_HAT || (sub >= INPUT_NEGATIVE_HALF && !hat));
    const uint8_t kind = hat ? CONTROL_HAT : axis ? CONTROL_ABSOLUTE_AXIS : CONTROL_PUSH_BUTTON;
    const uint8_t half = axis && sub >= INPUT_NEGATIVE_HALF ? CONTROL_NEGATIVE_HALF : 0;
    auto entry = [&](ByteWriter& w, bool down) {
        w.u32le(handle);
        const uint32_t full = down ? uint32_t(INPUT_FULL) : 0u;
        w.u32le(axis ? full | uint32_t(INPUT_ANALOG_BIT) : full);
        w.f32le(axis && down ? float(INPUT_FULL) : 0.0f);
        w.u16le(0);
        // The half flag stays on in the release, so both frames name the same half.
        w.u8(uint8_t((down ? kWentDown : 0) | half));
        w.u8(kind);
    };
    ByteWriter w;
    for (bool down : {true, false}) {
        w.f64le(0.01 * m_frame);
        w.f64le(0.01);
        w.u32le(1);
        entry(w, down);
        ++m_frame;
    }
    append(m_bytes, w);
    return *this;
}

// Upper case uses the lower-case key but carries the character as given, with no Shift entry: 'E'
// is key 16 + 2 = 18 with 'E'. A character without a key fails the test and goes out on the space
// bar's key. Null text adds nothing.
InputScript& InputScript::type(const char* text)
{
    static const char kRows[][11] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const unsigned kFirstCode[] = {2, 16, 30, 44};
    auto keyOf = [](char c) -> unsigned {
        if (c == '\b')
            return 14;
        if (c == ' ')
            return 57;
        const char lower = char(std::tolower(static_cast<unsigned char>(c)));
        for (size_t row = 0; row < std::size(kRows); ++row)
            if (const char* at = std::strchr(kRows[row], lower); at && lower)
                return kFirstCode[row] + unsigned(at - kRows[row]);
        ADD_FAILURE() << "no key types '" << c << "'";
        return 57;
    };
    ByteWriter w;
    for (const char* c = text; c && *c; ++c) {
        const unsigned key = keyOf(*c);
        const auto character = static_cast<uint16_t>(static_cast<unsigned char>(*c));
        writeFrame(w, m_frame++, {{key, character, kWentDown}});
        writeFrame(w, m_frame++, {{key, 0, 0}});
    }
    append(m_bytes, w);
    return *this;
}

// No release is written for either key, so this belongs at the end of a script.
InputScript& InputScript::quit()
{
    ByteWriter w;
    writeFrame(w, m_frame++, {{KEY_LEFT_ALT, 0, kWentDown}});
    writeFrame(w, m_frame++, {{KEY_LEFT_ALT, 0, CONTROL_DOWN | CONTROL_WAS_DOWN}, {KEY_F4, 0, kWentDown}});
    append(m_bytes, w);
    return *this;
}

InputScript& InputScript::pressAt(float x, float y) { return moveTo(x, y).idle(2).press(SCRIPT_KEY_ENTER); }

// The target is cut to whole pixels before the tracked position is taken off, so rounding does not
// add up over many moves. On a 1280-wide display x = 100 is pixel 200, which is -440 from the
// centre.
InputScript& InputScript::moveTo(float x, float y)
{
    return movePointer(int(x * m_scaleX) - m_x, int(y * m_scaleY) - m_y);
}

InputScript& InputScript::moveHome()
{
    // Goes further than the 640 x 480 units of the display, so the corner is reached even if the
    // real pointer is not where the script believes.
    movePointer(-m_x - int(700.0f * m_scaleX), -m_y - int(500.0f * m_scaleY));
    // movePointer has left the tracked position beyond the corner; the real pointer stopped at the
    // edge, so it is set to 0 here.
    m_x = m_y = 0;
    return *this;
}

// The check does not end the test: a failure is recorded and the script is still extended and
// returned.
InputScript& pressFunction(InputScript& script, unsigned function)
{
    float x = 0.0f, y = 0.0f;
    EXPECT_TRUE(fe_SampleMainButtonCentre(function, &x, &y)) << function;
    return script.pressAt(x, y);
}

InputScript& pressIngame(InputScript& script, const char* name)
{
    float x = 0.0f, y = 0.0f;
    EXPECT_TRUE(fe_SampleIngameButton(name, &x, &y)) << name;
    return script.pressAt(x, y);
}

// Each round waits before its Escape, so the race has `polls` frames to run first. With rounds at
// 0 the script is unchanged.
InputScript& raceToFlag(InputScript& script, int rounds, int polls, int after)
{
    for (int round = 0; round < rounds; ++round) {
        script.idle(polls).press(SCRIPT_KEY_ESCAPE).idle(3);
        pressIngame(script, "ContinueRace").idle(after);
    }
    return script;
}

InputScript& proceedEarly(InputScript& script, int after)
{
    // The question stands in the middle of the screen, as the main menu's.
    float yesX = 0.0f, yesY = 0.0f;
    fe_SampleQuitAnswerCentre(true, &yesX, &yesY);
    pressIngame(script, "Proceed").idle(5).pressAt(yesX, yesY).idle(after);
    return pressIngame(script, "Proceed").idle(after);
}

// Both places are looked up before the first press; the 20 idle frames between give the question
// time to appear.
InputScript& quitYes(InputScript& script)
{
    float quitX = 0.0f, quitY = 0.0f, yesX = 0.0f, yesY = 0.0f;
    fe_SampleMainQuitCentre(&quitX, &quitY);
    fe_SampleQuitAnswerCentre(true, &yesX, &yesY);
    return script.pressAt(quitX, quitY).idle(20).pressAt(yesX, yesY).idle(60);
}

// Starts from the corner because earlier keys may have moved the pointer away from the tracked
// position. The factor 8 is the ninth row, counted from 0, and the pointer rests on it before Left
// is pressed.
InputScript& damageOneDown(InputScript& script)
{
    constexpr float kDamageSliderX = 532.0f + 46.0f; // the race page's sliders, their middle
    return script.moveHome()
        .moveTo(kDamageSliderX,
                kMenuFrameTop + FE_SAMPLE_PAGE_CONTENT_TOP + FE_SAMPLE_RACE_FIRST_ROW + FE_SAMPLE_RACE_PITCH * 8.0f + 10.0f)
        .idle(2)
        .press(SCRIPT_KEY_LEFT)
        .idle(2);
}

// There is a single round, so `polls` must be long enough for the whole race to reach its flag.
InputScript& sessionToFlag(InputScript& script, unsigned function, const char* session, int polls, int after)
{
    script.idle(5);
    pressFunction(script, function).idle(20);
    pressIngame(script, session);
    raceToFlag(script, 1, polls, after);
    proceedEarly(script, after);
    return quitYes(script);
}

// Function 0 is the time-attack button. The script ends with Enter let go and does not quit.
InputScript timeAttackScript()
{
    enum : int { MENU_LOAD_FRAMES = 5 };
    float x = 0.0f, y = 0.0f;
    fe_SampleMainButtonCentre(0, &x, &y);
    InputScript script;
    script.idle(MENU_LOAD_FRAMES).pressAt(x, y);
    return script;
}
