// A game server and its clients in one process on loopback sockets, with a
// clock the test moves by hand; raw sockets stand in for misbehaving peers,
// a silent server and a master server.
#include "server/game_fixture.h"

#include "network/message_layout.h"
#include "support/log_capture.h"

namespace {

using namespace game_test;

TEST_F(Game, ThreeClientsJoinAndTalkBothWays)
{
    ASSERT_EQ(start(settings()), APROT_OK);
    AprotClient* c[3] = {newClient(), newClient(), newClient()};
    for (uint32_t i = 0; i < 3; ++i)
        ASSERT_EQ(join(c[i]), i + 1);

    for (uint32_t i = 0; i < 3; ++i) {
        std::string reliable = "reliable from " + std::to_string(i + 1);
        std::string unreliable = "unreliable from " + std::to_string(i + 1);
        ASSERT_EQ(client_Send(c[i], reliable.data(), uint32_t(reliable.size()), CHANNEL_RELIABLE), APROT_OK);
        ASSERT_EQ(client_Send(c[i], unreliable.data(), uint32_t(unreliable.size()), 0), APROT_OK);
        ASSERT_EQ(client_Flush(c[i]), APROT_OK);
    }
    auto events = serve();
    ASSERT_EQ(events.size(), 6u);
    for (const Event& e : events) {
        EXPECT_EQ(e.result, APROT_OK);
        bool reliable = e.message.rfind("reliable", 0) == 0;
        EXPECT_EQ(e.message.substr(e.message.size() - 1), std::to_string(e.client));
        EXPECT_EQ(e.flags, reliable ? uint32_t(CHANNEL_RELIABLE) : 0u);
    }

    std::string big(2000, 'x');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char('a' + i % 26);
    ASSERT_EQ(server_Send(server.get(), 2, big.data(), uint32_t(big.size()), CHANNEL_RELIABLE), APROT_OK);
    ASSERT_EQ(server_Send(server.get(), 1, "to one", 6, 0), APROT_OK);
    ASSERT_EQ(server_Flush(server.get()), APROT_OK);
    auto two = hear(c[1]);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].message, big);
    auto one = hear(c[0]);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].message, "to one");
    EXPECT_TRUE(hear(c[2]).empty());

    char dotted[SOCKET_TEXT_SIZE];
    uint16_t at = 0;
    ASSERT_EQ(server_ClientAddress(server.get(), 3, dotted, &at), APROT_OK);
    EXPECT_STREQ(dotted, "127.0.0.1");
    EXPECT_EQ(at, c[2]->socket.local.port);
    ASSERT_EQ(client_ServerAddress(c[2], dotted, &at), APROT_OK);
    EXPECT_EQ(at, port());

    // The bad numbers and empty messages of the send operations.
    EXPECT_EQ(server_Send(server.get(), 0, "x", 1, 0), APROT_BAD_CLIENT);
    EXPECT_EQ(server_Send(server.get(), 9, "x", 1, 0), APROT_BAD_CLIENT);
    EXPECT_EQ(server_Send(server.get(), 4, "x", 1, 0), APROT_NOT_CONNECTED);
    EXPECT_EQ(server_Send(server.get(), 1, "x", 0, 0), APROT_EMPTY_MESSAGE);
    EXPECT_EQ(client_Send(c[0], "x", 0, 0), APROT_EMPTY_MESSAGE);
    EXPECT_EQ(client_Send(c[0], nullptr, 1, 0), APROT_BAD_ARGUMENT);
}

