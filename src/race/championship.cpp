/*
 * Runs a championship season of race weekends and keeps it in save files. A New method checks its
 * arguments, resets the shared standings, draws the computer's entries and sets up the weekends;
 * Run then drives the weekends in turn from currentWeekend. Save and Load turn the season into a
 * little-endian record, which the image functions wrap with a kind byte and a car set-up, and the
 * champ_ functions around them find, read and write the files. The standings live behind
 * champ_Standings(), while the options, the save list and the sorted views live in one file-wide
 * state. A view must be sorted before its getters are read.
 */
#include "race/championship.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/strings.h"
#include "platform/files.h"
#include "race/car_setup_file.h"
#include "race/commentary.h"
#include "race/kept_aside.h"
#include "race/game_random.h"
#include "race/race_pace.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

const char CHAMP_SAVE_FOLDER[] = "SavedGames";

const uint32_t CHAMP_DIFFICULTY_OFFSET[CHAMP_MAX_DIFFICULTY + 1] = {1600, 1200, 800, 400, 0};
const uint32_t CHAMP_TRACK_BASE_TIME[CHAMP_TRACKS] = {9811, 3860, 6500, 5700, 4500, 7800, 8700, 5100, 6000};
// Track id of each weekend in driving order. Track 2 comes twice, at indices 0 and 6, so a track
// id does not identify a weekend.
const uint32_t CHAMP_CALENDAR[CHAMP_WEEKENDS] = {2, 3, 4, 1, 0, 6, 2, 5};
// Laps at full race length, by weekend index and not by track. champ_SeasonRaceLaps scales them.
const uint32_t CHAMP_RACE_LAPS[CHAMP_WEEKENDS] = {18, 15, 24, 25, 12, 14, 18, 16};
// Only ten values are given; the language fills the rest of the array with zeros.
const uint32_t CHAMP_POINTS[CHAMP_MAX_ENTRIES] = {15, 12, 10, 8, 6, 5, 4, 3, 2, 1};
// Indexed by car number, which in Championship4 is also the standings index. The highest value
// here, 7, is the limit kMaxTeam holds saved entries to, so the two must change together.
const uint32_t CHAMP_TEAM[CHAMP_MAX_ENTRIES] = {0, 1, 2, 3, 0, 2, 4, 1, 5, 4, 6, 3, 1, 7, 5, 4, 1, 5, 5};

