/*
 * Carries one connection from the first request to the goodbye. A connect repeats its request
 * until an accept opens the channel; after that, sends only fill the channel, a flush puts its due
 * packets on the socket, and a poll hands out finished messages before it feeds the channel
 * another datagram. Incoming datagrams pass one filter that drops strangers and restores the
 * socket's peer, and the connected flag decides whether game traffic, pings and a goodbye may go.
 * The record has to be initialised before a connect. The browse stands apart, with a socket of its
 * own and no client record.
 */
#include "network/client.h"

#include "foundation/byte_io.h"
#include "foundation/timers.h"
#include "platform/clock.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kDisconnectRepeats = 4; // nothing acknowledges a disconnect

// The server counts a player silent by real time, so the link is kept, and
// the server counted silent, by the machine's clock: the game's frame clock
// runs at the frames' pace (a fixed frame time on a loaded machine runs it
// slower than real time, an unpaced screen faster) and stands still through
// a race load.
double now(const AprotClient* client)
{
    if (client->clock)
        return client->clock();
    // The difference is taken in whole nanoseconds and only then made a double: 2,500,000,000 ns
    // past the origin gives 2.5. Read as signed, a source set behind the origin gives a small
    // negative time instead of an enormous one.
    return double(int64_t(platform::clock_GetSource()() - client->clockOrigin)) * 1e-9;
}

AprotTransport transport(const AprotClient* client, uint32_t type)
{
    AprotTransport message{};
    message.sender = aprot_SenderByte(client->ownSlot);
    message.type = uint8_t(type);
    return message;
}

// Receiving overwrites the socket's peer, so the server's address is put back before each send.
bool sendToServer(AprotClient* client, const AprotTransport& message, uint32_t count = 1)
{
    client->socket.peer = client->server;
    return link_SendTransport(&client->socket, message, count);
}

bool sendRequest(AprotClient* client)
{
    AprotTransport request = transport(client, APROT_CONNECT);
    // No slot has been given yet, so the slot's sender byte is replaced by the one reserved for
    // connecting.
    request.sender = APROT_CONNECT_SENDER;
    request.version = client->version;
    std::memcpy(request.password, client->password, APROT_PASSWORD_SIZE);
    client->attemptDeadline = now(client) + client->attemptTimeOut;
    ++client->attempts;
    return sendToServer(client, request);
}

// The next datagram from the server itself into the receive buffer: its
// length, 0 when none waits. Datagrams from anywhere else are dropped, and
// never change where the client sends.
uint32_t receiveFromServer(AprotClient* client)
{
    for (;;) {
        // Goes in as the room offered and comes back as the datagram's size, so it is set anew
        // each round.
        uint32_t length = APROT_DATAGRAM_SIZE;
        bool got = socket_ReceiveFrom(&client->socket, client->receive, &length);
        SocketAddress from = client->socket.peer;
        client->socket.peer = client->server;
        if (!got)
            return 0;
        // The length test comes before the sender byte is looked at, and lets the poll read the
        // header without another check. It also keeps 0 free to mean that nothing waits.
        if (link_SameAddress(from, client->server) && length >= APROT_HEADER_SIZE &&
            client->receive[0] == aprot_SenderByte(0))
            return length;
    }
}

// Reasons a server may give for closing; anything else reads as an ordinary
// close, so that no reason can pass for success or another result.
uint32_t leaveReason(uint32_t reason)
{
    return reason == APROT_CLOSED || reason == APROT_FATAL || reason == APROT_OVERFLOW ? reason
                                                                                       : uint32_t(APROT_CLOSED);
}

// A refusal's reason as the connect's result; anything unknown is an error.
uint32_t refusalResult(uint32_t reason)
{
    // The range test counts on the refusal codes from APROT_WRONG_VERSION to APROT_SERVER_FULL
    // being consecutive; a code added between them passes through as a result.
    return (reason >= APROT_WRONG_VERSION && reason <= APROT_SERVER_FULL) || reason == APROT_ADDRESS_FULL ||
                   reason == APROT_HELD_OFF
               ? reason
               : uint32_t(APROT_FATAL);
}

