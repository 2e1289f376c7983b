/*
 * Checks what comes from outside, such as typed addresses and echoed clocks, and carries messages
 * from callers through a channel to a socket. Queuing and sending are separate steps, and nothing
 * here keeps state. Sends go to the peer in the socket record, so the caller sets it first.
 */
#include "network/link.h"

#include <cmath>
#include <cstring>

bool link_ParseAddress(const char* text, uint16_t defaultPort, char host[LINK_HOST_SIZE], uint16_t* port)
{
    if (!text || !host || !port)
        return false;
    size_t length = strnlen(text, LINK_HOST_SIZE);
    if (length == 0 || length >= LINK_HOST_SIZE)
        return false;
    const char* colon = std::strchr(text, ':');
    size_t hostLength = colon ? size_t(colon - text) : length;
    if (hostLength == 0)
        return false;
    uint32_t value = defaultPort;
    if (colon) {
        const char* p = colon + 1;
        value = 0;
        if (!*p)
            return false;
        for (; *p; ++p) {
            if (*p < '0' || *p > '9')
                return false;
            value = value * 10 + uint32_t(*p - '0');
            // Tested after each digit, so a long number cannot wrap round: the value before a
            // digit is at most 65535, and 655359 after it still fits.
            if (value > 65535)
                return false;
        }
        if (value == 0)
            return false;
    }
    // The outputs are written only once the whole text has passed.
    std::memcpy(host, text, hostLength);
    host[hostLength] = '\0';
    *port = uint16_t(value);
    return true;
}

bool link_SendTransport(SocketRecord* socket, const AprotTransport& message, uint32_t count)
{
    uint8_t datagram[APROT_DATAGRAM_SIZE];
    uint32_t length = aprot_WriteTransport(&message, datagram, sizeof datagram);
    if (!length)
        return false;
    // Every copy goes out even after one failed.
    bool ok = true;
    for (uint32_t i = 0; i < count; ++i)
        if (!socket_Send(socket, datagram, length))
            ok = false;
    return ok;
}

bool link_RoundTrip(float echoed, double pingSent, double now, double* trip)
{
    // Both limits are rounded to float like the echo; against the unrounded times, a true echo
    // could fall just outside.
    if (!trip || !std::isfinite(echoed) || echoed < float(pingSent) || echoed > float(now))
        return false;
    // An echo rounded up past now gives a slightly negative trip, which counts as 0.
    double seconds = now - double(echoed);
    *trip = seconds > 0 ? seconds : 0;
    return true;
}

bool link_SameAddress(const SocketAddress& a, const SocketAddress& b)
{
    return a.address == b.address && a.port == b.port;
}

uint32_t link_Queue(Channel* channel, const void* data, uint32_t length, uint32_t flags)
{
    if (!data)
        return APROT_BAD_ARGUMENT;
    if (length == 0)
        return APROT_EMPTY_MESSAGE;
    return channel_Queue(channel, data, length, flags) ? APROT_OK : APROT_SEND_FAILED;
}

uint32_t link_SendDue(SocketRecord* socket, Channel* channel, TrafficHistory* sent, double now, uint64_t* count)
{
    const uint8_t* datagram = nullptr;
    uint32_t length = 0;
    uint32_t result = APROT_OK;
    // A closed channel has a window of 0, so nothing is sent.
    for (uint32_t n = 0; n < channel->windowSize && channel_NextDatagram(channel, now, &datagram, &length); ++n) {
        if (!socket_Send(socket, datagram, length))
            result = APROT_SEND_FAILED;
        // The control word follows the sender byte, low byte first: 0x34, 0x12 reads as 0x1234. It
        // is read before the next call makes the pointer invalid.
        traffic_Record(sent, uint16_t(datagram[1] | datagram[2] << 8), length, now);
        if (count)
            ++*count;
    }
    return result;
}
