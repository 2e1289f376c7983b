/*
 * Carries messages in sequenced data packets, resending the reliable ones until they are
 * acknowledged. channel_Queue fills packets in the send slots and channel_NextDatagram sends them
 * in the order they were opened. channel_Take checks and stores an arrived packet, already
 * expanded, and queues the acknowledgement of a reliable one as an unreliable entry; channel_Read
 * hands out messages and applies the acknowledgements it passes. After each channel_Take,
 * channel_Read should be called until it returns false, or the next unreliable packet may find the
 * held one unread and fail the channel.
 */
#include "network/channel.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/memory.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kLengthWordSize = 2;
constexpr uint32_t kAckEntrySize = 4; // length word 0 and the control word
// Room for a packed body that came out longer than the plain one.
constexpr uint32_t kOutgoingSize = APROT_DATAGRAM_SIZE + APROT_DATAGRAM_SIZE / 8 + 1;

uint16_t wordAt(const uint8_t* buffer, uint32_t offset)
{
    ByteReader r(buffer + offset, kLengthWordSize);
    return r.u16le();
}

void putWord(uint8_t* buffer, uint32_t offset, uint16_t value)
{
    ByteWriter w(buffer + offset, kLengthWordSize);
    w.u16le(value);
}

uint16_t controlOf(const PacketSlot& slot) { return wordAt(slot.buffer, 1); }
bool isReliable(uint16_t control) { return (control & APROT_RELIABLE) != 0; }

// A reliable packet that went out and has waited long enough for its
// acknowledgement goes again.
bool resendDue(const Channel* channel, const PacketSlot& slot, double now)
{
    return slot.sent && now - slot.time > CHANNEL_MIN_RESEND && now - slot.time > channel->roundTrip;
}

// The failure sticks: channel_Take returns it from then on and channel_Read gives nothing more.
uint32_t protocolError(Channel* channel, const char* what)
{
    LOG_ERROR("Malformed data packet: ", what);
    channel->failure = APROT_FATAL;
    return APROT_FATAL;
}

// The unsent send slot that is being filled with this kind and sequence.
PacketSlot* openSlotOf(Channel* channel, bool reliable, uint32_t sequence)
{
    for (uint32_t i = 0; i < channel->windowSize; ++i) {
        PacketSlot& slot = channel->sendSlots[i];
        // Reliable and unreliable packets count their sequences separately, so the number alone
        // does not tell them apart. A sent packet is left out because it may go again and must
        // stay as it was.
        if (slot.used && !slot.sent && isReliable(controlOf(slot)) == reliable &&
            aprot_Sequence(controlOf(slot)) == sequence)
            return &slot;
    }
    return nullptr;
}

uint32_t freeSendSlots(const Channel* channel)
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < channel->windowSize; ++i)
        count += channel->sendSlots[i].used == 0;
    return count;
}

// The packet id is drawn only once a slot is found. channel_NextDatagram lets first sends out
// strictly by id, so an id without a packet would hold back all that follow. The header makes used
// 3 at once, which keeps the slot from counting as free.
PacketSlot* openNewSlot(Channel* channel, bool reliable, uint32_t sequence)
{
    for (uint32_t i = 0; i < channel->windowSize; ++i) {
        PacketSlot& slot = channel->sendSlots[i];
        if (slot.used)
            continue;
        slot.used = APROT_HEADER_SIZE;
        slot.readOffset = 0;
        slot.packetId = channel->packetIdCounter++;
        slot.time = 0;
        slot.sent = false;
        ByteWriter w(slot.buffer, APROT_HEADER_SIZE);
        w.u8(channel->sender);
        w.u16le(aprot_Control(APROT_DATA, reliable ? uint32_t(APROT_RELIABLE) : 0u, sequence));
        return &slot;
    }
    return nullptr;
}

void append(PacketSlot* slot, uint16_t lengthWord, const void* data, uint32_t count)
{
    putWord(slot->buffer, slot->used, lengthWord);
    // An empty message may come with a null data pointer, which memcpy must not be given.
    if (count)
        std::memcpy(slot->buffer + slot->used + kLengthWordSize, data, count);
    slot->used += kLengthWordSize + count;
}

