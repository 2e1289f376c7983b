// The aprot program as separate processes on loopback: a server, clients and
// browses, and Debian's qstat reading the server's status answers.
#include "network/aprot.h"
#include "network/socket.h"
#include "support/file_wait.h"
#include "support/loopback_server.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string kAprot = VRAX_BIN_DIR "/aprot";

// A program running in the background, its output in files; stopped when
// the test ends.
class Process {
public:
    Process(const std::vector<std::string>& argv, const std::string& out) : m_pid(startProgram(argv, out, out + ".err"))
    {
    }
    ~Process() { stop(); }
    int wait()
    {
        if (m_pid > 0) {
            m_status = waitProgram(m_pid);
            m_pid = -1;
        }
        return m_status;
    }
    // Asks it to stop as a person at the terminal would, and waits.
    int stop()
    {
        if (m_pid > 0)
            kill(m_pid, SIGTERM);
        return wait();
    }

private:
    int m_pid = -1;
    int m_status = -1;
};

std::string readOutput(const TempDir& dir, const std::string& name)
{
    auto bytes = dir.read(name);
    return std::string(bytes.begin(), bytes.end());
}

// The last statistics line of a client's output shows reliable echoes.
bool reliableEchoes(const std::string& out)
{
    const size_t last = out.rfind("sent ");
    return last != std::string::npos && out.find("reliable)\n", last) != std::string::npos &&
           out.find("(0 reliable)\n", last) == std::string::npos;
}

// Whether the server comes up at the address: once it says so (in
// serve.txt), a browse finds it, its output left in browse.txt.
bool answersBrowse(const TempDir& dir, const std::string& at)
{
    return waitForText(dir / "serve.txt", "serving on port") &&
           runProgram({kAprot, "browse", at, "--seconds", "5"}, (dir / "browse.txt").string()) == 0;
}

TEST(AprotProgram, ServesClientsAndAnswersQstat)
{
    if (!programAvailable("quakestat"))
        GTEST_SKIP() << "qstat is not installed";
    TempDir dir;
    dir.write("password", std::string("Hush\n"));
    dir.write("wrong", std::string("Loud\n"));
    const std::string port = std::to_string(loopbackFreePort());
    const std::string at = "127.0.0.1:" + port;
    Process server({kAprot, "serve", "--port", port, "--bind", "127.0.0.1", "--max", "4", "--password-file",
                    (dir / "password").string(), "--name", "Loop Test", "--map", "Ring"},
                   (dir / "serve.txt").string());
    ASSERT_TRUE(answersBrowse(dir, at)) << readOutput(dir, "serve.txt.err");
    EXPECT_NE(readOutput(dir, "browse.txt").find("\\hostname\\Loop Test\\mapname\\Ring\\numplayers\\0\\maxplayers\\4"),
              std::string::npos)
        << readOutput(dir, "browse.txt");

    // The clients stay until they are stopped.
    Process one({kAprot, "connect", at, "--password-file", (dir / "password").string()}, (dir / "one.txt").string());
    Process two({kAprot, "connect", at, "--password-file", (dir / "password").string()}, (dir / "two.txt").string());
    EXPECT_EQ(runProgram({kAprot, "connect", at, "--password-file", (dir / "wrong").string(), "--seconds", "1"},
                         (dir / "wrong.txt").string()),
              17);
    EXPECT_NE(readOutput(dir, "wrong.txt").find("refused: wrong password (17)"), std::string::npos);

    // qstat's own reader of this backslash protocol, with rules and players,
    // once the server has taken both clients.
    ASSERT_TRUE(waitForText(dir / "serve.txt", "client 2 joined")) << readOutput(dir, "serve.txt");
    ASSERT_EQ(runProgram({"quakestat", "-gps", at, "-R", "-P", "-raw", "|"}, (dir / "qstat.txt").string()), 0);
    const std::string answer = readOutput(dir, "qstat.txt");
    EXPECT_NE(answer.find("GPS|" + at + "|Loop Test|Ring|4|2|"), std::string::npos) << answer;
    EXPECT_NE(answer.find("password=1"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Client 1|"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Client 2|"), std::string::npos) << answer;

    // Echoes came back, reliable ones among them: then the clients leave.
    for (const char* name : {"one.txt", "two.txt"})
        EXPECT_TRUE(waitForChange(
                        dir.path(), [&] { return reliableEchoes(readOutput(dir, name)); }, kWaitGuardMs) == 1)
            << readOutput(dir, name);
    EXPECT_EQ(one.stop(), 0);
    EXPECT_EQ(two.stop(), 0);
    for (const char* name : {"one.txt", "two.txt"}) {
        std::string out = readOutput(dir, name);
        EXPECT_NE(out.find("connected to " + at + " as client "), std::string::npos) << out;
        EXPECT_TRUE(reliableEchoes(out)) << out;
    }
    // The server takes the leave before it is stopped.
    EXPECT_TRUE(waitForText(dir / "serve.txt", "client 1 left")) << readOutput(dir, "serve.txt");
    EXPECT_EQ(server.stop(), 0);
    std::string served = readOutput(dir, "serve.txt");
    EXPECT_NE(served.find("client 1 joined from 127.0.0.1:"), std::string::npos) << served;
    EXPECT_NE(served.find("client 2 joined from 127.0.0.1:"), std::string::npos) << served;
    EXPECT_NE(served.find("client 1 left: disconnected (21)"), std::string::npos) << served;
    for (const char* name : {"serve.txt", "serve.txt.err", "one.txt", "one.txt.err", "two.txt", "wrong.txt",
                             "wrong.txt.err", "qstat.txt", "browse.txt"})
        EXPECT_EQ(readOutput(dir, name).find("Hush"), std::string::npos) << name;
}

