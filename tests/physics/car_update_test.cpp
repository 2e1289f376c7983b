/*
 * Drives phy_Update with two cars on the sample oval, car 0 a human player's and car 1 a
 * computer's, and checks what each driving mode does with them. The driving hooks are replaced by
 * functions that only write down who was called, so a test can compare the calls and their order
 * as text. Other tests put cars at chosen places or set their timers, flags and received state,
 * run one or more steps, and look at the result. Race settings are global: tests fetch them,
 * change a field and set them again, which keeps the fields the fixture filled in.
 */
#include "car_fixture.h"

#include "physics/body.h"
#include "physics/car_rules.h"
#include "physics/car_update.h"
#include "physics/race_start.h"
#include "physics/state_hash.h"
#include "physics/track_zones.h"
#include "physics/track_zones_sample.h"
#include "support/data_package.h"

#include <string>

namespace {

// What the drivers' hooks were asked to do, in order: "<routine><mode>@<car>".
std::string s_calls;
// Counts calls of the reset hook. Like s_calls it outlives a test, so SetUp has to clear both.
uint32_t s_resets = 0;

// Every entry ends in a space, which the expected strings must repeat: car 1 driven in mode 5
// gives "D5@1 ".
void note(const char* routine, PHY_CAR* car, uint32_t mode, uint32_t index)
{
    s_calls += std::string(routine) + std::to_string(mode) + "@" + std::to_string(index) + " ";
    (void)car;
}
void drive(PHY_CAR* c, uint32_t m, float, uint32_t i, uint32_t) { note("D", c, m, i); }
void mode1(PHY_CAR* c, uint32_t m, float, uint32_t i, uint32_t) { note("M1_", c, m, i); }
void mode3(PHY_CAR* c, uint32_t m, float, uint32_t i, uint32_t) { note("M3_", c, m, i); }
void mode4(PHY_CAR* c, uint32_t m, float, uint32_t i, uint32_t) { note("M4_", c, m, i); }
uint32_t reset(PHY_CAR*, float)
{
    ++s_resets;
    return 1;
}

class CarUpdate : public CarFixture {
protected:
    // The race is loaded before the car count is set, because the count is added to the settings
    // that raceOnSampleOval leaves behind.
    void SetUp() override
    {
        CarFixture::SetUp();
        s_calls.clear();
        s_resets = 0;
        PHY_HOOKS hooks;
        hooks.drive = drive;
        hooks.driveToGrid = mode1;
        hooks.driveInFiles = mode3;
        hooks.driveAlongLine = mode4;
        hooks.carResetToLine = reset;
        phy_SetHooks(hooks);
        ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 3), 1u);
        ASSERT_EQ(setUp(1, PHY_PLAYER_COMPUTER, 4), 1u);
        raceOnSampleOval();
        PHY_RACE race = phy_GetRace();
        race.carCount = 2;
        phy_SetRace(race);
        // Both on the start straight, a car's width apart.
        for (uint32_t i = 0; i < 2; ++i) {
            // The quaternion and the matrix describe the same heading and are set together, here
            // both to no rotation. The cars stand at x = 38 and x = 42.
            cars[i].dyn.orientation[0] = 1.0f;
            *cars[i].dyn.bodyTransform = TMAT3{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {38.0f + 4.0f * float(i), 0.45f, 0}};
        }
    }
    void cars2(uint32_t options)
    {
        PHY_RACE race = phy_GetRace();
        race.options = options;
        phy_SetRace(race);
    }
};

// A step of zero seconds must leave the state hash, the hooks and the frame parity alone. The real
// step afterwards shows that the parity does flip when time passes.
TEST_F(CarUpdate, ZeroStepChangesNothing)
{
    const uint64_t before = phy_StateHash(cars, 2);
    EXPECT_EQ(phy_Update(5, 0.0), 1u);
    EXPECT_EQ(phy_StateHash(cars, 2), before);
    EXPECT_EQ(s_calls, "");
    EXPECT_EQ(phy_GetFrameParity(), 0u);
    EXPECT_EQ(phy_Update(5, 0.00625), 1u);
    EXPECT_EQ(phy_GetFrameParity(), 1u);
}

