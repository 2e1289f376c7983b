// Race weekends: one event of a championship, a fixed sequence of sessions
// on one track (free practice, timed solo sessions that set the grid, two
// races for the whole field). A weekend fills the race set-up for each
// session, runs it through the race flow, reads the results back into the
// standings and scores points; computer drivers that do not drive a session
// get simulated times. Also here: the standings table both share.
#pragma once
#include "shell_media/activity_sequence.h"

#include <cstdint>

enum : uint32_t {
    CHAMP_MAX_ENTRIES = 19,
    CHAMP_NO_TIME = 594000,      // 1/100 s
    CHAMP_NOT_TAKING_PART = ~0u, // in a time word
    CHAMP_GAME_TYPE_WEEKEND3 = 8,
    CHAMP_GAME_TYPE_WEEKEND4 = 7,
    CHAMP_PLACES_SCORED = 10,
    // Laps of the sessions a player drives alone: the free practice and the
    // timed session that sets the grid, then the one-lap shoot-out of the
    // weekends of four sessions.
    CHAMP_SOLO_SESSION_LAPS = 25,
    CHAMP_SHOOTOUT_LAPS = 1,
};

// Session codes of the weekend-session loop (race_RunSession).
enum : uint32_t {
    SESSION_CODE_FAILED = 0,
    SESSION_CODE_LEAVE = 1,
    SESSION_CODE_PRACTICE = 2,
    SESSION_CODE_SESSION1 = 3,
    SESSION_CODE_SESSION2 = 4,
    SESSION_CODE_RACE = 5,
    SESSION_CODE_END = 6,
    // A weekend's own: the sessions left were scored at an early end, and
    // its menu comes again to show the result.
    SESSION_CODE_SCORED = 7,
};

// A weekend's session run that the program's close cut short before its
// end: nothing of it is scored and the weekend is left (as by
// SESSION_CODE_LEAVE) without its menu coming again, so the season stays
// saved as that menu left it. Beside 0 (failed) and 1 (run and scored).
enum : uint32_t {
    CHAMP_SESSION_CLOSED = 2,
};

// One entry of the standings.
struct ChampStanding {
    uint32_t kind;         // 0 the human player, 1 a computer driver
    uint32_t driverId;     // ~0u none
    uint32_t carId;        // ~0u none
    uint32_t grid;         // grid position for the next session
    uint32_t team;         // kind 1 only
    uint32_t transmission; // the player's, kept with the save
    uint32_t time[4];      // 1/100 s per session-time slot; CHAMP_NO_TIME none, ~0u not taking part
    uint32_t place[4];     // 0-based, four-session weekends
    uint32_t points;
    uint32_t bonus;   // points for fastest times
    uint32_t wins[2]; // of race 1 and race 2, four-session weekends
    uint32_t active;  // 1: takes part in this championship
};
enum : uint32_t {
    CHAMP_STANDING_WORDS = 19,
};

// The standings and the season's shared words.
struct ChampStandings {
    ChampStanding entry[CHAMP_MAX_ENTRIES];
    uint32_t count;       // entries that take part
    uint32_t playerEntry; // the human's entry
    uint32_t eventIndex;  // weekend index last started, 0..7
};
ChampStandings& champ_Standings();
// trunc((1.05 - s x 2.55) x -6000) for a driver's speed s (0..1), as an
// unsigned word: with speed byte b, s x 2.55 is b / 100, so a faster driver
// gets a narrower spread of times. A driver outside the table counts as 0.
uint32_t champ_DriverSpreadX(uint32_t driverId);
void champ_StandingsEntryReset(ChampStanding* entry);

// Points for a session's finishing order.
class ChampSession;
void champ_AwardPoints(const ChampSession& session);

class ChampSession {
public:
    ChampSession();
    ChampSession(uint8_t laps, uint8_t players);
    virtual ~ChampSession() = default;

    // Fills the race set-up for the session from the standings: 1 or 0.
    virtual uint32_t Fill();
    // Drives the session (flag 0 practice, 1 timed) and reads the results.
    ActivityTask<uint32_t> RunRace(uint32_t flag);
    void Set(uint8_t laps, uint8_t players, uint32_t startFlag);

    uint32_t GetKey(uint32_t i) const { return i < CHAMP_MAX_ENTRIES ? resultKey[i] : 0; }
    uint32_t GetOrder(uint32_t i) const { return i < CHAMP_MAX_ENTRIES ? order[i] : 0; }
    uint32_t GetLapTime(uint32_t i) const { return i < CHAMP_MAX_ENTRIES ? lapTime[i] : 0; }

    uint8_t laps = 0;
    uint8_t players = 0;
    uint32_t startFlag = 4;                     // 4 or 8 select a race set-up start option
    uint32_t resultKey[CHAMP_MAX_ENTRIES] = {}; // by grid: total time, 1/100 s
    uint32_t order[CHAMP_MAX_ENTRIES] = {};     // grid positions in finishing order
    uint32_t lapTime[CHAMP_MAX_ENTRIES] = {};   // by grid, 1/100 s
};

class ChampWeekend {
public:
    ChampWeekend();
    virtual ~ChampWeekend() = default;
    ChampWeekend(const ChampWeekend&) = delete;
    ChampWeekend& operator=(const ChampWeekend&) = delete;