// An unreliable entry: a message, or (lengthWord 0) an acknowledgement whose
// two data bytes are the acknowledged control word.
bool queueUnreliable(Channel* channel, uint16_t lengthWord, const void* data, uint32_t count)
{
    // An entry that does not fit is not split but moves on to the next sequence, where a new
    // packet takes even the longest: 3 + 2 + 1395 = 1400 bytes. With no slot free, nothing is
    // queued.
    for (;;) {
        PacketSlot* slot = openSlotOf(channel, false, channel->unreliableSequence);
        if (!slot)
            slot = openNewSlot(channel, false, channel->unreliableSequence);
        if (!slot)
            return false;
        if (slot->used + kLengthWordSize + count <= APROT_DATAGRAM_SIZE) {
            append(slot, lengthWord, data, count);
            return true;
        }
        channel->unreliableSequence = aprot_NextSequence(channel->unreliableSequence);
    }
}

// Goes out as a zero length word and the control word, low byte first: 0x015F becomes 00 00 5F 01.
// An empty message has length word 2, so the two cannot be confused.
bool queueAck(Channel* channel, uint16_t control)
{
    uint8_t word[2] = {uint8_t(control), uint8_t(control >> 8)};
    return queueUnreliable(channel, 0, word, sizeof word);
}

// New packets a reliable message of length bytes needs beyond the one being
// filled, which takes what fits of the first piece.
uint32_t packetsNeeded(const PacketSlot* filling, uint32_t length)
{
    // Walks through the same splits as queueReliable, so the two must change together. For 2000
    // bytes and a packet filled to 1000, 398 go there, 1395 into one new packet and the last 207
    // into another: 2 are needed.
    uint32_t room = filling ? APROT_DATAGRAM_SIZE - filling->used : 0;
    bool open = filling != nullptr;
    uint32_t needed = 0;
    for (uint32_t rest = length;;) {
        if (!open) {
            ++needed;
            room = APROT_BODY_SIZE;
        }
        if (rest + kLengthWordSize <= room)
            return needed;
        if (room > kLengthWordSize)
            rest -= room - kLengthWordSize;
        open = false;
    }
}

bool queueReliable(Channel* channel, const uint8_t* data, uint32_t length)
{
    // A message only partly queued would tear the stream apart: it goes in
    // whole or not at all.
    PacketSlot* slot = openSlotOf(channel, true, channel->reliableSequence);
    if (packetsNeeded(slot, length) > freeSendSlots(channel))
        return false;
    uint32_t rest = length;
    for (;;) {
        if (!slot)
            slot = openNewSlot(channel, true, channel->reliableSequence);
        uint32_t room = APROT_DATAGRAM_SIZE - slot->used;
        if (rest + kLengthWordSize <= room) {
            append(slot, uint16_t(rest + kLengthWordSize), data + (length - rest), rest);
            return true;
        }
        // With 2 bytes or fewer left a piece would carry no data, so the packet stays as it is and
        // the message starts in the next one.
        if (room > kLengthWordSize) {
            // A piece: the length word counts everything still to come.
            uint32_t piece = room - kLengthWordSize;
            // 2000 bytes starting in an empty packet: 1395 go here under length word 2002, then
            // 605 under 607. The receiver knows a piece by a length word that reaches past the
            // packet's end.
            append(slot, uint16_t(rest + kLengthWordSize), data + (length - rest), piece);
            rest -= piece;
        }
        channel->reliableSequence = aprot_NextSequence(channel->reliableSequence);
        slot = nullptr;
    }
}

