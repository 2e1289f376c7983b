/*
 * Drives the rules that watch a car during a race: long stops, lying on the roof, black flags,
 * disqualification and the reset to the line. No scene engine is started; each test writes the
 * car's flags, speeds and body axes directly, then calls a rule step by step with a chosen time
 * step. The number of steps until the result changes gives the time limit. Resets end in a hook
 * that only counts them, so the body stays where the test left it.
 */
#include "physics/car_collide.h"
#include "physics/car_rules.h"

#include "physics/physics.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class CarRules : public ::testing::Test {
protected:
    std::unique_ptr<PHY_CAR> owned = std::make_unique<PHY_CAR>();
    std::unique_ptr<PHY_CAR> otherOwned = std::make_unique<PHY_CAR>();
    // The references bind to the two objects above, so they must be declared after them: members
    // are initialised in order of declaration.
    PHY_CAR& car = *owned;
    PHY_CAR& other = *otherOwned;
    TMAT3 body{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    int resets = 0;
    // The reset hook is a lambda without captures, as a plain function pointer requires, so it
    // finds the running test through this pointer.
    static CarRules* current;

    void SetUp() override
    {
        phy_ModuleInit();
        current = this;
        car.dyn.bodyTransform = &body;
        // Bits 16 to 19 hold one bit for each wheel that touches the ground; the car starts with
        // all four down.
        car.dyn.controlFlags = 0xFu << 16;
        PHY_HOOKS hooks;
        hooks.carResetToLine = [](PHY_CAR*, float) -> uint32_t { return ++current->resets, 1u; };
        phy_SetHooks(hooks);
    }
    void TearDown() override
    {
        phy_SetHooks(PHY_HOOKS{});
        phy_ModuleExit();
    }
    // Builds a fresh race each time, so nothing from an earlier case remains in it.
    void setRace(uint32_t blackFlag, uint32_t gameType)
    {
        PHY_RACE race;
        race.blackFlag = blackFlag;
        race.gameType = gameType;
        phy_SetRace(race);
    }
    // Points the body's up axis down and lifts all four wheels, the state the roof rules look for.
    void rollOver()
    {
        body.yAxis = {0, -1, 0};
        car.dyn.controlFlags &= ~(0xFu << 16);
    }
};
CarRules* CarRules::current = nullptr;

TEST_F(CarRules, StopTimerMarksALongStopOnlyBelowTwoKmh)
{
    struct Case {
        float kmh;
        bool stopped;
    };
    // The sign of the speed does not matter, and exactly 2.0 counts as moving. That case comes
    // last on purpose of order: the flag is still set from the cases before, so the step has to
    // clear it as well as hold the time at zero.
    for (const Case c : {Case{1.9f, true}, Case{-1.9f, true}, Case{2.0f, false}}) {
        car.dyn.stopTime = 0.0f;
        car.dyn.speedKmh = c.kmh;
        // 151 steps of 0.1 s make about 15.1 s of standing.
        for (int i = 0; i < 151; ++i)
            phy_StopTimerStep(&car, 0.1f);
        EXPECT_EQ((car.dyn.controlFlags & PHY_FLAG_STOPPED) != 0, c.stopped) << c.kmh;
        if (!c.stopped) {
            EXPECT_EQ(car.dyn.stopTime, 0.0f);
        }
    }
}

TEST_F(CarRules, UpsideDownLastsUntilTheWheelsTouchForOneAndAHalfSeconds)
{
    rollOver();
    phy_StopTimerStep(&car, 0.1f);
    ASSERT_TRUE(car.dyn.controlFlags & PHY_FLAG_UPSIDE_DOWN);
    body.yAxis = {0, 1, 0};
    car.dyn.controlFlags |= 0x1u << 16; // one wheel down
    // One second of contact, not yet enough. If the break below did not restart the count, this
    // second would be added to the later contact and clear the flag too early.
    for (int i = 0; i < 10; ++i)
        phy_StopTimerStep(&car, 0.1f);
    car.dyn.controlFlags &= ~(0xFu << 16); // a break: starts again
    phy_StopTimerStep(&car, 0.1f);
    car.dyn.controlFlags |= 0x4u << 16;
    // 0.125 has an exact binary form, so twelve steps make exactly 1.5 s and the flag still holds;
    // the thirteenth clears it. A different wheel touches this time, since any one will do.
    for (int i = 0; i < 12; ++i)
        phy_StopTimerStep(&car, 0.125f);
    EXPECT_TRUE(car.dyn.controlFlags & PHY_FLAG_UPSIDE_DOWN);
    phy_StopTimerStep(&car, 0.125f);
    EXPECT_FALSE(car.dyn.controlFlags & PHY_FLAG_UPSIDE_DOWN);
}

