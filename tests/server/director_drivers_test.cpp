// The computer drivers against the server's pace bound: whole races of the
// game's own computer drivers (racesim's load and stepping of the sample
// folder's single race) handed, car by car and ten states a second, to a
// race director as the players' car states, with every car's figures from
// its data as the dedicated server takes them. For each sample track, each
// class's field and dry and wet, and the race mirrored (the sample oval is
// the same either way round, so a mirrored race is the drivers' race the
// other way round), no car drives a sector faster than its car can, nor
// keeps up more pull than its car has, and none loses a lap to either; nor
// does a car a crash throws into the air.
// Some races give the drivers a recorded lap 1.3 times as fast, which they
// drive at about that pace (25 s laps of the short track for 33): truly
// faster drivers keep their laps too.
#include "server/director.h"
#include "server/grid.h"
#include "server/protocol_bot.h"

#include "foundation/memory.h"
#include "foundation/package_handler.h"
#include "multiplayer/game_messages.h"
#include "physics/car_class.h"
#include "physics/car_state.h"
#include "physics/physics.h"
#include "physics/telemetry.h"
#include "physics/telemetry_sample.h"
#include "race/gfx_content.h"
#include "racesim/race_sim.h"
#include "shell/track_table.h"
#include "shell/track_table_sample.h"
#include "support/game_folder.h"
#include "support/sample_game.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kDriversLaps = 3;
constexpr uint32_t kDriversStateSteps = 16; // race steps of 1/160 s between two states: ten a second
// The crash's throw: m/s up, and rad/s about the body's axes (x right, y up,
// z forward); then its knocks every 0.5 s, each kJostle m/s across its way
// and kHover m/s up (as high again as it falls in 0.5 s).
constexpr float kThrowUp = 9.0f;
constexpr float kThrowTurn[3] = {1.0f, 2.0f, 6.0f};
constexpr float kJostle = 7.0f;
constexpr float kHover = 2.45f;
constexpr uint32_t kJostles = 8;
constexpr float kThrowAside = 15.0f; // m/s, into a wall

struct DriversRun {
    const WCOL_MAP* map = nullptr;
    const CarDataRecord* cars = nullptr;
    uint32_t carCount = 0;
};

// The car's state as the game packs it (its body's place and orientation),
// where it is or mirrored across the oval's long axis: z to -z, and the
// body's quaternion (q0, q1, q2, q3) to (q0, -q1, -q2, q3), which mirrors
// its up axis with it (what the server reads of the orientation).
std::vector<uint8_t> driversState(uint32_t grid, uint32_t time, const PHY_CAR& car, bool mirrored)
{
    const float* p = &car.dyn.bodyTransform->position.x;
    PHY_NETSTATE s{};
    s.position[0] = p[0];
    s.position[1] = p[1];
    s.position[2] = mirrored ? -p[2] : p[2];
    const float* q = car.dyn.orientation;
    s.orientation[0] = q[0];
    s.orientation[1] = mirrored ? -q[1] : q[1];
    s.orientation[2] = mirrored ? -q[2] : q[2];
    s.orientation[3] = q[3];
    uint8_t packed[PHY_STATE_FULL_SIZE];
    phy_CarStatePack(packed, sizeof packed, s, 0);
    std::vector<uint8_t> m(MSG_CAR_STATE_SIZE);
    msg_BuildCarState(m.data(), MSG_CAR_STATE_SIZE, grid, time, packed, sizeof packed);
    return m;
}

// The sample oval's recorded lap with every speed `pace` times its own, in
// place of both variants' in the folder's main package.
bool driversRecordedLap(const std::filesystem::path& folder, float pace)
{
    std::string text = tm_SampleText();
    TM_DATA* data = tm_Parse(text.data(), uint32_t(text.size()));
    if (!data)
        return false;
    for (uint32_t i = 0; i <= data->sampleCount; ++i)
        data->channels[TM_SPEED][i] *= pace;
    const std::string lap = tm_Format(data);
    mem_Free(data);
    UGP007_PakFileHandler package;
    const std::string name = (folder / "Data" / "Main.dta").string();
    if (package.Init(name.c_str(), 0, 0, 0) != FILE_OK)
        return false;
    for (const char* variant : {"Short", "Long"}) {
        const std::string member = std::string("Data\\Location\\Ashvale\\") + variant + "\\Track.tmd";
        if (package.DeleteFile(member.c_str()) != FILE_OK ||
            package.SaveFile(member.c_str(), lap.data(), uint32_t(lap.size()), 0) != FILE_OK)
            return false;
    }
    return true;
}

