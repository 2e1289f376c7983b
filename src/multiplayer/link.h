// Small pieces both ends of the game's protocol share: the address texts
// players type and the sending of transport messages.
#pragma once
#include "multiplayer/aprot.h"
#include "multiplayer/socket.h"

#include <cstdint>

// Seconds on some clock: a server's or client's own, timer_ReadClock when
// it has none.
using AprotClockFn = double (*)();

enum : uint32_t {
    LINK_HOST_SIZE = 256, // a host text and its terminator
};

// "host" or "host:port" into the host and the port (defaultPort when none).
// 0 for an empty text, one of LINK_HOST_SIZE characters or more, an empty
// host or a port that is not a number from 1 to 65535.
uint32_t link_ParseAddress(const char* text, uint16_t defaultPort, char host[LINK_HOST_SIZE], uint16_t* port);
// Writes a transport message and sends it to the record's peer, count times.
// 1 when every send went.
uint32_t link_SendTransport(SocketRecord* socket, const AprotTransport& message, uint32_t count = 1);
// Whether two socket addresses are the same address and port.
bool link_SameAddress(const SocketAddress& a, const SocketAddress& b);