TEST_F(CarRules, RammingASlowerCarShowsTheBlackFlag)
{
    struct Case {
        float faster;
        uint32_t blackFlag, gameType;
        float strength;
        uint32_t flagged;
    };
    // The first case meets every condition; each of the others breaks one: only 20 km/h faster,
    // black flags off, game type 4, or too weak a knock.
    const Case cases[] = {
        {21.0f, 1, 0, 3000.0f, 1}, {20.0f, 1, 0, 3000.0f, 0}, {21.0f, 0, 0, 3000.0f, 0},
        {21.0f, 1, 4, 3000.0f, 0}, {21.0f, 1, 0, 2000.0f, 0},
    };
    for (const Case& c : cases) {
        setRace(c.blackFlag, c.gameType);
        car.flagged = 0;
        car.lapsCompleted = 3;
        other.dyn.speedKmh = 100.0f;
        car.dyn.speedKmh = 100.0f + c.faster;
        car.crash = PHY_CRASH{c.strength, 0, PHY_CRASH_CAR, PHY_CRASH_STATE, {}, {}, &other};
        phy_CheckRaceFinish(&car);
        EXPECT_EQ(car.flagged, c.flagged) << c.faster << " " << c.blackFlag << " " << c.gameType << " " << c.strength;
        if (c.flagged) {
            EXPECT_EQ(car.flagLap, 3);
        }
    }
    // Status bit 31 flags the car whatever the speeds.
    setRace(1, 0);
    // The last case left flagged at 0 and the knock too weak, so the strength is raised again. The
    // car now stands still against the other's 100 km/h, which leaves the status bit as the cause.
    car.statusFlags = 0x80000000u;
    car.dyn.speedKmh = 0.0f;
    car.crash.strength = 3000.0f;
    phy_CheckRaceFinish(&car);
    EXPECT_EQ(car.flagged, 1u);
}

// The fault this catches: a knock's record that outlives its contact, so a
// car that was rammed long ago is flagged for later being the faster one.
TEST_F(CarRules, AnOldKnockNoLongerFlagsTheCarOnceItsContactIsOver)
{
    setRace(1, 0);
    car.flagged = 0;
    car.statusFlags = 0;
    other.dyn.speedKmh = 30.0f;
    // 25 km/h faster is over the limit of 20, so a record that was still kept could flag the car.
    car.dyn.speedKmh = 55.0f;
    car.crash = PHY_CRASH{2273.97f, 0, PHY_CRASH_CAR, PHY_CRASH_STATE, {}, {}, &other};
    car.crashSecond = 1000.0f;
    // Quiet steps short of the end keep the contact, and its record, alive.
    for (uint32_t k = 1; k < PHY_CRASH_QUIET_STEPS; ++k)
        phy_CrashRecordAge(&car);
    EXPECT_EQ(car.crash.counter, PHY_CRASH_QUIET_STEPS - 1);
    EXPECT_EQ(car.crash.other, &other);
    // The last quiet step empties the whole record, including the pointer to the other car.
    phy_CrashRecordAge(&car);
    EXPECT_EQ(car.crash.kind, 0u);
    EXPECT_EQ(car.crash.other, nullptr);
    EXPECT_EQ(car.crash.strength, 0.0f);
    EXPECT_EQ(car.crashSecond, 0.0f);
    phy_CheckRaceFinish(&car);
    EXPECT_EQ(car.flagged, 0u);
    // An empty record stays empty and never counts.
    phy_CrashRecordAge(&car);
    EXPECT_EQ(car.crash.counter, 0u);
}