// One race of the computer drivers handed to a director car by car, ten
// states a second, until every car has finished (or four minutes); `step`
// runs after each race step (the number of steps so far), and `told` gets
// what the server says to each grid position.
struct DriversRace {
    uint32_t car = 0;
    const char* variant = "Short";
    uint32_t track = 0;
    bool rain = false;
    bool mirrored = false;
    std::function<void(uint32_t)> step;
};
struct DriversTold {
    std::vector<std::string> lines[DIRECTOR_MAX_PLAYERS];
};

class DriversAgainstThePace : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override { ASSERT_TRUE(copySampleGameFolder(dir.path())); }

    // The race run on d (started here, stopped by the caller); false when it
    // could not be run.
    // One race with its leader thrown by a crash, judged (the case below).
    void thrown(const char* name, bool jostled, float sideways);

    bool runRace(const DriversRace& c, Director& d, DriversTold& told, uint32_t& field, const std::string& name)
    {
        RacesimRace settings;
        settings.laps = kDriversLaps;
        settings.car = c.car;
        settings.variant = c.variant;
        settings.rain = c.rain;
        if (!racesim_Open(dir.path().string(), settings)) {
            ADD_FAILURE() << name << ": the race does not open";
            return false;
        }
        racesim_Settle();
        const PHY_RACE& race = phy_GetRace();
        m_run = DriversRun{content_TrackCollisionMap(), race.cars ? race.cars[0].carData : nullptr, 0};
        m_told = &told;
        if (!m_run.map || race.carCount < 2) {
            ADD_FAILURE() << name << ": no map or field";
            return false;
        }
        field = std::min<uint32_t>(race.carCount, DIRECTOR_MAX_PLAYERS);
        AprotServer* idle = &m_idle;
        DirectorSettings rules;
        rules.maxPlayers = DIRECTOR_MAX_PLAYERS;
        rules.trackCount = 2;
        rules.carCount = 40;
        rules.user = this;
        // What the server says to a player: its chat lines.
        rules.send = [](void* user, uint32_t client, const uint8_t* data, uint32_t length, uint32_t) -> uint32_t {
            auto* self = static_cast<DriversAgainstThePace*>(user);
            if (length > 1 && data[0] == MSG_CHAT && client >= 1 && client <= DIRECTOR_MAX_PLAYERS)
                self->m_told->lines[client - 1].emplace_back(reinterpret_cast<const char*>(data + 1),
                                                             strnlen(reinterpret_cast<const char*>(data + 1), length - 1));
            return 0;
        };
        rules.drop = [](void*, uint32_t) {};
        rules.trackMap = [](uint32_t, void* user) { return static_cast<DriversAgainstThePace*>(user)->m_run.map; };
        rules.carTopSpeed = [](uint32_t car, uint32_t, void*) {
            const PHY_RACE& r = phy_GetRace();
            for (uint32_t g = 0; g < r.carCount; ++g)
                if (r.cars[g].carModelId == car)
                    return double(phy_TopSpeed(r.cars[g].carData, car, tm_GearTable));
            return 0.0;
        };
        rules.carPace = [](uint32_t car, uint32_t, PaceCar* out, void*) {
            const PHY_RACE& r = phy_GetRace();
            for (uint32_t g = 0; g < r.carCount; ++g)
                if (r.cars[g].carModelId == car)
                    return pace_CarOf(r.cars[g].carData, car, tm_GearTable, out);
            return false;
        };
        if (!director_Start(&d, idle, rules)) {
            ADD_FAILURE() << name << ": the director does not start";
            return false;
        }
        const uint32_t options =
            (c.mirrored ? uint32_t(MSG_JOIN_DIRECTION) : 0u) | (c.rain ? uint32_t(MSG_JOIN_CONDITION) : 0u);
        double now = 100.0;
        for (uint32_t g = 0; g < field; ++g) {
            director_Tick(&d, now);
            director_Joined(&d, g + 1);
            const std::vector<uint8_t> join =
                bot_Join("Car " + std::to_string(g), c.track, kDriversLaps, race.cars[g].carModelId, options);
            director_Message(&d, g + 1, join.data(), uint32_t(join.size()));
            director_Message(&d, g + 1, join.data(), uint32_t(join.size()));
        }
        now += DIRECTOR_START_WAIT + 0.1;
        director_Tick(&d, now);
        EXPECT_EQ(d.phase, DIRECTOR_RACE) << name;
        EXPECT_EQ(d.gridCount, field) << name;
        // Every car on its grid place, then every game's loop begun: the grid complete.
        for (uint32_t g = 0; g < field; ++g) {
            const std::vector<uint8_t> state = driversState(g, 1, race.cars[g], c.mirrored);
            director_Message(&d, g + 1, state.data(), uint32_t(state.size()));
            std::vector<uint8_t> begun(MSG_STATUS_CODE_SIZE, 0);
            begun[0] = MSG_STATUS_CODE;
            begun[1] = MSG_CODE_LOOP_BEGUN;
            director_Message(&d, g + 1, begun.data(), uint32_t(begun.size()));
        }
        director_Tick(&d, now);
        EXPECT_TRUE(d.gridComplete) << name;
        if (!d.gridComplete)
            return false;
        // The cars go at the countdown's end, the drivers' first step.
        const double start = d.startTime;
        uint32_t steps = 0;
        bool all = false;
        while (!all && steps < 160u * 60u * 4u) {
            racesim_Step();
            ++steps;
            if (c.step)
                c.step(steps);
            if (steps % kDriversStateSteps)
                continue;
            now = start + double(steps) / 160.0;
            d.now = now;
            for (uint32_t g = 0; g < field; ++g) {
                if (!d.players[g].client)
                    continue;
                const std::vector<uint8_t> state =
                    driversState(g, 2 + uint32_t(double(steps) * 1000.0 / 160.0), race.cars[g], c.mirrored);
                director_Message(&d, g + 1, state.data(), uint32_t(state.size()));
            }
            director_Tick(&d, now);
            all = true;
            for (uint32_t g = 0; g < field; ++g)
                all = all && (!d.players[g].client || d.players[g].finished);
        }
        return true;
    }

