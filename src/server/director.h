// The game server's race director: on top of a server end it turns the
// connected clients into players, shows them the multiplayer screen's
// pages, sets races up, passes car states and chat on, counts laps from the
// received positions over the track's collision map, and tells everyone the
// race status. It trusts no client: a message it cannot take is ignored and
// reported at most once a minute per player.
//
// A client is a player from its first valid join; the first is the game
// master, whose track, laps and options the races take. A race starts once
// every player has joined again after its screen and two or more are in (5 s
// after that, at once when the server is full); the grid is the join order,
// and a player arriving during a race waits for the next. Nobody can hold
// the others up: a client that has not joined within 10 s is dropped (and
// its address waits longer each time before the server answers it again),
// and once two players are ready the race waits 30 s at most, counted once
// for the race whoever leaves and comes back: then it starts with those
// ready, and whoever was waited for all that time is dropped.
//
// Nor does it believe a client's clock or positions: every car's race runs
// from the one moment the cars go, the game's countdown after the server
// said the grid is complete (a car that left its grid place before it
// carries a penalty), each message is judged at
// the time it arrived, a state that moves the car further than its own car
// can drive in the time since the last one (or claims more race time than
// the server has seen) has its sender told and dropped, and a lap counts only
// through the track's sectors in order, in the race's direction, without a
// jump along the track beyond the car's speed (a chord across the infield)
// and without leaving the track far behind, and no sector faster than the
// car can drive it on that track, nor a pull along or across its path kept
// up beyond what the car has. Car states go on at no more than
// the rate the sender's join announced, chat at a few lines a second without
// control characters; a sender far over that is warned, then dropped. Names
// are made unique by how they read ("Name (2)"), and none may read as the
// server's own.
#pragma once
#include "foundation/lap_tracker.h"
#include "server/grid.h"
#include "server/limit.h"
#include "server/pace.h"
#include "server/server.h"
#include "physics/car_update.h"
#include "scene/world_collision.h"

#include <cstdint>

enum : uint32_t {
    DIRECTOR_MAX_PLAYERS = 19,
    DIRECTOR_DEFAULT_PLAYERS = 8,
    DIRECTOR_DEFAULT_RATE = 40,
    DIRECTOR_MESSAGES_PER_STEP = 1024,
    DIRECTOR_NAME_SIZE = 20,
};

