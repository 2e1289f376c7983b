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
// and a player arriving during a race waits for the next.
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
    // Where the director's messages go; null: the server's send.
    uint32_t (*send)(void* user, uint32_t client, const uint8_t* data, uint32_t length, uint32_t flags) = nullptr;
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
    uint32_t lastCross, lapStart, bestLap, finishTime; // ms, the sender's race time
    uint32_t points;
    int32_t segment;
    ProgressState progress;
    ReportThrottle ignored;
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
    double setupTime, mayStartTime, firstFinish, overTime, lastStatus;
    bool mayStart, gridComplete, raceOver, replayOver;
    uint32_t lastBits;
    uint32_t races;
    double now;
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
// Frees the director (the server stays).
void director_Stop(Director* director);

// Players (joined) and the number of the game master (0 none).
uint32_t director_PlayerCount(const Director* director);
uint32_t director_GameMaster(const Director* director);
