/*
 * Checks how control values become car control words, using records filled in by hand so that no
 * device or layout is needed. The free-standing tests call the response curve, the ramps and the
 * player reset directly. The fixture's tests go through the update of a record, with hooks in
 * place of the layout, recording and replay steps, and look at the filtered values and at the
 * held, pressed and repeat bits. The game state, step length and text entry flag are fixture
 * members handed over by address, so a test changes them by plain assignment.
 */
#include "shell_media/game_input.h"

#include "shell/input_rings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Full deflection of a key. Values are fractions of 0x40000000, and a set lowest bit marks an
// analog one: 0x20000001 is an axis at one half, 0x20000000 a key value of one half.
constexpr uint32_t ON = 0x40000000;
constexpr double STEP = 1.0 / 160.0; // s, the race's fixed step

// Takes the place of the step that would fill the values from a layout. It reports success and
// touches nothing, so what the test wrote is what the update works on.
uint32_t keepValues(PlayerControl*) { return 1; }

// The record's values are set by each test, not by a layout; the game state
// is the test's own.
class GameInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        GInputHooks hooks{keepValues, nullptr, nullptr};
        ginput_SetHooks(&hooks);
        // The addresses stay in use between calls, which lets a test alter state or step later
        // without registering them again.
        ginput_SetGameState(&state, &step, &textEntry);
    }
    void TearDown() override { ginput_Exit(); }

    uint32_t state = 0;
    double step = STEP;
    uint32_t textEntry = 0;
};

// Dead zone, range, curve and scale count in 128ths. With a dead zone of 16, an input of
// 0x24000001 is 0.5625, and (0.5625 - 0.125) / (1 - 0.125) gives 0.5, or 0x20000001. A range of
// 255 turns full deflection into 128/255, about 0.502. The scale is not capped at full: 255 gives
// 0x7F800001, almost twice 0x40000000.
TEST(AxisResponse, ShapesAnalogValuesOnly)
{
    struct Case {
        uint32_t value, dead, range, curve, scale, expected;
    } cases[] = {
        {0x40000000, 0, 128, 128, 128, 0x40000000}, // a key: unchanged
        {0x40000001, 0, 128, 128, 128, 0x40000001}, // identity
        {0x20000001, 0, 128, 128, 128, 0x20000001},
        {0x40000001, 0, 128, 128, 64, 0x20000001},   // half scale
        {0x08000001, 16, 128, 128, 128, 0x00000001}, // inside the dead zone
        {0x40000001, 16, 128, 128, 128, 0x40000001}, // full beyond it
        {0x24000001, 16, 128, 128, 128, 0x20000001}, // halfway between dead zone and full
        {0x40000001, 0, 255, 128, 128, 0x20202001},  // a long range never reaches full
        {0x20000001, 0, 128, 0, 128, 0x20000001},    // the S-curve keeps the middle
        {0x10000001, 0, 128, 0, 128, 0x08000001},    // and flattens the first quarter
        {0x30000001, 0, 128, 0, 128, 0x38000001},    // and steepens the third
        // No span between dead zone and range: all or nothing, never a division by zero.
        {0x20000003, 64, 64, 128, 128, 0x40000001},
        {0x20000001, 64, 64, 128, 128, 0x00000001}, // at the dead zone itself: nothing
        {0x1FFFFFFF, 64, 64, 128, 128, 0x00000001},
        {0x40000001, 100, 50, 128, 128, 0x40000001},
        {0x00000001, 0, 0, 128, 128, 0x00000001},
        {0x00000003, 0, 0, 128, 128, 0x40000001},
        {0x40000001, 0, 0, 0, 255, 0x7F800001},
    };
    // The value is printed in hex and the four settings in decimal, matching the way the table is
    // written.
    for (const Case& c : cases)
        EXPECT_EQ(ginput_AxisResponse(c.value, c.dead, c.range, c.curve, c.scale), c.expected)
            << std::hex << c.value << " " << std::dec << c.dead << "/" << c.range << "/" << c.curve << "/" << c.scale;
}