namespace {

// Extra passed to pace_SimulatedLap for the second solo time of the four-session kind. It shrinks
// as the difficulty rises: 400 at level 0, nothing at level 4.
const uint32_t kSecondTimeExtra[CHAMP_MAX_DIFFICULTY + 1] = {400, 300, 200, 100, 0};

enum : uint32_t {
    DEFAULT_RACE_LENGTH_OPTION = 2,
    CHAMP_MAX_RACE_LENGTH_OPTION = 2,
    BASE_TIME_EXTRA_3 = 700, // 1/100 s
    // Given to the sessions that are set up for one player.
    SESSION_START_SOLO = 8,
    // Given to both races of the four-session kind from weekend index 3 on.
    SESSION_START_LATE = 4,
};

struct ChampState {
    uint32_t raceLengthOption = DEFAULT_RACE_LENGTH_OPTION;
    char saveName[CHAMP_NAME_SIZE] = "Championship";
    // Names without folder or extension. The index that champ_Load, champ_SaveDelete and the
    // summary functions take is a position in this list, so it holds only until the list is
    // rebuilt or freed.
    std::vector<std::string> saves;
    // The file whose image is being read, which the refusals name.
    std::string reading;
    // Sorted views.
    uint32_t points[CHAMP_MAX_ENTRIES] = {};
    // Row k holds time[k] of the active entries, fastest first.
    uint32_t score[4][CHAMP_MAX_ENTRIES] = {};
    // This array and kinds are shared by the points view and the four time views: each sort
    // overwrites both, so they match only the view sorted last.
    uint32_t ids[CHAMP_MAX_ENTRIES] = {};
    uint32_t kinds[CHAMP_MAX_ENTRIES] = {};
};

ChampState g_championship;

// Puts the standings in the state before a season, with "none" (all bits set) in the fields not
// known yet. Each entry gets kind 1; startSeason later gives the player's entry kind 0.
void staticEntries()
{
    ChampStandings& st = champ_Standings();
    st = ChampStandings{};
    for (ChampStanding& e : st.entry) {
        e.kind = 1;
        e.driverId = e.carId = e.team = e.transmission = ~0u;
        for (uint32_t& t : e.time)
            t = ~0u;
        for (uint32_t& p : e.place)
            p = ~0u;
        e.points = e.bonus = ~0u;
        e.wins[0] = e.wins[1] = ~0u;
    }
}

// The walk and the bubble sort every view shares; descending for points.
void sortView(uint32_t* view, uint32_t (*key)(const ChampStanding&), bool descending)
{
    // Active entries are packed to the front of the view, so a position in it is not a standings
    // index. Who stands there is told by ids and kinds, which move along with every swap.
    ChampStandings& st = champ_Standings();
    uint32_t m = 0;
    for (const ChampStanding& e : st.entry)
        if (e.active == 1) {
            view[m] = key(e);
            g_championship.ids[m] = e.driverId;
            g_championship.kinds[m] = e.kind;
            ++m;
        }
    // Never sorts past the entries collected, even if the stored count is larger.
    const uint32_t n = st.count < m ? st.count : m;
    // Passes repeat until one makes no swap. Points 10, 25, 15 in descending order become 25, 15,
    // 10 in the first pass, and the second pass ends the loop.
    for (bool swapped = n > 1; swapped;) {
        swapped = false;
        for (uint32_t i = 0; i + 1 < n; ++i) {
            // The comparison is strict, so equal keys keep their standings order. Swapping on
            // equality would make this loop run forever.
            const bool out = descending ? view[i] < view[i + 1] : view[i] > view[i + 1];
            if (out) {
                std::swap(view[i], view[i + 1]);
                std::swap(g_championship.ids[i], g_championship.ids[i + 1]);
                std::swap(g_championship.kinds[i], g_championship.kinds[i + 1]);
                swapped = true;
            }
        }
    }
}

// A position out of range reads as 0, which is also a possible real value, so callers have to
// bound the index themselves.
uint32_t viewAt(const uint32_t* view, uint32_t i) { return i < CHAMP_MAX_ENTRIES ? view[i] : 0; }

// Gives for example SavedGames\Championship.sav. The name is not checked here; it must have passed
// champ_SaveNameValid, as the listed names have.
std::string savePath(const char* name) { return std::string(CHAMP_SAVE_FOLDER) + "\\" + name + ".sav"; }

// ---- the save record --------------------------------------------------------

struct SessionRecord {
    uint8_t laps, players;
    uint32_t startFlag;
};

// A weekend as it is saved: the flags of both kinds, and up to four sessions
// in order of driving.
struct WeekendRecord {
    // session2Done is used by the four-session kind alone. bonus holds the first and second
    // session's bonus there, but the first session's and first race's bonus in the three-session
    // kind.
    uint32_t condition, practiceDone, session1Done, raceDone[2], session2Done, won, trackId, bonus[2];
    SessionRecord sessions[4];
};

// Copies a live weekend of either kind into the common record. Fields the kind does not have stay
// 0.
WeekendRecord fromWeekend(ChampWeekend& w)
{
    WeekendRecord r{};
    r.condition = w.condition;
    r.practiceDone = w.practiceDone;
    r.session1Done = w.session1Done;
    r.raceDone[0] = w.raceDone[0];
    r.raceDone[1] = w.raceDone[1];
    r.won = w.championshipWon;
    r.trackId = w.trackId;
    // The driving order of the three-session kind; the null marks that there is no fourth.
    ChampSession* order[4] = {&w.sessions[0], &w.sessions[1], &w.sessions[2], nullptr};
    if (auto* w4 = dynamic_cast<ChampWeekend4*>(&w)) {
        r.session2Done = w4->session2Done;
        r.bonus[0] = w4->session1BonusGiven;
        r.bonus[1] = w4->session2BonusGiven;
        // The four-session kind keeps its second session outside the sessions array. It takes
        // position 1 here and moves the two races, sessions[1] and sessions[2], to positions 2 and
        // 3.
        order[1] = &w4->session2;
        order[2] = &w.sessions[1];
        order[3] = &w.sessions[2];
    } else if (auto* w3 = dynamic_cast<ChampWeekend3*>(&w)) {
        r.bonus[0] = w3->session1BonusGiven;
        r.bonus[1] = w3->race1BonusGiven;
    }
    for (uint32_t i = 0; i < 4; ++i)
        if (order[i])
            r.sessions[i] = {order[i]->laps, order[i]->players, order[i]->startFlag};
    return r;
}

// The inverse of fromWeekend. Both must build the same order array, or the sessions' laps and
// flags would land in the wrong session after a load.
void toWeekend(const WeekendRecord& r, ChampWeekend& w)
{
    w.condition = r.condition;
    w.practiceDone = r.practiceDone;
    w.session1Done = r.session1Done;
    w.raceDone[0] = r.raceDone[0];
    w.raceDone[1] = r.raceDone[1];
    w.championshipWon = r.won;
    w.trackId = r.trackId;
    ChampSession* order[4] = {&w.sessions[0], &w.sessions[1], &w.sessions[2], nullptr};
    if (auto* w4 = dynamic_cast<ChampWeekend4*>(&w)) {
        w4->session2Done = r.session2Done;
        w4->session1BonusGiven = r.bonus[0];
        w4->session2BonusGiven = r.bonus[1];
        order[1] = &w4->session2;
        order[2] = &w.sessions[1];
        order[3] = &w.sessions[2];
    } else if (auto* w3 = dynamic_cast<ChampWeekend3*>(&w)) {
        w3->session1BonusGiven = r.bonus[0];
        // Not kept in the file: the bonus check runs as soon as a race is
        // done, so a done race means it was given.
        w3->race1BonusGiven = r.raceDone[0] || r.raceDone[1] ? 1 : 0;
    }
    for (uint32_t i = 0; i < 4; ++i)
        if (order[i])
            order[i]->Set(r.sessions[i].laps, r.sessions[i].players, r.sessions[i].startFlag);
}

// The order of these calls is the file format, and readWeekend must mirror it exactly. A weekend
// takes 10 words and 4 sessions of 6 bytes, 64 bytes, in the four-session kind, and 8 words and 3
// sessions, 50 bytes, in the other.
void writeWeekend(ByteWriter& out, const WeekendRecord& r, bool four)
{
    out.u32le(r.condition);
    out.u32le(r.practiceDone);
    out.u32le(r.session1Done);
    out.u32le(r.raceDone[0]);
    out.u32le(r.raceDone[1]);
    if (four)
        out.u32le(r.session2Done);
    out.u32le(r.won);
    out.u32le(r.trackId);
    out.u32le(r.bonus[0]);
    if (four)
        out.u32le(r.bonus[1]);
    for (uint32_t i = 0; i < (four ? 4u : 3u); ++i) {
        out.u8(r.sessions[i].laps);
        out.u8(r.sessions[i].players);
        out.u32le(r.sessions[i].startFlag);
    }
}

// Does not check for the end of the data; callers test in.ok() once after reading everything.
// Fields that the three-session kind does not store stay 0, which weekendRefusal accepts as a
// flag.
WeekendRecord readWeekend(ByteReader& in, bool four)
{
    WeekendRecord r{};
    r.condition = in.u32le();
    r.practiceDone = in.u32le();
    r.session1Done = in.u32le();
    r.raceDone[0] = in.u32le();
    r.raceDone[1] = in.u32le();
    if (four)
        r.session2Done = in.u32le();
    r.won = in.u32le();
    r.trackId = in.u32le();
    r.bonus[0] = in.u32le();
    if (four)
        r.bonus[1] = in.u32le();
    for (uint32_t i = 0; i < (four ? 4u : 3u); ++i) {
        r.sessions[i].laps = in.u8();
        r.sessions[i].players = in.u8();
        r.sessions[i].startFlag = in.u32le();
    }
    return r;
}

// Views an entry as a run of 32-bit words starting at kind, which is how Save, Load and the
// summary copy it. This needs kind to be the first member and the others to be of 32 bits without
// gaps.
uint32_t* words(ChampStanding& e) { return &e.kind; }
const uint32_t* words(const ChampStanding& e) { return &e.kind; }
// Checks the size alone. Adding a member to ChampStanding changes the file format, and reordering
// members changes it without tripping this.
static_assert(sizeof(ChampStanding) == CHAMP_STANDING_WORDS * 4);

constexpr uint32_t kNone = ~0u;
// The most a season gives: two races of 15 points and two fastest-time
// bonuses each weekend, and the last weekend's second race counted twice.
constexpr uint32_t kMaxPoints = CHAMP_WEEKENDS * (2 * 15 + 2) + 15;
// Two bonuses a weekend, so 16 over the eight weekends of the calendar.
constexpr uint32_t kMaxBonus = CHAMP_WEEKENDS * 2;
constexpr uint32_t kMaxTeam = 7;

// Saved flags are whole words, so anything other than 0 or 1 shows damage.
bool flag(uint32_t word) { return word <= 1; }

// Why a weekend record is none the season writes, or null.
const char* weekendRefusal(const WeekendRecord& r, bool four)
{
    if (r.trackId >= CHAMP_TRACKS)
        return "a weekend's track";
    if (!flag(r.condition))
        return "a weekend's weather";
    const uint32_t flags[] = {r.practiceDone, r.session1Done, r.raceDone[0], r.raceDone[1],
                              r.session2Done, r.won,          r.bonus[0],    r.bonus[1]};
    for (uint32_t word : flags)
        if (!flag(word))
            return "a weekend's flags";
    // Only the sessions the kind stores are looked at. The unread fourth record of the
    // three-session kind has 0 players and would be refused.
    for (uint32_t i = 0; i < (four ? 4u : 3u); ++i)
        if (r.sessions[i].laps > RACE_MAX_LAPS || r.sessions[i].players == 0 ||
            r.sessions[i].players > CHAMP_MAX_ENTRIES)
            return "a session's laps or players";
    return nullptr;
}

// Why a standings entry is none the season writes, or null. Active entries
// race with the kind's cars and drivers (numbered from carBase, one per
// entry); what an entry has not had yet is "none" (all bits set).
const char* standingRefusal(const ChampStanding& e, uint32_t carBase)
{
    // The grid place matters only for an active entry, so an inactive one may hold anything there.
    if (e.kind > 1 || e.active > 1 || (e.active == 1 && e.grid >= CHAMP_MAX_ENTRIES))
        return "an entry's kind or grid place";
    const bool active = e.active == 1;
    // Accepts ids from carBase up to carBase + CHAMP_MAX_ENTRIES - 1. "None" passes only while the
    // entry is inactive.
    auto numbered = [&](uint32_t id) {
        return (id >= carBase && id < carBase + CHAMP_MAX_ENTRIES) || (!active && id == kNone);
    };
    if (!numbered(e.carId) || !numbered(e.driverId))
        return "an entry's car or driver";
    // "None" is accepted here for active entries too, since Championship3::New assigns no teams.
    if (e.team != kNone && e.team > kMaxTeam)
        return "an entry's team";
    if (e.transmission != kNone && e.transmission > 1)
        return "an entry's transmission";
    for (uint32_t place : e.place)
        if (place != kNone && place >= CHAMP_MAX_ENTRIES)
            return "an entry's places";
    // An active entry needs a real number: "none" is the largest 32-bit value and so exceeds every
    // limit passed as most.
    auto counted = [&](uint32_t value, uint32_t most) { return value <= most || (!active && value == kNone); };
    if (!counted(e.points, kMaxPoints) || !counted(e.bonus, kMaxBonus))
        return "an entry's points";
    if (!counted(e.wins[0], CHAMP_WEEKENDS) || !counted(e.wins[1], CHAMP_WEEKENDS))
        return "an entry's wins";
    return nullptr;
}

} // namespace