// Gives up a connection: the goodbye needs the socket, so the socket is closed last.
uint32_t fail(AprotClient* client, uint32_t result)
{
    client_Close(client, APROT_CLOSED);
    socket_Close(&client->socket);
    return result;
}

uint32_t accepted(AprotClient* client, uint8_t slot)
{
    double time = now(client);
    // The window first: an acknowledgement tells the server it can send.
    if (uint32_t result = channel_Open(&client->channel, client->windowSize, slot))
        return fail(client, result == APROT_NO_MEMORY ? result : uint32_t(APROT_FATAL));
    // Set only once the channel is open, so a failed open ends without a goodbye. The slot must be
    // in place before the acknowledgement below, which carries it in its sender byte.
    client->connected = true;
    client->goodbye = 0;
    client->ownSlot = slot;
    client->lastKeepAlive = time;
    client->lastReceive = time;
    // Each accept puts the default back, so a caller's own time-out has to be set after
    // connecting.
    client->timeOut = CLIENT_TIME_OUT;
    client->roundTrip = CHANNEL_START_ROUND_TRIP;
    traffic_Clear(&client->sent);
    traffic_Clear(&client->received);
    if (!sendToServer(client, transport(client, APROT_ACCEPT_ACK)))
        return fail(client, APROT_SEND_FAILED);
    return APROT_OK;
}

} // namespace

uint32_t client_Init(AprotClient* client, uint32_t gameVersion, uint32_t windowSize)
{
    if (!client || windowSize == 0 || windowSize > CHANNEL_MAX_WINDOW)
        return APROT_BAD_ARGUMENT;
    AprotClockFn clock = client->clock;
    // A record still in use is released before the clearing below, which would wipe its socket
    // handle and window pointers. This reads the record, which is why a new one must come zeroed.
    if (client->initialised)
        client_Disconnect(client);
    std::memset(static_cast<void*>(client), 0, sizeof *client);
    // Other calls test for a handle of -1, which zeroed bytes do not give, so the socket record
    // gets its own default values. Only the clock survives the clearing; localAddress has to be
    // set after the init.
    client->socket = SocketRecord{};
    client->clock = clock;
    client->clockOrigin = platform::clock_GetSource()();
    if (!WSAInit()) {
        socket_Stop();
        return APROT_SOCKETS_FAILED;
    }
    // Set last, since it makes client_Disconnect call socket_Stop to match the start above.
    client->initialised = true;
    client->version = aprot_VersionWord(gameVersion);
    client->windowSize = windowSize;
    return APROT_OK;
}

uint32_t client_ConnectStart(AprotClient* client, const char* address, const char* password, double timeOut)
{
    if (!client || !client->initialised)
        return APROT_BAD_ARGUMENT;
    char host[LINK_HOST_SIZE];
    uint16_t port = 0;
    // Checked before anything is closed, so a mistyped address leaves a running connection as it
    // is.
    if (!link_ParseAddress(address, APROT_DEFAULT_PORT, host, &port))
        return APROT_BAD_ARGUMENT;
    client_Close(client, APROT_CLOSED);
    if (!socket_OpenToHost(&client->socket, host, port))
        return APROT_HOST_FAILED;
    // The first open supplies the peer for the host text; the socket is then replaced by one on
    // the chosen local address, and the peer carried over.
    if (client->localAddress[0]) {
        const SocketAddress peer = client->socket.peer;
        socket_Close(&client->socket);
        if (!socket_OpenOnPort(&client->socket, client->localAddress, 0))
            return APROT_HOST_FAILED;
        client->socket.peer = peer;
    }
    client->server = client->socket.peer;
    client->ownSlot = 0;
    aprot_CopyPassword(client->password, password);
    client->attempts = 0;
    // A time-out of 8 s gives each of the four requests 2 s. With 0 or less, the next step that
    // finds no answer repeats the request at once.
    client->attemptTimeOut = timeOut > 0 ? timeOut / double(CLIENT_CONNECT_ATTEMPTS) : 0;
    if (!sendRequest(client))
        return fail(client, APROT_SEND_FAILED);
    return APROT_OK;
}

