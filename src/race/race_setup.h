// The game-state block and the race set-up. `RaceSetup` is the one record
// through which the program agrees on the race to run and on the state of the
// race flow; the front end, the championships and the multiplayer layer fill
// it through the race_ operations below, then start, run and end the race.
#pragma once
#include "physics/car.h"
#include "shell/track_table.h"
#include "shell_media/activity_sequence.h"

#include <cstdint>

enum : uint32_t {
    RACE_MAX_LAPS = 25,
    RACE_MAX_CARS = PHY_MAX_CARS, // entries of the car list, and car records
    RACE_TEXT_SIZE = 32,
    RACE_NO_TIME = 594000,      // 1/100 s: stands for no time
    RACE_VIEWMODE_OTHERS = 6,   // the camera view every car but the human's gets
    RACE_TELEMETRY_TRACKS = 32, // track ids with a telemetry offset; others shift by 0
};

// `State` bits.
enum : uint32_t {
    STATE_QUIT = 0x1,
    STATE_SCRIPT = 0x2,
    STATE_NETWORK = 0x4,
    STATE_REPLAY = 0x8,
    STATE_UNDER_WAY_A = 0x10, // with 0x20: the race is already under way
    STATE_UNDER_WAY_B = 0x20,
    STATE_START_LOBBY = 0x40,
    STATE_NO_BEST_TIMES = 0x200,
    STATE_LEAVE_AT_FINISH = 0x400,
    STATE_DATA_ROOT = 0x800,
    STATE_NET_READY_AFTER_REPLAY = 0x1000,
    STATE_RUN_RESET = 0x2000,
    STATE_NO_INTRO = 0x4000,
};

// Arguments of race_SetFlags and race_ClearFlags with a named meaning; the
// others map onto RaceOptions bits as the table in race_setup.cpp says.
enum : uint32_t {
    RACE_FLAG_RAIN = 0x1,
    RACE_FLAG_TRACK_MODE = 0x2,
    RACE_FLAG_COUNTDOWN_3 = 0x4, // excludes RACE_FLAG_COUNTDOWN_4: the later call wins
    RACE_FLAG_COUNTDOWN_4 = 0x8,
};

// `RaceOptions` bits with a named meaning.
enum : uint32_t {
    RACE_OPT_TRACK_MODE = 0x1,
    RACE_OPT_CPU_ASSISTS = 0x4,  // every computer and network car drives with car flag bit 1
    RACE_OPT_COUNTDOWN_3 = 0x10, // countdown physics mode 3
    RACE_OPT_COUNTDOWN_4 = 0x20, // countdown physics mode 4
};

// What the race loop tells the sound of the game's state (`GameFlags`).
enum : uint8_t {
    GAME_FLAG_RUNNING = 0x1,   // not held: the frame's time passes on to the sound
    GAME_FLAG_RACE_VIEW = 0x2, // a race is shown: its cars and track sound
};

// The race values of the viewed car that the pit-crew remarks and the
// spoken track messages read; the race loop keeps them.
struct RaceViewedCar {
    uint16_t currentLap;
    uint32_t lapCount;    // laps of the race for this car
    int32_t position;     // 1 = leading
    uint32_t pathIndex;   // 0 main line, 1 pit line
    uint32_t pitSubState; // 1 asked into the pit lane
    uint16_t pitCounter;
    uint32_t pitFurther;
    float surfaceTime;         // s off the road, cleared by the remark that reads it
    uint32_t segmentWindow[2]; // after the last announced segment, up to the current; ~0u unknown
};

struct RaceSetupBlock {
    uint32_t State;
    uint32_t FinishFlags; // bit 0: a live race ran to its end
    uint32_t NetRaceWord;
    uint32_t StepClock;  // 1/10000 s accumulated for stepping in this phase
    uint32_t StepCount;  // fixed steps done in this phase
    uint32_t RunTicks;   // 1/10000 s since the run began
    uint32_t PhaseTime;  // 1/10000 s: StepCount x 1000 / 16
    uint32_t RaceTime;   // 1/10000 s since the start signal
    uint32_t PhaseTicks; // 1/10000 s in this phase
    double StepLength;   // s of the call under way

    uint32_t TrackCount;
    const TrackEntry* Tracks;
    uint32_t CarDataCount;
    const CarDataRecord* CarData; // indexed by car model id
    uint32_t DriverCount;
    const DriverEntry* Drivers;

