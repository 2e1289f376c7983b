// Two channel ends on loopback sockets talking through a relay that drops,
// doubles and holds back datagrams, on a clock the test moves by hand.
#include "network/channel.h"
#include "network/socket.h"

#include "foundation/timers.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Unreliable messages begin with this byte, reliable ones never do.
constexpr uint8_t kUnreliableMark = 0xFF;

// The bytes of reliable message number i (its length is i too), so that a
// message mixed up with another or cut shows.
Bytes messageBytes(uint32_t i, uint32_t salt)
{
    Bytes bytes(i);
    for (uint32_t j = 0; j < i; ++j)
        bytes[j] = uint8_t(i * 31 + j * 7 + j / 256 + salt);
    bytes[0] = uint8_t(i % kUnreliableMark);
    return bytes;
}

struct End {
    SocketRecord socket;
    Channel channel{};
    uint32_t arrivals = 0; // datagrams the relay has sent here
    uint32_t received = 0; // ... and of those, the ones read off the socket
    uint32_t nextToQueue = 1;
    uint32_t nextToRead = 1;
    int lastUnreliable = -1; // step number carried by the newest unreliable message
};

class Relay : public ::testing::Test {
protected:
    void SetUp() override
    {
        timer_Restart();
        ASSERT_EQ(WSAInit(), 1u);
        ASSERT_TRUE(socket_OpenOnPort(&relay, "127.0.0.1", 0));
        for (End* end : {&a, &b}) {
            ASSERT_TRUE(socket_OpenOnPort(&end->socket, "127.0.0.1", 0));
            end->socket.peer = relay.local;
        }
        ASSERT_EQ(channel_Open(&a.channel, CHANNEL_CLIENT_WINDOW, 5), APROT_OK);
        ASSERT_EQ(channel_Open(&b.channel, CHANNEL_CLIENT_WINDOW, 0), APROT_OK);
        a.channel.roundTrip = b.channel.roundTrip = 0.03;
    }
    void TearDown() override
    {
        for (End* end : {&a, &b}) {
            channel_Close(&end->channel);
            socket_Close(&end->socket);
        }
        socket_Close(&relay);
        socket_Stop();
        timer_Restart();
    }

    // Sends every due datagram of one end to the relay.
    void flush(End& end, double now)
    {
        const uint8_t* datagram = nullptr;
        uint32_t length = 0;
        for (uint32_t i = 0; i < end.channel.windowSize && channel_NextDatagram(&end.channel, now, &datagram, &length);
             ++i) {
            ASSERT_TRUE(socket_Send(&end.socket, datagram, length));
            ++toRelay;
        }
    }

    void forward(End& to, const Bytes& datagram)
    {
        relay.peer = to.socket.local;
        ASSERT_TRUE(socket_Send(&relay, datagram.data(), uint32_t(datagram.size())));
        ++to.arrivals;
    }

    // Takes in what the ends sent and passes it on, mangled.
    void pump()
    {
        SocketRecord* waitOn[] = {&relay};
        std::vector<std::pair<End*, Bytes>> arrived;
        while (arrived.size() < toRelay) {
            uint8_t buffer[APROT_RECEIVE_BUFFER_SIZE];
            uint32_t length = APROT_DATAGRAM_SIZE;
            if (!socket_ReceiveFrom(&relay, buffer, &length)) {
                ASSERT_TRUE(socket_Wait(waitOn, 1, 5.0)) << "a datagram went missing on loopback";
                continue;
            }
            End* to = relay.peer.port == a.socket.local.port ? &b : &a;
            arrived.emplace_back(to, Bytes(buffer, buffer + length));
        }
        toRelay = 0;
        // Some of those held back earlier go now, behind newer ones.
        std::vector<std::pair<End*, Bytes>> stillHeld;
        for (auto& item : held) {
            if (dice() % 2)
                arrived.push_back(item);
            else
                stillHeld.push_back(item);
        }
        held.swap(stillHeld);
        for (auto& [to, datagram] : arrived) {
            uint32_t roll = dice() % 100;
            if (roll < 10)
                continue; // lost
            if (roll < 25) {
                held.emplace_back(to, datagram);
                continue;
            }
            forward(*to, datagram);
            if (roll < 35)
                forward(*to, datagram);
        }
    }

