// The datagram format of the game's own protocol over UDP between one game
// server and its clients: a three-byte header (sender byte, control word),
// seven fixed transport messages, and data packets whose body is a run of
// message, acknowledgement and split-piece entries, optionally packed with a
// byte-repeat compression. All fields little-endian.
#pragma once
#include <cstdint>

enum : uint32_t {
    APROT_DATAGRAM_SIZE = 1400,       // the longest datagram
    APROT_RECEIVE_BUFFER_SIZE = 1401, // every receive buffer
    APROT_HEADER_SIZE = 3,
    APROT_BODY_SIZE = APROT_DATAGRAM_SIZE - APROT_HEADER_SIZE,          // 1397
    APROT_MAX_UNRELIABLE = APROT_DATAGRAM_SIZE - APROT_HEADER_SIZE - 2, // 1395, one message per packet
    APROT_PASSWORD_SIZE = 16,                                           // 15 characters and the terminator
    APROT_PROTOCOL = 103,
    APROT_GAME_VERSION = 200,
    APROT_DEFAULT_PORT = 16600,

    // Sender byte: bit 7 always set, bits 0-6 the sender's slot (0 server).
    APROT_SENDER_FLAG = 0x80,
    APROT_SLOT_MASK = 0x7F,
    APROT_CONNECT_SENDER = 0x81,
    // The highest client slot the sender byte can carry apart from the
    // server's 0: slot 128 would read as 0.
    APROT_MAX_SLOT = 127,

    // Control word.
    APROT_TYPE_MASK = 0x000F,
    APROT_RELIABLE = 0x0010,
    APROT_COMPRESSED = 0x0020,
    APROT_SEQUENCE_SHIFT = 6,
    APROT_SEQUENCE_COUNT = 1024, // sequences wrap here
};

// Message types (bits 0-3 of the control word).
enum : uint32_t {
    APROT_ERROR = 0,
    APROT_CONNECT = 1,
    APROT_ACCEPT = 2,
    APROT_REFUSE = 3,
    APROT_ACCEPT_ACK = 4,
    APROT_PING = 5,
    APROT_PONG = 6,
    APROT_DISCONNECT = 7,
    APROT_DATA = 15,
};

// Result codes of every transport operation, and the reasons of refusals and
// disconnects.
enum : uint32_t {
    APROT_OK = 0,
    APROT_BAD_ARGUMENT = 3,
    APROT_NO_MEMORY = 4,
    APROT_PORT_ZERO = 5,
    APROT_TOO_MANY_CLIENTS = 6,
    APROT_SOCKETS_FAILED = 7,
    APROT_PORT_FAILED = 8,
    APROT_HOST_FAILED = 9,
    APROT_BAD_CLIENT = 10,
    APROT_NOT_CONNECTED = 11,
    APROT_EMPTY_MESSAGE = 12,
    APROT_SEND_FAILED = 13,
    APROT_TIMED_OUT = 15,
    APROT_WRONG_VERSION = 16,
    APROT_WRONG_PASSWORD = 17,
    APROT_BANNED = 18,
    APROT_SERVER_FULL = 19,
    APROT_NO_ANSWER = 20,
    APROT_CLOSED = 21,
    APROT_FATAL = 22,
    APROT_OVERFLOW = 23,
    APROT_NOTHING = 25,
    APROT_BAN_LIST_FULL = 26,
    APROT_MASTER_FAILED = 27,
    // Refusals beyond the four of the original protocol: this address holds
    // as many players as the server lets one address have; this address's
    // clients left without joining again and again, so it waits a while.
    APROT_ADDRESS_FULL = 28,
    APROT_HELD_OFF = 29,
};

// What a result code says, in a few words a person reads ("refused: this
// address holds as many players as the server takes from one"); every code
// above has its own, an unknown code "an unknown result".
const char* aprot_ResultText(uint32_t result);

// One transport message (types 0 to 7), unpacked. Fields a type does not
// carry are left 0.
struct AprotTransport {
    uint8_t sender;                     // sender byte
    uint8_t type;                       // APROT_CONNECT ...
    uint32_t version;                   // connect, refuse: protocol version word
    char password[APROT_PASSWORD_SIZE]; // connect; always terminated
    uint8_t slot;                       // accept: the client's slot
    uint32_t reason;                    // refuse, disconnect
    float clock;                        // ping, pong: the pinger's clock, s
};

// (game version << 16) | protocol.
uint32_t aprot_VersionWord(uint32_t gameVersion);
uint8_t aprot_SenderByte(uint32_t slot);
uint16_t aprot_Control(uint32_t type, uint32_t flags, uint32_t sequence);
uint32_t aprot_Sequence(uint16_t control);
// The sequence after s, round the circle.
uint32_t aprot_NextSequence(uint32_t sequence);
// a is older than b: b - a round the circle lies in 1..511.
bool aprot_IsOlder(uint32_t a, uint32_t b);

// The whole length of a transport message of this type (25, 6, 13, 5, 9), 0
// for a type without one.
uint32_t aprot_TransportLength(uint32_t type);
// Copies at most 15 characters of a password text (none: empty).
void aprot_CopyPassword(char out[APROT_PASSWORD_SIZE], const char* text);
// Writes a transport message into out: its length, or 0 when the type has no
// transport form or out is too small.
uint32_t aprot_WriteTransport(const AprotTransport* message, uint8_t* out, uint32_t capacity);
// Reads a transport message: true, or false when the datagram is no APROT
// datagram, carries another type or is too short for its type (dropped
// unreported).
bool aprot_ReadTransport(const uint8_t* datagram, uint32_t length, AprotTransport* message);

// What aprot_Decompress reports for malformed input.
extern const char APROT_COMPRESSION_ERROR[]; // "aprot_Decompress: Error in compression!"

// Packs length bytes in groups of up to eight behind a mask byte whose bit i
// says "same as the byte before". The packed length; 0 without input. Stops
// early, with a length no shorter than the input, once packing does not pay;
// so a result below length is always the whole packed form. destination must
// hold length + length / 8 + 1 bytes.
uint32_t aprot_Compress(uint8_t* destination, const uint8_t* source, uint32_t length);
// Expands a packed body into at most capacity bytes: the expanded length.
// Malformed input is reported, or, when malformed is given, only flagged
// there for the caller to report as it sees fit; a trailing mask gives what
// was expanded before it, and input that would expand past capacity gives 0.
uint32_t aprot_Decompress(uint8_t* destination, const uint8_t* source, uint32_t length, uint32_t capacity,
                          bool* malformed = nullptr);
// Expands a received data packet in place (a datagram buffer of
// APROT_DATAGRAM_SIZE bytes at least) when its compressed flag is set, and
// clears the flag. False when the packet is to be dropped. malformed as above.
bool aprot_ExpandDataPacket(uint8_t* datagram, uint32_t* length, bool* malformed = nullptr);
