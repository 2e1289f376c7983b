/*
 * Runs a game server on one datagram socket: it admits clients, hands their packets to a channel
 * per client and gives the caller one message or one event per poll. The caller's loop drives
 * everything: server_Poll runs the timers, then alternates between reading the channels and taking
 * a datagram, whose first bytes send it to the query responder, to admission or to the client it
 * names. Outgoing messages are queued by server_Send and leave at server_Flush. A client record
 * goes from free (state 0) to pending to connected and back to free. The socket's peer field is
 * shared: a receive leaves the source there, and a send needs the destination put there first.
 */
#include "server/server.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/timers.h"
#include "network/link.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kDisconnectRepeats = 4; // nothing acknowledges a disconnect

// Timers and stamps here read the time through this, so a clock supplied by the host governs them
// together. server_Start carries that clock across its wipe of the record.
double now(const AprotServer* server) { return server->clock ? server->clock() : timer_ReadClock(); }

// Client numbers start at 1, so 0 never names a client: with maxClients 16, number 16 is
// clients[15] and 17 gives null. The state is not looked at, so a free slot is returned too and
// callers must check it.
ServerClient* clientOf(AprotServer* server, uint32_t client)
{
    if (!server || client < 1 || client > server->settings.maxClients)
        return nullptr;
    return &server->clients[client - 1];
}

// The cast only lets both forms share one range check, which writes nothing; the result is const
// again.
const ServerClient* clientOf(const AprotServer* server, uint32_t client)
{
    return clientOf(const_cast<AprotServer*>(server), client);
}

// Overwrites the socket's peer, so a source address still needed after a send must be copied out
// first, as server_Poll does.
bool sendTo(AprotServer* server, const SocketAddress& to, const AprotTransport& message, uint32_t count = 1)
{
    server->socket.peer = to;
    return link_SendTransport(&server->socket, message, count);
}

AprotTransport transport(uint32_t type)
{
    AprotTransport message{};
    message.sender = aprot_SenderByte(0);
    message.type = uint8_t(type);
    return message;
}

// How many of count copies of a message of this length may go to a client:
// all for a connected one; for one that has not acknowledged its accept,
// only as many as keep the bytes sent to its address within those received
// from it, so that a forged sender address never makes the server send
// someone more than was sent to it.
uint32_t affordable(const ServerClient& c, uint32_t length, uint32_t count)
{
    // A length of 0 must leave here, since the length divides below.
    if (c.state == SERVER_CONNECTED || length == 0)
        return count;
    // The counts are unsigned, so a plain difference would wrap to a huge budget once more had
    // gone out than came in.
    uint32_t left = c.bytesIn > c.bytesOut ? c.bytesIn - c.bytesOut : 0;
    // With 100 bytes received, 40 sent and a 25-byte message, 60 are left and 60 / 25 = 2, so two
    // of four wanted copies may go.
    return left / length < count ? left / length : count;
}

// Sends what the client's budget allows: 1 unless a send failed.
bool sendToClient(AprotServer* server, ServerClient& c, const AprotTransport& message, uint32_t count = 1)
{
    uint32_t length = aprot_TransportLength(message.type);
    count = affordable(c, length, count);
    // A message withheld for lack of budget is not a send failure, so callers do not report one.
    if (count == 0)
        return true;
    // Charged before the send and kept even if it fails, so the budget errs towards sending less.
    if (c.state != SERVER_CONNECTED)
        c.bytesOut += count * length;
    return sendTo(server, c.address, message, count);
}

void sendAccept(AprotServer* server, uint32_t client, double time)
{
    // The stamp below moves even when the budget withheld the accept or the send failed. runTimers
    // then tries again after SERVER_ACCEPT_INTERVAL, by which time repeated requests may have
    // raised the budget.
    ServerClient& c = server->clients[client - 1];
    AprotTransport accept = transport(APROT_ACCEPT);
    accept.slot = uint8_t(client);
    sendToClient(server, c, accept);
    c.lastAcceptSent = time;
}

// A dropped client that speaks again from its address and port hears its
// goodbye again, as long as the server remembers it.
void goodbyeAgain(AprotServer* server, const SocketAddress& from, uint32_t length, double time)
{
    // An entry with reason 0 is free. Only the first entry for the address is considered, so one
    // datagram brings at most one goodbye.
    for (ServerGoodbye& g : server->goodbyes) {
        if (!g.reason || !link_SameAddress(g.address, from))
            continue;
        if (time - g.dropped > SERVER_GOODBYE_KEEP) {
            // Past its keeping time the entry is freed when its address next speaks, and that
            // datagram gets no answer. The branch below also wants a datagram at least as long as
            // the goodbye, so the reply never outweighs what caused it.
            g = ServerGoodbye{};
        } else if (time - g.lastSent >= SERVER_GOODBYE_AGAIN && length >= aprot_TransportLength(APROT_DISCONNECT)) {
            AprotTransport bye = transport(APROT_DISCONNECT);
            bye.reason = g.reason;
            sendTo(server, g.address, bye, 1);
            g.lastSent = time;
        }
        return;
    }
}