// ---- state --------------------------------------------------------------------

void champ_Init()
{
    g_championship.saves.clear();
    g_championship = ChampState{};
    // The standings are not part of g_championship, so the assignment above does not reset them.
    staticEntries();
}

void champ_Exit() { champ_Init(); }

uint32_t champ_GetRaceLengthOption() { return g_championship.raceLengthOption; }
void champ_SetRaceLengthOption(uint32_t option) { g_championship.raceLengthOption = option; }
// Any option other than 0 and 1 means full length. The three factors are exact in binary, which
// lets Load compare a saved factor with != and no tolerance.
float champ_RaceLengthFactor(uint32_t option) { return option == 0 ? 0.25f : option == 1 ? 0.5f : 1.0f; }
uint32_t champ_SeasonRaceLaps(float factor, uint32_t weekend)
{
    // The cast drops the fraction: weekend 1 has 15 laps, and at a factor of 0.25 the 3.75 become
    // 3. A weekend past the calendar gives 0 laps.
    return weekend < CHAMP_WEEKENDS ? uint32_t(factor * float(CHAMP_RACE_LAPS[weekend])) : 0u;
}

const char* champ_GetSaveName() { return g_championship.saveName; }

// The name becomes a file name in the save folder, so separators, drive colons, control characters
// and the two special folder names are refused.
bool champ_SaveNameValid(const char* name)
{
    if (!name || !*name || str_Length(name) > CHAMP_SAVE_NAME_MAX)
        return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    for (const char* p = name; *p; ++p) {
        // Where plain char is signed, bytes from 128 up would be negative and fall under the test
        // for less than 32. The cast lets such letters through.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32 || c == 127 || c == '/' || c == '\\' || c == ':')
            return false;
    }
    return true;
}

