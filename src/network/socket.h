// The socket layer under the packet transport: non-blocking IPv4 UDP sockets
// aimed at a host (or at every host of the network) or bound to a port, name
// resolution, and a bounded wait. Every socket is non-blocking; only
// socket_Wait blocks, and never longer than it is told. Failures are reported
// through the error reporter and give false. Main thread only.
#pragma once
#include <cstdint>
#include <string>

enum : uint32_t {
    SOCKET_FAMILY_INET = 2,
    SOCKET_TEXT_SIZE = 16, // a dotted address and its terminator
    SOCKET_MAX_WAIT = 64,  // sockets one wait looks at
};

// The host text that aims a socket at every host of the local network.
extern const char SOCKET_BROADCAST_HOST[]; // "255.255.255.255"

struct SocketAddress {
    uint16_t family;  // SOCKET_FAMILY_INET, 0 when cleared
    uint16_t port;    // host byte order
    uint32_t address; // IPv4, host byte order
};

struct SocketRecord {
    int handle = -1; // udp handle, -1 when none
    SocketAddress local{};
    // Where sends go; a receive-from sets it to the sender so that an answer
    // goes back to whoever sent last.
    SocketAddress peer{};
};

// The socket service has nothing to start: always 1.
uint32_t WSAInit();
void socket_Stop();

// A socket whose peer is host:port, bound to any local address and a free
// port. SOCKET_BROADCAST_HOST aims it at the whole network and allows
// broadcast sends; any other text is a dotted address or a host name.
bool socket_OpenToHost(SocketRecord* record, const char* host, uint16_t port);
// A socket bound to localAddress (a dotted address or host name; any address
// when null or empty) and port; the peer is cleared. False with why in
// *error (when given): "Port 27910 of 0.0.0.0: Address already in use".
bool socket_OpenOnPort(SocketRecord* record, const char* localAddress, uint16_t port, std::string* error = nullptr);
void socket_Close(SocketRecord* record);

// The dotted address of a host into out: a dotted address of 1 to 15
// characters is copied, a name is looked up (its first address); anything
// made of digits and dots but longer is refused without a lookup.
bool socket_Resolve(char out[SOCKET_TEXT_SIZE], const char* host);
bool socket_SetPeerByName(SocketRecord* record, const char* host, uint16_t port);
void socket_GetPeer(const SocketRecord* record, SocketAddress* address);
void socket_SetPeer(SocketRecord* record, const SocketAddress* address);
// The dotted address and the port (host order).
void socket_PeerText(const SocketRecord* record, char out[SOCKET_TEXT_SIZE], uint16_t* port);
void socket_AddressText(const SocketAddress* address, char out[SOCKET_TEXT_SIZE], uint16_t* port);

// True when the whole datagram went to the peer.
bool socket_Send(SocketRecord* record, const void* data, uint32_t length);
// *length is the room in buffer on entry and the datagram's length on
// return: true with a datagram, false and length 0 when none waits. Never
// waits.
bool socket_Receive(SocketRecord* record, void* buffer, uint32_t* length);
// As socket_Receive; a datagram's sender becomes the record's peer.
bool socket_ReceiveFrom(SocketRecord* record, void* buffer, uint32_t* length);

// Waits until one of the first SOCKET_MAX_WAIT sockets has a datagram or the
// seconds pass; with none it only sleeps. True when one is readable.
bool socket_Wait(SocketRecord* const* records, uint32_t count, double seconds);
