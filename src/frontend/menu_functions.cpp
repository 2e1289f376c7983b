#include "frontend/menu_functions.h"

#include "foundation/error_reporter.h"
#include "frontend/game_dialog.h"
#include "frontend/race_series.h"
#include "frontend/response_variables.h"
#include "frontend/season_text.h"
#include "platform/files.h"
#include "platform/process.h"
#include "race/championship.h"
#include "race/commentary.h"
#include "race/game_random.h"
#include "race/race_pace.h"
#include "race/race_setup.h"
#include "shell/config_values.h"
#include "shell_media/control_layout.h"
#include "shell_media/main_window.h"
#include "shell/prefs.h"
#include "shell/setting_table.h"
#include "widgets/action.h"
#include "widgets/button.h"
#include "widgets/effects_cull.h"
#include "widgets/frame.h"
#include "widgets/system.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

namespace {

enum : uint32_t {
    SESSION_PLAYERS_ALONE = 1,
    SESSION_FLAG_ALONE = 8,   // the countdown start of a session driven alone
    SESSION_FLAG_ROLLING = 4, // the start code of a rolling start
    ZID_SESSION_EXTRA = 800,  // 1/100 s on the "ZID" class's simulated times
    STATE_MULTIPLAYER = STATE_QUIT | STATE_START_LOBBY,
    RACE_FLAG_TIME_ATTACK = 0x10,
    RC_DEFAULT_DEADZONE = 0,
    RC_DEFAULT_OTHERS = 128,
};

bool racePending()
{
    uint32_t cars = 0;
    race_GetCarList(&cars);
    return race_IsLoaded() || cars;
}

const MenuRaceLogic kGameLogic = {
    prefs_RaceSettingsSave,
    prefs_RaceSettingsRestore,
    race_SetupClear,
    race_SetFlags,
    race_SetTrack,
    race_SetLaps,
    race_AddCar,
    race_Start,
    race_SetNumPlayers,
    race_SetPlayer,
    race_FrameTask,
    race_End,
    racePending,
    [](ChampWeekend& w, uint32_t n, uint32_t type, uint32_t index) { return w.Start(n, type, index); },
    [](ChampWeekend& w, uint32_t difficulty) { return w.StepTask(difficulty); },
    [](ChampPlayerData& c, uint32_t n, uint32_t type, uint32_t difficulty) { return c.New(n, type, difficulty); },
    [](ChampPlayerData& c, uint32_t resume) { return c.RunTask(resume); },
    // A close of the window, or the quit keys (Alt+F4) a race's screens
    // took, which leave the quit asked in the state: either ends the program.
    []() -> uint32_t { return windows_QuitRequested() || (race_Setup().State & STATE_QUIT) ? 1 : 0; },
};

MenuRaceLogic g_logic = kGameLogic;
std::string g_tracePath;
std::string g_lobbyProgram;
void (*g_traceListener)(const char* line) = nullptr;
const char* g_refusal = nullptr; // why the function now running refuses

// One simulated session score of a computer entry: a draw within the
// driver's spread, at the drivers' race pace on the race's track (over the
// bases of the tables where the track has no recorded lap). A spread of
// none or less counts as one (no draw can fall in it).
uint32_t simulatedScore(uint32_t pace, uint32_t driverId, uint32_t extra)
{
    const int32_t k = int32_t(champ_DriverSpreadX(driverId));
    int32_t m = int32_t(1u - uint32_t(k));
    if (m <= 0)
        m = 1;
    const RaceSetupBlock& r = race_Setup();
    return pace_SimulatedLap(pace, r.TrackId, r.GameDifficulty, game_Rand() % uint32_t(m), extra, 0);
}

struct ClassRules {
    const char* name;
    uint32_t gameType;
    uint32_t firstCar; // entry i stands for car firstCar + i
    uint32_t entries;
    uint32_t maxOpponents;
    uint32_t simulated; // sessions simulated before the race: the timed one, and the shoot-out when 2
    uint32_t extra;
    // The weekend's sessions after the first: laps and players of the races.
    void (*sessions)(ChampWeekend* weekend, uint8_t laps, uint8_t players);
};

uint32_t startCode() { return race_Setup().GameStartMode == 1 ? SESSION_FLAG_ROLLING : 0u; }

const ClassRules kVrax = {"VRAX", FE_GAME_TYPE_VRAX_RACE, 0, CHAMP_MAX_ENTRIES_4, FE_VRAX_MAX_OPPONENTS, 2, 0,
                          [](ChampWeekend* weekend, uint8_t laps, uint8_t players) {
                              auto* four = static_cast<ChampWeekend4*>(weekend);
                              four->SetSession2(CHAMP_SHOOTOUT_LAPS, SESSION_PLAYERS_ALONE, SESSION_FLAG_ALONE);
                              four->SetSession3(laps, players, startCode());
                              four->SetSession4(laps, players, startCode());
                          }};
const ClassRules kZid = {"ZID", FE_GAME_TYPE_ZID_RACE, FE_ZID_FIRST_CAR, CHAMP_MAX_ENTRIES_3, FE_ZID_MAX_OPPONENTS, 1,
                         ZID_SESSION_EXTRA, [](ChampWeekend* weekend, uint8_t laps, uint8_t players) {
                             auto* three = static_cast<ChampWeekend3*>(weekend);
                             three->SetSession2(laps, players, startCode());
                             three->SetSession3(laps, players, startCode());
                         }};

// The standings of a single race: the player's entry, opponents drawn at
// random among the class's entries, and the simulated sessions before the
// race.
void singleRaceStandings(const ClassRules& rules, uint32_t opponents)
{
    ChampStandings& st = champ_Standings();
    st.count = opponents + 1;
    for (ChampStanding& e : st.entry)
        champ_StandingsEntryReset(&e);
    const uint32_t player = race_Setup().GameCar - rules.firstCar;
    st.playerEntry = player;
    ChampStanding& own = st.entry[player];
    own.kind = 0;
    own.active = 1;
    own.driverId = own.carId = race_Setup().GameCar;
    game_SeedRandomFromTime();
    for (uint32_t active = 1; active <= opponents;) {
        st.entry[game_Rand() % rules.entries].active = 1;
        active = 0;
        for (uint32_t i = 0; i < rules.entries; ++i)
            if (st.entry[i].active == 1) {
                st.entry[i].driverId = st.entry[i].carId = rules.firstCar + i;
                ++active;
            }
    }
    game_SeedRandomFromTime();
    const uint32_t pace = pace_TrackLap(race_Setup().TrackId, race_Setup().GameDifficulty);
    for (ChampStanding& e : st.entry)
        for (uint32_t s = 0; s < rules.simulated; ++s)
            e.time[s] = e.active == 1 ? simulatedScore(pace, e.driverId, rules.extra) : CHAMP_NOT_TAKING_PART;
    for (uint32_t s = 0; s < rules.simulated; ++s)
        own.time[s] = CHAMP_NO_TIME;
}

const ClassRules* classRules(uint32_t gameType)
{
    return gameType == FE_GAME_TYPE_VRAX_RACE ? &kVrax : gameType == FE_GAME_TYPE_ZID_RACE ? &kZid : nullptr;
}

ChampWeekend* classWeekend(uint32_t gameType)
{
    return gameType == FE_GAME_TYPE_VRAX_RACE ? static_cast<ChampWeekend*>(weekend4)
                                              : static_cast<ChampWeekend*>(weekend3);
}

// A car outside the class's entries has no entry in its standings: the
// player is told to choose one of the class's cars.
bool carInClass(const ClassRules& rules)
{
    const uint32_t lastCar = rules.firstCar + rules.entries - 1;
    if (race_Setup().GameCar < rules.firstCar || race_Setup().GameCar > lastCar) {
        LOG_WARNING("Selected car is not in the class: ", rules.name, "");
        fe_RefuseWith(rules.gameType == FE_GAME_TYPE_VRAX_RACE ? FE_TEXT_CAR_NOT_VRAX : FE_TEXT_CAR_NOT_ZID);
        return false;
    }
    return true;
}

// Whether the race settings make a single race of the class at all.
bool singleRaceAllowed(const ClassRules& rules, const ChampWeekend* weekend)
{
    if (!weekend) {
        LOG_ERROR("Race series not made");
        return false;
    }
    // Only the class's entries can be drawn: more opponents than they hold
    // would never be found, and a car outside them has no entry.
    return carInClass(rules);
}

// The weekend of a single race set up from the race settings and loaded
// through the race logic: 1, or 0 when the load failed.
uint32_t singleRaceLoad(const MenuRaceLogic& race, const ClassRules& rules, ChampWeekend& weekend)
{
    const RaceSetupBlock& r = race_Setup();
    const uint32_t opponents = r.GameNOpponents < rules.maxOpponents ? r.GameNOpponents : rules.maxOpponents;
    race_SetGameType(rules.gameType);
    singleRaceStandings(rules, opponents);
    const uint8_t players = uint8_t(opponents + 1);
    const uint8_t laps = uint8_t(r.GameNLaps);
    weekend.SetTrack(r.TrackId);
    weekend.SetSession1(CHAMP_SOLO_SESSION_LAPS, SESSION_PLAYERS_ALONE, SESSION_FLAG_ALONE);
    rules.sessions(&weekend, laps, players);
    weekend.SetCondition(r.GameAtmosphere);
    return race.weekendStart(weekend, players, rules.gameType, 0);
}

ActivityTask<uint32_t> singleRaceBody(const MenuRaceLogic& race, const ClassRules& rules, ChampWeekend& weekend)
{
    if (!singleRaceLoad(race, rules, weekend))
        co_return 0;
    co_return co_await race.weekendStep(weekend, race_Setup().GameDifficulty);
}

ActivityTask<bool> singleRace(MainMenuHost& host, const ClassRules& rules, ChampWeekend* weekend)
{
    if (!singleRaceAllowed(rules, weekend))
        co_return false;
    co_return co_await fe_RaceFrameTask(host, singleRaceBody(g_logic, rules, *weekend));
}

ActivityTask<uint32_t> championshipBody(const MenuRaceLogic& race, uint32_t gameType, ChampPlayerData& season)
{
    const RaceSetupBlock& r = race_Setup();
    race_SetGameType(gameType);
    if (!race.championshipNew(season, r.GameNOpponents + 1, gameType, r.GameDifficulty))
        co_return 0;
    co_return co_await race.championshipRun(season, 0);
}

ActivityTask<bool> championship(MainMenuHost& host, uint32_t gameType, ChampPlayerData* season)
{
    if (!season) {
        LOG_ERROR("Race series not made");
        co_return false;
    }
    const ClassRules* rules =
        classRules(gameType == FE_GAME_TYPE_VRAX_CHAMPIONSHIP ? FE_GAME_TYPE_VRAX_RACE : FE_GAME_TYPE_ZID_RACE);
    if (!carInClass(*rules))
        co_return false;
    co_return co_await fe_RaceFrameTask(host, championshipBody(g_logic, gameType, *season));
}

ActivityTask<uint32_t> timeAttackBody(const MenuRaceLogic& race)
{
    const RaceSetupBlock& r = race_Setup();
    race_SetGameType(FE_GAME_TYPE_TIME_ATTACK);
    if (!race.setupClear() || !race.setFlags(RACE_FLAG_TIME_ATTACK))
        co_return 0;
    if (r.GameTrackMode == 1 && !race.setFlags(RACE_FLAG_TRACK_MODE))
        co_return 0;
    if (r.GameStartMode == 1 && !race.setFlags(RACE_FLAG_COUNTDOWN_4))
        co_return 0;
    if (r.GameAtmosphere && !race.setFlags(RACE_FLAG_RAIN))
        co_return 0;
    if (!race.setTrack(r.TrackId) || !race.setLaps(r.GameNLaps) || !race.addCar(r.GameCar, r.GameTyre, 1) ||
        !race.start())
        co_return 0;
    if (!race.setNumPlayers(1) || !race.setPlayer(0, r.PlayerName, r.GameCar, r.GameTyre, &r.CarSetup))
        co_return 0;
    const int32_t result = co_await race.frame(0);
    if (!race.end())
        co_return 0;
    co_return result > 0 ? 1u : 0u;
}

// A saved season of either kind, on from where its save left it.
ActivityTask<uint32_t> loadedSeasonBody(const MenuRaceLogic& race, uint32_t kind, ChampPlayerData& season,
                                        bool* failed)
{
    if (kind == CHAMP_KIND_4)
        speech_SubjectTableInit();
    // Both kinds go on where the save left them: a fresh draw of the
    // computer drivers' times would also wipe the player's times of the
    // weekend in progress.
    const uint32_t result = co_await race.championshipRun(season, 1);
    *failed = result == 0;
    co_return result;
}

bool setSaveName(const char* prefix)
{
    platform::LocalTime now{};
    char name[CHAMP_NAME_SIZE];
    if (!platform::clock_LocalTime(&now) || !fe_ChampSaveName(name, sizeof name, prefix, now)) {
        LOG_ERROR("Can't make the championship's name");
        return false;
    }
    return champ_SetSaveName(name);
}

template <class T> MeTypedRef<T> loaded(MeSystem* system, const char* name)
{
    return MeTypedRef<T>(ObjectRef(system->Objects().GetLoadedControl(name)));
}

void showGroup(MeSystem* system, MeFrame* frame, const char* group, bool found, float time, bool push)
{
    if (!frame)
        return;
    LoGroupRef shown = found ? system->Objects().FindGroup(group) : system->Objects().GetLoadedGroup(group);
    if (shown)
        frame->SetGroup(shown, time, time, push);
}

} // namespace

