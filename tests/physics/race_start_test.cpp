/*
 * Checks that the race start reset puts cars and shared physics tables back to a fresh state. The
 * first test sets up two cars, spoils body, faults, wear and flags, runs phy_RaceStartReset and
 * checks what was cleared, recalculated or left alone. The second edits the global surface grip
 * table, reads it back through phy_SurfaceRow after a reset, and then restores it.
 */
#include "car_fixture.h"

#include "physics/race_start.h"
#include "physics/trackside_objects_sample.h"
#include "physics/tuning.h"
#include "scene/images.h"

namespace {

// Gives car 0 a body with saved vertices, from which the reset can undo a dent.
class RaceStart : public CarFixture {
protected:
    // cars[0].savedVertices points into this vector, so it must not be resized once bodyWithLevel
    // has run.
    std::vector<GE_VECTOR> undamaged;

    // Car 0 with a body that has one level of 8 vertices and their damage words.
    void bodyWithLevel()
    {
        // Qualified, because this class's own bodyWithLevel hides the inherited one.
        GE_OBJECT* body = CarFixture::bodyWithLevel(0);
        ASSERT_NE(body, nullptr);
        undamaged.assign(body->lod->vertices, body->lod->vertices + body->lod->vertexCount);
        cars[0].savedVertices[0] = undamaged.data();
        cars[0].savedVertexCount[0] = uint32_t(undamaged.size());
    }
};

TEST_F(RaceStart, UndoesDamageFaultsWearAndFlagsAndTakesTheNewSetUp)
{
    PHY_CARSETUP setup = phy_CpuSetupDefaults();
    ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 3, &setup), 1u);
    ASSERT_EQ(setUp(1, PHY_PLAYER_COMPUTER, 4), 1u);
    bodyWithLevel();
    PHY_RACE race = phy_GetRace();
    race.carCount = 2;
    phy_SetRace(race);

    // A race later: a dent, faults, worn tyres, a changed balance.
    GE_VECTOR* v = nullptr;
    float* words = nullptr;
    uint32_t count = 0;
    // v and words point into the object's own data, so the later checks on them see what the reset
    // wrote.
    ASSERT_EQ(ge_ObjectGetLODVertices(&v, &count, objects[0][0], 0), 1u);
    v[3].y -= 0.4f;
    ASSERT_EQ(ge_ObjectGetLODVertexWords(&words, &count, objects[0][0], 0), 1u);
    ASSERT_GT(count, 0u);
    words[3] = 0.7f;
    cars[0].engineDamage = 0.6f;
    cars[0].eventFlags = 8;
    cars[0].eventTimer = 3.0f;
    cars[0].gearboxFaults = 4;
    cars[0].dyn.powerFactor = 0.1f;
    cars[0].dyn.ratio[2] *= 1.1f;
    cars[0].dyn.distance = 60000.0f;
    cars[0].dyn.tyreGrip = 0.9f;
    cars[0].dyn.controlFlags = 8;
    cars[0].classSubMode = 0;
    cars[0].drivingMode = 3;
    cars[0].controls.steering = 0.5f;
    cars[1].flagged = 1;
    cars[1].flagLap = 2;
    cars[1].penaltyServed = 1;
    cars[0].disqualified = 1;
    // Edited after setUp received its address: the torques checked below follow this balance only
    // if the reset reads the set-up again.
    setup.brakeBalance = 1.0f;
    // Moves the random sequence on, so the fixed number expected after the reset shows that it was
    // seeded again.
    phy_Rand();

    phy_RaceStartReset();
    EXPECT_EQ(v[3].y, undamaged[3].y);
    EXPECT_EQ(words[3], 0.0f);
    GE_OBJECT* body = nullptr;
    ge_ObjectGetPointer(&body, objects[0][0]);
    EXPECT_EQ(body->userPointer, &cars[0]);
    EXPECT_EQ(cars[0].engineDamage, 0.0f);
    EXPECT_EQ(cars[0].eventFlags, 0u);
    EXPECT_EQ(cars[0].eventTimer, 0.0f);
    EXPECT_EQ(cars[0].gearboxFaults, 0u);
    EXPECT_FLOAT_EQ(cars[0].dyn.powerFactor, 4.51f * cars[0].carData->word[CARDATA_POWER].f);
    // Back to 2.3 x 1.025 = 2.3575, without the factor 1.1 applied above.
    EXPECT_FLOAT_EQ(cars[0].dyn.ratio[2], 2.3f * 1.025f);
    EXPECT_EQ(cars[0].dyn.distance, 0.0f);
    EXPECT_EQ(cars[0].dyn.tyreGrip, 1.0f);
    EXPECT_EQ(cars[0].dyn.controlFlags, 0u);
    EXPECT_FLOAT_EQ(cars[0].dyn.brakeTorque[0], 690.3125f);
    EXPECT_FLOAT_EQ(cars[0].dyn.brakeTorque[3], 690.3125f);
    EXPECT_FLOAT_EQ(cars[1].dyn.brakeTorque[0], 885.36f);
    EXPECT_EQ(cars[0].classSubMode, 1u);
    EXPECT_EQ(cars[0].drivingMode, 3u); // the computer drivers' own
    EXPECT_EQ(cars[0].controls.steering, 0.5f);
    EXPECT_EQ(cars[0].updateCounter, 10u);
    EXPECT_EQ(cars[1].flagged, 0u); // a black flag is for one race
    EXPECT_EQ(cars[1].flagLap, 0u);
    EXPECT_EQ(cars[1].penaltyServed, 0u);
    EXPECT_EQ(cars[0].disqualified, 0u);
    EXPECT_EQ(cars[1].tractionAid, 1u);
    EXPECT_EQ(cars[0].tractionAid, 0u);
    EXPECT_EQ(phy_Rand(), 21734u); // the race's seed again
    EXPECT_EQ(phy_Step.updateFlag, 1u);
    EXPECT_EQ(phy_Step.contactTable[1].friction, 0.9f);
    EXPECT_EQ(phy_Step.referenceDirection[1][1], 1.0f);
    EXPECT_TRUE(log.contains("Reset cones, flags and signs."));
}

TEST_F(RaceStart, SurfaceCopiesAndSurfacesWithoutARow)
{
    phy_SurfaceGrip[0][2][0] = 0.95f; // a row edited before the race
    phy_SurfaceGrip[12][1][3] = 2.5f;
    phy_RaceStartReset();
    for (int32_t copy : {4, 10, 11})
        EXPECT_EQ(phy_SurfaceRow(copy, 2)[0], 0.95f) << copy;
    EXPECT_EQ(phy_SurfaceRow(19, 1)[3], 2.5f);
    EXPECT_EQ(phy_SurfaceRow(8, 1)[0], 2.675f);
    EXPECT_EQ(phy_SurfaceRow(7, 2)[0], 1.1f);
    EXPECT_EQ(phy_SurfaceRow(18, 0)[3], 25.064f);
    EXPECT_EQ(phy_SurfaceRow(6, 1)[1], -0.272f);
    // A number without a row gives null, and so does a second index of 3.
    for (int32_t none : {-1, 21, 31, 32})
        EXPECT_EQ(phy_SurfaceRow(none, 0), nullptr) << none;
    EXPECT_EQ(phy_SurfaceRow(0, 3), nullptr);
    // The table outlives this test, so the old values go back, and a second reset lets the copied
    // rows follow them.
    phy_SurfaceGrip[0][2][0] = 0.9f;
    phy_SurfaceGrip[12][1][3] = 2.0f;
    phy_RaceStartReset();
}

} // namespace
