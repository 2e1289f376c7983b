/*
 * Runs a championship weekend of practice, timed sessions and two races, with the results kept in
 * the shared g_raceWeekend. A weekend object holds the sessions and their done flags, and its
 * StepTask loops on the codes that race_RunSessionTask returns. A ChampSession loads the entries
 * into the race setup, runs them and sorts the outcome. An entry's grid number ties the two
 * together: it is the player slot in the race and the index into the session's results. Times
 * stored by one session decide the grid of a later race. The entry count that Start stores has to
 * be in place before the sessions are set, because the start order is shuffled over it.
 */
#include "race/race_weekend.h"

#include "race/championship.h"
#include "race/game_random.h"
#include "race/race_hooks.h"
#include "race/race_pace.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "shell_media/main_window.h"

#include <utility>

namespace {

enum : uint32_t {
    SWAPS = 1000,
    SIMULATED_SPREAD = 500, // 1/100 s
    KIND3_EXTRA = 700,      // 1/100 s a lap
    SKIPPED_RACE_EXTRA = 800,
    WORD_FIRST_TIME = 6, // standings word of time[0]
};

ChampStandings g_raceWeekend = {};

// Callers name a time by its standings word, so word 6 is time[0] and word 8 is time[2]. A word
// below 6 would wrap to a huge index.
uint32_t timeSlot(uint32_t word) { return word - WORD_FIRST_TIME; }

bool isLastWeekend() { return g_raceWeekend.eventIndex == CHAMP_WEEKENDS - 1; }

uint32_t difficultyOffset(uint32_t difficulty)
{
    return CHAMP_DIFFICULTY_OFFSET[difficulty > CHAMP_MAX_DIFFICULTY ? CHAMP_MAX_DIFFICULTY : difficulty];
}

uint32_t trackBase(uint32_t trackId) { return trackId < CHAMP_TRACKS ? CHAMP_TRACK_BASE_TIME[trackId] : 0; }

// Null when the stored index is out of range, so callers have to test the result before using it.
ChampStanding* playerEntry() { return g_raceWeekend.playerEntry < CHAMP_MAX_ENTRIES ? &g_raceWeekend.entry[g_raceWeekend.playerEntry] : nullptr; }

// The program was asked to close (its window, the quit keys a race's screens
// take, a signal) before the session's run reached its end: nothing of the
// session counts, and the weekend is left as its menu left it, which is
// what its save holds.
bool closedBeforeItsEnd()
{
    // Bit 0 of FinishFlags wins over a close request: a session with that bit set still counts
    // even if the program is shutting down.
    const bool closing = windows_QuitRequested() || (RaceSetup.State & STATE_QUIT);
    return closing && !(RaceSetup.FinishFlags & 1);
}

ChampStanding* firstActiveHuman()
{
    for (ChampStanding& e : g_raceWeekend.entry)
        if (e.active == 1 && e.kind == 0)
            return &e;
    return nullptr;
}

// Ascending, as unsigned numbers; equal keys keep their order.
void bubbleSort(uint32_t* keys, uint32_t* carried, uint32_t n)
{
    // Passes repeat until one makes no swap. The strict comparison below is what keeps equal keys
    // in order and also what lets the loop end when keys are equal.
    for (bool swapped = n > 1; swapped;) {
        swapped = false;
        for (uint32_t i = 0; i + 1 < n; ++i)
            if (keys[i] > keys[i + 1]) {
                std::swap(keys[i], keys[i + 1]);
                std::swap(carried[i], carried[i + 1]);
                swapped = true;
            }
    }
}

} // namespace

ChampStandings& champ_Standings() { return g_raceWeekend; }

void champ_StandingsEntryReset(ChampStanding* e)
{
    if (!e)
        return;
    // The grid number survives the wipe, while the identifiers and places become ~0u, since 0 is a
    // valid place.
    const uint32_t grid = e->grid;
    *e = ChampStanding{};
    e->kind = 1;
    e->driverId = e->carId = e->team = e->transmission = ~0u;
    for (uint32_t& p : e->place)
        p = ~0u;
    e->grid = grid;
}