// A bare socket from a loopback address, speaking to the server byte by byte.
struct Peer {
    explicit Peer(const char* from, int port) : to(uint16_t(port))
    {
        EXPECT_TRUE(socket_OpenOnPort(&socket, from, 0));
    }
    ~Peer() { socket_Close(&socket); }
    void send(const std::string& bytes)
    {
        socket.peer = SocketAddress{SOCKET_FAMILY_INET, to, 0x7F000001};
        socket_Send(&socket, bytes.data(), uint32_t(bytes.size()));
    }
    void send(const AprotTransport& message)
    {
        uint8_t datagram[APROT_DATAGRAM_SIZE];
        uint32_t length = aprot_WriteTransport(&message, datagram, sizeof datagram);
        send(std::string(reinterpret_cast<const char*>(datagram), length));
    }
    // The next datagram within the wait (s), empty when none came.
    std::string receive(double wait)
    {
        SocketRecord* sockets[] = {&socket};
        socket_Wait(sockets, 1, wait);
        char buffer[APROT_RECEIVE_BUFFER_SIZE];
        uint32_t length = APROT_DATAGRAM_SIZE;
        if (!socket_ReceiveFrom(&socket, buffer, &length))
            return {};
        return std::string(buffer, length);
    }
    // Connects and acknowledges: the slot, 0 when no accept came.
    uint32_t join()
    {
        AprotTransport request{};
        request.sender = APROT_CONNECT_SENDER;
        request.type = APROT_CONNECT;
        request.version = aprot_VersionWord(APROT_GAME_VERSION);
        send(request);
        for (int i = 0; i < 4; ++i) {
            std::string answer = receive(1.0);
            AprotTransport accept{};
            if (answer.empty())
                return 0;
            if (!aprot_ReadTransport(reinterpret_cast<const uint8_t*>(answer.data()), uint32_t(answer.size()),
                                     &accept) ||
                accept.type == APROT_REFUSE)
                return 0;
            if (accept.type != APROT_ACCEPT)
                continue;
            AprotTransport ack{};
            ack.sender = aprot_SenderByte(accept.slot);
            ack.type = APROT_ACCEPT_ACK;
            send(ack);
            return accept.slot;
        }
        return 0;
    }
    SocketRecord socket;
    uint16_t to;
};

