// Small pieces both ends of the game's protocol share: the address texts
// players type and the sending of transport messages.
#pragma once
#include "network/aprot.h"
#include "network/channel.h"
#include "network/socket.h"
#include "network/traffic.h"

#include <cstdint>

// Seconds on some clock: a server's or client's own (when it has none, the
// server's is timer_ReadClock and the client's the machine's clock).
using AprotClockFn = double (*)();

enum : uint32_t {
    LINK_HOST_SIZE = 256, // a host text and its terminator
};

// "host" or "host:port" into the host and the port (defaultPort when none).
// 0 for an empty text, one of LINK_HOST_SIZE characters or more, an empty
// host or a port that is not a number from 1 to 65535.
bool link_ParseAddress(const char* text, uint16_t defaultPort, char host[LINK_HOST_SIZE], uint16_t* port);
// Writes a transport message and sends it to the record's peer, count times.
// True when every send went.
bool link_SendTransport(SocketRecord* socket, const AprotTransport& message, uint32_t count = 1);
// Queues a message on a connection's channel: APROT_BAD_ARGUMENT without
// data, APROT_EMPTY_MESSAGE for length 0, APROT_SEND_FAILED when the channel
// cannot take it, else APROT_OK.
uint32_t link_Queue(Channel* channel, const void* data, uint32_t length, uint32_t flags);
// Sends up to a window of the channel's due datagrams to the record's peer,
// each noted in the history (and counted in *count when given). APROT_OK, or
// APROT_SEND_FAILED when one failed.
uint32_t link_SendDue(SocketRecord* socket, Channel* channel, TrafficHistory* sent, double now,
                      uint64_t* count = nullptr);
// The round trip (s) a pong tells, into *trip: true when its echoed clock is a
// finite time between the last ping's sending and now, both rounded as a
// ping carries them; else false and the pong is ignored, since otherwise a peer
// could set the round trip to anything it likes.
bool link_RoundTrip(float echoed, double pingSent, double now, double* trip);
// Whether two socket addresses are the same address and port.
bool link_SameAddress(const SocketAddress& a, const SocketAddress& b);
