// TCP client connections over POSIX sockets, and IPv4 name resolution.
// Addresses are IPv4 numbers in host byte order, ports in host byte order.
// Handles are file descriptors (TCP_NO_HANDLE when there is none); they are
// not inherited by started programs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

constexpr int TCP_NO_HANDLE = -1;
constexpr uint32_t TCP_LOOPBACK = 0x7F000001u; // 127.0.0.1

// Every IPv4 address of a host name or dotted number; false when none.
bool tcp_Resolve(const char* name, std::vector<uint32_t>& addresses);
// The host name of an address (its dotted form when it has no name).
bool tcp_NameOf(uint32_t address, std::string& name);
std::string tcp_DottedText(uint32_t address);
// This machine's host name.
bool tcp_LocalHostName(std::string& name);

// Connects to address:port, waiting at most timeoutMs. A handle, or
// TCP_NO_HANDLE on failure.
int tcp_Connect(uint32_t address, uint16_t port, uint32_t timeoutMs);
// Starts a connect to address:port without waiting: a handle whose connect
// is under way, or TCP_NO_HANDLE when it failed at once.
int tcp_ConnectStart(uint32_t address, uint16_t port);
// How a started connect stands, without waiting: 1 connected (the handle is
// then as tcp_Connect gives it), 0 still under way, -1 failed (the handle is
// still the caller's to close).
int tcp_ConnectPoll(int handle);
// 1 when data (or the peer's close) waits, 0 when the time ran out, -1 on an
// error of the connection.
int tcp_WaitReadable(int handle, uint64_t timeoutUs);
// Bytes received; 0 when the peer closed the connection; -1 on an error.
long tcp_Receive(int handle, void* buffer, size_t count);
// Bytes sent (all of them unless the connection broke); -1 on an error.
long tcp_Send(int handle, const void* data, size_t count);
bool tcp_Close(int handle);

bool tcp_LocalAddress(int handle, uint32_t& address, uint16_t& port);
bool tcp_PeerAddress(int handle, uint32_t& address, uint16_t& port);
// The buffer size in force afterwards (the system may round it), 0 on error.
uint32_t tcp_SetBufferSize(int handle, bool send, uint32_t size);
uint32_t tcp_GetBufferSize(int handle, bool send);

} // namespace platform
