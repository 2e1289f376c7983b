// The server end of the game's protocol: one UDP port, up to 127 client slots
// each with its own reliable channel, admission with version and password
// checks and a ban list, pings and time-outs per client, and on the same port
// the master-server heartbeat and status answers. The game itself only
// connects as a client; this serves game-server programs, tests and the bench.
// All of a server's state is in its record. Single thread per record.
#pragma once
#include "network/aprot.h"
#include "network/channel.h"
#include "server/limit.h"
#include "network/link.h"
#include "server/query.h"
#include "network/socket.h"
#include "network/traffic.h"

#include <cstdint>

enum : uint32_t {
    // Client numbers run from 1; the sender byte's seven bits tell 1 to 127
    // apart from the server's 0, so that is the most a server admits.
    SERVER_MAX_CLIENTS = APROT_MAX_SLOT,
    SERVER_BANS = 32,
    SERVER_TEXT_SIZE = 256,          // addresses: text and terminator
    SERVER_DATAGRAMS_PER_POLL = 128, // at most this many datagrams are taken in one poll
    SERVER_PER_ADDRESS = 4,          // clients one address may hold, by default
    SERVER_GOODBYES = 16,            // clients dropped lately whose goodbye is said again
    // Client states (bits).
    SERVER_PENDING = 1, // accepted, acknowledgement not yet seen
    SERVER_CONNECTED = 2,
    // Poll result: a client joined (its acknowledgement arrived).
    SERVER_JOINED = 1,
};

// s, at admission: pings go both ways every two seconds, so a link this
// quiet is gone, and the place of a player lost without a goodbye is free.
constexpr double SERVER_CLIENT_TIME_OUT = 10.0;
constexpr double SERVER_PING_INTERVAL = 2.0;        // s
constexpr double SERVER_ACCEPT_INTERVAL = 0.5;      // s between accepts to a pending client
constexpr double SERVER_ACCEPT_GIVE_UP = 5.0;       // s from a connect request to its acknowledgement
constexpr double SERVER_MALFORMED_GIVE_UP = 5.0;    // s a client may send nothing but malformed packets
// Connection replies (accepts and refusals) per source address: a bucket of
// 10 (or twice the per-address limit when that is more), refilled by 1 a
// second. No overall bucket: a reply is never longer than its request, and a
// shared one would let any flood lock players out.
constexpr double SERVER_REPLY_BURST = 10.0;
constexpr double SERVER_REPLY_RATE = 1.0; // replies/s
constexpr double SERVER_HEARTBEAT_INTERVAL = 300.0; // s
// s an unreliable message may wait in its client's packet for more to
// share it (ServerSettings::gather): a game server passes each car's state
// on to every other player as it comes, and one datagram a state and player
// costs the kernel far more than the messages do. A game takes its messages
// once a frame (10 ms): the wait adds at most a frame to a state's way.
constexpr double SERVER_GATHER = 0.01;
// A client dropped while its game was held up (stopped, its machine asleep)
// finds its receive queue full of what came meanwhile, and the goodbye lost
// behind it: whatever it sends from its old address and port within
// SERVER_GOODBYE_KEEP s of the drop is answered with the goodbye again, at
// most once every SERVER_GOODBYE_AGAIN s, never longer than what it sent.
constexpr double SERVER_GOODBYE_KEEP = 120.0;
constexpr double SERVER_GOODBYE_AGAIN = 1.0;
// An address whose clients are dropped for not taking part waits before it
// is answered again: SERVER_HOLD_FIRST s the first time, twice as long each
// time after, at most SERVER_HOLD_MOST (an honest player behind the same
// router waits no longer than that, and its refusal says how long: the
// reason word carries the seconds in its upper half); forgotten after
// SERVER_HOLD_FORGET s without another.
constexpr double SERVER_HOLD_FIRST = 5.0;
constexpr double SERVER_HOLD_MOST = 30.0;
constexpr double SERVER_HOLD_FORGET = 1800.0;

struct ServerSettings {
    uint32_t maxClients;                 // 1 to SERVER_MAX_CLIENTS
    uint32_t perAddress;                 // clients one IPv4 address may hold (players behind one NAT share one)
    uint32_t windowSize;                 // N slots each way per client, 1 to CHANNEL_MAX_WINDOW
    char localAddress[SERVER_TEXT_SIZE]; // to bind; empty: any
    uint32_t port;                       // 1 to 65535
    char password[APROT_PASSWORD_SIZE];  // empty: none
    char master[SERVER_TEXT_SIZE];       // "host" or "host:port"; empty: no master server
    char queryKey[QUERY_KEY_SIZE];       // empty: QUERY_DEFAULT_KEY
    QueryCallbacks callbacks;
    // s a flush may hold a client's unreliable messages back, so that those
    // queued meanwhile go in one packet; reliable ones, and whatever they
    // queue behind, go at once. 0: every flush sends all (the default).
    double gather;
};

struct ServerClient {
    uint32_t state;        // SERVER_PENDING, SERVER_CONNECTED; 0 free
    double timeOut;        // s; 0 = never
    double admitted;       // s, the connect request
    double lastAcceptSent; // s
    double lastReceive;    // s
    double lastPingSent;   // s
    double roundTrip;      // s
    SocketAddress address;
    Channel channel;
    TrafficHistory sent;
    TrafficHistory received;
    // Until it acknowledges, the sender address may be someone else's: the
    // server sends it no more bytes than it received from it.
    uint32_t bytesIn;
    uint32_t bytesOut;
    // Unreliable messages wait in its channel since gatherFrom (s) for a
    // flush to send them.
    bool gathering;
    double gatherFrom;
    ReportThrottle malformed; // reports of its malformed packets
    bool malformedRun;        // its packets since malformedSince were all malformed
    double malformedSince;    // s
};

