// The game messages between a game client and the game server: small records
// carried as messages of the reliable channel. Each begins with a one-byte
// type; the fields follow without gaps, little-endian, read and written
// field by field. Both ends build and read them through this file, which
// knows no race and no screen: the dedicated server links it alone.
#pragma once
#include "foundation/byte_io.h"

#include <cstdint>

enum : uint32_t {
    MSG_ERROR = 0,
    MSG_SCREEN_PAGE = 1,
    MSG_DRIVER_LIST = 2,
    MSG_SHOW_SCREEN = 3,
    MSG_JOIN = 4,
    MSG_RACE_SETUP = 5,
    MSG_RESULTS = 7,
    MSG_CHAT = 9,
    MSG_CAR_STATE = 10,
    MSG_CAR_STATE_SHORT = 11,
    MSG_CAR_STATE_SHORTEST = 12,
    MSG_RACE_STATUS = 13, // from the server; from a client the same type is its status code
    MSG_STATUS_CODE = 13,
    MSG_CAR_FLAGS = 14,
    MSG_VIEWED_CAR = 15,
};

// The server's own chat lines read "Game server: TEXT" (no player's name may
// read as it). The last one it sends a player it drops says why, just before
// it closes the link: this, then the reason.
constexpr char MSG_DROPPED_LINE[] = "Game server: you are dropped: ";

enum : uint32_t {
    MULTI_CARS = 19,
    MULTI_NAME_SIZE = 20,       // a player name: 19 characters and the terminator
    MULTI_SEND_BUFFER = 97,     // the longest message a client sends
    MULTI_CHAT_MAX = 95,        // characters of a sent chat
    MULTI_CHAT_SHOWN = 128,     // a received chat line: 127 characters and the terminator
    MSG_ERROR_TEXT_SIZE = 128,  // an error's reason: 127 characters and the terminator
    MSG_JOIN_SIZE = 37,
    MSG_CAR_STATE_HEADER = 6,   // type, grid, u32 race time
    MSG_CAR_STATE_SIZE = 41,    // with the full packed state
    MSG_STATUS_CODE_SIZE = 97,
    MSG_VIEWED_CAR_SIZE = 3,
    MSG_SCREEN_PAGE_SIZE = 4,
    MSG_DRIVER_LIST_HEADER = 3, // type, count, track
    MSG_DRIVER_ENTRY = 22,      // char[20] name, u16 list value
    MSG_RACE_SETUP_HEADER = 8,
    MSG_RACE_SETUP_ENTRY = 24,  // char[21] name, car, spare, variant
    MSG_SETUP_NAME_SIZE = 21,
    MSG_RESULTS_ENTRY = 12,
    MSG_RACE_STATUS_SIZE = 97,  // type, bits, 19 lap bytes, 19 u32 times
    MSG_LONGEST = 1 + 8 + MULTI_CARS * MSG_RACE_SETUP_ENTRY,

    // Status codes a client sends.
    MSG_CODE_LOOP_BEGUN = 2,
    MSG_CODE_LEAVE_REPLAY = 16,

    // Join option bits.
    MSG_JOIN_CONDITION = 8,
    MSG_JOIN_DIRECTION = 16,
    MSG_JOIN_START_TYPE = 32,

    // Race status bits as sent.
    MSG_STATUS_BIT1 = 0x01,
    MSG_STATUS_MAY_START = 0x02,
    MSG_STATUS_GRID_COMPLETE = 0x04,
    MSG_STATUS_RACE_OVER = 0x08,
    MSG_STATUS_REPLAY_OVER = 0x10,
    MSG_STATUS_FOLLOWED = 0x20, // the followed car's lap status gets bit 31
    MSG_LAP_CROSSED = 0x80,     // a lap byte's crossing bit

    // Car flags bits.
    MSG_FLAG_OUT = 0x80,
    MSG_FLAG_LOST = 0x40,
    MSG_FLAG_POSITION = 0x3F,

    // The network status word (RaceSetup.NetRaceWord) the race status sets.
    NET_STATUS_BIT1 = 0x2,
    NET_MAY_START = 0x4,
    NET_GRID_COMPLETE = 0x8,
    NET_RACE_OVER = 0x20,
    NET_REPLAY_OVER = 0x40,

    // The multiplayer screen's page word.
    MULTI_PAGE_NONE = 1,
    MULTI_PAGES = 4,
    MULTI_CAR_LIMIT = 36, // the highest car a screen page leaves chosen
};

// The seven car-state rates (per second).
extern const uint32_t multi_Rates[7];
bool msg_RateAllowed(uint32_t rate);
// The allowed rate at or below the value, at least 1.
uint32_t msg_RateAtMost(uint32_t rate);

// Builders: the message into out (the send buffer's size at least); the length.
uint32_t msg_BuildStatusCode(uint8_t* out, uint32_t code);
// 0 when the text does not fit (more than 95 characters are cut, not refused).
uint32_t msg_BuildChat(uint8_t* out, const char* text);
uint32_t msg_BuildViewedCar(uint8_t* out, uint32_t car);
// The error that ends a client's game (server to client), with the reason
// behind the type byte as a terminated text (at most 127 characters, more
// are cut): a client that reads the type alone still ends its game, one
// that reads on tells the player why. The length.
uint32_t msg_BuildError(uint8_t* out, const char* reason);
// An error's reason; "" when it gives none (a server that sends the type alone).
void msg_ReadError(char out[MSG_ERROR_TEXT_SIZE], const uint8_t* message, uint32_t length);
// The car state of a packed record (its size gives the type: 35, 17 or 11).
uint32_t msg_BuildCarState(uint8_t* out, uint32_t capacity, uint32_t grid, uint32_t raceTime,
                             const uint8_t* packed, uint32_t packedSize);