ChampWeekend* fe_SingleRaceWeekendLoad(uint32_t gameType)
{
    const ClassRules* rules = classRules(gameType);
    if (!rules) {
        LOG_ERROR("Not a single race: game type ", std::to_string(gameType).c_str(), "");
        return nullptr;
    }
    ChampWeekend* weekend = classWeekend(gameType);
    if (!singleRaceAllowed(*rules, weekend) || !singleRaceLoad(g_logic, *rules, *weekend))
        return nullptr;
    return weekend;
}

const MenuRaceLogic& fe_MenuRaceLogic() { return g_logic; }

const std::string& fe_SessionLapsText()
{
    static std::string text;
    const RaceSetupBlock& r = race_Setup();
    const ClassRules& rules = r.GameCar < FE_ZID_FIRST_CAR ? kVrax : kZid;
    const auto laps = [](uint32_t n) { return std::to_string(n) + (n == 1 ? " lap" : " laps"); };
    const float factor = champ_RaceLengthFactor(champ_GetRaceLengthOption());
    uint32_t shortest = champ_SeasonRaceLaps(factor, 0), longest = shortest;
    for (uint32_t weekend = 1; weekend < CHAMP_WEEKENDS; ++weekend) {
        shortest = std::min(shortest, champ_SeasonRaceLaps(factor, weekend));
        longest = std::max(longest, champ_SeasonRaceLaps(factor, weekend));
    }
    text = laps(CHAMP_SOLO_SESSION_LAPS) + " alone\n";
    text += rules.simulated > 1 ? laps(CHAMP_SHOOTOUT_LAPS) + " alone\n" : "none (" + std::string(rules.name) + " class)\n";
    text += "2 x " + laps(r.GameNLaps) + "\n";
    text += std::to_string(shortest) + " to " + laps(longest);
    return text;
}

