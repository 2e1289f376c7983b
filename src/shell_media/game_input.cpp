/*
 * Turns a player's raw control values into pressed, held and repeating actions and into the car's
 * throttle, brake, steering and gear requests. ginput_Poll reads the devices, ginput_ControlUpdate
 * fills and processes a record, and ginput_ApplyControls turns its values into the car's words,
 * building on the words of the step before. One module object holds the hooks, the active record
 * and pointers to the game's state, step length and text-entry flag. Those pointers lead to the
 * module's own values until the game supplies others.
 */
#include "shell_media/game_input.h"

#include "foundation/error_reporter.h"
#include "shell_media/control_layout.h"
#include "shell/control_table.h"
#include "shell_media/frame_hooks.h"
#include "shell_media/input_poll.h"
#include "shell/input_rings.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr double kRepeatDelay = 0.3;                 // s from a press to its first repeat
constexpr double kRepeatInterval = 0.1;              // s between repeats
constexpr float kAnalogScale = 1.0f / 1073741824.0f; // 2^-30: full deflection is 1
constexpr float kSteerDeadZone = 0.02f;
constexpr float kSteerStretch = 1.0204082f; // 1 / (1 - dead zone)

uint32_t applyLayout(PlayerControl* record)
{
    // A record without a layout keeps its values (a replay fills them).
    return record->layout ? ctrllayout_Apply(record) : 1;
}

struct GameInputModule {
    GInputHooks hooks{applyLayout, nullptr, nullptr};
    uint32_t ownState = 0;
    double ownStep = 1.0 / 160.0;
    uint32_t ownTextEntry = 0;
    // The three pointers start on the module's own members and are put back there for null, so the
    // code below uses them without checks.
    uint32_t* state = &ownState;
    const double* step = &ownStep;
    uint32_t* textEntry = &ownTextEntry;
    PlayerControl* active = nullptr;
    PlayerControl spare{};
};

GameInputModule g_gameInput;

bool isOn(uint32_t value) { return value > GINPUT_ON_LEVEL; }

// The lowest bit is the analog flag, not part of the size: 0x40000001 loses it and gives exactly
// 1.0.
float magnitude(uint32_t value) { return float(value & ~1u) * kAnalogScale; }

// A pedal-like value: analog values follow the device, keys ramp up from a
// start value at a rate per second while held.
float ramp(uint32_t value, float previous, double dt, float rate, float startAbove, float start)
{
    if (value & INPUT_ANALOG_BIT)
        return magnitude(value);
    // A released key drops to zero at once; there is no ramp down.
    if (!isOn(value))
        return 0.0f;
    // The threshold lies just under the start value, so a ramp that has begun passes it. Throttle
    // at a step of 1/160 s goes 0.1, 0.1125, 0.125 and on up to 1.
    float next = previous > startAbove ? float(double(previous) + double(rate) * dt) : start;
    return next > 1.0f ? 1.0f : next;
}

} // namespace

void ginput_SetHooks(const GInputHooks* hooks)
{
    // The whole set is replaced. A set without a layoutStep makes ginput_ControlUpdate work on the
    // values already in the record.
    g_gameInput.hooks = hooks ? *hooks : GInputHooks{applyLayout, nullptr, nullptr};
}

GInputHooks ginput_GetHooks() { return g_gameInput.hooks; }

void ginput_SetGameState(uint32_t* state, const double* stepLength, uint32_t* textEntry)
{
    // The pointers are kept, so the caller's variables must last until they are replaced or
    // ginput_Exit runs.
    g_gameInput.state = state ? state : &g_gameInput.ownState;
    g_gameInput.step = stepLength ? stepLength : &g_gameInput.ownStep;
    g_gameInput.textEntry = textEntry ? textEntry : &g_gameInput.ownTextEntry;
}

void ginput_Exit()
{
    g_gameInput.hooks = GInputHooks{applyLayout, nullptr, nullptr};
    g_gameInput.ownState = 0;
    g_gameInput.ownStep = 1.0 / 160.0;
    g_gameInput.ownTextEntry = 0;
    ginput_SetGameState(nullptr, nullptr, nullptr);
    g_gameInput.active = nullptr;
    g_gameInput.spare = PlayerControl{};
}