void rememberGoodbye(AprotServer* server, const SocketAddress& address, uint32_t reason, double time)
{
    // Takes the first entry that is free or already has this address, and otherwise the one
    // dropped longest ago. The last-sent stamp starts at the drop itself, so the first repeat has
    // to wait SERVER_GOODBYE_AGAIN from there.
    ServerGoodbye* slot = &server->goodbyes[0];
    for (ServerGoodbye& g : server->goodbyes) {
        if (!g.reason || link_SameAddress(g.address, address)) {
            slot = &g;
            break;
        }
        if (g.dropped < slot->dropped)
            slot = &g;
    }
    *slot = ServerGoodbye{address, reason, time, time};
}

// The channel is closed while the record still holds it; the assignment then zeroes the state,
// which is what marks the slot free. stopSockets also calls this for slots that never opened a
// channel.
void freeClient(ServerClient& c)
{
    channel_Close(&c.channel);
    c = ServerClient{};
}

// Reasons a peer may give for leaving; anything else reads as an ordinary
// close, so that no reason can pass for success or another result.
uint32_t leaveReason(uint32_t reason)
{
    return reason == APROT_CLOSED || reason == APROT_FATAL || reason == APROT_OVERFLOW ? reason
                                                                                       : uint32_t(APROT_CLOSED);
}

// Walks the whole array rather than maxClients entries, because failStart can come here before the
// settings have been copied.
void stopSockets(AprotServer* server)
{
    for (ServerClient& c : server->clients)
        freeClient(c);
    socket_Close(&server->socket);
    socket_Stop();
    server->running = false;
}

// The one way out of a failed start: it logs, undoes whatever had been opened and leaves running
// false, so later polls and flushes return APROT_NOT_CONNECTED.
uint32_t failStart(AprotServer* server, const char* message, uint32_t result, const char* detail = log_EmptyText)
{
    LOG_ERROR(message, detail);
    stopSockets(server);
    return result;
}

bool sendHeartbeat(AprotServer* server, bool changed)
{
    // Having no master server counts as success, so callers need not tell the two cases apart.
    if (!server->hasMaster)
        return true;
    char text[128];
    uint32_t length = query_HeartbeatText(text, sizeof text, server->settings.port, changed);
    server->socket.peer = server->master;
    const bool ok = socket_Send(&server->socket, text, length);
    // Stamped after a failed send as well, so runTimers tries again after a full interval and not
    // at every poll.
    server->lastHeartbeat = now(server);
    return ok;
}

// Compares all sixteen bytes whatever they hold, ignoring case, so that the
// time taken tells nothing about how much of a guess was right.
bool samePassword(const char given[APROT_PASSWORD_SIZE], const char expected[APROT_PASSWORD_SIZE])
{
    uint32_t difference = 0;
    for (uint32_t i = 0; i < APROT_PASSWORD_SIZE; ++i) {
        uint32_t a = uint8_t(given[i]);
        uint32_t b = uint8_t(expected[i]);
        // Sets bit 5 for capital letters only, without a branch. 'Q' is 81 and 81 - 65 = 16 is
        // below 26, so 32 is added, giving 113, 'q'. For '5', 53 - 65 wraps to a huge number and
        // the byte stays as it is.
        a |= uint32_t(a - 'A' < 26u) << 5;
        b |= uint32_t(b - 'A' < 26u) << 5;
        difference |= a ^ b;
    }
    return difference == 0;
}

bool isBanned(const AprotServer* server, const SocketAddress& from)
{
    // Bans are compared as text and without the port, so a ban covers every port of an address but
    // matches only when spelled exactly as socket_AddressText writes it. Expiry is left to
    // runTimers, which clears old entries before a poll takes datagrams.
    char dotted[SOCKET_TEXT_SIZE];
    socket_AddressText(&from, dotted, nullptr);
    for (const ServerBan& ban : server->bans)
        if (ban.address[0] && std::strcmp(ban.address, dotted) == 0)
            return true;
    return false;
}

// For a hold-off the upper 16 bits of the reason carry the seconds, capped at 65535 so the shift
// loses none: 90 seconds add 0x5A0000. There is no client record here to keep a byte budget, so
// admit applies its rate limit before it refuses anyone.
void refuse(AprotServer* server, const SocketAddress& to, uint32_t reason, uint32_t seconds = 0)
{
    // A hold-off says how long it lasts, in whole seconds rounded up.
    if (reason == APROT_HELD_OFF)
        reason |= std::min(seconds, 0xFFFFu) << 16;
    AprotTransport message = transport(APROT_REFUSE);
    message.version = server->version;
    message.reason = reason;
    sendTo(server, to, message);
}

// Pending clients count too and ports are ignored, so requests not yet acknowledged also use up an
// address's share.
uint32_t clientsAt(const AprotServer* server, uint32_t address)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < server->settings.maxClients; ++i)
        n += server->clients[i].state && server->clients[i].address.address == address;
    return n;
}

