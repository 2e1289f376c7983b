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
// the others up: a client that has not joined within 10 s is dropped, and
// once two players are ready, whoever has not joined again 30 s later is
// dropped and the race starts without it.
//
// Nor does it believe a client's clock or positions: laps are timed by the
// server's own clock from the states it receives, a state that moves the car
// further than a car can drive in the time since the last one (or claims more
// race time than the server has seen) has its sender told and dropped, and a
// lap counts only through the track's sectors in order, in the race's
// direction. Car states go on at no more than the rate the sender's join
// announced, chat at a few lines a second; a sender far over that is warned,
// then dropped. Names are made unique ("Name (2)").
#pragma once
#include "foundation/lap_tracker.h"
#include "multiplayer/limit.h"
#include "multiplayer/server.h"
#include "scene/world_collision.h"

#include <cstdint>

enum : uint32_t {
    DIRECTOR_MAX_PLAYERS = 19,
    DIRECTOR_DEFAULT_PLAYERS = 8,
    DIRECTOR_DEFAULT_RATE = 40,
    DIRECTOR_MESSAGES_PER_STEP = 1024,
    DIRECTOR_NAME_SIZE = 20,
};

constexpr double DIRECTOR_START_WAIT = 5.0;   // s after the second player is ready
constexpr double DIRECTOR_MAY_START = 10.0;   // s at most for every "loop begun"
constexpr double DIRECTOR_GRID_WAIT = 10.0;   // s at most for every player's first state
constexpr double DIRECTOR_FINISH_WAIT = 60.0; // s after the first finish
constexpr double DIRECTOR_REPLAY_WAIT = 30.0; // s at most for every "left the replay"
constexpr double DIRECTOR_STATUS_INTERVAL = 0.5;
constexpr double DIRECTOR_JOIN_WAIT = 10.0;   // s from connecting to the first join
constexpr double DIRECTOR_REJOIN_WAIT = 30.0; // s after two players are ready for the others
// A car's top speed in m/s, against which states are checked with a margin
// for knocks and falls, and a distance allowance of DIRECTOR_MOVE_BURST m for
// jitter and resets. It is a chosen figure, not one read from the data: a
// car's speed is bounded by its engine's rev limit (8450, 6750 and 17950 rpm
// by class) through its top gear, and that gear comes from each car's data
// and each track's gear table, lengthened by up to a fifth by the player's
// set-up, which the server neither loads nor sees; a car also falls and is
// knocked faster than it drives. The fastest class on its 0.28 m wheels at
// its rev limit drives 105.6 / r m/s with a top gear of r (final drive 5):
// 100 m/s is that class with a top gear of about 1.05, and the margin takes
// the bound to 150 m/s, a top gear down to about 0.7.
constexpr double DIRECTOR_TOP_SPEED = 100.0;
constexpr double DIRECTOR_SPEED_MARGIN = 1.5;
constexpr double DIRECTOR_MOVE_BURST = 30.0;
// A client's race clock may run ahead of what the server saw by this much (s).
constexpr double DIRECTOR_CLOCK_SLACK = 1.5;
constexpr double DIRECTOR_CHAT_RATE = 2.0;  // lines a second
constexpr double DIRECTOR_CHAT_BURST = 4.0; // lines at once
// Messages over the limits within one second that earn a warning, the second
// time a drop.
constexpr uint32_t DIRECTOR_FLOOD_COUNT = 80;
constexpr uint32_t DIRECTOR_SECTORS = 4;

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
    double topSpeed = DIRECTOR_TOP_SPEED; // m/s, before the margin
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
    // The check of its car states: the last position and race time it
    // claimed, the distance it may still move beyond its speed, and the
    // server's time its race began at (< 0 not yet).
    bool havePosition;
    float position[3];
    uint32_t lastTime; // ms, the sender's race time
    double lastReceived; // s
    double moveAllowance; // m
    double raceBase; // s
    // Its rate limits: tokens and when they were counted, and what came over.
    double stateTokens, stateTime, chatTokens, chatTime;
    double overSince;
    uint32_t overCount;
    bool warned;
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
    uint32_t track, laps, options;
    const WCOL_MAP* map;
    double readySince; // s; < 0 not all ready
    double twoReadySince; // s; < 0 fewer than two ready
    double setupTime, mayStartTime, firstFinish, overTime, lastStatus;
    bool mayStart, gridComplete, raceOver, replayOver;
    uint32_t lastBits;
    uint32_t races;
    double now;
    ReportThrottle unjoined; // clients dropped for not joining
};

// Starts the director on a running server. 1, or 0 for settings out of range.
uint32_t director_Start(Director* director, AprotServer* server, const DirectorSettings& settings);
// Takes what the server received (waiting up to wait s for the first
// datagram) and moves the race on; now in s.
void director_Step(Director* director, double now, double wait = 0.0);
// The timers alone: races start and end, statuses go out (director_Step
// runs it after its poll).
void director_Tick(Director* director, double now);
// Hands one client message to the director as the server's poll would.
void director_Message(Director* director, uint32_t client, const uint8_t* message, uint32_t length);
void director_Joined(Director* director, uint32_t client);
void director_Left(Director* director, uint32_t client);
// Seconds the program may wait in the socket for the next datagram before
// one of the director's timers is due.
double director_Wait(const Director* director);
// Frees the director (the server stays).
void director_Stop(Director* director);

// Players (joined) and the number of the game master (0 none).
uint32_t director_PlayerCount(const Director* director);
uint32_t director_GameMaster(const Director* director);