uint32_t client_ConnectStep(AprotClient* client)
{
    if (!client || !client->initialised || client->socket.handle == -1)
        return APROT_BAD_ARGUMENT;
    if (client->connected)
        return APROT_OK;
    // Stops at the first accept or refusal; whatever came behind it stays in the socket for the
    // poll.
    while (uint32_t length = receiveFromServer(client)) {
        AprotTransport message{};
        if (!aprot_ReadTransport(client->receive, length, &message))
            continue;
        if (message.type == APROT_ACCEPT)
            return accepted(client, message.slot);
        if (message.type == APROT_REFUSE) {
            // A hold-off's reason word carries its wait in the upper half.
            if ((message.reason & 0xFFFFu) == APROT_HELD_OFF) {
                // A wait of 30 s arrives as 30 << 16 with the code in the lower half. The bare
                // code is returned, so the wait never gets into the result.
                client->retryAfter = message.reason >> 16;
                return APROT_HELD_OFF;
            }
            return refusalResult(message.reason);
        }
    }
    if (now(client) < client->attemptDeadline)
        return APROT_NOTHING;
    // Looked at only after the deadline has passed, so the last request also gets its full wait.
    if (client->attempts >= CLIENT_CONNECT_ATTEMPTS)
        return APROT_NO_ANSWER;
    if (!sendRequest(client))
        return fail(client, APROT_SEND_FAILED);
    return APROT_NOTHING;
}

uint32_t client_Connect(AprotClient* client, const char* address, const char* password, double timeOut)
{
    uint32_t result = client_ConnectStart(client, address, password, timeOut);
    if (result != APROT_OK)
        return result;
    for (;;) {
        result = client_ConnectStep(client);
        if (result != APROT_NOTHING)
            return result;
        // Sleeps no longer than the current request has left; at its deadline the step repeats it
        // or gives up. The deadline may pass between the step and this line, hence the floor of 0.
        double left = client->attemptDeadline - now(client);
        SocketRecord* sockets[] = {&client->socket};
        socket_Wait(sockets, 1, left > 0 ? left : 0);
    }
}

uint32_t client_Send(AprotClient* client, const void* data, uint32_t length, uint32_t flags)
{
    if (!client || !client->connected)
        return APROT_NOT_CONNECTED;
    // APROT_SEND_FAILED from here means that the channel could not take the message; the socket is
    // not touched until the flush.
    return link_Queue(&client->channel, data, length, flags);
}

uint32_t client_Flush(AprotClient* client)
{
    if (!client || !client->connected)
        return APROT_NOT_CONNECTED;
    client->socket.peer = client->server;
    return link_SendDue(&client->socket, &client->channel, &client->sent, now(client));
}

namespace {

uint32_t pingIfDue(AprotClient* client, double time)
{
    if (client->connected && time - client->lastKeepAlive > CLIENT_PING_INTERVAL) {
        AprotTransport ping = transport(client, APROT_PING);
        ping.clock = float(time);
        // Holds the same time as the ping's clock, because link_RoundTrip checks the echo against
        // it. Set before the send, so a failed ping is not tried again until another interval has
        // passed.
        client->lastKeepAlive = time;
        if (!sendToServer(client, ping))
            return APROT_SEND_FAILED;
    }
    return APROT_OK;
}

} // namespace

uint32_t client_KeepAlive(AprotClient* client)
{
    if (!client || !client->initialised || client->socket.handle == -1)
        return APROT_NOT_CONNECTED;
    // While a connect is under way the socket is open but no ping goes, and the result is
    // APROT_OK.
    return pingIfDue(client, now(client));
}