uint32_t champ_DriverSpreadX(uint32_t driverId)
{
    float speed = 0.0f, aggression = 0.0f;
    race_GetDriverParams(driverId, &speed, &aggression);
    return uint32_t(int32_t((1.05 - double(speed) * 2.55) * -6000.0));
}

// Needs session.order as RunRace leaves it: order[k] is the grid slot that finished in place k.
// Points are added to the running total, so a second call for the same session scores it twice.
void champ_AwardPoints(const ChampSession& session)
{
    for (uint32_t k = 0; k < g_raceWeekend.count && k < CHAMP_MAX_ENTRIES; ++k) {
        const uint32_t grid = session.order[k];
        for (ChampStanding& e : g_raceWeekend.entry)
            if (e.active == 1 && e.grid == grid) {
                e.points += k < CHAMP_PLACES_SCORED ? CHAMP_POINTS[k] : 0;
                break;
            }
    }
}

// Scores the races whose raceDone flag is still clear, so it has to run before the caller sets
// those flags. The human gets the points of last place and the computer drivers share out the
// better places at random.
void champ_AwardSkippedRacePoints(ChampWeekend& weekend)
{
    const uint32_t n = g_raceWeekend.count;
    for (uint32_t race = 0; race < 2; ++race) {
        if (weekend.raceDone[race])
            continue;
        uint32_t table[CHAMP_MAX_ENTRIES];
        for (uint32_t i = 0; i < CHAMP_MAX_ENTRIES; ++i)
            table[i] = i < CHAMP_PLACES_SCORED ? CHAMP_POINTS[i] : 0;
        // With one entry there is nothing to shuffle (and no modulus).
        if (n >= 2) {
            // The shuffle leaves out index n - 1, the place kept for the human. With 6 entries,
            // table[0] to table[4] are mixed for the computer drivers and the human takes
            // CHAMP_POINTS[5].
            const uint32_t range = n - 1 < CHAMP_MAX_ENTRIES ? n - 1 : CHAMP_MAX_ENTRIES;
            for (uint32_t i = 0; i < SWAPS; ++i) {
                const uint32_t a = game_Rand() % range;
                const uint32_t b = game_Rand() % range;
                std::swap(table[a], table[b]);
            }
        }
        uint32_t next = 0;
        for (ChampStanding& e : g_raceWeekend.entry) {
            if (e.active != 1)
                continue;
            // When the field is larger than the number of scoring places, last place is worth
            // nothing.
            if (e.kind == 0)
                e.points += n >= 1 && n <= CHAMP_PLACES_SCORED ? CHAMP_POINTS[n - 1] : 0;
            else if (next < CHAMP_MAX_ENTRIES)
                e.points += table[next++];
        }
    }
}

// ---- sessions ----------------------------------------------------------------

ChampSession::ChampSession()
    : laps(uint8_t(RaceSetup.GameNLaps)), players(uint8_t(RaceSetup.GameNOpponents + 1)), startFlag(4)
{
}

ChampSession::ChampSession(uint8_t laps_, uint8_t players_) : laps(laps_), players(players_), startFlag(4) {}

void ChampSession::Set(uint8_t laps_, uint8_t players_, uint32_t startFlag_)
{
    laps = laps_;
    players = players_;
    startFlag = startFlag_;
}

// Copies the session into the race setup, using each entry's grid as its player slot, so the grid
// has to be settled first. Returns 0 as soon as the setup refuses a value, which can leave some of
// the players already set.
uint32_t ChampSession::Fill()
{
    if (!race_SetLaps(laps) || !race_SetNumPlayers(players))
        return 0;
    // The start flag of an earlier session may still be set, so a session without a countdown has
    // to clear both countdown flags.
    if (startFlag == RACE_FLAG_COUNTDOWN_3 || startFlag == RACE_FLAG_COUNTDOWN_4)
        race_SetFlags(startFlag);
    else
        race_ClearFlags(RACE_FLAG_COUNTDOWN_3 | RACE_FLAG_COUNTDOWN_4);
    for (const ChampStanding& e : g_raceWeekend.entry) {
        const bool human = e.kind == 0;
        // A solo session picks entries by kind alone and does not look at active; a full field
        // takes the active entries of both kinds.
        if (players == 1 ? !human : e.active != 1)
            continue;
        const uint32_t ok =
            human ? race_SetPlayer(e.grid, RaceSetup.PlayerName, e.carId, RaceSetup.GameTyre, &RaceSetup.CarSetup)
                  : race_SetComputerPlayer(e.grid, e.driverId, e.carId, 0);
        if (!ok)
            return 0;
    }
    return 1;
}