struct ServerHold {
    uint32_t address; // IPv4, host byte order; 0 free
    uint32_t strikes;
    double until; // s
    double last;  // s, the last strike
};

struct ServerGoodbye {
    SocketAddress address; // the dropped client's
    uint32_t reason;       // its disconnect's; 0 free
    double dropped;        // s
    double lastSent;       // s
};

struct ServerBan {
    char address[SERVER_TEXT_SIZE]; // dotted text; empty = free entry
    double expiry;                  // s; 0 = never
};

struct AprotServer {
    bool running;
    uint32_t version; // protocol version word
    ServerSettings settings;
    SocketRecord socket;
    uint8_t receive[APROT_RECEIVE_BUFFER_SIZE];
    bool hasMaster;
    SocketAddress master;
    double lastHeartbeat; // s
    QueryResponder query;
    RateLimit replies; // connection replies
    ServerBan bans[SERVER_BANS];
    ServerHold holds[LIMIT_SOURCES];
    ServerClient clients[SERVER_MAX_CLIENTS]; // client n in clients[n - 1]
    ServerGoodbye goodbyes[SERVER_GOODBYES];   // the oldest replaced first
    AprotClockFn clock;
    double lastArrival; // s, when the message the poll gave last arrived
    uint64_t datagramsSent; // data packets its flushes sent, since its start
};

// Settings with the defaults: 16 clients, 4 from one address, window 32,
// port 16600, no password, no master server, the default query key, no
// gathering.
ServerSettings server_DefaultSettings();

// Starts a server on the record (its clock may be set before). APROT_OK, or
// APROT_PORT_ZERO, APROT_TOO_MANY_CLIENTS, APROT_BAD_ARGUMENT (window size,
// a per-address limit of 0),
// APROT_PORT_FAILED, APROT_MASTER_FAILED; failures are reported and leave it
// stopped.
uint32_t server_Start(AprotServer* server, uint32_t gameVersion, const ServerSettings* settings);
uint32_t server_SetQueryCallbacks(AprotServer* server, const QueryCallbacks* callbacks);
// Announces a change to the master server. APROT_SEND_FAILED or APROT_OK.
uint32_t server_Heartbeat(AprotServer* server);
// Queues a message for client n (flags: CHANNEL_RELIABLE).
uint32_t server_Send(AprotServer* server, uint32_t client, const void* data, uint32_t length, uint32_t flags);
// Sends what each connected client's channel has due; unreliable messages
// alone wait up to the settings' gather since the first of them was queued
// (a poll's wait ends when they are due).
uint32_t server_Flush(AprotServer* server);
// Runs the server's timers and takes datagrams until a client's message is
// complete (APROT_OK, with *client, *message, *length and, when asked, *flags
// CHANNEL_RELIABLE or 0), a client joined (SERVER_JOINED), left or was
// dropped (its reason or APROT_TIMED_OUT, with *client; APROT_FATAL after
// nothing but malformed packets for 5 s), or nothing is left
// to read (APROT_NOTHING). Waits up to wait seconds for a first datagram,
// less when messages held back for a flush fall due sooner.
// The message stays valid until the next poll; lastArrival says when the
// datagram that completed it was taken.
uint32_t server_Poll(AprotServer* server, uint32_t* client, const uint8_t** message, uint32_t* length, double wait,
                     uint32_t* flags = nullptr);
// The server's clock, s.
double server_Now(const AprotServer* server);
// Sends client n a disconnect with the reason (four times) and frees its
// slot; a connected client's goodbye is said again when it speaks later
// (SERVER_GOODBYE_KEEP). APROT_TIMED_OUT tells a client that the server
// heard nothing from it for longer than its time-out.
uint32_t server_DropClient(AprotServer* server, uint32_t client, uint32_t reason);
uint32_t server_SetClientTimeOut(AprotServer* server, uint32_t client, double seconds);
// Counts a strike against client n's address, which is refused
// (APROT_HELD_OFF) for longer with each: the seconds it now waits, 0 for a
// bad number.
double server_HoldOff(AprotServer* server, uint32_t client);
// Refuses a dotted address for the seconds given (0: for good).
uint32_t server_Ban(AprotServer* server, const char* address, double seconds);
uint32_t server_ClientAddress(const AprotServer* server, uint32_t client, char out[SOCKET_TEXT_SIZE], uint16_t* port);
// True when client n is connected.
bool server_IsConnected(const AprotServer* server, uint32_t client);
// Seconds since anything came from connected client n, and its time-out (0:
// never); false when it is not connected.
bool server_ClientSilence(const AprotServer* server, uint32_t client, double* silent, double* timeOut);
// Client n's round trip in whole milliseconds (0 for a bad number).
uint32_t server_ClientPing(const AprotServer* server, uint32_t client);
uint32_t server_ClientStatistics(const AprotServer* server, uint32_t client, AprotStatistics* out);
// Says goodbye to every connected client, tells the master server, and frees
// everything.
void server_Stop(AprotServer* server);