    uint32_t GameType;      // 0..9; 7 championship, 9 multiplayer
    uint32_t GameTrackMode; // 0 or 1
    uint32_t GameStartMode;
    uint32_t GameNOpponents;
    uint32_t GameNLaps;      // 0..25
    uint32_t TrackId;        // index into the track table
    uint32_t GameAtmosphere; // 0 "Day", 1 "Rain"
    uint32_t GameDifficulty;
    uint32_t GameCatchup;
    uint32_t GameDamage;
    uint32_t GameRules;
    uint32_t GameViewmode;
    uint32_t GameAIPhysics;
    uint32_t GameCameras;
    uint32_t GameWinnerVRAX;
    int32_t GameWinnerZID;
    uint16_t TrackLocation;
    uint16_t TrackVariant;
    uint32_t RaceOptions; // RACE_OPT_* bits
    uint32_t GameCar;
    uint32_t GameCarVariant;   // the car's variant, 0 again whenever the car changes
    uint32_t GameTyre;         // 2 is the rain tyre
    uint32_t GameTransmission; // 0 "Automatic", 1 "Manual"
    char PlayerName[RACE_TEXT_SIZE];
    uint32_t GameHumanFlags;
    PHY_CARSETUP CarSetup;  // the player's car set-up
    float ModelOffset[3];   // m: taken off every car model's vertices after loading (0, 0, 0)
    float SoundVolumeMusic; // 0..1
    uint32_t GfxAdvanced;   // bit 0x20 allows the in-race menu's finished display
    char GameControlLayout[RACE_TEXT_SIZE];
    uint32_t TextEntry; // 1: action 20 asked for in-race text entry
    void* CameraViews;  // the loaded camera-view image of the track
    float RainLevel;    // 0 dry, 1 wet
    float TrackWeatherFactor;
    uint32_t TrackObjectDetail; // 0 no props, 1 signs and hay cubes, 2 and above all
    uint32_t NumPlayers;        // at most RACE_MAX_CARS
    PHY_CAR Cars[PHY_MAX_CARS]; // by grid position
    uint32_t ViewedCar;         // grid index of the car the first view follows
    uint32_t GameClock;         // ms, written by the race loop and the main-menu frame
    uint8_t GameFlags;          // GAME_FLAG_* bits, written by the race loop
    double FrameTime;           // s of the last frame, written by the race loop
    float SoundVolumeSpeech;    // 0..1
    RaceViewedCar Viewed;
    // The computer drivers' knobs, set at run time: every target 10 % lower,
    // the human car's dynamics step always told it is driven by hand, and
    // a lap-distance shift of the recorded lap per track id.
    uint32_t SlowDown;
    uint32_t ForceHumanControl;
    float TelemetryOffset[RACE_TELEMETRY_TRACKS];
};

// The record as everyone outside the race module reads it. It changes only
// through the race_ operations: those below and the named groups after them.
const RaceSetupBlock& race_Setup();

// The players of the race, never more than the car table holds.
inline uint32_t race_PlayerCount()
{
    const uint32_t players = race_Setup().NumPlayers;
    return players < RACE_MAX_CARS ? players : uint32_t(RACE_MAX_CARS);
}

// The grid's car records, by grid position: the computer drivers, the key
// driver, the car sounds and the network playback step and mark them.
PHY_CAR* race_Cars();

// The race flow's `State` bits (STATE_*), which the program, the menus and
// the network layer raise and lower.
void race_SetStateBits(uint32_t bits);
void race_ClearStateBits(uint32_t bits);
// The run-time state afresh at program start: no state bits, no players.
void race_ResetRunState();
// The network race's word (NET_* bits of the server's race status).
void race_SetNetRaceBits(uint32_t bits);

// The loaded tables the record points at, each with its entry count; a null
// table with 0 stands for none loaded.
void race_SetCarData(const CarDataRecord* cars, uint32_t count);
void race_SetTracks(const TrackEntry* tracks, uint32_t count);
void race_SetDrivers(const DriverEntry* drivers, uint32_t count);

// The kind of game the races are run for (`GameType`).
void race_SetGameType(uint32_t gameType);
// The grid the server's driver list names: its players, and its track when
// the track table holds it.
void race_SetServerGrid(uint32_t players, uint32_t trackId);
// Grid index of the car the first view follows (PHY_MAX_CARS: none).
void race_SetViewedCar(uint32_t grid);
// The viewed car's time off the road, cleared by the remark that reads it.
void race_ClearViewedSurfaceTime();
// The menus' own clock (ms) and the game's word to the sound (GAME_FLAG_*),
// while no race loop keeps them.
void race_SetMenuClock(uint32_t milliseconds);
void race_SetGameFlags(uint8_t flags);

