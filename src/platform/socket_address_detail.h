// What the TCP and UDP services share: an IPv4 address in the system's form
// and the monotonic clock their waits count against.
#pragma once
#include <cstdint>
#include <ctime>
#include <netinet/in.h>

namespace platform::socket_detail {

inline sockaddr_in makeAddress(uint32_t address, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    return a;
}

inline int64_t nowUs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

} // namespace platform::socket_detail
