// The main menu's named functions: the five that start a race (time attack,
// a single race weekend of either class, a championship of either class),
// the switch to multiplayer, the two that put the car into a class and name
// its championship, and the five that put a group of settings back to their
// defaults. Also the championship's closing page, the car frame's scroll
// reach, and the menu trace (VRAX2_MENU_TRACE).
//
// A race function is a sequence (shell_media/activity_sequence.h): the
// screen gives up its resources (Leave), the race logic's activities (the
// sessions, the race with its replays) are pushed on the loop's stack one
// after another, and the screen takes its resources back (Enter). The
// widget action that calls it hands the sequence to its host, which starts
// it from its step (MainMenuHost::StartSequence).
#pragma once
#include "platform/clock.h"
#include "shell_media/activity_sequence.h"
#include "widgets/object.h"

#include <cstddef>
#include <cstdint>
#include <string>

class ChampWeekend;
class ChampPlayerData;
class MeSystem;
struct PHY_CARSETUP;

// The screen side the functions need: its resources given up around a race.
class MainMenuHost {
public:
    virtual ~MainMenuHost() = default;
    // 1, or 0 when the resources could not be taken or given up.
    virtual uint32_t Enter() = 0;
    virtual uint32_t Leave() = 0;
    // Starts a widget action's sequence (a race function with what its
    // action does after it). Here it runs to its end in the call: a host
    // on the program's loop (the main menu) starts it from its step
    // instead, so the race's frames are the loop's own.
    virtual void StartSequence(const char* name, ActivityTask<bool> sequence);
};

// The race-logic calls of the race-starting functions, in one table so that
// a test can record them; the game's own calls unless replaced.
struct MenuRaceLogic {
    void (*settingsSave)();
    void (*settingsRestore)();
    uint32_t (*setupClear)();
    uint32_t (*setFlags)(uint32_t mask);
    uint32_t (*setTrack)(uint32_t trackId);
    uint32_t (*setLaps)(uint32_t laps);
    uint32_t (*addCar)(uint32_t carModelId, uint32_t tyre, uint32_t interior);
    uint32_t (*start)();
    uint32_t (*setNumPlayers)(uint32_t count);
    uint32_t (*setPlayer)(uint32_t grid, const char* name, uint32_t carModelId, uint32_t tyre,
                          const PHY_CARSETUP* setup);
    // The running calls are sequences: their activities go on the loop's
    // stack while the function's sequence waits for them.
    ActivityTask<int32_t> (*frame)(uint32_t runMode);
    uint32_t (*end)();
    // A race loaded, or cars listed for one: what race_End must clear.
    bool (*pending)();
    uint32_t (*weekendStart)(ChampWeekend& weekend, uint32_t entryCount, uint32_t gameType, uint32_t index);
    ActivityTask<uint32_t> (*weekendStep)(ChampWeekend& weekend, uint32_t difficulty);
    uint32_t (*championshipNew)(ChampPlayerData& championship, uint32_t entryCount, uint32_t gameType,
                                uint32_t difficulty);
    ActivityTask<uint32_t> (*championshipRun)(ChampPlayerData& championship, uint32_t resume);
    // A close of the program asked during the race (the window's close, or
    // the quit keys): 1, and the menu is not taken back nor a refusal told.
    uint32_t (*quitPending)();
};
// The single race of a class (FE_GAME_TYPE_VRAX_RACE or
// FE_GAME_TYPE_ZID_RACE) set up from the race settings and loaded as the
// main menu starts it: the weekend's standings (the player's entry and
// opponents drawn among the class's cars, seeded from the time), the
// sessions simulated before the race, the weekend's sessions, laps and
// weather, then the weekend's load through the race logic. Its weekend
// (weekend4 or weekend3, which fe_RaceSeriesCreate made), or null
// (reported) when the settings make no such race or the load failed. The
// main menu's single races and racesim both start here; the weekend's
// SetUpNextRace then sets up its race.
ChampWeekend* fe_SingleRaceWeekendLoad(uint32_t gameType);
const MenuRaceLogic& fe_MenuRaceLogic();
// The frame every race-starting function shares: the race settings kept
// aside, the screen's resources given up, the body (a sequence not yet
// started, begun only once Leave succeeded), then whatever the body left
// loaded ended, the resources taken back (unless the program is closing)
// and the settings restored, on every way out once Leave succeeded. True
// when the body's result was non-zero, or a close of the window cut it
// short (no refusal), and the screen came back or is not wanted.
ActivityTask<bool> fe_RaceFrameTask(MainMenuHost& host, ActivityTask<uint32_t> body);
// Null puts the game's own calls back.
void fe_SetMenuRaceLogic(const MenuRaceLogic* logic);

