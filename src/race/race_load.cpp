/*
 * Loads a race from the global RaceSetup, readies its cars for a run and frees it again. The order
 * is event_RaceLoad, then runs or a session on the loaded track, then event_RaceUnload; a run is
 * itself prepare, race loop and cleanup. The steps share g_raceLoad, which owns the car models and
 * the view and records how far the load got. A failing load returns 0 at once and undoes little
 * itself, leaving the rest for the unload to find there. Models stay loaded between runs, while
 * controls, sounds and physics are bound anew for each.
 */
#include "race/race_load.h"

#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "physics/car_setup.h"
#include "physics/physics.h"
#include "race/camera.h"
#include "race/camera_detail.h"
#include "race/game_glue.h"
#include "race/game_random.h"
#include "race/gfx_content.h"
#include "race/gfx_race.h"
#include "race/race_controls.h"
#include "race/race_display.h"
#include "race/race_hooks.h"
#include "race/race_loop.h"
#include "race/race_setup_detail.h"
#include "race/replay.h"
#include "renderer/drender.h"
#include "renderer/menu_background.h"
#include "renderer/view.h"
#include "scene/cameras.h"
#include "scene/objects.h"
#include "shell/config_values.h"
#include "shell_media/control_layout.h"
#include "shell_media/game_input.h"
#include "shell_media/input_devices.h"

#include <cstdio>
#include <cstring>

