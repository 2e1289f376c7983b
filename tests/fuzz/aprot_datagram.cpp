// Datagrams as a channel end receives them: the input is a run of records, a
// u16 length and that many bytes, each one datagram. Each is read as a
// transport message, or expanded, taken by the channel and read out to the
// end; the channel answers with its acknowledgements.
#include "network/aprot.h"
#include "network/channel.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Channel channel{};
    if (channel_Open(&channel, 4, 1) != APROT_OK)
        return 0;
    // A reliable packet out and waiting, so acknowledgements have one to free.
    const uint8_t hello[] = {'h', 'e', 'l', 'l', 'o'};
    channel_Queue(&channel, hello, sizeof hello, CHANNEL_RELIABLE);
    const uint8_t* out = nullptr;
    uint32_t outLength = 0;
    while (channel_NextDatagram(&channel, 1.0, &out, &outLength)) {
    }

    size_t at = 0;
    double now = 1.0;
    while (size - at >= 2) {
        size_t length = size_t(data[at] | data[at + 1] << 8);
        at += 2;
        if (length > size - at)
            length = size - at;
        // A receive buffer: one byte more than any receive asks for.
        uint8_t buffer[APROT_RECEIVE_BUFFER_SIZE] = {};
        uint32_t received = uint32_t(length < size_t(APROT_DATAGRAM_SIZE) ? length : size_t(APROT_DATAGRAM_SIZE));
        std::memcpy(buffer, data + at, received);
        at += length;
        now += 0.25;

        AprotTransport message{};
        aprot_ReadTransport(buffer, received, &message);
        uint16_t control = uint16_t(buffer[1] | buffer[2] << 8);
        if (received < APROT_HEADER_SIZE || (control & APROT_TYPE_MASK) != APROT_DATA)
            continue;
        if (!aprot_ExpandDataPacket(buffer, &received))
            continue;
        if (channel_Take(&channel, buffer, received, now) != APROT_OK)
            break;
        const uint8_t* read = nullptr;
        uint32_t readLength = 0;
        while (channel_Read(&channel, &read, &readLength)) {
            if (readLength > CHANNEL_MAX_MESSAGE)
                __builtin_trap();
            volatile uint8_t sink = readLength ? read[readLength - 1] : 0;
            (void)sink;
        }
        for (int i = 0; i < 4 && channel_NextDatagram(&channel, now, &out, &outLength); ++i) {
            if (outLength > APROT_DATAGRAM_SIZE)
                __builtin_trap();
        }
    }
    channel_Close(&channel);
    return 0;
}