private:
    AprotServer m_idle{};
    DriversRun m_run;
    DriversTold* m_told = nullptr;
};

TEST_F(DriversAgainstThePace, EveryComputerDriverKeepsEveryLap)
{
    struct Case {
        uint32_t car; // the player's: its class's field races
        const char* variant;
        uint32_t track; // its entry in the sample track table
        bool rain;
        float pace = 1.0f; // of the recorded lap the drivers follow
    };
    const Case cases[] = {
        {0, "Short", 0, false},        {0, "Short", 0, true},  {0, "Long", 1, false},  {0, "Long", 1, true},
        {25, "Short", 0, false},       {25, "Short", 0, true}, {25, "Long", 1, false}, {25, "Long", 1, true},
        {0, "Short", 0, false, 1.3f},  {25, "Long", 1, true, 1.3f},
    };
    double tightest = 1e9; // the shortest sector over its bound, of all
    double hardest = 0.0;  // the hardest pull kept up against its car's, of all
    for (const Case& c : cases)
        for (bool mirrored : {false, true}) {
            const std::string name = std::string(c.variant) + " car " + std::to_string(c.car) +
                                     (c.rain ? " wet" : " dry") + (mirrored ? " reversed" : "") +
                                     (c.pace != 1.0f ? " at 1.3 times the recorded lap" : "");
            ASSERT_TRUE(driversRecordedLap(dir.path(), c.pace)) << name;
            ScopedCwd cwd(dir.path());
            Director d{};
            DriversTold told;
            uint32_t field = 0;
            DriversRace race;
            race.car = c.car;
            race.variant = c.variant;
            race.track = c.track;
            race.rain = c.rain;
            race.mirrored = mirrored;
            ASSERT_TRUE(runRace(race, d, told, field, name));
            for (uint32_t g = 0; g < field; ++g) {
                const DirectorPlayer& p = d.players[g];
                ASSERT_NE(p.client, 0u) << name << ": car " << g << " dropped";
                EXPECT_EQ(p.paceStrikes, 0u) << name << ": car " << g;
                EXPECT_TRUE(p.finished) << name << ": car " << g << " laps " << p.lapsDone;
                for (const std::string& line : told.lines[g])
                    ADD_FAILURE() << name << ": car " << g << " told: " << line;
                ASSERT_GT(p.paceBound[0], 0.0) << name;
            }
            tightest = std::min(tightest, d.tightestPace);
            hardest = std::max(hardest, d.hardestPull);
            uint32_t best = 0;
            for (uint32_t g = 0; g < field; ++g)
                if (d.players[g].bestLap && (!best || d.players[g].bestLap < best))
                    best = d.players[g].bestLap;
            std::printf("%s: best lap %.1f s, hardest pull kept up %.3f of its car's\n", name.c_str(),
                        double(best) / 1000.0, d.hardestPull);
            director_Stop(&d);
            racesim_Close();
        }
    // The drivers' fastest sector against its bound: the room the margin leaves.
    std::printf("the computer drivers' fastest sector: %.3f of its bound (a sector under %.3f loses its lap)\n",
                tightest, 1.0 - DIRECTOR_PACE_MARGIN);
    EXPECT_GT(tightest, 1.0 - DIRECTOR_PACE_MARGIN);
    std::printf("the computer drivers' hardest pull kept up: %.3f of their car's (over %.3f is a strike)\n", hardest,
                1.0 + DIRECTOR_PULL_MARGIN);
    EXPECT_LT(hardest, 1.0 + DIRECTOR_PULL_MARGIN);
}

