/*
 * Sets cars up from the sample records and checks what is derived from them: gears, brakes,
 * suspension, shift speeds, power and tuning values. The fixture's setUp fills in the driver kind
 * and model and calls phy_Init, so anything phy_Init reads, such as the gear table, the race or a
 * handicap, must be changed before it. Some results live in globals shared by all cars, and
 * several tests therefore set up more than one car in turn. The last test needs no engine and
 * edits words in plain records.
 */
#include "car_fixture.h"

#include "physics/tuning.h"

#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace {

using CarSetup = CarFixture;

TEST_F(CarSetup, ComputerCarTakesTheSharedDefaultSetUp)
{
    ASSERT_EQ(setUp(0, PHY_PLAYER_COMPUTER, 25), 1u); // class 1, rear drive
    const PHY_CAR& car = cars[0];
    EXPECT_EQ(car.carClass, 1u);
    // No set-up was passed in, so the car points at the shared one instead of a copy of its own.
    EXPECT_EQ(car.dyn.setup, &phy_CpuSetup);
    // All four wheels get the same torque: the shared set-up's balance of 1.5 is not applied to a
    // computer car.
    for (float b : car.dyn.brakeTorque)
        EXPECT_FLOAT_EQ(b, 885.36f);
    // Gear factors 1.025 x the car's ratios; gears 5 and 6 stay the car's own
    // for a class 1 rear-drive car.
    const float ratios[7] = {3.2f, 3.2f, 2.3f, 1.7f, 1.3f, 1.05f, 0.88f};
    for (uint32_t g = 0; g <= 6; ++g)
        EXPECT_FLOAT_EQ(car.dyn.ratio[g], 1.025f * ratios[g]) << g;
    // Middle suspension factors of class 1.
    EXPECT_FLOAT_EQ(car.dyn.suspension[0][0], 40000.0f * 0.8f);
    EXPECT_FLOAT_EQ(car.dyn.suspension[1][1], 40000.0f * 0.8f);
    EXPECT_FLOAT_EQ(car.dyn.suspension[2][0], 3000.0f * 0.75f);
    EXPECT_FLOAT_EQ(car.dyn.suspension[3][1], 3000.0f * 0.75f);
    // Geometry: wheels lowered by the radius, the rear axle's weight share.
    EXPECT_FLOAT_EQ(car.wheel[0].mount[1], -0.33f);
    // Works out to 2.4 / 2.5 = 0.96.
    EXPECT_FLOAT_EQ(car.dyn.weightShare, 2.0f * 1.2f / 2.5f);
    EXPECT_FLOAT_EQ(car.dyn.mountHeight, -0.33f + 0.2f);
    // The 0.25 is the default wheelScale from the tuning values.
    EXPECT_FLOAT_EQ(car.wheel[2].tyreValue, 0.25f * 1.125f);
    EXPECT_FLOAT_EQ(car.dyn.carRatio295, 0.5f);
    EXPECT_FLOAT_EQ(car.dyn.engineValue, 0.65f);
    EXPECT_FLOAT_EQ(car.dyn.inertia[1], 800.0f);
    // Half the diagonal of the body's box, from its three half sizes: the square root of 4.7725,
    // about 2.18.
    EXPECT_FLOAT_EQ(car.dyn.boundRadius, std::sqrt(0.85f * 0.85f + 0.9f * 0.9f + 1.8f * 1.8f));
    EXPECT_EQ(car.dyn.wheelStates, 0x1111u);
    EXPECT_EQ(car.dyn.engineRpm, 800.0f);
    EXPECT_EQ(car.dyn.gear, 1u);
    EXPECT_EQ(car.dyn.torqueTable[122], 15395);
}

TEST_F(CarSetup, HumanBrakeBalanceSplitsFrontAndRear)
{
    PHY_CARSETUP setup = phy_CpuSetupDefaults(); // balance 1.5
    ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 3, &setup), 1u);
    EXPECT_EQ(cars[0].dyn.setup, &setup);
    // Front takes the balance, 1.5, and rear what is left of 2, 0.5, of an even share of about
    // 690.31. The sum over both axles stays the same whatever the split.
    EXPECT_NEAR(cars[0].dyn.brakeTorque[0], 1035.47f, 0.005f);
    EXPECT_NEAR(cars[0].dyn.brakeTorque[1], 1035.47f, 0.005f);
    EXPECT_NEAR(cars[0].dyn.brakeTorque[2], 345.16f, 0.005f);
    EXPECT_NEAR(cars[0].dyn.brakeTorque[3], 345.16f, 0.005f);
}