// A connect request of length bytes. APROT_NOTHING when handled without news
// for the caller.
uint32_t admit(AprotServer* server, const AprotTransport& request, uint32_t length, const SocketAddress& from,
               double time)
{
    // The order of the checks decides which refusal is heard: version, password, ban, hold-off,
    // address limit, full server. A banned address with the wrong password is therefore told only
    // about the password.
    uint32_t count = server->settings.maxClients;
    for (uint32_t i = 0; i < count; ++i) {
        ServerClient& c = server->clients[i];
        // Matching on address and port keeps a repeated request from taking a second slot. It is
        // not answered here: runTimers resends the accept when due, within the budget raised
        // below.
        if (c.state && link_SameAddress(c.address, from)) {
            // A repeated request adds to what may be answered.
            if (c.state == SERVER_PENDING)
                c.bytesIn += length;
            return APROT_NOTHING;
        }
    }
    // Past its rate a request gets no answer at all, and takes no slot.
    if (!limit_Allow(&server->replies, from.address, time))
        return APROT_NOTHING;
    if (request.version != server->version) {
        refuse(server, from, APROT_WRONG_VERSION);
        return APROT_NOTHING;
    }
    char given[APROT_PASSWORD_SIZE] = {};
    // The expected password went through the same copy in server_Start, so the two arrays are
    // compared in the same form.
    aprot_CopyPassword(given, request.password);
    if (!samePassword(given, server->settings.password)) {
        refuse(server, from, APROT_WRONG_PASSWORD);
        return APROT_NOTHING;
    }
    if (isBanned(server, from)) {
        refuse(server, from, APROT_BANNED);
        return APROT_NOTHING;
    }
    // Address 0 marks a free entry. Rounding up means that 12.2 seconds left are announced as 13,
    // so a client that waits as told does not come back too early.
    for (const ServerHold& hold : server->holds)
        if (hold.address && hold.address == from.address && time < hold.until) {
            refuse(server, from, APROT_HELD_OFF, uint32_t(std::ceil(hold.until - time)));
            return APROT_NOTHING;
        }
    uint32_t slot = 0;
    // Ends on the first free slot, or on count when there is none, which is tested only after the
    // address limit.
    while (slot < count && server->clients[slot].state)
        ++slot;
    if (clientsAt(server, from.address) >= server->settings.perAddress) {
        refuse(server, from, APROT_ADDRESS_FULL);
        return APROT_NOTHING;
    }
    if (slot == count) {
        refuse(server, from, APROT_SERVER_FULL);
        return APROT_NOTHING;
    }
    ServerClient& c = server->clients[slot];
    c = ServerClient{};
    // The window first: an accept must never go out for a client that has
    // no room to be served.
    if (uint32_t result = channel_Open(&c.channel, server->settings.windowSize, 0)) {
        // The state is still 0, so the slot stays free. This error reaches server_Poll's caller,
        // unlike refusals, which are no news to it.
        c = ServerClient{};
        return result;
    }
    c.state = SERVER_PENDING;
    c.timeOut = SERVER_CLIENT_TIME_OUT;
    c.admitted = time;
    // The request's own size opens the byte budget from which the accept below is paid.
    c.bytesIn = length;
    c.lastReceive = time;
    c.lastPingSent = time;
    c.roundTrip = CHANNEL_START_ROUND_TRIP;
    c.address = from;
    sendAccept(server, slot + 1, time);
    return APROT_NOTHING;
}

// Turns a drop into a poll result: the reason is returned and the number goes to out. The slot is
// already free by then, so a reference to the client held by the caller now shows a blank record.
uint32_t dropWith(AprotServer* server, uint32_t client, uint32_t reason, uint32_t* out)
{
    server_DropClient(server, client, reason);
    if (out)
        *out = client;
    return reason;
}

// A packet from client n that could not be used: reported (the first, then
// a count at most once a minute) and, once its packets have been nothing
// but such for SERVER_MALFORMED_GIVE_UP seconds, the client is dropped.
uint32_t malformedFrom(AprotServer* server, uint32_t client, const char* what, double time, uint32_t* out)
{
    ServerClient& c = server->clients[client - 1];
    char number[16];
    std::snprintf(number, sizeof number, "%u", client);
    // Read before limit_Report gets the throttle, so that the first line names the fault and later
    // ones give a count.
    bool first = !c.malformed.reported;
    uint32_t count = 0;
    if (limit_Report(&c.malformed, time, &count)) {
        char line[160];
        if (first)
            std::snprintf(line, sizeof line, "%s (client %s)", what, number);
        else
            std::snprintf(line, sizeof line, "Malformed packets from client %s since the last report: %u", number,
                          count);
        LOG_ERROR(line);
    }
    // Starts a run at the first bad packet; fromClient ends it when a usable one comes. The length
    // of a run is judged only as another bad packet arrives, so mere silence is left to the
    // time-out.
    if (!c.malformedRun) {
        c.malformedRun = true;
        c.malformedSince = time;
        return APROT_NOTHING;
    }
    if (time - c.malformedSince < SERVER_MALFORMED_GIVE_UP)
        return APROT_NOTHING;
    LOG_ERROR("Dropped for sending nothing but malformed packets: client ", number);
    return dropWith(server, client, APROT_FATAL, out);
}

