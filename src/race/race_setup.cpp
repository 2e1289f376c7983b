/*
 * Fills the shared `RaceSetup` record with a race's options, track, laps and grid entries, and
 * starts, runs and ends the race through installed hooks. A call that refuses its arguments
 * reports an error and leaves the record as it was. Order matters: the player count comes before
 * the player entries, whose grid index is checked against it, and the car list must be complete
 * before the load, which closes it until the race ends. Settings travel between the configuration
 * record and the block through one set of move functions, whose flag gives the direction.
 */
#include "race/race_setup.h"

#include "foundation/error_reporter.h"
#include "foundation/strings.h"
#include "race/race_setup_detail.h"
#include "shell/config_values.h"

#include <cstring>

RaceSetupBlock RaceSetup;

namespace {

const char kGridNotAllowed[] = "Grid position not allowed!";
const char kNameNull[] = "Player name pointer == NULL!";
const char kDriverNotAllowed[] = "Driver ID not allowed!";

// One row per argument bit. Setting uses both columns, clearing uses `set` alone, so taking one
// countdown away never brings the other back.
struct FlagEffect {
    uint32_t argument;
    uint32_t set;   // RaceOptions bits race_SetFlags sets
    uint32_t clear; // RaceOptions bits race_SetFlags clears besides
};

// Bit 0x1 (the atmosphere) touches no option bit; 0x2 also sets the track mode.
const FlagEffect kFlagEffects[] = {
    {RACE_FLAG_TRACK_MODE, RACE_OPT_TRACK_MODE, 0},
    {RACE_FLAG_COUNTDOWN_3, RACE_OPT_COUNTDOWN_3, RACE_OPT_COUNTDOWN_4},
    {RACE_FLAG_COUNTDOWN_4, RACE_OPT_COUNTDOWN_4, RACE_OPT_COUNTDOWN_3},
    {0x10, 0x2, 0},
    {0x20, RACE_OPT_CPU_ASSISTS, 0},
    {0x40, 0x40, 0},
    {0x80, 0x100, 0},
    {0x100, 0x200, 0},
};

struct RaceSettingsCopy {
    uint32_t trackMode, startMode, opponents, laps, trackId, atmosphere, difficulty, rules;
    uint16_t location, variant;
    uint32_t options;
};
// State kept outside the shared block. `cars` lists the models to load and is separate from the
// grid records in `RaceSetup.Cars`; `loaded` holds what the load hook returned.
struct RaceSetupState {
    RaceSettingsCopy backup = {};
    RaceCar cars[RACE_MAX_CARS];
    uint8_t carCount = 0;
    uint32_t loaded = 0;
    RaceFlowHooks hooks = {};
};

RaceSetupState g_raceSetup;

void error(const char* message) { LOG_ERROR(message); }

// The index must lie below both the player count and the table size. The second test matters
// because race_SetServerGrid stores a player count without limiting it. With 0 players every grid
// position is refused.
bool gridAllowed(uint32_t grid)
{
    if (grid < RaceSetup.NumPlayers && grid < PHY_MAX_CARS)
        return true;
    error(kGridNotAllowed);
    return false;
}

bool driverAllowed(uint32_t driverId)
{
    if (RaceSetup.Drivers && driverId < RaceSetup.DriverCount)
        return true;
    error(kDriverNotAllowed);
    return false;
}

// Copies at most PHY_NAME_SIZE - 1 characters and terminates.
void copyName(char* destination, const char* source) { str_CopyCut(destination, PHY_NAME_SIZE, source); }

// The common part of every player entry: the record is rewritten whole.
PHY_CAR& writeEntry(uint32_t grid, uint32_t playerType, const char* name, uint32_t driverId, uint32_t carModelId,
                    uint32_t tyre, uint32_t viewMode)
{
    PHY_CAR& car = RaceSetup.Cars[grid];
    // Wipes what an earlier entry left here, such as its network id, set-up and results. Callers
    // must therefore write their own extra fields after this function returns.
    car = PHY_CAR{};
    copyName(car.name, name);
    car.playerType = playerType;
    car.carFlags = 0;
    car.driverId = driverId;
    car.carModelId = carModelId;
    car.carModelWord = 0;
    car.tyre = tyre;
    car.viewMode = viewMode;
    return car;
}

// The location and variant of the block follow the chosen track entry.
void takeTrackNames(const TrackEntry& entry)
{
    RaceSetup.TrackLocation = uint16_t(track_LocationIndex(entry));
    RaceSetup.TrackVariant = uint16_t(track_VariantIndex(entry));
}

// Moves a value between the configuration store's record and this block.
template <typename A, typename B>
void move(A& config, B& race, bool toRace)
{
    // The value is converted to the destination's type, so the two records may declare the same
    // setting differently.
    if (toRace)
        race = B(config);
    else
        config = A(race);
}

void moveText(char* config, char* race, bool toRace)
{
    if (toRace)
        copyName(race, config);
    else
        copyName(config, race);
}

// The backup stands on the configuration side of `move`: false copies the block into it, true
// writes it back. Location and variant are kept beside the track id, so restoring needs no look-up
// in the track table.
void moveBackup(RaceSettingsCopy& b, bool toBlock)
{
    RaceSetupBlock& r = RaceSetup;
    move(b.trackMode, r.GameTrackMode, toBlock);
    move(b.startMode, r.GameStartMode, toBlock);
    move(b.opponents, r.GameNOpponents, toBlock);
    move(b.laps, r.GameNLaps, toBlock);
    move(b.trackId, r.TrackId, toBlock);
    move(b.atmosphere, r.GameAtmosphere, toBlock);
    move(b.difficulty, r.GameDifficulty, toBlock);
    move(b.rules, r.GameRules, toBlock);
    move(b.location, r.TrackLocation, toBlock);
    move(b.variant, r.TrackVariant, toBlock);
    move(b.options, r.RaceOptions, toBlock);
}

void moveCarSetup(bool toRace)
{
    CarSetupValues& cs = main_Settings.carSetup;
    PHY_CARSETUP& rs = RaceSetup.CarSetup;
    for (int i = 0; i < 6; ++i)
        move(cs.gearRatio[i], rs.gearRatio[i], toRace);
    move(cs.brakeBalance, rs.brakeBalance, toRace);
    move(cs.antiSpinSystem, rs.antiSpinSystem, toRace);
    move(cs.antiRollBarFront, rs.antiRollBarFront, toRace);
    move(cs.antiRollBarRear, rs.antiRollBarRear, toRace);
    move(cs.dampersFront, rs.dampersFront, toRace);
    move(cs.dampersRear, rs.dampersRear, toRace);
    move(cs.toeFront, rs.toeFront, toRace);
    move(cs.toeRear, rs.toeRear, toRace);
    move(cs.camberFront, rs.camberFront, toRace);
    move(cs.camberRear, rs.camberRear, toRace);
    move(cs.rideheightFront, rs.rideheightFront, toRace);
    move(cs.rideheightRear, rs.rideheightRear, toRace);
}

void moveSettings(bool toRace)
{
    ConfigSettings& s = main_Settings;
    RaceSetupBlock& r = RaceSetup;
    // The track table only comes in and is never handed back. It must be taken before the track id
    // is checked below, and a null table forces the count to 0 so that no id passes that check.
    if (toRace) {
        r.Tracks = s.tracks;
        r.TrackCount = s.tracks ? s.trackCount : 0;
    }
    move(s.trackMode, r.GameTrackMode, toRace);
    move(s.startMode, r.GameStartMode, toRace);
    move(s.opponents, r.GameNOpponents, toRace);
    move(s.laps, r.GameNLaps, toRace);
    move(s.trackIndex, r.TrackId, toRace);
    move(s.atmosphere, r.GameAtmosphere, toRace);
    move(s.difficulty, r.GameDifficulty, toRace);
    move(s.catchup, r.GameCatchup, toRace);
    move(s.damage, r.GameDamage, toRace);
    move(s.rules, r.GameRules, toRace);
    move(s.viewMode, r.GameViewmode, toRace);
    move(s.aiPhysics, r.GameAIPhysics, toRace);
    move(s.cameras, r.GameCameras, toRace);
    move(s.winnerVRAX, r.GameWinnerVRAX, toRace);
    move(s.winnerZID, r.GameWinnerZID, toRace);
    move(s.car, r.GameCar, toRace);
    move(s.tyre, r.GameTyre, toRace);
    move(s.transmission, r.GameTransmission, toRace);
    moveText(s.playerName, r.PlayerName, toRace);
    move(s.humanFlags, r.GameHumanFlags, toRace);
    moveCarSetup(toRace);
    move(s.volumeMusic, r.SoundVolumeMusic, toRace);
    move(s.gfxAdvanced, r.GfxAdvanced, toRace);
    moveText(s.controlLayout, r.GameControlLayout, toRace);
    // Location and variant are derived from the table, not stored in the settings. An id outside
    // the table leaves the previous pair standing.
    if (toRace && r.TrackId < r.TrackCount)
        takeTrackNames(r.Tracks[r.TrackId]);
}

} // namespace