// Keys ramp from the previous word, while analog values replace it at once. At 160 steps a second,
// a rise of 2 a second adds 0.0125, and steering returns to the middle by 0.025 a step. A wheel
// loses its first 2 % and the rest is stretched to full: halfway gives (0.5 - 0.02) / 0.98 =
// 0.4898.
TEST(ApplyControls, OneStepFromThePreviousWords)
{
    // The order must match the slot array below, which is indexed with it.
    enum Word { THROTTLE, BRAKE, FOURTH, STEERING };
    struct Case {
        const char* what;
        uint32_t action; // which value is set
        uint32_t value;
        Word word;
        float previous;
        float expected;
    } cases[] = {
        {"throttle key starts at 0.1", 2, ON, THROTTLE, 0.0f, 0.1f},
        {"throttle below the start restarts", 2, ON, THROTTLE, 0.09f, 0.1f},
        {"throttle rises 2 a second", 2, ON, THROTTLE, 0.5f, 0.5125f},
        {"throttle stops at 1", 2, ON, THROTTLE, 0.999f, 1.0f},
        {"throttle released", 2, 0, THROTTLE, 0.7f, 0.0f},
        {"throttle half on is off", 2, 0x20000000, THROTTLE, 0.7f, 0.0f},
        {"throttle pedal", 2, 0x20000001, THROTTLE, 0.9f, 0.5f},
        {"brake key starts at 0.2", 3, ON, BRAKE, 0.0f, 0.2f},
        {"brake rises 1.5 a second", 3, ON, BRAKE, 0.5f, 0.509375f},
        {"fourth key starts at 0.5", 4, ON, FOURTH, 0.0f, 0.5f},
        {"fourth rises 1 a second", 4, ON, FOURTH, 0.5f, 0.50625f},
        {"left key starts at 0.15", 0, ON, STEERING, 0.0f, -0.15f},
        {"left key rises 1.75 a second", 0, ON, STEERING, -0.5f, -0.5109375f},
        {"left key stops at full lock", 0, ON, STEERING, -0.999f, -1.0f},
        {"right while steering left restarts", 1, ON, STEERING, -0.5f, 0.15f},
        {"left while steering right restarts", 0, ON, STEERING, 1.0f, -0.15f},
        {"released from left lock returns", 0, 0, STEERING, -1.0f, -0.975f},
        {"released from right lock returns", 1, 0, STEERING, 1.0f, 0.975f},
        {"return never crosses the middle", 1, 0, STEERING, 0.01f, 0.0f},
        {"return never crosses from the left", 0, 0, STEERING, -0.01f, 0.0f},
        {"wheel inside 2 % is straight", 1, 0x0147AE11, STEERING, 0.3f, 0.0f},
        {"wheel at full lock", 1, 0x40000001, STEERING, 0.0f, 1.0f},
        {"wheel at full left lock", 0, 0x40000001, STEERING, 0.0f, -1.0f},
        {"wheel halfway", 1, 0x20000001, STEERING, 0.0f, 0.48979592f},
    };
    for (const Case& c : cases) {
        // A fresh record has every other action released, so the word under test depends only on
        // the one value and on the previous word.
        PlayerControl record{};
        record.values[c.action] = c.value;
        CarControlWords words{};
        float* slot[] = {&words.throttle, &words.brake, &words.fourth, &words.steering};
        *slot[c.word] = c.previous;
        ginput_ApplyControls(&record, 0, STEP, &words);
        EXPECT_FLOAT_EQ(*slot[c.word], c.expected) << c.what;
    }
}

TEST(ApplyControls, HoldingUpRampsTheThrottleToFull)
{
    PlayerControl record{};
    record.values[2] = ON;
    // Kept across the loop, since the ramp has no memory apart from the word it wrote the step
    // before.
    CarControlWords words{};
    std::vector<float> seen;
    for (int i = 0; i < 200; ++i) {
        ginput_ApplyControls(&record, 0, STEP, &words);
        seen.push_back(words.throttle);
    }
    EXPECT_FLOAT_EQ(seen[0], 0.1f);
    EXPECT_FLOAT_EQ(seen[1], 0.1125f);
    // Full is due at index 72; looking at 80 leaves room for rounding in the repeated float
    // additions.
    EXPECT_FLOAT_EQ(seen[80], 1.0f); // 0.1 + 72 x 0.0125 reaches full
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i], seen[i - 1]);
        EXPECT_LE(seen[i], 1.0f);
    }
}