const char kUnreadable[] = "Unreadable message";

// One APROT datagram from a known client. APROT_NOTHING when there is no news.
uint32_t fromClient(AprotServer* server, uint32_t client, uint32_t length, double time, uint32_t* out)
{
    ServerClient& c = server->clients[client - 1];
    // Credited before the packet is judged, so even an unreadable one counts as bytes received,
    // and a reply below can draw on it.
    if (c.state == SERVER_PENDING)
        c.bytesIn += length;
    uint8_t* datagram = server->receive;
    if (length < APROT_HEADER_SIZE)
        return malformedFrom(server, client, kUnreadable, time, out);
    // Skips the sender byte and reads bytes 1 and 2 as the control word, low byte first: 0x03 0x01
    // reads as 0x0103. The length test above keeps this from reading bytes left by an earlier
    // datagram.
    ByteReader header(datagram, APROT_HEADER_SIZE);
    header.u8();
    uint16_t control = header.u16le();
    uint32_t type = control & APROT_TYPE_MASK;
    AprotTransport message{};
    if (type != APROT_DATA && type != APROT_ERROR && !aprot_ReadTransport(datagram, length, &message))
        return malformedFrom(server, client, kUnreadable, time, out);
    switch (type) {
    case APROT_ERROR: return dropWith(server, client, APROT_FATAL, out);
    // An acknowledgement may arrive more than once; only the one that finds the client pending
    // reports SERVER_JOINED, so the caller hears of each join once.
    case APROT_ACCEPT_ACK:
        c.malformedRun = false;
        c.lastReceive = time;
        if (c.state != SERVER_PENDING)
            return APROT_NOTHING;
        c.state = SERVER_CONNECTED;
        *out = client;
        return SERVER_JOINED;
    // The clock is returned untouched, since it is the sender's own time. A pending client gets
    // its pong only as far as its byte budget allows.
    case APROT_PING: {
        c.malformedRun = false;
        AprotTransport pong = transport(APROT_PONG);
        pong.clock = message.clock;
        sendToClient(server, c, pong);
        c.lastReceive = time;
        return APROT_NOTHING;
    }
    case APROT_PONG: {
        double trip = 0;
        // A pong that link_RoundTrip turns down changes nothing, lastReceive included, so it
        // cannot put off a time-out.
        if (!link_RoundTrip(message.clock, c.lastPingSent, time, &trip))
            return APROT_NOTHING;
        c.malformedRun = false;
        c.roundTrip = trip;
        c.channel.roundTrip = trip;
        c.lastReceive = time;
        return APROT_NOTHING;
    }
    case APROT_DISCONNECT: return dropWith(server, client, leaveReason(message.reason), out);
    case APROT_DATA: {
        // Kept because expanding changes length, while the statistics want the size as it arrived.
        uint32_t size = length;
        bool packingFault = false;
        uint32_t expanded = aprot_ExpandDataPacket(datagram, &length, &packingFault);
        if (packingFault || !expanded) {
            // This call may have dropped the client and blanked c, so news has to be returned
            // before c is used again. Without a drop, a partly expanded packet goes on to the
            // channel, but the malformed run continues.
            uint32_t result = malformedFrom(server, client, APROT_COMPRESSION_ERROR, time, out);
            // Whatever did expand is still taken, as from anyone.
            if (result != APROT_NOTHING || !expanded)
                return result;
        } else {
            c.malformedRun = false;
        }
        c.lastReceive = time;
        traffic_Record(&c.received, control, size, time);
        // A channel that cannot take the packet ends the client, with the channel's result as the
        // reason.
        uint32_t result = channel_Take(&c.channel, datagram, length, time);
        if (result != APROT_OK)
            return dropWith(server, client, result, out);
        return APROT_NOTHING;
    }
    default: return malformedFrom(server, client, kUnreadable, time, out);
    }
}

// Lives on answerQuery's stack, so the context pointer made from it is good only until
// query_Answer returns.
struct QueryTarget {
    AprotServer* server;
    SocketAddress to;
};

uint32_t sendAnswer(void* context, const char* text, uint32_t length)
{
    auto* target = static_cast<QueryTarget*>(context);
    // Set again for every packet, because the responder knows nothing of addresses and an answer
    // may take several packets.
    target->server->socket.peer = target->to;
    return socket_Send(&target->server->socket, text, length);
}

void answerQuery(AprotServer* server, uint32_t length, const SocketAddress& from, double time)
{
    if (!query_Allow(&server->query, from.address, time))
        return;
    // The responder reads up to a terminator, which a datagram does not carry. The buffer
    // therefore needs one byte more than the longest datagram server_Poll accepts.
    server->receive[length] = '\0';
    QueryTarget target{server, from};
    query_Answer(&server->query, reinterpret_cast<const char*>(server->receive), &sendAnswer, &target);
}