// What the race settings make of each session's laps, for the page that
// sets the race, a line each: the timed session and the shoot-out that set
// the grid (driven alone; the shoot-out only in weekends of the VRAX class),
// the single race's two heats (of the Laps setting) and a season's heats
// (the season's own lengths, at its race-length option). The class is the
// chosen car's. Made afresh at each call.
enum : uint32_t { FE_SESSION_LAP_LINES = 4 };
const std::string& fe_SessionLapsText();

enum : uint32_t {
    FE_GAME_TYPE_TIME_ATTACK = 4,
    FE_GAME_TYPE_VRAX_RACE = 5,
    FE_GAME_TYPE_ZID_RACE = 6,
    FE_GAME_TYPE_VRAX_CHAMPIONSHIP = 7,
    FE_GAME_TYPE_ZID_CHAMPIONSHIP = 8,
    FE_GAME_TYPE_MULTIPLAYER = 9,
    FE_MAIN_FUNCTIONS = 13,
    FE_RACE_FUNCTIONS = 6, // the first six: they start play
    FE_VRAX_MAX_OPPONENTS = 18,
    FE_ZID_MAX_OPPONENTS = 16,
    FE_VRAX_LAST_ID = 19,  // the class's car ids (its standings hold cars 0..18)
    FE_ZID_FIRST_CAR = 20,
    FE_ZID_LAST_CAR = 36,
    FE_WINNER_CAR_ONE = 42, // unlocked by one championship won
    FE_WINNER_CAR_BOTH = 48,
    FE_SCROLL_CARS_ONE = 6,
    FE_SCROLL_CARS_BOTH = 12,
    FE_RESULT_PARTICLES = 60,
};

// A function of the table: its name and what it runs. The argument is
// ignored; the result is the function's own (true done, false refused or
// failed). A function that starts play has its sequence too, which the
// widget action hands to its host (run is then the same run to its end,
// for plain code).
struct MainMenuFunctionEntry {
    const char* name;
    bool (*run)(MainMenuHost& host, uint32_t argument);
    ActivityTask<bool> (*sequence)(MainMenuHost& host, uint32_t argument) = nullptr;
};
// In registration order: "TimeAttack", "VraxSingleRace", "ZidSingleRace",
// "VraxChampionship", "ZidChampionship", "Multiplayer", "SetCarInVraxRange",
// "SetCarInZidRange", "SetRcDefault", "SetCarSetupDefault",
// "SetDifficultyDefault", "SetGraphicsDefault", "SetSoundDefault".
extern const MainMenuFunctionEntry kMainMenuFunctions[FE_MAIN_FUNCTIONS];

// The race functions as sequences.
ActivityTask<bool> fe_TimeAttackTask(MainMenuHost& host, uint32_t argument);
ActivityTask<bool> fe_VraxSingleRaceTask(MainMenuHost& host, uint32_t argument);
ActivityTask<bool> fe_ZidSingleRaceTask(MainMenuHost& host, uint32_t argument);
ActivityTask<bool> fe_VraxChampionshipTask(MainMenuHost& host, uint32_t argument);
ActivityTask<bool> fe_ZidChampionshipTask(MainMenuHost& host, uint32_t argument);
// The same run to their end from plain code (the tests).
bool fe_TimeAttack(MainMenuHost& host, uint32_t argument);
bool fe_VraxSingleRace(MainMenuHost& host, uint32_t argument);
bool fe_ZidSingleRace(MainMenuHost& host, uint32_t argument);
bool fe_VraxChampionship(MainMenuHost& host, uint32_t argument);
bool fe_ZidChampionship(MainMenuHost& host, uint32_t argument);
bool fe_Multiplayer(MainMenuHost& host, uint32_t argument);
bool fe_SetCarInVraxRange(MainMenuHost& host, uint32_t argument);
bool fe_SetCarInZidRange(MainMenuHost& host, uint32_t argument);
bool fe_SetRcDefault(MainMenuHost& host, uint32_t argument);
bool fe_SetCarSetupDefault(MainMenuHost& host, uint32_t argument);
bool fe_SetDifficultyDefault(MainMenuHost& host, uint32_t argument);
bool fe_SetGraphicsDefault(MainMenuHost& host, uint32_t argument);
bool fe_SetSoundDefault(MainMenuHost& host, uint32_t argument);