bool champ_SetSaveName(const char* name)
{
    if (!champ_SaveNameValid(name)) {
        // A refused name leaves the current save name as it was.
        LOG_ERROR("champ_SetSaveName: Not a save name: ", name ? name : "");
        return false;
    }
    str_CopyCut(g_championship.saveName, sizeof g_championship.saveName, name);
    return true;
}

// ---- standings views ------------------------------------------------------------

void champ_StandingsSort()
{
    // Highest points first; the time views below sort lowest first, so a time of all bits set ends
    // up last.
    sortView(
        g_championship.points, [](const ChampStanding& e) { return e.points; }, true);
}
void champ_StandingsSortScore0()
{
    sortView(
        g_championship.score[0], [](const ChampStanding& e) { return e.time[0]; }, false);
}
void champ_StandingsSortScore1()
{
    sortView(
        g_championship.score[1], [](const ChampStanding& e) { return e.time[1]; }, false);
}
void champ_StandingsSortScore2()
{
    sortView(
        g_championship.score[2], [](const ChampStanding& e) { return e.time[2]; }, false);
}
void champ_StandingsSortScore3()
{
    sortView(
        g_championship.score[3], [](const ChampStanding& e) { return e.time[3]; }, false);
}
// Each of these reads the array its own sort function filled; none of them sorts by itself.
uint32_t champ_StandingsGetPoints(uint32_t i) { return viewAt(g_championship.points, i); }
uint32_t champ_StandingsGetScore0(uint32_t i) { return viewAt(g_championship.score[0], i); }
uint32_t champ_StandingsGetScore1(uint32_t i) { return viewAt(g_championship.score[1], i); }
uint32_t champ_StandingsGetScore2(uint32_t i) { return viewAt(g_championship.score[2], i); }
uint32_t champ_StandingsGetScore3(uint32_t i) { return viewAt(g_championship.score[3], i); }
uint32_t champ_StandingsGetId(uint32_t i) { return viewAt(g_championship.ids, i); }
// Returns the entry's kind word, 0 for the player and 1 for the others, and not a standings index.
uint32_t champ_StandingsGetEntry(uint32_t i) { return viewAt(g_championship.kinds, i); }

// ---- seasons ----------------------------------------------------------------------

bool ChampPlayerData::startSeason(uint32_t entries, uint32_t type, uint32_t level, uint32_t playerEntry)
{
    // The three range checks come before the first assignment, so a refused season leaves the
    // running one and the standings untouched.
    if (entries == 0 || entries > MaxEntries()) {
        LOG_ERROR("Championship::New: Entry count out of range");
        return false;
    }
    if (playerEntry >= CHAMP_MAX_ENTRIES) {
        LOG_ERROR("Championship::New: Car out of range");
        return false;
    }
    if (level > CHAMP_MAX_DIFFICULTY) {
        LOG_ERROR("Championship::New: Difficulty out of range");
        return false;
    }
    raceLengthFactor = champ_RaceLengthFactor(g_championship.raceLengthOption);
    str_CopyCut(name, sizeof name, RaceSetup.PlayerName);
    difficulty = level;
    entryCount = entries;
    gameType = type;
    RaceSetup.GameType = type;
    currentWeekend = 0;
    ChampStandings& st = champ_Standings();
    st.count = entries;
    st.playerEntry = playerEntry;
    for (ChampStanding& e : st.entry)
        champ_StandingsEntryReset(&e);
    // Has to follow the reset of all entries above. The player is thereby active before New draws
    // the others, and counts towards the number wanted.
    ChampStanding& player = st.entry[playerEntry];
    player.kind = 0;
    player.active = 1;
    player.driverId = player.carId = RaceSetup.GameCar;
    return true;
}

// Fills all weekends from raceLengthFactor and entryCount, so both must be final before the call.
void ChampPlayerData::setUpWeekends()
{
    const bool four = GetKind() == CHAMP_KIND_4;
    for (uint32_t i = 0; i < CHAMP_WEEKENDS; ++i) {
        ChampWeekend& w = Weekend(i);
        w.SetTrack(CHAMP_CALENDAR[i]);
        const auto laps = uint8_t(champ_SeasonRaceLaps(raceLengthFactor, i));
        const auto players = uint8_t(entryCount);
        if (four) {
            // The static_cast is not checked at run time; it relies on GetKind() matching the type
            // of weekend that Weekend(i) returns.
            auto& w4 = static_cast<ChampWeekend4&>(w);
            w4.SetSession1(CHAMP_SOLO_SESSION_LAPS, 1, SESSION_START_SOLO);
            w4.SetSession2(CHAMP_SHOOTOUT_LAPS, 1, SESSION_START_SOLO);
            // Weekends 0, 1 and 2 race with flag 0, and from the fourth on with the late flag.
            const uint32_t flag = i <= 2 ? 0u : uint32_t(SESSION_START_LATE);
            w4.SetSession3(laps, players, flag);
            w4.SetSession4(laps, players, flag);
        } else {
            auto& w3 = static_cast<ChampWeekend3&>(w);
            w3.SetSession1(CHAMP_SOLO_SESSION_LAPS, 1, SESSION_START_SOLO);
            w3.SetSession2(laps, players, 0);
            w3.SetSession3(laps, players, 0);
        }
        w.RandomCondition();
    }
}

