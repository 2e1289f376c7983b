/*
 * Exercises the path from a player's control record to the car: records are filled by hand or by a
 * real poll, turned into control words, queried for pressed actions, and felt back through force
 * feedback. The cars sit in the global RaceSetup block, indexed by grid place, so the fixtures
 * reset it before and after a test. Whether a car takes part depends on its player type, its flags
 * and the mode of its record, and the tests vary these one by one.
 */
#include "race/race_controls.h"

#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "shell_media/control_layout.h"
#include "shell_media/control_layout_sample.h"
#include "shell_media/force_feedback.h"
#include "shell_media/game_input.h"
#include "shell_media/test_table.h"
#include "shell/config_values.h"
#include "shell_media/input_fixture.h"
#include "support/log_capture.h"
#include "support/sdl_events.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

// What a held key leaves in a record: the polling test below reads this same value for the
// throttle while KEY_UP is down.
constexpr uint32_t ON = 0x40000000;
enum : uint32_t { KEY_T = 20, KEY_UP = 200 };

// Has no window and polls no device: the tests write the records themselves and call the functions
// that work on them.
class RaceControls : public ::testing::Test {
protected:
    void SetUp() override
    {
        RaceSetup = RaceSetupBlock{};
        race_SetupClear();
        RaceSetup.NumPlayers = 3;
        RaceSetup.StepLength = 1.0 / 160.0;
        // An active record answers the action queries in place of the cars, so one left by another
        // test would hide the cars' records.
        ginput_SetActive(nullptr);
    }
    void TearDown() override
    {
        // Goes before the reset of RaceSetup, which would drop the cars' pointers to their force
        // feedback.
        ff_FreeAll();
        haptics_Set(nullptr);
        RaceSetup = RaceSetupBlock{};
        ginput_Exit();
    }
    PHY_CAR& car(uint32_t grid) { return RaceSetup.Cars[grid]; }
};

TEST_F(RaceControls, OnlyHumanCarsTakeTheirRecordsAsControlWords)
{
    car(1).playerType = PHY_PLAYER_HUMAN;
    car(2).playerType = PHY_PLAYER_HUMAN;
    // The three records are alike, so the differences below come from player type and car flags
    // alone.
    for (uint32_t grid : {0u, 1u, 2u}) {
        car(grid).input.control.values[ACTION_THROTTLE] = ON;
        car(grid).input.control.values[ACTION_SHIFT_DOWN] = ON;
    }
    car(2).carFlags = GINPUT_CAR_NO_CONTROLS;
    // Starts away from zero, so that a car left alone can be told from one whose controls were
    // cleared.
    car(2).controls.axisA = 0.7f;
    ginput_ApplyControlsAll();
    EXPECT_FLOAT_EQ(car(0).controls.axisA, 0.0f); // a computer driver drives itself
    EXPECT_FLOAT_EQ(car(1).controls.axisA, 0.1f);
    EXPECT_EQ(car(1).controls.buttons, uint32_t(GINPUT_REQUEST_SHIFT_DOWN));
    EXPECT_FLOAT_EQ(car(2).controls.axisA, 0.7f); // controls not applied
    // The throttle builds up from call to call: 0.1 at first, then 0.0125 more, which is 2 a
    // second over a step of 1/160 s.
    ginput_ApplyControlsAll();
    EXPECT_FLOAT_EQ(car(1).controls.axisA, 0.1125f);

    // Clearing does not pass over computer drivers as applying does: this 0.4 goes to 0 as well,
    // and car 1's record is emptied along with its controls.
    car(0).controls.axisA = 0.4f;
    ginput_ClearAll();
    EXPECT_FLOAT_EQ(car(0).controls.axisA, 0.0f);
    EXPECT_FLOAT_EQ(car(1).controls.axisA, 0.0f);
    EXPECT_EQ(car(1).input.control.values[ACTION_THROTTLE], 0u);
}

