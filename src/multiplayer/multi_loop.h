// Network mode: the game as a client of one game server. It connects at
// start-up, then runs races that the server sets up: between races it
// waits for the server's word (and shows the multiplayer screen when there
// is one), each race it sends its car state at the chosen rate, reads the
// other cars' states, the race status and chat, and plays the other cars
// back a little behind. The race loop reaches the hooks below through
// RaceNetworkHooks; the in-race chat and network panel through HudHooks.
//
// Every wait is a loop of frames: each polls the network for at most one
// frame, reads the input once and begins a frame of the clock, and ends on
// the quit bit, the window's close or a deadline on that frame clock.
#pragma once
#include "network/aprot.h"
#include "shell_media/activity_sequence.h"

#include <cstdint>

enum : uint32_t {
    MULTI_ADDRESS_SIZE = 256,
    MULTI_PASSWORD_SIZE = 16,
    MULTI_DEFERRED = 16,
    MULTI_DEFERRED_SIZE = 464,
    MULTI_MESSAGES_PER_FRAME = 256,
    MULTI_GIVE_UP_MS = 20000,
    MULTI_GAME_VERSION = 200,
    MULTI_WINDOW = 32,
    MULTI_FRAME_MS = 10, // a wait loop's frame
};

constexpr double MULTI_CONNECT_TIME_OUT = 10.0; // s
// s: the server pings every two seconds, so this long without a word from
// it between races means it is gone.
constexpr double MULTI_BETWEEN_TIME_OUT = 10.0;
// In the race the server's status comes twice a second: five seconds
// without a word is a lost connection, not a slow one.
constexpr double MULTI_RACE_TIME_OUT = 5.0; // s
// The file a game the lobby started ("-lobby") writes why the game server
// refused its join to, for the lobby to show: the lobby sets it.
inline constexpr char MULTI_LOBBY_NOTE_VARIABLE[] = "VRAX2_LOBBY_NOTE";

// Reads "-address HOST:PORT" (sets network mode), "-password WORD",
// "-passwordfile FILE" (its first line), "-gamemasterid N" and "-lobby" (the
// lobby started the game and waits for it to end) from the
// arguments (with or without the program name first), ignoring case; a value too long for its
// field is ignored. Resets the options first. 1, or 0 when a password file
// cannot be read.
uint32_t multi_ParseCommandLine(int argCount, const char* const* argVector);
// The server address given, empty when none.
const char* multi_Address();
// Whether the network game ended on a lost link (silence or a broken
// connection) in a game the lobby did not start: its main menu opens then.
bool multi_MenuAfterLostLink();
// Connects (network mode only): 1 when connected and joined, else 0 with the
// reason told to the player as a refused join is (stderr, the log, a message
// and the lobby's note); a game the lobby started then has its quit bit set,
// so that it ends and the lobby comes back.
uint32_t multi_Init();
// At shut-down: the player name into the race set-up, and a goodbye.
void multi_Exit();
// Starts the lobby program (beside the executable), detached, told by
// "-game" that the game comes back when the lobby ends: 1, or 0 with
// "Failed to start multiplayer lobby interface: " and the program reported.
uint32_t multi_StartLobby(const char* program);
// Between races: 1 when a race is set up to be driven, 0 when network mode
// ends. A sequence (shell_media/activity_sequence.h): its wait an activity
// on the loop's stack.
ActivityTask<uint32_t> multi_Process();
// After a race: the race settings the between-races loop saved come back. 1.
uint32_t multi_Tick();

// The race loop's hooks.
void multi_ResetAndNotify();
uint32_t multi_WaitForServerStart();
ActivityTask<uint32_t> multi_WaitForRaceSetup();
uint32_t multi_WaitForRaceEnd();
void multi_SendCarState();
void multi_SendReady();

// 1 when the text was a chat command ("/predict", "/rate"), which has then
// run and told its result as a chat line.
uint32_t multi_ChatCommand(const char* text);
// The client's traffic figures (bytes sent and received in the last second,
// ping, lost, out-of-order and duplicate packets of the last 100), the rate,
// the prediction setting and the playback misses since the last call.
void multi_GetStats(uint32_t counts[6], uint32_t* rate, uint32_t* predict, uint32_t* misses);

// The multiplayer screen with a page word, a sequence whose activities the
// wait between races awaits: 1 go on, 0 end network mode. Unset: no screen
// is shown.
using MultiScreenFn = ActivityTask<uint32_t> (*)(uint32_t pageWord);
void multi_SetScreenHook(MultiScreenFn screen);
// Once a frame of the screen: what waits to be sent goes out (the frame
// function keeps the link alive); its messages wait for the loop.
void multi_ScreenFrame();
// The link kept alive from every frame of the program, whatever it shows (a
// screen that leaves the messages for later, a race load's loading frames,
// made inside one call that cannot return to the loop): a ping when one is
// due by the machine's clock. Nothing without a connection.
void multi_KeepAlive();

// The in-race receive: messages until none is left (at most 256). playback:
// from the replay instead of the network; recording: each message (and the
// frame's end) written to the replay. False when the link broke.
bool multi_ReceiveInRace(bool playback, bool recording);
// Dispatches one in-race message; false for an error message.
bool multi_DispatchInRace(const uint8_t* message, uint32_t length, bool playback);
// Dispatches one between-races message: 2 a race is set up, 1 go on, 0 end,
// MULTI_DISPATCH_SCREEN the server asks for the screen (pages to show and a
// screen hook set): multi_ShowScreenTask shows it and answers the server.
enum : uint32_t { MULTI_DISPATCH_SCREEN = 3 };
uint32_t multi_DispatchBetween(const uint8_t* message, uint32_t length);
// The screen the server asked for, then the join that answers it: 1 go on,
// 0 end network mode.
ActivityTask<uint32_t> multi_ShowScreenTask();
// The deferred messages in order, then freed.
void multi_RunDeferred();
// Between tests: every setting and the loop's state back to the start.
void multi_Reset();
