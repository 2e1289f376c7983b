// Datagrams as anyone may send them to a running game server: the input is
// a run of records, a u16 length and that many bytes, each one datagram sent
// from a loopback socket to the server, which polls after each one on a clock
// that moves a quarter second per record. A datagram on the loopback is there
// once sent: the polls never wait. Messages are echoed, so the channels'
// sending side runs too. The sending socket and the server's record are set
// up once per process; each input starts the server afresh on the same port,
// so no input meets another's clients.
#include "server/server.h"
#include "support/loopback_server.h"

#include <cstddef>
#include <cstdint>

namespace {

double g_now = 0;
double fuzzClock() { return g_now; }

struct Rig {
    SocketRecord peer;
    AprotServer server;
    ServerSettings settings;
    bool ready = false;
};

// Whatever the server sent is read off and forgotten.
void drain(SocketRecord* peer)
{
    uint8_t sink[APROT_RECEIVE_BUFFER_SIZE];
    uint32_t length = APROT_DATAGRAM_SIZE;
    while (socket_Receive(peer, sink, &length))
        length = APROT_DATAGRAM_SIZE;
}

// The process's rig with its server started for one input; null when no
// server can be started.
Rig* startRig()
{
    static Rig* rig = [] {
        auto* r = new Rig();
        r->server.clock = &fuzzClock;
        r->settings = server_DefaultSettings();
        r->settings.maxClients = 3;
        r->settings.windowSize = 4;
        r->ready = socket_OpenOnPort(&r->peer, "127.0.0.1", 0);
        return r;
    }();
    if (!rig->ready)
        return nullptr;
    g_now = 10.0;
    // The port the last input's server let go of is taken again; a first
    // start, or one whose port someone took meanwhile, finds a free one.
    uint32_t started = rig->settings.port ? server_Start(&rig->server, APROT_GAME_VERSION, &rig->settings)
                                          : uint32_t(APROT_PORT_FAILED);
    if (started != APROT_OK)
        started = startOnLoopback(&rig->server, &rig->settings);
    if (started != APROT_OK)
        return nullptr;
    drain(&rig->peer);
    rig->peer.peer = rig->server.socket.local;
    return rig;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Rig* rig = startRig();
    if (!rig)
        return 0;
    AprotServer* server = &rig->server;
    size_t at = 0;
    while (size - at >= 2) {
        size_t length = size_t(data[at] | data[at + 1] << 8);
        at += 2;
        if (length > size - at)
            length = size - at;
        if (length > APROT_DATAGRAM_SIZE)
            length = APROT_DATAGRAM_SIZE;
        socket_Send(&rig->peer, data + at, uint32_t(length));
        at += length;
        g_now += 0.25;
        for (int polls = 0; polls < 64; ++polls) {
            uint32_t client = 0, messageLength = 0, flags = 0;
            const uint8_t* message = nullptr;
            uint32_t result = server_Poll(server, &client, &message, &messageLength, 0, &flags);
            if (result == APROT_NOTHING)
                break;
            if (result == APROT_OK) {
                if (messageLength > CHANNEL_MAX_MESSAGE || client < 1 || client > rig->settings.maxClients)
                    __builtin_trap();
                server_Send(server, client, message, messageLength, flags);
            }
        }
        server_Flush(server);
        drain(&rig->peer);
    }
    server_Stop(server);
    return 0;
}
