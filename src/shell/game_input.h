// The game-control layer: the game reads its controls through per-player
// control records, never through devices. Each step a record is filled from
// its control layout, shaped (axis responses, digital gear keys) and turned
// into pressed, held and auto-repeat bit words; the record then becomes the
// control words of the player's car.
//
// The car table lives with the race logic; it walks its cars and calls the
// per-record functions here. What the layer needs of the game state (the
// state word, the step length, the text-entry flag) it reads through the
// pointers given with ginput_SetGameState.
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

// Steps of the replay (recording and playing the records) and of the layout
// evaluation, which the race logic installs; null members leave the step out.
// The layout step defaults to ctrllayout_Apply.
struct GInputHooks {
    uint32_t (*layoutStep)(PlayerControl* record);
    uint32_t (*recordControls)(PlayerControl* record);
    uint32_t (*playControls)(PlayerControl* record); // 0 when the replay has no more data
};
void ginput_SetHooks(const GInputHooks* hooks);
GInputHooks ginput_GetHooks();
// Puts the hooks, the game-state binding, the active record and the spare
// record back to their start values.
void ginput_Exit();

// The game-state words the layer reads and writes; null pointers fall back
// to words of its own (state 0, step 1/160 s, text entry 0).
void ginput_SetGameState(uint32_t* state, const double* stepLength, uint32_t* textEntry);

// The record that serves every player when set (Input.pControl); null: each
// human player's own record is read.
void ginput_SetActive(PlayerControl* record);
PlayerControl* ginput_GetActive();
// The spare record used when no player is human.
PlayerControl* ginput_Spare();

// Polls the input: readMode 1 reads the devices, otherwise only refreshes the
// controls. A failed poll sets the quit bit of the game state and gives 0.
bool ginput_Poll(uint32_t readMode);
// The step for the single active record (or the spare one): mode 0, update,
// and the text-entry request of action 20.
bool ginput_ReadActive(PlayerControl* record);
// Action 20 on asks for text entry (typed characters flushed) unless a
// replay file plays or text entry is already on.
void ginput_CheckTextEntry(const PlayerControl* record);

uint32_t ginput_ControlUpdate(PlayerControl* record, const uint8_t* replayResponse);
uint32_t ginput_AxisResponse(uint32_t value, uint32_t deadZone, uint32_t range, uint32_t curve, uint32_t scale);
void ginput_Digitise(uint32_t* value);

// The record's went-down and held bit of an action (5-31).
uint32_t ginput_RecordPressed(const PlayerControl* record, uint32_t action);
uint32_t ginput_RecordHeld(const PlayerControl* record, uint32_t action);

// Turns a record into the car's control words; nothing is written when the
// car's flags carry GINPUT_CAR_NO_CONTROLS. dt: the game step, s.
void ginput_ApplyControls(const PlayerControl* record, uint32_t carFlags, double dt, CarControlWords* words);
// Zeroes a record's action values and previous values.
void ginput_ClearPlayer(GInputCar* car);