// Who the server's own lines in the chat are from; no player's name may read
// like it.
constexpr const char* DIRECTOR_SERVER_NAME = "Game server";
// A name within this many letters of it (added, dropped or changed, after
// folding case, accents and letter width), or its last word alone, is refused.
constexpr uint32_t DIRECTOR_NAME_NEAR = 2;
constexpr const char* DIRECTOR_SERVER_WORD = "Server";
constexpr double DIRECTOR_START_WAIT = 5.0;   // s after the second player is ready
// s at most for every "loop begun": then every game may start, and once the
// grid is complete (every first state, or DIRECTOR_GRID_WAIT s) the race's
// start is set for every car alike. A car whose game has not begun races
// from its grid place when it does, its time counted from that start.
constexpr double DIRECTOR_MAY_START = 4.0;
constexpr double DIRECTOR_GRID_WAIT = 10.0;
// The race starts when the cars go: a game shows its countdown once it
// hears the grid is complete and releases its car at the countdown's end,
// so the start is the countdown after the server said so. A car that moves
// when it may start, not waiting the countdown, is ahead of every real
// player: it has jumped the start.
constexpr double DIRECTOR_COUNTDOWN = double(PHY_COUNTDOWN_MS) / 1000.0;
// Before the start a car stays within this many m of its grid place (where
// the game puts its grid position, when the server can work that out; else
// where its first state of the race put it), and its first states after it
// within that and what its car can drive since the start (a car that went
// quiet over the countdown and drove meanwhile; a car first heard after the
// start); one further off has
// jumped the start and gets DIRECTOR_JUMP_PENALTY s added to its race time: the
// longest a car can stand on its grid before the start (its set-up, the
// waits for every "loop begun" and every first state, and the countdown),
// so a jump never gains. A rolling start's field drives up to the line
// before it and is not held.
constexpr double DIRECTOR_GRID_ROOM = 5.0;
constexpr double DIRECTOR_JUMP_PENALTY = DIRECTOR_MAY_START + DIRECTOR_GRID_WAIT + DIRECTOR_COUNTDOWN;
constexpr double DIRECTOR_FINISH_WAIT = 60.0; // s after the first finish
constexpr double DIRECTOR_REPLAY_WAIT = 30.0; // s at most for every "left the replay"
constexpr double DIRECTOR_STATUS_INTERVAL = 0.5;
constexpr double DIRECTOR_JOIN_WAIT = 10.0;   // s from connecting to the first join
constexpr double DIRECTOR_REJOIN_WAIT = 30.0; // s after two players are ready for the others
// s a grid player's link may be silent while its game loads the race, until
// it says its race loop has begun; then the server's usual time-out again.
constexpr double DIRECTOR_LOAD_TIME_OUT = 60.0;
// A car's speed is bounded by its own data: its top speed at its gearing
// (its engine's rev limit through its longest gear, with the longest set-up,
// on the track's gear table), which the server's carTopSpeed gives. States
// are checked against that top speed times DIRECTOR_SPEED_MARGIN (a car in
// another's slipstream, pushed or going downhill passes its own top speed a
// little), with an allowance of DIRECTOR_MOVE_BURST m for jitter, knocks and
// resets. DIRECTOR_TOP_SPEED stands in for a car whose top speed is unknown.
constexpr double DIRECTOR_TOP_SPEED = 100.0;
constexpr double DIRECTOR_SPEED_MARGIN = 1.25;
constexpr double DIRECTOR_MOVE_BURST = 30.0;
// A car further than this (m) from the track's centre line is off anything
// drivable: the lap it is on does not count.
constexpr double DIRECTOR_OFF_TRACK = 25.0;
// A client's race clock may run ahead of what the server saw by this much
// (s). An honest client starts its clock when the start reaches it, so its
// clock is behind the server's; the slack is for clocks that run a little
// fast over a long race.
constexpr double DIRECTOR_CLOCK_SLACK = 0.5;
constexpr double DIRECTOR_CHAT_RATE = 2.0;  // lines a second
constexpr double DIRECTOR_CHAT_BURST = 4.0; // lines at once
// Messages over the limits within one second that earn a warning, the second
// time a drop.
constexpr uint32_t DIRECTOR_FLOOD_COUNT = 80;
constexpr uint32_t DIRECTOR_SECTORS = 4;
// A car's pace is held to its car on the track: at a race's set-up each
// sector gets the fastest time the car can drive it (server/pace.h, on the
// centre line with bends DIRECTOR_LINE_SPREAD m wider, the room of a racing
// line). A sector driven in less than that time x (1 - DIRECTOR_PACE_MARGIN)
// voids the lap it is in; the DIRECTOR_PACE_STRIKES-th such sector drops
// the car. The margin takes up what the point mass leaves out (a line
// tighter than the spread, a slipstream, timing by 10 states a second):
// README.md's hosting section says how it was chosen.
constexpr double DIRECTOR_LINE_SPREAD = 6.0;
// And each car's pull along and across its path, from its states, to what
// its car's tyres and drive give (server/pace.h): kept up over
// PACE_PULL_SUSTAIN s more than DIRECTOR_PULL_MARGIN over that, it voids the
// lap and is a strike as a sector too fast is. A car whose states have it
// in the air or tumbling over the track's ground asks nothing of its tyres:
// its forward pull alone is held to its drive. The turn of its path over a
// bend (however its states are spaced) is held to its tyres' grip whatever
// its states claim, and aloft its path to gravity's fall, with the same
// margin. The client's clock times the states (the game's own steps, free
// of the network's jitter), held to the server's: it may lead the server's
// arrivals by no more than DIRECTOR_CLOCK_JITTER s over the least lead it
// had lately, which may grow by DIRECTOR_CLOCK_DRIFT s a second (a clock
// run fast in the bends and slow on the straights is the server's again,
// its lead all but the arrivals' jitter); the turn of the path is judged on
// the clock and on the arrivals, the larger kept, and a sector's time is
// the server's alone. A pull across beyond the tyres where a wall or
// another car stands beside the car is a ride along it (server/pace.h:
// the rub held to the car's drive), and the sectors' bound lets the car
// ride the outer walls of its bends so. Honest games squeezed on two busy cores led by at most
// 0.25 s over the least with frames of 200 ms (a frame's states go out at
// its end), 0.13 s with frames at the machine's clock (docs/STATUS.md, the
// judge's table).
constexpr double DIRECTOR_PULL_MARGIN = 0.25;
constexpr double DIRECTOR_CLOCK_JITTER = 0.3;
constexpr double DIRECTOR_CLOCK_DRIFT = 0.02;
constexpr double DIRECTOR_PACE_MARGIN = 0.08;
constexpr uint32_t DIRECTOR_PACE_STRIKES = 3;