TEST_F(CarSetup, UpShiftSpeedsFollowWheelGearAndShiftRpm)
{
    PHY_CARSETUP setup = phy_CpuSetupDefaults();
    // 2.0734512 is the circumference of a wheel of radius 0.33. The speed before the gear ratio is
    // then about 158.99, which gives 158.99 / 3.28 x 0.8 = 38.78 km/h.
    ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 21, &setup), 1u); // class 1, automatic
    // 2.0734512 x 3.6 / 300 x 6390 / 3.28, x 0.8 for gear 1 of an automatic.
    EXPECT_NEAR(cars[0].dyn.upshiftKmh[0], 38.78f, 0.005f);
    const float v = 2.0734512f * 3.6f / 300.0f * 6390.0f;
    // Only first gear has the 0.8: second shifts at the full 158.99 / 2.3575, about 67.4 km/h.
    EXPECT_NEAR(cars[0].dyn.upshiftKmh[1], v / (2.3f * 1.025f), 0.001f);
    ASSERT_EQ(setUp(1, PHY_PLAYER_HUMAN, 21, &setup, 1), 1u); // manual: 6440 rpm, no 0.8
    EXPECT_NEAR(cars[1].dyn.upshiftKmh[0], 2.0734512f * 3.6f / 300.0f * 6440.0f / 3.28f, 0.001f);
}

TEST_F(CarSetup, ClassZeroGearsComeFromTheTrackGearTable)
{
    // Must be written before the car is set up, which reads the table. Entry 0 is gear 1, as
    // reverse has none. The fixture fills the table anew for each test.
    tm_GearTable[0] = 3.0f;
    tm_GearTable[4] = 1.0f;
    tm_GearTable[5] = 0.9f;
    ASSERT_EQ(setUp(0, PHY_PLAYER_COMPUTER, 3), 1u);      // class 0, front drive
    EXPECT_FLOAT_EQ(cars[0].dyn.ratio[0], 3.2f * 1.025f); // reverse stays the car's
    EXPECT_FLOAT_EQ(cars[0].dyn.ratio[1], 3.0f * 1.025f);
    // Gear 5 stays at 1.05 although the table now says 1.0, while gear 6 takes the table's 0.9.
    // Neither gets the 1.025.
    EXPECT_FLOAT_EQ(cars[0].dyn.ratio[5], 1.05f * 1.0f); // the top gears' own rule
    EXPECT_FLOAT_EQ(cars[0].dyn.ratio[6], 0.9f);
}

TEST_F(CarSetup, EveryCarKeepsTheTuningDefaultsAndTheSharedSetUpStaysDefault)
{
    PHY_CARSETUP human = phy_CpuSetupDefaults();
    // Differs from the default, so the comparison at the end also shows that a human's own set-up
    // does not end up in the shared one.
    human.gearRatio[0] = 1.2f;
    ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 0, &human), 1u);
    // Each wrong value is written between two set-ups, because phy_Init is what puts the defaults
    // back.
    phy_CpuSetup.brakeBalance = 0.5f; // someone wrote into the shared set-up
    ASSERT_EQ(setUp(1, PHY_PLAYER_COMPUTER, 22), 1u);
    phy_Tune.wheelScale = 9.0f; // an edit lasts until the next car is set up
    ASSERT_EQ(setUp(2, PHY_PLAYER_NETWORK, 38), 1u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(cars[i].dyn.airKZY, 1.25f) << i;
        EXPECT_EQ(cars[i].dyn.airKZZ, 2.0f) << i;
    }
    const PHY_CARSETUP defaults = phy_CpuSetupDefaults();
    // Compares every byte, so a change to any field of the shared set-up is caught, not just the
    // balance.
    EXPECT_EQ(std::memcmp(&phy_CpuSetup, &defaults, sizeof defaults), 0);
    EXPECT_EQ(phy_Tune.wheelScale, 0.25f);
    // Scaled with the inertia of the car set up last. The global holds one car's values at a time,
    // and the tweak table below likewise points into that car.
    EXPECT_FLOAT_EQ(phy_TwScaled.staSteer, 2.2428f * cars[2].dyn.inertia[1]);
    EXPECT_EQ(phy_TweakTable()[4].value, &cars[2].dyn.airKZY);
    EXPECT_FLOAT_EQ(cars[2].dyn.brakeTorque[0], 763.75f * 1.5f); // network: the shared balance
}