// Runs the timers; a result other than APROT_NOTHING ends the poll.
uint32_t runTimers(AprotServer* server, double time, uint32_t* client)
{
    // A failed heartbeat ends this round before any client timer runs. As sendHeartbeat has
    // stamped the attempt, the next poll gets past this line.
    if (server->hasMaster && time - server->lastHeartbeat > SERVER_HEARTBEAT_INTERVAL && !sendHeartbeat(server, false))
        return APROT_SEND_FAILED;
    uint32_t count = server->settings.maxClients;
    uint32_t result = APROT_NOTHING;
    for (uint32_t i = 0; i < count; ++i) {
        ServerClient& c = server->clients[i];
        if (c.state == SERVER_CONNECTED && time - c.lastPingSent > SERVER_PING_INTERVAL) {
            AprotTransport ping = transport(APROT_PING);
            // The message carries the time as a float, which is coarser than the double, so the
            // exact moment is kept in lastPingSent for link_RoundTrip to use with the echoed
            // clock.
            ping.clock = float(time);
            c.lastPingSent = time;
            // Remembered rather than returned, so that one failed send does not cost the remaining
            // clients their pings and accepts.
            if (!sendToClient(server, c, ping))
                result = APROT_SEND_FAILED;
        }
        // Only the acknowledgement moves a pending client on: whatever else
        // it sends, it is given up a while after its request.
        if (c.state == SERVER_PENDING) {
            // A pending client is dropped without news, since its caller was never told that it
            // joined.
            if (time - c.admitted > SERVER_ACCEPT_GIVE_UP)
                server_DropClient(server, i + 1, APROT_CLOSED);
            else if (time - c.lastAcceptSent > SERVER_ACCEPT_INTERVAL)
                sendAccept(server, i + 1, time);
        }
    }
    if (result != APROT_NOTHING)
        return result;
    // A poll can report one event, so the first silent client ends the round and others follow in
    // later polls. A timeOut of 0 switches the check off, and pending clients are left to the
    // limit above.
    for (uint32_t i = 0; i < count; ++i) {
        ServerClient& c = server->clients[i];
        if (c.state == SERVER_CONNECTED && c.timeOut != 0 && time - c.lastReceive > c.timeOut) {
            server_DropClient(server, i + 1, APROT_TIMED_OUT);
            *client = i + 1;
            return APROT_TIMED_OUT;
        }
    }
    // An expiry of 0 marks a ban without end.
    for (ServerBan& ban : server->bans)
        if (ban.address[0] && ban.expiry != 0 && time >= ban.expiry)
            ban = ServerBan{};
    return APROT_NOTHING;
}

// Whether client c's channel holds only unreliable messages that may wait
// for more at time.
bool mayGather(const AprotServer* server, const ServerClient& c, double time)
{
    // With a gather time of 0.05 s and a first message queued at 10.00, the client is held back
    // until 10.05, or less if its channel holds something that may not wait. A gather time of 0
    // holds nothing back.
    return c.gathering && time - c.gatherFrom < server->settings.gather && channel_OnlyGathering(&c.channel, time);
}

// Sends what every connected client has due: all of it, or what may not
// wait for more to share its packet.
uint32_t flush(AprotServer* server, bool all)
{
    if (!server || !server->running)
        return APROT_NOT_CONNECTED;
    double time = now(server);
    uint32_t result = APROT_OK;
    for (uint32_t i = 0; i < server->settings.maxClients; ++i) {
        ServerClient& c = server->clients[i];
        if (c.state != SERVER_CONNECTED || (!all && mayGather(server, c, time)))
            continue;
        // Cleared before sending, so the next unreliable message starts a new gathering time.
        c.gathering = false;
        server->socket.peer = c.address;
        // A failure is noted and the loop goes on, so the other clients still get their packets.
        if (link_SendDue(&server->socket, &c.channel, &c.sent, time, &server->datagramsSent) != APROT_OK)
            result = APROT_SEND_FAILED;
    }
    return result;
}

// s from time until the first held message falls due (a long time when none is held).
double gatheredDue(const AprotServer* server, double time)
{
    // With a gather time of 0.05, a message held since 10.00 and a time of 10.02, this gives 0.03;
    // overdue messages give 0, not a negative wait. server_Poll does not flush, it only stops
    // waiting early enough for its caller to do so.
    double due = 1e9;
    if (!(server->settings.gather > 0.0))
        return due;
    for (uint32_t i = 0; i < server->settings.maxClients; ++i) {
        const ServerClient& c = server->clients[i];
        if (c.state == SERVER_CONNECTED && c.gathering)
            due = std::min(due, std::max(c.gatherFrom + server->settings.gather - time, 0.0));
    }
    return due;
}

} // namespace

ServerSettings server_DefaultSettings()
{
    // Whatever is not set below stays zero: no master server, so no heartbeats, and no gather
    // time, so each flush sends at once.
    ServerSettings s{};
    s.maxClients = 16;
    s.perAddress = SERVER_PER_ADDRESS;
    s.windowSize = CHANNEL_CLIENT_WINDOW;
    s.port = APROT_DEFAULT_PORT;
    std::snprintf(s.queryKey, sizeof s.queryKey, "%s", QUERY_DEFAULT_KEY);
    return s;
}

