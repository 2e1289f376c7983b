// The client side of the game messages: the messages it builds from the race
// set-up and what each server message changes in the race set-up and the car
// table. The layouts themselves, which the game server's director shares,
// are in message_layout.h.
#pragma once
#include "network/client.h"
#include "network/message_layout.h"
#include "physics/car.h"

#include <cstdint>

// Per car, what the race status and results keep of it (milliseconds).
struct MultiCarRace {
    uint32_t listValue;
    int32_t marker; // line-crossing marker: 0 after a crossing, else all ones
    uint32_t laps;  // completed, held to the race's laps
    uint32_t previousCross;
    uint32_t lastCross;
    uint32_t lastLap;
    uint32_t bestLap;
    uint32_t result[3];
};

// The client's game-message state.
struct MultiMessages {
    uint32_t rate = 10;          // car states per second
    uint32_t predict = 2;        // playback delay in send intervals
    uint32_t serverMaxRate = 160;
    uint32_t gameMasterId = 0;
    char playerName[MULTI_NAME_SIZE] = {};
    uint32_t ownGrid = 0;
    uint32_t viewedReported = 0;
    uint32_t pageWord = MULTI_PAGE_NONE;
    uint32_t setupWord = 0; // option bits B, bit 3
    uint8_t send[MULTI_SEND_BUFFER] = {};
    MultiCarRace cars[MULTI_CARS] = {};
};
MultiMessages& multi_Messages();

// Where the client's messages go: the client's send (flags CHANNEL_RELIABLE).
// Tests put a recorder in its place; null puts the client back.
using MultiSendFn = uint32_t (*)(const uint8_t* data, uint32_t length, uint32_t flags);
void multi_SetSendHook(MultiSendFn send);
// The client the game layer sends through (the multiplayer loop's).
AprotClient* multi_Client();

// The join message of the race set-up's choices and the settings, into out
// (the send buffer's size at least); the length.
uint32_t multi_BuildJoin(uint8_t* out);

// Senders: the send result (refusals are left to the channel and the next
// periodic send).
uint32_t multi_SendJoin();
uint32_t multi_SendStatusCode(uint32_t code);
uint32_t multi_SendText(const char* text);
// Type 10 for the first human car in use, unreliably, with race time in ms.
uint32_t multi_SendCarStateAt(uint32_t raceTime);
// Type 15 when the followed car differs from the one last reported.
uint32_t multi_SendViewedCar();

// Receivers, one per server message type: the whole message with its type
// byte. Each returns true when applied, false when ignored (too short, out of range);
// the race set-up's 0 means the set-up failed.
bool multi_ReceiveScreenPage(const uint8_t* message, uint32_t length);
bool multi_ReceiveDriverList(const uint8_t* message, uint32_t length);
bool multi_ReceiveRaceSetup(const uint8_t* message, uint32_t length);
bool multi_ReceiveResults(const uint8_t* message, uint32_t length);
// The chat text, copied bounded and terminated (an unterminated one ends at
// the message end), into out when given, and shown as a chat line.
bool multi_ReceiveChat(const uint8_t* message, uint32_t length, char out[MULTI_CHAT_SHOWN] = nullptr);
bool multi_ReceiveCarState(const uint8_t* message, uint32_t length, uint32_t localTime);
bool multi_ReceiveRaceStatus(const uint8_t* message, uint32_t length);
bool multi_ReceiveCarFlags(const uint8_t* message, uint32_t length);