// Runs the prepared race and collects results by player slot. Returns 0 without touching the
// stored results if the race did not run, otherwise 1 with order sorted from the fastest result to
// the slowest.
ActivityTask<uint32_t> ChampSession::RunRace(uint32_t flag)
{
    const int32_t ran = co_await race_FrameTask(flag);
    if (ran <= 0)
        co_return 0;
    const uint32_t n = players < CHAMP_MAX_ENTRIES ? uint32_t(players) : uint32_t(CHAMP_MAX_ENTRIES);
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t position = 0, raceTime = 0, bestLap = 0; // times 1/100 s
        if (!race_GetPlayerResult(k, &position, &raceTime, &bestLap))
            continue;
        // A slot without a valid best lap keeps what was stored before the run. That is why
        // simulateResults fills the tables ahead of a race, and why timedSession resets
        // lapTime[0].
        if (bestLap < CHAMP_NO_TIME) {
            resultKey[k] = raceTime;
            lapTime[k] = bestLap;
        }
    }
    // Sorting works on a copy, because resultKey has to stay indexed by slot for race() to read it
    // by grid. Results of 500, 300 and 400 give the order 1, 2, 0.
    uint32_t keys[CHAMP_MAX_ENTRIES];
    for (uint32_t k = 0; k < n; ++k) {
        order[k] = k;
        keys[k] = resultKey[k];
    }
    bubbleSort(keys, order, n);
    co_return 1;
}

// ---- weekends ------------------------------------------------------------------

ChampWeekend::ChampWeekend() = default;

// Blocking form of StepTask, with the same return value.
uint32_t ChampWeekend::Step(uint32_t difficulty) { return activity_RunTask("Weekend", StepTask(difficulty)); }

// Start turns a nonzero condition into the rain flag, so a new draw has to come before Start to
// affect the weekend. One remainder out of eight gives rain.
void ChampWeekend::RandomCondition() { condition = game_Rand() % 8 == 0 ? 1 : 0; }

void ChampWeekend::shuffleStartOrder()
{
    const uint32_t n = g_raceWeekend.count < CHAMP_MAX_ENTRIES ? g_raceWeekend.count : CHAMP_MAX_ENTRIES;
    for (uint32_t i = 0; i < n; ++i)
        startOrder[i] = i;
    // Without entries there is nothing to shuffle, and the modulus below would divide by zero.
    if (n == 0)
        return;
    for (uint32_t i = 0; i < SWAPS; ++i) {
        const uint32_t a = game_Rand() % n;
        const uint32_t b = game_Rand() % n;
        std::swap(startOrder[a], startOrder[b]);
    }
}

// Prepares the race setup for the weekend: flags, track, then one car for each active entry.
// Returns 0 if the track or a car is refused. The session and race done flags are not reset here
// but by the SetSession calls.
uint32_t ChampWeekend::Start(uint32_t entryCount, uint32_t gameType, uint32_t weekendIndex)
{
    practiceDone = 0;
    proceeded = 0;
    g_raceWeekend.eventIndex = weekendIndex;
    g_raceWeekend.count = entryCount;
    race_SetupClear();
    if (gameType == OwnGameType())
        race_ClearFlags(0x10);
    else
        race_SetFlags(0x10);
    race_ClearFlags(RACE_FLAG_TRACK_MODE);
    if (condition)
        race_SetFlags(RACE_FLAG_RAIN);
    else
        race_ClearFlags(RACE_FLAG_RAIN);
    if (RaceSetup.GameStartMode == 1)
        race_SetFlags(RACE_FLAG_COUNTDOWN_3);
    if (!race_SetTrack(trackId))
        return 0;
    for (const ChampStanding& e : g_raceWeekend.entry)
        if (e.active == 1 && !race_AddCar(e.carId, RaceSetup.GameTyre, e.kind == 0 ? 1 : 0)) {
            race_End(); // a car list left half filled would refuse the next weekend's cars
            return 0;
        }
    return race_Start();
}

