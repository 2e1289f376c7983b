#include "tool_support.h"
#include "racesim/race_sim.h"

#include "ai/driver_setup.h"
#include "ai/racing_line.h"
#include "ai/track_data.h"
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "foundation/package_handler.h"
#include "mkdata/sample_folder.h"
#include "physics/car_place.h"
#include "physics/car_sample.h"
#include "platform/video_software.h"
#include "renderer/drender.h"
#include "physics/car_setup.h"
#include "physics/car_update.h"
#include "physics/drivetrain.h"
#include "physics/physics.h"
#include "physics/race_start.h"
#include "physics/state_hash.h"
#include "physics/track_zones.h"
#include "physics/trackside_objects.h"
#include "race/gfx_content.h"
#include "race/race_load.h"
#include "race/race_loop.h"
#include "race/race_order.h"
#include "race/race_setup.h"
#include "scene/engine.h"
#include "scene/objects.h"
#include "scene/package_index.h"
#include "scene/world_collision.h"
#include "shell/file_load.h"
#include "shell/main_package.h"
#include "shell/track_table.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr double kStep = 0.00625; // s, 160 steps a second
constexpr uint32_t kSettleSteps = 100;
constexpr double kSettleFrame = 0.625; // s
constexpr uint32_t kCountdownSteps = 960;
// The grid as the race loop lays it out: start distance, row spacing, side
// offset and the odd places' stagger (m).
constexpr float kGridStart = -5.1f, kRowSpacing = 7.4f, kGridSide = 5.0f, kGridStagger = 1.5f;
constexpr char kLocation[] = "Ashvale";
constexpr char kVariant[] = "Short";
// The models' textures need a device: the software one, with no window.
constexpr uint32_t kWidth = 640, kHeight = 480;

struct LoadedText {
    char* data = nullptr;
    uint32_t size = 0;
};

struct SimState {
    HeadlessPresenter presenter;
    UGP007_PakFileHandler package;
    bool video = false, renderer = false, engine = false, content = false, ai = false;
    CarDataRecord* carData = nullptr;
    uint32_t carDataCount = 0;
    DriverEntry* drivers = nullptr;
    uint32_t driverCount = 0;
    TrackEntry* tracks = nullptr;
    uint32_t trackCount = 0;
    uint32_t world = 0;
    GFX_CAR* models[RACESIM_CARS] = {};
    LoadedText mainMotion, pitMotion, telemetry; // the drivers keep pointers into them
    RacesimRace settings;
    uint32_t raceSteps = 0;
};

SimState* g_sim = nullptr;

uint32_t g_resets = 0;
uint32_t (*g_reset)(PHY_CAR*, float) = nullptr;

uint32_t countReset(PHY_CAR* car, float seconds)
{
    ++g_resets;
    return g_reset ? g_reset(car, seconds) : 0;
}

bool fail(const std::string& what)
{
    std::fprintf(stderr, "racesim: %s\n", what.c_str());
    return false;
}

std::string trackFile(const char* name)
{
    return std::string("Data\\Location\\") + kLocation + "\\" + kVariant + "\\" + name;
}

bool loadText(const std::string& name, LoadedText* out)
{
    out->data = static_cast<char*>(file_Load(name.c_str(), &out->size));
    return out->data != nullptr;
}

void freeText(LoadedText* text)
{
    if (text->data)
        file_Free(text->data);
    *text = LoadedText{};
}

template <typename Record, typename Reader>
bool loadTable(const char* name, Reader read, Record** table, uint32_t* count)
{
    uint32_t size = 0;
    void* data = file_Load(name, &size);
    if (!data)
        return fail(std::string("no ") + name);
    *table = read(data, size, count);
    file_Free(data);
    return *table ? true : fail(std::string("cannot read ") + name);
}

bool findTrack(uint32_t* id)
{
    for (uint32_t i = 0; i < g_sim->trackCount; ++i) {
        const char* location = track_LocationName(track_LocationIndex(g_sim->tracks[i]));
        const char* variant = track_VariantName(track_VariantIndex(g_sim->tracks[i]));
        if (location && variant && std::strcmp(location, kLocation) == 0 && std::strcmp(variant, kVariant) == 0) {
            *id = i;
            return true;
        }
    }
    return fail("the track table has no Ashvale Short");
}

