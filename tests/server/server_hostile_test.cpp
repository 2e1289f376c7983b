// The game server against peers that mean it harm, on loopback with the
// test's clock: forged round trips, senders that never acknowledge, one
// address on many ports, malformed packets without end and a status flood.
// Every flood here is a fixed number of datagrams.
#include "server/game_fixture.h"

#include "multiplayer/multi_loop.h"
#include "support/log_capture.h"

#include <cmath>
#include <limits>

namespace {

using namespace game_test;

class Hostile : public Game {
protected:
    // A raw peer through connect and acknowledgement: its client number.
    uint32_t rawJoin(Raw& peer)
    {
        peer.send(port(), connectRequest());
        serve();
        auto got = peer.receive();
        EXPECT_EQ(countOf(got, APROT_ACCEPT), 1u);
        if (got.empty())
            return 0;
        uint32_t slot = read(got[0]).slot;
        peer.send(port(), message(aprot_SenderByte(slot), APROT_ACCEPT_ACK));
        auto events = serve();
        EXPECT_EQ(events.size(), 1u);
        return slot;
    }
    static AprotTransport connectRequest()
    {
        AprotTransport request = message(APROT_CONNECT_SENDER, APROT_CONNECT);
        request.version = aprot_VersionWord(APROT_GAME_VERSION);
        return request;
    }
    static uint64_t bytes(const std::vector<Bytes>& datagrams)
    {
        uint64_t n = 0;
        for (const Bytes& d : datagrams)
            n += d.size();
        return n;
    }
};

TEST(LinkRoundTrip, TakesOnlyAnEchoBetweenThePingAndNow)
{
    const double sent = 100.0;
    const double now = 100.25;
    struct Case {
        float echoed;
        bool taken;
    };
    const Case cases[] = {
        {float(sent), true},
        {float(now), true},
        {-1e30f, false},
        {std::numeric_limits<float>::quiet_NaN(), false},
        {std::numeric_limits<float>::infinity(), false},
        {-std::numeric_limits<float>::infinity(), false},
        {float(sent) - 1.0f, false}, // older than the ping
        {float(now) + 1.0f, false},  // from the future
        {3e38f, false},
    };
    for (const Case& c : cases) {
        double trip = -1;
        EXPECT_EQ(link_RoundTrip(c.echoed, sent, now, &trip), c.taken ? 1u : 0u) << c.echoed;
        if (c.taken) {
            EXPECT_TRUE(trip >= 0 && trip <= now - sent + 1e-4) << c.echoed;
        }
    }
    // Every reader of a round trip gets whole milliseconds within range.
    EXPECT_EQ(traffic_RoundTripMs(std::nan("")), 0u);
    EXPECT_EQ(traffic_RoundTripMs(-1e30), 0u);
    EXPECT_EQ(traffic_RoundTripMs(1e30), 0xFFFFFFFFu);
    EXPECT_EQ(traffic_RoundTripMs(std::numeric_limits<double>::infinity()), 0xFFFFFFFFu);
    EXPECT_EQ(traffic_RoundTripMs(0.25), 250u);
}

TEST_F(Hostile, AForgedPongLeavesTheRoundTripAlone)
{
    ASSERT_EQ(start(settings()), APROT_OK);
    Raw peer;
    uint32_t slot = rawJoin(peer);
    ASSERT_EQ(slot, 1u);
    clock.advanceSeconds(2.5);
    serve();
    auto got = peer.receive();
    ASSERT_EQ(countOf(got, APROT_PING), 1u);
    const float pinged = read(got[0]).clock;

    for (float forged : {-1e30f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         pinged + 1000.0f}) {
        AprotTransport pong = message(aprot_SenderByte(slot), APROT_PONG);
        pong.clock = forged;
        peer.send(port(), pong);
    }
    EXPECT_TRUE(serve().empty());
    EXPECT_EQ(server_ClientPing(server.get(), slot), 5000u) << "a forged pong set the round trip";
    AprotStatistics s{};
    ASSERT_EQ(server_ClientStatistics(server.get(), slot, &s), APROT_OK);
    EXPECT_EQ(s.roundTripMs, 5000u);

    // The true echo, a quarter second later.
    clock.advanceSeconds(0.25);
    AprotTransport pong = message(aprot_SenderByte(slot), APROT_PONG);
    pong.clock = pinged;
    peer.send(port(), pong);
    serve();
    EXPECT_NEAR(double(server_ClientPing(server.get(), slot)), 250.0, 1.0);
}

TEST_F(Hostile, APendingSenderThatOnlyPingsIsGivenUpAndNeverAnsweredWithMore)
{
    ASSERT_EQ(start(settings()), APROT_OK);
    Raw pinger;
    uint64_t sent = 0;
    std::vector<Bytes> got;
    auto take = [&] {
        auto more = pinger.receive(0.01);
        got.insert(got.end(), more.begin(), more.end());
    };
    pinger.send(port(), connectRequest());
    sent += 25;
    serve();
    take();
    ASSERT_EQ(countOf(got, APROT_ACCEPT), 1u);
    const uint32_t slot = read(got[0]).slot;
    // Pings as its slot every quarter second for 8 s, and a repeated request
    // now and then: none of it moves it on. The request at 7.5 s finds the
    // slot free and is a new one.
    for (int step = 1; step <= 32; ++step) {
        clock.advanceSeconds(0.25);
        AprotTransport ping = message(aprot_SenderByte(slot), APROT_PING);
        ping.clock = float(step);
        pinger.send(port(), ping);
        sent += 9;
        if (step % 10 == 0) {
            pinger.send(port(), connectRequest());
            sent += 25;
        }
        serve(0.0);
        take();
        if (step * 0.25 <= SERVER_ACCEPT_GIVE_UP) {
            EXPECT_EQ(server->clients[slot - 1].state, uint32_t(SERVER_PENDING)) << step;
        } else if (step < 30) {
            EXPECT_EQ(server->clients[slot - 1].state, 0u) << step;
        }
    }
    EXPECT_LE(bytes(got), sent);
    EXPECT_GT(countOf(got, APROT_ACCEPT), 1u) << "a lost accept must still be sent again";
}

TEST_F(Hostile, OneAddressOnManyPortsHoldsAtMostItsShare)
{
    struct Case {
        uint32_t perAddress;
        uint32_t held; // slots the ports end up with
    };
    // Twenty requests at once: by default the first four are taken and the
    // rest refused or, past the reply limit, not answered; a host that raises
    // the limit for players behind one NAT sees them all come in.
    for (const Case& k : {Case{SERVER_PER_ADDRESS, SERVER_PER_ADDRESS}, Case{20, 20}}) {
        ServerSettings s = settings(32);
        s.perAddress = k.perAddress;
        ASSERT_EQ(start(s), APROT_OK);
        std::vector<std::unique_ptr<Raw>> ports;
        for (int i = 0; i < 20; ++i)
            ports.push_back(std::make_unique<Raw>("127.0.0.2"));
        uint64_t sent = 0, answered = 0;
        uint32_t connected = 0;
        std::vector<bool> in(ports.size(), false);
        // Each port asks up to four times, 2.5 s apart, as a client does.
        for (int attempt = 0; attempt < 4; ++attempt) {
            for (size_t i = 0; i < ports.size(); ++i) {
                if (in[i])
                    continue;
                ports[i]->send(port(), connectRequest());
                sent += 25;
            }
            serve();
            for (size_t i = 0; i < ports.size(); ++i) {
                auto got = ports[i]->receive(0.005);
                // What went to it before it acknowledged (pings follow).
                if (!in[i])
                    answered += bytes(got);
                for (const Bytes& d : got) {
                    if (in[i] || (d[1] & APROT_TYPE_MASK) != APROT_ACCEPT)
                        continue;
                    ports[i]->send(port(), message(aprot_SenderByte(read(d).slot), APROT_ACCEPT_ACK));
                    sent += 5;
                    in[i] = true;
                }
            }
            for (const Event& e : serve())
                connected += e.result == SERVER_JOINED;
            clock.advanceSeconds(2.5);
        }
        EXPECT_EQ(connected, k.held) << k.perAddress;
        EXPECT_LE(answered, sent) << k.perAddress;
        // A player from another address still joins.
        AprotClient* player = newClient();
        EXPECT_EQ(connect(player, address()), APROT_OK) << k.perAddress;
        client_Disconnect(player);
        server_Stop(server.get());
    }
}

TEST_F(Hostile, MalformedPacketsAreReportedSparinglyAndASenderOfNothingElseIsDropped)
{
    // A 4-byte data packet whose packed body is one byte.
    const Bytes junk = {0x81, uint8_t(uint32_t(APROT_DATA) | APROT_COMPRESSED), 0x00, 0x07};
    struct Case {
        bool pingsToo; // a well-formed ping every second among the junk
        bool dropped;
    };
    for (const Case& k : {Case{false, true}, Case{true, false}}) {
        LogCapture log;
        ASSERT_EQ(start(settings()), APROT_OK);
        Raw peer;
        ASSERT_EQ(rawJoin(peer), 1u);
        ASSERT_EQ(server_SetClientTimeOut(server.get(), 1, 0), APROT_OK);
        std::vector<Event> events;
        // 10 a tenth of a second for 70 s: 7,000 datagrams.
        for (int step = 0; step < 700 && server_IsConnected(server.get(), 1); ++step) {
            for (int i = 0; i < 10; ++i)
                peer.send(port(), junk);
            if (k.pingsToo && step % 10 == 0) {
                AprotTransport ping = message(aprot_SenderByte(1), APROT_PING);
                peer.send(port(), ping);
            }
            auto more = serve(0.0);
            events.insert(events.end(), more.begin(), more.end());
            peer.receive(0.0);
            clock.advanceSeconds(0.1);
        }
        size_t logged = 0;
        for (const std::string& line : log.lines())
            logged += line.size() + 1;
        EXPECT_LT(logged, 10u * 1024u) << k.pingsToo;
        EXPECT_EQ(log.count(APROT_COMPRESSION_ERROR), 1) << k.pingsToo;
        if (k.dropped) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].result, APROT_FATAL);
            EXPECT_EQ(events[0].client, 1u);
            EXPECT_TRUE(log.contains("nothing but malformed packets"));
        } else {
            EXPECT_TRUE(events.empty());
            EXPECT_TRUE(server_IsConnected(server.get(), 1));
            // After the first, a count once a minute.
            EXPECT_EQ(log.count("Malformed packets from client 1 since the last report"), 1);
        }
        server_Stop(server.get());
    }
}