// Also draws a new start order, which ChampWeekend4::SetSession2 reverses, so this call has to
// come before that one.
void ChampWeekend::SetSession1(uint8_t laps, uint8_t players, uint32_t startFlag)
{
    sessions[0].Set(laps, players, startFlag);
    session1Done = 0;
    session1BonusGiven = 0;
    shuffleStartOrder();
}

// Race 0 and race 1 live in sessions[1] and sessions[2]; sessions[0] is the first timed session.
void ChampWeekend::setRace(uint32_t race, uint8_t laps, uint8_t players, uint32_t startFlag)
{
    sessions[1 + race].Set(laps, players, startFlag);
    raceDone[race] = 0;
}

// Hands out grid places from 0 by ascending time among the active entries. Times of 9100, 8900 and
// 9000 sort to the order 1, 2, 0, so the second entry starts at the front. Entries with equal
// times keep their order in the table.
void ChampWeekend::gridFromTimes(uint32_t word)
{
    ChampStanding* active[CHAMP_MAX_ENTRIES];
    uint32_t times[CHAMP_MAX_ENTRIES], order[CHAMP_MAX_ENTRIES];
    uint32_t m = 0;
    for (ChampStanding& e : g_raceWeekend.entry)
        if (e.active == 1) {
            active[m] = &e;
            times[m] = e.time[timeSlot(word)];
            order[m] = m;
            ++m;
        }
    bubbleSort(times, order, m);
    for (uint32_t place = 0; place < m; ++place)
        active[order[place]]->grid = place;
}

// Fills the session with made-up results before the race is run, so that a computer car which sets
// no valid lap still has a time to be ranked by. Results are stored by grid, so gridFromTimes has
// to run first.
void ChampWeekend::simulateResults(ChampSession& s, uint32_t difficulty, uint32_t extra)
{
    const uint32_t pace = pace_TrackLap(trackId, difficulty);
    for (const ChampStanding& e : g_raceWeekend.entry) {
        if (e.active != 1 || e.grid >= CHAMP_MAX_ENTRIES)
            continue;
        uint32_t lap =
            pace_SimulatedLap(pace, trackId, difficulty, game_Rand() % SIMULATED_SPREAD, 1 + extra, condition);
        // The race result is a total: a lap of 9000 over 5 laps gives 45000.
        uint32_t key = lap * s.laps;
        // The human gets no invented time. The random draw above has already been made, so the
        // sequence advances once for each entry handled here, human or not.
        if (e.kind == 0)
            lap = key = CHAMP_NO_TIME;
        s.resultKey[e.grid] = key;
        s.lapTime[e.grid] = lap;
        s.order[e.grid] = 0;
    }
}

ActivityTask<uint32_t> ChampWeekend::practice()
{
    // The player drives alone, so it has to sit in slot 0.
    if (ChampStanding* p = playerEntry())
        p->grid = 0;
    ChampSession temporary(CHAMP_SOLO_SESSION_LAPS, 1);
    temporary.startFlag = RACE_FLAG_COUNTDOWN_4;
    if (!temporary.Fill())
        co_return 0;
    const uint32_t ran = co_await temporary.RunRace(0);
    if (!ran)
        co_return 0;
    // Tested before practiceDone is set, so a practice cut short by closing can be driven again.
    if (closedBeforeItsEnd())
        co_return CHAMP_SESSION_CLOSED;
    practiceDone = 1;
    co_return 1;
}