// Simulates the solo times the computer's drivers set before the player drives: two per driver in
// the four-session kind, one in the other. Inactive entries get "none".
void ChampPlayerData::computerBaseTimes(uint32_t weekend)
{
    const bool four = GetKind() == CHAMP_KIND_4;
    // The level indexes kSecondTimeExtra below, so it is capped to stay inside the table.
    const uint32_t level = difficulty > CHAMP_MAX_DIFFICULTY ? CHAMP_MAX_DIFFICULTY : difficulty;
    const ChampWeekend& w = Weekend(weekend);
    // The laps at the drivers' race pace on the weekend's track.
    const uint32_t pace = pace_TrackLap(w.trackId, level);
    ChampStandings& st = champ_Standings();
    for (ChampStanding& e : st.entry) {
        if (e.active != 1) {
            e.time[0] = ~0u;
            if (four)
                e.time[1] = ~0u;
            continue;
        }
        // A spread of n draws from 0 to n - 1: a champ_DriverSpreadX of -99 gives 1 + 99 = 100, so
        // draws of 0 to 99.
        const uint32_t spread = 1 - champ_DriverSpreadX(e.driverId);
        // A driver too fast for the formula has no spread: he draws 0.
        auto lap = [&](uint32_t extra) {
            const uint32_t draw = spread ? game_Rand() % spread : 0u;
            return pace_SimulatedLap(pace, w.trackId, level, draw, extra, w.condition);
        };
        if (four) {
            // Each call of lap makes its own draw, so a driver's two times differ by more than the
            // extra.
            e.time[0] = lap(0);
            e.time[1] = lap(kSecondTimeExtra[level]);
        } else {
            e.time[0] = lap(BASE_TIME_EXTRA_3);
        }
    }
    // The loop above gave the player's active entry a simulated time as well. It is replaced here,
    // because the player has to set his own.
    if (st.playerEntry < CHAMP_MAX_ENTRIES) {
        st.entry[st.playerEntry].time[0] = CHAMP_NO_TIME;
        if (four)
            st.entry[st.playerEntry].time[1] = CHAMP_NO_TIME;
    }
}

// Drives the weekends as one coroutine. It returns 0 when a weekend cannot start or its step task
// gives 0, and 1 when the season is over or a weekend gives 2.
ActivityTask<uint32_t> ChampPlayerData::runWeekends(uint32_t resume)
{
    const bool four = GetKind() == CHAMP_KIND_4;
    ChampStandings& st = champ_Standings();
    while (currentWeekend < CHAMP_WEEKENDS) {
        ChampWeekend& w = Weekend(currentWeekend);
        // A resumed weekend keeps the times it already has; drawing again would replace those
        // loaded from the save.
        if (!resume) {
            game_SeedRandomFromTime();
            computerBaseTimes(currentWeekend);
        }
        // Clears only the times of races not yet driven, so a resumed weekend keeps the result of
        // a finished first race.
        if (four)
            for (ChampStanding& e : st.entry) {
                if (!w.raceDone[0])
                    e.time[2] = CHAMP_NO_TIME;
                if (!w.raceDone[1])
                    e.time[3] = CHAMP_NO_TIME;
            }
        if (!w.Start(entryCount, gameType, currentWeekend))
            co_return 0;
        const uint32_t result = co_await w.StepTask(difficulty);
        if (result == 0)
            co_return 0;
        // Returns before the increment, so currentWeekend still names this weekend and a later Run
        // takes it up again.
        if (result == 2)
            co_return 1;
        ++currentWeekend;
        // Only the first weekend is resumed. Without this the following ones would get no new solo
        // times.
        resume = 0;
    }
    co_return 1;
}

uint32_t Championship4::New(uint32_t entries, uint32_t type, uint32_t level)
{
    const uint32_t car = RaceSetup.GameCar;
    if (!startSeason(entries, type, level, car))
        return 0;
    ChampStandings& st = champ_Standings();
    st.entry[car].team = CHAMP_TEAM[car];
    // Draws slots until enough are active. A draw may hit an active slot, so the count is taken
    // afresh each time: with car 5 as player and 3 entries wanted, draws of 2, 2 and 9 give counts
    // of 2, 2 and 3.
    for (uint32_t count = 0; count < entries;) {
        st.entry[game_Rand() % CHAMP_MAX_ENTRIES].active = 1;
        count = 0;
        for (uint32_t k = 0; k < CHAMP_MAX_ENTRIES; ++k) {
            ChampStanding& e = st.entry[k];
            if (e.active != 1)
                continue;
            e.driverId = e.carId = k;
            e.team = CHAMP_TEAM[k];
            ++count;
        }
    }
    game_SeedRandomFromTime();
    setUpWeekends();
    speech_SubjectTableInit();
    return 1;
}