// A server that gathers holds a client's unreliable messages back until
// the first of them has waited its time, and then sends them in one
// datagram, which the client end reads back as the same messages in order;
// a reliable message sends everything queued at once. One that does not
// gather (the default) sends at every flush.
TEST_F(Game, GatheredMessagesShareADatagramAndAReliableOneSendsThemAtOnce)
{
    ServerSettings s = settings();
    s.gather = SERVER_GATHER;
    ASSERT_EQ(start(s), APROT_OK);
    AprotClient* c = newClient();
    const uint32_t number = join(c);
    ASSERT_NE(number, 0u);
    ASSERT_EQ(server_Flush(server.get()), APROT_OK);
    hear(c);
    const auto sendAll = [&](const std::vector<std::string>& messages, uint32_t flags) {
        for (const std::string& m : messages)
            ASSERT_EQ(server_Send(server.get(), number, m.data(), uint32_t(m.size()), flags), APROT_OK);
    };
    const auto texts = [](const std::vector<Event>& events) {
        std::vector<std::string> out;
        for (const Event& e : events)
            out.push_back(e.message);
        return out;
    };
    const std::vector<std::string> states = {"state of car 1", "state of car 2", "state of car 3", "car 4"};

    const uint64_t before = server->datagramsSent;
    sendAll({states[0], states[1]}, 0);
    ASSERT_EQ(server_Flush(server.get()), APROT_OK);
    EXPECT_EQ(server->datagramsSent, before);
    clock.advanceSeconds(SERVER_GATHER / 2);
    sendAll({states[2], states[3]}, 0);
    ASSERT_EQ(server_Flush(server.get()), APROT_OK);
    EXPECT_EQ(server->datagramsSent, before);
    clock.advanceSeconds(SERVER_GATHER / 2);
    ASSERT_EQ(server_Flush(server.get()), APROT_OK);
    EXPECT_EQ(server->datagramsSent, before + 1);
    EXPECT_EQ(texts(hear(c)), states);

    // A reliable message goes at once, the states queued before it with it.
    sendAll({states[0]}, 0);
    sendAll({"race status"}, CHANNEL_RELIABLE);
    ASSERT_EQ(server_Flush(server.get()), APROT_OK);
    EXPECT_EQ(server->datagramsSent, before + 3);
    std::vector<Event> heard;
    while (heard.size() < 2) {
        auto more = hear(c);
        ASSERT_FALSE(more.empty());
        heard.insert(heard.end(), more.begin(), more.end());
    }
    EXPECT_EQ(texts(heard), (std::vector<std::string>{states[0], "race status"}));

    // So does a packet the states fill, the one begun after it with it.
    const std::string state(MSG_CAR_STATE_SIZE, 's');
    const uint32_t perPacket = APROT_BODY_SIZE / (MSG_CAR_STATE_SIZE + 2);
    for (uint32_t i = 0; i <= perPacket; ++i)
        sendAll({state}, 0);
    ASSERT_EQ(server_Flush(server.get()), APROT_OK);
    EXPECT_EQ(server->datagramsSent, before + 5);
    EXPECT_EQ(hear(c).size(), perPacket + 1);

    // Without gathering every flush sends.
    server->settings.gather = 0.0;
    sendAll({states[1]}, 0);
    ASSERT_EQ(server_Flush(server.get()), APROT_OK);
    EXPECT_EQ(server->datagramsSent, before + 6);
    EXPECT_EQ(texts(hear(c)), std::vector<std::string>{states[1]});
}

TEST_F(Game, RefusesWrongVersionsPasswordsAndAFullServer)
{
    LogCapture log;
    ASSERT_EQ(start(settings(1, "Secret")), APROT_OK);
    struct Case {
        uint32_t gameVersion;
        const char* password;
        uint32_t result;
    };
    const Case cases[] = {
        {199, "Secret", APROT_WRONG_VERSION}, // and takes no slot
        {APROT_GAME_VERSION, "", APROT_WRONG_PASSWORD},
        {APROT_GAME_VERSION, "Secret1", APROT_WRONG_PASSWORD},
        {APROT_GAME_VERSION, "Secre", APROT_WRONG_PASSWORD},
        {APROT_GAME_VERSION, "sECRET", APROT_OK},
        {APROT_GAME_VERSION, "Secret", APROT_SERVER_FULL},
    };
    for (const Case& c : cases) {
        AprotClient* client = newClient(c.gameVersion);
        EXPECT_EQ(connect(client, address(), c.password), c.result) << c.gameVersion << " " << c.password;
        EXPECT_EQ(client->connected, c.result == APROT_OK);
    }
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("ecret"), std::string::npos) << line;
}

TEST_F(Game, BansLastTheirTimeOrForGood)
{
    ASSERT_EQ(start(settings()), APROT_OK);
    EXPECT_EQ(server_Ban(server.get(), "", 0), APROT_BAD_ARGUMENT);
    ASSERT_EQ(server_Ban(server.get(), "127.0.0.1", 60), APROT_OK);
    EXPECT_EQ(connect(newClient(), address()), APROT_BANNED);
    clock.advanceSeconds(59);
    serve();
    EXPECT_EQ(connect(newClient(), address()), APROT_BANNED);
    clock.advanceSeconds(2);
    serve();
    EXPECT_EQ(connect(newClient(), address()), APROT_OK);

    ASSERT_EQ(server_Ban(server.get(), "127.0.0.1", 0), APROT_OK);
    clock.advanceSeconds(100000);
    serve();
    EXPECT_EQ(connect(newClient(), address()), APROT_BANNED);

    for (uint32_t i = 1; i < SERVER_BANS; ++i)
        ASSERT_EQ(server_Ban(server.get(), ("10.0.0." + std::to_string(i)).c_str(), 0), APROT_OK);
    EXPECT_EQ(server_Ban(server.get(), "10.0.1.1", 0), APROT_BAN_LIST_FULL);
}