// Runs a solo session and stores the human's best lap under the given word. The times of computer
// entries for that word are not written here. The return value is 0 on failure,
// CHAMP_SESSION_CLOSED when closed early and 1 when the session counts.
ActivityTask<uint32_t> ChampWeekend::timedSession(ChampSession& s, uint32_t word)
{
    if (ChampStanding* p = playerEntry())
        p->grid = 0;
    if (!s.Fill())
        co_return 0;
    // RunRace leaves this value alone when no valid lap was driven, so an old lap from an earlier
    // run must not remain here.
    s.lapTime[0] = CHAMP_NO_TIME;
    const uint32_t ran = co_await s.RunRace(1);
    if (!ran)
        co_return 0;
    if (closedBeforeItsEnd())
        co_return CHAMP_SESSION_CLOSED;
    if (ChampStanding* human = firstActiveHuman())
        human->time[timeSlot(word)] = s.lapTime[0];
    co_return 1;
}

// The order is fixed: the grid comes from earlier times, the simulated results are stored by that
// grid, and Fill uses it for the player slots.
uint32_t ChampWeekend::setUpRace(uint32_t r, uint32_t difficulty)
{
    ChampSession& s = sessions[1 + r];
    gridFromTimes(raceGridWord(r));
    simulateResults(s, difficulty, raceExtra());
    return s.Fill();
}

// Prepares the first race not yet done, without running it or marking it done. Returns its index,
// or -1 if the setup failed or both races are done.
int32_t ChampWeekend::SetUpNextRace(uint32_t difficulty)
{
    for (uint32_t r = 0; r < 2; ++r)
        if (!raceDone[r])
            return setUpRace(r, difficulty) ? int32_t(r) : -1;
    return -1;
}

// Runs race r, stores the race totals under resultWord and awards the points. The caller sets
// raceDone.
ActivityTask<uint32_t> ChampWeekend::race(uint32_t r, uint32_t resultWord, uint32_t difficulty)
{
    ChampSession& s = sessions[1 + r];
    if (!setUpRace(r, difficulty))
        co_return 0;
    const uint32_t ran = co_await s.RunRace(1);
    if (!ran)
        co_return 0;
    // Times and points are written after this test, so a race closed early adds neither to the
    // standings.
    if (closedBeforeItsEnd())
        co_return CHAMP_SESSION_CLOSED;
    for (ChampStanding& e : g_raceWeekend.entry)
        if (e.active == 1 && e.grid < CHAMP_MAX_ENTRIES)
            e.time[timeSlot(resultWord)] = s.resultKey[e.grid];
    champ_AwardPoints(s);
    co_return 1;
}

// StepTask calls this on every way out of its loop, including leaving and failure. Returns whether
// race_End succeeded.
ActivityTask<bool> ChampWeekend::finish(uint32_t winnerWord)
{
    const bool last = isLastWeekend();
    bool won = false;
    if (last) {
        const ChampStanding* leader = nullptr;
        uint32_t best = 0;
        // The strict comparison starting from 0 means that a table without points has no leader,
        // and that a tie goes to the entry listed first.
        for (const ChampStanding& e : g_raceWeekend.entry)
            if (e.active == 1 && e.points > best) {
                best = e.points;
                leader = &e;
            }
        const ChampStanding* player = playerEntry();
        if (leader && player && leader->driverId == player->driverId) {
            won = true;
            championshipWon = 1;
            // The caller's word selects which title is recorded: ChampWeekend4 passes 0 and
            // ChampWeekend3 passes 1.
            if (winnerWord == 0)
                RaceSetup.GameWinnerVRAX = 1;
            else
                RaceSetup.GameWinnerZID = 1;
        }
    }
    const bool ended = race_End() != 0;
    if (last) {
        const uint32_t shown = won ? 1 : 0;
        co_await race_ChampionshipResultTask(shown);
    }
    co_return ended;
}

// Returns CHAMP_MAX_ENTRIES when no active entry has a time below CHAMP_NO_TIME. On equal times
// the earlier entry wins.
uint32_t ChampWeekend::fastestEntry(uint32_t word) const
{
    uint32_t found = CHAMP_MAX_ENTRIES, best = CHAMP_NO_TIME;
    for (uint32_t i = 0; i < CHAMP_MAX_ENTRIES; ++i) {
        const ChampStanding& e = g_raceWeekend.entry[i];
        if (e.active == 1 && e.time[timeSlot(word)] < best) {
            best = e.time[timeSlot(word)];
            found = i;
        }
    }
    return found;
}