// The hooks are copied, so the caller's struct need not outlive the call. Null removes them all.
void race_SetFlowHooks(const RaceFlowHooks* hooks) { g_raceSetup.hooks = hooks ? *hooks : RaceFlowHooks{}; }

// Only `load` and `run` are asked for; the other hooks are optional, and their callers test for
// them.
bool race_FlowInstalled() { return g_raceSetup.hooks.load && g_raceSetup.hooks.run; }

// Clears the option bits and turns every grid record into a computer car without a driver. Player
// count, track, laps and the other choices stay.
uint32_t race_SetupClear()
{
    RaceSetup.RaceOptions = 0;
    for (PHY_CAR& car : RaceSetup.Cars) {
        car = PHY_CAR{};
        car.playerType = PHY_PLAYER_COMPUTER;
        car.driverId = DRIVER_ID_NONE;
    }
    return 1;
}

uint32_t race_SetFlags(uint32_t mask)
{
    if (mask & RACE_FLAG_RAIN)
        RaceSetup.GameAtmosphere = 1;
    if (mask & RACE_FLAG_TRACK_MODE)
        RaceSetup.GameTrackMode = 1;
    // Rows apply in table order, each clearing before it sets. With mask 0xC the first countdown
    // row sets 0x10, then the second clears 0x10 and sets 0x20, so countdown 4 wins within one
    // call too.
    for (const FlagEffect& e : kFlagEffects) {
        if (mask & e.argument)
            RaceSetup.RaceOptions = (RaceSetup.RaceOptions & ~e.clear) | e.set;
    }
    return 1;
}