namespace {

enum : uint32_t {
    RAIN_TYRE = 2,
    LIGHTNING_CHANCE = 30, // percent of wet races
    VIEW_TURN_ACTION = 7,  // the layout's action that the mouse's left button is bound to
    VIEW_TURN_CONTROL = 0x10000080,
};

struct LoadState {
    LoadedCar* cars = nullptr;
    uint32_t carCount = 0;
    uint32_t world = 0; // the race world the track load made (scene handle); the cars go into it
    bool track = false;
    // Set before the track load is called, whereas track is set from its result, so the unload can
    // tell a failed load from one never begun.
    bool trackTried = false;
    VIEW view{};
    bool viewSet = false;
};

LoadState g_raceLoad;

// Takes the first free model with the car's id, so two cars of the same model need two loaded
// entries. A human car also needs one loaded with its interior; other cars accept either kind.
// Null means that no entry fits, and event_RacePrepare then fails.
LoadedCar* findModel(const PHY_CAR& car)
{
    const bool human = car.playerType == PHY_PLAYER_HUMAN;
    for (uint32_t i = 0; i < g_raceLoad.carCount; ++i) {
        LoadedCar& e = g_raceLoad.cars[i];
        if (!e.taken && e.carModelId == car.carModelId && (!human || e.interior))
            return &e;
    }
    return nullptr;
}

// The body and its first four children: the objects the physics drives.
bool carObjects(GFX_CAR* graphics, uint32_t objects[PHY_CAR_OBJECTS])
{
    // Slots without a child object stay 0. Only a missing body is a failure; a body with fewer
    // children, or none, still counts as success.
    std::memset(objects, 0, sizeof(uint32_t) * PHY_CAR_OBJECTS);
    if (!gfx_CarGetObject(&graphics, 0, &objects[0]) || !objects[0])
        return false;
    uint32_t child = 0;
    if (!ge_ObjectGetFirstChild(&child, objects[0]))
        return true;
    for (uint32_t k = 1; k < PHY_CAR_OBJECTS && child; ++k) {
        objects[k] = child;
        uint32_t next = 0;
        // A failed sibling call gives 0, which ends the loop and leaves the remaining slots at 0.
        child = ge_ObjectGetNextSibling(&next, child) ? next : 0;
    }
    return true;
}

// Fails when the car data is absent or the model id lies outside it, as the id indexes that table
// directly. Only a human car gets the chosen transmission and its own set-up; others pass 0 and
// null.
bool physicsInit(PHY_CAR& car, GFX_CAR* graphics)
{
    const bool human = car.playerType == PHY_PLAYER_HUMAN;
    const uint32_t manual = human ? RaceSetup.GameTransmission : 0;
    PHY_CARSETUP* setup = human ? &car.humanSetup : nullptr;
    uint32_t objects[PHY_CAR_OBJECTS];
    if (!carObjects(graphics, objects) || !RaceSetup.CarData || car.carModelId >= RaceSetup.CarDataCount)
        return false;
    if (!phy_Init(&car, &RaceSetup.CarData[car.carModelId], objects, car.tyre, manual, setup))
        return false;
    if (human) {
        // The log says what the player's set-up made of the car: a set-up
        // that did not reach the race shows here.
        const PHY_DYNAMICS& d = car.dyn;
        char text[200];
        std::snprintf(text, sizeof text,
                      "Player's car: brake torque front %.1f rear %.1f, gear ratios %.3f %.3f %.3f %.3f %.3f %.3f",
                      double(d.brakeTorque[0]), double(d.brakeTorque[2]), double(d.ratio[1]), double(d.ratio[2]),
                      double(d.ratio[3]), double(d.ratio[4]), double(d.ratio[5]), double(d.ratio[6]));
        LOG_INFO(text);
    }
    return true;
}

// Completes the set-up's description with what the load produced. A driving line whose hook is
// unset keeps the value event_PhysicsRace gave it.
void describeRace()
{
    PHY_RACE race = event_PhysicsRace();
    const RaceDriverHooks& drivers = race_DriverHooks();
    race.map = content_TrackCollisionMap();
    race.world = g_raceLoad.world;
    if (drivers.mainLine)
        race.mainLine = drivers.mainLine();
    if (drivers.pitLine)
        race.pitLine = drivers.pitLine();
    phy_SetRace(race);
}

// The human's control layout: the chosen one, else the built-in one.
bool bindControls(PHY_CAR& car)
{
    ControlLayout* layout = ctrllayout_FindByName(RaceSetup.GameControlLayout);
    if (!layout)
        layout = ctrllayout_FindByName(ctrllayout_GetDefaultName());
    if (!layout) {
        LOG_ERROR("Input.pControl == NULL");
        return false;
    }
    // Writes back the name of the layout really used, so that after a fall-back the session's
    // lookup by this name finds the same one.
    std::snprintf(RaceSetup.GameControlLayout, sizeof RaceSetup.GameControlLayout, "%s", layout->name);
    // Changes the shared layout itself, not a copy, and comes before the loop below so that this
    // control's device is enabled with the others.
    layout->actions[VIEW_TURN_ACTION].combinations[0].handles[0] = VIEW_TURN_CONTROL;
    // event_RacePrepare has called di_DevicesDisable before this, so the devices the layout refers
    // to must be switched on again here. Handles 0 and 0xFFFFFFFF are passed over.
    for (const ControlAction& action : layout->actions)
        for (const ControlCombination& combination : action.combinations)
            for (uint32_t handle : combination.handles)
                if (handle && handle != 0xFFFFFFFFu)
                    di_DeviceEnable(handle);
    car.input.control.layout = layout;
    return true;
}

RaceFlowHooks makeFlowHooks()
{
    RaceFlowHooks hooks{};
    hooks.load = event_RaceLoad;
    hooks.run = event_RaceRun;
    hooks.unload = event_RaceUnload;
    hooks.session = event_SessionRun;
    hooks.runTask = event_RaceRunTask;
    hooks.sessionTask = event_SessionRunTask;
    return hooks;
}

} // namespace