// The given flag makes repeated calls harmless, so FastestBonus can be called after every session.
// It stays clear when nobody has a time, which lets a later call try again.
void ChampWeekend::giveBonus(uint32_t word, uint32_t& given)
{
    if (given)
        return;
    const uint32_t i = fastestEntry(word);
    if (i == CHAMP_MAX_ENTRIES)
        return;
    g_raceWeekend.entry[i].points += 1;
    g_raceWeekend.entry[i].bonus += 1;
    given = 1;
}

// ---- three sessions ------------------------------------------------------------

void ChampWeekend3::SetSession2(uint8_t laps, uint8_t players, uint32_t startFlag)
{
    setRace(0, laps, players, startFlag);
    race1BonusGiven = 0;
}

void ChampWeekend3::SetSession3(uint8_t laps, uint8_t players, uint32_t startFlag)
{
    setRace(1, laps, players, startFlag);
}

// The first race is gridded by the timed session, the second by the result of the first race.
uint32_t ChampWeekend3::raceGridWord(uint32_t r) const { return r == 0 ? WORD_FIRST_TIME : WORD_FIRST_TIME + 2; }

uint32_t ChampWeekend3::raceExtra() const { return KIND3_EXTRA; }

// A finished race counts as proof that the timed session is over too, so its bonus is settled even
// if that session was skipped.
void ChampWeekend3::FastestBonus()
{
    const bool raced = raceDone[0] || raceDone[1];
    if (session1Done || raced)
        giveBonus(WORD_FIRST_TIME, session1BonusGiven);
    if (raced)
        giveBonus(WORD_FIRST_TIME + 2, race1BonusGiven);
}

// Shows the session menu and acts on the returned code until the weekend ends, is left or fails.
// Requests for a session that is done or overtaken by a later one are ignored and the menu comes
// back. Returns 1 for a completed weekend, 2 when left and 0 on failure.
ActivityTask<uint32_t> ChampWeekend3::StepTask(uint32_t difficulty)
{
    uint32_t code = SESSION_CODE_FAILED;
    for (bool going = true; going;) {
        code = co_await race_RunSessionTask(0);
        switch (code) {
        case SESSION_CODE_PRACTICE:
            if (!practiceDone && !session1Done && !raceDone[0]) {
                const uint32_t practised = co_await practice();
                if (!practised)
                    code = SESSION_CODE_FAILED;
                else if (practised == CHAMP_SESSION_CLOSED)
                    code = SESSION_CODE_LEAVE;
            }
            break;
        case SESSION_CODE_SESSION1:
            if (!session1Done && !raceDone[0]) {
                const uint32_t timed = co_await timedSession(sessions[0], WORD_FIRST_TIME);
                if (!timed)
                    code = SESSION_CODE_FAILED;
                else if (timed == CHAMP_SESSION_CLOSED)
                    code = SESSION_CODE_LEAVE;
                else {
                    session1Done = 1;
                    FastestBonus();
                }
            }
            break;
        case SESSION_CODE_RACE:
            // Runs the first race not yet done and then stops, so the second race takes another
            // request. With both done the loop does nothing.
            for (uint32_t r = 0; r < 2; ++r) {
                if (raceDone[r])
                    continue;
                const uint32_t raced = co_await race(r, WORD_FIRST_TIME + 2 + r, difficulty);
                if (!raced || raced == CHAMP_SESSION_CLOSED) {
                    code = raced ? SESSION_CODE_LEAVE : SESSION_CODE_FAILED;
                    break;
                }
                // Racing closes the timed session as well, even if it was never driven.
                session1Done = raceDone[r] = 1;
                FastestBonus();
                break;
            }
            break;
        case SESSION_CODE_END: {
            if (raceDone[0] && raceDone[1])
                break;
            // The races left are scored now, and the weekend's menu shows
            // the result before the next Proceed leaves it.
            proceeded = 1;
            session1Done = 1;
            // Has to come before raceDone is set below, as those flags tell it which races to
            // score.
            champ_AwardSkippedRacePoints(*this);
            // A skipped first race still needs times, because FastestBonus reads time[2] for the
            // race's bonus point. The human gets no time and so cannot win it.
            if (!raceDone[0]) {
                const uint32_t offset = difficultyOffset(difficulty);
                const uint32_t laps = sessions[1].laps;
                const uint32_t pace = pace_TrackLap(trackId, difficulty);
                for (ChampStanding& e : g_raceWeekend.entry) {
                    if (e.active != 1)
                        continue;
                    if (e.kind == 0) {
                        e.time[2] = CHAMP_NO_TIME;
                        continue;
                    }
                    // The draw spans the difficulty's offset and the driver's spread.
                    const uint32_t spread = offset - champ_DriverSpreadX(e.driverId) + 1;
                    // The spread can come out as 0 through unsigned arithmetic, and the modulus
                    // would then divide by zero.
                    const uint32_t draw = spread ? game_Rand() % spread : 0;
                    // Without a pace for the track the time is built from the base table: a base
                    // of 9000 with a draw of 100 gives 9000 + 100 + 800 = 9900 a lap, or 49500
                    // over 5 laps.
                    e.time[2] = pace ? pace_SimulatedLap(pace, trackId, difficulty, draw, 0, condition) * laps
                                     : (draw + trackBase(trackId) + SKIPPED_RACE_EXTRA) * laps;
                }
                raceDone[0] = 1;
            }
            raceDone[1] = 1;
            FastestBonus();
            code = SESSION_CODE_SCORED;
            break;
        }
        default: break;
        }
        going = code != SESSION_CODE_END && code != SESSION_CODE_LEAVE && code != SESSION_CODE_FAILED;
    }
    const uint32_t finished = co_await finish(1);
    if (!finished)
        co_return 0;
    // The loop ends with this code only when both races are done; otherwise the code was replaced
    // by SESSION_CODE_SCORED and the menu shown again.
    if (code == SESSION_CODE_END) {
        session1Done = 1;
        FastestBonus();
        co_return 1;
    }
    co_return code == SESSION_CODE_LEAVE ? 2 : 0;
}

