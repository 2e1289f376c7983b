/*
 * Builds the fixed-layout messages by hand, reads back an error's reason and checks car-state
 * rates against one table. A builder writes the type byte first and returns the length to send, 0
 * when it refuses its input. Only msg_BuildCarState is told the room in out; the others rely on
 * the caller's buffer being large enough. Both error functions copy through msg_CopyName, so they
 * share its cut and its terminator.
 */
#include "network/message_layout.h"

#include "foundation/byte_io.h"
#include "physics/car_state.h"

#include <cstring>

const uint32_t multi_Rates[7] = {1, 5, 10, 20, 40, 80, 160};

bool msg_RateAllowed(uint32_t rate)
{
    for (uint32_t r : multi_Rates)
        if (r == rate)
            return true;
    return false;
}

uint32_t msg_RateAtMost(uint32_t rate)
{
    uint32_t best = multi_Rates[0];
    // Relies on the table rising: the last entry not above rate wins, so 39 gives 20, while 0
    // keeps the starting 1.
    for (uint32_t r : multi_Rates)
        if (r <= rate)
            best = r;
    return best;
}

void msg_CopyName(char* out, uint32_t size, const uint8_t* field, uint32_t fieldSize)
{
    if (!out || size == 0)
        return;
    uint32_t n = 0;
    // The bound on n is tested before field[n] is read, so an unterminated field is not read past
    // its end.
    while (n + 1 < size && n < fieldSize && field[n] != 0) {
        out[n] = char(field[n]);
        ++n;
    }
    out[n] = 0;
}

uint32_t msg_BuildStatusCode(uint8_t* out, uint32_t code)
{
    std::memset(out, 0, MSG_STATUS_CODE_SIZE);
    out[0] = MSG_STATUS_CODE;
    out[1] = uint8_t(code);
    return MSG_STATUS_CODE_SIZE;
}

uint32_t msg_BuildChat(uint8_t* out, const char* text)
{
    if (!text)
        return 0;
    uint32_t n = 0;
    // A full 95 characters, with type and terminator, make 97 bytes, exactly MULTI_SEND_BUFFER.
    while (n < MULTI_CHAT_MAX && text[n])
        ++n;
    out[0] = MSG_CHAT;
    std::memcpy(out + 1, text, n);
    out[1 + n] = 0;
    return n + 2;
}

uint32_t msg_BuildError(uint8_t* out, const char* reason)
{
    char* text = reinterpret_cast<char*>(out + 1);
    out[0] = MSG_ERROR;
    msg_CopyName(text, MSG_ERROR_TEXT_SIZE, reinterpret_cast<const uint8_t*>(reason ? reason : ""),
                 MSG_ERROR_TEXT_SIZE);
    // Counts the type byte and the terminator: 127 characters need 129 bytes in out.
    return uint32_t(std::strlen(text)) + 2;
}

void msg_ReadError(char out[MSG_ERROR_TEXT_SIZE], const uint8_t* message, uint32_t length)
{
    out[0] = 0;
    if (message && length > 1)
        msg_CopyName(out, MSG_ERROR_TEXT_SIZE, message + 1, length - 1);
}

uint32_t msg_BuildViewedCar(uint8_t* out, uint32_t car)
{
    out[0] = MSG_VIEWED_CAR;
    out[1] = 0;
    out[2] = uint8_t(car);
    return MSG_VIEWED_CAR_SIZE;
}

uint32_t msg_BuildCarState(uint8_t* out, uint32_t capacity, uint32_t grid, uint32_t raceTime,
                             const uint8_t* packed, uint32_t packedSize)
{
    uint32_t type = 0;
    if (packedSize == PHY_STATE_FULL_SIZE)
        type = MSG_CAR_STATE;
    else if (packedSize == PHY_STATE_SHORT_SIZE)
        type = MSG_CAR_STATE_SHORT;
    else if (packedSize == PHY_STATE_MINIMAL_SIZE)
        type = MSG_CAR_STATE_SHORTEST;
    // Type 0 can stand for an unknown size because no car-state type is 0.
    if (!type || capacity < MSG_CAR_STATE_HEADER + packedSize)
        return 0;
    ByteWriter w(out, capacity);
    w.u8(uint8_t(type));
    w.u8(uint8_t(grid));
    w.u32le(raceTime);
    w.bytes(packed, packedSize);
    return uint32_t(w.size());
}