// Packs a slot's packet into the outgoing buffer when that makes it shorter.
uint32_t prepare(Channel* channel, const PacketSlot& slot)
{
    uint8_t* out = channel->outgoing;
    // Works on a copy: slot.buffer stays plain and its control word unflagged, so that a resend
    // can pack it again and freeAcknowledged can match the word that comes back.
    std::memcpy(out, slot.buffer, APROT_HEADER_SIZE);
    uint32_t body = slot.used - APROT_HEADER_SIZE;
    uint32_t packed = aprot_Compress(out + APROT_HEADER_SIZE, slot.buffer + APROT_HEADER_SIZE, body);
    if (packed && packed < body) {
        putWord(out, 1, uint16_t(controlOf(slot) | APROT_COMPRESSED));
        return APROT_HEADER_SIZE + packed;
    }
    std::memcpy(out + APROT_HEADER_SIZE, slot.buffer + APROT_HEADER_SIZE, body);
    return slot.used;
}

// Checks every entry against the packet's used length, so that reading
// never needs to.
uint32_t checkEntries(Channel* channel, const uint8_t* packet, uint32_t used, bool reliable)
{
    uint32_t offset = APROT_HEADER_SIZE;
    while (offset < used) {
        if (used - offset < kLengthWordSize)
            return protocolError(channel, "entry cut short");
        uint32_t lengthWord = wordAt(packet, offset);
        if (lengthWord == 0) {
            if (reliable)
                return protocolError(channel, "acknowledgement in a reliable packet");
            if (used - offset < kAckEntrySize)
                return protocolError(channel, "acknowledgement cut short");
            offset += kAckEntrySize;
            continue;
        }
        // The length word counts its own 2 bytes, so a value of 1 would make the subtraction below
        // wrap round.
        if (lengthWord < kLengthWordSize)
            return protocolError(channel, "bad entry length");
        // Keeps a message within the reassembly buffer, which holds CHANNEL_MAX_MESSAGE bytes.
        if (lengthWord - kLengthWordSize > CHANNEL_MAX_MESSAGE)
            return protocolError(channel, "message too long");
        if (lengthWord > used - offset) {
            // Only the first piece of a long reliable message runs past the
            // end, and it fills its packet.
            if (!reliable)
                return protocolError(channel, "message past the end");
            if (used != APROT_DATAGRAM_SIZE)
                return protocolError(channel, "piece does not fill its packet");
            return APROT_OK;
        }
        offset += lengthWord;
    }
    return APROT_OK;
}

PacketSlot* receivedOf(Channel* channel, uint32_t sequence)
{
    for (uint32_t i = 0; i < channel->windowSize; ++i) {
        PacketSlot& slot = channel->receiveSlots[i];
        if (slot.used && aprot_Sequence(controlOf(slot)) == sequence)
            return &slot;
    }
    return nullptr;
}

// Moves a received packet's read offset on by an entry; a packet read out is
// freed and the next sequence becomes the expected one. A piece's length word
// reaches past the end: the packet is read out all the same.
void advance(Channel* channel, PacketSlot* slot, uint32_t by)
{
    slot->readOffset = std::min(slot->readOffset + by, slot->used);
    if (slot->readOffset >= slot->used) {
        slot->used = 0;
        channel->expectedReliable = aprot_NextSequence(channel->expectedReliable);
    }
}

void freeAcknowledged(Channel* channel, uint16_t control)
{
    if (!isReliable(control))
        return;
    for (uint32_t i = 0; i < channel->windowSize; ++i) {
        PacketSlot& slot = channel->sendSlots[i];
        // Only a packet that went out can have been acknowledged: freeing an
        // unsent one would lose it and stall the sends behind it.
        if (slot.used && slot.sent && controlOf(slot) == control) {
            slot.used = 0;
            return;
        }
    }
}

// The next message of the held unreliable packet; acknowledgements on the way
// are applied.
bool readHeld(Channel* channel, const uint8_t** message, uint32_t* length)
{
    HeldPacket& held = channel->held;
    while (held.readOffset < held.used) {
        uint32_t offset = held.readOffset;
        uint32_t lengthWord = wordAt(held.buffer, offset);
        if (lengthWord == 0) {
            held.readOffset += kAckEntrySize;
            freeAcknowledged(channel, wordAt(held.buffer, offset + kLengthWordSize));
            continue;
        }
        // Needs no bounds test, since checkEntries has passed the packet. The message points into
        // the held buffer and lasts until channel_Take stores the next unreliable packet.
        held.readOffset += lengthWord;
        channel->lastReadTime = held.timeReceived;
        *message = held.buffer + offset + kLengthWordSize;
        *length = lengthWord - kLengthWordSize;
        return true;
    }
    return false;
}