void fe_SetMenuRaceLogic(const MenuRaceLogic* logic) { g_logic = logic ? *logic : kGameLogic; }

ActivityTask<bool> fe_RaceFrameTask(MainMenuHost& host, ActivityTask<uint32_t> body)
{
    const MenuRaceLogic& race = g_logic;
    race.settingsSave();
    if (!host.Leave())
        co_return false;
    const uint32_t result = co_await body;
    if (race.pending())
        race.end();
    // A close asked during the race ends the program: taking the menu back
    // would prerender its texts and start its music for nobody, and delay
    // the close the player waits for. Nor is a run the close cut short a
    // refusal: a weekend or a season stops where the close found it (a
    // season saved as its weekend's menu last left it), as a time attack
    // does, with no message on the way out.
    const bool closing = race.quitPending();
    const uint32_t entered = closing ? 1 : host.Enter();
    race.settingsRestore();
    co_return (result || closing) && entered;
}

void MainMenuHost::StartSequence(const char* name, ActivityTask<bool> sequence)
{
    activity_RunTask(name, std::move(sequence));
}

const MainMenuFunctionEntry kMainMenuFunctions[FE_MAIN_FUNCTIONS] = {
    {"TimeAttack", fe_TimeAttack, fe_TimeAttackTask},
    {"VraxSingleRace", fe_VraxSingleRace, fe_VraxSingleRaceTask},
    {"ZidSingleRace", fe_ZidSingleRace, fe_ZidSingleRaceTask},
    {"VraxChampionship", fe_VraxChampionship, fe_VraxChampionshipTask},
    {"ZidChampionship", fe_ZidChampionship, fe_ZidChampionshipTask},
    {"Multiplayer", fe_Multiplayer},
    {"SetCarInVraxRange", fe_SetCarInVraxRange},
    {"SetCarInZidRange", fe_SetCarInZidRange},
    {"SetRcDefault", fe_SetRcDefault},
    {"SetCarSetupDefault", fe_SetCarSetupDefault},
    {"SetDifficultyDefault", fe_SetDifficultyDefault},
    {"SetGraphicsDefault", fe_SetGraphicsDefault},
    {"SetSoundDefault", fe_SetSoundDefault},
};

