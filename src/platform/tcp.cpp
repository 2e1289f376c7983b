/*
 * Runs IPv4 connections on plain descriptors. A connect starts non-blocking so that its wait can
 * be limited: tcp_Connect waits for it, while tcp_ConnectStart leaves the caller to ask
 * tcp_ConnectPoll, and on success both paths turn the descriptor back to blocking in
 * finishConnect. Timed waits go through waitFor, which holds them to a deadline. Nothing is
 * remembered between calls, so the caller owns a returned handle until tcp_Close.
 */
#include "platform/tcp.h"
#include "platform/socket_address_detail.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

using socket_detail::makeAddress;
using socket_detail::nowUs;

// Waits for events on one descriptor until the deadline, through signals.
// 1 ready, 0 time out, -1 error.
int waitFor(int handle, short events, uint64_t timeoutUs, short* revents)
{
    // The cap keeps the cast and the sum within int64_t even for a timeout as large as UINT64_MAX.
    int64_t deadline = nowUs() + int64_t(timeoutUs > 0x7FFFFFFFFFFFull ? 0x7FFFFFFFFFFFull : timeoutUs);
    for (;;) {
        // Worked out anew on each round, so signals cannot stretch the wait. 1500000 us left
        // become 1 s and 500000000 ns.
        int64_t left = deadline - nowUs();
        if (left < 0)
            left = 0;
        timespec wait{time_t(left / 1000000), long(left % 1000000) * 1000};
        pollfd p{handle, events, 0};
        int n = ppoll(&p, 1, &wait, nullptr);
        if (n > 0) {
            *revents = p.revents;
            return 1;
        }
        if (n == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

// One end of a connection, through getsockname or getpeername.
bool socketAddress(int handle, int (*query)(int, sockaddr*, socklen_t*), uint32_t& address, uint16_t& port)
{
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (handle < 0 || query(handle, reinterpret_cast<sockaddr*>(&a), &length) != 0 || a.sin_family != AF_INET)
        return false;
    address = ntohl(a.sin_addr.s_addr);
    port = ntohs(a.sin_port);
    return true;
}

} // namespace

bool tcp_Resolve(const char* name, std::vector<uint32_t>& addresses)
{
    addresses.clear();
    if (!name || !*name)
        return false;
    // Without a socket type the resolver would list an address once per type. Duplicates that
    // remain are dropped below, and the resolver's order is kept.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0)
        return false;
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in))
            continue;
        sockaddr_in in;
        std::memcpy(&in, a->ai_addr, sizeof in);
        uint32_t address = ntohl(in.sin_addr.s_addr);
        bool seen = false;
        for (uint32_t known : addresses)
            seen = seen || known == address;
        if (!seen)
            addresses.push_back(address);
    }
    freeaddrinfo(found);
    return !addresses.empty();
}

bool tcp_NameOf(uint32_t address, std::string& name)
{
    sockaddr_in a = makeAddress(address, 0);
    char host[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<sockaddr*>(&a), sizeof a, host, sizeof host, nullptr, 0, 0) != 0)
        return false;
    name = host;
    return true;
}

std::string tcp_DottedText(uint32_t address)
{
    in_addr a{htonl(address)};
    char text[INET_ADDRSTRLEN];
    return inet_ntop(AF_INET, &a, text, sizeof text) ? std::string(text) : std::string();
}

bool tcp_LocalHostName(std::string& name)
{
    char host[256];
    if (gethostname(host, sizeof host) != 0)
        return false;
    // A name cut to fit may come without its terminator.
    host[sizeof host - 1] = '\0';
    name = host;
    return true;
}