uint32_t Championship3::New(uint32_t entries, uint32_t type, uint32_t level)
{
    const uint32_t car = RaceSetup.GameCar;
    // Cars below the kind's first number would index below the table.
    const uint32_t playerEntry = car >= CHAMP_KIND3_CAR_BASE ? car - CHAMP_KIND3_CAR_BASE : CHAMP_MAX_ENTRIES;
    // For a car below the base, playerEntry is CHAMP_MAX_ENTRIES, which startSeason refuses as out
    // of range.
    if (!startSeason(entries, type, level, playerEntry))
        return 0;
    ChampStandings& st = champ_Standings();
    game_SeedRandomFromTime();
    for (uint32_t count = 0; count < entries;) {
        // Draws only from the first CHAMP_MAX_ENTRIES_3 slots. The loop ends because startSeason
        // has already held entries to MaxEntries().
        st.entry[game_Rand() % CHAMP_MAX_ENTRIES_3].active = 1;
        count = 0;
        for (uint32_t k = 0; k < CHAMP_MAX_ENTRIES_3; ++k) {
            ChampStanding& e = st.entry[k];
            if (e.active != 1)
                continue;
            e.driverId = e.carId = CHAMP_KIND3_CAR_BASE + k;
            ++count;
        }
    }
    // A player beyond the drawn entries races as well: every session needs a
    // grid place for him, or the race set-up refuses the last car.
    uint32_t active = 0;
    for (const ChampStanding& e : st.entry)
        active += e.active == 1;
    // Both counts are raised together, and before setUpWeekends takes entryCount as the number of
    // players. With 8 drawn entries and the player outside their slots, each race is set up for 9.
    entryCount = st.count = active;
    setUpWeekends();
    return 1;
}

uint32_t Championship4::Run(uint32_t resume)
{
    // A finished season reports success at once and starts no task.
    if (currentWeekend >= CHAMP_WEEKENDS)
        return 1;
    return activity_RunTask("Season", runWeekends(resume));
}

uint32_t Championship3::Run(uint32_t resume)
{
    if (currentWeekend >= CHAMP_WEEKENDS)
        return 1;
    return activity_RunTask("Season", runWeekends(resume));
}

// ---- the record -----------------------------------------------------------------------

bool ChampPlayerData::Save(ByteWriter& out)
{
    ChampStandings& st = champ_Standings();
    // The transmission is kept in the player's standings entry, so it is brought up to date before
    // the entries are written. Load hands it back to RaceSetup.
    if (st.playerEntry < CHAMP_MAX_ENTRIES)
        st.entry[st.playerEntry].transmission = RaceSetup.GameTransmission;
    // Load and champ_SaveSummaryOf read these fields by position, so a change of order or size
    // here has to be made in both.
    out.u32le(g_championship.raceLengthOption);
    out.f32le(raceLengthFactor);
    out.u32le(gameType);
    out.u32le(entryCount);
    out.u32le(difficulty);
    out.u32le(currentWeekend);
    out.fixedString(name, CHAMP_NAME_SIZE);
    out.u32le(st.playerEntry);
    const bool four = GetKind() == CHAMP_KIND_4;
    for (uint32_t i = 0; i < CHAMP_WEEKENDS; ++i)
        writeWeekend(out, fromWeekend(Weekend(i)), four);
    for (const ChampStanding& e : st.entry)
        for (uint32_t k = 0; k < CHAMP_STANDING_WORDS; ++k)
            out.u32le(words(e)[k]);
    return out.ok();
}

// Works in three steps: it reads the whole record into locals, checks them all, and only then
// assigns. A refused record therefore leaves the season, the standings and RaceSetup as they were.
bool ChampPlayerData::Load(ByteReader& in)
{
    const uint32_t option = in.u32le();
    const float factor = in.f32le();
    const uint32_t type = in.u32le();
    const uint32_t entries = in.u32le();
    const uint32_t level = in.u32le();
    const uint32_t weekend = in.u32le();
    char loadedName[CHAMP_NAME_SIZE];
    in.fixedString(loadedName, sizeof loadedName, CHAMP_NAME_SIZE);
    const uint32_t playerEntry = in.u32le();
    const bool four = GetKind() == CHAMP_KIND_4;
    WeekendRecord weekends[CHAMP_WEEKENDS];
    for (WeekendRecord& r : weekends)
        r = readWeekend(in, four);
    ChampStanding entry[CHAMP_MAX_ENTRIES];
    for (ChampStanding& e : entry)
        for (uint32_t k = 0; k < CHAMP_STANDING_WORDS; ++k)
            words(e)[k] = in.u32le();
    if (!in.ok()) {
        LOG_ERROR("Championship::Load: Saved championship cut short");
        return false;
    }
    // The race length's factor follows from its option when the season is
    // made: a factor that does not is a damaged save (or not a number).
    // Each refusal names the field (and the file, in a warning before it:
    // the error is what the player is told, beside the save's name).
    const float expectedFactor = champ_RaceLengthFactor(option);
    const char* refusal = nullptr;
    std::string field;
    // Keeps the first reason only, since all the checks below run even after one has failed.
    auto refuse = [&](const char* why, const std::string& detail) {
        if (!refusal) {
            refusal = why;
            field = detail;
        }
    };
    if (entries < 1 || entries > MaxEntries())
        refuse("the number of entries or the player's entry", "the number of entries " + std::to_string(entries));
    if (playerEntry >= CHAMP_MAX_ENTRIES)
        refuse("the number of entries or the player's entry", "the player's entry " + std::to_string(playerEntry));
    if (level > CHAMP_MAX_DIFFICULTY)
        refuse("the difficulty", "the difficulty " + std::to_string(level));
    // A value equal to CHAMP_WEEKENDS is allowed: it is what a finished season holds.
    if (weekend > CHAMP_WEEKENDS)
        refuse("the current weekend", "the current weekend " + std::to_string(weekend));
    // The game writes only the three options (0 short, 1 medium, 2 full).
    if (option > CHAMP_MAX_RACE_LENGTH_OPTION)
        refuse("the race length", "the race length option " + std::to_string(option));
    if (factor != expectedFactor)
        refuse("the race length", "the race length factor, which its option does not give");
    for (uint32_t i = 0; i < CHAMP_WEEKENDS; ++i)
        if (const char* why = weekendRefusal(weekends[i], four))
            refuse(why, "weekend " + std::to_string(i + 1) + ": " + why);
    const uint32_t carBase = four ? 0u : uint32_t(CHAMP_KIND3_CAR_BASE);
    for (uint32_t i = 0; i < CHAMP_MAX_ENTRIES; ++i)
        if (const char* why = standingRefusal(entry[i], carBase))
            refuse(why, "standings entry " + std::to_string(i) + ": " + why);
    // The test of refusal must come first. It is set when playerEntry is out of range, and then
    // the array must not be indexed with it.
    if (!refusal && (entry[playerEntry].kind != 0 || entry[playerEntry].active != 1))
        refuse("the player's entry", "the player's entry " + std::to_string(playerEntry) + ", not the player's");
    if (refusal) {
        LOG_WARNING(("Saved championship " + std::string(g_championship.reading) + ": " + field + " out of range")
                        .c_str());
        LOG_ERROR(("Championship::Load: Saved championship out of range (" + std::string(refusal) + ")").c_str());
        return false;
    }
    // Nothing from here on can refuse the record.
    g_championship.raceLengthOption = option;
    raceLengthFactor = factor;
    gameType = type;
    entryCount = entries;
    difficulty = level;
    currentWeekend = weekend;
    std::memcpy(name, loadedName, sizeof name);
    str_CopyCut(RaceSetup.PlayerName, sizeof RaceSetup.PlayerName, name);
    ChampStandings& st = champ_Standings();
    st.playerEntry = playerEntry;
    st.count = entries;
    for (uint32_t i = 0; i < CHAMP_WEEKENDS; ++i)
        toWeekend(weekends[i], Weekend(i));
    std::memcpy(st.entry, entry, sizeof entry);
    RaceSetup.GameDifficulty = difficulty;
    // A transmission of "none" becomes 1, as "none" is greater than 1.
    RaceSetup.GameTransmission = st.entry[playerEntry].transmission > 1 ? 1 : st.entry[playerEntry].transmission;
    return true;
}