PHY_RACE event_PhysicsRace()
{
    PHY_RACE race{};
    race.cars = RaceSetup.Cars;
    race.carCount = race_PlayerCount();
    race.drivers = RaceSetup.Drivers;
    race.driverCount = RaceSetup.DriverCount;
    race.trackIndex = RaceSetup.TrackId;
    race.levelIndex = RaceSetup.GameDifficulty;
    race.reversed = cam_detail::reversed() ? 1 : 0;
    // Bytes 2 and 3 form a signed 16-bit number, low byte first: 0xFE, 0xFF gives 0xFFFE, which is
    // -2. The cast through uint16_t keeps the sign right. Without a block the field keeps its
    // initial value.
    if (const uint8_t* block = cam_detail::modeBlock())
        race.trackDirection = int16_t(uint16_t(block[2] | (block[3] << 8)));
    race.objectDetail = RaceSetup.TrackObjectDetail;
    race.trackLocation = RaceSetup.TrackLocation;
    race.trackVariant = RaceSetup.TrackVariant;
    race.blackFlag = RaceSetup.GameRules;
    race.gameType = RaceSetup.GameType;
    race.gameDamage = RaceSetup.GameDamage;
    race.lapCount = RaceSetup.GameNLaps;
    race.wet = RaceSetup.GameAtmosphere ? 1 : 0;
    race.options = RaceSetup.RaceOptions;
    return race;
}

// In the dry, 2 becomes 0 and other values stay; in the wet, 0 and 1 become 2 and higher values
// stay. Applying it twice changes nothing more, so a tyre already converted may be passed in
// again.
uint32_t event_WeatherTyre(uint32_t tyre)
{
    if (RaceSetup.GameAtmosphere == 0)
        return tyre == RAIN_TYRE ? 0 : tyre;
    return tyre < RAIN_TYRE ? uint32_t(RAIN_TYRE) : tyre;
}

// Only the lowest bit of the condition counts. With flags 0xD40, condition 0 shifts by 6 and gives
// 5, condition 1 shifts by 10 and gives 3. The result is 0..15.
uint32_t event_TrackConditionValue(uint32_t trackFlags, uint32_t condition)
{
    return (trackFlags >> (6 + 4 * (condition & 1))) & 0xF;
}

