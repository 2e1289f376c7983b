/*
 * Checks how phy_CarDamageStep turns a car's crash record into dents, fault flags and steering,
 * engine and gearbox damage. The fixture sets up one human car and a dented copy of its body's
 * vertices as the target the step moves them toward. A test writes a knock into the record, seeds
 * the random draw where the kind of fault matters, runs the step, then reads the car and the
 * body's arrays. The step acts once on a record that stays the same, so a test that knocks
 * repeatedly must make each record differ from the last.
 */
#include "car_fixture.h"

#include "physics/car_damage.h"
#include "physics/car_update.h"

#include <algorithm>
#include <cmath>

namespace {

class CarDamage : public CarFixture {
protected:
    // The car gets raw pointers into this vector, so it must stay alive and keep its size for as
    // long as the step can run.
    std::vector<GE_VECTOR> dented; // every vertex 0.1 below its place
    // Points at the body's own level 0 vertices, not a copy: the step's dents show up here, and
    // writing an old value back undoes one.
    GE_VECTOR* vertices = nullptr;
    // Runs parallel to vertices, one float per vertex; SetUp checks that the two counts agree.
    float* words = nullptr;
    uint32_t count = 0;

    void SetUp() override
    {
        CarFixture::SetUp();
        ASSERT_EQ(setUp(0, PHY_PLAYER_HUMAN, 3), 1u);
        ASSERT_NE(bodyWithLevel(0), nullptr);
        ASSERT_EQ(ge_ObjectGetLODVertices(&vertices, &count, objects[0][0], 0), 1u);
        uint32_t wordCount = 0;
        ASSERT_EQ(ge_ObjectGetLODVertexWords(&words, &wordCount, objects[0][0], 0), 1u);
        ASSERT_EQ(wordCount, count);
        for (uint32_t k = 0; k < count; ++k)
            dented.push_back({vertices[k].x, vertices[k].y - 0.1f, vertices[k].z});
        // Levels 1..3 are missing from this body: only level 0 is dented.
        for (uint32_t level = 0; level < 4; ++level) {
            // Taken only after the last push_back, since a growing vector may move its storage and
            // leave the car with a stale pointer.
            cars[0].damagedVertices[level] = dented.data();
            cars[0].damagedVertexCount[level] = count;
        }
        *cars[0].dyn.bodyTransform = TMAT3{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
        // Cleared so that a non-null pointer after a step means that this step dented the body.
        ge_ObjectSetUserPointer(objects[0][0], nullptr);
    }

    // A new knock of strength a at a point of the car's own axes (the body
    // stands at the origin unturned). Without a second impulse each knock
    // gets a small one of its own (below any dent), so that it counts as new.
    void knock(float a, float x, float y, float z, float second = -1.0f)
    {
        cars[0].crash.strength = a;
        // Only a negative second asks for the counter. An explicit 0 is stored as it is, which
        // lets a test leave the strength alone to tell a new knock from an old one.
        cars[0].crashSecond = second >= 0.0f ? second : float(++knocks);
        cars[0].crash.point[0] = x, cars[0].crash.point[1] = y, cars[0].crash.point[2] = z;
    }
    uint32_t knocks = 0;

    // The next random draw gives this fault kind (0 steering, 1 engine, 2 gearbox).
    static void drawKind(uint32_t kind)
    {
        // Tries seeds from 1 upwards until the first draw modulo 3 is the wanted kind, then seeds
        // again because the check used up that draw. Call it right before the step: any other draw
        // in between would shift the result.
        for (uint32_t seed = 1;; ++seed) {
            phy_SeedRand(seed);
            if (phy_Rand() % 3 == kind) {
                phy_SeedRand(seed);
                return;
            }
        }
    }

    void* userPointer()
    {
        GE_OBJECT* body = nullptr;
        ge_ObjectGetPointer(&body, objects[0][0]);
        return body->userPointer;
    }
};

TEST_F(CarDamage, SphereDentMovesNearVerticesTowardTheirDentedPlace)
{
    // The full way to the dented place is 0.1, so a vertex 0.5 from the knock goes about 31 % of
    // it and one 0.3 away about 47 %: the nearer, the deeper.
    const struct {
        float distance;
        float drop, word;
    } cases[] = {{0.5f, 0.03125f, 1.0f}, {0.3f, 0.04725f, 0.64f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        const GE_VECTOR v = vertices[0];
        // A = 5000: radius 0.75.
        knock(5000.0f, v.x + c.distance, v.y, v.z);
        phy_CarDamageStep(&cars[0], 0);
        EXPECT_NEAR(vertices[0].y, v.y - c.drop, 1e-6f);
        // The dented place differs in y alone, so a dent must leave x exactly as it was.
        EXPECT_EQ(vertices[0].x, v.x);
        EXPECT_NEAR(words[0], c.word, 1e-6f);
        EXPECT_EQ(userPointer(), reinterpret_cast<void*>(uintptr_t(1)));
        // This bit comes with a dent of 5000 already, although a knock needs more than 6000 to
        // draw a fault and add engine damage.
        EXPECT_TRUE(cars[0].faultFlags & PHY_FAULT_ENGINE);
        // Puts the vertex back so that the second case also starts from the undented place.
        vertices[0] = v;
    }
}

TEST_F(CarDamage, KnocksUpTo3000LeaveTheBodyAndUpTo6000RaiseNoFault)
{
    const GE_VECTOR v = vertices[0];
    // Exactly on the limit: a dent needs more than 3000. The 6000 below tests the fault limit in
    // the same way, and comes second so that this check still sees an untouched body.
    knock(3000.0f, v.x, v.y, v.z);
    phy_CarDamageStep(&cars[0], 0);
    EXPECT_EQ(vertices[0].y, v.y);
    EXPECT_EQ(userPointer(), nullptr);

    knock(6000.0f, v.x, v.y, v.z);
    phy_CarDamageStep(&cars[0], 0);
    EXPECT_LT(vertices[0].y, v.y);
    EXPECT_EQ(cars[0].engineDamage, 0.0f);
    EXPECT_EQ(cars[0].gearboxDamage, 0.0f);
    EXPECT_EQ(cars[0].steeringPull[0], 0.0f);
    EXPECT_EQ(cars[0].eventFlags, 0u);
}

TEST_F(CarDamage, HardKnocksDrawASteeringEngineOrGearboxFault)
{
    // A = 12333: s = 0.63331. At front body point 0, which the fault picks.
    const float* p = cars[0].dyn.bodyPoint[0];
    // The same strength is used for all three kinds; the counter in knock() is what makes the
    // second and third count as new.
    knock(12333.0f, p[0], p[1], p[2]);
    drawKind(0);
    phy_CarDamageStep(&cars[0], 0);
    EXPECT_NEAR(cars[0].steeringPull[0], -0.0081666f, 1e-6f);
    EXPECT_EQ(cars[0].steeringPull[1], 0.0f);
    EXPECT_TRUE(cars[0].faultFlags & PHY_FAULT_STEERING);
    EXPECT_EQ(cars[0].eventFlags, uint32_t(PHY_FAULT_STEERING));
    EXPECT_EQ(cars[0].faultWheel, 0u);

    knock(12333.0f, p[0], p[1], p[2]);
    drawKind(1);
    phy_CarDamageStep(&cars[0], 0);
    EXPECT_NEAR(cars[0].engineDamage, 0.0566655f, 1e-6f);
    // Equality, not a bit test: the steering event of the step before must be gone, so the flags
    // hold one step's event and don't pile up.
    EXPECT_EQ(cars[0].eventFlags, uint32_t(PHY_FAULT_ENGINE));

    knock(12333.0f, p[0], p[1], p[2]);
    drawKind(2);
    phy_CarDamageStep(&cars[0], 0);
    // The gearbox figures here and in the next test agree with 0.05 + 0.1 s for a first fault:
    // 0.11333 at s = 0.63331 and 0.15 at s = 1.
    EXPECT_NEAR(cars[0].gearboxDamage, 0.1133311f, 1e-6f);
    // 0.113 is still short of the first quarter, so damage has built up without a gearbox fault.
    EXPECT_EQ(cars[0].gearboxFaults, 0u);
}

TEST_F(CarDamage, GearboxFaultsComeOneQuarterAtATime)
{
    const float* p = cars[0].dyn.bodyPoint[0];
    const struct {
        float damage;
        uint16_t faults;
    } steps[] = {{0.15f, 0}, {0.255f, 1}, {0.4335f, 1}, {0.73695f, 3}};
    // After the first 0.15 each knock multiplies the damage by 1.7. Passing 0.25 sets bit 0,
    // 0.4335 adds nothing, and 0.73695 has passed 0.5 but not 0.75, so bits 0 and 1 give 3.
    for (const auto& s : steps) {
        knock(25000.0f, p[0], p[1], p[2]); // s = 1
        drawKind(2);
        phy_CarDamageStep(&cars[0], 0);
        EXPECT_NEAR(cars[0].gearboxDamage, s.damage, 1e-5f);
        EXPECT_EQ(cars[0].gearboxFaults, s.faults);
        EXPECT_EQ((cars[0].faultFlags & PHY_FAULT_GEARBOX) != 0, s.faults != 0);
    }
}

TEST_F(CarDamage, RepeatedSteeringHitsStayWithinTheirLimits)
{
    const float* p = cars[0].dyn.bodyPoint[1];
    // Starts the other wheel close to the limit on the sum, so that this limit is met before the
    // wheel's own 0.2.
    cars[0].steeringPull[0] = -0.1f;
    for (int i = 0; i < 6; ++i) {
        knock(25000.0f, p[0], p[1], p[2]);
        drawKind(0);
        phy_CarDamageStep(&cars[0], 0);
        EXPECT_LE(std::fabs(cars[0].steeringPull[1]), 0.2f);
        EXPECT_LE(std::fabs(cars[0].steeringPull[0] + cars[0].steeringPull[1]), 0.15f + 1e-6f);
    }
    // The sum stops at -0.15, which leaves -0.15 - (-0.1) = -0.05 for this wheel however many
    // knocks follow.
    EXPECT_NEAR(cars[0].steeringPull[1], -0.05f, 1e-6f);
}

TEST_F(CarDamage, OneKnockDentsAndDrawsAFaultOnce)
{
    // The crash record stays as it is from step to step until a new knock.
    const float* p = cars[0].dyn.bodyPoint[0];
    knock(12333.0f, p[0], p[1], p[2], 0.0f);
    drawKind(1);
    phy_CarDamageStep(&cars[0], 0);
    const float engine = cars[0].engineDamage, corner = cars[0].cornerDamage[0] + cars[0].cornerDamage[3];
    // A real copy, because the step changes the vertices in place.
    const std::vector<GE_VECTOR> once(vertices, vertices + count);
    ASSERT_GT(engine, 0.0f);
    for (int step = 0; step < 3; ++step) {
        // Seeded for an engine fault each time, so a knock wrongly handled again would show up as
        // more engine damage.
        drawKind(1);
        phy_CarDamageStep(&cars[0], 0);
    }
    EXPECT_EQ(cars[0].engineDamage, engine);
    EXPECT_EQ(cars[0].cornerDamage[0] + cars[0].cornerDamage[3], corner);
    for (uint32_t k = 0; k < count; ++k)
        EXPECT_EQ(vertices[k].y, once[k].y) << k;
    EXPECT_EQ(cars[0].eventFlags, 0u); // the drive step has had its one event
    // A harder knock is a new one.
    knock(13000.0f, p[0], p[1], p[2], 0.0f);
    drawKind(1);
    phy_CarDamageStep(&cars[0], 0);
    EXPECT_GT(cars[0].engineDamage, engine);
}

TEST_F(CarDamage, BodyOnlyDamageDentsButKeepsTheEventFlags)
{
    PHY_RACE race = phy_GetRace();
    race.gameDamage = PHY_DAMAGE_BODY_ONLY;
    phy_SetRace(race);
    const GE_VECTOR v = vertices[0];
    knock(12333.0f, v.x, v.y, v.z);
    // A value set beforehand shows that the step leaves the flags alone here; with full damage a
    // step without a new knock sets them to 0.
    cars[0].eventFlags = 8;
    phy_CarDamageStep(&cars[0], 0);
    EXPECT_LT(vertices[0].y, v.y);
    EXPECT_EQ(cars[0].eventFlags, 8u);
    // No kind is seeded, so all three are checked: whichever fault might be drawn, none may take
    // effect.
    EXPECT_EQ(cars[0].engineDamage, 0.0f);
    EXPECT_EQ(cars[0].gearboxDamage, 0.0f);
    EXPECT_EQ(cars[0].steeringPull[0], 0.0f);
}

TEST_F(CarDamage, NothingHappensWithoutDamageComputerControlOrDentedModel)
{
    const GE_VECTOR v = vertices[0];
    const struct {
        const char* what;
        uint32_t gameDamage, carFlags;
        bool model;
    } cases[] = {
        {"damage off", PHY_DAMAGE_NONE, 0, true},
        {"computer drives", 2, PHY_CARFLAG_COMPUTER, true},
        {"no dented model", 2, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PHY_RACE race = phy_GetRace();
        race.gameDamage = c.gameDamage;
        phy_SetRace(race);
        cars[0].carFlags = c.carFlags;
        // Only the last level is taken away while levels 0 to 2 keep their pointers: one missing
        // level is enough to stop the whole step, even for level 0.
        cars[0].damagedVertices[3] = c.model ? dented.data() : nullptr;
        cars[0].eventFlags = 8;
        knock(12333.0f, v.x, v.y, v.z);
        phy_CarDamageStep(&cars[0], 0);
        EXPECT_EQ(vertices[0].y, v.y);
        EXPECT_EQ(cars[0].faultFlags, 0u);
        EXPECT_EQ(cars[0].eventFlags, 8u);
        EXPECT_EQ(cars[0].damageBits, 0u);
    }
}

TEST_F(CarDamage, PartPointsMarkDamageBitsExceptOnNetworkCars)
{
    const CarDataRecord& d = *cars[0].carData;
    // The knock lands exactly on the first part point, the one that bit 0 of damageBits stands
    // for.
    const float c0[3] = {d.word[CARDATA_POINTS_C].f, d.word[CARDATA_POINTS_C + 1].f, d.word[CARDATA_POINTS_C + 2].f};
    for (uint32_t type : {PHY_PLAYER_HUMAN, PHY_PLAYER_NETWORK}) {
        SCOPED_TRACE(type);
        cars[0].playerType = type;
        // Cleared for each type, or the human car's mark would still be there when the network car
        // is checked.
        cars[0].damageBits = 0;
        knock(5000.0f, c0[0], c0[1], c0[2]);
        phy_CarDamageStep(&cars[0], 0);
        EXPECT_EQ((cars[0].damageBits & 1) != 0, type == PHY_PLAYER_HUMAN);
        EXPECT_TRUE(cars[0].faultFlags & PHY_FAULT_ENGINE);
    }
}

TEST_F(CarDamage, SecondKnockPushesTheBodyInAlongTheFacingHullPlane)
{
    // Only the second slot above 3000: the plane the point faces most moves
    // the vertices outside it halfway-ish toward their dented place.
    const GE_VECTOR v = vertices[0];
    // The strength of 1000 is too weak to dent, so whatever moves comes from the second impulse.
    knock(1000.0f, 0.0f, 0.0f, 0.0f, 30000.0f); // t = 0.75, w = 0.5
    const CarDataRecord& d = *cars[0].carData;
    // Point c straight out of the first hull plane's normal.
    const float* n = &d.word[CARDATA_HULL_PLANES].f;
    // Must come after knock(), which has just written the origin as the point.
    cars[0].crash.point[0] = n[0], cars[0].crash.point[1] = n[1], cars[0].crash.point[2] = n[2];
    phy_CarDamageStep(&cars[0], 0);
    bool moved = false;
    for (uint32_t k = 0; k < count; ++k)
        moved = moved || words[k] > 0.0f;
    EXPECT_TRUE(moved);
    // A knock with no plane facing it (c at the origin) dents nothing.
    vertices[0] = v;
    std::fill(words, words + count, 0.0f);
    knock(1000.0f, 0.0f, 0.0f, 0.0f, 30000.0f);
    ge_ObjectSetUserPointer(objects[0][0], nullptr);
    phy_CarDamageStep(&cars[0], 0);
    EXPECT_EQ(userPointer(), nullptr);
}

} // namespace