// With both gear buttons on, the shift up wins. The no-controls flag makes the call leave the
// words as they were, throttle included.
TEST(ApplyControls, GearRequestsAndTheNoControlsFlag)
{
    struct Case {
        uint32_t up, down, carFlags, expected;
    } cases[] = {
        {ON, 0, 0, GINPUT_REQUEST_SHIFT_UP},     {0, ON, 0, GINPUT_REQUEST_SHIFT_DOWN},
        {ON, ON, 0, GINPUT_REQUEST_SHIFT_UP},    {0, 0, 0, 0},
        {ON, 0, GINPUT_CAR_NO_CONTROLS, 0xABCD}, // nothing written
    };
    for (const Case& c : cases) {
        PlayerControl record{};
        record.values[ACTION_SHIFT_UP] = c.up;
        record.values[ACTION_SHIFT_DOWN] = c.down;
        record.values[ACTION_THROTTLE] = ON;
        CarControlWords words{};
        // A marker that tells "written as 0" from "not written". It also shows that a step
        // replaces the request bits as a whole instead of adding to them.
        words.requestBits = 0xABCD;
        ginput_ApplyControls(&record, c.carFlags, STEP, &words);
        EXPECT_EQ(words.requestBits, c.expected) << c.up << " " << c.down << " " << c.carFlags;
        EXPECT_FLOAT_EQ(words.throttle, c.carFlags ? 0.0f : 0.1f);
    }
}

// In a race step the gear keys become plain on or off, with exactly half counting as off, and only
// the lowest held one survives. When both halves of an axis pair change places, the half that was
// larger keeps its old value for one more step, so for that step both are on.
TEST_F(GameInput, RaceStepsKeepOneGearKeyAndCoarseAxes)
{
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> values;   // action, value
        std::vector<std::pair<uint32_t, uint32_t>> previous; // action 0-3, value
        std::vector<std::pair<uint32_t, uint32_t>> expected;
    } cases[] = {
        {"two gear keys: the lower action stays", {{9, ON}, {7, ON}}, {}, {{7, ON}, {9, 0}}},
        {"shift up wins over any gear", {{5, ON}, {14, ON}, {6, ON}}, {}, {{5, ON}, {6, 0}, {14, 0}}},
        {"gear keys are digitised", {{8, 0x30000001}, {4, 0x20000000}}, {}, {{8, ON}, {4, 0}}},
        {"keys beyond the gears keep their values", {{15, 0x30000001}, {8, ON}}, {}, {{15, 0x30000001}, {8, ON}}},
        {"axes keep their top 16 bits", {{2, 0x12345679}}, {}, {{2, 0x12340001}}},
        {"a tiny axis value takes the previous analog bit", {{3, 0x00008001}}, {{3, 0x20000001}}, {{3, 1}}},
        {"a pair never swaps in one step", {{0, 0}, {1, ON}}, {{0, ON}}, {{0, ON}, {1, ON}}},
        {"the other pair likewise", {{2, ON}, {3, 0}}, {{3, ON}}, {{2, ON}, {3, ON}}},
    };
    for (const Case& c : cases) {
        PlayerControl record{};
        // This mode turns on the race filtering; a record left at mode 0 is treated as a menu
        // step. The fixture sets no record hook, and the update has to succeed without one.
        record.mode = GINPUT_MODE_RECORD;
        for (auto [action, value] : c.values)
            record.values[action] = value;
        for (auto [action, value] : c.previous)
            record.previous[action] = value;
        // Three groups of dead zone, range, curve and scale, all neutral, so that shaping does not
        // disturb the analog rows.
        const uint8_t identity[12] = {0, 128, 128, 128, 0, 128, 128, 128, 0, 128, 128, 128};
        std::memcpy(record.response, identity, 12);
        ASSERT_EQ(ginput_ControlUpdate(&record, nullptr), 1u);
        for (auto [action, value] : c.expected)
            EXPECT_EQ(record.values[action], value) << c.what << " action " << action;
    }
}