TEST_F(RaceControls, PressedActionsNameThePlayerWhoPressed)
{
    // Starts on a real car, so that the null written when no player pressed shows.
    PHY_CAR* who = &car(0);
    // With neither a human car nor an active record, ACTION_ENTER counts as pressed by nobody; the
    // other two actions do not.
    struct Case {
        uint32_t action;
        uint32_t expected;
    } noHuman[] = {{ACTION_ENTER, 1}, {29, 0}, {5, 0}};
    for (const Case& c : noHuman) {
        EXPECT_EQ(ginput_ActionPressed(c.action, &who), c.expected) << c.action;
        EXPECT_EQ(who, nullptr);
    }
    car(1).playerType = PHY_PLAYER_HUMAN;
    car(2).playerType = PHY_PLAYER_HUMAN;
    // Bit n of wentDown and held stands for action n. Action 29 went down on car 2 alone, while 17
    // is held on both human cars.
    car(2).input.control.wentDown = 1u << 29;
    car(2).input.control.held = 1u << 29 | 1u << 17;
    car(1).input.control.held = 1u << 17;
    // Once there are human cars, ACTION_ENTER needs a real press like any other action here.
    EXPECT_EQ(ginput_ActionPressed(ACTION_ENTER, &who), 0u);
    EXPECT_EQ(ginput_ActionPressed(29, &who), 1u);
    EXPECT_EQ(who, &car(2));
    EXPECT_EQ(ginput_ActionHeld(17, &who), 1u);
    EXPECT_EQ(who, &car(1)); // the first human in grid order
    // While a record is active the cars are not asked: 29 is still down on car 2, yet gives 0.
    PlayerControl one{};
    one.wentDown = 1u << 5;
    ginput_SetActive(&one);
    EXPECT_EQ(ginput_ActionPressed(5, &who), 1u);
    EXPECT_EQ(ginput_ActionPressed(29, nullptr), 0u);
    // The record is a local of this test and must not stay active after it.
    ginput_SetActive(nullptr);
}

// Reading through the real poll: a window, the devices and the layouts.
class RaceControlsRead : public InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        RaceSetup = RaceSetupBlock{};
        race_SetupClear();
        RaceSetup.NumPlayers = 2;
        RaceSetup.StepLength = 1.0 / 160.0;
        // Set before the layouts are initialised, and cleared in TearDown only after they are
        // saved.
        std::snprintf(main_Settings.pathControlLayouts, sizeof main_Settings.pathControlLayouts, "%s",
                      dir.str().c_str());
        ASSERT_TRUE(ctrllayout_Init());
        open();
        RaceSetup.Cars[1].playerType = PHY_PLAYER_HUMAN;
        RaceSetup.Cars[1].input.control.layout = ctrllayout_GetByIndex(0);
    }
    void TearDown() override
    {
        ctrllayout_SaveAll();
        main_Settings.pathControlLayouts[0] = 0;
        RaceSetup = RaceSetupBlock{};
        ginput_Exit();
        InputFixture::TearDown();
    }
    TempDir dir;
};

TEST_F(RaceControlsRead, HumanRecordsAreReadEachStepAndAClosedWindowEndsTheGame)
{
    PlayerControl& record = RaceSetup.Cars[1].input.control;
    inject::key(KEY_UP, true);
    inject::key(KEY_T, true);
    ASSERT_EQ(ginput_ReadControls(GINPUT_READ_RACE_STEP), 1u);
    EXPECT_EQ(record.mode, uint32_t(GINPUT_MODE_RECORD));
    EXPECT_EQ(record.values[ACTION_THROTTLE], ON);
    EXPECT_EQ(RaceSetup.TextEntry, 1u); // action 20 asked for text entry
    ginput_ApplyControlsAll();
    EXPECT_FLOAT_EQ(RaceSetup.Cars[1].controls.axisA, 0.1f);

    // The same read marks the record as replayed once the state says so; without the race step bit
    // the mode is 0, though STATE_REPLAY is still set.
    RaceSetup.State |= STATE_REPLAY;
    ASSERT_EQ(ginput_ReadControls(GINPUT_READ_RACE_STEP), 1u);
    EXPECT_EQ(record.mode, uint32_t(GINPUT_MODE_REPLAY));
    ASSERT_EQ(ginput_ReadControls(0), 1u); // a menu frame
    EXPECT_EQ(record.mode, 0u);
    inject::key(KEY_UP, false);
    inject::key(KEY_T, false);

    LogCapture log;
    inject::quit();
    // A run ahead of its replay polls nothing: the close waits for the
    // next read that polls.
    EXPECT_EQ(ginput_ReadControls(GINPUT_READ_RACE_STEP | GINPUT_READ_NO_POLL), 1u);
    EXPECT_EQ(RaceSetup.State & STATE_QUIT, 0u);
    EXPECT_EQ(ginput_ReadControls(GINPUT_READ_RACE_STEP), 0u);
    EXPECT_NE(RaceSetup.State & STATE_QUIT, 0u);
}

