/*
 * Runs the socket layer against the real network stack of this machine, over loopback. A shared
 * fixture starts the layer, hands each test two records, and closes both before stopping it. The
 * tests open records by port or by host, then check the handle, the local address and the peer
 * that the calls leave behind. The peer is the state that matters most: opening to a host or
 * setting it fills it in, a receive that notes the sender replaces it, and a send goes to it.
 */
#include "network/socket.h"

#include "platform/udp.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;

// The steady clock never steps back, so a change of the system time during a test can't bend the
// result.
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both records are closed after each test, opened or not, so socket_Close has to accept a record
// that never held a socket.
class Sockets : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, but TearDown still runs.
    void SetUp() override { ASSERT_EQ(WSAInit(), 1u); }
    void TearDown() override
    {
        socket_Close(&server);
        socket_Close(&client);
        socket_Stop();
    }
    SocketRecord server;
    SocketRecord client;
};

TEST_F(Sockets, OnlyTheBroadcastTextMakesABroadcastSocket)
{
    // Nothing is sent: the socket option and the peer tell it all.
    struct Case {
        const char* host;
        bool broadcast;
        uint32_t peer;
    };
    // The second host differs from the broadcast address in its last bit only, so a check of just
    // the leading part of the text would fail here.
    const Case cases[] = {
        {"255.255.255.255", true, 0xFFFFFFFFu},
        {"255.255.255.254", false, 0xFFFFFFFEu},
        {"127.0.0.1", false, kLoopback},
        {"localhost", false, kLoopback},
    };
    for (const auto& c : cases) {
        SocketRecord record;
        ASSERT_TRUE(socket_OpenToHost(&record, c.host, 16600)) << c.host;
        EXPECT_EQ(platform::udp_IsBroadcast(record.handle), c.broadcast) << c.host;
        EXPECT_EQ(record.peer.family, SOCKET_FAMILY_INET);
        EXPECT_EQ(record.peer.address, c.peer) << c.host;
        EXPECT_EQ(record.peer.port, 16600);
        // Bound to a free local port of its own.
        EXPECT_NE(record.local.port, 0);
        socket_Close(&record);
        EXPECT_EQ(record.handle, platform::UDP_NO_HANDLE);
    }
}

TEST_F(Sockets, AnAnswerGoesBackToWhoeverSentLast)
{
    // Port 0 lets the system pick a free port, so parallel runs don't collide; the port chosen is
    // read back from server.local.
    ASSERT_TRUE(socket_OpenOnPort(&server, "127.0.0.1", 0));
    EXPECT_EQ(server.peer.family, 0);
    ASSERT_NE(server.local.port, 0);
    ASSERT_TRUE(socket_OpenToHost(&client, "127.0.0.1", server.local.port));

    char buffer[64];
    // The length goes in as the buffer's capacity and comes back as the bytes received, 0 after a
    // failure. It must be set again before each receive.
    uint32_t length = sizeof buffer;
    // Nothing queued: nothing received, without a wait (a blocking receive
    // would hang here).
    EXPECT_FALSE(socket_ReceiveFrom(&server, buffer, &length));
    EXPECT_EQ(length, 0u);

    ASSERT_TRUE(socket_Send(&client, "query", 5));
    // Only the server has data waiting, yet the wait covers both records: one ready socket is
    // enough to end it. The client stands first so that a count of 1 later waits for it alone.
    SocketRecord* both[] = {&client, &server};
    ASSERT_TRUE(socket_Wait(both, 2, 5.0));
    length = sizeof buffer;
    ASSERT_TRUE(socket_ReceiveFrom(&server, buffer, &length));
    EXPECT_EQ(std::string(buffer, length), "query");
    uint32_t none = sizeof buffer;
    EXPECT_FALSE(socket_ReceiveFrom(&server, buffer + 32, &none)) << "one datagram, received once";
    char text[SOCKET_TEXT_SIZE];
    uint16_t port = 0;
    socket_PeerText(&server, text, &port);
    EXPECT_STREQ(text, "127.0.0.1");
    EXPECT_EQ(port, client.local.port);

    // The server was never given a peer; the answer finds its way through the one stored by
    // socket_ReceiveFrom.
    ASSERT_TRUE(socket_Send(&server, "answer", 6));
    ASSERT_TRUE(socket_Wait(both, 1, 5.0));
    SocketAddress before;
    socket_GetPeer(&client, &before);
    length = sizeof buffer;
    ASSERT_TRUE(socket_Receive(&client, buffer, &length));
    EXPECT_EQ(std::string(buffer, length), "answer");
    // A plain receive leaves the peer alone.
    EXPECT_EQ(client.peer.port, before.port);
    EXPECT_EQ(client.peer.address, before.address);
}