// Gives out a message only when all its pieces are here. Until then its packets stay unread, and
// the next call collects it afresh. The result lies in the shared reassembly buffer, so it is good
// only until the next read.
bool readReliable(Channel* channel, const uint8_t** message, uint32_t* length)
{
    PacketSlot* first = receivedOf(channel, channel->expectedReliable);
    // A packet without entries is read out at once.
    while (first && first->readOffset >= first->used) {
        advance(channel, first, 0);
        first = receivedOf(channel, channel->expectedReliable);
    }
    if (!first)
        return false;
    uint32_t lengthWord = wordAt(first->buffer, first->readOffset);
    uint32_t total = lengthWord - kLengthWordSize;
    uint32_t collected = std::min(first->used - first->readOffset - kLengthWordSize, total);
    double arrived = first->time;
    // Even a message that lies whole in one packet is copied, because advance may free the slot
    // and a later channel_Take may overwrite it.
    std::memcpy(channel->reassembly, first->buffer + first->readOffset + kLengthWordSize, collected);
    // The pieces that follow open the packets of the next sequences.
    // Every piece but the last fills its packet.
    PacketSlot* pieces[uint32_t(CHANNEL_MAX_MESSAGE) / uint32_t(APROT_MAX_UNRELIABLE) + 2];
    uint32_t pieceCount = 0;
    uint32_t sequence = channel->expectedReliable;
    while (collected < total) {
        sequence = aprot_NextSequence(sequence);
        PacketSlot* next = receivedOf(channel, sequence);
        if (!next)
            return false; // not arrived yet
        // A continuing packet must announce exactly what is still missing: after 1395 of 2000
        // bytes, 605 + 2 = 607. The size test comes first, as a packet of a header alone has no
        // word to read.
        if (next->used < APROT_HEADER_SIZE + kLengthWordSize ||
            wordAt(next->buffer, APROT_HEADER_SIZE) != total - collected + kLengthWordSize ||
            pieceCount == sizeof pieces / sizeof pieces[0]) {
            protocolError(channel, "piece does not continue its message");
            return false;
        }
        uint32_t available = std::min(next->used - APROT_HEADER_SIZE - kLengthWordSize, total - collected);
        std::memcpy(channel->reassembly + collected, next->buffer + APROT_HEADER_SIZE + kLengthWordSize, available);
        collected += available;
        arrived = std::max(arrived, next->time);
        pieces[pieceCount++] = next;
    }
    channel->lastReadTime = arrived;
    // Done in sequence order, since each packet read out moves expectedReliable on by one. The
    // last packet may hold more messages behind its piece; then it stays, its read offset on the
    // next one.
    advance(channel, first, lengthWord);
    for (uint32_t i = 0; i < pieceCount; ++i)
        advance(channel, pieces[i], wordAt(pieces[i]->buffer, APROT_HEADER_SIZE));
    *message = channel->reassembly;
    *length = total;
    return true;
}

} // namespace

