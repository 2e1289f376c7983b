/*
 * Fills in a car's driver state at setup and brings the moving parts of it back to rest on the
 * main line. All cars draw from one generator, two numbers per cpu_CarInit, so the seed and the
 * order in which cars are set up together fix each car's pace and line spread. The reset draws
 * nothing and writes neither spread.
 */
#include "ai/driver_setup.h"

#include "ai/racing_line.h"
#include "physics/car_place.h"
#include "physics/physics.h"
#include "race/race_setup.h"

#include <cstring>

namespace {

struct DriverSetupState {
    uint32_t seed = CPU_RAND_SEED;
};
DriverSetupState s_driverSetup;

// The rating is the car data's model number: byte 28 of the record.
constexpr uint32_t kRatingWord = 7;

const char* const kHiddenNames[] = {"* GulHerk *", "* DovFennar *", "* MirQuandelo *", "* VesTobb *"};

} // namespace

void cpu_SeedRand(uint32_t seed) { s_driverSetup.seed = seed; }

uint32_t cpu_Rand()
{
    // Unsigned overflow wraps, which the sequence relies on. Seed 1 becomes 2745024, whose upper
    // half gives 41 as the first draw.
    s_driverSetup.seed = s_driverSetup.seed * 214013u + 2531011u;
    return (s_driverSetup.seed >> 16) & 0x7FFF;
}

uint32_t cpu_SkillClass(uint32_t rating) { return rating <= 20 ? 0 : rating <= 37 ? 1 : 2; }

uint32_t cpu_HiddenMode(const char* name)
{
    for (uint32_t i = 0; i < 4; ++i)
        if (std::strncmp(name, kHiddenNames[i], RACE_TEXT_SIZE) == 0)
            return i + 1;
    return 0;
}

void cpu_CarInit(PHY_CAR* car, const CarDataRecord* data)
{
    PHY_DRIVER& d = car->driver;
    d = {};
    // A draw of 0..499 gives a factor from 1.025 down to 0.9751; 41 gives 1.0209.
    d.paceFactor = 1.0f - (float(cpu_Rand() % 500) * 0.0001f - 0.025f);
    d.lineOffset = float(cpu_Rand() % 1250) * 0.00002f - 0.0125f;
    car->line = ai_MainPath();
    d.straightStart = 1;
    d.offTrackAfter = 10;
    for (uint32_t& flag : d.trafficSide)
        flag = 1;
    d.chosenSide = 1;
    d.chosen = -1;
    d.position.segment = -1;
    d.skillClass = cpu_SkillClass(data ? data->word[kRatingWord].u & 0xFF : 0);
    const bool human = car->playerType == PHY_PLAYER_HUMAN;
    // For a human only bit 0 of the larger word counts: words 2 and 1 pick 2, which gives 0.
    const uint32_t option = car->optionWords[0] > car->optionWords[1] ? car->optionWords[0] : car->optionWords[1];
    d.physicsOption = human ? (option & 1) : 1;
    // One byte longer than the copy, so a name that fills the whole field still ends in zero.
    char name[RACE_TEXT_SIZE + 1] = {};
    std::memcpy(name, race_Setup().PlayerName, RACE_TEXT_SIZE);
    car->drivingMode = human && !(race_Setup().State & STATE_NETWORK) ? cpu_HiddenMode(name) : 0;
}

uint32_t cpu_CarResetToLine(PHY_CAR* car, float)
{
    PHY_DRIVER& d = car->driver;
    car->line = ai_MainPath();
    d.pathIndex = AI_PATH_MAIN;
    d.serviceFlag = 0;
    d.pitFlag = 0;
    // The placement runs only with the line queries installed.
    const PHY_HOOKS& hooks = phy_GetHooks();
    // Only the return value depends on the hooks; the placement is called either way.
    const uint32_t placed = hooks.pathGetPos && hooks.trackWidthAt ? 1 : 0;
    phy_CarPlaceOnPath(car, 0);
    d.steering = d.throttle = d.brake = 0.0f;
    d.targetSpeed = 0.0f;
    std::memset(car->trackWidth, 0, sizeof car->trackWidth);
    d.lateralOffset = 0.0f;
    std::memset(d.offsetVector, 0, sizeof d.offsetVector);
    std::memset(d.bodyPointOffset, 0, sizeof d.bodyPointOffset);
    d.centreOffset = 0.0f;
    std::memset(d.lateralSpare, 0, sizeof d.lateralSpare);
    d.offTrackClass = 0;
    std::memset(d.bodyPointClass, 0, sizeof d.bodyPointClass);
    d.sharpBend = d.mildBend = 0;
    d.tendency = 0.0f;
    return placed;
}