    // Loads the weekend's race: 1, or 0 when a set-up call fails.
    virtual uint32_t Start(uint32_t entryCount, uint32_t gameType, uint32_t weekendIndex);
    // Runs sessions until the weekend ends: 0 failure, 1 finished, 2 left.
    // A sequence (shell_media/activity_sequence.h): the session menus, the
    // races and the season's end are activities on the loop's stack under
    // it; Step runs it to its end from plain code.
    virtual ActivityTask<uint32_t> StepTask(uint32_t difficulty) = 0;
    uint32_t Step(uint32_t difficulty);
    virtual uint32_t OwnGameType() const = 0;

    void SetTrack(uint32_t id) { trackId = id; }
    void SetCondition(uint32_t wet) { condition = wet; }
    void RandomCondition();
    // Session 1: its done and bonus flags cleared, and a fresh start order.
    void SetSession1(uint8_t laps, uint8_t players, uint32_t startFlag);
    // The weekend's next race set up as the session menu's "Race" sets it
    // up before driving it: the grid from the times that set it, the
    // computer entries' simulated results, the field in the race set-up.
    // The race's index (0 or 1), or -1 when both are done or the set-up
    // failed. What drives a race without the session loop (racesim) calls
    // this, then runs the race loop's steps.
    int32_t SetUpNextRace(uint32_t difficulty);

    uint32_t condition = 0; // 0 dry, 1 wet
    uint32_t practiceDone = 0;
    uint32_t session1Done = 0;
    uint32_t raceDone[2] = {}; // races 1 and 2
    uint32_t championshipWon = 0;
    uint32_t trackId = 0;
    uint32_t startOrder[CHAMP_MAX_ENTRIES] = {};
    ChampSession sessions[3];
    uint32_t session1BonusGiven = 0;
    // 1 once the player ended the weekend before its races were all driven
    // (Proceed): the sessions left were scored without him and the
    // weekend's menu shows its result, from which the next Proceed leaves.
    // Not saved; every Start clears it.
    uint32_t proceeded = 0;

protected:
    void setRace(uint32_t race, uint8_t laps, uint8_t players, uint32_t startFlag);
    void shuffleStartOrder();
    void gridFromTimes(uint32_t word);
    void simulateResults(ChampSession& session, uint32_t difficulty, uint32_t extra);
    // The sessions' runs: 0 failed, 1 run (and scored), CHAMP_SESSION_CLOSED.
    ActivityTask<uint32_t> practice();
    ActivityTask<uint32_t> timedSession(ChampSession& session, uint32_t word);
    // Race r's grid word (the times it is set from) and the simulated
    // results' extra time, 1/100 s.
    virtual uint32_t raceGridWord(uint32_t r) const = 0;
    virtual uint32_t raceExtra() const = 0;
    uint32_t setUpRace(uint32_t r, uint32_t difficulty);
    // Race r set up and driven, its results in the standings.
    ActivityTask<uint32_t> race(uint32_t r, uint32_t resultWord, uint32_t difficulty);
    // The end block: the champion on the last weekend, then race_End.
    ActivityTask<bool> finish(uint32_t winnerWord);
    void skippedRacePoints();
    uint32_t fastestEntry(uint32_t word) const; // CHAMP_MAX_ENTRIES: none
    void giveBonus(uint32_t word, uint32_t& given);
};

class ChampWeekend3 : public ChampWeekend {
public:
    ActivityTask<uint32_t> StepTask(uint32_t difficulty) override;
    uint32_t OwnGameType() const override { return CHAMP_GAME_TYPE_WEEKEND3; }
    void SetSession2(uint8_t laps, uint8_t players, uint32_t startFlag);
    void SetSession3(uint8_t laps, uint8_t players, uint32_t startFlag);
    void FastestBonus();

    uint32_t race1BonusGiven = 0;

protected:
    uint32_t raceGridWord(uint32_t r) const override;
    uint32_t raceExtra() const override;
};

class ChampWeekend4 : public ChampWeekend {
public:
    ActivityTask<uint32_t> StepTask(uint32_t difficulty) override;
    uint32_t OwnGameType() const override { return CHAMP_GAME_TYPE_WEEKEND4; }
    // Sessions in order of driving: session 1 (sessions[0]), session 2 (the
    // one-lap session, session2), race 1 (sessions[1]), race 2 (sessions[2]).
    void SetSession2(uint8_t laps, uint8_t players, uint32_t startFlag);
    void SetSession3(uint8_t laps, uint8_t players, uint32_t startFlag);
    void SetSession4(uint8_t laps, uint8_t players, uint32_t startFlag);
    void FastestBonus();

    uint32_t session2Done = 0;
    ChampSession session2;
    uint32_t secondStartOrder[CHAMP_MAX_ENTRIES] = {};
    uint32_t session2BonusGiven = 0;

protected:
    uint32_t raceGridWord(uint32_t r) const override;
    uint32_t raceExtra() const override;

private:
    void writePlaces(uint32_t word);
};

// The skipped-race rule: the computer entries share a shuffle of the points
// of places 1 to n - 1 and the human gets the points of place n, once for
// each race not driven.
void champ_AwardSkippedRacePoints(ChampWeekend& weekend);