// Earlier contents are overwritten without being freed, so an open channel has to be closed first.
// When memory runs out the channel is left cleared, as if closed.
uint32_t channel_Open(Channel* channel, uint32_t windowSize, uint32_t ownSlot)
{
    if (!channel || windowSize == 0 || windowSize > CHANNEL_MAX_WINDOW || ownSlot > APROT_MAX_SLOT)
        return APROT_BAD_ARGUMENT;
    *channel = Channel{};
    auto* slots = static_cast<PacketSlot*>(
        mem_Alloc(nullptr, 2 * windowSize * uint32_t(sizeof(PacketSlot)), alignof(PacketSlot)));
    if (!slots)
        return APROT_NO_MEMORY;
    // The buffers hang under the slot array and go with it.
    auto* buffers = static_cast<uint8_t*>(mem_Alloc(slots, 2 * windowSize * APROT_DATAGRAM_SIZE, 16));
    auto* reassembly = static_cast<uint8_t*>(mem_Alloc(slots, CHANNEL_MAX_MESSAGE, 16));
    // Fits the worst packing of a full body: 3 + 1397 + 174 + 1 = 1575 of 1576 bytes.
    auto* outgoing = static_cast<uint8_t*>(mem_Alloc(slots, kOutgoingSize, 16));
    if (!buffers || !reassembly || !outgoing) {
        mem_Free(slots);
        return APROT_NO_MEMORY;
    }
    for (uint32_t i = 0; i < 2 * windowSize; ++i)
        slots[i] = PacketSlot{0, 0, 0, 0.0, false, buffers + size_t(i) * APROT_DATAGRAM_SIZE};
    channel->windowSize = windowSize;
    channel->sender = aprot_SenderByte(ownSlot);
    channel->sendSlots = slots;
    channel->receiveSlots = slots + windowSize;
    channel->reassembly = reassembly;
    channel->outgoing = outgoing;
    channel->roundTrip = CHANNEL_START_ROUND_TRIP;
    return APROT_OK;
}

void channel_Close(Channel* channel)
{
    if (!channel)
        return;
    // sendSlots is the start of the one array for both directions, so the receive slots and the
    // buffers go with it.
    if (channel->sendSlots)
        mem_Free(channel->sendSlots);
    *channel = Channel{};
}

// False means bad arguments or too few free slots, and nothing is queued either way. An empty
// message can go only unreliably. A reliable one may be split, so its limit is CHANNEL_MAX_MESSAGE
// rather than one packet.
bool channel_Queue(Channel* channel, const void* data, uint32_t length, uint32_t flags)
{
    if (!channel || !channel->windowSize || (!data && length))
        return false;
    if (flags & CHANNEL_RELIABLE) {
        if (length == 0 || length > CHANNEL_MAX_MESSAGE)
            return false;
        return queueReliable(channel, static_cast<const uint8_t*>(data), length);
    }
    if (length > APROT_MAX_UNRELIABLE)
        return false;
    return queueUnreliable(channel, uint16_t(length + kLengthWordSize), data, length);
}

// Gives one datagram a call, so it is to be called until it returns false. The next call
// overwrites the outgoing buffer the pointer leads to. A packet still being filled is sent like
// any other.
bool channel_NextDatagram(Channel* channel, double now, const uint8_t** datagram, uint32_t* length)
{
    if (!channel || !channel->windowSize || !datagram || !length)
        return false;
    for (uint32_t i = 0; i < channel->windowSize; ++i) {
        PacketSlot& slot = channel->sendSlots[i];
        if (!slot.used)
            continue;
        uint16_t control = controlOf(slot);
        uint32_t sequence = aprot_Sequence(control);
        // Slots are reused in any order, so the id, not the place in the array, decides which new
        // packet goes next.
        bool firstSend = !slot.sent && slot.packetId == channel->nextIdToSend;
        if (!isReliable(control) && firstSend) {
            *length = prepare(channel, slot);
            slot.used = 0;
            // Sending closes the packet: the next message must start another under a new sequence.
            // If the sequence already moved on because an entry did not fit, it stays.
            if (sequence == channel->unreliableSequence)
                channel->unreliableSequence = aprot_NextSequence(sequence);
            ++channel->nextIdToSend;
        } else if (isReliable(control) && firstSend) {
            *length = prepare(channel, slot);
            slot.time = now;
            slot.sent = true;
            if (sequence == channel->reliableSequence)
                channel->reliableSequence = aprot_NextSequence(sequence);
            ++channel->nextIdToSend;
        } else if (isReliable(control) && resendDue(channel, slot, now)) {
            *length = prepare(channel, slot);
            slot.time = now;
        } else {
            continue;
        }
        *datagram = channel->outgoing;
        return true;
    }
    return false;
}