void race_ClearFlags(uint32_t mask)
{
    if (mask & RACE_FLAG_RAIN)
        RaceSetup.GameAtmosphere = 0;
    if (mask & RACE_FLAG_TRACK_MODE)
        RaceSetup.GameTrackMode = 0;
    for (const FlagEffect& e : kFlagEffects) {
        if (mask & e.argument)
            RaceSetup.RaceOptions &= ~e.set;
    }
}

uint32_t race_SetTrack(uint32_t trackId)
{
    if (!RaceSetup.Tracks || trackId >= RaceSetup.TrackCount) {
        error("Invalid track ID!");
        return 0;
    }
    RaceSetup.TrackId = trackId;
    takeTrackNames(RaceSetup.Tracks[trackId]);
    return 1;
}

uint32_t race_SetLaps(uint32_t laps)
{
    // The limit itself is allowed, and so is 0.
    if (laps > RACE_MAX_LAPS) {
        error("Invalid number of laps!");
        return 0;
    }
    RaceSetup.GameNLaps = laps;
    return 1;
}

uint32_t race_SetNumPlayers(uint32_t count)
{
    // Only the low 16 bits count: 0x10003 means 3 players.
    uint32_t players = count & 0xFFFF;
    // The car table holds PHY_MAX_CARS records; a larger count would let the
    // player calls write past it.
    if (players > PHY_MAX_CARS) {
        error("Too many players!");
        return 0;
    }
    RaceSetup.NumPlayers = players;
    // Zero is accepted with just a note, but race_FrameTask then refuses to run.
    if (players == 0)
        LOG_NOTE("Number of players set to: 0!");
    return 1;
}