// Returns 1 or 0. The order matters: the track check guards the table access for its entry, and
// the track load yields the world that the cars are put into at each prepare.
uint32_t event_RaceLoad(uint32_t carCount, const RaceCar* cars)
{
    const RaceEffectHooks& effects = race_EffectHooks();
    const RaceSoundHooks& sound = race_SoundHooks();
    // TrackId counts from 0 and the pictures from 1, so track 0 shows "track01". Sixteen bytes
    // hold the five letters, the ten digits of the largest 32-bit number and the terminator.
    char picture[16];
    std::snprintf(picture, sizeof picture, "track%02u", RaceSetup.TrackId + 1);
    // Without a display there is no picture to show.
    if (drender_IsInitiated() && !menu_PictureDisplayPlatform(picture)) {
        LOG_TRACE();
        return 0;
    }
    const bool wet = RaceSetup.GameAtmosphere != 0;
    // A random number is drawn only when the hook is set and the race is wet, so both affect what
    // later game_Rand calls return. Of the remainders 0..99, 0 to 29 switch lightning on.
    if (effects.lightning)
        effects.lightning(wet && game_Rand() % 100 < LIGHTNING_CHANCE ? 1 : 0);
    RaceSetup.RainLevel = wet ? 1.0f : 0.0f;
    RaceSetup.GameTyre = event_WeatherTyre(RaceSetup.GameTyre);
    // A replay file's cars keep the tyres they raced on: a weekend's session
    // puts the computer's cars on their own after its load, whatever the
    // weather, and the file holds those.
    for (uint32_t i = 0; !replay_FileSetupInForce() && i < race_PlayerCount(); ++i)
        RaceSetup.Cars[i].tyre = event_WeatherTyre(RaceSetup.Cars[i].tyre);
    if (!RaceSetup.Tracks || RaceSetup.TrackId >= RaceSetup.TrackCount) {
        LOG_ERROR("Track not initialized!");
        return 0;
    }
    g_raceLoad.trackTried = true;
    g_raceLoad.track = gfx_TrackLoadPlatform(&g_raceLoad.world, RaceSetup.TrackId) != 0;
    if (!g_raceLoad.track) {
        LOG_TRACE();
        return 0;
    }
    const TrackEntry& entry = RaceSetup.Tracks[RaceSetup.TrackId];
    // The 4-bit value gives factors from 0.2 to 30.2; a value of 5, for example, gives 10.2.
    RaceSetup.TrackWeatherFactor =
        float(event_TrackConditionValue(entry.flags, RaceSetup.GameAtmosphere)) * 2.0f + 0.2f;
    if (race_DriverHooks().load && !race_DriverHooks().load(RaceSetup.TrackId)) {
        LOG_TRACE();
        return 0;
    }
    if (sound.loadTrack && !sound.loadTrack(entry.trackId)) {
        LOG_TRACE();
        return 0;
    }
    // Room for at least one entry is requested even with no cars, so the size is never 0 and a
    // null result can be treated as a failed allocation.
    g_raceLoad.cars = static_cast<LoadedCar*>(mem_Alloc(nullptr, sizeof(LoadedCar) * (carCount ? carCount : 1), 8));
    if (!g_raceLoad.cars) {
        LOG_TRACE();
        return 0;
    }
    // Clearing matters for the failure paths: the loop and the unload test graphics for null to
    // decide whether there is something to free.
    std::memset(g_raceLoad.cars, 0, sizeof(LoadedCar) * (carCount ? carCount : 1));
    for (uint32_t i = 0; i < carCount; ++i) {
        LoadedCar& e = g_raceLoad.cars[i];
        const RaceCar& c = cars[i];
        if (sound.loadCar && !sound.loadCar(c.carModelId)) {
            LOG_TRACE();
            return 0;
        }
        // A half-loaded car is freed at once: the race keeps no handle of it.
        if (!gfx_CarLoadPlatform(&e.graphics, c.carModelId, c.reserved, event_WeatherTyre(c.tyre), c.interior)) {
            if (e.graphics)
                gfx_CarFreePlatform(&e.graphics);
            e.graphics = nullptr;
            LOG_TRACE();
            return 0;
        }
        gfx_CarRecentre(&e.graphics);
        e.interior = c.interior;
        e.carModelId = c.carModelId;
        // Counts finished cars as it goes: if the third car fails, the count stays at 2 and the
        // unload frees exactly those two.
        g_raceLoad.carCount = i + 1;
        // The cars fill the last 30 percent of the bar: with four cars it moves to 0.775, 0.85,
        // 0.925 and 1.0.
        game_LoadingBar(0.7f + 0.3f * float(i + 1) / float(carCount));
    }
    game_LoadingBar(1.0f);
    game_LoadingBar(1.0f);
    g_raceLoad.carCount = carCount;
    if (effects.init && !effects.init()) {
        LOG_TRACE();
        return 0;
    }
    view_SetPlatform(&g_raceLoad.view);
    g_raceLoad.viewSet = true;
    // The display gets the address of the view inside g_raceLoad, not a view of its own; the
    // unload sets it back to null.
    game_SetRaceView(&g_raceLoad.view);
    CameraRecord* record = cam_Record(0);
    *record = CameraRecord{};
    // The camera gets its lens here: the weekend's menu looks through it
    // before any race has set one (without one it sees nothing, and nothing
    // is drawn under the menu's pointer).
    if (!gfx_CameraCreate(&record->camera)) {
        LOG_TRACE();
        return 0;
    }
    // The race view draws what the race camera sees.
    g_raceLoad.view.camera = record->camera;
    return game_IngameMenuCreate();
}