TEST_F(Hostile, AStatusFloodFromManyAddressesLeavesPlayersTheirRate)
{
    ASSERT_EQ(start(settings()), APROT_OK);
    AprotClient* players[3] = {newClient(), newClient(), newClient()};
    for (uint32_t i = 0; i < 3; ++i)
        ASSERT_EQ(join(players[i]), i + 1);
    std::vector<std::unique_ptr<Raw>> askers;
    for (int a = 1; a <= 250; ++a)
        askers.push_back(std::make_unique<Raw>(("127.0.1." + std::to_string(a)).c_str()));
    const std::string query = "\\status\\";
    const Bytes asking(query.begin(), query.end());

    // Twenty ticks of 50 ms, every address asking once a tick.
    const int ticks = 20;
    uint32_t echoes[3] = {};
    for (int tick = 0; tick < ticks; ++tick) {
        for (uint32_t i = 0; i < 3; ++i) {
            ASSERT_EQ(client_Send(players[i], "tick", 4, 0), APROT_OK);
            ASSERT_EQ(client_Flush(players[i]), APROT_OK);
        }
        // In runs that a socket's default receive buffer holds.
        for (size_t a = 0; a < askers.size(); ++a) {
            askers[a]->send(port(), asking);
            if (a % 50 != 49)
                continue;
            for (const Event& e : serve(0.0))
                if (e.result == APROT_OK)
                    server_Send(server.get(), e.client, e.message.data(), uint32_t(e.message.size()), 0);
        }
        for (const Event& e : serve())
            if (e.result == APROT_OK)
                server_Send(server.get(), e.client, e.message.data(), uint32_t(e.message.size()), 0);
        ASSERT_EQ(server_Flush(server.get()), APROT_OK);
        for (uint32_t i = 0; i < 3; ++i)
            for (const Event& e : hear(players[i]))
                echoes[i] += e.result == APROT_OK && e.message == "tick";
        clock.advanceSeconds(0.05);
    }
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(echoes[i], uint32_t(ticks)) << "player " << i + 1;
        EXPECT_TRUE(players[i]->connected);
    }
    // The answers stayed within the overall limit: 20 at once, then 10 a second.
    uint32_t answers = 0;
    for (auto& asker : askers)
        answers += uint32_t(asker->receive(0.0).size());
    EXPECT_LE(answers, uint32_t(QUERY_TOTAL_BURST + QUERY_TOTAL_RATE * ticks * 0.05) + 1);
    EXPECT_GE(answers, uint32_t(QUERY_TOTAL_BURST));
}

} // namespace

