// One end of a reliable channel over data packets: queued messages are
// bundled into numbered packets, reliable packets are sent again until the
// other end acknowledges them, reliable messages come out whole and in order
// (long ones put back together from several packets) and unreliable ones as
// they arrive. The client keeps one channel, the server one per client; all
// of a channel's state is in its record, so any number can run side by side.
// Time is passed in by the caller, in seconds of its own clock.
#pragma once
#include "network/aprot.h"

#include <cstdint>

enum : uint32_t {
    // The longest message either end queues; the same on both ends, since the
    // receiver refuses anything longer.
    CHANNEL_MAX_MESSAGE = 4096,
    // The most slots each way. A receiver may hold up to N packets beyond the
    // one it waits for while the sender has N more unacknowledged, so 2N
    // sequences must fit in the half circle the older test can tell apart.
    CHANNEL_MAX_WINDOW = 256,
    CHANNEL_CLIENT_WINDOW = 32,
    CHANNEL_RELIABLE = 1, // queue flag
};

constexpr double CHANNEL_MIN_RESEND = 0.1;       // s a sent packet waits at least before it goes again
constexpr double CHANNEL_START_ROUND_TRIP = 5.0; // s, until pings measure it

struct PacketSlot {
    uint32_t used;       // bytes, 0 = free; an opened send slot starts at the header
    uint32_t readOffset; // receive slots: the next entry
    uint32_t packetId;   // send slots: first sends go in id order
    double time;         // s: last sent (send slots) or received
    // Send slots: gone out at least once. Not told by the time, since a
    // clock that starts at 0 sends at 0.
    bool sent;
    uint8_t* buffer; // APROT_DATAGRAM_SIZE bytes
};

// The last unreliable packet, read in place.
struct HeldPacket {
    uint32_t used;       // bytes, 0 = none
    uint32_t readOffset; // the next entry
    double timeReceived; // s
    uint8_t buffer[APROT_DATAGRAM_SIZE];
};

struct Channel {
    uint32_t windowSize;      // N slots each way; 0 while closed
    uint8_t sender;           // sender byte of every packet sent
    PacketSlot* sendSlots;    // N; owns everything allocated below
    PacketSlot* receiveSlots; // N
    uint8_t* reassembly;      // CHANNEL_MAX_MESSAGE bytes
    uint8_t* outgoing;        // the datagram being sent, packed or plain
    uint32_t packetIdCounter;
    uint32_t nextIdToSend;
    uint32_t unreliableSequence; // of the unreliable packet being filled
    uint32_t reliableSequence;   // of the reliable packet being filled
    uint32_t lastUnreliableReceived;
    uint32_t expectedReliable; // the next reliable packet to read
    HeldPacket held;
    double roundTrip; // s
    // APROT_FATAL after a malformed packet, APROT_OVERFLOW after the receive
    // window overflowed; the channel takes and gives nothing more.
    uint32_t failure;
    bool lastReadReliable; // the message channel_Read gave last came reliably
    double lastReadTime;   // s, when the last piece of that message arrived
};

// Allocates the window for a connection; counters start at 0. ownSlot is the
// sender's slot (0 server, 1 to APROT_MAX_SLOT client). APROT_OK,
// APROT_BAD_ARGUMENT or APROT_NO_MEMORY.
uint32_t channel_Open(Channel* channel, uint32_t windowSize, uint32_t ownSlot);
// Frees the window; the record is cleared.
void channel_Close(Channel* channel);

// Queues a message (flags: CHANNEL_RELIABLE). True when queued whole; false
// when the window cannot take it, an unreliable message is over
// APROT_MAX_UNRELIABLE or a reliable one over CHANNEL_MAX_MESSAGE bytes.
bool channel_Queue(Channel* channel, const void* data, uint32_t length, uint32_t flags);
// The next datagram due at now: 1 with a pointer valid until the next call.
// The caller sends at most N per flush.
bool channel_NextDatagram(Channel* channel, double now, const uint8_t** datagram, uint32_t* length);

// True when all the channel has to send at now is the unreliable packet
// still being filled (or nothing): no reliable packet new or due again, no
// unreliable packet full. Such a packet can wait for more messages to share
// it; anything else goes at the next flush.
bool channel_OnlyGathering(const Channel* channel, double now);

// Takes a received data packet, already expanded. APROT_OK when taken or
// dropped, APROT_OVERFLOW when the receive window overflowed, APROT_FATAL
// for a malformed packet (reported); the caller closes with that reason.
uint32_t channel_Take(Channel* channel, const uint8_t* packet, uint32_t length, double now);
// The next complete message: true with a pointer valid until the next call,
// false when none is complete (check failure: a malformed long message is
// found only here).
bool channel_Read(Channel* channel, const uint8_t** message, uint32_t* length);
