// The datagram service: IPv4 UDP sockets over POSIX, one call per step so the
// caller can tell which step failed. Addresses and ports are in host byte
// order; handles are file descriptors (UDP_NO_HANDLE when there is none),
// not inherited by started programs. Nothing here blocks except udp_Wait().
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

constexpr int UDP_NO_HANDLE = -1;
constexpr uint32_t UDP_ANY_ADDRESS = 0;
constexpr uint32_t UDP_BROADCAST_ADDRESS = 0xFFFFFFFFu; // 255.255.255.255
// The most handles one wait looks at.
constexpr size_t UDP_MAX_WAIT_HANDLES = 64;

// A datagram socket, or UDP_NO_HANDLE. Blocking until udp_SetNonBlocking().
int udp_Create();
bool udp_Close(int handle);
bool udp_SetBroadcast(int handle, bool on);
// Whether sends to a broadcast address are allowed; false on a bad handle.
bool udp_IsBroadcast(int handle);
// False with the system's reason in *error (when given): "Address already
// in use".
bool udp_Bind(int handle, uint32_t address, uint16_t port, std::string* error = nullptr);
bool udp_SetNonBlocking(int handle);
// The address and port the socket is bound to.
bool udp_LocalAddress(int handle, uint32_t* address, uint16_t* port);

// Bytes sent (all of them), or -1.
long udp_SendTo(int handle, uint32_t address, uint16_t port, const void* data, size_t count);
// Bytes of the next datagram (cut at capacity), with its sender when from is
// given; -1 when none waits or on an error.
long udp_ReceiveFrom(int handle, void* buffer, size_t capacity, uint32_t* fromAddress, uint16_t* fromPort);

// Waits until one of the handles has a datagram or the time passes; with no
// handles it only sleeps. Only the first UDP_MAX_WAIT_HANDLES count. The number of
// readable handles, 0 on time out, -1 on an error.
int udp_Wait(const int* handles, size_t count, uint64_t timeoutUs);

// A strict dotted quad ("a.b.c.d", each 0 to 255); the text form of an
// address is tcp_DottedText.
bool udp_ParseDotted(const char* text, uint32_t* address);

} // namespace platform