// ---- four sessions -------------------------------------------------------------

void ChampWeekend4::SetSession2(uint8_t laps, uint8_t players, uint32_t startFlag)
{
    session2.Set(laps, players, startFlag);
    session2Done = 0;
    session2BonusGiven = 0;
    const uint32_t n = g_raceWeekend.count < CHAMP_MAX_ENTRIES ? g_raceWeekend.count : CHAMP_MAX_ENTRIES;
    // The second order is the first one reversed: 2, 0, 3, 1 becomes 1, 3, 0, 2.
    for (uint32_t i = 0; i < n; ++i)
        secondStartOrder[i] = startOrder[n - 1 - i];
}

void ChampWeekend4::SetSession3(uint8_t laps, uint8_t players, uint32_t startFlag)
{
    setRace(0, laps, players, startFlag);
}

void ChampWeekend4::SetSession4(uint8_t laps, uint8_t players, uint32_t startFlag)
{
    setRace(1, laps, players, startFlag);
}

// The first race is gridded by the second timed session, and the second race by the first one.
uint32_t ChampWeekend4::raceGridWord(uint32_t r) const { return r == 0 ? WORD_FIRST_TIME + 1 : WORD_FIRST_TIME; }

uint32_t ChampWeekend4::raceExtra() const { return 0; }

// Bonus points go to the fastest of the two timed sessions; the races carry none. A later session
// being done also settles the bonus of an earlier one.
void ChampWeekend4::FastestBonus()
{
    const bool raced = raceDone[0] || raceDone[1];
    if (session1Done || session2Done || raced)
        giveBonus(WORD_FIRST_TIME, session1BonusGiven);
    if (session2Done || raced)
        giveBonus(WORD_FIRST_TIME + 1, session2BonusGiven);
}

// A place is the number of active entries that were strictly faster. Times of 100, 100 and 120
// give places 0, 0 and 2, so equal times share a place.
void ChampWeekend4::writePlaces(uint32_t word)
{
    const uint32_t slot = timeSlot(word);
    for (ChampStanding& e : g_raceWeekend.entry) {
        if (e.active != 1)
            continue;
        uint32_t place = 0;
        for (const ChampStanding& other : g_raceWeekend.entry)
            if (other.active == 1 && other.time[slot] < e.time[slot])
                ++place;
        e.place[slot] = place;
    }
}

