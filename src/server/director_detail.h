// What the director's files share inside the folder: the player slots, the
// sends to a client, the drops, the rate buckets, and the calls from one
// part of a race's handling to another (director.cpp: players, screens,
// race set-ups and the wait; director_judge.cpp: car states and laps;
// director_players.cpp: joins, names and chat).
#pragma once
#include "network/channel.h"
#include "server/director.h"

#include <cstdint>
#include <string>

namespace director_detail {

DirectorPlayer* slot(Director* d, uint32_t client);
// The player at a grid position, null once it left the race.
DirectorPlayer* onGrid(Director* d, uint32_t g);
// A message not taken, reported at most once a minute per player.
void ignored(Director* d, DirectorPlayer& p, const char* what, uint32_t type);
void send(Director* d, uint32_t client, const uint8_t* data, uint32_t length, uint32_t flags = CHANNEL_RELIABLE);
// A line in the client's chat from the server itself.
void tell(Director* d, uint32_t client, const char* text);
// Drops a client: the server sends what is queued for it (its telling
// among that), then says goodbye; the director forgets it at once, the log
// saying why it left (by default, that the server dropped it).
void dropClient(Director* d, uint32_t client, const char* why = nullptr, uint32_t reason = APROT_CLOSED);
// A player whose messages cannot be from an honest client: told why, logged
// once and dropped.
void caught(Director* d, DirectorPlayer& p, const char* why);
// Players whose link has been silent past its time-out: told why and dropped.
void dropSilent(Director* d);
// Why a client the server's poll gave up left, by the poll's result, as the
// log says it.
std::string leftWhy(Director* d, uint32_t client, uint32_t result);
// One token from a bucket of burst tokens refilled at rate a second.
bool take(double& tokens, double& time, double now, double rate, double burst);
// A message over a player's limits: dropped, and a sender far over them
// warned, the second time dropped. False when the player is gone.
bool overLimit(Director* d, DirectorPlayer& p);
void toPlayers(Director* d, const uint8_t* data, uint32_t length, uint32_t flags = CHANNEL_RELIABLE);

template <typename F>
void eachPlayer(Director* d, F f)
{
    for (DirectorPlayer& p : d->players)
        if (p.client && p.player)
            f(p);
}

// Before the first race: driver list, car and set-up pages, then the screen.
void welcome(Director* d, DirectorPlayer& p);

// Whether the cars have gone: the countdown after the grid was complete is over.
inline bool started(const Director* d)
{
    return d->gridComplete && d->now >= d->startTime;
}

// director_judge.cpp: the lap tracker of a car set up for a race, and a
// received car state judged, counted and passed on.
void startProgress(Director* d, ProgressState& s);
// The fastest time its car can drive each sector of the race's track.
void startPace(Director* d, DirectorPlayer& p);
void carState(Director* d, DirectorPlayer& p, const uint8_t* message, uint32_t length);

// director_players.cpp: the messages of a player between and in races.
void join(Director* d, DirectorPlayer& p, const uint8_t* message, uint32_t length);
void statusCode(Director* d, DirectorPlayer& p, const uint8_t* message, uint32_t length);
void chat(Director* d, DirectorPlayer& p, const uint8_t* message, uint32_t length);

} // namespace director_detail