void ginput_SetActive(PlayerControl* record) { g_gameInput.active = record; }

PlayerControl* ginput_GetActive() { return g_gameInput.active; }

PlayerControl* ginput_Spare() { return &g_gameInput.spare; }

bool ginput_Poll(uint32_t readMode)
{
    if (framehooks_Poll(readMode) == INPUT_UPDATE_WINDOW_GONE) {
        *g_gameInput.state |= GINPUT_STATE_QUIT;
        LOG_TRACE();
        return false;
    }
    return true;
}

void ginput_CheckTextEntry(const PlayerControl* record)
{
    if (!record || (*g_gameInput.state & GINPUT_STATE_REPLAY_FILE) || *g_gameInput.textEntry)
        return;
    if (isOn(record->values[ACTION_TEXT_ENTRY])) {
        // The waiting characters are dropped first, so that what was typed before the entry opened
        // does not land in it.
        input_FlushChars();
        *g_gameInput.textEntry = 1;
    }
}

bool ginput_ReadActive(PlayerControl* record)
{
    if (!record) {
        LOG_NULL_ARG();
        return false;
    }
    // Mode 0 skips the whole record and replay part, so the axes keep their full precision and no
    // response curve is applied.
    record->mode = 0;
    if (!ginput_ControlUpdate(record, nullptr)) {
        LOG_TRACE();
        return false;
    }
    if (*g_gameInput.state & GINPUT_STATE_TEXT_ENTRY_ONE_RECORD)
        ginput_CheckTextEntry(record);
    return true;
}

uint32_t ginput_AxisResponse(uint32_t value, uint32_t deadZone, uint32_t range, uint32_t curve, uint32_t scale)
{
    if (!(value & 1))
        return value;
    // Full deflection is 2^30 on input and 2^23 inside, so deadZone and range count in 128ths of
    // full. With dead zone 0 and range 128, half deflection, 0x20000001, gives t = 0x400000.
    const int64_t full = 0x800000;
    const int64_t dead = int64_t(deadZone) << 23;
    int64_t t;
    if (range <= deadZone) {
        // No span to divide by: anything beyond the dead zone is full.
        t = int64_t(value & ~1u) > dead ? full : 0;
    } else {
        t = (int64_t(value) - dead) / (int64_t(range) - int64_t(deadZone));
    }
    // The clamp keeps u between -full and full, which the curve below relies on.
    if (t < 0)
        t = 0;
    if (t > full)
        t = full;
    // An S-curve through the middle, blended with the straight line by curve.
    const int64_t u = 2 * t - full;
    // Curve 128 is the straight line and curve 0 the pure S. A quarter, t = 0x200000, gives b =
    // 0x200000 and w = -0x600000, so the S turns it into an eighth, 0x100000; scale 128 brings
    // that back to the input's size.
    const int64_t a = (full - std::llabs(u)) >> 8;
    const int64_t b = (a * a) >> 7;
    const int64_t w = u >= 0 ? full - b : b - full;
    const int64_t shaped =
        ((((w >> 1) + 0x400000) * (128 - int64_t(curve)) + t * int64_t(curve)) >> 7) * int64_t(scale);
    // The analog flag is set even on a zero result, so a centred axis still reads as analog.
    return uint32_t(uint64_t(shaped)) | 1u;
}

void ginput_Digitise(uint32_t* value)
{
    if (value)
        *value = isOn(*value) ? uint32_t(GINPUT_FULL) : 0u;
}