TEST_F(Game, AServerThatNeverAnswersCostsFourRequests)
{
    Raw silent;
    Raw stranger;
    AprotClient* c = newClient();
    const std::string to = "127.0.0.1:" + std::to_string(silent.port());
    ASSERT_EQ(client_ConnectStart(c, to.c_str(), "pw", 10.0), APROT_OK);
    uint32_t result = APROT_NOTHING;
    uint32_t requests = 0;
    for (int step = 0; step < 40 && result == APROT_NOTHING; ++step) {
        for (const Bytes& d : silent.receive(0.01)) {
            AprotTransport request = read(d);
            EXPECT_EQ(d.size(), 25u);
            EXPECT_EQ(request.sender, APROT_CONNECT_SENDER);
            EXPECT_EQ(request.type, APROT_CONNECT);
            EXPECT_STREQ(request.password, "pw");
            ++requests;
            // Answers that do not count: an accept with a client's sender
            // byte, and a good accept from somewhere else.
            AprotTransport accept = message(APROT_CONNECT_SENDER, APROT_ACCEPT);
            accept.slot = 3;
            silent.send(c->socket.local.port, accept);
            accept.sender = aprot_SenderByte(0);
            stranger.send(c->socket.local.port, accept);
        }
        SocketRecord* sockets[] = {&c->socket};
        socket_Wait(sockets, 1, 0.01);
        result = client_ConnectStep(c);
        clock.advanceSeconds(0.5);
    }
    EXPECT_EQ(result, APROT_NO_ANSWER);
    EXPECT_EQ(requests, CLIENT_CONNECT_ATTEMPTS);
    EXPECT_FALSE(c->connected);
}

TEST_F(Game, RefusalsEndTheConnectWithTheirReasonAndNoOtherResult)
{
    struct Case {
        uint32_t reason;
        uint32_t result;
    };
    // A refusal must never read as success or as another result.
    const Case cases[] = {{16, 16}, {19, 19}, {0, APROT_FATAL}, {21, APROT_FATAL}, {25, APROT_FATAL}};
    for (const Case& k : cases) {
        Raw fake;
        AprotClient* c = newClient();
        ASSERT_EQ(client_ConnectStart(c, ("127.0.0.1:" + std::to_string(fake.port())).c_str(), nullptr, 10.0),
                  APROT_OK);
        ASSERT_EQ(fake.receive().size(), 1u);
        AprotTransport refusal = message(aprot_SenderByte(0), APROT_REFUSE);
        refusal.reason = k.reason;
        fake.send(c->socket.local.port, refusal);
        SocketRecord* sockets[] = {&c->socket};
        socket_Wait(sockets, 1, 1.0);
        EXPECT_EQ(client_ConnectStep(c), k.result) << k.reason;
    }
}

TEST_F(Game, SilenceEndsAConnectionUnlessItsTimeOutIsZero)
{
    ASSERT_EQ(start(settings()), APROT_OK);
    AprotClient* keeps = newClient();
    AprotClient* leaves = newClient();
    ASSERT_EQ(join(keeps), 1u);
    ASSERT_EQ(join(leaves), 2u);
    client_SetTimeOut(keeps, 0);
    ASSERT_EQ(server_SetClientTimeOut(server.get(), 1, 0), APROT_OK);
    ASSERT_EQ(server_SetClientTimeOut(server.get(), 2, 0), APROT_OK);
    EXPECT_EQ(server_SetClientTimeOut(server.get(), 3, 0), APROT_BAD_CLIENT);

    // Neither side hears the other for 100 s.
    clock.advanceSeconds(100);
    EXPECT_TRUE(hear(keeps).empty());
    EXPECT_TRUE(keeps->connected);
    auto events = hear(leaves);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].result, APROT_TIMED_OUT);
    EXPECT_FALSE(leaves->connected);
    EXPECT_EQ(client_Send(leaves, "x", 1, 0), APROT_NOT_CONNECTED);

    // The client that gave up said so; the server reads it as an ordinary close.
    events = serve();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].result, APROT_CLOSED);
    EXPECT_EQ(events[0].client, 2u);

    // With a time-out again, the server drops the silent client once, with 15.
    ASSERT_EQ(server_SetClientTimeOut(server.get(), 1, 40), APROT_OK);
    clock.advanceSeconds(41);
    events = serve();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].result, APROT_TIMED_OUT);
    EXPECT_EQ(events[0].client, 1u);
    EXPECT_TRUE(serve().empty());
    events = hear(keeps);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].result, APROT_CLOSED);
    EXPECT_FALSE(keeps->connected);
}