// Binds the loaded models to the cars on the grid before a run. It returns 0 at the first failure
// without undoing earlier steps; event_RaceRunTask calls event_RaceCleanup in either case.
uint32_t event_RacePrepare()
{
    const RaceSoundHooks& sound = race_SoundHooks();
    const uint32_t n = race_PlayerCount();
    // The focus is the first human on the grid, else car 0, and -1 when the grid is empty. With -1
    // the camera gets no target or lens below.
    int32_t focus = n ? 0 : -1;
    for (uint32_t i = 0; i < n; ++i)
        if (RaceSetup.Cars[i].playerType == PHY_PLAYER_HUMAN) {
            focus = int32_t(i);
            break;
        }
    game_SetFocusCar(focus);
    // The player's lens and view distance, as set at the race's start (the
    // in-race options reach the next session).
    CameraSettings& lens = cam_Settings();
    lens.fov = main_Settings.fieldOfView;
    lens.farFactor = main_Settings.viewDistance;
    lens.screenViews = 1;
    CameraRecord* record = cam_Record(0);
    if (focus >= 0) {
        RaceSetup.Cars[focus].gridIndex = uint32_t(focus);
        record->target = game_CameraTarget();
        cam_SetLens(record, main_Settings.fieldOfView);
    }
    // The drivers' spreads are drawn while the cars are set up: the same
    // seed every run makes a replay draw them alike.
    if (race_DriverHooks().seed)
        race_DriverHooks().seed();
    describeRace();
    char said[160];
    std::snprintf(said, sizeof said, "The race: damage %u, field of view %.0f, view distance %.2f, far plane %.1f",
                  unsigned(RaceSetup.GameDamage), double(lens.fov), double(lens.farFactor),
                  double(cam_FarForFov(lens.fov)));
    LOG_INFO(said);
    if (sound.unassignAll)
        sound.unassignAll();
    // Marks left from the run before would make findModel see no free models. The test of e covers
    // a load that never allocated the array.
    for (LoadedCar* e = g_raceLoad.cars; e && e < g_raceLoad.cars + g_raceLoad.carCount; ++e)
        e->taken = 0;
    for (uint32_t i = 0; i < n; ++i) {
        PHY_CAR& car = RaceSetup.Cars[i];
        if (car.playerType > PHY_PLAYER_NETWORK) {
            LOG_ERROR("Unsupported PlayerType");
            return 0;
        }
        LoadedCar* e = findModel(car);
        if (!e) {
            LOG_ERROR("Selected car not loaded and/or no interior for the human car loaded!");
            return 0;
        }
        e->taken = 1;
        car.loadedModel = e->graphics;
        gfx_CarPutInWorld(&g_raceLoad.world, &e->graphics);
        if (!physicsInit(car, e->graphics)) {
            LOG_TRACE();
            return 0;
        }
        content_CarBindPhysics(e->graphics, &car);
        if (sound.assign)
            sound.assign(car.carModelId, i);
        car.carData =
            RaceSetup.CarData && car.carModelId < RaceSetup.CarDataCount ? &RaceSetup.CarData[car.carModelId] : nullptr;
    }
    di_DevicesDisable();
    ginput_SetActive(nullptr);
    // A second pass, because bindControls enables devices and must come after di_DevicesDisable.
    // Clearing the layout first leaves cars that are not human without one, whatever an earlier
    // run had set.
    for (uint32_t i = 0; i < n; ++i) {
        PHY_CAR& car = RaceSetup.Cars[i];
        car.input.control.layout = nullptr;
        if (car.playerType == PHY_PLAYER_HUMAN && !bindControls(car))
            return 0;
    }
    return ff_CreateAll();
}

// Ends a run without freeing models or track, so another can follow. It also runs after a failed
// prepare, which may have stopped before the devices were disabled or the force feedback was made.
uint32_t event_RaceCleanup()
{
    ginput_ForceFeedbackStopAll();
    ff_FreeAll();
    di_DevicesEnable();
    if (race_EffectHooks().reset)
        race_EffectHooks().reset();
    return 1;
}

ActivityTask<int32_t> event_RaceRunTask(uint32_t runMode)
{
    // Stays 0 when the prepare fails, so the caller gets 0 without the loop having run.
    int32_t result = 0;
    if (event_RacePrepare()) {
        result = int32_t(co_await game_RaceLoopTask(runMode));
    }
    else
        LOG_TRACE();
    event_RaceCleanup();
    co_return result;
}

int32_t event_RaceRun(uint32_t runMode) { return activity_RunTask("RaceRun", event_RaceRunTask(runMode)); }