uint32_t race_SetPlayer(uint32_t grid, const char* name, uint32_t carModelId, uint32_t tyre, const PHY_CARSETUP* setup)
{
    if (!name) {
        error(kNameNull);
        return 0;
    }
    if (!setup) {
        error("Car setup pointer == NULL!");
        return 0;
    }
    if (!gridAllowed(grid))
        return 0;
    PHY_CAR& car = writeEntry(grid, PHY_PLAYER_HUMAN, name, 0, carModelId, tyre, RaceSetup.GameViewmode);
    // Must follow writeEntry, which resets the whole record.
    car.humanSetup = *setup;
    return 1;
}

bool race_SetNetworkPlayer(uint32_t grid, const char* name, uint32_t networkId, uint32_t carModelId, uint32_t tyre)
{
    if (!name) {
        error(kNameNull);
        return false;
    }
    if (!gridAllowed(grid))
        return false;
    PHY_CAR& car = writeEntry(grid, PHY_PLAYER_NETWORK, name, 0, carModelId, tyre, RACE_VIEWMODE_OTHERS);
    car.networkId = networkId;
    return true;
}

bool race_SetComputerPlayer(uint32_t grid, uint32_t driverId, uint32_t carModelId, uint32_t tyre)
{
    // The grid is tested first, so a bad one reports a single error. driverAllowed also guarantees
    // a driver table before the name is read from it below.
    if (!gridAllowed(grid) || !driverAllowed(driverId))
        return false;
    writeEntry(grid, PHY_PLAYER_COMPUTER, RaceSetup.Drivers[driverId].name, driverId, carModelId, tyre,
               RACE_VIEWMODE_OTHERS);
    return true;
}

bool race_GetDriverParams(uint32_t driverId, float* speed, float* aggression)
{
    if (!driverAllowed(driverId))
        return false;
    if (!speed) {
        error("Speed pointer == NULL!");
        return false;
    }
    if (!aggression) {
        error("Aggression pointer == NULL!");
        return false;
    }
    // The factor is about 1/255: a stored 255 becomes 1.0 and 51 becomes 0.2. Both outputs are
    // written only after every check has passed.
    const DriverEntry& driver = RaceSetup.Drivers[driverId];
    *speed = float(driver.speed) * 0.003921569f;
    *aggression = float(driver.aggression) * 0.003921569f;
    return true;
}

bool race_GetPlayerResult(uint32_t grid, uint32_t* position, uint32_t* raceTime, uint32_t* bestLap)
{
    if (!gridAllowed(grid))
        return false;
    if (!position || !raceTime || !bestLap) {
        error("Invalid param!");
        return false;
    }
    const PHY_CAR& car = RaceSetup.Cars[grid];
    *position = car.resultPosition;
    *raceTime = car.resultRaceTime;
    *bestLap = car.resultBestLap;
    return true;
}