ActivityTask<bool> fe_TimeAttackTask(MainMenuHost& host, uint32_t)
{
    return fe_RaceFrameTask(host, timeAttackBody(g_logic));
}

ActivityTask<bool> fe_VraxSingleRaceTask(MainMenuHost& host, uint32_t) { return singleRace(host, kVrax, weekend4); }

ActivityTask<bool> fe_ZidSingleRaceTask(MainMenuHost& host, uint32_t) { return singleRace(host, kZid, weekend3); }

ActivityTask<bool> fe_VraxChampionshipTask(MainMenuHost& host, uint32_t)
{
    return championship(host, FE_GAME_TYPE_VRAX_CHAMPIONSHIP, championship4);
}

ActivityTask<bool> fe_ZidChampionshipTask(MainMenuHost& host, uint32_t)
{
    return championship(host, FE_GAME_TYPE_ZID_CHAMPIONSHIP, championship3);
}

bool fe_TimeAttack(MainMenuHost& host, uint32_t argument)
{
    return activity_RunTask("TimeAttack", fe_TimeAttackTask(host, argument));
}

bool fe_VraxSingleRace(MainMenuHost& host, uint32_t argument)
{
    return activity_RunTask("VraxSingleRace", fe_VraxSingleRaceTask(host, argument));
}

