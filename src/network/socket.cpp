/*
 * Wraps the platform's UDP calls in records that hold a handle, the bound local address and the
 * peer that sends go to. Both open functions look up their host first, then let openBound create,
 * bind and configure the socket, and set the peer last. Host texts go through socket_Resolve,
 * which turns a name into dotted text before it is parsed to a number. Both receive functions
 * share one helper and differ only in whether the sender replaces the peer. A closed record keeps
 * its addresses but has no handle.
 */
#include "network/socket.h"

#include "foundation/error_reporter.h"
#include "platform/tcp.h"
#include "platform/udp.h"

#include <cstring>
#include <string>
#include <vector>

const char SOCKET_BROADCAST_HOST[] = "255.255.255.255";

namespace {

SocketAddress makeAddress(uint32_t address, uint16_t port) { return SocketAddress{SOCKET_FAMILY_INET, port, address}; }

bool isDigitsAndDots(const char* text)
{
    for (const char* p = text; *p; ++p)
        if (*p != '.' && (*p < '0' || *p > '9'))
            return false;
    // Empty text is not numeric. A true result says only which characters occur: "1..2" passes
    // too.
    return *text != '\0';
}

// The address of a dotted text or host name; reported when there is none.
bool lookUp(const char* host, uint32_t* address)
{
    char dotted[SOCKET_TEXT_SIZE];
    // Going through the dotted text gives names and numeric addresses one path, with
    // socket_Resolve reporting its own failures.
    if (!socket_Resolve(dotted, host))
        return false;
    return platform::udp_ParseDotted(dotted, address);
}

// Closes a socket that failed half way, after the report.
bool fail(SocketRecord* record, const char* message, const char* detail = log_EmptyText)
{
    LOG_ERROR(message, detail);
    // Harmless when creation itself failed, since socket_Close skips a record without a handle.
    socket_Close(record);
    return false;
}

// Makes a non-blocking socket bound to address:port, broadcast-capable on
// request. The record's handle and local address are set. A port that cannot
// be had is named with the system's reason, in the report and in *error.
bool openBound(SocketRecord* record, uint32_t address, uint16_t port, bool broadcast, std::string* error = nullptr)
{
    // A record may be opened again: its earlier socket is closed first, or the old handle would be
    // lost.
    socket_Close(record);
    record->handle = platform::udp_Create();
    if (record->handle == platform::UDP_NO_HANDLE)
        return fail(record, "Failed to create socket.");
    if (broadcast && !platform::udp_SetBroadcast(record->handle, true))
        return fail(record, "Cannot set broadcast mode.");
    std::string why;
    if (!platform::udp_Bind(record->handle, address, port, &why)) {
        // The leading space separates the detail from the logged message; the caller's copy drops
        // it with substr(1).
        const std::string detail =
            " Port " + std::to_string(port) + " of " + platform::tcp_DottedText(address) + ": " + why;
        if (error)
            *error = detail.substr(1);
        return fail(record, "Cannot bind to port.", detail.c_str());
    }
    if (!platform::udp_SetNonBlocking(record->handle))
        return fail(record, "Cannot enable non-blocking mode.");
    // Port 0 asks the system for a free port, so the address and port really bound are read back
    // for the record.
    uint32_t boundAddress = address;
    uint16_t boundPort = port;
    platform::udp_LocalAddress(record->handle, &boundAddress, &boundPort);
    record->local = makeAddress(boundAddress, boundPort);
    return true;
}

bool receive(SocketRecord* record, void* buffer, uint32_t* length, bool takeSender)
{
    if (!length)
        return false;
    // The length is both input and output: the room is saved before it is zeroed, so the failing
    // exits below leave 0 behind.
    uint32_t capacity = *length;
    *length = 0;
    if (!record || !buffer)
        return false;
    uint32_t address = 0;
    uint16_t port = 0;
    long n = platform::udp_ReceiveFrom(record->handle, buffer, capacity, &address, &port);
    // A result of 0 counts as no datagram, just like an error.
    if (n <= 0)
        return false;
    *length = uint32_t(n);
    // The peer changes only after a datagram has arrived, so an empty poll leaves the current
    // destination alone.
    if (takeSender)
        record->peer = makeAddress(address, port);
    return true;
}

} // namespace

uint32_t WSAInit() { return 1; }

void socket_Stop() {}

bool socket_OpenToHost(SocketRecord* record, const char* host, uint16_t port)
{
    if (!record || !host) {
        LOG_NULL_ARG();
        return false;
    }
    // Broadcast is asked for by this exact text only: a near miss is an
    // ordinary address, never a silent broadcast.
    bool broadcast = std::strcmp(host, SOCKET_BROADCAST_HOST) == 0;
    uint32_t address = platform::UDP_BROADCAST_ADDRESS;
    // The lookup comes before openBound, so a host that cannot be found leaves a socket already
    // open in the record untouched.
    if (!broadcast && !lookUp(host, &address))
        return false;
    if (!openBound(record, platform::UDP_ANY_ADDRESS, 0, broadcast))
        return false;
    record->peer = makeAddress(address, port);
    return true;
}