// Appends to the list that race_Start hands to the load hook. It is refused while a race is
// loaded, since that load has already taken the list.
uint32_t race_AddCar(uint32_t carModelId, uint32_t tyre, uint32_t interior)
{
    if (g_raceSetup.loaded) {
        error("Track already initialized!");
        return 0;
    }
    if (g_raceSetup.carCount >= RACE_MAX_CARS) {
        error("Too many cars initialized!");
        return 0;
    }
    g_raceSetup.cars[g_raceSetup.carCount++] = RaceCar{carModelId, 0, tyre, interior};
    return 1;
}

uint32_t race_Start()
{
    if (g_raceSetup.carCount == 0)
        LOG_NOTE("No cars initialized!");
    // Without a load hook the race counts as not loaded. A failed load keeps the car list, which
    // only race_End empties.
    g_raceSetup.loaded = g_raceSetup.hooks.load ? g_raceSetup.hooks.load(g_raceSetup.carCount, g_raceSetup.cars) : 0;
    return g_raceSetup.loaded;
}

ActivityTask<int32_t> race_FrameTask(uint32_t runMode)
{
    if (RaceSetup.NumPlayers == 0) {
        error("No players initialized!");
        co_return 0;
    }
    if (g_raceSetup.hooks.runTask) {
        // The sequence is held in a local, which lives in this coroutine's frame until the await
        // is over.
        ActivityTask<int32_t> run = g_raceSetup.hooks.runTask(runMode);
        const int32_t result = co_await run;
        co_return result;
    }
    co_return g_raceSetup.hooks.run ? g_raceSetup.hooks.run(runMode) : 0;
}

int32_t race_Frame(uint32_t runMode) { return activity_RunTask("RaceFrame", race_FrameTask(runMode)); }

ActivityTask<uint32_t> race_RunSessionTask(uint32_t argument)
{
    // Needs a loaded race and at least one form of the session hook; the sequence form is
    // preferred when both are set.
    if (!g_raceSetup.loaded || !(g_raceSetup.hooks.session || g_raceSetup.hooks.sessionTask))
        co_return 0;
    int32_t result = 0;
    if (g_raceSetup.hooks.sessionTask) {
        ActivityTask<int32_t> session = g_raceSetup.hooks.sessionTask(argument);
        result = co_await session;
    } else {
        result = g_raceSetup.hooks.session(argument);
    }
    // Results 2 to 7 become 1 to 6, so 5 gives 4. A result of 1, or one outside the range, gives
    // 0, the same as no session.
    co_return result >= 2 && result <= 7 ? uint32_t(result - 1) : 0;
}

uint32_t race_RunSession(uint32_t argument) { return activity_RunTask("RaceSession", race_RunSessionTask(argument)); }

// The flag and the car count drop before the unload hook runs, so a hook that asks sees no loaded
// race and an empty list.
uint32_t race_End()
{
    g_raceSetup.loaded = 0;
    g_raceSetup.carCount = 0;
    return g_raceSetup.hooks.unload ? g_raceSetup.hooks.unload() : 1;
}

// Points into the module's own array and is never null. Only the first `count` entries belong to
// the current list; `count` itself may be null.
const RaceCar* race_GetCarList(uint32_t* count)
{
    if (count)
        *count = g_raceSetup.carCount;
    return g_raceSetup.cars;
}

uint32_t race_IsLoaded() { return g_raceSetup.loaded; }

void race_SettingsFromConfig()
{
    moveSettings(true);
    // moveSettings writes the graphics bits straight into the block, which tells nobody. Passing
    // them through the setter lets the listener hear a change.
    race_SetGraphicsChoices(RaceSetup.GfxAdvanced);
}

void race_SettingsToConfig() { moveSettings(false); }

void race_CarSetupFromConfig() { moveCarSetup(true); }

// There is a single backup, so a second save replaces the first. A restore leaves it intact and
// can be repeated; before any save it would write zeros.
void prefs_RaceSettingsSave() { moveBackup(g_raceSetup.backup, false); }

void prefs_RaceSettingsRestore() { moveBackup(g_raceSetup.backup, true); }