// A game held up past the server's time-out (stopped, its machine asleep)
// finds its receive queue full of what came meanwhile and the server's
// goodbye lost behind it. Whatever it sends from its address and port is
// answered with that goodbye again, which says why: the server heard nothing
// from it. Once a second at most, and not after SERVER_GOODBYE_KEEP.
TEST_F(Game, AClientDroppedWhileHeldUpHearsItsGoodbyeAgainWhenItSpeaks)
{
    ASSERT_EQ(start(settings()), APROT_OK);
    AprotClient* held = newClient();
    AprotClient* late = newClient();
    ASSERT_EQ(join(held), 1u);
    ASSERT_EQ(join(late), 2u);
    client_SetTimeOut(held, 0);
    client_SetTimeOut(late, 0);
    clock.advanceSeconds(SERVER_CLIENT_TIME_OUT + 1);
    auto events = serve();
    ASSERT_EQ(events.size(), 2u);
    // Everything the server sent them meanwhile is lost, its goodbyes too.
    for (AprotClient* c : {held, late}) {
        char lost[APROT_RECEIVE_BUFFER_SIZE];
        for (uint32_t length = APROT_DATAGRAM_SIZE; socket_ReceiveFrom(&c->socket, lost, &length);)
            length = APROT_DATAGRAM_SIZE;
        EXPECT_TRUE(c->connected);
    }
    // The first speaks again: a ping and a car state at once, one goodbye.
    clock.advanceSeconds(CLIENT_PING_INTERVAL);
    ASSERT_EQ(client_KeepAlive(held), APROT_OK);
    ASSERT_EQ(client_Send(held, "x", 1, 0), APROT_OK);
    ASSERT_EQ(client_Flush(held), APROT_OK);
    EXPECT_TRUE(serve().empty());
    events = hear(held);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].result, APROT_CLOSED);
    EXPECT_EQ(held->goodbye, APROT_TIMED_OUT);
    EXPECT_FALSE(held->connected);
    // The second speaks only once the server has forgotten it: no answer.
    clock.advanceSeconds(SERVER_GOODBYE_KEEP);
    ASSERT_EQ(client_KeepAlive(late), APROT_OK);
    EXPECT_TRUE(serve().empty());
    EXPECT_TRUE(hear(late).empty());
    EXPECT_TRUE(late->connected);
    EXPECT_EQ(late->goodbye, 0u);
}

// A client busy for longer than its time-out (loading a race) while the
// server kept talking has not lost the server: what waits unread counts.
TEST_F(Game, AClientThatDidNotPollIsNotTimedOutWhileTheServerSpokeMeanwhile)
{
    ASSERT_EQ(start(settings()), APROT_OK);
    AprotClient* busy = newClient();
    ASSERT_EQ(join(busy), 1u);
    client_SetTimeOut(busy, 5);
    clock.advanceSeconds(6);
    serve(); // the server's ping goes out
    EXPECT_TRUE(hear(busy).empty());
    EXPECT_TRUE(busy->connected);
    // Silence for real ends it.
    clock.advanceSeconds(6);
    const auto events = hear(busy);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].result, APROT_TIMED_OUT);
}

