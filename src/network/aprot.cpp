/*
 * Builds and parses the game's datagrams: control words, sequence arithmetic on a circle of 1024,
 * fixed transport messages, and the byte-repeat packing of data bodies. aprot_WriteTransport and
 * aprot_ReadTransport mirror each other field by field and both take their sizes from
 * aprot_TransportLength, so a layout change touches all three. Nothing here keeps state between
 * calls.
 */
#include "network/aprot.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"

#include <cstring>

namespace {

constexpr uint32_t kGroupSize = 8;

void compressionFault(bool* malformed)
{
    if (malformed)
        *malformed = true;
    else
        LOG_ERROR(APROT_COMPRESSION_ERROR);
}

} // namespace

const char APROT_COMPRESSION_ERROR[] = "aprot_Decompress: Error in compression!";

uint32_t aprot_VersionWord(uint32_t gameVersion) { return gameVersion << 16 | APROT_PROTOCOL; }

const char* aprot_ResultText(uint32_t result)
{
    switch (result) {
    case APROT_OK: return "success";
    case APROT_BAD_ARGUMENT: return "missing or bad argument";
    case APROT_NO_MEMORY: return "out of memory";
    case APROT_PORT_ZERO: return "port 0";
    case APROT_TOO_MANY_CLIENTS: return "too many clients";
    case APROT_SOCKETS_FAILED: return "the socket layer failed to start";
    case APROT_PORT_FAILED: return "the port failed to open";
    case APROT_HOST_FAILED: return "the server's name did not resolve";
    case APROT_BAD_CLIENT: return "no such client";
    case APROT_NOT_CONNECTED: return "not connected";
    case APROT_EMPTY_MESSAGE: return "an empty message";
    case APROT_SEND_FAILED: return "a send failed";
    case APROT_TIMED_OUT: return "silent longer than the time-out";
    case APROT_WRONG_VERSION: return "refused: wrong version";
    case APROT_WRONG_PASSWORD: return "refused: wrong password";
    case APROT_BANNED: return "refused: banned";
    case APROT_SERVER_FULL: return "refused: server full";
    case APROT_NO_ANSWER: return "no answer";
    case APROT_CLOSED: return "disconnected";
    case APROT_FATAL: return "critical error";
    case APROT_OVERFLOW: return "receive window overflowed";
    case APROT_NOTHING: return "nothing yet";
    case APROT_BAN_LIST_FULL: return "the ban list is full";
    case APROT_MASTER_FAILED: return "the master server's name did not resolve";
    case APROT_ADDRESS_FULL: return "refused: this address holds as many players as the server takes from one";
    case APROT_HELD_OFF: return "refused for a while: this address joined without playing too often";
    default: return "an unknown result";
    }
}

uint8_t aprot_SenderByte(uint32_t slot) { return uint8_t(APROT_SENDER_FLAG | (slot & APROT_SLOT_MASK)); }

// Other flag bits are masked off, so that a stray one cannot reach the sequence in bits 6 to 15.
// Type 15, reliable, sequence 5 gives 0x0F + 0x10 + 0x140 = 0x015F.
uint16_t aprot_Control(uint32_t type, uint32_t flags, uint32_t sequence)
{
    return uint16_t((type & APROT_TYPE_MASK) | (flags & (APROT_RELIABLE | APROT_COMPRESSED)) |
                    (sequence % APROT_SEQUENCE_COUNT) << APROT_SEQUENCE_SHIFT);
}

uint32_t aprot_Sequence(uint16_t control) { return uint32_t(control) >> APROT_SEQUENCE_SHIFT; }

uint32_t aprot_NextSequence(uint32_t sequence) { return (sequence + 1) % APROT_SEQUENCE_COUNT; }

// The unsigned difference may wrap, but 1024 divides 2^32, so the remainder stays right: a = 1020,
// b = 3 gives 7, older. At distance 0 or 512 neither counts as older than the other.
bool aprot_IsOlder(uint32_t a, uint32_t b)
{
    uint32_t distance = (b - a) % APROT_SEQUENCE_COUNT;
    return distance >= 1 && distance < APROT_SEQUENCE_COUNT / 2;
}

// Each length starts with 3 bytes of header and 2 of length field; connect adds 4 for the version
// and 16 for the password. Type 0 and data have no fixed length.
uint32_t aprot_TransportLength(uint32_t type)
{
    switch (type) {
    case APROT_CONNECT: return 25;
    case APROT_ACCEPT: return 6;
    case APROT_REFUSE: return 13;
    case APROT_ACCEPT_ACK: return 5;
    case APROT_PING:
    case APROT_PONG:
    case APROT_DISCONNECT: return 9;
    default: return 0;
    }
}

void aprot_CopyPassword(char out[APROT_PASSWORD_SIZE], const char* text)
{
    // One byte is held back, so the zero fill below always leaves a terminator; a text of 20
    // characters is cut to 15.
    size_t n = text ? strnlen(text, APROT_PASSWORD_SIZE - 1) : 0;
    std::memset(out, 0, APROT_PASSWORD_SIZE);
    if (n)
        std::memcpy(out, text, n);
}

