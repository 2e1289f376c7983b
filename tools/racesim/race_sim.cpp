#include "race/race_setup_detail.h"
#include "racesim/race_sim.h"
#include "scene_draw/engine_start.h"
#include "tool_support.h"

#include "ai/driver_setup.h"
#include "ai/track_data.h"
#include "app/race_start.h"
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "foundation/package_handler.h"
#include "frontend/menu_functions.h"
#include "frontend/race_series.h"
#include "mkdata/sample_folder.h"
#include "physics/car_sample.h"
#include "physics/drivetrain.h"
#include "physics/physics.h"
#include "physics/state_hash.h"
#include "platform_media/video_software.h"
#include "race/frame_clock.h"
#include "race/game_random.h"
#include "race/gfx_content.h"
#include "race/race_hooks.h"
#include "race/race_load.h"
#include "race/race_loop.h"
#include "race/race_order.h"
#include "race/race_setup.h"
#include "renderer/drender.h"
#include "renderer/gfx.h"
#include "scene/engine.h"
#include "scene/world_collision.h"
#include "shell/config_values.h"
#include "shell_media/control_layout.h"
#include "shell/control_table.h"
#include "shell/file_load.h"
#include "shell/main_package.h"
#include "shell/prefs.h"
#include "shell/system_screen.h"
#include "shell/track_table.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <time.h>
#include <unistd.h>

namespace {

constexpr double kStep = GAME_STEP_SECONDS; // s, 160 steps a second
constexpr char kLocation[] = "Ashvale";
// The models' textures need a device: the software one, with no window.
constexpr uint32_t kWidth = 640, kHeight = 480;

struct SimState {
    HeadlessPresenter presenter;
    UGP007_PakFileHandler package;
    ControlTable controls{};
    bool video = false, renderer = false, graphics = false, engine = false, layouts = false, hooks = false, loaded = false;
    bool series = false, prepared = false, simulating = false;
    CarDataRecord* carData = nullptr;
    uint32_t carDataCount = 0;
    DriverEntry* drivers = nullptr;
    uint32_t driverCount = 0;
    TrackEntry* tracks = nullptr;
    uint32_t trackCount = 0;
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
        if (location && variant && std::strcmp(location, kLocation) == 0 &&
            std::strcmp(variant, g_sim->settings.variant) == 0) {
            *id = i;
            return true;
        }
    }
    return fail(std::string("the track table has no Ashvale ") + g_sim->settings.variant);
}

// The race settings as the game takes them from its settings: every one at
// the game's default (no settings file is read), then racesim's choice of
// track and its overrides of laps, rules and field, as a player would make
// them in the menus.
bool raceSettings()
{
    uint32_t track = 0;
    if (!findTrack(&track))
        return false;
    if (g_sim->driverCount == 0)
        return fail("the driver table is empty");
    ConfigSettings& s = main_Settings;
    s = ConfigSettings{};
    prefs_Init();
    s.tracks = g_sim->tracks;
    s.trackCount = g_sim->trackCount;
    main_ConfigReadGame();
    // RACESIM_NCARS: a smaller field, drawn from the class's cars as the
    // game draws a single race's opponents.
    if (const char* field = std::getenv("RACESIM_NCARS"))
        s.opponents = std::clamp<uint32_t>(uint32_t(std::atoi(field)), 1, RACESIM_CARS) - 1;
    s.trackIndex = track;
    s.laps = g_sim->settings.laps;
    s.rules = g_sim->settings.rules;
    s.car = g_sim->settings.car;
    s.atmosphere = g_sim->settings.rain ? 1 : 0;
    if (s.car >= g_sim->carDataCount)
        return fail("the car table has no car " + std::to_string(s.car));
    race_SettingsFromConfig();
    RaceSetupBlock& r = RaceSetup;
    r.CarData = g_sim->carData;
    r.CarDataCount = g_sim->carDataCount;
    r.Drivers = g_sim->drivers;
    r.DriverCount = g_sim->driverCount;
    return true;
}