// An honest car thrown by a crash: in a reversed wet race on the short
// track, 20 s after the start the leader is thrown up and over (its body
// given the speed up and the turn a car launched over another's wheel
// gets), then either, for kJostles x 0.5 s, knocked from side to side and
// kept up in the air as a car caught between others in a pile-up is, or
// thrown sideways across the road as well, into the wall it lands against;
// the physics carries it through the air, down onto the road and on until
// its driver goes on (the car bounces over the road on its body for a long
// while, as the crashed car of a reversed wet race once did). The server
// sees the car in the air and tumbling, and it keeps every lap, told
// nothing; what its states would have kept up judged as on its tyres is
// printed beside what the server judged.
TEST_F(DriversAgainstThePace, ACarThrownIntoTheAirByACrashKeepsItsLaps)
{
    struct Case {
        const char* name;
        bool jostled;
        float sideways; // m/s across its way at the throw
    } const cases[] = {
        {"thrown up and over, knocked from side to side", true, 0.0f},
        {"thrown up and over into the wall", false, kThrowAside},
        {"thrown up and over into the other wall", false, -kThrowAside},
    };
    for (const Case& c : cases)
        thrown(c.name, c.jostled, c.sideways);
}

void DriversAgainstThePace::thrown(const char* name, bool jostled, float sideways)
{
    SCOPED_TRACE(name);
    ASSERT_TRUE(driversRecordedLap(dir.path(), 1.0f));
    ScopedCwd cwd(dir.path());
    constexpr uint32_t kThrown = 0;
    constexpr uint32_t kCrashStep = 160 * 20;
    constexpr uint32_t kKnockSteps = 80;
    std::vector<PacePlace> places; // the thrown car's, as its states give them
    PaceCar paceCar;
    DriversRace race;
    race.rain = true;
    race.mirrored = true;
    race.step = [&](uint32_t steps) {
        PHY_CAR& car = phy_GetRace().cars[kThrown];
        float* v = car.dyn.velocity;
        if (steps == kCrashStep) {
            v[1] += kThrowUp;
            const float level = std::hypot(v[0], v[2]);
            if (level > 1.0f) {
                const float across[2] = {-v[2] / level, v[0] / level};
                v[0] += across[0] * sideways;
                v[2] += across[1] * sideways;
            }
            for (int a = 0; a < 3; ++a) {
                car.dyn.angularMomentum[a] += kThrowTurn[a] * car.dyn.inertia[a];
                car.dyn.angularVelocity[a] = car.dyn.invInertia[a] * car.dyn.angularMomentum[a];
            }
        }
        const uint32_t knock = steps > kCrashStep && (steps - kCrashStep) % kKnockSteps == 0
                                   ? (steps - kCrashStep) / kKnockSteps
                                   : 0;
        if (jostled && knock >= 1 && knock <= kJostles) {
            // Across its way, one side then the other; up again once over the top of its throw.
            const float level = std::hypot(v[0], v[2]);
            const float side = (knock == 1 ? 1.0f : 2.0f) * ((knock & 1) ? kJostle : -kJostle);
            if (level > 1.0f) {
                const float across[2] = {-v[2] / level, v[0] / level};
                v[0] += across[0] * side;
                v[2] += across[1] * side;
            }
            if (knock >= 2)
                v[1] = kHover;
        }
        if (steps % kDriversStateSteps)
            return;
        const float* at = &car.dyn.bodyTransform->position.x;
        PacePlace place;
        place.x = at[0];
        place.y = at[1];
        place.z = -at[2];
        place.time = double(steps) / 160.0;
        places.push_back(place);
    };
    Director d{};
    DriversTold told;
    uint32_t field = 0;
    ASSERT_TRUE(runRace(race, d, told, field, "thrown"));
    ASSERT_TRUE(pace_CarOf(phy_GetRace().cars[kThrown].carData, phy_GetRace().cars[kThrown].carModelId, tm_GearTable,
                           &paceCar));
    PaceJudge onTyres;
    pace_JudgeStart(&onTyres);
    double hardest = 0.0;
    for (const PacePlace& place : places)
        hardest = std::max(hardest, pace_JudgePlace(&onTyres, paceCar, place));
    const DirectorPlayer& p = d.players[kThrown];
    std::printf("the thrown car (%s): %u states off its tyres, the hardest pull kept up %.3f of its car's on its "
                "tyres, %.3f as the server judged it\n",
                name, p.pullAirStates, hardest, p.pullHardest);
    EXPECT_GE(p.pullAirStates, 10u);
    ASSERT_NE(p.client, 0u);
    EXPECT_EQ(p.paceStrikes, 0u);
    EXPECT_TRUE(p.finished);
    EXPECT_EQ(p.lapsDone, kDriversLaps);
    EXPECT_LT(p.pullHardest, 1.0 + DIRECTOR_PULL_MARGIN);
    for (const std::string& line : told.lines[kThrown])
        ADD_FAILURE() << "told: " << line;
    director_Stop(&d);
    racesim_Close();
}