enum DirectorPhase : uint32_t {
    DIRECTOR_LOBBY,  // between races
    DIRECTOR_RACE,   // set up, starting or running
    DIRECTOR_REPLAY, // over; the players watch its replay
};

struct DirectorSettings {
    uint32_t maxPlayers = DIRECTOR_DEFAULT_PLAYERS; // 2..19
    uint32_t maxRate = DIRECTOR_DEFAULT_RATE;       // car states a second a client may send
    uint32_t trackCount = 0;                        // the tables the joins are checked against
    uint32_t carCount = 0;
    // The collision map of a track, for the lap count; null: laps are not counted.
    const WCOL_MAP* (*trackMap)(uint32_t trackId, void* user) = nullptr;
    void* user = nullptr;
    // A car's top speed (m/s, before the margin) on a track; null, or 0 for
    // a car or track without usable data: DIRECTOR_TOP_SPEED.
    double (*carTopSpeed)(uint32_t car, uint32_t track, void* user) = nullptr;
    // A car's figures as a point mass on a track (server/pace.h); null, or
    // false for a car or track without usable data: its sectors are not
    // held to a pace.
    bool (*carPace)(uint32_t car, uint32_t track, PaceCar* out, void* user) = nullptr;
    // A track's start line and grid direction for the way round a race goes
    // (server/grid.h); null, or false for a track without them: a car first
    // heard after the start is not held to its grid place.
    bool (*gridStart)(uint32_t track, bool reverse, GridStart* out, void* user) = nullptr;
    // Where the director's messages go; null: the server's send.
    uint32_t (*send)(void* user, uint32_t client, const uint8_t* data, uint32_t length, uint32_t flags) = nullptr;
    // How a client is dropped; null: what is queued for it is sent, then the
    // server drops it.
    void (*drop)(void* user, uint32_t client) = nullptr;
};

struct DirectorPlayer {
    uint32_t client;  // server client number; 0 free
    bool player;      // its first valid join came
    uint32_t order;   // join order
    char name[DIRECTOR_NAME_SIZE];
    uint32_t car, variant, rate, track, laps, options;
    bool ready;    // joined again after its screen
    bool inRace;   // on this race's grid
    uint32_t grid;
    bool loopBegun, stateSeen, finished, replayDone;
    uint32_t lapsDone;
    bool crossed; // a crossing not yet told
    uint32_t lastCross, lapStart, bestLap, finishTime; // ms of the server's clock since this car's start
    uint32_t points;
    int32_t segment;
    ProgressState progress;
    ReportThrottle ignored;
    double connected; // s, when its client connected
    double notReadySince; // s
    double linkTimeOut;   // s its link may be silent, as the server last had it; 0 not known
    // The check of its car states: its car's top speed (m/s), the last
    // position and race time it claimed, when it came, and the distances it
    // may still move, and advance along the track, beyond its speed.
    double topSpeed;
    bool havePosition;
    float position[3];
    uint32_t lastTime; // ms, the sender's race time
    double lastReceived; // s
    double lastElapsed; // s between its last two states
    double moveAllowance; // m
    bool haveAlong;
    double along;            // m along the track's centre line, of its last state
    double progressAllowance; // m
    bool lapVoid; // its lap under way took a jump along the track or left it: it does not count
    // A pace strike since its last line crossing (paceVoid), and whether it
    // has crossed the line at all this race: a strike on the way to its
    // first crossing voids the first lap, whose time began at the start.
    bool paceVoid, lineEver;
    // Its pace: the fastest time its car can drive each sector (0: not
    // held), the sector line it crossed last (-1 none) and when, by the
    // server's clock (s), and the sectors it drove too fast.
    double paceBound[DIRECTOR_SECTORS];
    int32_t paceLine;
    double paceCrossed;
    double paceAlong; // m from the start line the race's way round, of its last state
    bool paceHaveAlong;
    double paceLastTime;  // s, when its last state came
    uint32_t paceStrikes;
    // Its pull: the car's figures (pullHeld false: not judged), the judges
    // (of three places, of its path's turn, of its path's stretches, of its
    // flights), and whether its
    // demand is over the margin now (a strike each time it goes over, and
    // again each PACE_PULL_SUSTAIN s it stays over) and when it was last
    // struck for it (s of the server's clock).
    PaceCar paceCar;
    bool pullHeld;
    PaceJudge pull;
    PaceTurn turn;
    PaceStretch stretch;
    PaceFlight flight;
    bool pullOver;
    double pullStruckAt;
    // Its clock held to the server's: the least lead (s, infinite until its
    // clock runs) its clock had over the server's arrivals lately and the
    // lead it began with, the arrival it was last taken at (s), and its last
    // state's time by the held clock (s of the server's race clock; not a
    // number: none), and the most its clock led by over the least (s).
    double clockLeast;
    double clockBegan;
    double clockWidest;
    double clockSeen;
    double clockHeld;
    double pullHardest; // the highest demand it kept up this race
    // The collision map's segment its last state judged was over, and its
    // states that had it off its tyres (in the air or tumbling) this race.
    int32_t pullSegment;
    uint32_t pullAirStates;
    // Where its last state judged put it (pullHaveLast), the way it was
    // heading there, and its states that had a wall or another car beside
    // it (what could push it round as its tyres cannot) this race.
    bool pullHaveLast;
    double pullLastX, pullLastZ, pullHeadX, pullHeadZ;
    uint32_t pullPushedStates;
    // Where the car crossed the start line last, by the server's clock (s,
    // between the two states), and the state that crossed it.
    double lineCrossed;
    uint32_t lineState, states;
    // Its grid place (where the game puts its grid position: gridSlot, when
    // gridKnown; else its first state before the start) and whether it
    // jumped the start.
    bool haveGrid;
    float gridPlace[3];
    bool gridKnown;
    float gridSlot[3];
    bool jumped;
    // Its rate limits: tokens and when they were counted, and what came over.
    double stateTokens, stateTime, chatTokens, chatTime;
    double overSince;
    uint32_t overCount;
    bool warned;
};