bool fe_ZidSingleRace(MainMenuHost& host, uint32_t argument)
{
    return activity_RunTask("ZidSingleRace", fe_ZidSingleRaceTask(host, argument));
}

bool fe_VraxChampionship(MainMenuHost& host, uint32_t argument)
{
    return activity_RunTask("VraxChampionship", fe_VraxChampionshipTask(host, argument));
}

bool fe_ZidChampionship(MainMenuHost& host, uint32_t argument)
{
    return activity_RunTask("ZidChampionship", fe_ZidChampionshipTask(host, argument));
}

ActivityTask<FeChampLoad> fe_LoadChampionshipTask(MainMenuHost& host, uint32_t index, bool runsRaces)
{
    const uint32_t kind = champ_SaveReadFirstByte(index);
    ChampPlayerData* season = kind == CHAMP_KIND_4   ? static_cast<ChampPlayerData*>(championship4)
                              : kind == CHAMP_KIND_3 ? static_cast<ChampPlayerData*>(championship3)
                                                     : nullptr;
    if (!season) {
        if (kind == CHAMP_KIND_4 || kind == CHAMP_KIND_3)
            LOG_ERROR("Race series not made");
        co_return FE_CHAMP_LOAD_NO_KIND;
    }
    race_SetGameType(kind == CHAMP_KIND_4 ? FE_GAME_TYPE_VRAX_CHAMPIONSHIP : FE_GAME_TYPE_ZID_CHAMPIONSHIP);
    // Refused, the object may hold what it held before: nothing runs on it.
    if (!champ_Load(season, index))
        co_return FE_CHAMP_LOAD_REFUSED;
    fe_MenuTrace("championship loaded %s kind %u weekend %u", champ_GetSaveName(), kind, season->currentWeekend);
    if (!runsRaces)
        co_return FE_CHAMP_LOAD_RAN;
    bool seasonFailed = false;
    const bool ran = co_await fe_RaceFrameTask(host, loadedSeasonBody(g_logic, kind, *season, &seasonFailed));
    if (ran)
        co_return FE_CHAMP_LOAD_RAN;
    co_return seasonFailed ? FE_CHAMP_LOAD_RACE_FAILED : FE_CHAMP_LOAD_FAILED;
}

