/*
 * Checks how a car's driver is set up and put back on its line, using a zeroed car and car data
 * record. The tests fill in inputs such as the rating, player name and option words, call
 * cpu_CarInit and read the results from the car. Two globals feed in as well, RaceSetup and the
 * random generator, so the fixture resets both before each test.
 */
#include "ai/driver_setup.h"
#include "line_fixture.h"
#include "physics/physics.h"
#include "race/race_setup_detail.h"

#include <cstdio>
#include <cstring>

namespace {

class DriverSetup : public ::testing::Test {
protected:
    CarDataRecord data{};
    PHY_CAR car{};
    void SetUp() override
    {
        RaceSetup = {};
        cpu_SeedRand(CPU_RAND_SEED);
        // Empty hooks leave the car physics without line queries, which is why cpu_CarResetToLine
        // returns 0 in the last test.
        phy_SetHooks(PHY_HOOKS{});
    }
    void TearDown() override { RaceSetup = {}; }
    // The bits above the byte are set on purpose: read as a whole word, even rating 0 would be
    // 4608 and land in the top class.
    void rating(uint8_t r) { data.word[7].u = 0x1200u | r; } // the model number's byte
    void name(const char* n) { std::snprintf(RaceSetup.PlayerName, RACE_TEXT_SIZE, "%s", n); }
    // A seed whose next draw leaves the wanted remainder.
    static uint32_t seedFor(uint32_t modulus, uint32_t remainder)
    {
        // The matching draw is already used up on return, so the caller must seed again with the
        // result. The remainder must be below the modulus, or the loop never ends.
        for (uint32_t seed = 0;; ++seed) {
            cpu_SeedRand(seed);
            if (cpu_Rand() % modulus == remainder)
                return seed;
        }
    }
};

TEST_F(DriverSetup, GeneratorDrawsTheClassicSequenceAndRepeatsAfterReseeding)
{
    const uint32_t expected[] = {41, 18467, 6334, 26500, 19169};
    for (uint32_t v : expected)
        EXPECT_EQ(cpu_Rand(), v);
    cpu_SeedRand(0x35928383u);
    const uint32_t a = cpu_Rand(), b = cpu_Rand();
    cpu_SeedRand(0x35928383u);
    EXPECT_EQ(cpu_Rand(), a);
    EXPECT_EQ(cpu_Rand(), b);
}

TEST_F(DriverSetup, PaceAndLineOffsetSpanTheirRanges)
{
    // The pace falls by 0.0001 per unit of remainder: 1.025 - 499 * 0.0001 = 0.9751.
    const struct {
        uint32_t remainder;
        float pace;
    } paces[] = {{0, 1.025f}, {499, 0.9751f}};
    for (const auto& p : paces) {
        cpu_SeedRand(seedFor(500, p.remainder));
        cpu_CarInit(&car, &data);
        EXPECT_NEAR(car.driver.paceFactor, p.pace, 1e-6f) << p.remainder;
    }
    // The line offset is the second draw.
    for (uint32_t seed = 0;; ++seed) {
        // The first draw goes to the pace and is dropped here; seeding again on a match lets
        // cpu_CarInit make both draws itself.
        cpu_SeedRand(seed);
        cpu_Rand();
        if (cpu_Rand() % 1250 == 1249) {
            cpu_SeedRand(seed);
            break;
        }
    }
    cpu_CarInit(&car, &data);
    EXPECT_NEAR(car.driver.lineOffset, 0.01248f, 1e-6f);
    // Two cars set up one after the other differ.
    PHY_CAR other{};
    cpu_CarInit(&other, &data);
    EXPECT_NE(other.driver.paceFactor + other.driver.lineOffset, car.driver.paceFactor + car.driver.lineOffset);
}

TEST_F(DriverSetup, SkillClassComesFromTheCarDataRating)
{
    // The ratings stand on both sides of each class limit, 20 and 21, then 37 and 38, and at both
    // ends of the byte.
    const struct {
        uint8_t rating;
        uint32_t skill;
    } cases[] = {{0, 0}, {20, 0}, {21, 1}, {37, 1}, {38, 2}, {255, 2}};
    for (const auto& c : cases) {
        rating(c.rating);
        cpu_CarInit(&car, &data);
        EXPECT_EQ(car.driver.skillClass, c.skill) << int(c.rating);
    }
}

TEST_F(DriverSetup, HiddenModeOnlyForTheHumanWithAListedName)
{
    // The name must match exactly: a letter in the other case or a trailing space gives mode 0.
    const struct {
        const char* name;
        uint32_t player;
        uint32_t state;
        uint32_t mode;
    } cases[] = {
        {"* GulHerk *", PHY_PLAYER_HUMAN, 0, 1},
        {"* DovFennar *", PHY_PLAYER_HUMAN, 0, 2},
        {"* MirQuandelo *", PHY_PLAYER_HUMAN, 0, 3},
        {"* VesTobb *", PHY_PLAYER_HUMAN, 0, 4},
        {"* VesTobb *", PHY_PLAYER_HUMAN, STATE_NETWORK, 0},
        {"* vesTobb *", PHY_PLAYER_HUMAN, 0, 0},
        {"* VesTobb * ", PHY_PLAYER_HUMAN, 0, 0},
        {"* VesTobb *", PHY_PLAYER_COMPUTER, 0, 0},
        {"* VesTobb *", PHY_PLAYER_NETWORK, 0, 0},
        {"Player", PHY_PLAYER_HUMAN, 0, 0},
    };
    for (const auto& c : cases) {
        RaceSetup.State = c.state;
        name(c.name);
        car.playerType = c.player;
        // No case expects 9, so a mode of 0 shows that cpu_CarInit wrote it.
        car.drivingMode = 9;
        cpu_CarInit(&car, &data);
        EXPECT_EQ(car.drivingMode, c.mode) << c.name << " " << c.player << " " << c.state;
    }
    // A name filling the whole field without a terminator is read safely.
    std::memset(RaceSetup.PlayerName, 'x', RACE_TEXT_SIZE);
    car.playerType = PHY_PLAYER_HUMAN;
    cpu_CarInit(&car, &data);
    EXPECT_EQ(car.drivingMode, 0u);
}

TEST_F(DriverSetup, BlocksAreSetAndTheCarStartsOnTheMainLine)
{
    // Fills the block with non-zero bytes, so the zeros and ones below must have been written by
    // cpu_CarInit.
    std::memset(&car.driver, 0xA5, sizeof car.driver);
    car.playerType = PHY_PLAYER_COMPUTER;
    cpu_CarInit(&car, &data);
    const PHY_DRIVER& d = car.driver;
    EXPECT_EQ(car.line, ai_MainPath());
    EXPECT_EQ(d.steering, 0.0f);
    EXPECT_EQ(d.targetSpeed, 0.0f);
    EXPECT_EQ(d.pathIndex, 0u);
    EXPECT_EQ(d.pitCounter, 0u);
    EXPECT_EQ(d.straightStart, 1u);
    EXPECT_EQ(d.driveState + d.subStep, 0u);
    EXPECT_EQ(d.chosen, -1);
    EXPECT_EQ(d.offTrackAfter, 10u);
    for (uint32_t f : d.trafficSide)
        EXPECT_EQ(f, 1u);
    EXPECT_EQ(d.chosenSide, 1u);
    EXPECT_EQ(d.sideFlagsAfter, 0u);
    // Both option words are still zero here, so a computer driver's 1 does not come from them.
    EXPECT_EQ(d.physicsOption, 1u);
    EXPECT_EQ(d.wear[4], 0.0f);

    // The human's option: the low bit of the larger option word.
    const struct {
        // With 4 and 1 the larger word is even and gives 0, although the other is odd.
        uint32_t a, b, option;
    } options[] = {{3, 2, 1}, {2, 3, 1}, {4, 1, 0}, {1, 6, 0}, {0, 0, 0}};
    car.playerType = PHY_PLAYER_HUMAN;
    for (const auto& o : options) {
        car.optionWords[0] = o.a;
        car.optionWords[1] = o.b;
        cpu_CarInit(&car, &data);
        EXPECT_EQ(car.driver.physicsOption, o.option) << o.a << "," << o.b;
    }
}

TEST_F(DriverSetup, ResetToLineClearsTheDrivingStateEvenWhenTheCarCannotBePlaced)
{
    AI_PATH pit{};
    cpu_CarInit(&car, &data);
    PHY_DRIVER& d = car.driver;
    car.line = &pit;
    d.pathIndex = 1;
    d.serviceFlag = d.pitFlag = 1;
    d.pitSubState = 1;
    d.steering = d.throttle = d.brake = 0.5f;
    d.targetSpeed = 120.0f;
    d.lateralOffset = 2.0f;
    car.trackWidth[1] = 4.0f;
    d.offTrackClass = 4;
    d.bodyPointClass[3] = 4;
    d.sharpBend = d.mildBend = 1;
    d.tendency = 1.5f;
    d.driveState = 7;
    // Kept to show that a reset leaves the pace alone instead of drawing a new one.
    const float pace = d.paceFactor;
    // Without the line queries the car physics cannot place the car.
    EXPECT_EQ(cpu_CarResetToLine(&car, 0.0f), 0u);
    EXPECT_EQ(car.line, ai_MainPath());
    EXPECT_EQ(d.pathIndex, 0u);
    EXPECT_EQ(d.serviceFlag + d.pitFlag, 0u);
    // The pit sub-state survives the reset, unlike the two flags checked above.
    EXPECT_EQ(d.pitSubState, 1u);
    EXPECT_EQ(d.steering + d.throttle + d.brake + d.targetSpeed, 0.0f);
    EXPECT_EQ(d.lateralOffset, 0.0f);
    EXPECT_EQ(car.trackWidth[1], 0.0f);
    EXPECT_EQ(d.offTrackClass + d.bodyPointClass[3] + d.sharpBend + d.mildBend, 0u);
    EXPECT_EQ(d.tendency, 0.0f);
    EXPECT_EQ(d.driveState, 7u); // the drive state is the driver's own business
    EXPECT_EQ(d.paceFactor, pace);
}

} // namespace