TEST_F(CarRules, FlaggedHumanWhoDoesNotServeIsDisqualifiedTwoLapsLater)
{
    struct Case {
        uint32_t playerType, laps, served, blackFlag, gameType, disqualified;
    };
    // Flagged on lap 5: with 6 laps done there is still time, with 7 the car is out. A served
    // penalty, game type 4, black flags off or a computer driver each prevent it.
    const Case cases[] = {
        {PHY_PLAYER_HUMAN, 6, 0, 1, 0, 0}, {PHY_PLAYER_HUMAN, 7, 0, 1, 0, 1}, {PHY_PLAYER_HUMAN, 7, 1, 1, 0, 0},
        {PHY_PLAYER_HUMAN, 7, 0, 1, 4, 0}, {PHY_PLAYER_HUMAN, 7, 0, 0, 0, 0}, {PHY_PLAYER_COMPUTER, 9, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        setRace(c.blackFlag, c.gameType);
        car.playerType = c.playerType;
        car.flagged = 1;
        car.flagLap = 5;
        car.lapsCompleted = uint16_t(c.laps);
        car.penaltyServed = c.served;
        car.disqualified = 0;
        phy_CheckRaceFinish(&car);
        EXPECT_EQ(car.disqualified, c.disqualified) << c.playerType << " " << c.laps << " " << c.served;
    }
}

TEST_F(CarRules, CarOnItsRoofFadesOutAndIsPutBackOnItsLine)
{
    rollOver();
    float t = 0.0f;
    // The loop ends at the first false, which marks the start of the reset. The 32 calls before it
    // make 32 x 0.125 = 4 s on the roof.
    while (phy_ResetDetect(&car, 0.125f)) {
        phy_ResetFade(&car, 0.125f);
        t += 0.125f;
        ASSERT_LT(t, 10.0f);
    }
    EXPECT_EQ(t, 4.0f);
    EXPECT_EQ(phy_GetFadeLevel(), 1.0f);
    // Black after 0.5 s, back on the line once more than 1.5 s have passed.
    for (int step = 1; step <= 13; ++step) {
        // Detection returns true again while the reset runs, so the start is reported once and not
        // on each step.
        EXPECT_TRUE(phy_ResetDetect(&car, 0.125f));
        phy_ResetFade(&car, 0.125f);
        if (step == 3) {
            EXPECT_GT(phy_GetFadeLevel(), 0.0f);
        }
        if (step == 4) {
            EXPECT_EQ(phy_GetFadeLevel(), 0.0f);
        }
        if (step == 12) {
            EXPECT_EQ(resets, 0);
        }
    }
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(car.dyn.controlFlags & PHY_FLAG_RESET);
    // The picture comes back at the same rate, 0.25 s for half the range. The next 0.5 s would
    // reach 1.5 and is held at 1.
    phy_ResetFade(&car, 0.25f);
    EXPECT_FLOAT_EQ(phy_GetFadeLevel(), 0.5f);
    phy_ResetFade(&car, 0.5f);
    EXPECT_EQ(phy_GetFadeLevel(), 1.0f);
}

TEST_F(CarRules, OnlyTryingBothWaysAgainstAWallCountsAsStuck)
{
    car.dyn.throttle = 1.0f;
    car.dyn.gear = 0;
    // Ten seconds of throttle in reverse alone never count as stuck.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(phy_ResetDetect(&car, 0.1f));
    car.dyn.gear = 1;
    int steps = 0;
    while (phy_ResetDetect(&car, 0.1f))
        ASSERT_LT(++steps, 100);
    // The forward gear adds its own 50 steps, about 5 s, and the reset then clears the time
    // gathered in reverse.
    EXPECT_EQ(steps, 50);
    EXPECT_EQ(car.dyn.stuckTime[0], 0.0f);
}

TEST_F(CarRules, LongStepCountsHalfASecondAndContactCanForceAReset)
{
    rollOver();
    EXPECT_TRUE(phy_ResetDetect(&car, 0.7f));
    EXPECT_EQ(car.dyn.tipTime, 0.5f);
    car.dyn.contact.code = PHY_CONTACT_FORCE_RESET;
    // A step of zero length adds no time, so the contact code alone starts the reset, well before
    // the 4 s are up.
    EXPECT_FALSE(phy_ResetDetect(&car, 0.0f));
    EXPECT_TRUE(car.dyn.controlFlags & PHY_FLAG_RESET);
}

TEST_F(CarRules, ComputerCarOnItsRoofGoesBackAtOnce)
{
    car.playerType = PHY_PLAYER_COMPUTER;
    rollOver();
    int steps = 0;
    while (phy_CpuStuckCheck(&car, 0.1f) == 1)
        ASSERT_LT(++steps, 100);
    // The same 4 s as for a human, but without a fade: the level stays at 1.
    EXPECT_EQ(steps, 40);
    EXPECT_EQ(phy_GetFadeLevel(), 1.0f);
    // Nothing adds to a computer car's stuck times: throttle against a wall is
    // left to the driver.
    body.yAxis = {0, 1, 0};
    car.dyn.controlFlags |= 0xFu << 16;
    car.dyn.throttle = 1.0f;
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(phy_CpuStuckCheck(&car, 0.1f), 1u);
}

} // namespace