uint32_t ginput_ControlUpdate(PlayerControl* record, const uint8_t* replayResponse)
{
    if (!record) {
        LOG_NULL_ARG();
        return 0;
    }
    if (g_gameInput.hooks.layoutStep && !g_gameInput.hooks.layoutStep(record)) {
        LOG_TRACE();
        return 0;
    }
    // Both bits must be set, hence the comparison with the whole mask. The recorded response then
    // replaces the player's own, so the replayed axes go through the curves they were driven with.
    const uint32_t replayFile = GINPUT_STATE_REPLAY | GINPUT_STATE_REPLAY_FILE;
    if (replayResponse && (*g_gameInput.state & replayFile) == replayFile)
        std::memcpy(record->response, replayResponse, sizeof record->response);

    uint32_t* v = record->values;
    if (record->mode & (GINPUT_MODE_RECORD | GINPUT_MODE_REPLAY)) {
        // Coarse axis values keep replays small; a value that rounds away
        // keeps the previous one's analog bit.
        for (uint32_t i = 0; i < 4; ++i) {
            // The upper 16 bits and the analog flag remain: 0x12345679 becomes 0x12340001.
            v[i] &= 0xFFFF0001u;
            if (v[i] < 2)
                v[i] = record->previous[i] & 1;
        }
        // Both directions of a pair changing at once: the one that was
        // larger stays, so a pair never swaps within one step.
        for (uint32_t i = 0; i < 4; i += 2) {
            // Going from left only to right only takes two steps: in the first the old left value
            // is put back beside the new right one, in the second left clears. Equal previous
            // values leave both as read.
            if (v[i] != record->previous[i] && v[i + 1] != record->previous[i + 1]) {
                if (record->previous[i] > record->previous[i + 1])
                    v[i] = record->previous[i];
                else if (record->previous[i + 1] > record->previous[i])
                    v[i + 1] = record->previous[i + 1];
            }
        }
        for (uint32_t i = ACTION_FOURTH_AXIS; i <= ACTION_LAST_GEAR_KEY; ++i)
            ginput_Digitise(&v[i]);
        // One gear key at a time: the lowest-numbered one wins.
        bool seen = false;
        for (uint32_t i = ACTION_SHIFT_UP; i <= ACTION_LAST_GEAR_KEY; ++i) {
            if (seen)
                v[i] = 0;
            else if (v[i])
                seen = true;
        }
        if ((record->mode & GINPUT_MODE_REPLAY) && g_gameInput.hooks.playControls) {
            if (!g_gameInput.hooks.playControls(record))
                *g_gameInput.state |= GINPUT_STATE_REPLAY_ENDED;
            std::memcpy(record->previous, v, sizeof record->previous);
        }
        // Recording comes before the response curves, so a replay holds the values from before
        // them and has to apply the curves itself.
        if ((record->mode & GINPUT_MODE_RECORD) && g_gameInput.hooks.recordControls)
            g_gameInput.hooks.recordControls(record);
        // Previous takes the values before the curves too, because the next step compares them
        // with values at that same stage.
        std::memcpy(record->previous, v, sizeof record->previous);
        const uint8_t* r = record->response;
        // The response bytes come in fours, dead zone, range, curve and scale: the first four
        // serve both steering directions, the next throttle, the last brake.
        v[ACTION_LEFT] = ginput_AxisResponse(v[ACTION_LEFT], r[0], r[1], r[2], r[3]);
        v[ACTION_RIGHT] = ginput_AxisResponse(v[ACTION_RIGHT], r[0], r[1], r[2], r[3]);
        v[ACTION_THROTTLE] = ginput_AxisResponse(v[ACTION_THROTTLE], r[4], r[5], r[6], r[7]);
        v[ACTION_BRAKE] = ginput_AxisResponse(v[ACTION_BRAKE], r[8], r[9], r[10], r[11]);
    }

    uint32_t bits = 0;
    // The bits start at action 5, so the lower actions are read from their values and get no
    // pressed, held or repeat bit here.
    for (uint32_t i = 5; i < GINPUT_ACTIONS; ++i)
        if (isOn(v[i]))
            bits |= 1u << i;
    record->wentDown = bits & ~record->previousHeld;
    record->held = bits;
    record->previousHeld = bits;
    record->repeat = 0;
    // A press repeats at once, then after 0.3 s, about 48 steps of 1/160 s, and from then on about
    // every 0.1 s.
    if (record->wentDown) {
        record->repeatTimer = kRepeatDelay;
        record->repeatSet = record->wentDown;
        record->repeat = record->wentDown;
    }
    if (record->repeatTimer <= 0.0) {
        record->repeatTimer = kRepeatInterval;
        record->repeat = record->repeatSet;
    } else {
        record->repeatTimer -= *g_gameInput.step;
    }
    // Repeating goes on only while exactly the keys that went down together are held. Adding a
    // second key gives that key its first report, then stops the repeats until the next press.
    if (record->held != record->repeatSet)
        record->repeatSet = 0;
    return 1;
}