// A car's finish as the results tell it, kept for a player who left the
// race after it finished.
struct DirectorFinish {
    bool finished;
    uint32_t finishTime; // ms of race time
    uint32_t bestLap;    // ms, 0 none
};

struct Director {
    AprotServer* server;
    DirectorSettings settings;
    DirectorPhase phase;
    bool anyRaceRun;
    uint32_t nextOrder;
    DirectorPlayer players[SERVER_MAX_CLIENTS]; // client n in players[n - 1]
    // The race under way.
    uint32_t gridCount;
    uint32_t grid[DIRECTOR_MAX_PLAYERS]; // client numbers by grid position
    bool gridGone[DIRECTOR_MAX_PLAYERS]; // its player left during the race
    DirectorFinish gridLeft[DIRECTOR_MAX_PLAYERS]; // its finish when it left
    uint32_t track, laps, options;
    const WCOL_MAP* map;
    double readySince; // s; < 0 not all ready
    double twoReadySince; // s; < 0 fewer than two ready
    double setupTime, mayStartTime, firstFinish, overTime, lastStatus;
    // s, when the cars go: DIRECTOR_COUNTDOWN after the grid was complete.
    // Every car's race time runs from it.
    double startTime;
    bool mayStart, gridComplete, raceOver, replayOver;
    uint32_t lastBits;
    uint32_t races;
    double now;
    ReportThrottle unjoined; // clients dropped for not joining
    // The race's fastest sector of any car over its bound: how close the
    // field came to the pace its cars can drive (above 1 - margin unless
    // someone lost a lap to it).
    double tightestPace;
    // The highest demand on its car any car kept up (pace_JudgePlace).
    double hardestPull;
};

// Starts the director on a running server. True, or false for settings out of range.
bool director_Start(Director* director, AprotServer* server, const DirectorSettings& settings);
// Takes what the server received (waiting up to wait s for the first
// datagram) and moves the race on; now in s.
void director_Step(Director* director, double now, double wait = 0.0);
// The timers alone: races start and end, statuses go out (director_Step
// runs it after its poll).
void director_Tick(Director* director, double now);
// Hands one client message to the director as the server's poll would.
void director_Message(Director* director, uint32_t client, const uint8_t* message, uint32_t length);
void director_Joined(Director* director, uint32_t client);
// A client has gone: the log says why ("Game server: NAME left: WHY", WHY
// as "its game said goodbye"; null: its link is gone), and its place is free.
void director_Left(Director* director, uint32_t client, const char* why = nullptr);
// Seconds the program may wait in the socket for the next datagram before
// one of the director's timers is due.
double director_Wait(const Director* director);
// Frees the director (the server stays).
void director_Stop(Director* director);

// Players (joined) and the number of the game master (0 none).
uint32_t director_PlayerCount(const Director* director);
uint32_t director_GameMaster(const Director* director);
