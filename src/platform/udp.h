// The datagram service: IPv4 UDP sockets over POSIX, one call per step so the
// caller can tell which step failed. Addresses and ports are in host byte
// order; handles are file descriptors (udp::NO_HANDLE when there is none),
// not inherited by started programs. Nothing here blocks except wait().
#pragma once
#include <cstddef>
#include <cstdint>

namespace udp {

constexpr int NO_HANDLE = -1;
constexpr uint32_t ANY_ADDRESS = 0;
constexpr uint32_t BROADCAST_ADDRESS = 0xFFFFFFFFu; // 255.255.255.255
// The most handles one wait looks at.
constexpr size_t MAX_WAIT_HANDLES = 64;

// A datagram socket, or NO_HANDLE. Blocking until setNonBlocking().
int create();
bool close(int handle);
bool setBroadcast(int handle, bool on);
// Whether sends to a broadcast address are allowed; false on a bad handle.
bool isBroadcast(int handle);
bool bind(int handle, uint32_t address, uint16_t port);
bool setNonBlocking(int handle);
// The address and port the socket is bound to.
bool localAddress(int handle, uint32_t* address, uint16_t* port);

// Bytes sent (all of them), or -1.
long sendTo(int handle, uint32_t address, uint16_t port, const void* data, size_t count);
// Bytes of the next datagram (cut at capacity), with its sender when from is
// given; -1 when none waits or on an error.
long receiveFrom(int handle, void* buffer, size_t capacity, uint32_t* fromAddress, uint16_t* fromPort);

// Waits until one of the handles has a datagram or the time passes; with no
// handles it only sleeps. Only the first MAX_WAIT_HANDLES count. The number of
// readable handles, 0 on time out, -1 on an error.
int wait(const int* handles, size_t count, uint64_t timeoutUs);

// A strict dotted quad ("a.b.c.d", each 0 to 255); the text form of an
// address is tcp_DottedText.
bool parseDotted(const char* text, uint32_t* address);

} // namespace udp
