// The client end of the game's protocol: one connection to a game server.
// It connects with a version word and a password, keeps the link alive with
// pings (on the machine's clock, whatever a fixed frame time does to the
// game's: the server drops a player silent for 10 s of real time), measures
// the round trip, sends and receives game messages through
// its reliable channel, notices a silent server, closes in order and keeps
// traffic figures for the network display. The game has one; all of its
// state is in the record, so tests and the bench can run many. A LAN browse
// sends a status query to an address (a broadcast address reaches every
// server of the local network) and hands each answer to a callback.
#pragma once
#include "network/aprot.h"
#include "network/channel.h"
#include "network/link.h"
#include "network/socket.h"
#include "network/traffic.h"

#include <cstdint>

constexpr double CLIENT_TIME_OUT = 40.0;     // s, after the accept
constexpr double CLIENT_PING_INTERVAL = 2.0; // s
enum : uint32_t {
    CLIENT_CONNECT_ATTEMPTS = 4,
};

struct AprotClient {
    bool initialised;
    SocketRecord socket;
    // The server: every send goes here, and only datagrams from it count.
    SocketAddress server;
    uint32_t version; // protocol version word
    bool connected;
    uint8_t ownSlot;
    uint32_t windowSize;
    double timeOut;       // s; 0 = never
    double lastKeepAlive; // s, last ping sent
    double roundTrip;     // s
    double lastReceive;   // s, last sign of life from the server
    uint8_t receive[APROT_RECEIVE_BUFFER_SIZE];
    Channel channel;
    TrafficHistory sent;
    TrafficHistory received;
    // A connect under way.
    uint32_t attempts;      // requests sent
    double attemptTimeOut;  // s each request waits for an answer
    double attemptDeadline; // s
    char password[APROT_PASSWORD_SIZE];
    // Its clock; when not set, the machine's (platform::clock_GetSource, a
    // test's source when it set one) from clockOrigin, never the game's frame
    // clock, which a fixed frame time slows and a long load stands still.
    AprotClockFn clock;
    uint64_t clockOrigin; // ns of the machine's clock at the init
    // The address it sends from (set before connecting); empty: any.
    char localAddress[SOCKET_TEXT_SIZE];
    // s the server said to wait before trying again, with its last
    // APROT_HELD_OFF refusal.
    uint32_t retryAfter;
    // The reason the server's disconnect gave, as it sent it (0: none came
    // since the connect); the poll returns the close it reads as
    // (APROT_TIMED_OUT, the server heard nothing from this client for longer
    // than its time-out, reads as APROT_CLOSED).
    uint32_t goodbye;
};

// Readies a zeroed record (its clock may be set before): APROT_OK,
// APROT_BAD_ARGUMENT for a window size outside 1 to CHANNEL_MAX_WINDOW, or
// APROT_SOCKETS_FAILED.
uint32_t client_Init(AprotClient* client, uint32_t gameVersion, uint32_t windowSize);
// Connects to "host" or "host:port" (default port 16600), waiting up to a
// quarter of the time-out for each of four requests: APROT_OK, a refusal's
// reason, APROT_NO_ANSWER, or a failure code.
uint32_t client_Connect(AprotClient* client, const char* address, const char* password, double timeOut);
// The same in steps, for callers that must go on with other work: start
// sends the first request (APROT_OK when it went), each step takes what has
// arrived and gives APROT_NOTHING while the connect is still under way.
uint32_t client_ConnectStart(AprotClient* client, const char* address, const char* password, double timeOut);
uint32_t client_ConnectStep(AprotClient* client);
// Queues a message (flags: CHANNEL_RELIABLE); the flush sends it.
uint32_t client_Send(AprotClient* client, const void* data, uint32_t length, uint32_t flags);
uint32_t client_Flush(AprotClient* client);
// Keeps the link alive and takes datagrams until a message is complete
// (APROT_OK with *message, *length and, when asked, *flags CHANNEL_RELIABLE
// or 0), the connection ended (its reason, or APROT_TIMED_OUT) or nothing is
// left to read (APROT_NOTHING). Waits up to wait seconds for a first
// datagram. The message stays valid until the next poll.
uint32_t client_Poll(AprotClient* client, const uint8_t** message, uint32_t* length, double wait,
                     uint32_t* flags = nullptr);
uint32_t client_SetTimeOut(AprotClient* client, double seconds);
// The ping of a poll when one is due, without reading: for a caller that
// leaves the messages where they are for a while (a screen, a race load).
// APROT_OK, APROT_NOT_CONNECTED, or a send failure.
uint32_t client_KeepAlive(AprotClient* client);
// Says goodbye with the reason (four times) when connected; the socket stays.
uint32_t client_Close(AprotClient* client, uint32_t reason);
uint32_t client_ServerAddress(const AprotClient* client, char out[SOCKET_TEXT_SIZE], uint16_t* port);
uint32_t client_Statistics(const AprotClient* client, AprotStatistics* out);
// Flushes, says goodbye, and releases everything.
uint32_t client_Disconnect(AprotClient* client);

// An answer to a browse: the server as "a.b.c.d:port", the answer text
// (terminated), its length, the seconds since the query went out. 0 stops.
using BrowseFn = uint32_t (*)(const char* server, const char* answer, uint32_t length, double seconds, void* user);
// Sends "\status\" to "host" or "host:port" (default 16600) and hands every
// answer that comes within the time-out to the callback. APROT_OK when one
// came, APROT_NO_ANSWER when none came or something other than an answer
// did, or a failure code.
uint32_t client_Browse(const char* address, BrowseFn callback, double timeOut, void* user);