// Runs each mode four times: with car 0 as the player's own, under computer control, on pit
// auto-drive, and finished. Auto-drive sends the player's car to the drive hook even in modes 1, 3
// and 4, where the mode's own routine would otherwise take it. Car 1 gets no call in mode 4.
TEST_F(CarUpdate, EachModeHandsEachCarToItsRoutine)
{
    // The player's car drives itself in 0, 2 and 5 (no routine is called).
    const struct {
        uint32_t mode;
        const char *own, *computerControl, *pitAutoDrive;
    } cases[] = {
        {0, "D0@1 ", "D0@0 D0@1 ", "D0@0 D0@1 "}, {1, "M1_1@0 M1_1@1 ", "M1_1@0 M1_1@1 ", "D1@0 M1_1@1 "},
        {2, "D2@1 ", "D2@0 D2@1 ", "D2@0 D2@1 "}, {3, "M3_3@0 M3_3@1 ", "M3_3@0 M3_3@1 ", "D3@0 M3_3@1 "},
        {4, "M4_4@0 ", "M4_4@0 ", "D4@0 "},       {5, "D5@1 ", "D5@0 D5@1 ", "D5@0 D5@1 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // A finished player's car is still the player's to drive.
        const char* expected[4] = {c.own, c.computerControl, c.pitAutoDrive, c.own};
        for (uint32_t who = 0; who < 4; ++who) {
            // Both flag words are written on every pass, since the cars keep their state from one
            // pass to the next.
            cars[0].carFlags = who == 1 ? uint32_t(PHY_CARFLAG_COMPUTER) : 0u;
            cars[0].statusFlags = who == 3 ? uint32_t(PHY_STATUS_FINISHED) : 0u;
            phy_SetPitAutoDrive(who == 2 ? 1 : 0);
            s_calls.clear();
            phy_Update(c.mode, 0.00625);
            EXPECT_EQ(s_calls, expected[who]) << who;
        }
    }
}

TEST_F(CarUpdate, ThePlayersTractionAidGoesToTheDriveStep)
{
    for (const uint32_t aid : {1u, 0u}) {
        cars[0].tractionAid = aid;
        // Starts the shared step value at the opposite of what is expected, so a value left over
        // from before cannot pass.
        phy_Step.tractionAid = 1 - aid;
        phy_Update(4, 0.00625);
        EXPECT_EQ(phy_Step.tractionAid, aid);
    }
}

TEST_F(CarUpdate, ComputerCarsStandStillInMode4)
{
    // At 10 m/s one step of 0.00625 s would move the car by 0.0625 m, enough for the exact
    // comparison to notice. The velocity is kept, not zeroed.
    cars[1].dyn.velocity[2] = 10.0f;
    const TMAT3 before = *cars[1].dyn.bodyTransform;
    phy_Update(4, 0.00625);
    EXPECT_EQ(cars[1].dyn.bodyTransform->position.z, before.position.z);
    EXPECT_EQ(cars[1].dyn.velocity[2], 10.0f);
}

TEST_F(CarUpdate, SlowComputerDrivenPlayerIsPutBackAfter60Seconds)
{
    PHY_RACE race = phy_GetRace();
    race.carCount = 1;
    phy_SetRace(race);
    cars[0].carFlags = PHY_CARFLAG_COMPUTER;
    cars[0].dyn.controlFlags = 0xFu << 16; // all wheels down: the contact check holds
    // 119 steps of half a second make 59.5 s, just below the limit; the next step reaches 60 s,
    // calls the reset hook and sets the timer back to zero.
    for (int i = 0; i < 119; ++i)
        phy_Update(5, 0.5);
    EXPECT_EQ(s_resets, 0u);
    EXPECT_FLOAT_EQ(cars[0].stuckTime, 59.5f);
    phy_Update(5, 0.5);
    EXPECT_EQ(s_resets, 1u);
    EXPECT_EQ(cars[0].stuckTime, 0.0f);
    // At 30 km/h the timer starts again.
    cars[0].stuckTime = 50.0f;
    cars[0].dyn.speedKmh = 30.0f;
    phy_Update(5, 0.5);
    EXPECT_EQ(cars[0].stuckTime, 0.0f);
    // Driven to the pit lane the limit is 40 s, 60 s once it is asked in.
    cars[0].dyn.speedKmh = 0.0f;
    cars[0].carFlags = 0;
    phy_SetPitAutoDrive(1);
    // One more half second makes exactly 40 s, which is enough for a reset.
    cars[0].stuckTime = 39.5f;
    phy_Update(5, 0.5);
    EXPECT_EQ(s_resets, 2u);
    // With the sub-state set the same 40 s no longer trigger a reset, so the count stays at 2.
    cars[0].driver.pitSubState = 1;
    cars[0].stuckTime = 39.5f;
    phy_Update(5, 0.5);
    EXPECT_EQ(s_resets, 2u);
}

TEST_F(CarUpdate, CarsTouchUnlessAloneOrSwitchedOff)
{
    // Nose to nose, overlapping: a touch pushes them apart.
    *cars[0].dyn.bodyTransform = TMAT3{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {38.0f, 0.45f, 0}};
    const TMAT3 overlapping = TMAT3{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {38.0f, 0.45f, 4.0f}};
    // The two cases without contact come first and the one that pushes the cars comes last. Car 1
    // is put back before each step, so every case starts from the same overlap.
    const struct {
        uint32_t carCount, options;
        bool touch;
    } cases[] = {{1, 0, false}, {2, PHY_OPTION_NO_CAR_CONTACT, false}, {2, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.carCount * 1000 + c.options);
        PHY_RACE race = phy_GetRace();
        race.carCount = c.carCount;
        race.options = c.options;
        phy_SetRace(race);
        *cars[1].dyn.bodyTransform = overlapping;
        cars[0].carFlags = PHY_CARFLAG_COMPUTER; // stands still in mode 4
        phy_Update(4, 0.00625);
        // Car 1 is a computer's and stands still in mode 4, so only a touch can move it beyond z =
        // 4.
        EXPECT_EQ(cars[1].dyn.bodyTransform->position.z > 4.0f, c.touch);
    }
}

// The controls read as neutral up to 0.999 s and come through unchanged at exactly 1.0 s, while
// the hold flag is still set at that point.
TEST_F(CarUpdate, CountdownHoldsThePlayersControlsNeutralForOneSecond)
{
    for (const float held : {0.5f, 0.999f, 1.0f}) {
        SCOPED_TRACE(held);
        // Time, controls and flags are restored on each pass, because the hold zeroes the controls
        // it is given.
        cars[0].startHoldTime = 0.0f;
        cars[0].controls = PHY_CONTROLS{1, 0.8f, 0.2f, 0.5f, -0.3f};
        cars[0].dyn.controlFlags = 0;
        phy_StartHold(&cars[0], held);
        EXPECT_TRUE(cars[0].dyn.controlFlags & PHY_STATE_HOLD);
        EXPECT_EQ(cars[0].controls.axisA, held < 1.0f ? 0.0f : 0.8f);
        EXPECT_EQ(cars[0].controls.steering, held < 1.0f ? 0.0f : -0.3f);
    }
    // A computer car's controls are its driver's.
    cars[1].controls.axisA = 0.8f;
    phy_StartHold(&cars[1], 0.1f);
    EXPECT_EQ(cars[1].controls.axisA, 0.8f);
}

// The term is zero on a dry track and 0.515 in the wet for computer and network cars. For a human
// in class 1, tyre 0 adds 7.5 to that, tyre 1 adds 8.0 and tyre 2 adds 3.0. With tyre 2, class 0
// adds 3.5 instead, and 0.75 more with drive type 2; class 2 adds 2.0, and mode 2 takes 1.0 off
// again.
TEST_F(CarUpdate, WetGripByPlayerTyreAndClass)
{
    const struct {
        uint32_t wet, player, tyre, carClass, driveType, mode;
        float term;
    } cases[] = {
        {0, PHY_PLAYER_HUMAN, 0, 1, 1, 5, 0.0f},     {1, PHY_PLAYER_COMPUTER, 0, 1, 1, 5, 0.515f},
        {1, PHY_PLAYER_NETWORK, 2, 1, 1, 5, 0.515f}, {1, PHY_PLAYER_HUMAN, 0, 1, 1, 5, 8.015f},
        {1, PHY_PLAYER_HUMAN, 1, 1, 1, 5, 8.515f},   {1, PHY_PLAYER_HUMAN, 2, 1, 1, 5, 3.515f},
        {1, PHY_PLAYER_HUMAN, 2, 0, 1, 5, 4.015f},   {1, PHY_PLAYER_HUMAN, 2, 0, 2, 5, 4.765f},
        {1, PHY_PLAYER_HUMAN, 2, 2, 1, 5, 2.515f},   {1, PHY_PLAYER_HUMAN, 2, 2, 1, 2, 1.515f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wet << c.player << c.tyre << c.carClass << c.driveType << c.mode);
        PHY_RACE race = phy_GetRace();
        race.wet = c.wet;
        phy_SetRace(race);
        // A new zeroed car for each row keeps one row's fields from reaching the next.
        PHY_CAR car{};
        car.playerType = c.player;
        car.tyre = c.tyre;
        car.carClass = c.carClass;
        car.dyn.driveType = c.driveType;
        EXPECT_FLOAT_EQ(phy_WetGripTerm(&car, c.mode), c.term);
    }
}

// For a track width of 5 the edges tested are 2.5, half the width, and 4.0625, which is 0.8125 of
// it. A car exactly on an edge is already in the outer band. The wheels have coarser bands: 1 for
// car bands 0 and 1, and 4 for the car bands 2 and 4.
TEST_F(CarUpdate, OffLineBandEdgesBelongToTheOuterBand)
{
    const struct {
        float lateral;
        uint32_t band, wheelBand;
    } cases[] = {{2.4999f, 0, 1}, {2.5f, 1, 1}, {4.0624f, 1, 1}, {4.0625f, 2, 4}, {6.75f, 4, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lateral);
        cars[0].trackWidth[0] = cars[0].trackWidth[1] = 5.0f;
        cars[0].driver.lateralOffset = c.lateral;
        phy_Update(4, 0.00625);
        EXPECT_EQ(cars[0].offLineBand, c.band);
        EXPECT_EQ(cars[0].wheelBand[0], c.wheelBand);
    }
    // In a hidden driving mode every wheel is off the line.
    cars[0].driver.lateralOffset = 0.0f;
    // Only the wheels are affected: the car's own band still follows its lateral offset and stays
    // 0.
    cars[0].drivingMode = 2;
    phy_Update(4, 0.00625);
    EXPECT_EQ(cars[0].offLineBand, 0u);
    EXPECT_EQ(cars[0].wheelBand[3], 4u);
}

TEST_F(CarUpdate, ZonesResetThePlayerAndTakeItIntoThePitLane)
{
    DataPackage pak;
    ASSERT_TRUE(pak.add("trackzone.lwo", zone_SampleObject()));
    ASSERT_TRUE(zone_Init("trackzone.lwo"));
    int pitLineStandIn = 0;
    PHY_RACE race = phy_GetRace();
    // Only the identity of this pointer counts, as it is compared with the car's line. An int lies
    // behind it, so nothing on this route may read a path through it.
    race.pitLine = reinterpret_cast<const AI_PATH*>(&pitLineStandIn);
    race.options = PHY_OPTION_PIT_SERVICE;
    phy_SetRace(race);
    // A value that can be recognised when the exit hands the saved control source back.
    cars[0].controlSourceSaved = 7;

    // The reset quad on the infield.
    cars[0].dyn.bodyTransform->position = {25.0f, 0.45f, 0.0f};
    phy_Update(5, 0.00625);
    EXPECT_TRUE(cars[0].dyn.controlFlags & PHY_FLAG_RESET);
    EXPECT_EQ(cars[0].driver.pathIndex, uint32_t(PHY_PATH_MAIN));

    // The pit lane's entry.
    cars[0].dyn.controlFlags = 0;
    cars[0].dyn.bodyTransform->position = {50.0f, 0.45f, -54.0f};
    phy_Update(5, 0.00625);
    EXPECT_EQ(cars[0].line, race.pitLine);
    EXPECT_EQ(cars[0].driver.pathIndex, uint32_t(PHY_PATH_PIT));
    EXPECT_EQ(cars[0].driver.pitSubState, 1u);
    EXPECT_EQ(cars[0].driver.serviceFlag, 1u);
    // Entering the lane turns on auto-drive and sets the control source to 0; the saved 7 is left
    // for the exit to restore.
    EXPECT_EQ(phy_GetPitAutoDrive(), 1u);
    EXPECT_EQ(cars[0].controlSource, 0u);

    // Its exit gives the player its controls back.
    cars[0].dyn.bodyTransform->position = {50.0f, 0.45f, -22.0f};
    phy_Update(5, 0.00625);
    EXPECT_EQ(cars[0].driver.pathIndex, uint32_t(PHY_PATH_MAIN));
    EXPECT_EQ(phy_GetPitAutoDrive(), 0u);
    EXPECT_EQ(cars[0].controlSource, 7u);
    // Ends the zones while the package they were loaded from still exists, and leaves none behind
    // for the next test.
    zone_Exit();
}

// A black-flagged computer car takes the pit line where the lane's line
// change lies, leaves it at the far one, and has then served its penalty: the
// next lap it stays on the racing line.
TEST_F(CarUpdate, AFlaggedComputerCarDrivesThroughThePitLaneOnce)
{
    DataPackage pak;
    ASSERT_TRUE(pak.add("trackzone.lwo", zone_SampleObject()));
    ASSERT_TRUE(zone_Init("trackzone.lwo"));
    int pitLineStandIn = 0, mainLineStandIn = 0;
    PHY_RACE race = phy_GetRace();
    race.pitLine = reinterpret_cast<const AI_PATH*>(&pitLineStandIn);
    race.mainLine = reinterpret_cast<const AI_PATH*>(&mainLineStandIn);
    race.lapCount = 3;
    phy_SetRace(race);
    PHY_CAR& car = cars[1];
    car.line = race.mainLine;
    const GE_VECTOR splineStart = {-7.1f, 0.45f, -99.4f}, splineEnd = {40.0f, 0.45f, 50.0f};
    // The steps are one continuous drive and depend on their order: the car keeps its path and its
    // served penalty from each step to the next. The fourth step sets penaltyServed, and only
    // because of that does the last one, still flagged at the same place as the second, stay on
    // the main path.
    struct Step {
        GE_VECTOR at;
        uint32_t flagged, path, served;
    } steps[] = {
        {splineStart, 0, PHY_PATH_MAIN, 0}, // not flagged: stays on the racing line
        {splineStart, 1, PHY_PATH_PIT, 0},
        {{50.0f, 0.45f, -40.0f}, 1, PHY_PATH_PIT, 0}, // down the lane
        {splineEnd, 1, PHY_PATH_MAIN, 1},
        {splineStart, 1, PHY_PATH_MAIN, 1}, // the next lap: served
    };
    for (const Step& s : steps) {
        car.flagged = s.flagged;
        car.dyn.bodyTransform->position = s.at;
        phy_Update(5, 0.00625);
        EXPECT_EQ(car.driver.pathIndex, s.path) << s.at.x << " " << s.at.z;
        // The line pointer has to change together with the path index.
        EXPECT_EQ(car.line, s.path == PHY_PATH_PIT ? race.pitLine : race.mainLine);
        EXPECT_EQ(car.penaltyServed, s.served);
    }
    zone_Exit();
}

TEST_F(CarUpdate, NetworkCarTakesItsReceivedState)
{
    cars[1].playerType = PHY_PLAYER_NETWORK;
    PHY_NETSTATE s{};
    s.position[0] = 40.0f, s.position[1] = 0.5f, s.position[2] = 10.0f;
    s.orientation[0] = 1.0f;
    s.axis[2] = 1.0f;
    s.speedMagnitude = 20.0f;
    s.engineRpm = 5000.0f;
    s.modeLowBits = 4 | 1; // moving forward, first sound flag
    // The engine damage travels in the top two bits; level 2 comes back as about 0.367.
    s.damageAndSound = 2 << 6;
    s.damageBits = 0x21;
    s.steering = 0.1f;
    s.steeringCopy = 0.1f;
    // A type of -1 means that the wheel has no surface under it, so wheel 1 is missing from the
    // contact bits: 1101 in binary, or 0xD.
    s.wheelType[0] = 3, s.wheelType[1] = -1, s.wheelType[2] = 3, s.wheelType[3] = 3;
    cars[1].netState = s;
    // This field decides whether the received state is used at all; with 0, at the end of the
    // test, a new position is ignored.
    cars[1].controls.buttons = 1; // a state has arrived
    phy_Update(5, 0.00625);
    const TMAT3& m = *cars[1].dyn.bodyTransform;
    EXPECT_EQ(m.position.x, 40.0f);
    EXPECT_EQ(m.position.z, 10.0f);
    EXPECT_EQ(m.zAxis.z, 1.0f);
    // The world velocity is the received axis times the speed, (0, 0, 1) x 20. The car faces along
    // z, so its velocity in body axes is the same.
    EXPECT_EQ(cars[1].dyn.velocity[2], 20.0f);
    EXPECT_EQ(cars[1].dyn.bodyVelocity[2], 20.0f);
    EXPECT_NEAR(cars[1].engineDamage, 0.36666667f, 1e-6f);
    EXPECT_EQ(cars[1].damageBits, 0x21u);
    EXPECT_EQ(cars[1].sound.modeFlag[0], 1.0f);
    EXPECT_EQ(cars[1].sound.modeFlag[1], 0.0f);
    EXPECT_EQ((cars[1].dyn.controlFlags >> 16) & 0xF, 0xDu);
    // The wheel's spin is not sent; it follows from the speed as if the wheel rolled without
    // slipping.
    EXPECT_FLOAT_EQ(cars[1].wheel[0].spin, 20.0f / cars[1].dyn.wheelRadius);
    EXPECT_FALSE(cars[1].dyn.contact.flags & PHY_CONTACT_TOUCH);
    // Received below the road, its body meets the world here too.
    cars[1].netState.position[1] = -0.3f;
    phy_Update(5, 0.00625);
    EXPECT_TRUE(cars[1].dyn.contact.flags & PHY_CONTACT_TOUCH);
    // No state yet: the car stays where it is.
    cars[1].controls.buttons = 0;
    cars[1].netState.position[0] = 0.0f;
    phy_Update(5, 0.00625);
    EXPECT_EQ(cars[1].dyn.bodyTransform->position.x, 40.0f);
}

} // namespace