TEST_F(CarSetup, TuningTableHoldsTheExactDefaults)
{
    const struct {
        const char* name;
        uint32_t bits;
    } expected[PHY_TWEAK_COUNT] = {
        {"WheelScale", 0x3e800000},     {"Dummy3", 0x461d305a},        {"WheelInertia", 0x3d4ce91d},
        {"ExpK", 0x418a2e4a},           {"AirKZY", 0x3fa00000},        {"AirKZZ", 0x40000000},
        {"RollK", 0x3f80c333},          {"EngineF", 0x44437cde},       {"vDummy1x", 0x44c0f101},
        {"vDummy1y", 0x44dfd870},       {"vDummy1z", 0x441d180e},      {"Dummy4", 0x40600000},
        {"Dummy5", 0x3fe00000},         {"Dummy6", 0x45831194},        {"Dummy7", 0x45610000},
        {"MomentXDist", 0x3d765a9b},    {"MomentZDist", 0x3da3da30},   {"TWStaSteer", 0x400f8a09},
        {"TWKinSteer", 0x3fda2d0e},     {"TWStaMY", 0x3ed60419},       {"TWMaxMom", 0x40b68659},
        {"TWMomLimStart", 0x3f8fe5c9},  {"TWMomLimScale", 0x3fc1e1b1}, {"StaticSlipAngF", 0x3d428f5c},
        {"StaticSlipAngR", 0x3d428f5c}, {"Dummy1", 0x3f4e3eaf},        {"Dummy2", 0x3f4f9f77},
        {"NSteps", 0x40ae3418},         {"SteerTweak", 0x3dcccccd},    {"TireRelaxK", 0x3fcdb995},
        {"AlignMomScale", 0x3e0196d9},  {"LatPosK", 0x40a01381},       {"LongPosK", 0x40acb00c},
        {"LatNegK", 0x3d5b91f7},        {"LongNegK", 0x3e34c511},
    };
    // Needed before the table is read, since some of its entries point at fields of a car.
    ASSERT_EQ(setUp(0, PHY_PLAYER_COMPUTER, 0), 1u);
    const PHY_TWEAK* table = phy_TweakTable();
    for (uint32_t i = 0; i < PHY_TWEAK_COUNT; ++i) {
        EXPECT_STREQ(table[i].name, expected[i].name);
        // Compares the bit patterns, so a default that is off by its last binary digit still
        // fails. The order counts too: names and values are matched by index.
        EXPECT_EQ(std::bit_cast<uint32_t>(*table[i].value), expected[i].bits) << expected[i].name;
    }
    EXPECT_EQ(phy_Tune.longNegK, 0.176533f);
    EXPECT_EQ(phy_Tune.rollK, 1.005957f);
}

TEST_F(CarSetup, RandomDrawsFromTheRaceSeed)
{
    // Seeds again so that the three draws do not depend on anything drawn since the fixture's own
    // seeding.
    phy_SeedRand(PHY_RAND_SEED);
    EXPECT_EQ(phy_Rand(), 21734u);
    EXPECT_EQ(phy_Rand(), 30127u);
    EXPECT_EQ(phy_Rand(), 26741u);
}

TEST_F(CarSetup, RefusesDataItWouldDivideByOrIndexWith)
{
    // NaN compares false with everything, so a plain check for mass <= 0 would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        uint32_t word;
        PhyWord value;
    } cases[] = {
        {CARDATA_GEAR_COUNT, {.u = 0}},    {CARDATA_GEAR_COUNT, {.u = 7}},
        {CARDATA_DRIVE_TYPE, {.u = 3}},    {CARDATA_MASS, {.f = 0.0f}},
        {CARDATA_MASS, {.f = nan}},        {CARDATA_INERTIA + 1, {.f = -1.0f}},
        {CARDATA_INERTIA + 2, {.f = inf}}, {CARDATA_TYRE_FRONT + 1, {.f = 0.0f}},
    };
    for (const Case& c : cases) {
        // A fresh record for each case, so just one word is bad at a time.
        CarDataRecord bad = cardata_SampleCar(0);
        bad.word[c.word] = c.value;
        // Without this, the message from the case before would satisfy the check below.
        log.clear();
        EXPECT_FALSE(phy_Init(&cars[0], &bad, objects[0], 0, 0, nullptr)) << c.word;
        EXPECT_TRUE(log.contains("phy_Init failed!")) << c.word;
    }
    // The record is good and the four wheel objects exist, so the refusal can only come from the
    // missing body.
    const uint32_t noBody[PHY_CAR_OBJECTS] = {0, objects[0][1], objects[0][2], objects[0][3], objects[0][4]};
    log.clear();
    EXPECT_FALSE(phy_Init(&cars[0], &data[0], noBody, 0, 0, nullptr));
    EXPECT_TRUE(log.contains("phy_Init failed!"));
}