TEST_F(GameInput, MenuStepsLeaveTheValuesAlone)
{
    PlayerControl record{};
    record.values[9] = ON;
    record.values[7] = ON;
    record.values[0] = 0x12345679;
    ASSERT_EQ(ginput_ControlUpdate(&record, nullptr), 1u);
    EXPECT_EQ(record.values[9], uint32_t(ON));
    EXPECT_EQ(record.values[0], 0x12345679u);
    // Action 0 is at about 0.28 of full deflection, too little to count as held. Both gear keys do
    // count, since nothing removes the second one in a menu.
    EXPECT_EQ(record.held, (1u << 7) | (1u << 9));
}

// With steps of 0.1 s the first repeat comes 0.3 s after the press and the next ones every second
// step. After Enter joins Escape, four steps pass without a repeat, although that is longer than
// the first delay.
TEST_F(GameInput, HeldKeysRepeatAfterTheDelayThenAtTheInterval)
{
    step = 0.1;
    PlayerControl record{};
    const uint32_t enter = 1u << ACTION_ENTER, escape = 1u << 29;
    struct Step {
        uint32_t down; // action bits held in this step
        // Bits expected after the step: wentDown marks only the press itself, while repeat marks
        // the press and each later repetition.
        uint32_t wentDown, repeat;
    } steps[] = {
        {enter, enter, enter}, // 0: the press itself
        {enter, 0, 0},
        {enter, 0, 0},
        {enter, 0, enter}, // 3: 0.3 s after the press
        {enter, 0, 0},
        {enter, 0, enter}, // then each time the interval has run down
        {enter, 0, 0},
        {enter, 0, enter},
        {0, 0, 0}, // released
        {0, 0, 0},
        {escape, escape, escape},
        {escape | enter, enter, enter}, // a second key: its own press ...
        {escape | enter, 0, 0},         // ... and no repeats while the set changed
        {escape | enter, 0, 0},
        {escape | enter, 0, 0},
        {escape | enter, 0, 0},
    };
    int n = 0;
    for (const Step& s : steps) {
        // Every action is written in each step, so a key missing from the row is released. The
        // record itself is kept, because a press is found by comparing with the step before.
        for (uint32_t a = 0; a < GINPUT_ACTIONS; ++a)
            record.values[a] = (s.down >> a) & 1 ? ON : 0;
        ASSERT_EQ(ginput_ControlUpdate(&record, nullptr), 1u);
        EXPECT_EQ(record.wentDown, s.wentDown) << "step " << n;
        EXPECT_EQ(record.held, s.down) << "step " << n;
        EXPECT_EQ(record.repeat, s.repeat) << "step " << n;
        // This follows wentDown and not repeat: at step 3 Enter repeats, yet the query answers 0.
        EXPECT_EQ(ginput_RecordPressed(&record, ACTION_ENTER), (s.wentDown & enter) ? 1u : 0u);
        EXPECT_EQ(ginput_RecordHeld(&record, ACTION_ENTER), (s.down & enter) ? 1u : 0u);
        ++n;
    }
}

// The hooks are plain functions without a context argument, so they share these globals with the
// test, which sets them before each use.
uint32_t g_recorded = 0;
uint32_t g_playResult = 1;
uint32_t recordHook(PlayerControl*)
{
    ++g_recorded;
    return 1;
}
// Supplies a half-pressed throttle pedal as the replayed input; a result of 0 tells the update
// that the replay is over.
uint32_t playHook(PlayerControl* record)
{
    record->values[2] = 0x20000001;
    return g_playResult;
}