bool fe_Multiplayer(MainMenuHost&, uint32_t)
{
    // The lobby runs once the game has closed: without it the game would
    // end for nothing, so the menu stays and says why.
    if (g_lobbyProgram.empty() || platform::process_Locate(g_lobbyProgram.c_str()).empty()) {
        LOG_WARNING("No multiplayer lobby program: ", g_lobbyProgram.c_str(), "");
        fe_RefuseWith(FE_TEXT_NO_LOBBY);
        return false;
    }
    race_SetGameType(FE_GAME_TYPE_MULTIPLAYER);
    race_SetStateBits(STATE_MULTIPLAYER);
    return true;
}

bool fe_SetCarInVraxRange(MainMenuHost&, uint32_t)
{
    if (race_Setup().GameCar > FE_VRAX_LAST_ID)
        *race_PlayerChoices().car = 0;
    return setSaveName("VRAX");
}

bool fe_SetCarInZidRange(MainMenuHost&, uint32_t)
{
    const RacePlayerChoices c = race_PlayerChoices();
    if (*c.car < FE_ZID_FIRST_CAR)
        *c.car = FE_ZID_FIRST_CAR;
    if (*c.opponents > FE_ZID_MAX_OPPONENTS)
        *c.opponents = FE_ZID_MAX_OPPONENTS;
    return setSaveName("ZID");
}

bool fe_SetRcDefault(MainMenuHost&, uint32_t)
{
    ControlLayout* layout = fe_CurrentLayout();
    if (layout && EditedAxis <= 2) {
        uint8_t* group = &layout->response[EditedAxis * 4];
        group[FE_RESPONSE_DEADZONE] = RC_DEFAULT_DEADZONE;
        group[FE_RESPONSE_RANGE] = group[FE_RESPONSE_CURVE] = group[FE_RESPONSE_SCALE] = RC_DEFAULT_OTHERS;
    }
    return true;
}

bool fe_SetCarSetupDefault(MainMenuHost&, uint32_t)
{
    // The race block holds the set-up the menus edit and races use.
    prefs_CarSetupDefaults();
    race_CarSetupFromConfig();
    return true;
}

bool fe_SetDifficultyDefault(MainMenuHost&, uint32_t)
{
    // The race set-up holds these between the settings file's reads: each
    // takes its default from its row of the settings table.
    const RacePlayerChoices c = race_PlayerChoices();
    const SettingTable table = setting_Table();
    const std::pair<uint32_t*, const char*> choices[] = {
        {c.catchup, "GameCatchup"}, {c.aiPhysics, "GameAIPhysics"}, {c.difficulty, "GameDifficulty"},
        {c.damage, "GameDamage"},   {c.rules, "GameRules"},
    };
    for (const auto& [choice, fileName] : choices)
        if (const SettingDecl* row = setting_FindFileName(table, fileName))
            *choice = row->defaultValue;
    return true;
}