// The image is the kind byte, the record and the car set-up, in that order. If the record fails,
// the set-up is not written.
bool champ_SaveImage(ChampPlayerData* c, ByteWriter& out)
{
    if (!c) {
        LOG_NULL_ARG();
        return false;
    }
    out.u8(c->GetKind());
    return c->Save(out) && carsetup_Write(out);
}

bool champ_LoadImage(ChampPlayerData* c, const uint8_t* data, size_t size, const char* file)
{
    if (!c) {
        LOG_NULL_ARG();
        return false;
    }
    // Set before the decoding starts, because Load and the car set-up's decoder name this file in
    // their messages.
    g_championship.reading = file ? file : "(no name)";
    ByteReader in(data, size);
    const uint8_t kind = in.u8();
    if (!in.ok() || kind != c->GetKind()) {
        LOG_ERROR("champ_Load: Not a saved championship of this kind");
        return false;
    }
    const size_t bare = kind == CHAMP_KIND_4 ? CHAMP_SAVE_SIZE_4 : CHAMP_SAVE_SIZE_3;
    // An image may end after the record or carry a car set-up of exactly CARSETUP_IMAGE_SIZE
    // bytes. The size alone tells which.
    if (size != bare && size != bare + CARSETUP_IMAGE_SIZE) {
        LOG_ERROR("champ_Load: Saved championship has the wrong size");
        return false;
    }
    // Everything is checked before anything changes: the car set-up first,
    // then the record.
    CarSetup setup{};
    const bool withSetup = size == bare + CARSETUP_IMAGE_SIZE;
    if (withSetup) {
        ByteReader tail(data + bare, CARSETUP_IMAGE_SIZE);
        if (!carsetup_Decode(tail, &setup, g_championship.reading.c_str())) {
            LOG_ERROR("champ_Load: Saved championship out of range (its car set-up)");
            return false;
        }
    }
    // Skips the kind byte and stops at the end of the record, so Load cannot read on into the car
    // set-up.
    ByteReader record(data + 1, bare - 1);
    if (!c->Load(record))
        return false;
    // The decoded set-up takes effect only after the record has been accepted, so the two change
    // together or not at all.
    if (withSetup)
        carsetup_Put(setup);
    return true;
}

// ---- saved championships -----------------------------------------------------------

void champ_SaveListBuild()
{
    // Cleared before the scan, so a folder that cannot be read gives an empty list and not an
    // outdated one.
    g_championship.saves.clear();
    std::vector<files::ScanEntry> entries;
    if (files::scanFolder(CHAMP_SAVE_FOLDER, "*.sav", &entries) != files::ERR_NONE)
        return;
    for (const files::ScanEntry& e : entries) {
        // Four characters are the extension alone, which would leave an empty name.
        if (e.directory || e.name.size() <= 4)
            continue;
        const std::string name = e.name.substr(0, e.name.size() - 4);
        // A name that could not be saved under again is not offered.
        if (champ_SaveNameValid(name.c_str()))
            g_championship.saves.push_back(name);
    }
}

void champ_SaveListFree() { g_championship.saves.clear(); }

uint32_t champ_SaveListCount() { return uint32_t(g_championship.saves.size()); }

// The pointer belongs to the list and is invalid once the list is rebuilt or freed.
const char* champ_SaveListGetName(uint32_t i) { return i < g_championship.saves.size() ? g_championship.saves[i].c_str() : nullptr; }

