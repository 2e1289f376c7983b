// A game server and its clients in one process on loopback sockets, with a
// clock the test moves by hand; raw sockets stand in for misbehaving peers,
// a silent server and a master server.
#pragma once
#include "network/client.h"
#include "network/link.h"
#include "server/server.h"

#include "foundation/timers.h"
#include "support/fake_clock.h"
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace game_test {

using Bytes = std::vector<uint8_t>;

// One polled result. The message is a copy of its own, so it outlives the next poll; `hear` sets
// client to 0, as a client has no slot number to report.
struct Event {
    uint32_t result;
    uint32_t client;
    std::string message;
    uint32_t flags;
};

// The length alone bounds the string, so zero bytes inside a message are kept; a poll that leaves
// data null and length 0 gives an empty string.
inline std::string text(const uint8_t* data, uint32_t length)
{
    return std::string(reinterpret_cast<const char*>(data), length);
}

// A bare socket on loopback that the test drives byte by byte; it sends from
// 127.0.0.1 unless given another loopback address.
struct Raw {
    // Port 0 leaves the choice to the system; `port` reads back what was bound.
    explicit Raw(const char* from = "127.0.0.1") { EXPECT_TRUE(socket_OpenOnPort(&socket, from, 0)); }
    ~Raw() { socket_Close(&socket); }
    uint16_t port() const { return socket.local.port; }

    void send(uint16_t to, const Bytes& datagram)
    {
        // The peer is set on each send, so one socket can address several ports in turn.
        socket.peer = SocketAddress{SOCKET_FAMILY_INET, to, 0x7F000001};
        EXPECT_EQ(socket_Send(&socket, datagram.data(), uint32_t(datagram.size())), 1u);
    }
    void send(uint16_t to, const AprotTransport& message)
    {
        Bytes datagram(APROT_DATAGRAM_SIZE);
        // The buffer starts at the full datagram size and shrinks to the length the writer
        // returns, so no padding is sent.
        datagram.resize(aprot_WriteTransport(&message, datagram.data(), uint32_t(datagram.size())));
        send(to, datagram);
    }
    // Everything that arrives within the wait (s) of the last datagram.
    std::vector<Bytes> receive(double wait = 0.05)
    {
        std::vector<Bytes> out;
        SocketRecord* sockets[] = {&socket};
        for (;;) {
            uint8_t buffer[APROT_RECEIVE_BUFFER_SIZE];
            // Set anew on each pass, because the receive call overwrites it with the datagram's
            // size.
            uint32_t length = APROT_DATAGRAM_SIZE;
            if (socket_ReceiveFrom(&socket, buffer, &length)) {
                out.emplace_back(buffer, buffer + length);
                continue;
            }
            // Waits only once the socket is drained. Each arrival begins the wait again, so the
            // whole call can last longer than `wait`.
            if (!socket_Wait(sockets, 1, wait))
                return out;
        }
    }
    SocketRecord socket;
};

inline AprotTransport message(uint8_t sender, uint32_t type)
{
    AprotTransport m{};
    m.sender = sender;
    m.type = uint8_t(type);
    return m;
}

inline AprotTransport read(const Bytes& datagram)
{
    AprotTransport m{};
    EXPECT_EQ(aprot_ReadTransport(datagram.data(), uint32_t(datagram.size()), &m), 1u);
    return m;
}

// The type sits in the masked bits of the second byte; datagrams under three bytes count as none,
// whatever they hold.
inline uint32_t countOf(const std::vector<Bytes>& datagrams, uint32_t type)
{
    uint32_t n = 0;
    for (const Bytes& d : datagrams)
        n += d.size() >= 3 && (d[1] & APROT_TYPE_MASK) == type;
    return n;
}

class Game : public ::testing::Test {
protected:
    void SetUp() override
    {
        timer_Restart();
        server = std::make_unique<AprotServer>();
    }
    void TearDown() override
    {
        // Clients leave while the server still exists; the objects themselves are freed later,
        // with the fixture.
        for (auto& c : clients)
            client_Disconnect(c.get());
        server_Stop(server.get());
        timer_Restart();
    }

    static ServerSettings settings(uint32_t maxClients = 8, const char* password = "")
    {
        ServerSettings s = server_DefaultSettings();
        s.maxClients = maxClients;
        std::snprintf(s.password, sizeof s.password, "%s", password);
        return s;
    }
    // Starts the server on a free loopback port.
    uint32_t start(ServerSettings s) { return startOnLoopback(server.get(), &s); }
    // Read from the running server's settings, so call `start` first.
    uint16_t port() const { return uint16_t(server->settings.port); }
    std::string address() const { return "127.0.0.1:" + std::to_string(port()); }

    // Polls the server until nothing is left.
    std::vector<Event> serve(double wait = 0.02)
    {
        std::vector<Event> events;
        for (;;) {
            uint32_t client = 0, length = 0, flags = 0;
            const uint8_t* data = nullptr;
            uint32_t result = server_Poll(server.get(), &client, &data, &length, wait, &flags);
            if (result == APROT_NOTHING)
                return events;
            // Copied here, before the next poll can change what `data` points to.
            events.push_back({result, client, text(data, length), flags});
        }
    }
    static std::vector<Event> hear(AprotClient* c, double wait = 0.02)
    {
        std::vector<Event> events;
        for (;;) {
            uint32_t length = 0, flags = 0;
            const uint8_t* data = nullptr;
            uint32_t result = client_Poll(c, &data, &length, wait, &flags);
            // A lost connection ends the loop as silence does; other results, failures included,
            // are recorded as events. The server is not polled here.
            if (result == APROT_NOTHING || result == APROT_NOT_CONNECTED)
                return events;
            events.push_back({result, 0, text(data, length), flags});
        }
    }

    AprotClient* newClient(uint32_t gameVersion = APROT_GAME_VERSION)
    {
        // Held by pointer, so the returned address stays valid as the vector grows. The fixture
        // owns the client.
        clients.push_back(std::make_unique<AprotClient>());
        EXPECT_EQ(client_Init(clients.back().get(), gameVersion, CHANNEL_CLIENT_WINDOW), APROT_OK);
        return clients.back().get();
    }
    // Connects while the server is polled; the clock moves a quarter second
    // whenever nothing happens.
    uint32_t connect(AprotClient* c, const std::string& to, const char* password = "")
    {
        uint32_t result = client_ConnectStart(c, to.c_str(), password, 10.0);
        // A failed start skips the loop and its result is returned. Otherwise there are at most
        // 100 rounds, which move the clock up to 100 x 0.25 = 25 s.
        for (int i = 0; i < 100 && result == APROT_OK; ++i) {
            auto events = serve();
            // Kept for the test to look at, since `serve` has already taken these events from the
            // server.
            seen.insert(seen.end(), events.begin(), events.end());
            SocketRecord* sockets[] = {&c->socket};
            socket_Wait(sockets, 1, 0.02);
            // Runs whether or not a datagram came, so the client can also act on time passing.
            uint32_t step = client_ConnectStep(c);
            if (step != APROT_NOTHING)
                return step;
            clock.advanceSeconds(0.25);
        }
        return result;
    }
    // Connects and sees the server take the acknowledgement: the client number.
    uint32_t join(AprotClient* c, const char* password = "")
    {
        EXPECT_EQ(connect(c, address(), password), APROT_OK);
        auto events = serve();
        EXPECT_EQ(events.size(), 1u);
        // The checks above record a failure but carry on, so this guards the indexing below.
        if (events.size() != 1)
            return 0;
        EXPECT_EQ(events[0].result, uint32_t(SERVER_JOINED));
        EXPECT_EQ(events[0].client, c->ownSlot);
        return events[0].client;
    }

    // Declared first, so it is destroyed last, after the server and the clients.
    FakeClock clock{5'000'000'000};
    std::unique_ptr<AprotServer> server;
    std::vector<std::unique_ptr<AprotClient>> clients;
    // Events served during `connect`, added up over all its calls; those `join` serves afterwards
    // are not included.
    std::vector<Event> seen;
};

} // namespace game_test