// The race set-up as the front end leaves it: the player's car on grid place
// 0, handed to the computer, and 18 computer drivers, all in model 20.
bool setUpRace(const RacesimRace& settings)
{
    RaceSetupBlock& r = RaceSetup;
    race_SetupClear();
    r.Tracks = g_sim->tracks;
    r.TrackCount = g_sim->trackCount;
    r.CarData = g_sim->carData;
    r.CarDataCount = g_sim->carDataCount;
    r.Drivers = g_sim->drivers;
    r.DriverCount = g_sim->driverCount;
    r.GameDamage = 2;
    r.GameRules = settings.rules;
    r.GameAtmosphere = 0;
    r.TrackObjectDetail = 2;
    r.GameTrackMode = 0;
    uint32_t track = 0;
    if (RACESIM_CAR_MODEL >= g_sim->carDataCount)
        return fail("the car table has no model 20");
    if (g_sim->driverCount == 0)
        return fail("the driver table is empty");
    const PHY_CARSETUP setup = phy_CpuSetupDefaults();
    // RACESIM_NCARS: a smaller field, from the player's car on.
    const char* field = std::getenv("RACESIM_NCARS");
    const uint32_t cars = field ? std::clamp<uint32_t>(uint32_t(std::atoi(field)), 1, RACESIM_CARS) : RACESIM_CARS;
    if (!findTrack(&track) || !race_SetTrack(track) || !race_SetLaps(settings.laps) || !race_SetNumPlayers(cars) ||
        !race_SetPlayer(0, "Player", RACESIM_CAR_MODEL, 0, &setup))
        return fail("the race set-up refused the race");
    for (uint32_t g = 1; g < cars; ++g)
        if (!race_SetComputerPlayer(g, (g - 1) % g_sim->driverCount, RACESIM_CAR_MODEL, 0))
            return fail("the race set-up refused a computer driver");
    r.Cars[0].statusFlags |= PHY_STATUS_COMPUTER;
    return true;
}

// The track (world, collision map, zones, props) as the race load has it,
// then the drivers' lines and recorded lap on its collision map.
bool loadTrack()
{
    if (!gfx_TrackLoadPlatform(&g_sim->world, RaceSetup.TrackId) || !gfx_TrackCollisionMap())
        return fail("the track does not load");
    if (!loadText(trackFile("Track.mot"), &g_sim->mainMotion) ||
        !loadText(trackFile("Trackpit.mot"), &g_sim->pitMotion) || !loadText(trackFile("Track.tmd"), &g_sim->telemetry))
        return fail("the racing lines or the recorded lap are missing");
    ai_SetSectorList(gfx_TrackCollisionMap());
    g_sim->ai = true;
    if (!ai_Init(g_sim->mainMotion.data, g_sim->mainMotion.size, g_sim->pitMotion.data, g_sim->pitMotion.size,
                 g_sim->telemetry.data, g_sim->telemetry.size))
        return fail("the racing lines do not build");
    return true;
}

// The car's model with its wheels; the physics dents the body toward the
// model's damage buffers and a race start puts the loaded vertices back.
bool loadCar(uint32_t grid, PHY_CAR& car, uint32_t objects[PHY_CAR_OBJECTS])
{
    GFX_CAR*& model = g_sim->models[grid];
    if (!gfx_CarLoadPlatform(&model, car.carModelId, 0, 0, car.playerType == PHY_PLAYER_HUMAN ? 1 : 0))
        return fail("the car model does not load");
    objects[0] = model->body;
    for (uint32_t w = 0; w < GFX_CAR_WHEELS; ++w)
        objects[1 + w] = model->wheels[w];
    gfx_CarBindPhysics(model, &car);
    return true;
}

void setRace()
{
    PHY_RACE race = event_PhysicsRace();
    if (g_sim->ai) {
        race.trackDirection = int16_t(ai_TrackDirection());
        race.mainLine = ai_MainPath();
        race.pitLine = ai_PitPath();
    }
    race.map = gfx_TrackCollisionMap();
    phy_SetRace(race);
}

bool setUpCars()
{
    setRace();
    cpu_SeedRand(CPU_RAND_SEED); // the drivers' spreads are drawn afresh every race
    for (uint32_t g = 0; g < RaceSetup.NumPlayers; ++g) {
        PHY_CAR& car = RaceSetup.Cars[g];
        uint32_t objects[PHY_CAR_OBJECTS] = {};
        if (!loadCar(g, car, objects))
            return false;
        PHY_CARSETUP* setup = car.playerType == PHY_PLAYER_HUMAN ? &car.humanSetup : nullptr;
        if (phy_Init(&car, &g_sim->carData[car.carModelId], objects, car.tyre, 0, setup) != 1)
            return fail("a car does not set up");
    }
    phy_RaceStartReset();
    return true;
}

} // namespace