uint32_t client_Poll(AprotClient* client, const uint8_t** message, uint32_t* length, double wait, uint32_t* flags)
{
    if (!client || !message || !length)
        return APROT_BAD_ARGUMENT;
    *message = nullptr;
    *length = 0;
    if (flags)
        *flags = 0;
    if (!client->initialised || client->socket.handle == -1)
        return APROT_NOT_CONNECTED;
    double time = now(client);
    if (pingIfDue(client, time) != APROT_OK)
        return APROT_SEND_FAILED;
    if (wait > 0) {
        SocketRecord* sockets[] = {&client->socket};
        socket_Wait(sockets, 1, wait);
        // Read again because arrivals are stamped with it: a pong answering the ping sent just
        // above would otherwise show a round trip of 0.
        time = now(client);
    }
    for (;;) {
        if (client->connected) {
            // Messages are drained before another datagram is taken, since the channel holds a
            // single unreliable packet and reads it in place. Returning after one message keeps
            // its pointer valid.
            if (channel_Read(&client->channel, message, length)) {
                if (flags)
                    *flags = client->channel.lastReadReliable ? uint32_t(CHANNEL_RELIABLE) : 0u;
                return APROT_OK;
            }
            // Copied out first: client_Close clears the channel record, and the failure with it.
            if (uint32_t failure = client->channel.failure) {
                client_Close(client, failure);
                return failure;
            }
        }
        uint32_t received = receiveFromServer(client);
        if (!received) {
            // Silent only when nothing waits unread: a program that did not
            // poll for a while (loading a race) has not lost the server.
            if (client->connected && client->timeOut != 0 && time - client->lastReceive > client->timeOut) {
                client_Close(client, APROT_CLOSED);
                return APROT_TIMED_OUT;
            }
            return APROT_NOTHING;
        }
        uint8_t* datagram = client->receive;
        ByteReader header(datagram, APROT_HEADER_SIZE);
        header.u8();
        uint16_t control = header.u16le();
        uint32_t type = control & APROT_TYPE_MASK;
        AprotTransport incoming{};
        // Data and error datagrams are not read as transport messages; any other type has to parse
        // or is dropped.
        if (type != APROT_DATA && type != APROT_ERROR && !aprot_ReadTransport(datagram, received, &incoming))
            continue;
        // After a close this empties the socket of late datagrams. It would swallow an accept too,
        // so a connect under way must be driven by client_ConnectStep, not by the poll.
        if (!client->connected)
            continue;
        switch (type) {
        case APROT_ERROR: client_Close(client, APROT_FATAL); return APROT_FATAL;
        case APROT_ACCEPT:
            // The server did not hear the acknowledgement.
            client->lastReceive = time;
            // Only the acknowledgement is repeated; opening the channel again would lose its
            // counters and queued messages.
            if (!sendToServer(client, transport(client, APROT_ACCEPT_ACK)))
                return APROT_SEND_FAILED;
            break;
        case APROT_PING: {
            client->lastReceive = time;
            AprotTransport pong = transport(client, APROT_PONG);
            // Echoed unchanged, so the server can measure the trip on its own clock.
            pong.clock = incoming.clock;
            if (!sendToServer(client, pong))
                return APROT_SEND_FAILED;
            break;
        }
        case APROT_PONG: {
            double trip = 0;
            // A pong for an earlier ping fails as well: with pings at 10 and 12.5 s, an echo of 10
            // arriving at 13 s is ignored and does not count as a sign of life.
            if (!link_RoundTrip(incoming.clock, client->lastKeepAlive, time, &trip))
                break;
            client->lastReceive = time;
            client->roundTrip = trip;
            client->channel.roundTrip = trip;
            break;
        }
        case APROT_DISCONNECT: {
            client->goodbye = incoming.reason;
            uint32_t reason = leaveReason(incoming.reason);
            // The loop had already handed out every complete message before it read this datagram,
            // so the close drops none of them.
            client_Close(client, APROT_CLOSED);
            return reason;
        }
        case APROT_DATA: {
            // Expanding changes the length, and the traffic figures count the bytes as they
            // arrived.
            uint32_t size = received;
            if (!aprot_ExpandDataPacket(datagram, &received))
                break;
            client->lastReceive = time;
            traffic_Record(&client->received, control, size, time);
            uint32_t result = channel_Take(&client->channel, datagram, received, time);
            if (result != APROT_OK) {
                client_Close(client, result);
                return result;
            }
            break;
        }
        default: break;
        }
    }
}

uint32_t client_SetTimeOut(AprotClient* client, double seconds)
{
    if (client)
        client->timeOut = seconds;
    return APROT_OK;
}