// Copies at most size - 1 bytes of a field that may lack its terminator.
void msg_CopyName(char* out, uint32_t size, const uint8_t* field, uint32_t fieldSize);

// The messages both ends build and read, one record each. A record's fields
// function lists its layout once; msg_Write and msg_Read go through it, so
// the writer on one end and the reader on the other cannot drift apart.
// The type byte is the record's first field.

// A player's join (client to server).
struct MsgJoin {
    uint8_t type = MSG_JOIN;
    uint16_t options = 0; // MSG_JOIN_* bits
    uint8_t rate = 0;     // car states per second
    uint8_t track = 0;
    uint8_t laps = 0;
    uint8_t car = 0;
    uint8_t variant = 0; // the tyre choice
    uint8_t variantAgain = 0;
    float viewDistance = 0.0f;
    uint32_t gameMasterId = 0;
    char name[MULTI_NAME_SIZE] = {}; // terminated within the field

    template <typename Io, typename Self>
    static void fields(Io& io, Self& m)
    {
        io.u8(m.type);
        io.u16(m.options);
        io.u8(m.rate);
        io.u8(m.track);
        io.u8(m.laps);
        io.u8(m.car);
        io.u8(m.variant);
        io.u8(m.variantAgain);
        io.f32(m.viewDistance);
        io.u32(m.gameMasterId);
        io.bytes(m.name, sizeof m.name);
    }
};

// The players and their points (server to client); count entries follow.
struct MsgDriverList {
    struct Entry {
        char name[MULTI_NAME_SIZE];
        uint16_t listValue;
    };
    uint8_t type = MSG_DRIVER_LIST;
    uint8_t count = 0;
    uint8_t track = 0;
    Entry entries[MULTI_CARS] = {};

    template <typename Io, typename Self>
    static void fields(Io& io, Self& m)
    {
        io.u8(m.type);
        io.u8(m.count);
        io.u8(m.track);
        for (uint32_t i = 0; i < m.count && i < MULTI_CARS; ++i) {
            io.bytes(m.entries[i].name, sizeof m.entries[i].name);
            io.u16(m.entries[i].listValue);
        }
    }
};

// A race's set-up for one player (server to client); players entries follow.
struct MsgRaceSetup {
    struct Entry {
        char name[MSG_SETUP_NAME_SIZE];
        uint8_t car;
        uint8_t variant;
    };
    uint8_t type = MSG_RACE_SETUP;
    uint8_t optionsA = 0; // under way bits 0..2, race options 3..7
    uint8_t optionsB = 0; // race options 0..2, the set-up word 3
    uint8_t own = 0;      // the receiver's grid position
    uint8_t maxRate = 0;
    uint8_t players = 0;
    uint8_t laps = 0;
    uint8_t track = 0;
    Entry entries[MULTI_CARS] = {};

    template <typename Io, typename Self>
    static void fields(Io& io, Self& m)
    {
        io.u8(m.type);
        io.u8(m.optionsA);
        io.u8(m.optionsB);
        io.u8(m.own);
        io.u8(m.maxRate);
        io.u8(m.players);
        io.u8(m.laps);
        io.u8(m.track);
        for (uint32_t i = 0; i < m.players && i < MULTI_CARS; ++i) {
            io.bytes(m.entries[i].name, sizeof m.entries[i].name);
            io.u8(m.entries[i].car);
            io.spare(1);
            io.u8(m.entries[i].variant);
        }
    }
};

// The race status (server to each car on the grid), by grid position.
struct MsgRaceStatus {
    uint8_t type = MSG_RACE_STATUS;
    uint8_t bits = 0;                // MSG_STATUS_* bits
    uint8_t lap[MULTI_CARS] = {};    // laps done, MSG_LAP_CROSSED on a crossing
    uint32_t cross[MULTI_CARS] = {}; // the last crossing's race time, 1/100 s

    template <typename Io, typename Self>
    static void fields(Io& io, Self& m)
    {
        io.u8(m.type);
        io.u8(m.bits);
        for (auto& b : m.lap)
            io.u8(b);
        for (auto& t : m.cross)
            io.u32(t);
    }
};

// The record into out (capacity bytes): its length, 0 when it does not fit.
template <typename M>
uint32_t msg_Write(const M& m, uint8_t* out, uint32_t capacity)
{
    ByteWriter w(out, capacity);
    FieldWriter io(w);
    M::fields(io, m);
    return w.ok() ? uint32_t(w.size()) : 0;
}

// The record from a whole message: false when the message is shorter than
// its fields (the record is then partly read and not to be used).
template <typename M>
bool msg_Read(M& m, const uint8_t* message, uint32_t length)
{
    ByteReader r(message, length);
    FieldReader io(r);
    M::fields(io, m);
    return r.ok();
}