TEST_F(RaceControls, ForceFeedbackForHumanCarsOnAWheel)
{
    RecordingHaptics haptics;
    haptics.addDevice(TestTable::WHEEL_PLATFORM_ID, {HAPTIC_CONSTANT, HAPTIC_PERIODIC, HAPTIC_CONDITION});
    haptics_Set(&haptics);
    TestTable table({203}, true);
    ControlLayout wheel, keys;
    ctrllayout_MakeJoystick(&wheel, "Wheel");
    ctrllayout_MakeDefault(&keys);
    keys.flags = CTRLLAYOUT_FLAG_FORCE_FEEDBACK; // switched on, but nothing to feel it with
    car(0).playerType = PHY_PLAYER_HUMAN;
    car(0).input.control.layout = &keys;
    car(1).playerType = PHY_PLAYER_HUMAN;
    car(1).input.control.layout = &wheel;
    // Each car misses something except car 1: car 0 has no wheel in its layout, car 2 no human.
    car(2).input.control.layout = &wheel; // a computer driver
    ASSERT_TRUE(ff_CreateAll());
    EXPECT_EQ(car(0).input.forceFeedback, nullptr);
    ASSERT_NE(car(1).input.forceFeedback, nullptr);
    EXPECT_EQ(car(2).input.forceFeedback, nullptr);

    // Only live records feel the road.
    car(1).collisionForce = 100.5f;
    car(1).collisionSide = 1.0f;
    car(1).dyn.speedKmh = 120.0f;
    // The record's mode is still 0 here, so the collision set above must not reach the device.
    ginput_ForceFeedbackUpdateAll(0);
    EXPECT_TRUE(haptics.callsOf("update").empty());
    car(1).input.control.mode = GINPUT_MODE_RECORD;
    ginput_ForceFeedbackUpdateAll(0);
    // The slot keeps the number under which the recording device lists the effect. The kick lasts
    // 150000 microseconds, or 0.15 s.
    const ForceFeedbackSlot& constant = car(1).input.forceFeedback->slots[FF_SLOT_CONSTANT];
    const HapticEffect& kick = haptics.effects.at(size_t(constant.effect)).effect;
    EXPECT_EQ(kick.magnitude, 10000);
    EXPECT_EQ(kick.direction[0], 1000);
    EXPECT_EQ(kick.durationUs, 150000u);

    car(1).carFlags = GINPUT_CAR_NO_CONTROLS;
    // Counted first, as only the difference matters: the update stops the three effects of a car
    // without controls, and stopping everything adds three more, though they were stopped already.
    const size_t stops = haptics.callsOf("stop").size();
    ginput_ForceFeedbackUpdateAll(0);
    EXPECT_EQ(haptics.callsOf("stop").size(), stops + 3);
    ginput_ForceFeedbackStopAll();
    EXPECT_EQ(haptics.callsOf("stop").size(), stops + 6);

    ff_FreeAll();
    EXPECT_EQ(car(1).input.forceFeedback, nullptr);
    EXPECT_EQ(haptics.callsOf("destroy").size(), 3u);
    EXPECT_EQ(haptics.callsOf("close").size(), 1u);
}

} // namespace