bool fe_SetGraphicsDefault(MainMenuHost&, uint32_t)
{
    // Every setting of the main menu's graphics page back to its table
    // default; the switches are bits of one word the race set-up holds, which
    // takes the default of the row that keeps that word.
    const SettingTable table = setting_Table();
    const SettingDecl* flags = nullptr;
    for (uint32_t i = 0; i < table.count; ++i) {
        const SettingDecl& row = table.rows[i];
        if (row.options.page != SettingPage::Graphics)
            continue;
        if (row.bind != SettingBind::GraphicsFlag) {
            config_ResetValue(main_Settings, row);
            continue;
        }
        for (uint32_t w = 0; !flags && w < table.count; ++w)
            if (table.rows[w].fileName && table.rows[w].offset == row.offset)
                flags = &table.rows[w];
    }
    if (flags)
        race_SetGraphicsChoices(flags->defaultValue);
    return true;
}

bool fe_SetSoundDefault(MainMenuHost&, uint32_t)
{
    prefs_SoundDefaults();
    *race_PlayerChoices().musicVolume = main_Settings.volumeMusic;
    return true;
}

bool fe_ChampSaveName(char* out, size_t size, const char* prefix, const platform::LocalTime& t)
{
    auto two = [](int32_t value) { return int(((value % 100) + 100) % 100); };
    const int written = std::snprintf(out, size, "%s(%02i%02i%02i-%02i%02i%02i)", prefix, two(t.year), two(t.month + 1),
                                      two(t.day), two(t.hour), two(t.minute), two(t.second));
    return written > 0 && size_t(written) < size;
}

void fe_SetLobbyProgram(const char* program) { g_lobbyProgram = program ? program : ""; }

void fe_RefuseWith(const char* textCode) { g_refusal = textCode; }

MainMenuFunction::MainMenuFunction(MeSystem* system, MainMenuHost* host, const MainMenuFunctionEntry& entry,
                                   uint32_t argument, bool runsRaces)
    : MeFunction(entry.name), m_system(system), m_host(host), m_entry(&entry), m_argument(argument),
      m_runsRaces(runsRaces)
{
}

bool MainMenuFunction::Call()
{
    fe_MenuTrace("call %s", m_entry->name);
    const bool startsPlay = m_entry >= kMainMenuFunctions && m_entry < kMainMenuFunctions + FE_RACE_FUNCTIONS;
    if (!m_runsRaces && startsPlay)
        return true;
    if (m_host && m_entry->sequence) {
        m_host->StartSequence(m_entry->name, callSequence(ObjectRef(this), m_entry->sequence(*m_host, m_argument)));
        return true;
    }
    g_refusal = nullptr;
    finish(m_host && m_entry->run(*m_host, m_argument));
    // A false answer would end the screen.
    return true;
}

ActivityTask<bool> MainMenuFunction::callSequence(ObjectRef self, ActivityTask<bool> run)
{
    auto* function = static_cast<MainMenuFunction*>(self.Get());
    g_refusal = nullptr;
    const bool result = co_await run;
    function->finish(result);
    co_return result;
}

void MainMenuFunction::finish(bool result)
{
    const char* name = m_entry->name;
    m_lastResult = result;
    if (!m_lastResult)
        LOG_WARNING("Menu function refused or failed: ", name);
    fe_MenuTrace("return %s %d", name, m_lastResult ? 1 : 0);
    // A refusal is told to the player, in the language's words: the reason
    // the function gave, or that it could not be done.
    if (!m_lastResult && m_system) {
        me_OpenDialog<GameMessageDialog>(m_system, FE_TEXT_REFUSAL_TITLE, g_refusal ? g_refusal : FE_TEXT_FUNCTION_FAILED);
    }
    g_refusal = nullptr;
}

void fe_MainMenuAddFunctions(MeSystem* system, MainMenuHost* host, bool runsRaces)
{
    for (const MainMenuFunctionEntry& entry : kMainMenuFunctions)
        if (MainMenuFunction* function = new MainMenuFunction(system, host, entry, 0, runsRaces))
            system->Objects().AddFunction(ObjectRef(function));
}