// Continues saved championship `index` of the race logic's list: its kind
// byte picks the series (kind 1 the four-session championship, game type 7;
// kind 2 the three-session one, game type 8), the save is loaded into it and
// the season runs on from its current weekend between Leave and Enter, a
// sequence. Races off (menushot): loaded and traced, not run.
enum FeChampLoad : uint32_t {
    FE_CHAMP_LOAD_RAN,       // ran (or traced) and came back
    FE_CHAMP_LOAD_NO_KIND,   // neither kind: nothing loaded
    FE_CHAMP_LOAD_REFUSED,   // the race logic refused the save: nothing ran
    FE_CHAMP_LOAD_FAILED,    // Leave or Enter failed
    FE_CHAMP_LOAD_RACE_FAILED, // the season's weekend could not be set up or run
};
ActivityTask<FeChampLoad> fe_LoadChampionshipTask(MainMenuHost& host, uint32_t index, bool runsRaces);

// A championship's save name for the class prefix ("VRAX" or "ZID") at that
// time: "VRAX(yymmdd-hhmmss)", the month counted from 01. False when it does
// not fit.
bool fe_ChampSaveName(char* out, size_t size, const char* prefix, const platform::LocalTime& time);

// The language's texts the main menu tells a refusal with ("SID_" codes).
inline constexpr char FE_TEXT_REFUSAL_TITLE[] = "SID_815";
inline constexpr char FE_TEXT_FUNCTION_FAILED[] = "SID_816";
inline constexpr char FE_TEXT_NO_LOBBY[] = "SID_817";
inline constexpr char FE_TEXT_CAR_NOT_VRAX[] = "SID_818";
inline constexpr char FE_TEXT_CAR_NOT_ZID[] = "SID_819";
inline constexpr char FE_TEXT_REPLAY_UNPLAYABLE[] = "SID_820";
inline constexpr char FE_TEXT_REPLAY_DELETE_TITLE[] = "SID_821";
inline constexpr char FE_TEXT_REPLAY_DELETE_QUESTION[] = "SID_822";

// The program the multiplayer function hands over to when the game closes
// (a name in the program folder); without it the function refuses.
void fe_SetLobbyProgram(const char* program);
// Why the main-menu function now running refuses: a text code of the
// language. When the function answers false the menu shows it in a message
// (without one, FE_TEXT_FUNCTION_FAILED).
void fe_RefuseWith(const char* textCode);

// The named function object of a screen: runs its entry on the host. It
// answers true to the framework whatever the entry's result, which goes to
// the trace (and a false one to the log): a false answer would end the
// screen. With race functions off (menushot), the first six only trace
// their call. A false result opens a GameMessageDialog on the system
// that tells the player why. An entry with a sequence goes to the host
// (MainMenuHost::StartSequence) with the rest of the call after it: the
// result's trace line and the refusal come when the sequence ends.
class MainMenuFunction : public MeFunction {
public:
    MainMenuFunction(MeSystem* system, MainMenuHost* host, const MainMenuFunctionEntry& entry, uint32_t argument,
                     bool runsRaces);
    uint32_t GetSize() const override { return sizeof(*this); }
    bool Call() override;
    // The entry's own result of the last call.
    bool LastResult() const { return m_lastResult; }

private:
    // The call's end: the result kept, traced and, when false, told.
    void finish(bool result);
    // The entry's sequence, then the call's end; `self` holds this function.
    static ActivityTask<bool> callSequence(ObjectRef self, ActivityTask<bool> run);

    MeSystem* m_system;
    MainMenuHost* m_host;
    const MainMenuFunctionEntry* m_entry;
    uint32_t m_argument;
    bool m_runsRaces;
    bool m_lastResult = false;
};
// Adds the thirteen functions to the system in table order. Race functions
// off: the first six only trace their call.
void fe_MainMenuAddFunctions(MeSystem* system, MainMenuHost* host, bool runsRaces);

// Where the championship ends: "MainGroup" back in "MainFrame", then the
// winner's page (the unlocked car, "TimeTrialGroup", a burst of particles
// from the pointer, "WinnerGroup" in "BaseFrame") or the loser's
// ("LooserGroup" in "BaseFrame"). Frames and groups not loaded are skipped.
void fe_ShowChampionshipResult(MeSystem* system, uint32_t won);
// The car frame's scroll reaches count more cars: the end of the first
// action of "CarFrameRight" (an AcScrollFrame) := (count x 9 + 270) x 8.
// Nothing when the control, the button or the action is not there.
void fe_SetCarScrollRange(MeSystem* system, uint32_t count);
// The count for the championships won, 0 for none.
uint32_t fe_WinnerScrollCount();

// The menu trace: a line per event appended whole to the file, or nothing
// when no file is set (VRAX2_MENU_TRACE); "-" is standard output (menushot's
// trace). Null ends the trace.
void fe_SetMenuTraceFile(const char* path);
// Also hands every trace line to the listener (null: none), with or
// without a trace file.
void fe_SetMenuTraceListener(void (*listener)(const char* line));
void fe_MenuTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