ActivityTask<int32_t> event_SessionRunTask(uint32_t argument)
{
    if (!g_raceLoad.track) {
        LOG_ERROR("Track not initialized!");
        co_return 1;
    }
    // The menus of the weekend read the one record of the chosen layout.
    static PlayerControl record;
    // The record is static and keeps its contents between sessions, so it is emptied before use.
    // Its address is handed to the input code, which is why it is taken back with null once the
    // loop ends.
    record = PlayerControl{};
    record.layout = ctrllayout_FindByName(RaceSetup.GameControlLayout);
    ginput_SetActive(&record);
    const int32_t result = co_await game_SessionLoopTask(argument);
    ginput_SetActive(nullptr);
    co_return result;
}

int32_t event_SessionRun(uint32_t argument) { return activity_RunTask("SessionRun", event_SessionRunTask(argument)); }

// Handles a full or a partial load: the camera, view, cars and track are each guarded by a handle,
// flag, count or pointer. The effect, sound and driver hooks are called whether or not their load
// was reached, so they must cope with having nothing to free.
uint32_t event_RaceUnload()
{
    const RaceSoundHooks& sound = race_SoundHooks();
    game_IngameMenuDelete();
    CameraRecord* record = cam_Record(0);
    if (record->camera)
        ge_CameraDelete(record->camera);
    *record = CameraRecord{};
    if (g_raceLoad.viewSet)
        view_ExitPlatform(&g_raceLoad.view);
    g_raceLoad.viewSet = false;
    game_SetRaceView(nullptr);
    if (race_EffectHooks().exit)
        race_EffectHooks().exit();
    for (uint32_t i = 0; i < g_raceLoad.carCount; ++i)
        if (g_raceLoad.cars[i].graphics)
            gfx_CarFreePlatform(&g_raceLoad.cars[i].graphics);
    // Goes through the whole array, not just the cars on the grid, since a pointer kept from an
    // earlier run would refer to a freed model and event_CarsOutOfWorld would use it.
    for (PHY_CAR& car : RaceSetup.Cars)
        car.loadedModel = nullptr;
    mem_Free(g_raceLoad.cars);
    g_raceLoad.cars = nullptr;
    g_raceLoad.carCount = 0;
    if (sound.unloadCars)
        sound.unloadCars();
    if (sound.unloadTrack)
        sound.unloadTrack();
    if (race_DriverHooks().exit)
        race_DriverHooks().exit();
    // A track that failed half-way is freed too.
    if (g_raceLoad.trackTried)
        gfx_TrackFreePlatform();
    g_raceLoad.world = 0;
    g_raceLoad.track = false;
    g_raceLoad.trackTried = false;
    return 1;
}

// The table is built on the first call and lives until the program ends, so the pointer may be
// kept.
const RaceFlowHooks* event_FlowHooks()
{
    static const RaceFlowHooks hooks = makeFlowHooks();
    return &hooks;
}

// The array belongs to the load: the pointer is null before one and no longer valid after
// event_RaceUnload. The count may be null.
const LoadedCar* event_LoadedCars(uint32_t* count)
{
    if (count)
        *count = g_raceLoad.carCount;
    return g_raceLoad.cars;
}

bool event_TrackLoaded() { return g_raceLoad.track; }

uint32_t event_World() { return g_raceLoad.world; }

// Cars without a model are passed over. The models stay loaded and the cars keep their pointers,
// so the next prepare can put them into the world again.
void event_CarsOutOfWorld()
{
    for (uint32_t i = 0; i < race_PlayerCount(); ++i)
        if (RaceSetup.Cars[i].loadedModel) {
            // The call takes the address of a GFX_CAR pointer, while the car record stores an
            // untyped one, hence the local copy.
            GFX_CAR* car = static_cast<GFX_CAR*>(RaceSetup.Cars[i].loadedModel);
            gfx_CarRemoveFromWorld(&g_raceLoad.world, &car);
        }
}