TEST_F(CarSetup, SetUpIndicesAreClampedToTheirTables)
{
    PHY_CARSETUP setup = phy_CpuSetupDefaults();
    // Both indices lie far outside their tables and would read other memory if used as they are.
    // Held to the table, they give 40000 x 1.25 = 50000 and 3000 x 1.0.
    setup.antiRollBarFront = 9;
    setup.dampersRear = 0xFFFFFFFF;
    ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 0, &setup), 1u); // class 0
    EXPECT_FLOAT_EQ(cars[0].dyn.suspension[0][0], 40000.0f * 1.25f);
    EXPECT_FLOAT_EQ(cars[0].dyn.suspension[3][0], 3000.0f * 1.0f);
}

TEST_F(CarSetup, PowerByCarKindRatingAndTrackPace)
{
    // The race refers to this array, so it must outlive both the set-ups and the reset of all cars
    // below.
    DriverEntry drivers[1] = {};
    drivers[0].speed = 0;
    PHY_RACE race = phy_GetRace();
    race.drivers = drivers;
    race.driverCount = 1;
    race.trackIndex = 1;
    race.levelIndex = 4;
    phy_SetRace(race);
    cars[0].driverId = 0;
    const float power0 = data[0].word[CARDATA_POWER].f, power20 = data[20].word[CARDATA_POWER].f;
    ASSERT_EQ(setUp(0, PHY_PLAYER_COMPUTER, 0), 1u);
    // The computer car's last two factors, 0.875 and 1.24, do not appear for the human car, whose
    // handicap is instead taken off the base: 4.73 - 0.5 = 4.23.
    EXPECT_FLOAT_EQ(cars[0].dyn.powerFactor, 4.736f * power0 * 0.875f * 1.24f);
    PHY_CARSETUP setup = phy_CpuSetupDefaults();
    cars[1].engineHandicap = 0.5f;
    ASSERT_EQ(setUp(1, PHY_PLAYER_HUMAN, 20, &setup, 1), 1u);
    EXPECT_FLOAT_EQ(cars[1].dyn.powerFactor, (4.73f - 0.5f) * power20);
    // A fault changed the power; the reset of all cars derives it again.
    cars[0].dyn.powerFactor = cars[1].dyn.powerFactor = 0.0f;
    phy_ResetAllCars();
    EXPECT_FLOAT_EQ(cars[0].dyn.powerFactor, 4.736f * power0 * 0.875f * 1.24f);
    EXPECT_FLOAT_EQ(cars[1].dyn.powerFactor, (4.73f - 0.5f) * power20);
}

TEST(CarWordOverrides, ApplyToEveryRecordAndSkipWhatTheyCannotPlace)
{
    CarDataRecord cars[2] = {cardata_SampleCar(20), cardata_SampleCar(21)};
    const float mass = cars[0].word[CARDATA_MASS].f;
    // An item without "=", a negative index and one past the record change nothing.
    const std::string list = "7=2.5,junk,-1=3," + std::to_string(CAR_DATA_WORDS) + "=4,9=-0.25,";
    // The result counts the items applied, 7 and 9, not the words written, which would be 4 over
    // two records. The comma at the end adds no item.
    EXPECT_EQ(cardata_OverrideWords(cars, 2, list.c_str()), 2u);
    for (const CarDataRecord& car : cars) {
        EXPECT_EQ(car.word[7].f, 2.5f);
        EXPECT_EQ(car.word[9].f, -0.25f);
    }
    EXPECT_EQ(cars[0].word[CARDATA_MASS].f, mass);
    // An empty list and a null pointer are both accepted and change nothing.
    EXPECT_EQ(cardata_OverrideWords(cars, 2, ""), 0u);
    EXPECT_EQ(cardata_OverrideWords(cars, 2, nullptr), 0u);
}

} // namespace
