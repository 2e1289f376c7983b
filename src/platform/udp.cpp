/*
 * Wraps the POSIX socket calls for IPv4 datagrams and keeps no state of its own: a socket's
 * settings live in the kernel, behind the descriptor the caller holds. A caller creates a handle,
 * sets it up and binds it, then waits, receives and sends through it. Negative handles are refused
 * before the system call, except in the wait. Sending, receiving and waiting start over when a
 * signal interrupts them, so EINTR does not reach the caller.
 */
#include "platform/udp.h"
#include "platform/socket_address_detail.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

using socket_detail::makeAddress;
using socket_detail::nowUs;

} // namespace

int udp_Create()
{
    int handle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return handle < 0 ? UDP_NO_HANDLE : handle;
}

bool udp_Close(int handle) { return handle >= 0 && ::close(handle) == 0; }

bool udp_SetBroadcast(int handle, bool on)
{
    int value = on ? 1 : 0;
    return handle >= 0 && setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0;
}

bool udp_IsBroadcast(int handle)
{
    int value = 0;
    socklen_t length = sizeof value;
    return handle >= 0 && getsockopt(handle, SOL_SOCKET, SO_BROADCAST, &value, &length) == 0 && value != 0;
}

bool udp_Bind(int handle, uint32_t address, uint16_t port, std::string* error)
{
    sockaddr_in local = makeAddress(address, port);
    if (handle >= 0 && ::bind(handle, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0)
        return true;
    // A negative handle never reached bind(), so errno would hold some older error; EBADF is
    // reported instead.
    if (error)
        *error = std::strerror(handle >= 0 ? errno : EBADF);
    return false;
}

bool udp_SetNonBlocking(int handle)
{
    // F_SETFL replaces the whole set of status flags, so the current ones are read first and kept.
    int flags = handle >= 0 ? fcntl(handle, F_GETFL) : -1;
    return flags >= 0 && fcntl(handle, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool udp_LocalAddress(int handle, uint32_t* address, uint16_t* port)
{
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (handle < 0 || getsockname(handle, reinterpret_cast<sockaddr*>(&a), &length) != 0 || a.sin_family != AF_INET)
        return false;
    if (address)
        *address = ntohl(a.sin_addr.s_addr);
    if (port)
        *port = ntohs(a.sin_port);
    return true;
}

long udp_SendTo(int handle, uint32_t address, uint16_t port, const void* data, size_t count)
{
    if (handle < 0)
        return -1;
    sockaddr_in to = makeAddress(address, port);
    for (;;) {
        ssize_t n = sendto(handle, data, count, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
        // An empty datagram gives 0, which is success; a count that differs from the request is a
        // failure.
        if (n >= 0)
            return size_t(n) == count ? long(n) : -1;
        if (errno != EINTR)
            return -1;
    }
}

long udp_ReceiveFrom(int handle, void* buffer, size_t capacity, uint32_t* fromAddress, uint16_t* fromPort)
{
    if (handle < 0)
        return -1;
    for (;;) {
        sockaddr_in from{};
        // Set again on each pass, because recvfrom() overwrites it with the size of the sender's
        // address.
        socklen_t length = sizeof from;
        ssize_t n = recvfrom(handle, buffer, capacity, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (fromAddress)
            *fromAddress = from.sin_family == AF_INET ? ntohl(from.sin_addr.s_addr) : 0;
        if (fromPort)
            *fromPort = from.sin_family == AF_INET ? ntohs(from.sin_port) : 0;
        // 0 means an empty datagram, not the end of a stream as with TCP.
        return long(n);
    }
}

int udp_Wait(const int* handles, size_t count, uint64_t timeoutUs)
{
    if (count > UDP_MAX_WAIT_HANDLES)
        count = UDP_MAX_WAIT_HANDLES;
    if (count && !handles)
        return -1;
    pollfd polled[UDP_MAX_WAIT_HANDLES];
    // ppoll() ignores negative descriptors, so UDP_NO_HANDLE may stand in the list.
    for (size_t i = 0; i < count; ++i)
        polled[i] = pollfd{handles[i], POLLIN, 0};
    // A signal does not cut the wait short: the rest of the time is waited.
    const int64_t limit = 0x7FFFFFFFFFFFll;
    // The cap, about 4.5 years in microseconds, keeps a huge timeout from overflowing the signed
    // sum.
    int64_t deadline = nowUs() + (timeoutUs > uint64_t(limit) ? limit : int64_t(timeoutUs));
    for (;;) {
        int64_t left = deadline - nowUs();
        if (left < 0)
            left = 0;
        // With 1500000 us left this is 1 s and 500000000 ns.
        timespec time{time_t(left / 1000000), long(left % 1000000) * 1000};
        int n = ppoll(count ? polled : nullptr, nfds_t(count), &time, nullptr);
        if (n >= 0)
            return n;
        if (errno != EINTR)
            return -1;
    }
}

bool udp_ParseDotted(const char* text, uint32_t* address)
{
    if (!text)
        return false;
    uint32_t value = 0;
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *p++ != '.')
            return false;
        uint32_t number = 0;
        int digits = 0;
        // Taking up to four digits lets "1234" be seen as too long, while number stays at 9999 at
        // most and cannot overflow.
        while (*p >= '0' && *p <= '9' && digits < 4) {
            number = number * 10 + uint32_t(*p++ - '0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || number > 255)
            return false;
        value = value << 8 | number;
    }
    if (*p)
        return false;
    if (address)
        *address = value;
    return true;
}

} // namespace platform