TEST_F(Sockets, AWaitWithoutSocketsSleeps)
{
    auto start = std::chrono::steady_clock::now();
    // With a count of 0 the null array is allowed, and the call must last the whole timeout before
    // it returns false.
    EXPECT_FALSE(socket_Wait(nullptr, 0, 0.05));
    EXPECT_GE(secondsSince(start), 0.05);
    ASSERT_TRUE(socket_OpenOnPort(&server, "127.0.0.1", 0));
    SocketRecord* one[] = {&server};
    // A timeout of 0 makes the wait a plain poll.
    EXPECT_FALSE(socket_Wait(one, 1, 0.0));
}

TEST_F(Sockets, ResolvingCopiesDottedAddressesAndLooksUpNames)
{
    struct Case {
        const char* host;
        uint32_t resolved;
        const char* dotted;
        bool reported;
    };
    const Case cases[] = {
        {"127.0.0.1", 1, "127.0.0.1", false},
        {"192.168.100.200", 1, "192.168.100.200", false},
        {"localhost", 1, "127.0.0.1", false},
        // A lookup would read this as 127.0.0.1: the failure shows none ran.
        {"127.000.000.0001", 0, "", true},
        {"", 0, "", true},
    };
    for (const auto& c : cases) {
        LogCapture log;
        // Filled beforehand, so that an empty result proves a failed lookup cleared the text.
        char out[SOCKET_TEXT_SIZE] = "unchanged";
        EXPECT_EQ(socket_Resolve(out, c.host), c.resolved) << c.host;
        EXPECT_STREQ(out, c.dotted) << c.host;
        EXPECT_EQ(log.contains(std::string("DNS lookup failed for: ") + c.host), c.reported) << c.host;
    }
    SocketRecord record;
    LogCapture log;
    EXPECT_FALSE(socket_OpenToHost(&record, "127.000.000.0001", 16600));
    EXPECT_EQ(record.handle, platform::UDP_NO_HANDLE);
    // The server isn't open in this test: setting a peer needs no socket.
    EXPECT_TRUE(socket_SetPeerByName(&server, "localhost", 17000));
    EXPECT_EQ(server.peer.address, kLoopback);
    EXPECT_EQ(server.peer.port, 17000);
}

TEST_F(Sockets, APortInUseIsReportedAndLeavesNoSocket)
{
    ASSERT_TRUE(socket_OpenOnPort(&server, "127.0.0.1", 0));
    LogCapture log;
    std::string why;
    // The server still holds the port, so this second bind must fail.
    EXPECT_FALSE(socket_OpenOnPort(&client, "127.0.0.1", server.local.port, &why));
    // The port and the system's reason, after the report's own words.
    const std::string port = "Port " + std::to_string(server.local.port) + " of 127.0.0.1: Address already in use";
    EXPECT_TRUE(log.contains("Cannot bind to port. " + port)) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(why, port);
    EXPECT_EQ(client.handle, platform::UDP_NO_HANDLE);
}

TEST_F(Sockets, AddressesReadAsDottedTextAndHostPort)
{
    // 0xC0A80A01 splits into C0, A8, 0A and 01: 192.168.10.1.
    SocketAddress address{SOCKET_FAMILY_INET, 27900, 0xC0A80A01u};
    char text[SOCKET_TEXT_SIZE];
    uint16_t port = 0;
    socket_AddressText(&address, text, &port);
    EXPECT_STREQ(text, "192.168.10.1");
    EXPECT_EQ(port, 27900);
    socket_SetPeer(&server, &address);
    socket_PeerText(&server, text, &port);
    EXPECT_STREQ(text, "192.168.10.1");
}

} // namespace