bool racesim_Open(const std::string& gameFolder, const RacesimRace& settings)
{
    racesim_Close();
    std::error_code error;
    std::filesystem::current_path(gameFolder, error);
    if (error)
        return fail("no game folder " + gameFolder);
    log_SetOutput(tool_LogToStderr);
    g_sim = new SimState();
    g_sim->settings = settings;
    video_Install(std::make_unique<SoftwareVideoSystem>(video_DefaultEnumeration(0, 0), &g_sim->presenter));
    g_sim->video = true;
    if (drender_Init(nullptr, 0) != 1 ||
        drender_InitDisplayMode(kWidth, kHeight, DRENDER_32BIT | DRENDER_ZBUFFER | DRENDER_ONE_BACKBUFFER) != 1)
        return fail("no headless display");
    g_sim->renderer = true;
    if (g_sim->package.Init("Data\\Main.dta", 0, 1, 4096) != FILE_OK)
        return fail("no data package");
    main_PakHandler = &g_sim->package;
    if (!ge_Init())
        return fail("the scene engine does not start");
    g_sim->engine = true;
    phy_ModuleInit();
    ai_InstallHooks();
    phy_Drive = PHY_DRIVE_CONTEXT{};
    if (!loadTable("Data\\Car\\Cars.Bin", cardata_ReadTable, &g_sim->carData, &g_sim->carDataCount) ||
        !loadTable("Data\\Drivers\\Drivers.Bin", driver_ReadTable, &g_sim->drivers, &g_sim->driverCount) ||
        !loadTable("Data\\Location\\Tracks.Bin", track_ReadTable, &g_sim->tracks, &g_sim->trackCount))
        return false;
    if (const char* w = std::getenv("RACESIM_W")) // index=value,... applied to every car record
        cardata_OverrideWords(g_sim->carData, g_sim->carDataCount, w);
    gfx_ContentInit();
    g_sim->content = true;
    if (!setUpRace(settings))
        return false;
    setRace(); // the props' placement reads the race's track
    return loadTrack() && setUpCars();
}

void racesim_Settle()
{
    const PHY_RACE& race = phy_GetRace();
    for (uint32_t g = 0; g < race.carCount; ++g) {
        phy_CarPlaceOnGrid(&race.cars[g], g, kGridStart, kRowSpacing, kGridSide, kGridStagger);
        phy_CarStandOnGrid(&race.cars[g]);
    }
    for (uint32_t i = 0; i < kSettleSteps; ++i)
        phy_Update(PHY_MODE_SETTLE, kStep);
    phy_UpdateCars(kSettleFrame);
    // The countdown's clock: the race has not begun.
    RaceSetup.RaceTime = 0;
    for (RaceSetup.StepCount = 0; RaceSetup.StepCount < kCountdownSteps; ++RaceSetup.StepCount) {
        game_StepTimes(false);
        phy_Update(PHY_MODE_COUNTDOWN, kStep);
    }
    g_sim->raceSteps = 0;
}

void racesim_Step()
{
    // The race's step count and clock as the race loop keeps them.
    RaceSetup.StepCount = GAME_COUNTDOWN_END + g_sim->raceSteps;
    game_StepTimes(true);
    phy_Update(PHY_MODE_RACE, kStep);
    ++g_sim->raceSteps;
    if (g_sim->raceSteps % RACESIM_FRAME_STEPS == 0)
        phy_UpdateCars(kStep * double(RACESIM_FRAME_STEPS));
}

uint64_t racesim_Hash()
{
    const PHY_RACE& race = phy_GetRace();
    return phy_StateHash(race.cars, race.carCount);
}

uint32_t racesim_RaceSteps() { return g_sim ? g_sim->raceSteps : 0; }

void racesim_Close()
{
    if (!g_sim)
        return;
    if (g_sim->ai)
        ai_Exit();
    for (GFX_CAR*& model : g_sim->models)
        if (model)
            gfx_CarFreePlatform(&model);
    if (g_sim->content)
        gfx_ContentExit();
    freeText(&g_sim->mainMotion);
    freeText(&g_sim->pitMotion);
    freeText(&g_sim->telemetry);
    phy_ModuleExit();
    phy_SetHooks(PHY_HOOKS{});
    race_SetupClear();
    RaceSetup.Tracks = nullptr;
    RaceSetup.CarData = nullptr;
    RaceSetup.Drivers = nullptr;
    if (g_sim->engine)
        ge_Exit();
    main_PakHandler = nullptr;
    if (g_sim->renderer)
        drender_Exit();
    if (g_sim->video)
        video_Install(nullptr);
    mem_Free(g_sim->carData);
    mem_Free(g_sim->drivers);
    mem_Free(g_sim->tracks);
    delete g_sim;
    g_sim = nullptr;
}