TEST(AprotProgram, AForgedPongAndAHoardingAddressLeaveItServingOthers)
{
    TempDir dir;
    const int port = loopbackFreePort();
    const std::string at = "127.0.0.1:" + std::to_string(port);
    Process server({kAprot, "serve", "--port", std::to_string(port), "--bind", "127.0.0.1", "--max", "8",
                    "--per-address", "2"},
                   (dir / "serve.txt").string());
    ASSERT_TRUE(answersBrowse(dir, at)) << readOutput(dir, "serve.txt.err");

    // A connected peer's pong with a clock no ping ever carried, then the
    // players asked for: the ping the answer shows is still the first 5 s.
    Peer forger("127.0.0.2", port);
    uint32_t slot = forger.join();
    ASSERT_NE(slot, 0u);
    AprotTransport pong{};
    pong.sender = aprot_SenderByte(slot);
    pong.type = APROT_PONG;
    pong.clock = -1e30f;
    forger.send(pong);
    Peer asker("127.0.0.3", port);
    asker.send("\\players\\");
    std::string players = asker.receive(5.0);
    EXPECT_NE(players.find("\\ping_0\\5000"), std::string::npos) << players << readOutput(dir, "serve.txt.err");

    // Ten more ports of the forger's address: one more slot, no more.
    std::vector<std::unique_ptr<Peer>> ports;
    uint32_t taken = 1;
    for (int i = 0; i < 10; ++i) {
        ports.push_back(std::make_unique<Peer>("127.0.0.2", port));
        taken += ports.back()->join() != 0;
    }
    EXPECT_EQ(taken, 2u);
    // A player from another address still joins.
    EXPECT_EQ(runProgram({kAprot, "connect", at, "--seconds", "1"}, (dir / "player.txt").string()), 0);
    EXPECT_NE(readOutput(dir, "player.txt").find("connected to " + at), std::string::npos)
        << readOutput(dir, "player.txt");
    EXPECT_EQ(server.stop(), 0);
}

// A client from an address that already holds as many clients as the
// server takes from one is refused, and says so in words.
TEST(AprotProgram, AFullAddressIsRefusedInWords)
{
    TempDir dir;
    const int port = loopbackFreePort();
    const std::string at = "127.0.0.1:" + std::to_string(port);
    Process server({kAprot, "serve", "--port", std::to_string(port), "--bind", "127.0.0.1", "--per-address", "1"},
                   (dir / "serve.txt").string());
    ASSERT_TRUE(answersBrowse(dir, at)) << readOutput(dir, "serve.txt.err");
    Process first({kAprot, "connect", at}, (dir / "first.txt").string());
    ASSERT_TRUE(waitForText(dir / "serve.txt", "client 1 joined")) << readOutput(dir, "serve.txt");
    EXPECT_EQ(runProgram({kAprot, "connect", at, "--seconds", "1"}, (dir / "second.txt").string()),
              int(APROT_ADDRESS_FULL));
    EXPECT_NE(readOutput(dir, "second.txt")
                  .find("connect failed: refused: this address holds as many players as the server takes from one "
                        "(28)"),
              std::string::npos)
        << readOutput(dir, "second.txt");
    EXPECT_EQ(first.stop(), 0);
    EXPECT_EQ(server.stop(), 0);
}

TEST(AprotProgram, BrowsingANoServerPortFindsNothing)
{
    TempDir dir;
    const std::string at = "127.0.0.1:" + std::to_string(loopbackFreePort());
    EXPECT_EQ(runProgram({kAprot, "browse", at, "--seconds", "0.3"}, (dir / "out.txt").string()), 20);
    EXPECT_EQ(runProgram({kAprot, "serve", "--port", "0"}, (dir / "out.txt").string()), 2);
    EXPECT_EQ(runProgram({kAprot, "connect", "", "--seconds", "1"}, (dir / "out.txt").string()), 3);
}

} // namespace