// The game's frame clock is not the server's: on a fixed frame time a loaded
// machine runs it slower than real time (a race load stands it still), an
// unpaced screen faster. The client keeps its link alive, and counts the
// server silent, by the machine's clock whatever the frames do: a client
// that only keeps its link alive (as a screen or a load does) for twelve
// real seconds while its frame clock stands still is not dropped, and one
// whose frames ran twenty seconds ahead in no real time has not lost its
// server.
TEST_F(Game, TheLinkIsKeptByTheMachinesClockWhateverTheFrameClockDoes)
{
    struct FixedFrames {
        ~FixedFrames() { platform::clock_SetFixedFrame(0); }
    } fixedFrames;
    // The dedicated server begins no frames: its clock is the machine's.
    server->clock = [] { return double(platform::clock_GetSource()()) * 1e-9; };
    ASSERT_EQ(start(settings()), APROT_OK);
    AprotClient* c = newClient();
    ASSERT_EQ(join(c), 1u);
    client_SetTimeOut(c, 10);
    platform::clock_SetFixedFrame(200'000'000);
    platform::clock_BeginFrame(); // from here the game's clock moves a frame at a time
    for (int second = 1; second <= 12; ++second) {
        clock.advanceSeconds(1);
        EXPECT_EQ(client_KeepAlive(c), APROT_OK);
        EXPECT_TRUE(serve().empty()) << "after " << second << " s";
    }
    EXPECT_TRUE(server_IsConnected(server.get(), 1));
    EXPECT_TRUE(hear(c).empty());
    for (int frame = 0; frame < 100; ++frame)
        platform::clock_BeginFrame();
    EXPECT_TRUE(hear(c, 0.0).empty());
    EXPECT_TRUE(c->connected);
}

TEST_F(Game, DisconnectsGoOutFourTimesAndReadAsOrdinaryCloses)
{
    // A client saying goodbye to a fake server.
    Raw fake;
    AprotClient* c = newClient();
    ASSERT_EQ(client_ConnectStart(c, ("127.0.0.1:" + std::to_string(fake.port())).c_str(), nullptr, 10.0), APROT_OK);
    ASSERT_EQ(fake.receive().size(), 1u);
    AprotTransport accept = message(aprot_SenderByte(0), APROT_ACCEPT);
    accept.slot = 5;
    fake.send(c->socket.local.port, accept);
    SocketRecord* sockets[] = {&c->socket};
    socket_Wait(sockets, 1, 1.0);
    ASSERT_EQ(client_ConnectStep(c), APROT_OK);
    auto got = fake.receive();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(read(got[0]).type, APROT_ACCEPT_ACK);
    EXPECT_EQ(got[0][0], 0x85);
    client_Close(c, APROT_CLOSED);
    got = fake.receive();
    ASSERT_EQ(got.size(), 4u);
    for (const Bytes& d : got) {
        EXPECT_EQ(read(d).type, APROT_DISCONNECT);
        EXPECT_EQ(read(d).reason, APROT_CLOSED);
    }

    // A server saying goodbye to a fake client, and a client's goodbye read.
    ASSERT_EQ(start(settings()), APROT_OK);
    Raw peer;
    AprotTransport request = message(APROT_CONNECT_SENDER, APROT_CONNECT);
    request.version = aprot_VersionWord(APROT_GAME_VERSION);
    peer.send(port(), request);
    EXPECT_TRUE(serve().empty());
    got = peer.receive();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(read(got[0]).slot, 1u);
    peer.send(port(), message(aprot_SenderByte(1), APROT_ACCEPT_ACK));
    auto events = serve();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].result, uint32_t(SERVER_JOINED));
    ASSERT_EQ(server_DropClient(server.get(), 1, APROT_CLOSED), APROT_OK);
    EXPECT_EQ(countOf(peer.receive(), APROT_DISCONNECT), 4u);
    EXPECT_EQ(server_DropClient(server.get(), 0, APROT_CLOSED), APROT_BAD_CLIENT);

    AprotClient* real = newClient();
    uint32_t number = join(real);
    client_Close(real, APROT_CLOSED);
    events = serve();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].result, APROT_CLOSED);
    EXPECT_EQ(events[0].client, number);
    EXPECT_FALSE(server_IsConnected(server.get(), number));
}