namespace {

// The diagnostic switches of a run of laps, read once.
struct LapsTrace {
    int car = -1;        // RACESIM_TRACE: the car whose driving is printed
    uint32_t every = 80; // RACESIM_EVERY: steps between its lines
    bool debug = false;  // RACESIM_DEBUG: the first non-finite field
};

LapsTrace lapsTrace()
{
    LapsTrace t;
    if (const char* car = std::getenv("RACESIM_TRACE"))
        t.car = std::atoi(car);
    if (const char* every = std::getenv("RACESIM_EVERY"))
        t.every = std::max(1, std::atoi(every));
    t.debug = std::getenv("RACESIM_DEBUG") != nullptr;
    return t;
}

const float* bodyPosition(const PHY_CAR& c)
{
    static const float kNone[3] = {};
    return c.dyn.bodyTransform ? &c.dyn.bodyTransform->position.x : kNone;
}

void printDriving(float seconds, int index, const PHY_CAR& c)
{
    const float* p = bodyPosition(c);
    std::fprintf(stderr,
                 "t %6.2f car %d: kmh %6.1f tgt %6.1f st %5.2f thr %4.2f brk %4.2f ld %7.1f lat %6.2f tend %5.2f "
                 "ds %u gear %u pos %7.1f %7.1f\n",
                 seconds, index, c.dyn.speedKmh, c.driver.targetSpeed, c.driver.steering, c.driver.throttle,
                 c.driver.brake, c.lineDistance, c.driver.lateralOffset, c.driver.tendency, c.driver.driveState,
                 c.dyn.gear, p[0], p[2]);
}

void printNonFinite(uint32_t step, uint32_t index, uint32_t bad, const PHY_CAR& c)
{
    const float* p = bodyPosition(c);
    std::fprintf(stderr,
                 "first nonfinite step %u car %u: n=%u speed %f steer %f thr %f brk %f tgt %f lat %f tend %f ld %f "
                 "pos %f %f %f vel %f %f %f state %u\n",
                 step, index, bad, c.dyn.speedKmh, c.driver.steering, c.driver.throttle, c.driver.brake,
                 c.driver.targetSpeed, c.driver.lateralOffset, c.driver.tendency, c.lineDistance, p[0], p[1], p[2],
                 c.dyn.velocity[0], c.dyn.velocity[1], c.dyn.velocity[2], c.driver.driveState);
    for (uint32_t w = 0; w < PHY_WHEELS; ++w)
        std::fprintf(stderr, "  wheel %u: spin %g drive %g brake %g load %g surface %d\n", w, c.wheel[w].spin,
                     c.wheel[w].driveTorque, c.wheel[w].brakeTorque, c.wheel[w].load, c.wheel[w].surface);
}

} // namespace

RacesimLaps racesim_RunLaps(uint32_t laps, uint32_t maxSteps)
{
    RacesimLaps out;
    const PHY_RACE& race = phy_GetRace();
    out.cars = std::min<uint32_t>(race.carCount, RACESIM_CARS);
    if (const TM_DATA* telemetry = ai_Telemetry())
        out.telemetryLap = telemetry->lapTime;
    PHY_HOOKS hooks = phy_GetHooks();
    g_reset = hooks.carResetToLine;
    hooks.carResetToLine = countReset;
    phy_SetHooks(hooks);
    g_resets = 0;
    const LapsTrace trace = lapsTrace();
    bool wentBad[RACESIM_CARS] = {};
    const WCOL_MAP* map = gfx_TrackCollisionMap();
    race_OrderInit(map ? map->segmentCount : 0, 0, laps, 0);
    uint32_t onPitLine[RACESIM_CARS] = {};
    const RacesimRace& settings = g_sim->settings;
    while (out.steps < maxSteps && out.finished < out.cars) {
        if (settings.flagCars && out.steps == settings.flagStep)
            for (uint32_t g = 0; g < out.cars; ++g)
                if (settings.flagCars & (1u << g) && !race.cars[g].flagged) {
                    race.cars[g].flagged = 1;
                    race.cars[g].flagLap = race.cars[g].lapsCompleted;
                }
        racesim_Step();
        ++out.steps;
        // The race order at the step's race time, as the race loop runs it.
        race_OrderStep(RaceSetup.RaceTime);
        if (trace.car >= 0 && uint32_t(trace.car) < out.cars && out.steps % trace.every == 0)
            printDriving(float(out.steps) * float(kStep), trace.car, race.cars[trace.car]);
        out.finished = 0;
        for (uint32_t g = 0; g < out.cars; ++g) {
            const uint32_t bad = phy_CarNonFinite(race.cars[g]);
            if (bad && !out.nonFinite && trace.debug)
                printNonFinite(out.steps, g, bad, race.cars[g]);
            out.nonFinite += bad;
            if (bad && !wentBad[g]) {
                wentBad[g] = true;
                ++out.nonFiniteCars;
            }
            const PHY_CAR& car = race.cars[g];
            out.flagged[g] = car.flagged;
            const uint32_t pit = car.driver.pathIndex == PHY_PATH_PIT ? 1 : 0;
            if (onPitLine[g] && !pit)
                ++out.pitTrips[g];
            onPitLine[g] = pit;
            const ProgressState* p = race_CarProgress(g);
            const bool finished = race_CarFinished(g);
            const uint32_t done = finished ? laps : p->lap - 1;
            if (done > out.lapsDone[g] && out.lapsDone[g] < RACESIM_MAX_LAPS)
                out.lapTime[g][out.lapsDone[g]] = float(p->lastLapTime) / 10000.0f;
            out.lapsDone[g] = done;
            out.finished += finished ? 1 : 0;
        }
    }
    for (uint32_t g = 0; g < out.cars; ++g)
        for (uint32_t l = 1; l < out.lapsDone[g] && l < RACESIM_MAX_LAPS; ++l) {
            const float t = out.lapTime[g][l];
            out.lapMin = out.lapMin == 0.0f || t < out.lapMin ? t : out.lapMin;
            out.lapMax = t > out.lapMax ? t : out.lapMax;
        }
    hooks.carResetToLine = g_reset;
    phy_SetHooks(hooks);
    out.resets = g_resets;
    out.hash = racesim_Hash();
    return out;
}

