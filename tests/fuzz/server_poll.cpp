// Datagrams as anyone may send them to a running game server: the input is
// a run of records, a u16 length and that many bytes, each one datagram sent
// from a loopback socket to the server, which polls after each one on a clock
// that moves a quarter second per record. A datagram on the loopback is there
// once sent: the polls never wait. Messages are echoed, so the
// channels' sending side runs too.
#include "multiplayer/server.h"
#include "support/loopback_server.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

double g_now = 0;
double fuzzClock() { return g_now; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SocketRecord peer;
    if (!socket_OpenOnPort(&peer, "127.0.0.1", 0))
        return 0;
    auto server = std::make_unique<AprotServer>();
    server->clock = &fuzzClock;
    g_now = 10.0;
    ServerSettings settings = server_DefaultSettings();
    settings.maxClients = 3;
    settings.windowSize = 4;
    uint32_t started = startOnLoopback(server.get(), &settings);
    if (started != APROT_OK) {
        socket_Close(&peer);
        return 0;
    }
    peer.peer = server->socket.local;

    size_t at = 0;
    while (size - at >= 2) {
        size_t length = size_t(data[at] | data[at + 1] << 8);
        at += 2;
        if (length > size - at)
            length = size - at;
        if (length > APROT_DATAGRAM_SIZE)
            length = APROT_DATAGRAM_SIZE;
        socket_Send(&peer, data + at, uint32_t(length));
        at += length;
        g_now += 0.25;
        for (int polls = 0; polls < 64; ++polls) {
            uint32_t client = 0, messageLength = 0, flags = 0;
            const uint8_t* message = nullptr;
            uint32_t result = server_Poll(server.get(), &client, &message, &messageLength, 0, &flags);
            if (result == APROT_NOTHING)
                break;
            if (result == APROT_OK) {
                if (messageLength > CHANNEL_MAX_MESSAGE || client < 1 || client > settings.maxClients)
                    __builtin_trap();
                server_Send(server.get(), client, message, messageLength, flags);
            }
        }
        server_Flush(server.get());
        // Whatever the server answered is read off and forgotten.
        uint8_t sink[APROT_RECEIVE_BUFFER_SIZE];
        uint32_t sinkLength = APROT_DATAGRAM_SIZE;
        while (socket_Receive(&peer, sink, &sinkLength))
            sinkLength = APROT_DATAGRAM_SIZE;
    }
    server_Stop(server.get());
    socket_Close(&peer);
    return 0;
}