uint32_t ginput_RecordPressed(const PlayerControl* record, uint32_t action)
{
    return record && action < GINPUT_ACTIONS ? (record->wentDown >> action) & 1 : 0;
}

uint32_t ginput_RecordHeld(const PlayerControl* record, uint32_t action)
{
    return record && action < GINPUT_ACTIONS ? (record->held >> action) & 1 : 0;
}

void ginput_ApplyControls(const PlayerControl* record, uint32_t carFlags, double dt, CarControlWords* words)
{
    // A car without controls keeps its old words; they are not cleared.
    if (!record || !words || (carFlags & GINPUT_CAR_NO_CONTROLS))
        return;
    // The old words are copied before the clearing, since the ramps and the steering build on
    // them.
    const CarControlWords previous = *words;
    *words = CarControlWords{};
    const uint32_t* v = record->values;
    words->throttle = ramp(v[ACTION_THROTTLE], previous.throttle, dt, 2.0f, 0.09f, 0.1f);
    words->brake = ramp(v[ACTION_BRAKE], previous.brake, dt, 1.5f, 0.19f, 0.2f);
    words->fourth = ramp(v[ACTION_FOURTH_AXIS], previous.fourth, dt, 1.0f, 0.49f, 0.5f);

    // Steering: the stronger of the two directions.
    const uint32_t left = v[ACTION_LEFT], right = v[ACTION_RIGHT];
    // The raw values are compared, and a tie goes to the right.
    const uint32_t x = left > right ? left : right;
    bool toLeft = left > right;
    float before = previous.steering;
    if (x != 0 && (toLeft ? before > 0.0f : before < 0.0f))
        before = 0.0f; // turning the other way starts from the middle
    // With nothing pressed, the side comes from the old steering, so a wheel turned left returns
    // to the middle from the left.
    if (x == 0 && before < 0.0f)
        toLeft = true;
    const float held = before < 0.0f ? -before : before;
    float s;
    if (x & INPUT_ANALOG_BIT) {
        s = magnitude(x);
        // The rest beyond the dead zone is stretched to the full range, so there is no jump at its
        // edge: 0.51 gives 0.5 and 1 stays 1.
        s = s < kSteerDeadZone ? 0.0f : (s - kSteerDeadZone) * kSteerStretch;
    } else if (!isOn(x)) {
        // A released key lets the wheel return at 4 per second, 0.025 a step at 1/160 s, and it
        // stops at the middle.
        s = float(double(held) - 4.0 * dt);
        if (s < 0.0f)
            s = 0.0f;
    } else {
        // A held key starts at 0.15 and adds 1.75 per second; the threshold of 0.14 lets that
        // start value count as already begun.
        s = held > 0.14f ? float(double(held) + 1.75 * dt) : 0.15f;
        if (s > 1.0f)
            s = 1.0f;
    }
    words->steering = toLeft ? -s : s;

    // Shifting up wins when both gear keys are on.
    if (isOn(v[ACTION_SHIFT_UP]))
        words->requestBits |= GINPUT_REQUEST_SHIFT_UP;
    else if (isOn(v[ACTION_SHIFT_DOWN]))
        words->requestBits |= GINPUT_REQUEST_SHIFT_DOWN;
}

void ginput_ClearPlayer(GInputCar* car)
{
    if (!car)
        return;
    // The held bits and the repeat state stay, so a key still down after the clearing is not
    // reported as a new press.
    std::memset(car->control.values, 0, sizeof car->control.values);
    std::memset(car->control.previous, 0, sizeof car->control.previous);
    std::memset(car->spare, 0, sizeof car->spare);
}
