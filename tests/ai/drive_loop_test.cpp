// The racing driver at the wheel of a real car: the sample car on the sample
// oval, the car physics stepping it, for fifteen seconds.
#include "ai/drive.h"
#include "ai/driver_setup.h"
#include "ai/line_tracking.h"
#include "ai/racing_line_sample.h"
#include "ai/track_data.h"
#include "line_fixture.h"
#include "physics/car_fixture.h"
#include "physics/car_place.h"
#include "physics/telemetry_sample.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "shell/track_table.h"
#include "shell/track_table_sample.h"

#include <cmath>
#include <string>

namespace {

constexpr float kDt = 0.00625f;

class DriveLoop : public CarFixture {
protected:
    TrackEntry* tracks = nullptr;
    std::string mainText = ai_SampleMainMotion(), pitText = ai_SamplePitMotion(), lapText = tm_SampleText();

    void SetUp() override
    {
        CarFixture::SetUp();
        raceOnSampleOval();
        RaceSetup = {};
        const std::vector<uint8_t> table = track_SampleTable();
        tracks = track_ReadTable(table.data(), table.size(), &RaceSetup.TrackCount);
        ASSERT_NE(tracks, nullptr);
        RaceSetup.Tracks = tracks;
        RaceSetup.GameDifficulty = 2;
        ai_SetSectorList(map);
        ASSERT_EQ(ai_Init(mainText.data(), uint32_t(mainText.size()), pitText.data(), uint32_t(pitText.size()),
                          lapText.data(), uint32_t(lapText.size())),
                  1u);
        PHY_HOOKS hooks = phy_GetHooks();
        ai_FillPhysicsHooks(&hooks);
        phy_SetHooks(hooks);
    }
    void TearDown() override
    {
        ai_Exit();
        ai_SetSectorList(nullptr);
        RaceSetup = {};
        CarFixture::TearDown();
    }
};

TEST_F(DriveLoop, SampleCarFollowsTheLineWithoutNaN)
{
    flattenLap(40.0f); // a target of 38 km/h, one the sample car takes the bends at
    // The player's car under the computer's control (a computer car of the
    // sample data spins its wheels on the spot in this set-up).
    RaceSetup.NumPlayers = 1;
    PHY_CAR& car = RaceSetup.Cars[0];
    car.playerType = PHY_PLAYER_HUMAN;
    car.carModelId = 20;
    ASSERT_TRUE(phy_Init(&car, &data[20], objects[0], 0, 0, nullptr));
    cpu_CarInit(&car, &data[20]);
    phy_Drive.raceClock = 100000;
    // Level on the start straight (x = 40), facing along it (+z).
    PHY_DYNAMICS& dyn = car.dyn;
    dyn.orientation[0] = 1.0f;
    dyn.orientation[1] = dyn.orientation[2] = dyn.orientation[3] = 0.0f;
    *dyn.bodyTransform = TMAT3{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {40.0f, 0.45f, -50.0f}};
    const float start[3] = {40.0f, 0.0f, -50.0f};
    car.lineDistance = ai_PathNearestDistance(start, 0.0f, ai_MainPath()->length, 1.0f);
    float travelled = 0.0f, last = car.lineDistance, offLine = 0.0f;
    const float length = ai_MainPath()->length;
    for (int i = 0; i < 2400; ++i) {
        ai_UpdateRaceOrder();
        cpu_PathPositionUpdate(&car, kDt);
        cpu_Drive(&car, 5, kDt, 0, uint32_t(i & 1)); // the frame parity
        const PHY_DRIVER& d = car.driver;
        ASSERT_TRUE(std::isfinite(d.steering) && std::isfinite(d.throttle) && std::isfinite(d.brake)) << i;
        ASSERT_TRUE(std::isfinite(car.dyn.bodyTransform->position.x)) << i;
        ASSERT_GE(d.steering, -1.0f);
        ASSERT_LE(d.steering, 1.0f);
        float step = car.lineDistance - last;
        if (step < -length / 2)
            step += length;
        travelled += step;
        last = car.lineDistance;
        offLine = std::max(offLine, std::fabs(d.lateralOffset));
    }
    // Fifteen seconds take it down the straight and round most of the first
    // bend; a wheel turned the wrong way would have left the line at once.
    EXPECT_GT(travelled, 150.0f);
    EXPECT_LT(offLine, 1.0f);
}

} // namespace