TEST_F(Game, ALostAcknowledgementIsRecovered)
{
    ASSERT_EQ(start(settings()), APROT_OK);
    Raw peer;
    AprotTransport request = message(APROT_CONNECT_SENDER, APROT_CONNECT);
    request.version = aprot_VersionWord(APROT_GAME_VERSION);
    peer.send(port(), request);
    serve();
    ASSERT_EQ(countOf(peer.receive(), APROT_ACCEPT), 1u);
    // The acknowledgement is lost; a repeated request takes no second slot.
    peer.send(port(), request);
    serve();
    EXPECT_TRUE(peer.receive().empty());
    clock.advanceSeconds(0.6);
    serve();
    auto again = peer.receive();
    ASSERT_EQ(countOf(again, APROT_ACCEPT), 1u);
    EXPECT_EQ(read(again[0]).slot, 1u);
    peer.send(port(), message(aprot_SenderByte(1), APROT_ACCEPT_ACK));
    auto events = serve();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].result, uint32_t(SERVER_JOINED));
    EXPECT_EQ(events[0].client, 1u);

    // A pending client that never acknowledges is given up after 5 s. Its
    // 25-byte request pays for four 6-byte accepts and no disconnect.
    Raw mute;
    mute.send(port(), request);
    serve();
    ASSERT_EQ(read(mute.receive()[0]).slot, 2u);
    for (int i = 0; i < 9; ++i) {
        clock.advanceSeconds(0.6);
        serve();
    }
    auto got = mute.receive();
    EXPECT_EQ(countOf(got, APROT_ACCEPT), 3u);
    EXPECT_EQ(countOf(got, APROT_DISCONNECT), 0u);
    EXPECT_EQ(server->clients[1].state, 0u);

    // A real client answers an accept it gets again while connected.
    AprotClient* c = newClient();
    uint32_t number = join(c);
    server->clients[number - 1].state = SERVER_PENDING;
    clock.advanceSeconds(0.6);
    EXPECT_TRUE(serve().empty());
    EXPECT_TRUE(hear(c).empty());
    events = serve();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].result, uint32_t(SERVER_JOINED));
    EXPECT_EQ(events[0].client, number);
}

TEST_F(Game, DatagramsFromTheWrongAddressAreDropped)
{
    ASSERT_EQ(start(settings()), APROT_OK);
    AprotClient* c = newClient();
    ASSERT_EQ(join(c), 1u);
    Raw forger;
    // Client 1's sender byte from another port; the server's byte; a free slot.
    AprotTransport bye = message(aprot_SenderByte(1), APROT_DISCONNECT);
    bye.reason = APROT_CLOSED;
    forger.send(port(), bye);
    forger.send(port(), message(aprot_SenderByte(1), APROT_ERROR));
    AprotTransport ping = message(aprot_SenderByte(1), APROT_PING);
    forger.send(port(), ping);
    bye.sender = aprot_SenderByte(0);
    forger.send(port(), bye);
    bye.sender = aprot_SenderByte(5);
    forger.send(port(), bye);
    EXPECT_TRUE(serve().empty());
    EXPECT_TRUE(forger.receive().empty()) << "a pong went to the forger";
    EXPECT_TRUE(server_IsConnected(server.get(), 1));

    // The server's byte from another port reaches the client: it is dropped
    // and the client still sends to its server.
    bye.sender = aprot_SenderByte(0);
    forger.send(c->socket.local.port, bye);
    forger.send(c->socket.local.port, message(aprot_SenderByte(0), APROT_ERROR));
    EXPECT_TRUE(hear(c).empty());
    EXPECT_TRUE(c->connected);
    ASSERT_EQ(client_Send(c, "still here", 10, CHANNEL_RELIABLE), APROT_OK);
    ASSERT_EQ(client_Flush(c), APROT_OK);
    auto events = serve();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].message, "still here");
    EXPECT_TRUE(forger.receive().empty());
}

TEST_F(Game, AFloodOfJunkEndsOnePollAndLeavesTheRestForTheNext)
{
    ASSERT_EQ(start(settings()), APROT_OK);
    Raw flood;
    const Bytes junk = {0x80 | 9, 0x03, 0x00, 0x00};
    const uint32_t sent = SERVER_DATAGRAMS_PER_POLL + 72; // within a default receive buffer
    for (uint32_t i = 0; i < sent; ++i)
        flood.send(port(), junk);
    uint32_t client = 0, length = 0, flags = 0;
    const uint8_t* data = nullptr;
    EXPECT_EQ(server_Poll(server.get(), &client, &data, &length, 0.0, &flags), APROT_NOTHING);
    // What the poll left is still queued: a second poll takes it.
    uint8_t buffer[APROT_RECEIVE_BUFFER_SIZE];
    uint32_t received = APROT_DATAGRAM_SIZE;
    EXPECT_EQ(socket_ReceiveFrom(&server->socket, buffer, &received), 1u) << "the first poll took the whole flood";
}