uint32_t aprot_WriteTransport(const AprotTransport* message, uint8_t* out, uint32_t capacity)
{
    uint32_t total = message ? aprot_TransportLength(message->type) : 0;
    if (!total || !out || capacity < total)
        return 0;
    ByteWriter w(out, capacity);
    w.u8(message->sender);
    w.u16le(aprot_Control(message->type, 0, 0));
    w.u16le(uint16_t(total - 2));
    switch (message->type) {
    case APROT_CONNECT: {
        w.u32le(message->version);
        // Never more than 15 characters, so byte 24 is always the terminator.
        size_t n = strnlen(message->password, APROT_PASSWORD_SIZE - 1);
        w.bytes(message->password, n);
        w.zeros(APROT_PASSWORD_SIZE - n);
        break;
    }
    case APROT_ACCEPT: w.u8(message->slot); break;
    case APROT_REFUSE:
        w.u32le(message->version);
        w.u32le(message->reason);
        break;
    case APROT_PING:
    case APROT_PONG: w.f32le(message->clock); break;
    case APROT_DISCONNECT: w.u32le(message->reason); break;
    default: break;
    }
    return w.ok() && w.size() == total ? total : 0;
}

bool aprot_ReadTransport(const uint8_t* datagram, uint32_t length, AprotTransport* message)
{
    if (!datagram || !message || length < APROT_HEADER_SIZE || !(datagram[0] & APROT_SENDER_FLAG))
        return false;
    *message = AprotTransport{};
    ByteReader r(datagram, length);
    message->sender = r.u8();
    message->type = uint8_t(r.u16le() & APROT_TYPE_MASK);
    // Accepted on its header alone, before the length lookup, which gives 0 for this type and
    // would reject it.
    if (message->type == APROT_ERROR)
        return true;
    uint32_t total = aprot_TransportLength(message->type);
    if (!total || length < total)
        return false;
    // The length field is redundant with the type's fixed size.
    r.u16le();
    switch (message->type) {
    case APROT_CONNECT:
        message->version = r.u32le();
        r.fixedString(message->password, APROT_PASSWORD_SIZE, APROT_PASSWORD_SIZE);
        break;
    case APROT_ACCEPT: message->slot = r.u8(); break;
    case APROT_REFUSE:
        message->version = r.u32le();
        message->reason = r.u32le();
        break;
    case APROT_PING:
    case APROT_PONG: message->clock = r.f32le(); break;
    case APROT_DISCONNECT: message->reason = r.u32le(); break;
    default: break;
    }
    return r.ok();
}

// The first byte of a group is stored as it is, even when it repeats the one before, so groups
// stand alone. AAAB packs to 07 A B: bits 1 and 2 mark the repeats, the clear bit 3 a stored byte.
uint32_t aprot_Compress(uint8_t* destination, const uint8_t* source, uint32_t length)
{
    if (!destination || !source || !length)
        return 0;
    uint32_t in = 0;
    uint32_t out = 0;
    while (in < length) {
        uint32_t maskAt = out++;
        // Bit 0 is set although the byte is stored: aprot_Decompress already stands on a group's
        // first byte and must not step on for it.
        uint8_t mask = 1;
        destination[out++] = source[in];
        uint32_t groupStart = in++;
        for (; in < length && in - groupStart < kGroupSize; ++in) {
            if (source[in] == source[in - 1])
                mask = uint8_t(mask | 1u << (in - groupStart));
            else
                destination[out++] = source[in];
        }
        destination[maskAt] = mask;
        // The packet goes out plain anyway: packing the rest is wasted.
        if (out >= length)
            break;
    }
    return out;
}

uint32_t aprot_Decompress(uint8_t* destination, const uint8_t* source, uint32_t length, uint32_t capacity,
                          bool* malformed)
{
    if (malformed)
        *malformed = false;
    if (!destination || !source || !length)
        return 0;
    if (length <= 1) {
        compressionFault(malformed);
        return 0;
    }
    // p stands on the stored byte in use, q on the next byte to write. For 07 A B, bits 0 to 2
    // copy A three times, bit 3 steps to B, and bit 4 runs out of input and returns 4.
    uint32_t p = 1;
    uint32_t q = 0;
    uint8_t mask = source[0];
    for (;;) {
        for (uint32_t bit = 0; bit < kGroupSize; ++bit) {
            // A clear bit with no input left marks the unused end of the last group. Testing this
            // before the capacity lets an output that fills the buffer exactly succeed.
            if (!(mask & 1u << bit) && ++p >= length)
                return q;
            if (q >= capacity) {
                compressionFault(malformed);
                return 0;
            }
            destination[q++] = source[p];
        }
        // A full last group has no spare bits to end on, so the end is tested here as well.
        if (p + 1 >= length)
            return q;
        mask = source[p + 1];
        p += 2;
        if (p >= length) {
            compressionFault(malformed);
            return q;
        }
    }
}

// A true result can still come with malformed set, when a trailing mask follows bytes that did
// expand. On false the datagram and its length are as they came.
bool aprot_ExpandDataPacket(uint8_t* datagram, uint32_t* length, bool* malformed)
{
    if (malformed)
        *malformed = false;
    if (!datagram || !length || *length < APROT_HEADER_SIZE)
        return false;
    ByteReader header(datagram, APROT_HEADER_SIZE);
    header.u8();
    uint16_t control = header.u16le();
    if (!(control & APROT_COMPRESSED))
        return true;
    // Expanding straight into the datagram would overwrite packed bytes not yet read.
    uint8_t body[APROT_BODY_SIZE];
    uint32_t expanded =
        aprot_Decompress(body, datagram + APROT_HEADER_SIZE, *length - APROT_HEADER_SIZE, APROT_BODY_SIZE, malformed);
    if (!expanded)
        return false;
    // The flag has to go with the packing: channel_Take fails on a flagged packet, and the control
    // word sent back as acknowledgement must equal the sender's own, which is kept without the
    // flag.
    ByteWriter w(datagram + 1, 2);
    w.u16le(uint16_t(control & ~APROT_COMPRESSED));
    std::memcpy(datagram + APROT_HEADER_SIZE, body, expanded);
    *length = APROT_HEADER_SIZE + expanded;
    return true;
}