// Same loop and return values as the three-session weekend, with a second timed session and with
// places written after each session that counts.
ActivityTask<uint32_t> ChampWeekend4::StepTask(uint32_t difficulty)
{
    uint32_t code = SESSION_CODE_FAILED;
    for (bool going = true; going;) {
        code = co_await race_RunSessionTask(0);
        switch (code) {
        case SESSION_CODE_PRACTICE:
            if (!practiceDone && !session1Done && !session2Done && !raceDone[0]) {
                const uint32_t practised = co_await practice();
                if (!practised)
                    code = SESSION_CODE_FAILED;
                else if (practised == CHAMP_SESSION_CLOSED)
                    code = SESSION_CODE_LEAVE;
            }
            break;
        case SESSION_CODE_SESSION1:
            // The first session can no longer be driven once the second is done, while the second
            // does not require the first.
            if (!session1Done && !session2Done && !raceDone[0]) {
                const uint32_t timed = co_await timedSession(sessions[0], WORD_FIRST_TIME);
                if (!timed || timed == CHAMP_SESSION_CLOSED) {
                    code = timed ? SESSION_CODE_LEAVE : SESSION_CODE_FAILED;
                    break;
                }
                session1Done = 1;
                writePlaces(WORD_FIRST_TIME);
                FastestBonus();
            }
            break;
        case SESSION_CODE_SESSION2:
            if (!session2Done && !raceDone[0]) {
                const uint32_t timed = co_await timedSession(session2, WORD_FIRST_TIME + 1);
                if (!timed || timed == CHAMP_SESSION_CLOSED) {
                    code = timed ? SESSION_CODE_LEAVE : SESSION_CODE_FAILED;
                    break;
                }
                session2Done = 1;
                writePlaces(WORD_FIRST_TIME + 1);
                FastestBonus();
            }
            break;
        case SESSION_CODE_RACE:
            for (uint32_t r = 0; r < 2; ++r) {
                if (raceDone[r])
                    continue;
                const uint32_t resultWord = WORD_FIRST_TIME + 2 + r;
                ChampSession& s = sessions[1 + r];
                const uint32_t raced = co_await race(r, resultWord, difficulty);
                if (!raced || raced == CHAMP_SESSION_CLOSED) {
                    code = raced ? SESSION_CODE_LEAVE : SESSION_CODE_FAILED;
                    break;
                }
                if (r == 1 && isLastWeekend())
                    champ_AwardPoints(s); // the last race of the season counts twice
                session1Done = session2Done = raceDone[r] = 1;
                writePlaces(resultWord);
                // Reads the places that writePlaces has just stored, so it has to follow that
                // call. Entries sharing the fastest time are each credited with a win.
                for (ChampStanding& e : g_raceWeekend.entry)
                    if (e.active == 1 && e.place[timeSlot(resultWord)] == 0)
                        e.wins[r] += 1;
                FastestBonus();
                break;
            }
            break;
        case SESSION_CODE_END:
            if (raceDone[0] && raceDone[1])
                break;
            // The sessions left are scored now (the races by the skipped-race
            // rule), and the weekend's menu shows the result before the next
            // Proceed leaves it.
            proceeded = 1;
            session1Done = session2Done = 1;
            FastestBonus();
            // Reads the raceDone flags, so they are set only after this call. No race times are
            // made up here, as the bonuses of this weekend come from the timed sessions.
            champ_AwardSkippedRacePoints(*this);
            raceDone[0] = raceDone[1] = 1;
            code = SESSION_CODE_SCORED;
            break;
        default: break;
        }
        going = code != SESSION_CODE_END && code != SESSION_CODE_LEAVE && code != SESSION_CODE_FAILED;
    }
    const uint32_t finished = co_await finish(0);
    if (!finished)
        co_return 0;
    if (code == SESSION_CODE_END) {
        session1Done = session2Done = 1;
        FastestBonus();
        champ_AwardSkippedRacePoints(*this);
        co_return 1;
    }
    co_return code == SESSION_CODE_LEAVE ? 2 : 0;
}
