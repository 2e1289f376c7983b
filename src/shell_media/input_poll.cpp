#include "shell_media/input_poll.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/timers.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "shell_media/input_devices.h"
#include "shell/input_rings.h"
#include "shell_media/main_window.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

const char input_RecordingFileName[] = "Brimwold.Input";

namespace {

// Keyboard handles (first keyboard) the player uses during playback and editing.
enum : uint32_t {
    KEY_ESCAPE = 1,
    KEY_NUMPAD_MINUS = 74,
    KEY_NUMPAD_PLUS = 78,
    KEY_NUMPAD_ENTER = 156,
    KEY_HOME = 199,
    KEY_LEFT = 203,
    KEY_RIGHT = 205,
    KEY_END = 207,
    KEY_DELETE = 211,
};

enum : uint32_t { DELAY_STEP_MS = 5, WAIT_STEP_MS = 10 };

// One control's recorded state: the 16 bytes of a recording entry.
struct ControlState {
    uint32_t handle;
    uint32_t raw;
    uint32_t valueBits;
    uint32_t word; // character | flags << 16 | kind << 24
};

struct Poll {
    uint32_t mode = INPUT_MODE_LIVE;
    Timer frameTimer{};
    double frameTime = 0.0;
    double frameInterval = 0.00001;
    double frameCount = 0.0;
    double elapsed = 0.0;
    ControlState previous[INPUT_RECORD_CONTROLS];
    uint32_t truncate = 1;
    std::string file = input_RecordingFileName;
    std::vector<uint8_t> playback;
    bool playbackLoaded = false;
    size_t playbackPos = 0;
    bool recordAfterPlayback = false;
    uint32_t delayMs = 0;
    uint32_t paused = 0;
    uint32_t singleStep = 0;
    bool pollMovesClock = true;
    void (*hand)() = nullptr;
};

Poll g_inputPoll;

ControlState stateOf(const InputControl* c)
{
    ControlState s;
    s.handle = c->handle;
    s.raw = c->raw;
    std::memcpy(&s.valueBits, &c->value, 4);
    s.word = c->character | static_cast<uint32_t>(c->flags) << 16 | static_cast<uint32_t>(c->kind) << 24;
    return s;
}

void applyState(InputControl* c, const ControlState& s)
{
    c->raw = s.raw;
    std::memcpy(&c->value, &s.valueBits, 4);
    c->character = static_cast<uint16_t>(s.word & 0xFFFF);
    c->flags = static_cast<uint8_t>(s.word >> 16);
    c->kind = static_cast<uint8_t>(s.word >> 24);
}

bool sameState(const ControlState& a, const ControlState& b)
{
    return a.raw == b.raw && a.valueBits == b.valueBits && a.word == b.word;
}

struct RecordContext {
    uint32_t index;
    ByteWriter* entries;
    uint32_t count;
};

bool recordControl(void* context, InputControl* control)
{
    auto* ctx = static_cast<RecordContext*>(context);
    const uint32_t index = ctx->index++;
    if (index >= INPUT_RECORD_CONTROLS)
        return true;
    const ControlState now = stateOf(control);
    if (sameState(now, g_inputPoll.previous[index]))
        return true;
    g_inputPoll.previous[index] = now;
    ByteWriter& w = *ctx->entries;
    w.u32le(control->handle);
    w.u32le(control->raw);
    w.f32le(control->value);
    w.u16le(control->character);
    w.u8(control->flags);
    w.u8(control->kind);
    ++ctx->count;
    return true;
}

void recordFrame()
{
    ByteWriter entries;
    RecordContext ctx{0, &entries, 0};
    di_ForEachControl(recordControl, &ctx);
    ByteWriter frame;
    frame.f64le(g_inputPoll.frameTime);
    frame.f64le(g_inputPoll.frameInterval);
    frame.u32le(ctx.count);
    frame.bytes(entries.data(), entries.size());
    FILE* f = files::openStream(g_inputPoll.file.c_str(), g_inputPoll.truncate ? "wb" : "ab");
    if (!f)
        return;
    const bool complete = std::fwrite(frame.data(), 1, frame.size(), f) == frame.size();
    if (std::fclose(f) == 0 && complete)
        g_inputPoll.truncate = 0;
}

// Reads the devices until the key is let go (or the window goes).
void waitForRelease(uint32_t key)
{
    while (hdl_GetFlag0(key)) {
        if (!windows_PumpMessages())
            return;
        platform::clock_SleepReal(WAIT_STEP_MS); // a person lets go
        di_ReadDevices();
    }
}

bool loadPlayback()
{
    FILE* f = files::openStream(g_inputPoll.file.c_str(), "rb");
    if (!f) {
        // Only a regular file is opened: a pipe or device would wait for ever.
        LOG_ERROR("Couldn't open recording (no readable file): ", g_inputPoll.file.c_str());
        return false;
    }
    // Read with a bound: a device or a huge file would take all memory.
    std::vector<uint8_t> data;
    uint8_t chunk[4096];
    size_t n;
    while (data.size() <= INPUT_PLAYBACK_MAX_SIZE && (n = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
        data.insert(data.end(), chunk, chunk + n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        LOG_ERROR("Couldn't read recording: ", g_inputPoll.file.c_str());
        return false;
    }
    if (data.size() > INPUT_PLAYBACK_MAX_SIZE) {
        LOG_ERROR("Recording larger than 64 MB: ", g_inputPoll.file.c_str());
        return false;
    }
    g_inputPoll.playback = std::move(data);
    g_inputPoll.playbackLoaded = true;
    g_inputPoll.playbackPos = 0;
    return true;
}

// The playback keys: Escape ends playback, numpad Enter pauses, numpad plus
// steps one frame while paused, numpad minus and plus slow down and speed up.
bool playbackKeys()
{
    di_ReadDevices();
    if (hdl_GetFlag0(KEY_ESCAPE)) {
        waitForRelease(KEY_ESCAPE);
        return false;
    }
    if (hdl_GetFlag0(KEY_NUMPAD_ENTER)) {
        waitForRelease(KEY_NUMPAD_ENTER);
        g_inputPoll.paused ^= 1;
    }
    if (!g_inputPoll.paused) {
        if (hdl_GetFlag0(KEY_NUMPAD_MINUS))
            g_inputPoll.delayMs += DELAY_STEP_MS;
        if (hdl_GetFlag0(KEY_NUMPAD_PLUS) && g_inputPoll.delayMs > 0)
            g_inputPoll.delayMs = g_inputPoll.delayMs > DELAY_STEP_MS ? g_inputPoll.delayMs - DELAY_STEP_MS : 0;
        return true;
    }
    while (!hdl_GetFlag0(KEY_NUMPAD_ENTER)) {
        if (hdl_GetFlag0(KEY_NUMPAD_PLUS)) {
            waitForRelease(KEY_NUMPAD_PLUS);
            g_inputPoll.singleStep = 1;
            break;
        }
        if (!windows_PumpMessages())
            return false;
        platform::clock_SleepReal(WAIT_STEP_MS); // a person lets go
        di_ReadDevices();
    }
    g_inputPoll.paused = 0;
    waitForRelease(KEY_NUMPAD_ENTER);
    return true;
}

struct IndexContext {
    uint32_t index;
};

bool playFrame()
{
    g_inputPoll.mode = INPUT_MODE_LIVE; // a failing frame leaves the poll live
    if (g_inputPoll.singleStep) {
        g_inputPoll.singleStep = 0;
        g_inputPoll.paused = 1;
    }
    IndexContext save{0};
    di_ForEachControl(input_ControlSaveCallback, &save);
    const bool goOn = playbackKeys();
    IndexContext restore{0};
    di_ForEachControl(input_ControlRestoreCallback, &restore);
    if (!goOn)
        return false;
    if (!g_inputPoll.playbackLoaded && !loadPlayback())
        return false;
    if (!input_ApplyFrame(g_inputPoll.playback.data(), g_inputPoll.playback.size(), &g_inputPoll.playbackPos))
        return false;
    if (g_inputPoll.delayMs)
        platform::clock_Sleep(g_inputPoll.delayMs);
    g_inputPoll.mode = INPUT_MODE_PLAYBACK;
    return true;
}

// A played key carries the character it typed when it was recorded, but
// no window sees it typed: it goes into the rings as the window would put
// it there, so that a recording types names as it was played.
void replayTyping(const InputControl& c, bool wasDown, uint16_t hadCharacter)
{
    if ((c.handle >> 28) != INPUT_CLASS_KEYBOARD)
        return;
    const bool down = (c.flags & CONTROL_DOWN) != 0;
    if (!wasDown && down && c.character && c.character <= 0xFF) {
        input_PushChar(uint8_t(c.character));
        input_PushKeyEvent(KEY_EVENT_CHAR, 1, uint8_t(c.character));
    } else if (wasDown && !down && hadCharacter && hadCharacter <= 0xFF) {
        input_PushKeyEvent(KEY_EVENT_RELEASE, 0, uint8_t(hadCharacter));
    }
}

} // namespace

uint32_t input_SetMode(uint32_t mode)
{
    const uint32_t previous = g_inputPoll.mode;
    g_inputPoll.mode = mode;
    return previous;
}

uint32_t input_GetMode() { return g_inputPoll.mode; }

bool input_SetRecordingFile(const char* path)
{
    if (!path || !*path) {
        LOG_NULL_ARG();
        return false;
    }
    g_inputPoll.file = path;
    return true;
}

uint32_t input_Init()
{
    g_inputPoll.truncate = 1;
    std::memset(g_inputPoll.previous, 0xFF, sizeof(g_inputPoll.previous));
    timer_Reset(&g_inputPoll.frameTimer);
    return 1;
}

void input_Exit()
{
    g_inputPoll = Poll{};
}

uint32_t input_SelectMode(const char* scriptFile, uint32_t record)
{
    input_PlaybackFree();
    g_inputPoll.recordAfterPlayback = false;
    if (scriptFile && *scriptFile) {
        input_SetRecordingFile(scriptFile);
        g_inputPoll.mode = INPUT_MODE_PLAYBACK;
        g_inputPoll.recordAfterPlayback = record != 0;
    } else {
        g_inputPoll.file = input_RecordingFileName;
        g_inputPoll.mode = record ? INPUT_MODE_RECORD : INPUT_MODE_LIVE;
    }
    return g_inputPoll.mode;
}

bool input_PlaybackOpen()
{
    if (g_inputPoll.mode != INPUT_MODE_PLAYBACK || g_inputPoll.playbackLoaded)
        return true;
    return loadPlayback();
}

uint32_t input_Update(uint32_t readMode)
{
    // Every frame loop polls once a frame: with a fixed frame time the clock
    // moves on here, unless the race's frame clock moves it.
    if (g_inputPoll.pollMovesClock)
        platform::clock_BeginFrame();
    if (!windows_PumpMessages()) {
        LOG_TRACE();
        return INPUT_UPDATE_WINDOW_GONE;
    }
    if (g_inputPoll.mode == INPUT_MODE_PLAYBACK) {
        if (playFrame())
            return INPUT_UPDATE_OK;
        if (!g_inputPoll.recordAfterPlayback)
            return INPUT_UPDATE_PLAYBACK_ENDED;
        // The script's end is where the recording begins: this poll is its
        // first frame, so the script and the recording played one after the
        // other poll alike.
        g_inputPoll.recordAfterPlayback = false;
        g_inputPoll.file = input_RecordingFileName;
        g_inputPoll.mode = INPUT_MODE_RECORD;
    }
    if (readMode == 1)
        di_ReadDevices();
    else
        di_RefreshControls();
    if (g_inputPoll.hand)
        g_inputPoll.hand();
    if (g_inputPoll.mode == INPUT_MODE_RECORD)
        recordFrame();
    return INPUT_UPDATE_OK;
}

void input_SetPollMovesClock(uint32_t on) { g_inputPoll.pollMovesClock = on != 0; }

void input_SetPollHand(void (*hand)()) { g_inputPoll.hand = hand; }

void input_TimerTick()
{
    g_inputPoll.frameTime = timer_Update(&g_inputPoll.frameTimer);
    g_inputPoll.frameInterval = g_inputPoll.frameTimer.delta;
    g_inputPoll.frameCount += 1.0;
    g_inputPoll.elapsed += g_inputPoll.frameInterval;
}

void input_TimerPause()
{
    if (!(g_inputPoll.frameTimer.flags & TIMER_PAUSED))
        timer_Pause(&g_inputPoll.frameTimer);
}

void input_TimerResume()
{
    if (g_inputPoll.frameTimer.flags & TIMER_PAUSED)
        timer_Resume(&g_inputPoll.frameTimer);
}

uint32_t input_TimerIsPaused() { return (g_inputPoll.frameTimer.flags & TIMER_PAUSED) ? 1 : 0; }

void input_SetFrameInterval(double seconds)
{
    g_inputPoll.frameInterval = seconds;
}

double input_GetFrameTime() { return g_inputPoll.frameTime; }
double input_GetFrameInterval() { return g_inputPoll.frameInterval; }
double input_GetFrameRate() { return g_inputPoll.frameInterval != 0.0 ? 1.0 / g_inputPoll.frameInterval : 0.0; }
double input_GetAverageFrameRate() { return g_inputPoll.elapsed != 0.0 ? g_inputPoll.frameCount / g_inputPoll.elapsed : 0.0; }

void input_ClearFrameStats()
{
    g_inputPoll.frameCount = 0.0;
    g_inputPoll.elapsed = 0.0;
}

bool input_ControlClearCallback(void*, InputControl* control)
{
    control->raw = 0;
    control->value = 0.0f;
    control->character = 0;
    control->flags = 0;
    control->kind = 0;
    return true;
}

bool input_ControlSaveCallback(void* context, InputControl* control)
{
    auto* ctx = static_cast<IndexContext*>(context);
    const uint32_t index = ctx->index++;
    if (index < INPUT_RECORD_CONTROLS)
        g_inputPoll.previous[index] = stateOf(control);
    return true;
}

bool input_ControlRestoreCallback(void* context, InputControl* control)
{
    auto* ctx = static_cast<IndexContext*>(context);
    const uint32_t index = ctx->index++;
    if (index < INPUT_RECORD_CONTROLS)
        applyState(control, g_inputPoll.previous[index]);
    return true;
}

bool input_ApplyFrame(const uint8_t* data, size_t size, size_t* position)
{
    if (!data || !position || *position > size)
        return false;
    ByteReader r(data + *position, size - *position);
    if (!r.has(INPUT_FRAME_HEADER_SIZE))
        return false;
    const double time = r.f64le();
    const double interval = r.f64le();
    const uint32_t count = r.u32le();
    if (count > INPUT_RECORD_CONTROLS) {
        LOG_ERROR("Recording frame lists more controls than the game has");
        return false;
    }
    if (static_cast<uint64_t>(count) * INPUT_FRAME_ENTRY_SIZE > r.remaining())
        return false;
    g_inputPoll.frameTime = time;
    g_inputPoll.frameInterval = interval;
    for (uint32_t i = 0; i < count; ++i) {
        ControlState s;
        s.handle = r.u32le();
        s.raw = r.u32le();
        s.valueBits = r.u32le();
        s.word = r.u32le();
        if (InputControl* c = hdl_GetControl(s.handle)) {
            const bool wasDown = c->flags & CONTROL_WAS_DOWN;
            const uint16_t hadCharacter = c->character;
            applyState(c, s);
            // As a device read queues a control that goes down, so that what
            // waits for the next key (a binding, a line being edited) sees a
            // recording's presses too.
            if (!wasDown && (c->flags & CONTROL_WENT_DOWN))
                hdl_QueuePush(c->handle);
            replayTyping(*c, wasDown, hadCharacter);
        }
    }
    *position += r.pos();
    return true;
}

void input_PlaybackFree()
{
    g_inputPoll.playback.clear();
    g_inputPoll.playback.shrink_to_fit();
    g_inputPoll.playbackLoaded = false;
    g_inputPoll.playbackPos = 0;
    g_inputPoll.mode = INPUT_MODE_LIVE;
}

uint32_t input_SetPlaybackDelay(uint32_t milliseconds)
{
    const uint32_t previous = g_inputPoll.delayMs;
    g_inputPoll.delayMs = milliseconds;
    return previous;
}

uint32_t input_EditLine(EditBuffer* buffer)
{
    if (!buffer || !buffer->text || buffer->capacity <= 0) {
        LOG_NULL_ARG();
        return 0;
    }
    char* text = buffer->text;
    const int32_t capacity = buffer->capacity;
    // Never read past the capacity, even when the text has no terminator there.
    int32_t length = static_cast<int32_t>(strnlen(text, static_cast<size_t>(capacity)));
    int32_t cursor = buffer->cursor < 0 ? length : buffer->cursor;
    if (length + 1 >= capacity) {
        length = capacity - 1;
        text[length] = 0;
    }
    if (cursor > length)
        cursor = length;
    uint32_t bits = 0;

    auto removeAt = [&](int32_t at) {
        std::memmove(text + at, text + at + 1, static_cast<size_t>(length - at));
        --length;
    };

    for (uint32_t key = hdl_QueuePop(); key != HDL_QUEUE_EMPTY; key = hdl_QueuePop()) {
        switch (key) {
        case KEY_HOME:
            cursor = 0;
            bits |= EDIT_CHANGED;
            break;
        case KEY_LEFT:
            if (cursor > 0)
                --cursor;
            bits |= EDIT_CHANGED;
            break;
        case KEY_RIGHT:
            if (cursor < length)
                ++cursor;
            bits |= EDIT_CHANGED;
            break;
        case KEY_END:
            cursor = length;
            bits |= EDIT_CHANGED;
            break;
        case KEY_DELETE:
            bits |= EDIT_CHANGED;
            if (cursor < length) {
                removeAt(cursor);
            } else if (length > 0) {
                removeAt(length - 1);
                --cursor;
            } else {
                bits |= EDIT_REJECTED;
            }
            break;
        default: break;
        }
    }

    for (uint8_t c = input_PopChar(); c != 0; c = input_PopChar()) {
        if (c == 13) {
            bits |= EDIT_CHANGED | EDIT_ENTER;
            break;
        }
        if (c == 27) {
            bits |= EDIT_CHANGED | EDIT_ESCAPE;
            break;
        }
        if (c == 8) {
            if (length > 0) {
                if (cursor == 0) {
                    removeAt(0);
                } else {
                    removeAt(cursor - 1);
                    --cursor;
                }
            }
            bits |= EDIT_CHANGED | EDIT_REJECTED;
        } else if (c < 32) {
            bits |= EDIT_REJECTED;
        } else if (length + 1 >= capacity) {
            bits |= EDIT_CHANGED | EDIT_REJECTED;
        } else {
            std::memmove(text + cursor + 1, text + cursor, static_cast<size_t>(length - cursor + 1));
            text[cursor++] = static_cast<char>(c);
            ++length;
            bits |= EDIT_CHANGED;
        }
    }
    buffer->cursor = cursor;
    return bits;
}
