/*
 * Exercises TcpSocket, SocketReader and HostEntry over real loopback connections. Cases that need
 * a peer start an EchoServer, connect to the port it reports, send through the socket and read the
 * echo back through a reader on that socket. The server is declared before the socket, so the
 * socket is destroyed first; the server's thread then sees the connection end and can be joined. A
 * read of 0 bytes can mean a time-out or a close, so the cases follow it with IsOpen.
 */
#include "foundation/tcp_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A loopback server written straight on the sockets API, independent of the
// code under test. It echoes what it receives and hangs up on "bye".
class EchoServer {
public:
    EchoServer()
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, so test runs don't collide; getsockname below
        // reads back which one it was.
        a.sin_port = 0;
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // Listening starts before the constructor returns, so a client can connect from the
        // backlog even if the thread hasn't reached accept yet.
        listen(m_listen, 4);
        socklen_t length = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &length);
        m_port = ntohs(a.sin_port);
        // Started last, because serve() reads m_listen, which must be set by then.
        m_thread = std::thread([this] { serve(); });
    }
    ~EchoServer()
    {
        // On Linux the shutdown wakes a thread still blocked in accept, which then returns -1. A
        // thread already serving ends when its client hangs up, so join() waits for that.
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        m_thread.join();
    }
    uint16_t port() const { return m_port; }

private:
    // Serves a single connection and then returns. "bye" counts as a hang-up when one recv
    // delivers exactly those three bytes; joined to other data it would be echoed.
    void serve()
    {
        int client = accept(m_listen, nullptr, nullptr);
        if (client < 0)
            return;
        char buffer[256];
        for (;;) {
            ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0 || (n == 3 && std::memcmp(buffer, "bye", 3) == 0))
                break;
            // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE
            // would end the whole test process.
            send(client, buffer, size_t(n), MSG_NOSIGNAL);
        }
        close(client);
    }

    int m_listen = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
};

// A loopback port that nobody listens on: bind one, then let it go.
uint16_t unusedPort()
{
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &length);
    close(probe);
    return ntohs(a.sin_port);
}

// Gathers count bytes across several reads, since TCP may deliver one send in pieces. A read of 0
// ends the loop, so a missing echo gives a short text and a failed comparison.
std::string readSome(SocketReader& in, uint32_t count)
{
    std::string text;
    char buffer[64];
    while (text.size() < count) {
        // Asks for no more than is still missing, so later bytes stay in the stream: with count 4
        // and 1 byte already read, it asks for 3.
        uint32_t n = in.Read(buffer, uint32_t(std::min<size_t>(sizeof buffer, count - text.size())));
        if (!n)
            break;
        text.append(buffer, n);
    }
    return text;
}

TEST(TcpClient, EchoTimeOutAndPeerClose)
{
    EchoServer server;
    TcpSocket socket("127.0.0.1", server.port());
    ASSERT_TRUE(socket.IsOpen());
    EXPECT_NE(socket.LocalPort(), 0);
    EXPECT_EQ(socket.Host().Address(), 0x7F000001u);
    SocketReader in(&socket);

    // Nothing waiting and no time allowed: back at once (a read that waited
    // for data would hang here, the server sends none), still connected.
    char buffer[16];
    EXPECT_EQ(in.Read(buffer, sizeof buffer), 0u);
    uint8_t byte = 0;
    EXPECT_EQ(in.GetByte(&byte), 0u);
    EXPECT_EQ(in.Available(), 0u);
    EXPECT_TRUE(socket.IsOpen());
    EXPECT_EQ(in.Skip(1), 0u);

    // Data through the echo.
    socket.SetTimeout(5, 0);
    ASSERT_EQ(socket.Send("hello", 5), 5u);
    // Takes just the 'h' off the front; the four bytes left must still be there for readSome.
    ASSERT_EQ(in.GetByte(&byte), 1u);
    EXPECT_EQ(byte, 'h');
    EXPECT_EQ(readSome(in, 4), "ello");

    // The server hangs up: the next read sees it and closes.
    ASSERT_EQ(socket.Send("bye", 3), 3u);
    EXPECT_EQ(in.Read(buffer, sizeof buffer), 0u);
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_EQ(in.Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(socket.Close(), 1u); // already closed
}

TEST(TcpClient, TimeOutBoundsTheWait)
{
    EchoServer server;
    TcpSocket socket(HostEntry("127.0.0.1"), server.port());
    ASSERT_TRUE(socket.IsOpen());
    // Zero seconds and 200000 microseconds, so 0.2 s. The check below accepts 190 ms, which leaves
    // room for coarse timers.
    socket.SetTimeout(0, 200000);
    SocketReader in(&socket);
    auto start = Clock::now();
    char buffer[4];
    EXPECT_EQ(in.Read(buffer, sizeof buffer), 0u);
    // It waited its time, and then gave up (the server never sends).
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(190));
    EXPECT_TRUE(socket.IsOpen());
}