// The race the main menu's single race of the player's class runs: its
// weekend set up and loaded as the menu does it, then the weekend's race
// set up as its session menu's "Race" does. The game seeds the draw of the
// field and grid from the time; racesim takes the fixed second a whole-game
// run on a fixed frame time takes, so both run the same race.
bool setUpRace()
{
    if (!raceSettings())
        return false;
    game_SetRandomTimeSource(game_FixedRandomTime);
    if (!fe_RaceSeriesCreate())
        return fail("no race series");
    g_sim->series = true;
    const uint32_t type = race_Setup().GameCar < FE_ZID_FIRST_CAR ? FE_GAME_TYPE_VRAX_RACE : FE_GAME_TYPE_ZID_RACE;
    ChampWeekend* weekend = fe_SingleRaceWeekendLoad(type);
    g_sim->loaded = weekend != nullptr;
    if (!weekend)
        return fail("the race does not load");
    if (weekend->SetUpNextRace(race_Setup().GameDifficulty) < 0)
        return fail("the race set-up refused the race");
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
    // The race load shows the track's picture while it loads, as the game's does.
    sys_SetScreenSize(kWidth, kHeight);
    if (!gfx_InitPlatform())
        return fail("no graphics layer");
    g_sim->graphics = true;
    if (g_sim->package.Init("Data\\Main.dta", 0, 1, 4096) != FILE_OK)
        return fail("no data package");
    main_PakHandler = &g_sim->package;
    if (!ge_Init())
        return fail("the scene engine does not start");
    g_sim->engine = true;
    phy_ModuleInit();
    PHY_HOOKS hooks = phy_GetHooks();
    ai_FillPhysicsHooks(&hooks);
    phy_SetHooks(hooks);
    phy_Drive = PHY_DRIVE_CONTEXT{};
    if (!loadTable("Data\\Car\\Cars.Bin", cardata_ReadTable, &g_sim->carData, &g_sim->carDataCount) ||
        !loadTable("Data\\Drivers\\Drivers.Bin", driver_ReadTable, &g_sim->drivers, &g_sim->driverCount) ||
        !loadTable("Data\\Location\\Tracks.Bin", track_ReadTable, &g_sim->tracks, &g_sim->trackCount))
        return false;
    if (const char* w = std::getenv("RACESIM_W")) // index=value,... applied to every car record
        cardata_OverrideWords(g_sim->carData, g_sim->carDataCount, w);
    // The player's car is bound to the game's control layout, as in a race,
    // over a control table of no devices: nothing is read from them.
    hdl_SetTable(&g_sim->controls);
    if (!ctrllayout_Init())
        return fail("no control layouts");
    g_sim->layouts = true;
    // The program's race hooks, without sound, effects or the in-race
    // screen: nothing is heard or drawn here, and none moves a car.
    main_RaceHooksInstall();
    race_SetSoundHooks(nullptr);
    race_SetEffectHooks(nullptr);
    race_SetFrontEndHooks(nullptr);
    g_sim->hooks = true;
    if (!setUpRace())
        return false;
    // The computer drives the player's car as one of its own.
    game_SetComputerDrivesHumans(1);
    g_sim->prepared = event_RacePrepare() != 0;
    if (!g_sim->prepared)
        return fail("the race's players cannot be bound to their cars");
    return true;
}

void racesim_Settle()
{
    g_sim->simulating = game_SimulationBegin();
    if (!g_sim->simulating)
        return;
    // The countdown, frame by frame as the game runs it.
    while (race_Setup().StepCount < GAME_COUNTDOWN_END) {
        game_SimulationStep();
        if (race_Setup().StepCount % RACESIM_FRAME_STEPS == 0)
            game_SimulationFrame(kStep * double(RACESIM_FRAME_STEPS));
    }
    g_sim->raceSteps = 0;
}

void racesim_Step()
{
    game_SimulationStep();
    ++g_sim->raceSteps;
    if (g_sim->raceSteps % RACESIM_FRAME_STEPS == 0)
        game_SimulationFrame(kStep * double(RACESIM_FRAME_STEPS));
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
    if (g_sim->simulating)
        game_SimulationEnd();
    if (g_sim->prepared)
        event_RaceCleanup();
    race_End();
    game_SetComputerDrivesHumans(0);
    game_SetRandomTimeSource(nullptr);
    if (g_sim->series)
        fe_RaceSeriesDestroy();
    if (g_sim->hooks)
        main_RaceHooksRemove();
    if (g_sim->layouts)
        ctrllayout_SaveAll(); // frees the layouts; racesim changed none
    if (hdl_GetTable() == &g_sim->controls)
        hdl_SetTable(nullptr);
    phy_ModuleExit();
    phy_SetHooks(PHY_HOOKS{});
    race_SetupClear();
    RaceSetup.NumPlayers = 0;
    RaceSetup.Tracks = nullptr;
    RaceSetup.CarData = nullptr;
    RaceSetup.Drivers = nullptr;
    main_Settings.tracks = nullptr;
    main_Settings.trackCount = 0;
    if (g_sim->engine)
        ge_Exit();
    main_PakHandler = nullptr;
    if (g_sim->graphics)
        gfx_ExitPlatform();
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
    // The race order the countdown's set-up made, counting these laps.
    const WCOL_MAP* map = content_TrackCollisionMap();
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
            if (car.playerType == PHY_PLAYER_HUMAN)
                out.player = g;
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

// The thread's own processor time: on a loaded machine the wall clock also
// counts the time other programs held the core.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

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
        const double cpuStart = threadSeconds();
        for (uint32_t i = 0; i < steps; ++i)
            racesim_Step();
        const double cpu = threadSeconds() - cpuStart;
        const double wall = secondsSince(start);
        // The machine's load beside the figures: on a busy one the wall
        // clock also counts the time other programs held the core.
        double load[1] = {0.0};
        if (getloadavg(load, 1) != 1)
            load[0] = 0.0;
        std::printf("%s: %u cars, %u steps: %.1f x real time in %.3f s wall (target %.0f), %.1f x on its own "
                    "processor time of %.3f s; load %.2f\n",
                    name, phy_GetRace().carCount, steps, timesRealTime(steps, wall), wall, target,
                    timesRealTime(steps, cpu), cpu, load[0]);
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