uint32_t fe_WinnerScrollCount()
{
    const bool vrax = race_Setup().GameWinnerVRAX != 0, zid = race_Setup().GameWinnerZID != 0;
    return vrax && zid ? FE_SCROLL_CARS_BOTH : vrax || zid ? FE_SCROLL_CARS_ONE : 0u;
}

void fe_SetCarScrollRange(MeSystem* system, uint32_t count)
{
    MeTypedRef<MeButton> button = loaded<MeButton>(system, "CarFrameRight");
    if (!button)
        return;
    MeTypedRef<AcScrollFrame> scroll{ObjectRef(*button->GetActionsRef())};
    if (scroll)
        scroll->SetEnd(float((count * 9 + 270) * 8));
}

void fe_ShowChampionshipResult(MeSystem* system, uint32_t won)
{
    fe_MenuTrace("result %s", won ? "won" : "lost");
    // The closing page names the class, the champion and the table.
    const uint8_t kind = race_Setup().GameType == FE_GAME_TYPE_ZID_CHAMPIONSHIP ? uint8_t(CHAMP_KIND_3) : uint8_t(CHAMP_KIND_4);
    fe_SetSeasonResult(fe_SeasonText(fe_SeasonNow(kind, CHAMP_WEEKENDS), FE_SEASON_TABLE_ROWS));
    if (!system)
        return;
    MeTypedRef<MeFrame> mainFrame = loaded<MeFrame>(system, "MainFrame");
    MeTypedRef<MeFrame> baseFrame = loaded<MeFrame>(system, "BaseFrame");
    if (mainFrame) {
        showGroup(system, mainFrame.Get(), "MainGroup", false, 0.0f, true);
        mainFrame->ClearGroupStack();
    }
    if (!won) {
        showGroup(system, baseFrame.Get(), "LooserGroup", false, AcSetGroup::kStandardTime, true);
        return;
    }
    const RacePlayerChoices c = race_PlayerChoices();
    const uint32_t count = fe_WinnerScrollCount();
    // The unlocked car only when the car table holds it: a race on a car
    // not loaded would fail.
    const uint32_t car = count == FE_SCROLL_CARS_BOTH ? FE_WINNER_CAR_BOTH : FE_WINNER_CAR_ONE;
    if (count && car < race_Setup().CarDataCount) {
        *c.car = car;
        fe_SetCarScrollRange(system, count);
    }
    showGroup(system, mainFrame.Get(), "TimeTrialGroup", false, AcSetGroup::kStandardTime, true);
    GrObject* pointer = system->GetCursorRef()->Get();
    MeTypedRef<FxParticle> particles{pointer ? ObjectRef(*pointer->GetEffectRef()) : ObjectRef()};
    if (particles)
        particles->AppendParticles(new FxParticle::Particle(FE_RESULT_PARTICLES - 1));
    showGroup(system, baseFrame.Get(), "WinnerGroup", true, AcSetGroup::kStandardTime, true);
}

void fe_SetMenuTraceFile(const char* path) { g_tracePath = path ? path : ""; }

void fe_SetMenuTraceListener(void (*listener)(const char* line)) { g_traceListener = listener; }

void fe_MenuTrace(const char* format, ...)
{
    if (g_tracePath.empty() && !g_traceListener)
        return;
    // Whole however long: a notice's text names a file whole.
    char buffer[256];
    va_list arguments, again;
    va_start(arguments, format);
    va_copy(again, arguments);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    std::string whole;
    if (length >= int(sizeof buffer)) {
        whole.resize(size_t(length) + 1);
        std::vsnprintf(whole.data(), whole.size(), format, again);
        whole.resize(size_t(length));
    }
    va_end(again);
    const char* line = whole.empty() ? buffer : whole.c_str();
    if (g_traceListener)
        g_traceListener(line);
    if (g_tracePath.empty())
        return;
    if (g_tracePath == "-") {
        std::printf("%s\n", line);
        std::fflush(stdout);
        return;
    }
    if (std::FILE* f = files::openStream(g_tracePath.c_str(), "ab")) {
        std::fprintf(f, "%s\n", line);
        std::fclose(f);
    }
}