uint32_t client_Close(AprotClient* client, uint32_t reason)
{
    if (!client)
        return APROT_OK;
    // A second close finds the flag cleared and sends nothing. Messages still queued are dropped
    // with the channel, which is why client_Disconnect flushes first.
    if (client->connected) {
        AprotTransport bye = transport(client, APROT_DISCONNECT);
        bye.reason = reason;
        sendToServer(client, bye, kDisconnectRepeats);
    }
    client->connected = false;
    channel_Close(&client->channel);
    return APROT_OK;
}

uint32_t client_ServerAddress(const AprotClient* client, char out[SOCKET_TEXT_SIZE], uint16_t* port)
{
    if (!client || !client->connected)
        return APROT_NOT_CONNECTED;
    if (!out || !port)
        return APROT_BAD_ARGUMENT;
    socket_AddressText(&client->server, out, port);
    return APROT_OK;
}

uint32_t client_Statistics(const AprotClient* client, AprotStatistics* out)
{
    if (!client || !out)
        return APROT_BAD_ARGUMENT;
    // Also answers after a close: the histories stay until the next accept or init clears them.
    traffic_Statistics(&client->sent, &client->received, client->roundTrip, now(client), out);
    return APROT_OK;
}

uint32_t client_Disconnect(AprotClient* client)
{
    if (!client || !client->initialised)
        return APROT_OK;
    // Its result is ignored, as the release must go on anyway. One flush sends at most a window of
    // packets, and no acknowledgement is awaited.
    client_Flush(client);
    // A datagram handed to the socket has left this process: closing the
    // socket right after loses none of them, so there is nothing to wait for.
    client_Close(client, APROT_CLOSED);
    socket_Close(&client->socket);
    socket_Stop();
    // Makes a second call do nothing, so socket_Stop is not called twice for one init.
    client->initialised = false;
    return APROT_OK;
}

uint32_t client_Browse(const char* address, BrowseFn callback, double timeOut, void* user)
{
    char host[LINK_HOST_SIZE];
    uint16_t port = 0;
    if (!callback || !link_ParseAddress(address, APROT_DEFAULT_PORT, host, &port))
        return APROT_BAD_ARGUMENT;
    SocketRecord socket;
    if (!socket_OpenToHost(&socket, host, port))
        return APROT_HOST_FAILED;
    static const char query[] = "\\status\\";
    if (!socket_Send(&socket, query, sizeof query - 1)) {
        socket_Close(&socket);
        return APROT_SEND_FAILED;
    }
    double start = timer_ReadClock();
    uint32_t answers = 0;
    uint32_t result = APROT_NO_ANSWER;
    char buffer[APROT_RECEIVE_BUFFER_SIZE];
    for (;;) {
        double elapsed = timer_ReadClock() - start;
        // Tested before each receive, so a steady stream of answers cannot carry the browse past
        // its time-out.
        if (elapsed >= timeOut) {
            result = answers ? APROT_OK : APROT_NO_ANSWER;
            break;
        }
        uint32_t length = APROT_DATAGRAM_SIZE;
        if (!socket_ReceiveFrom(&socket, buffer, &length)) {
            SocketRecord* sockets[] = {&socket};
            socket_Wait(sockets, 1, timeOut - elapsed);
            continue;
        }
        if (length == 0 || buffer[0] != '\\') {
            result = APROT_NO_ANSWER;
            break;
        }
        // Relies on APROT_RECEIVE_BUFFER_SIZE being larger than APROT_DATAGRAM_SIZE, to leave a
        // byte for the terminator after a full datagram.
        buffer[length] = '\0';
        elapsed = timer_ReadClock() - start;
        char dotted[SOCKET_TEXT_SIZE];
        uint16_t fromPort = 0;
        socket_PeerText(&socket, dotted, &fromPort);
        // The 8 extra bytes take the colon and up to five digits of port.
        char from[SOCKET_TEXT_SIZE + 8];
        std::snprintf(from, sizeof from, "%s:%u", dotted, unsigned(fromPort));
        ++answers;
        if (!callback(from, buffer, length, elapsed, user)) {
            result = APROT_OK;
            break;
        }
    }
    socket_Close(&socket);
    return result;
}