    // Reads what arrived at one end into its channel and checks every message.
    void receive(End& end, double now, uint32_t salt)
    {
        SocketRecord* waitOn[] = {&end.socket};
        while (end.received < end.arrivals) {
            uint8_t buffer[APROT_RECEIVE_BUFFER_SIZE];
            uint32_t length = APROT_DATAGRAM_SIZE;
            if (!socket_ReceiveFrom(&end.socket, buffer, &length)) {
                ASSERT_TRUE(socket_Wait(waitOn, 1, 5.0)) << "a datagram went missing on loopback";
                continue;
            }
            ++end.received;
            EXPECT_EQ(buffer[0], &end == &a ? 0x80 : 0x85);
            ASSERT_TRUE(aprot_ExpandDataPacket(buffer, &length));
            ASSERT_EQ(channel_Take(&end.channel, buffer, length, now), APROT_OK);
            const uint8_t* message = nullptr;
            uint32_t messageLength = 0;
            while (channel_Read(&end.channel, &message, &messageLength)) {
                if (messageLength == 5 && message[0] == kUnreliableMark) {
                    int step = 0;
                    std::memcpy(&step, message + 1, sizeof step);
                    // Unreliable messages may come twice but never behind a newer one.
                    EXPECT_GE(step, end.lastUnreliable);
                    end.lastUnreliable = step;
                    continue;
                }
                ASSERT_EQ(Bytes(message, message + messageLength), messageBytes(end.nextToRead, salt))
                    << "expected message " << end.nextToRead;
                ++end.nextToRead;
            }
            ASSERT_EQ(end.channel.failure, 0u);
        }
    }

    // Queues reliable messages from one end up to count, keeping at most
    // inFlight bytes on their way.
    static void queueMessages(End& from, const End& to, uint32_t count, uint32_t inFlight, uint32_t salt)
    {
        while (from.nextToQueue <= count) {
            uint32_t waiting = 0;
            for (uint32_t i = to.nextToRead; i < from.nextToQueue; ++i)
                waiting += i;
            if (waiting + from.nextToQueue > inFlight && from.nextToQueue > to.nextToRead)
                return;
            Bytes bytes = messageBytes(from.nextToQueue, salt);
            if (!channel_Queue(&from.channel, bytes.data(), uint32_t(bytes.size()), CHANNEL_RELIABLE))
                return;
            ++from.nextToQueue;
        }
    }

    SocketRecord relay;
    End a;
    End b;
    uint32_t toRelay = 0;
    std::vector<std::pair<End*, Bytes>> held;
    std::mt19937 dice{20261212};
};

TEST_F(Relay, ReliableMessagesOfEveryLengthArriveWholeOnceAndInOrder)
{
    FakeClock clock(1000000000);
    const uint32_t fromA = CHANNEL_MAX_MESSAGE;
    const uint32_t fromB = 600;
    const uint32_t saltA = 0;
    const uint32_t saltB = 99;
    // Well inside the window, which gaps from losses must not overflow.
    const uint32_t inFlight = 10 * APROT_MAX_UNRELIABLE;
    for (int step = 0; step < 100000 && (b.nextToRead <= fromA || a.nextToRead <= fromB); ++step) {
        double now = timer_ReadClock();
        queueMessages(a, b, fromA, inFlight, saltA);
        queueMessages(b, a, fromB, inFlight, saltB);
        uint8_t tick[5] = {kUnreliableMark};
        std::memcpy(tick + 1, &step, sizeof step);
        channel_Queue(&a.channel, tick, sizeof tick, 0);
        flush(a, now);
        flush(b, now);
        pump();
        receive(a, now, saltB);
        receive(b, now, saltA);
        if (HasFatalFailure() || HasFailure())
            return;
        clock.advanceMs(20);
    }
    EXPECT_EQ(b.nextToRead, fromA + 1);
    EXPECT_EQ(a.nextToRead, fromB + 1);
    EXPECT_GT(b.lastUnreliable, 0);
}

} // namespace