TEST_F(GameInput, ReplaysRecordAndPlayRecordsAndEndWhenThePlayStops)
{
    GInputHooks hooks{keepValues, recordHook, playHook};
    ginput_SetHooks(&hooks);
    PlayerControl record{};
    // Bytes 4 to 7 are the throttle's group. Its dead zone stays 0, and the scale of 64 halves the
    // replayed 0x20000001 to 0x10000001.
    record.response[5] = 128;
    record.response[6] = 128;
    record.response[7] = 64; // half scale on the throttle
    record.mode = GINPUT_MODE_RECORD;
    g_recorded = 0;
    ASSERT_EQ(ginput_ControlUpdate(&record, nullptr), 1u);
    EXPECT_EQ(g_recorded, 1u);

    record.mode = GINPUT_MODE_REPLAY;
    g_playResult = 1;
    ASSERT_EQ(ginput_ControlUpdate(&record, nullptr), 1u);
    EXPECT_EQ(record.previous[2], 0x20000001u); // what the replay gave, before shaping
    EXPECT_EQ(record.values[2], 0x10000001u);
    EXPECT_EQ(state & GINPUT_STATE_REPLAY_ENDED, 0u);
    g_playResult = 0;
    // The end of a replay is no failure: the update still returns 1 and reports the end through
    // the state bit.
    ASSERT_EQ(ginput_ControlUpdate(&record, nullptr), 1u);
    EXPECT_NE(state & GINPUT_STATE_REPLAY_ENDED, 0u);

    // A replay file from the command line brings its own response groups.
    const uint8_t fromReplay[12] = {0, 128, 128, 128, 0, 128, 128, 32, 0, 128, 128, 128};
    // Assigning the whole word also clears the ended bit from the step before. The passed groups
    // now win over the record's own: scale 32 turns one half into one eighth, 0x08000001, where
    // the record's 64 would give 0x10000001.
    state = GINPUT_STATE_REPLAY | GINPUT_STATE_REPLAY_FILE;
    g_playResult = 1;
    ASSERT_EQ(ginput_ControlUpdate(&record, fromReplay), 1u);
    EXPECT_EQ(record.values[2], 0x08000001u);
}

// The request needs the state bit, a fully pressed key, no entry already open and no replay file.
// Only when it is granted are the waiting characters thrown away, so text typed earlier does not
// end up in the entry.
TEST_F(GameInput, ActionTwentyAsksForTextEntryOnce)
{
    struct Case {
        uint32_t state, textEntry, value;
        uint32_t expectedEntry;
        bool flushed;
    } cases[] = {
        {GINPUT_STATE_TEXT_ENTRY_ONE_RECORD, 0, ON, 1, true},
        {GINPUT_STATE_TEXT_ENTRY_ONE_RECORD, 0, 0x20000000, 0, false},
        {GINPUT_STATE_TEXT_ENTRY_ONE_RECORD, 1, ON, 1, false},
        {GINPUT_STATE_TEXT_ENTRY_ONE_RECORD | GINPUT_STATE_REPLAY_FILE, 0, ON, 0, false},
        {0, 0, ON, 0, false}, // one record for all only asks with the state bit
    };
    for (const Case& c : cases) {
        state = c.state;
        textEntry = c.textEntry;
        // Leaves exactly one character waiting, whatever the row before did, so an empty queue
        // afterwards can only come from the flush.
        input_CharsClear();
        input_PushChar('x');
        PlayerControl record{};
        record.values[ACTION_TEXT_ENTRY] = c.value;
        ASSERT_TRUE(ginput_ReadActive(&record));
        EXPECT_EQ(textEntry, c.expectedEntry) << c.state << " " << c.textEntry << " " << c.value;
        // 0 means that the queue is empty; if there was no flush, this takes out the 'x'.
        EXPECT_EQ(input_PopChar() == 0, c.flushed);
    }
    // The character queue is outside the fixture and would carry over into later tests.
    input_CharsClear();
}

// The reset clears the values, the previous values and the spare bytes, but a player keeps the
// layout and the held bits.
TEST(ClearPlayer, ZeroesValuesButKeepsTheLayoutAndBits)
{
    GInputCar car{};
    // The pointer is only compared, never followed, so it need not point to a real layout.
    ControlLayout* layout = reinterpret_cast<ControlLayout*>(&car); // any address
    car.control.layout = layout;
    car.control.values[3] = ON;
    car.control.previous[1] = ON;
    car.control.held = 5;
    car.spare[31] = 9;
    ginput_ClearPlayer(&car);
    EXPECT_EQ(car.control.values[3], 0u);
    EXPECT_EQ(car.control.previous[1], 0u);
    EXPECT_EQ(car.spare[31], 0);
    EXPECT_EQ(car.control.held, 5u);
    EXPECT_EQ(car.control.layout, layout);
}

} // namespace