// The clock and running fields are read before the wipe, so the record must be zeroed or hold an
// earlier server when this is called. The settings must not lie inside the record, or the wipe
// would clear them before they are read.
uint32_t server_Start(AprotServer* server, uint32_t gameVersion, const ServerSettings* settings)
{
    if (!server || !settings) {
        LOG_NULL_ARG();
        return APROT_BAD_ARGUMENT;
    }
    AprotClockFn clock = server->clock;
    // The old socket and channels have to be released before the memset erases what refers to
    // them.
    if (server->running)
        server_Stop(server);
    std::memset(static_cast<void*>(server), 0, sizeof *server);
    server->clock = clock;
    // Restores the record's own initial values, which need not be zero, before a failing check
    // below can lead to socket_Close.
    server->socket = SocketRecord{};
    if (settings->port == 0 || settings->port > 65535)
        return failStart(server, "Server port == 0!", APROT_PORT_ZERO);
    if (settings->maxClients > SERVER_MAX_CLIENTS)
        return failStart(server, "Too many clients!", APROT_TOO_MANY_CLIENTS);
    if (settings->windowSize == 0 || settings->windowSize > CHANNEL_MAX_WINDOW)
        return failStart(server, "Bad window size!", APROT_BAD_ARGUMENT);
    if (settings->perAddress == 0)
        return failStart(server, "Bad per-address limit!", APROT_BAD_ARGUMENT);
    server->version = aprot_VersionWord(gameVersion);
    server->settings = *settings;
    // The caller's arrays may be filled to the last byte, so the copies are terminated before
    // anything reads them as text.
    server->settings.localAddress[SERVER_TEXT_SIZE - 1] = '\0';
    server->settings.master[SERVER_TEXT_SIZE - 1] = '\0';
    server->settings.queryKey[QUERY_KEY_SIZE - 1] = '\0';
    char password[APROT_PASSWORD_SIZE];
    aprot_CopyPassword(password, settings->password);
    std::memcpy(server->settings.password, password, APROT_PASSWORD_SIZE);
    query_Init(&server->query, server->settings.queryKey);
    query_SetCallbacks(&server->query, &server->settings.callbacks);
    // A host that lets many players share an address lets them join at once.
    double burst = 2.0 * server->settings.perAddress;
    // A perAddress of 32 gives a burst of 64, two requests per player, unless SERVER_REPLY_BURST
    // is larger.
    limit_Init(&server->replies,
               LimitRates{burst > SERVER_REPLY_BURST ? burst : SERVER_REPLY_BURST, SERVER_REPLY_RATE, 0, 0});

    if (!WSAInit())
        return failStart(server, "socket_Init failed!", APROT_SOCKETS_FAILED);
    std::string why;
    if (!socket_OpenOnPort(&server->socket, server->settings.localAddress, uint16_t(settings->port), &why))
        return failStart(server, "System port creation failed!", APROT_PORT_FAILED, (" " + why).c_str());
    server->running = true;
    // The name is looked up once, and the address found is taken from the peer field before other
    // sends overwrite it. A master server that cannot be found fails the whole start, whereas a
    // failed first heartbeat does not.
    if (server->settings.master[0]) {
        char host[LINK_HOST_SIZE];
        uint16_t port = 0;
        if (!link_ParseAddress(server->settings.master, QUERY_MASTER_PORT, host, &port) ||
            !socket_SetPeerByName(&server->socket, host, port))
            return failStart(server, "Masterserver DNS lookup failed!", APROT_MASTER_FAILED);
        server->master = server->socket.peer;
        server->hasMaster = true;
        sendHeartbeat(server, true);
    }
    return APROT_OK;
}

uint32_t server_SetQueryCallbacks(AprotServer* server, const QueryCallbacks* callbacks)
{
    // All four functions must be present; user may be null, as it is only passed along.
    if (!server || !callbacks || !callbacks->basic || !callbacks->info || !callbacks->rules || !callbacks->players)
        return APROT_BAD_ARGUMENT;
    server->settings.callbacks = *callbacks;
    query_SetCallbacks(&server->query, callbacks);
    return APROT_OK;
}

// Announces a change at once and restarts the regular interval. Without a master server nothing is
// sent and the result is APROT_OK.
uint32_t server_Heartbeat(AprotServer* server)
{
    if (!server || !server->running)
        return APROT_NOT_CONNECTED;
    return sendHeartbeat(server, true) ? APROT_OK : APROT_SEND_FAILED;
}

uint32_t server_Send(AprotServer* server, uint32_t client, const void* data, uint32_t length, uint32_t flags)
{
    ServerClient* c = clientOf(server, client);
    if (!c)
        return APROT_BAD_CLIENT;
    if (c->state != SERVER_CONNECTED)
        return APROT_NOT_CONNECTED;
    const uint32_t result = link_Queue(&c->channel, data, length, flags);
    // Only the first unreliable message starts the gathering time. Later ones do not extend it, so
    // a steady stream cannot keep the first one waiting.
    if (result == APROT_OK && !(flags & CHANNEL_RELIABLE) && !c->gathering) {
        c->gathering = true;
        c->gatherFrom = now(server);
    }
    return result;
}