namespace {

// A client of the test's that connects from a loopback address of its own.
AprotClient* from(AprotClient* client, const char* address)
{
    std::snprintf(client->localAddress, sizeof client->localAddress, "%s", address);
    return client;
}

} // namespace

// A refusal says why: an address holding its share of places hears so, not
// that the server is full. An address whose clients are dropped for not
// taking part waits before it is answered again, twice as long each time
// but never more than 30 s (an honest player behind the same router gets
// in within that), and its refusal says how long; other addresses come in.
TEST_F(Hostile, RefusalsSayWhyAndAnAddressStruckAgainAndAgainWaitsLongerEachTime)
{
    ServerSettings s = settings(3);
    s.perAddress = 2;
    ASSERT_EQ(start(s), APROT_OK);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(connect(from(newClient(), "127.0.0.2"), address()), APROT_OK) << i;
    EXPECT_EQ(connect(from(newClient(), "127.0.0.2"), address()), uint32_t(APROT_ADDRESS_FULL));
    AprotClient* idler = from(newClient(), "127.0.0.3");
    ASSERT_EQ(connect(idler, address()), APROT_OK);
    EXPECT_EQ(connect(from(newClient(), "127.0.0.4"), address()), uint32_t(APROT_SERVER_FULL));
    serve();

    for (double hold : {5.0, 10.0, 20.0, 30.0, 30.0}) {
        const uint32_t number = idler->ownSlot;
        EXPECT_EQ(server_HoldOff(server.get(), number), hold);
        server_DropClient(server.get(), number, APROT_CLOSED);
        hear(idler);
        EXPECT_EQ(connect(idler, address()), uint32_t(APROT_HELD_OFF)) << hold;
        EXPECT_EQ(idler->retryAfter, uint32_t(hold)) << hold;
        // Another address is not held.
        AprotClient* other = from(newClient(), "127.0.0.4");
        EXPECT_EQ(connect(other, address()), APROT_OK) << hold;
        client_Disconnect(other);
        serve();
        clock.advanceSeconds(hold - 1.0);
        EXPECT_EQ(connect(idler, address()), uint32_t(APROT_HELD_OFF)) << hold;
        EXPECT_EQ(idler->retryAfter, 1u) << hold;
        clock.advanceSeconds(1.5);
        ASSERT_EQ(connect(idler, address()), APROT_OK) << hold;
        serve();
    }
    EXPECT_EQ(server_HoldOff(server.get(), 99), 0.0);
}

// A player lost without a goodbye frees its place once its link has been
// silent for the server's time-out of 10 s, and a client hears a silent
// server between races within the same.
TEST_F(Game, ALostPlayerOrServerIsNoticedWithinTenSeconds)
{
    ASSERT_EQ(start(settings()), APROT_OK);
    AprotClient* lost = newClient();
    ASSERT_EQ(join(lost), 1u);
    client_SetTimeOut(lost, MULTI_BETWEEN_TIME_OUT);
    clock.advanceSeconds(9.5);
    EXPECT_TRUE(serve().empty());
    clock.advanceSeconds(1.0);
    auto events = serve();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].result, APROT_TIMED_OUT);
    EXPECT_EQ(events[0].client, 1u);

    AprotClient* waiting = newClient();
    ASSERT_EQ(join(waiting), 1u);
    client_SetTimeOut(waiting, MULTI_BETWEEN_TIME_OUT);
    clock.advanceSeconds(9.5);
    EXPECT_TRUE(hear(waiting).empty());
    clock.advanceSeconds(1.0);
    events = hear(waiting);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].result, APROT_TIMED_OUT);
}