// True when nothing has to go now: there are no packets, or only reliable ones waiting for their
// acknowledgement and the unreliable one still being filled. A caller may then wait and put more
// into that packet.
bool channel_OnlyGathering(const Channel* channel, double now)
{
    if (!channel || !channel->windowSize)
        return false;
    for (uint32_t i = 0; i < channel->windowSize; ++i) {
        const PacketSlot& slot = channel->sendSlots[i];
        if (!slot.used)
            continue;
        const uint16_t control = controlOf(slot);
        if (isReliable(control) ? !slot.sent || resendDue(channel, slot, now)
                                : aprot_Sequence(control) != channel->unreliableSequence)
            return false;
    }
    return true;
}

// APROT_OK says only that the channel still works: a packet of wrong size or type, an old one or a
// repeated reliable one is dropped with it too. Apart from APROT_NOT_CONNECTED, any other result
// is a lasting failure.
uint32_t channel_Take(Channel* channel, const uint8_t* packet, uint32_t length, double now)
{
    if (!channel || !channel->windowSize)
        return APROT_NOT_CONNECTED;
    if (channel->failure)
        return channel->failure;
    if (!packet || length < APROT_HEADER_SIZE || length > APROT_DATAGRAM_SIZE)
        return APROT_OK;
    uint16_t control = wordAt(packet, 1);
    if ((control & APROT_TYPE_MASK) != APROT_DATA)
        return APROT_OK;
    if (control & APROT_COMPRESSED)
        return protocolError(channel, "still packed");
    uint32_t sequence = aprot_Sequence(control);
    bool reliable = isReliable(control);
    if (reliable) {
        // The sender may have missed the first acknowledgement, so it is queued again; otherwise
        // the packet would be resent without end. If there is no room for it, the next resend
        // gives another chance.
        if (aprot_IsOlder(sequence, channel->expectedReliable)) {
            queueAck(channel, control);
            return APROT_OK;
        }
        for (uint32_t i = 0; i < channel->windowSize; ++i) {
            const PacketSlot& slot = channel->receiveSlots[i];
            if (slot.used && controlOf(slot) == control) {
                queueAck(channel, control);
                return APROT_OK;
            }
        }
    } else if (aprot_IsOlder(sequence, channel->lastUnreliableReceived)) {
        return APROT_OK;
    }
    if (uint32_t result = checkEntries(channel, packet, length, reliable))
        return result;
    if (!reliable) {
        HeldPacket& held = channel->held;
        // There is room for one unreliable packet. Acknowledgements left at its end count as
        // unread too, which is why reading has to go on until channel_Read returns false.
        if (held.readOffset < held.used) {
            channel->failure = APROT_OVERFLOW;
            return APROT_OVERFLOW;
        }
        std::memcpy(held.buffer, packet, length);
        held.used = length;
        held.readOffset = APROT_HEADER_SIZE;
        held.timeReceived = now;
        channel->lastUnreliableReceived = sequence;
        return APROT_OK;
    }
    // Packets may arrive out of order and wait in any free slot; receivedOf finds them by
    // sequence.
    PacketSlot* slot = nullptr;
    for (uint32_t i = 0; i < channel->windowSize && !slot; ++i)
        if (!channel->receiveSlots[i].used)
            slot = &channel->receiveSlots[i];
    if (!slot) {
        channel->failure = APROT_OVERFLOW;
        return APROT_OVERFLOW;
    }
    // Not acknowledged, not kept: the sender's resend brings it again.
    if (!queueAck(channel, control))
        return APROT_OK;
    std::memcpy(slot->buffer, packet, length);
    slot->used = length;
    slot->readOffset = APROT_HEADER_SIZE;
    slot->time = now;
    return APROT_OK;
}

// Unreliable messages come first, which empties the held packet and applies its acknowledgements
// before the reliable stream is looked at. lastReadReliable and lastReadTime describe the message
// just returned and say nothing after a false result.
bool channel_Read(Channel* channel, const uint8_t** message, uint32_t* length)
{
    if (!channel || !channel->windowSize || channel->failure || !message || !length)
        return false;
    channel->lastReadReliable = false;
    if (readHeld(channel, message, length))
        return true;
    channel->lastReadReliable = true;
    return readReliable(channel, message, length);
}
