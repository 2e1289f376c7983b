// The control records a car carries and the words its physics reads: plain
// data, apart from the layer that fills them (shell_media/game_input.h), so
// the simulation and the game server hold a car without the input devices,
// the window or the frame loop behind that layer.
#pragma once
#include <cstdint>

struct ControlLayout;

enum : uint32_t {
    GINPUT_ACTIONS = 32,
    GINPUT_RESPONSE_SIZE = 12,
    GINPUT_ON_LEVEL = 0x20000000, // an action counts as on above this
    GINPUT_FULL = 0x40000000,

    // Record modes.
    GINPUT_MODE_RECORD = 0x1, // store the record into the replay
    GINPUT_MODE_REPLAY = 0x2, // take it from the replay

    // Game-state bits the layer reads or sets.
    GINPUT_STATE_QUIT = 0x1,
    GINPUT_STATE_REPLAY = 0x8,
    GINPUT_STATE_TEXT_ENTRY_ONE_RECORD = 0x10,
    GINPUT_STATE_REPLAY_FILE = 0x200,
    GINPUT_STATE_REPLAY_ENDED = 0x2000,

    GINPUT_CAR_NO_CONTROLS = 0x40000000, // car flag: controls not applied, force feedback stopped

    // Actions with a fixed meaning here.
    ACTION_LEFT = 0,
    ACTION_RIGHT = 1,
    ACTION_THROTTLE = 2,
    ACTION_BRAKE = 3,
    ACTION_FOURTH_AXIS = 4,
    ACTION_SHIFT_UP = 5,
    ACTION_SHIFT_DOWN = 6,
    ACTION_LAST_GEAR_KEY = 14,
    ACTION_TEXT_ENTRY = 20,
    ACTION_ENTER = 28,
    ACTION_SNAPSHOT = 30,

    // Request bits of the car's control words.
    GINPUT_REQUEST_SHIFT_UP = 0x2,
    GINPUT_REQUEST_SHIFT_DOWN = 0x4,
};

struct PlayerControl {
    // One value per layout action: with bit 0 set an analog magnitude (full
    // 0x40000000), otherwise 0x40000000 on and 0 off.
    uint32_t values[GINPUT_ACTIONS];
    // {dead zone, range, curve, scale} for actions 0 and 1, for action 2 and
    // for action 3, copied from the layout at each evaluation.
    uint8_t response[GINPUT_RESPONSE_SIZE];
    uint32_t previous[4]; // values 0-3 after the previous step
    uint32_t mode;        // GINPUT_MODE_*
    uint32_t held;
    uint32_t wentDown;
    uint32_t previousHeld;
    uint32_t repeat;
    uint32_t repeatSet;
    double repeatTimer; // s
    ControlLayout* layout;
};

// What the layer keeps of one car: its control record and what travels with
// it in the car record.
struct GInputCar {
    PlayerControl control;
    // Replaces the record's response groups while a replay file given on the
    // command line plays (state bits 0x8 and 0x200).
    uint8_t replayResponse[GINPUT_RESPONSE_SIZE];
    uint8_t spare[32];                   // zeroed with the record
    struct ForceFeedback* forceFeedback; // null when the car has none
};

// The five control words of a car that the physics reads.
struct CarControlWords {
    uint32_t requestBits; // GINPUT_REQUEST_*
    float throttle;       // 0..1
    float brake;          // 0..1
    float fourth;         // 0..1, action 4
    float steering;       // -1..1, negative toward action 0
};