TEST(TcpClient, BufferSizesAreTheirOwn)
{
    EchoServer server;
    TcpSocket socket("127.0.0.1", server.port());
    ASSERT_TRUE(socket.IsOpen());
    // The system may grant another size than the one asked for (Linux doubles it), so the setter's
    // answer is compared with the getter and not with 8192.
    uint32_t send = socket.SetSendBufferSize(8192);
    uint32_t receive = socket.SetReceiveBufferSize(131072);
    EXPECT_NE(send, 0u);
    EXPECT_EQ(send, socket.GetSendBufferSize());
    EXPECT_EQ(receive, socket.GetReceiveBufferSize());
    EXPECT_NE(receive, send);
    socket.Close();
    EXPECT_EQ(socket.GetReceiveBufferSize(), 0u);
    EXPECT_EQ(socket.SetSendBufferSize(1000), 0u);
}

TEST(TcpClient, AStartedConnectIsPolledWithoutWaiting)
{
    EchoServer server;
    TcpSocket socket;
    ASSERT_EQ(socket.StartConnect(HostEntry("127.0.0.1"), server.port()), 1u);
    int32_t state = 0;
    // PollConnect answers 0 while pending, 1 when connected and -1 on failure. The bounded count
    // makes a connect that never finishes fail the assertion instead of hanging.
    for (int i = 0; i < 100000 && state == 0; ++i)
        state = socket.PollConnect(); // loopback: done within a few polls
    ASSERT_EQ(state, 1);
    EXPECT_TRUE(socket.IsOpen());
    EXPECT_FALSE(socket.IsConnecting());
    EXPECT_NE(socket.LocalPort(), 0);
    socket.SetTimeout(5, 0);
    EXPECT_EQ(socket.Send("ping", 4), 4u);
    SocketReader in(&socket);
    EXPECT_EQ(readSome(in, 4), "ping");
    EXPECT_EQ(socket.PollConnect(), 1); // a connected socket stays so
    socket.Send("bye", 3);
    socket.Close();

    // Refused: the poll says so and leaves the socket closed.
    if (socket.StartConnect(HostEntry("127.0.0.1"), unusedPort())) {
        // Reset from the 1 of the first connect, or the loop would not run at all. A refusal may
        // also show at StartConnect itself, which skips this block; the socket must be closed
        // either way.
        state = 0;
        for (int i = 0; i < 100000 && state == 0; ++i)
            state = socket.PollConnect();
        EXPECT_EQ(state, -1);
    }
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_FALSE(socket.IsConnecting());
    EXPECT_EQ(socket.StartConnect(HostEntry(), 80), 0u);
    EXPECT_EQ(socket.PollConnect(), -1);
}

TEST(TcpClient, FailuresGiveZero)
{
    TcpSocket socket;
    EXPECT_EQ(socket.Connect("127.0.0.1", unusedPort()), 0u);
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_EQ(socket.Connect(HostEntry(), 80), 0u);
    EXPECT_EQ(socket.Connect("", 80), 0u);
    EXPECT_EQ(socket.Send("x", 1), 0u);
    SocketReader in(&socket);
    char buffer[2];
    EXPECT_EQ(in.Read(buffer, 2), 0u);
}

TEST(TcpClient, HostEntriesKeepTheirOwnValues)
{
    HostEntry one("127.0.0.1");
    // Resolved while one is still in use: if entries shared their storage, one would now read
    // 127.0.0.2.
    HostEntry two("127.0.0.2");
    ASSERT_TRUE(one.IsResolved());
    ASSERT_TRUE(two.IsResolved());
    EXPECT_EQ(one.Address(), 0x7F000001u);
    EXPECT_EQ(two.Address(), 0x7F000002u);
    EXPECT_EQ(one.AddressText(), "127.0.0.1");
    EXPECT_NE(one, two);
    EXPECT_EQ(HostEntry::FromAddressOf(one), one);
    EXPECT_FALSE(HostEntry::FromAddressOf(HostEntry()).IsResolved());

    HostEntry copy = one;
    copy = HostEntry(); // an unresolved source changes nothing
    EXPECT_EQ(copy, one);
    copy = two;
    EXPECT_EQ(copy, two);
    EXPECT_FALSE(HostEntry("").IsResolved());
    EXPECT_FALSE(HostEntry().Name().Length());
}

TEST(TcpClient, AttachTakesOverAnAcceptedConnection)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    listen(listener, 1);
    socklen_t length = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);

    // The connect completes against the listen backlog, so one thread can connect first and accept
    // afterwards.
    TcpSocket client("127.0.0.1", ntohs(a.sin_port));
    ASSERT_TRUE(client.IsOpen());
    int accepted = accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    close(listener);

    TcpSocket server;
    // The socket takes over the descriptor, which the test never closes itself. The port passed is
    // the listener's, the accepted end's own; the client's port is not passed, so RemotePort has
    // to find it from the connection.
    ASSERT_EQ(server.Attach(accepted, 0x7F000001u, ntohs(a.sin_port)), 1u);
    EXPECT_TRUE(server.IsOpen());
    EXPECT_EQ(server.LocalPort(), ntohs(a.sin_port));
    EXPECT_EQ(server.RemotePort(), client.LocalPort());
    EXPECT_EQ(server.Host().Address(), 0x7F000001u);

    ASSERT_EQ(server.Send("ok", 2), 2u);
    client.SetTimeout(5, 0);
    SocketReader in(&client);
    char buffer[2];
    EXPECT_EQ(in.Read(buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "ok");
}

} // namespace