namespace {

// The game folder a bench runs on: the one given, or the sample folder
// written into a temporary folder that goes again with this.
class BenchFolder {
public:
    BenchFolder(const char* name, const char* gameFolder)
    {
        namespace fs = std::filesystem;
        if (gameFolder) {
            m_folder = fs::absolute(gameFolder).string();
            return;
        }
        m_made = fs::temp_directory_path() / (std::string("vrax_bench_") + name + "_" + std::to_string(getpid()));
        fs::create_directories(m_made);
        if (sample_WriteGameFolder(m_made.string().c_str()))
            m_folder = m_made.string();
        else
            std::fprintf(stderr, "%s: the sample folder could not be written\n", name);
    }
    ~BenchFolder()
    {
        if (m_made.empty())
            return;
        std::error_code error;
        std::filesystem::remove_all(m_made, error);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
    // Empty when there is none.
    const std::string& path() const { return m_folder; }

private:
    std::string m_folder;
    std::filesystem::path m_made;
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double timesRealTime(uint32_t steps, double seconds) { return seconds > 0.0 ? double(steps) * kStep / seconds : 0.0; }

// A bench's race: opened in the bench's folder and settled, then run and
// reported by `race`; the exit status.
template <typename Race>
int benchRace(const char* name, const char* gameFolder, Race race)
{
    BenchFolder folder(name, gameFolder);
    if (folder.path().empty())
        return 1;
    const bool opened = racesim_Open(folder.path());
    if (opened) {
        racesim_Settle();
        race();
    }
    racesim_Close();
    return opened ? 0 : 1;
}

} // namespace

int racesim_Bench(const char* name, const char* gameFolder, uint32_t steps, double target)
{
    return benchRace(name, gameFolder, [&] {
        const auto start = std::chrono::steady_clock::now();
        for (uint32_t i = 0; i < steps; ++i)
            racesim_Step();
        std::printf("%s: %u cars, %u steps: %.1f x real time (target %.0f)\n", name, RACESIM_CARS, steps,
                    timesRealTime(steps, secondsSince(start)), target);
    });
}

int racesim_LapsBench(const char* name, const char* gameFolder, uint32_t laps, uint32_t maxSteps, double target)
{
    return benchRace(name, gameFolder, [&] {
        const auto start = std::chrono::steady_clock::now();
        const RacesimLaps r = racesim_RunLaps(laps, maxSteps);
        const double seconds = secondsSince(start);
        std::printf("%s: %u cars %u laps, finished %u, resets %u, nan %u, laps %.1f-%.1f s (telemetry %.1f s), %.1f x "
                    "real time (target %.0f)\n",
                    name, r.cars, laps, r.finished, r.resets, r.nonFiniteCars, double(r.lapMin), double(r.lapMax),
                    double(r.telemetryLap), timesRealTime(r.steps, seconds), target);
    });
}