uint32_t server_Flush(AprotServer* server) { return flush(server, false); }

// Returns at the first thing to report: APROT_OK with a message, SERVER_JOINED, the reason a
// client was dropped, or an error. Callers repeat it until APROT_NOTHING. On a drop, client names
// a slot that is already free.
uint32_t server_Poll(AprotServer* server, uint32_t* client, const uint8_t** message, uint32_t* length, double wait,
                     uint32_t* flags)
{
    if (!server || !client || !message || !length)
        return APROT_BAD_ARGUMENT;
    if (!server->running)
        return APROT_NOT_CONNECTED;
    *client = 0;
    *message = nullptr;
    *length = 0;
    if (flags)
        *flags = 0;
    double time = now(server);
    uint32_t result = runTimers(server, time, client);
    if (result != APROT_NOTHING)
        return result;
    wait = std::min(wait, gatheredDue(server, time));
    if (wait > 0) {
        SocketRecord* sockets[] = {&server->socket};
        socket_Wait(sockets, 1, wait);
        time = now(server);
    }
    // A flood of datagrams that never yields a message must not keep the
    // game inside one poll: past the cap the rest waits for the next poll.
    for (uint32_t taken = 0;; ++taken) {
        // Channels are read before each datagram is taken, so messages already waiting go out
        // first, lowest slot first.
        for (uint32_t i = 0; i < server->settings.maxClients; ++i) {
            ServerClient& c = server->clients[i];
            if (!c.state)
                continue;
            if (channel_Read(&c.channel, message, length)) {
                *client = i + 1;
                server->lastArrival = c.channel.lastReadTime;
                if (flags)
                    *flags = c.channel.lastReadReliable ? uint32_t(CHANNEL_RELIABLE) : 0u;
                return APROT_OK;
            }
            // Looked at only when the channel has no more to read, so messages that came before
            // the failure are still delivered.
            if (c.channel.failure)
                return dropWith(server, i + 1, c.channel.failure, client);
        }
        // Set anew each round, as the receive call replaces the buffer's capacity with the
        // datagram's length.
        uint32_t received = APROT_DATAGRAM_SIZE;
        if (taken >= SERVER_DATAGRAMS_PER_POLL || !socket_ReceiveFrom(&server->socket, server->receive, &received))
            return APROT_NOTHING;
        SocketAddress from = server->socket.peer;
        // Each datagram is stamped when it is taken, not when the poll
        // began: a poll may take many, and its caller judges the messages
        // by when they came.
        time = now(server);
        // An empty datagram leaves the buffer as it was, so the first byte below would belong to
        // an earlier one.
        if (received == 0)
            continue;
        uint8_t first = server->receive[0];
        if (first == '\\') {
            answerQuery(server, received, from, time);
            continue;
        }
        if (!(first & APROT_SENDER_FLAG))
            continue;
        // A requester has no slot yet, so connects are picked out by the type bits in the control
        // word's low byte before any slot number is read.
        if (received >= APROT_HEADER_SIZE && (server->receive[1] & APROT_TYPE_MASK) == APROT_CONNECT) {
            AprotTransport request{};
            if (!aprot_ReadTransport(server->receive, received, &request))
                continue;
            result = admit(server, request, received, from, time);
            if (result != APROT_NOTHING)
                return result;
            continue;
        }
        // Anyone can write a slot number: a datagram counts for a client only
        // when it comes from that client's own address and port.
        uint32_t number = first & APROT_SLOT_MASK;
        ServerClient* c = clientOf(server, number);
        // A client dropped earlier ends up here, because its slot is free or has a new owner, and
        // may hear its goodbye again.
        if (!c || !c->state || !link_SameAddress(c->address, from)) {
            goodbyeAgain(server, from, received, time);
            continue;
        }
        result = fromClient(server, number, received, time, client);
        if (result != APROT_NOTHING)
            return result;
    }
}

double server_Now(const AprotServer* server) { return now(server); }

uint32_t server_DropClient(AprotServer* server, uint32_t client, uint32_t reason)
{
    ServerClient* c = clientOf(server, client);
    if (!c)
        return APROT_BAD_CLIENT;
    // A free slot or a stopped server has nobody to tell, yet the call still succeeds.
    if (c->state && server->running) {
        AprotTransport bye = transport(APROT_DISCONNECT);
        bye.reason = reason;
        sendToClient(server, *c, bye, kDisconnectRepeats);
        // Must come before the slot is freed, as it reads the address from there. Pending clients
        // leave no entry.
        if (c->state == SERVER_CONNECTED)
            rememberGoodbye(server, c->address, reason, now(server));
    }
    freeClient(*c);
    return APROT_OK;
}