// The server's grid places against the race's own: for both sample tracks
// the race (racesim's load, as the game lays its standing start out along
// the drivers' line) puts every car of its 19 within a metre of
// where the server works its grid position out to be (along the map's
// centre line from the track table's start sector), and the server's
// working leaves the race's description and hooks as they were.
TEST_F(DriversAgainstThePace, TheServerPutsEveryGridPositionWhereTheRaceDoes)
{
    const std::vector<uint8_t> table = track_SampleTable();
    uint32_t count = 0;
    TrackEntry* tracks = track_ReadTable(table.data(), table.size(), &count);
    ASSERT_NE(tracks, nullptr);
    for (const char* variant : {"Short", "Long"}) {
        ScopedCwd cwd(dir.path());
        RacesimRace settings;
        settings.variant = variant;
        ASSERT_TRUE(racesim_Open(dir.path().string(), settings)) << variant;
        racesim_Settle();
        const PHY_RACE& race = phy_GetRace();
        const PHY_CAR* cars = race.cars;
        const PHY_HOOKS hooks = phy_GetHooks();
        GridStart start;
        ASSERT_TRUE(grid_StartOf(tracks[0].modeBlock[0], TRACK_MODE_BLOCK_SIZE, &start));
        EXPECT_EQ(start.sector, uint32_t(TRACK_SAMPLE_START_SECTOR));
        EXPECT_FALSE(start.reversed);
        ASSERT_GE(race.carCount, 19u) << variant;
        for (uint32_t g = 0; g < race.carCount; ++g) {
            float place[3];
            ASSERT_TRUE(grid_PlaceOf(content_TrackCollisionMap(), start, g, place)) << variant << " " << g;
            const float* real = race.cars[g].gridPosition;
            EXPECT_LT(std::hypot(place[0] - real[0], place[2] - real[2]), 1.0f)
                << variant << " grid " << g << ": " << place[0] << ", " << place[2] << " for " << real[0] << ", "
                << real[2];
        }
        EXPECT_EQ(phy_GetRace().cars, cars);
        EXPECT_EQ(phy_GetHooks().pathGetPos, hooks.pathGetPos);
        racesim_Close();
    }
    mem_Free(tracks);
}

} // namespace