// The player's choices, as the menus bind their variables to them and edit
// them in place; a race takes them when it is set up.
struct RacePlayerChoices {
    // The race: its direction, start, laps, opponents, weather and track.
    uint32_t* trackMode;
    uint32_t* startMode;
    uint32_t* laps;
    uint32_t* opponents;
    uint32_t* atmosphere;
    uint32_t* trackId;
    // How the other cars race: difficulty, catch-up, damage, the black-flag
    // rules, the computer drivers' full physics.
    uint32_t* difficulty;
    uint32_t* catchup;
    uint32_t* damage;
    uint32_t* rules;
    uint32_t* aiPhysics;
    // The player and the car: name (RACE_TEXT_SIZE bytes), model, variant,
    // tyre, gearbox and set-up.
    char* playerName;
    uint32_t* car;
    uint32_t* carVariant;
    uint32_t* tyre;
    uint32_t* transmission;
    PHY_CARSETUP* carSetup;
    // The music's volume (0..1), which the menus and the race play at.
    float* musicVolume;
};
RacePlayerChoices race_PlayerChoices();

// The player's graphics choices (the `GfxAdvanced` bits). Whoever
// shows the frames listens for them: it hears them once when it starts
// listening and again whenever they change, here or as the settings are
// taken in.
void race_SetGraphicsChoices(uint32_t flags);
void race_SetGraphicsListener(void (*listener)(uint32_t flags));

// One car model to load for the race.
struct RaceCar {
    uint32_t carModelId;
    uint32_t reserved; // 0
    uint32_t tyre;
    uint32_t interior; // 1: the human's car, load its interior
};

// The race load, run and unload. Until a race-flow module installs them, no
// race can load: race_Start then gives 0 and race_Frame gives 0.
struct RaceFlowHooks {
    uint32_t (*load)(uint32_t carCount, const RaceCar* cars); // 1 or 0
    int32_t (*run)(uint32_t runMode);                         // the race run's result
    int32_t (*session)(uint32_t argument);                    // 1..7
    uint32_t (*unload)();                                     // 1
    // The run and the session as sequences (shell_media/activity_sequence.h),
    // each frame of them the loop's; set, they are used instead of run and
    // session.
    ActivityTask<int32_t> (*runTask)(uint32_t runMode) = nullptr;
    ActivityTask<int32_t> (*sessionTask)(uint32_t argument) = nullptr;
};
void race_SetFlowHooks(const RaceFlowHooks* hooks);
// True when a race can load and run: the flow hooks are installed.
bool race_FlowInstalled();

uint32_t race_SetupClear();
uint32_t race_SetFlags(uint32_t mask);
void race_ClearFlags(uint32_t mask);
uint32_t race_SetTrack(uint32_t trackId);
uint32_t race_SetLaps(uint32_t laps);
uint32_t race_SetNumPlayers(uint32_t count);
uint32_t race_SetPlayer(uint32_t grid, const char* name, uint32_t carModelId, uint32_t tyre, const PHY_CARSETUP* setup);
bool race_SetNetworkPlayer(uint32_t grid, const char* name, uint32_t networkId, uint32_t carModelId, uint32_t tyre);
bool race_SetComputerPlayer(uint32_t grid, uint32_t driverId, uint32_t carModelId, uint32_t tyre);
bool race_GetDriverParams(uint32_t driverId, float* speed, float* aggression);
bool race_GetPlayerResult(uint32_t grid, uint32_t* position, uint32_t* raceTime, uint32_t* bestLap);
uint32_t race_AddCar(uint32_t carModelId, uint32_t tyre, uint32_t interior);
uint32_t race_Start();
// Run to their end from plain code (the tests): the game awaits the
// sequences below.
int32_t race_Frame(uint32_t runMode);
uint32_t race_RunSession(uint32_t argument);
// race_Frame and race_RunSession as sequences, for a sequence to await.
ActivityTask<int32_t> race_FrameTask(uint32_t runMode);
ActivityTask<uint32_t> race_RunSessionTask(uint32_t argument);
uint32_t race_End();

// The car list and the race-loaded flag, for the race load.
const RaceCar* race_GetCarList(uint32_t* count);
uint32_t race_IsLoaded();

// The settings that the configuration store keeps, between its record and
// this block: taken in after the settings are read and clamped, handed back
// before they are written.
void race_SettingsFromConfig();
void race_SettingsToConfig();
// The car set-up alone, from the settings' record into this block.
void race_CarSetupFromConfig();

// A copy of the race settings that a temporary race (such as a championship
// session) overwrites: track mode, start mode, opponents, laps, track id,
// atmosphere, difficulty, rules, the track's location and variant, and the
// option bits. Save before the temporary set-up, restore after it.
void prefs_RaceSettingsSave();
void prefs_RaceSettingsRestore();