bool socket_OpenOnPort(SocketRecord* record, const char* localAddress, uint16_t port, std::string* error)
{
    if (!record) {
        LOG_NULL_ARG();
        return false;
    }
    uint32_t address = platform::UDP_ANY_ADDRESS;
    // Null or empty text skips the lookup and keeps the any-address value. As above, a failed
    // lookup does not disturb the record's present socket.
    if (localAddress && *localAddress && !lookUp(localAddress, &address)) {
        if (error)
            *error = std::string("no address for ") + localAddress;
        return false;
    }
    if (!openBound(record, address, port, false, error))
        return false;
    // Clears any peer left from an earlier use; a destination must come from socket_ReceiveFrom or
    // one of the set-peer calls before sending.
    record->peer = SocketAddress{};
    return true;
}

void socket_Close(SocketRecord* record)
{
    if (!record || record->handle == platform::UDP_NO_HANDLE)
        return;
    platform::udp_Close(record->handle);
    // Forgetting the handle makes a second close do nothing, and keeps a handle number the system
    // may reuse from being closed by mistake.
    record->handle = platform::UDP_NO_HANDLE;
}

bool socket_Resolve(char out[SOCKET_TEXT_SIZE], const char* host)
{
    if (!out || !host) {
        LOG_NULL_ARG();
        return false;
    }
    // From here on a failure leaves an empty string in out, not stale text.
    out[0] = '\0';
    size_t length = std::strlen(host);
    if (isDigitsAndDots(host)) {
        // The length is checked first because the text and its terminator must fit 16 bytes. Short
        // numeric text that does not parse falls through to the resolver below.
        if (length < SOCKET_TEXT_SIZE && platform::udp_ParseDotted(host, nullptr)) {
            std::memcpy(out, host, length + 1);
            return true;
        }
        if (length >= SOCKET_TEXT_SIZE) {
            LOG_ERROR("DNS lookup failed for: ", host);
            return false;
        }
    }
    std::vector<uint32_t> addresses;
    if (length == 0 || !platform::tcp_Resolve(host, addresses)) {
        LOG_ERROR("DNS lookup failed for: ", host);
        return false;
    }
    std::string dotted = platform::tcp_DottedText(addresses[0]);
    std::memcpy(out, dotted.c_str(), dotted.size() + 1);
    return true;
}

bool socket_SetPeerByName(SocketRecord* record, const char* host, uint16_t port)
{
    uint32_t address = 0;
    // The lookup must succeed before the peer is changed, so a bad name keeps the old destination.
    // The socket itself is not reopened.
    if (!record || !lookUp(host, &address))
        return false;
    record->peer = makeAddress(address, port);
    return true;
}

void socket_GetPeer(const SocketRecord* record, SocketAddress* address)
{
    if (record && address)
        *address = record->peer;
}

void socket_SetPeer(SocketRecord* record, const SocketAddress* address)
{
    if (record && address)
        record->peer = *address;
}

void socket_PeerText(const SocketRecord* record, char out[SOCKET_TEXT_SIZE], uint16_t* port)
{
    // With a null record neither output is written, so the caller's values stay as they were.
    if (record)
        socket_AddressText(&record->peer, out, port);
}

void socket_AddressText(const SocketAddress* address, char out[SOCKET_TEXT_SIZE], uint16_t* port)
{
    if (!address)
        return;
    // Each output is optional, so a caller can ask for the text or the port alone.
    if (out) {
        std::string dotted = platform::tcp_DottedText(address->address);
        std::memcpy(out, dotted.c_str(), dotted.size() + 1);
    }
    if (port)
        *port = address->port;
}

bool socket_Send(SocketRecord* record, const void* data, uint32_t length)
{
    // Null data is accepted only with length 0.
    if (!record || (!data && length))
        return false;
    // A partial send and an error result both differ from the length and give false.
    return platform::udp_SendTo(record->handle, record->peer.address, record->peer.port, data, length) == long(length);
}

bool socket_Receive(SocketRecord* record, void* buffer, uint32_t* length)
{
    return receive(record, buffer, length, false);
}

bool socket_ReceiveFrom(SocketRecord* record, void* buffer, uint32_t* length)
{
    return receive(record, buffer, length, true);
}

bool socket_Wait(SocketRecord* const* records, uint32_t count, double seconds)
{
    // Bounds the handle array below; records past the first 64 are ignored.
    if (count > SOCKET_MAX_WAIT)
        count = SOCKET_MAX_WAIT;
    int handles[SOCKET_MAX_WAIT];
    uint32_t used = 0;
    for (uint32_t i = 0; records && i < count; ++i)
        if (records[i] && records[i]->handle != platform::UDP_NO_HANDLE)
            handles[used++] = records[i]->handle;
    uint64_t microseconds = 0;
    // Zero, negative and NaN times all leave 0 microseconds. Otherwise 0.25 s becomes 250000, and
    // from 1e9 s the value is held at 1e15, which keeps the conversion to an integer within range.
    if (seconds > 0)
        microseconds = seconds >= 1e9 ? uint64_t(1e15) : uint64_t(seconds * 1e6);
    return platform::udp_Wait(handles, used, microseconds) > 0;
}
