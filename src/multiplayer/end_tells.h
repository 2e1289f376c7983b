// How the end of a network game is told, in one place: a join refused or
// failed, and a game lost (the server gone silent, a drop, a broken link)
// are told alike, wherever the player may look: on stderr, in the log, in a
// message box, and in the window of the lobby that started the game
// (written to the file MULTI_LOBBY_NOTE_VARIABLE names). The loop decides
// when a game ends; this says how. A player who leaves the race or is
// dropped from it is told to the others in the race's messages.
#pragma once
#include <cstdint>
#include <string>

// The tells' state back to the start: no drop reason kept, nothing told; a
// game the lobby started (its tells also go to the lobby's note) or not.
void multi_TellsReset(bool byLobby);
// Whether the game was started by the lobby ("-lobby").
void multi_TellsByLobby(bool byLobby);

// A message box over the game (its text broken between words to fit), also
// in the log with its title.
void multi_TellPlayer(const char* title, const char* text);
// The end of the network game told everywhere: said on stderr ("vrax2: "
// before it), in the log, in the lobby's note when the lobby started the
// game, and shown (in a box titled title, the text shown, which may be the
// shorter form of said).
void multi_TellEnd(const char* title, const char* shown, const std::string& said);

// A connect that failed (a client result other than success), told as an
// end: the server's refusals, a server not found, and an address that
// cannot be one with the part that is wrong. retryAfter: the seconds a
// hold-off asks for (0: the default).
void multi_TellConnectFailed(uint32_t result, const char* address, uint32_t retryAfter);
// What is wrong with an address the game was given, in words; "" when it
// reads as "host" or "host:port" with a port from 1 to 65535.
std::string multi_AddressFault(const char* address);

// The server's error message: its reason (why it refused the join) told as
// an end; one without a reason tells nothing.
void multi_TellServerError(const uint8_t* message, uint32_t length);
// A chat line from the server: kept when it says why the server drops this
// game, to tell once the link has closed.
void multi_NoteServerWord(const uint8_t* message, uint32_t length);
// The link ended with the client's result: told as an end with the reason
// the server gave when it dropped this game, else what this end saw. A
// refusal of the server's told already is not told again.
void multi_TellCutOff(uint32_t result);
// A poll result that ends the link (closed, timed out, overflowed, a fatal
// error): a chat line and a warning in the log, then the cut-off told.
// False for any other result (nothing told).
bool multi_TellLinkBroken(uint32_t result);

// The cars out of the race (a bit a grid place), from their flags.
uint32_t multi_CarsOut();
// The players whose cars went out of the race since `before` (a mask from
// multi_CarsOut) told in the race's messages: "NAME left the race."; the
// player's own car is not.
void multi_TellCarsGone(uint32_t before);