namespace {

// Waits up to timeoutUs for a connect under way: 1 when it is made (reads and
// writes block from then on; waits use tcp_WaitReadable), 0 while it goes on,
// -1 when it failed.
int finishConnect(int handle, uint64_t timeoutUs)
{
    short revents = 0;
    const int ready = waitFor(handle, POLLOUT, timeoutUs, &revents);
    if (ready == 0)
        return 0;
    // Writable only means that the connect is over; SO_ERROR tells whether it was made or, say,
    // refused.
    int error = 0;
    socklen_t length = sizeof error;
    if (ready != 1 || getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return -1;
    const int flags = fcntl(handle, F_GETFL);
    if (flags < 0 || fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return -1;
    return 1;
}

} // namespace

int tcp_Connect(uint32_t address, uint16_t port, uint32_t timeoutMs)
{
    const int handle = tcp_ConnectStart(address, port);
    if (handle < 0)
        return TCP_NO_HANDLE;
    // Widened before multiplying, as 5000000 ms in microseconds would overflow 32 bits. A timeout
    // closes the handle just as a failure does.
    if (finishConnect(handle, uint64_t(timeoutMs) * 1000) != 1) {
        close(handle);
        return TCP_NO_HANDLE;
    }
    return handle;
}

int tcp_ConnectStart(uint32_t address, uint16_t port)
{
    int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (handle < 0)
        return TCP_NO_HANDLE;
    sockaddr_in remote = makeAddress(address, port);
    // EINPROGRESS is the usual answer of a non-blocking connect. One made at once passes too, and
    // finishConnect then finds it writable.
    if (connect(handle, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0 && errno != EINPROGRESS) {
        close(handle);
        return TCP_NO_HANDLE;
    }
    return handle;
}

int tcp_ConnectPoll(int handle) { return handle < 0 ? -1 : finishConnect(handle, 0); }

int tcp_WaitReadable(int handle, uint64_t timeoutUs)
{
    // ppoll skips negative descriptors, so without this the call would sit out the whole timeout
    // and report 0.
    if (handle < 0)
        return -1;
    short revents = 0;
    int result = waitFor(handle, POLLIN, timeoutUs, &revents);
    // ppoll counts a descriptor that is not open as ready, so it has to be told apart here.
    if (result == 1 && (revents & POLLNVAL))
        return -1;
    // POLLHUP and POLLERR come with a read that tells what happened.
    return result;
}

long tcp_Receive(int handle, void* buffer, size_t count)
{
    if (handle < 0)
        return -1;
    for (;;) {
        ssize_t n = recv(handle, buffer, count, 0);
        if (n >= 0 || errno != EINTR)
            return long(n);
    }
}

long tcp_Send(int handle, const void* data, size_t count)
{
    if (handle < 0)
        return -1;
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t sent = 0;
    while (sent < count) {
        // No SIGPIPE when the peer has gone: the error is the answer.
        ssize_t n = send(handle, bytes + sent, count - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Bytes already sent outrank the error: if 4096 of 10000 went out, the result is 4096,
            // so callers must compare it with `count`.
            return sent ? long(sent) : -1;
        }
        sent += size_t(n);
    }
    return long(sent);
}

// Not retried after a signal: on Linux the descriptor is released even then, and a second close
// could hit a number already in use again.
bool tcp_Close(int handle) { return handle >= 0 && close(handle) == 0; }

bool tcp_LocalAddress(int handle, uint32_t& address, uint16_t& port)
{
    return socketAddress(handle, &getsockname, address, port);
}

bool tcp_PeerAddress(int handle, uint32_t& address, uint16_t& port)
{
    return socketAddress(handle, &getpeername, address, port);
}

uint32_t tcp_SetBufferSize(int handle, bool send, uint32_t size)
{
    int value = size > 0x7FFFFFFFu ? 0x7FFFFFFF : int(size);
    if (handle < 0 || setsockopt(handle, SOL_SOCKET, send ? SO_SNDBUF : SO_RCVBUF, &value, sizeof value) != 0)
        return 0;
    // Read back because the system may cap the size or, on Linux, double it.
    return tcp_GetBufferSize(handle, send);
}

uint32_t tcp_GetBufferSize(int handle, bool send)
{
    int value = 0;
    socklen_t length = sizeof value;
    if (handle < 0 || getsockopt(handle, SOL_SOCKET, send ? SO_SNDBUF : SO_RCVBUF, &value, &length) != 0 || value < 0)
        return 0;
    return uint32_t(value);
}

} // namespace platform