uint32_t server_SetClientTimeOut(AprotServer* server, uint32_t client, double seconds)
{
    ServerClient* c = clientOf(server, client);
    if (!c || !c->state)
        return APROT_BAD_CLIENT;
    // Zero turns the time-out off. The value lasts as long as this client, since admit gives the
    // slot's next one the default.
    c->timeOut = seconds;
    return APROT_OK;
}

double server_HoldOff(AprotServer* server, uint32_t client)
{
    // The address comes from the client's slot, so this has to be called before the client is
    // dropped. It drops nobody itself; it only makes admit refuse new requests from that address.
    const ServerClient* c = clientOf(server, client);
    if (!c || !c->state)
        return 0.0;
    const double time = now(server);
    const uint32_t address = c->address.address;
    ServerHold* hold = nullptr;
    for (ServerHold& h : server->holds)
        if (h.address == address)
            hold = &h;
    // A free entry has address 0. Once the search below lands on one it stays there; otherwise it
    // moves to ever older strikes.
    if (!hold) {
        // A free entry, else the one struck longest ago makes room.
        for (ServerHold& h : server->holds)
            if (!hold || (hold->address && (!h.address || h.last < hold->last)))
                hold = &h;
        *hold = ServerHold{address, 0, 0.0, 0.0};
    } else if (time - hold->last > SERVER_HOLD_FORGET) {
        hold->strikes = 0;
    }
    hold->strikes += 1;
    double seconds = SERVER_HOLD_FIRST;
    // Doubles once per strike after the first: from 30 seconds with a limit of 300, strikes one to
    // five would give 30, 60, 120, 240 and 300. Stopping at the limit keeps a large strike count
    // from running the loop on.
    for (uint32_t k = 1; k < hold->strikes && seconds < SERVER_HOLD_MOST; ++k)
        seconds *= 2.0;
    if (seconds > SERVER_HOLD_MOST)
        seconds = SERVER_HOLD_MOST;
    hold->last = time;
    hold->until = time + seconds;
    return seconds;
}

// Takes effect for new requests only; clients already admitted stay until dropped. Zero or
// negative seconds make the ban permanent, and banning an address twice uses two entries.
uint32_t server_Ban(AprotServer* server, const char* address, double seconds)
{
    if (!server || !address || !*address)
        return APROT_BAD_ARGUMENT;
    for (ServerBan& ban : server->bans) {
        if (ban.address[0])
            continue;
        std::snprintf(ban.address, sizeof ban.address, "%s", address);
        ban.expiry = seconds > 0 ? now(server) + seconds : 0;
        return APROT_OK;
    }
    return APROT_BAN_LIST_FULL;
}

uint32_t server_ClientAddress(const AprotServer* server, uint32_t client, char out[SOCKET_TEXT_SIZE], uint16_t* port)
{
    const ServerClient* c = clientOf(server, client);
    if (!c)
        return APROT_BAD_CLIENT;
    if (!out || !port)
        return APROT_BAD_ARGUMENT;
    socket_AddressText(&c->address, out, port);
    return APROT_OK;
}

bool server_IsConnected(const AprotServer* server, uint32_t client)
{
    const ServerClient* c = clientOf(server, client);
    return c && c->state == SERVER_CONNECTED;
}

bool server_ClientSilence(const AprotServer* server, uint32_t client, double* silent, double* timeOut)
{
    const ServerClient* c = clientOf(server, client);
    // The outputs are written only when the result is true.
    if (!c || c->state != SERVER_CONNECTED || !silent || !timeOut)
        return false;
    *silent = now(server) - c->lastReceive;
    *timeOut = c->timeOut;
    return true;
}

uint32_t server_ClientPing(const AprotServer* server, uint32_t client)
{
    const ServerClient* c = clientOf(server, client);
    // Gives 0 for a bad number or a free slot. Until the first accepted pong the figure is the
    // starting estimate, not a measurement.
    return c && c->state ? traffic_RoundTripMs(c->roundTrip) : 0;
}

uint32_t server_ClientStatistics(const AprotServer* server, uint32_t client, AprotStatistics* out)
{
    const ServerClient* c = clientOf(server, client);
    if (!c || !c->state)
        return APROT_BAD_CLIENT;
    if (!out)
        return APROT_BAD_ARGUMENT;
    // The sent side is filled by flush, and the received side by data packets in fromClient at
    // their size on arrival.
    traffic_Statistics(&c->sent, &c->received, c->roundTrip, now(server), out);
    return APROT_OK;
}

void server_Stop(AprotServer* server)
{
    if (!server || !server->running)
        return;
    // Must run while the clients are still connected, and takes gathering messages too, since no
    // later flush would send them. The goodbyes follow, then a last heartbeat while the socket is
    // open. Pending clients are freed by stopSockets without a goodbye.
    flush(server, true);
    // A datagram handed to the socket has left this process: closing the
    // socket right after loses none of them, so there is nothing to wait for.
    for (uint32_t i = 0; i < server->settings.maxClients; ++i)
        if (server->clients[i].state == SERVER_CONNECTED)
            server_DropClient(server, i + 1, APROT_CLOSED);
    sendHeartbeat(server, true);
    stopSockets(server);
}