TEST_F(Game, AnswersQueriesOnItsPortAndBeatsToTheMaster)
{
    Raw master;
    ServerSettings s = settings(4);
    std::snprintf(s.master, sizeof s.master, "127.0.0.1:%u", unsigned(master.port()));
    s.callbacks.info = [](char* b, uint32_t n, void*) { std::snprintf(b, n, "\\hostname\\Loop"); };
    ASSERT_EQ(start(s), APROT_OK);
    const std::string beat = "\\heartbeat\\" + std::to_string(port()) + "\\gamename\\brimwold";
    auto got = master.receive();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::string(got[0].begin(), got[0].end()), beat + "\\statechanged\\");

    clock.advanceSeconds(299);
    serve();
    EXPECT_TRUE(master.receive().empty());
    clock.advanceSeconds(2);
    serve();
    got = master.receive();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::string(got[0].begin(), got[0].end()), beat);

    Raw asker;
    const std::string query = "\\status\\";
    asker.send(port(), Bytes(query.begin(), query.end()));
    EXPECT_TRUE(serve().empty());
    got = asker.receive();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::string(got[0].begin(), got[0].end()), "\\hostname\\Loop\\final\\\\queryid\\1.1");

    ASSERT_EQ(server_Heartbeat(server.get()), APROT_OK);
    server_Stop(server.get());
    got = master.receive();
    ASSERT_EQ(got.size(), 2u);
    for (const Bytes& d : got)
        EXPECT_EQ(std::string(d.begin(), d.end()), beat + "\\statechanged\\");
}

TEST_F(Game, StartFailuresAreReportedAndLeaveItStopped)
{
    LogCapture log;
    Raw taken;
    struct Case {
        uint32_t port;
        uint32_t maxClients;
        const char* master;
        uint32_t result;
        std::string report;
    };
    // A port that is taken is named, with the system's reason.
    const std::string takenPort = std::to_string(taken.port());
    const Case cases[] = {
        {0, 8, "", APROT_PORT_ZERO, "Server port == 0!"},
        {taken.port(), 128, "", APROT_TOO_MANY_CLIENTS, "Too many clients!"},
        {taken.port(), 8, "", APROT_PORT_FAILED,
         "System port creation failed! Port " + takenPort + " of 127.0.0.1: Address already in use"},
        {1, 8, "127.0.0.1:99999", APROT_MASTER_FAILED, "Masterserver DNS lookup failed!"},
    };
    for (const Case& c : cases) {
        log.clear();
        ServerSettings s = settings(c.maxClients);
        s.port = c.port;
        std::snprintf(s.localAddress, sizeof s.localAddress, "127.0.0.1");
        std::snprintf(s.master, sizeof s.master, "%s", c.master);
        if (c.result == APROT_MASTER_FAILED) {
            Raw probe;
            s.port = probe.port();
            socket_Close(&probe.socket);
            ASSERT_EQ(server_Start(server.get(), APROT_GAME_VERSION, &s), c.result);
        } else {
            ASSERT_EQ(server_Start(server.get(), APROT_GAME_VERSION, &s), c.result);
        }
        EXPECT_TRUE(log.contains(c.report)) << c.report;
        EXPECT_FALSE(server->running);
        EXPECT_EQ(server->socket.handle, -1);
    }
}

TEST(LinkAddress, TakesAHostAndAnOptionalPort)
{
    struct Case {
        std::string text;
        bool ok;
        const char* host;
        uint16_t port;
    };
    const Case cases[] = {
        {"127.0.0.1:17000", true, "127.0.0.1", 17000},
        {"127.0.0.1", true, "127.0.0.1", 16600},
        {"localhost:1", true, "localhost", 1},
        {"host:65535", true, "host", 65535},
        {"", false, "", 0},
        {":5", false, "", 0},
        {"host:", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:12a", false, "", 0},
        {"host:-1", false, "", 0},
        {std::string(255, 'h'), true, nullptr, 16600},
        {std::string(256, 'h'), false, "", 0},
    };
    for (const Case& c : cases) {
        char host[LINK_HOST_SIZE] = {};
        uint16_t port = 0;
        ASSERT_EQ(link_ParseAddress(c.text.c_str(), 16600, host, &port), c.ok ? 1u : 0u) << c.text;
        if (!c.ok)
            continue;
        EXPECT_STREQ(host, c.host ? c.host : c.text.c_str());
        EXPECT_EQ(port, c.port);
    }
}

} // namespace