namespace {

bool readSave(uint32_t i, std::vector<uint8_t>* bytes)
{
    if (i >= g_championship.saves.size()) {
        LOG_ERROR("champ_Load: No such saved championship");
        return false;
    }
    if (files::readFile(savePath(g_championship.saves[i].c_str()).c_str(), bytes) != files::ERR_NONE) {
        LOG_ERROR("champ_Load: Can't read ", g_championship.saves[i].c_str());
        return false;
    }
    return true;
}

} // namespace

uint32_t champ_SaveReadFirstByte(uint32_t i)
{
    std::vector<uint8_t> bytes;
    if (!readSave(i, &bytes) || bytes.empty())
        return 0;
    return bytes[0];
}

// Reads just enough of an image to describe it, without touching the season or the shared state.
// It checks less than Load does, so a save with a summary may still be refused there. *out is
// written only on success.
bool champ_SaveSummaryOf(const uint8_t* data, size_t size, ChampSaveSummary* out)
{
    if (!out || !data || size < 1)
        return false;
    const uint8_t kind = data[0];
    if (kind != CHAMP_KIND_4 && kind != CHAMP_KIND_3)
        return false;
    const size_t bare = kind == CHAMP_KIND_4 ? CHAMP_SAVE_SIZE_4 : CHAMP_SAVE_SIZE_3;
    if (size != bare && size != bare + CARSETUP_IMAGE_SIZE)
        return false;
    // The record as ChampPlayerData::Load reads it: the option and factor,
    // the season's words, the name, the player's entry, the weekends, the
    // standings.
    ByteReader in(data + 1, bare - 1);
    in.skip(8); // the race-length option and factor
    in.skip(4); // the game type
    ChampSaveSummary s;
    s.kind = kind;
    s.entryCount = in.u32le();
    in.skip(4); // the difficulty
    s.currentWeekend = in.u32le();
    in.fixedString(s.name, sizeof s.name, CHAMP_NAME_SIZE);
    s.playerEntry = in.u32le();
    // The weekends are read only to move past them to the standings; the results are dropped.
    for (uint32_t w = 0; w < CHAMP_WEEKENDS; ++w)
        readWeekend(in, kind == CHAMP_KIND_4);
    for (ChampStanding& e : s.entry)
        for (uint32_t k = 0; k < CHAMP_STANDING_WORDS; ++k)
            words(e)[k] = in.u32le();
    const uint32_t most = kind == CHAMP_KIND_4 ? uint32_t(CHAMP_MAX_ENTRIES_4) : uint32_t(CHAMP_MAX_ENTRIES_3);
    if (!in.ok() || s.entryCount < 1 || s.entryCount > most || s.playerEntry >= CHAMP_MAX_ENTRIES ||
        s.currentWeekend > CHAMP_WEEKENDS)
        return false;
    *out = s;
    return true;
}

bool champ_SaveSummary(uint32_t i, ChampSaveSummary* out)
{
    std::vector<uint8_t> bytes;
    return readSave(i, &bytes) && champ_SaveSummaryOf(bytes.data(), bytes.size(), out);
}

// The list is not changed, so the name stays in it until champ_SaveListBuild runs again.
uint32_t champ_SaveDelete(uint32_t i)
{
    if (i >= g_championship.saves.size())
        return 0;
    return files::removeFile(savePath(g_championship.saves[i].c_str()).c_str()) == files::ERR_NONE ? 1 : 0;
}

// Rebuilds the save list on every call, so indices taken before it may no longer name the same
// saves.
uint32_t champ_SaveExists(const char* name)
{
    champ_SaveListBuild();
    if (!name)
        return 0;
    for (const std::string& s : g_championship.saves)
        if (s == name)
            return 1;
    return 0;
}

uint32_t champ_Load(ChampPlayerData* c, uint32_t i)
{
    std::vector<uint8_t> bytes;
    if (!c || !readSave(i, &bytes))
        return 0;
    const std::string path = savePath(g_championship.saves[i].c_str());
    if (!champ_LoadImage(c, bytes.data(), bytes.size(), path.c_str())) {
        // A save of this kind that does not load is kept aside: the list no
        // longer offers it, and no save under its name replaces it. (One of
        // the other kind belongs to the other championship.)
        if (!bytes.empty() && bytes[0] == c->GetKind()) {
            if (!race_KeepAside(path.c_str(), "Saved championship refused,"))
                LOG_WARNING("Saved championship refused, it stays where it is:", path.c_str());
        }
        return 0;
    }
    // The loaded save's name becomes the current one, so the next champ_Save writes back to the
    // same file.
    str_CopyCut(g_championship.saveName, sizeof g_championship.saveName, g_championship.saves[i].c_str());
    return 1;
}

uint32_t champ_Save(ChampPlayerData* c)
{
    if (!c) {
        LOG_NULL_ARG();
        return 0;
    }
    if (!champ_SaveNameValid(g_championship.saveName)) {
        LOG_ERROR("champ_Save: Not a save name: ", g_championship.saveName);
        return 0;
    }
    // The whole image is built in memory first, so a season that fails to serialise never touches
    // the file on disk.
    ByteWriter out;
    if (!champ_SaveImage(c, out))
        return 0;
    if (!files::isDirectory(CHAMP_SAVE_FOLDER))
        files::createDirectory(CHAMP_SAVE_FOLDER);
    const std::string path = savePath(g_championship.saveName);
    // The atomic write replaces the file as a whole, so a failed write does not leave a
    // half-written save in place of the earlier one.
    if (files::writeFileAtomic(path.c_str(), out.data(), out.size()) != files::ERR_NONE) {
        LOG_ERROR("champ_Save: Can't write ", path.c_str());
        return 0;
    }
    return 1;
}
