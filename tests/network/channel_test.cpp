// Two channel ends wired back to back in memory: every datagram one flushes
// is handed to the other (or dropped, doubled, held back) by the test.
#include "network/channel.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class Ends : public ::testing::Test {
protected:
    void open(uint32_t windowA, uint32_t windowB)
    {
        ASSERT_EQ(channel_Open(&a, windowA, 0), APROT_OK);
        ASSERT_EQ(channel_Open(&b, windowB, 3), APROT_OK);
        a.roundTrip = b.roundTrip = 0.05;
    }
    void SetUp() override { open(8, 8); }
    void TearDown() override
    {
        channel_Close(&a);
        channel_Close(&b);
    }

    // Every datagram due at now, expanded as a receiver sees it.
    static std::vector<Bytes> flush(Channel& from, double now)
    {
        std::vector<Bytes> sent;
        const uint8_t* datagram = nullptr;
        uint32_t length = 0;
        for (uint32_t i = 0; i < from.windowSize && channel_NextDatagram(&from, now, &datagram, &length); ++i) {
            Bytes expanded(APROT_RECEIVE_BUFFER_SIZE);
            std::memcpy(expanded.data(), datagram, length);
            EXPECT_TRUE(aprot_ExpandDataPacket(expanded.data(), &length));
            expanded.resize(length);
            sent.push_back(expanded);
        }
        return sent;
    }
    static uint32_t take(Channel& to, const Bytes& packet, double now = 1.0)
    {
        return channel_Take(&to, packet.data(), uint32_t(packet.size()), now);
    }
    static std::vector<std::string> readAll(Channel& from)
    {
        std::vector<std::string> messages;
        const uint8_t* message = nullptr;
        uint32_t length = 0;
        while (channel_Read(&from, &message, &length))
            messages.emplace_back(reinterpret_cast<const char*>(message), length);
        return messages;
    }
    static uint32_t queue(Channel& on, const std::string& text, uint32_t flags)
    {
        return channel_Queue(&on, text.data(), uint32_t(text.size()), flags);
    }
    static uint16_t controlOf(const Bytes& packet) { return uint16_t(packet[1] | packet[2] << 8); }

    Channel a{};
    Channel b{};
};

// A data packet from the server's end made by hand: header, then the body.
Bytes packet(uint32_t flags, uint32_t sequence, const Bytes& body)
{
    uint16_t control = aprot_Control(APROT_DATA, flags, sequence);
    Bytes p = {0x80, uint8_t(control), uint8_t(control >> 8)};
    p.insert(p.end(), body.begin(), body.end());
    return p;
}

TEST_F(Ends, MessagesBetweenFlushesShareAPacketWithThePendingAcknowledgements)
{
    ASSERT_EQ(queue(b, "first", CHANNEL_RELIABLE), 1u);
    auto fromB = flush(b, 1.0);
    ASSERT_EQ(fromB.size(), 1u);
    ASSERT_EQ(take(a, fromB[0]), APROT_OK);

    ASSERT_EQ(queue(a, "u1", 0), 1u);
    ASSERT_EQ(queue(a, "r1", CHANNEL_RELIABLE), 1u);
    ASSERT_EQ(queue(a, "u2", 0), 1u);
    ASSERT_EQ(queue(a, "r2", CHANNEL_RELIABLE), 1u);
    auto fromA = flush(a, 1.0);
    ASSERT_EQ(fromA.size(), 2u);
    // The acknowledgement opened the unreliable packet, so it goes first.
    uint16_t acked = controlOf(fromB[0]);
    EXPECT_EQ(fromA[0], packet(0, 0, {0, 0, uint8_t(acked), uint8_t(acked >> 8), 4, 0, 'u', '1', 4, 0, 'u', '2'}));
    EXPECT_EQ(fromA[1], packet(APROT_RELIABLE, 0, {4, 0, 'r', '1', 4, 0, 'r', '2'}));
    EXPECT_EQ(fromB[0][0], 0x83);

    for (const auto& p : fromA)
        ASSERT_EQ(take(b, p), APROT_OK);
    EXPECT_EQ(readAll(b), (std::vector<std::string>{"u1", "u2", "r1", "r2"}));
    EXPECT_EQ(readAll(a), (std::vector<std::string>{"first"}));
}

// Car states passed on between two flushes: each packet takes as many as
// fit, the next opens when one is full, and the other end reads back the
// same messages in order. Until then the packet being filled is all there
// is to send, and may wait for more; a full one, a reliable one new or due
// again may not.
TEST_F(Ends, PassedOnStatesFillPacketsInTurnAndReadBackTheSame)
{
    const uint32_t stateSize = 41, perPacket = APROT_BODY_SIZE / (stateSize + 2);
    std::vector<std::string> states;
    for (uint32_t i = 0; i < perPacket + 5; ++i) {
        std::string state(stateSize, '\0');
        for (uint32_t k = 0; k < stateSize; ++k)
            state[k] = char(i * 7 + k * 13);
        states.push_back(state);
    }
    EXPECT_TRUE(channel_OnlyGathering(&a, 1.0));
    for (uint32_t i = 0; i < states.size(); ++i) {
        ASSERT_EQ(queue(a, states[i], 0), 1u);
        EXPECT_EQ(channel_OnlyGathering(&a, 1.0), i < perPacket) << i;
    }
    const auto sent = flush(a, 1.0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].size(), APROT_HEADER_SIZE + perPacket * (stateSize + 2));
    std::vector<std::string> read;
    for (const Bytes& p : sent) {
        ASSERT_EQ(take(b, p), APROT_OK);
        for (const std::string& m : readAll(b))
            read.push_back(m);
    }
    EXPECT_EQ(read, states);

    EXPECT_TRUE(channel_OnlyGathering(&a, 1.0));
    ASSERT_EQ(queue(a, "race status", CHANNEL_RELIABLE), 1u);
    EXPECT_FALSE(channel_OnlyGathering(&a, 1.0));
    ASSERT_EQ(flush(a, 1.0).size(), 1u);
    // Sent and not yet acknowledged: it waits, until it is due again.
    EXPECT_TRUE(channel_OnlyGathering(&a, 1.0 + CHANNEL_MIN_RESEND / 2));
    EXPECT_FALSE(channel_OnlyGathering(&a, 1.0 + 2 * CHANNEL_MIN_RESEND));
}

// A packet of several messages cut short anywhere inside an entry is
// refused whole: not one of its messages is read, and the channel takes
// nothing more. Cut between two entries it is a shorter packet, and reads
// as the messages before the cut.
TEST_F(Ends, APacketOfSeveralMessagesCutShortIsRefusedWhole)
{
    const std::vector<std::string> messages = {"first state", "second", "the third state"};
    for (const std::string& m : messages)
        ASSERT_EQ(queue(a, m, 0), 1u);
    const auto sent = flush(a, 1.0);
    ASSERT_EQ(sent.size(), 1u);
    std::vector<size_t> ends = {APROT_HEADER_SIZE};
    for (const std::string& m : messages)
        ends.push_back(ends.back() + 2 + m.size());
    ASSERT_EQ(ends.back(), sent[0].size());
    for (size_t cut = APROT_HEADER_SIZE + 1; cut < sent[0].size(); ++cut) {
        TearDown();
        open(8, 8);
        const Bytes shorter(sent[0].begin(), sent[0].begin() + ptrdiff_t(cut));
        const auto whole = std::find(ends.begin(), ends.end(), cut);
        LogCapture log;
        if (whole != ends.end()) {
            ASSERT_EQ(take(b, shorter), APROT_OK) << cut;
            const std::vector<std::string> before(messages.begin(), messages.begin() + (whole - ends.begin()));
            EXPECT_EQ(readAll(b), before) << cut;
            continue;
        }
        EXPECT_EQ(take(b, shorter), APROT_FATAL) << cut;
        EXPECT_TRUE(log.contains("Malformed data packet")) << cut;
        EXPECT_TRUE(readAll(b).empty()) << cut;
        EXPECT_EQ(take(b, sent[0]), APROT_FATAL) << cut;
        EXPECT_TRUE(readAll(b).empty()) << cut;
    }
}

TEST_F(Ends, ADoubledReliablePacketIsAcknowledgedTwiceAndReadOnce)
{
    ASSERT_EQ(queue(a, "once", CHANNEL_RELIABLE), 1u);
    auto sent = flush(a, 1.0);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(take(b, sent[0]), APROT_OK);
    ASSERT_EQ(take(b, sent[0]), APROT_OK);
    EXPECT_EQ(readAll(b), std::vector<std::string>{"once"});
    // Once read, it is older than the expected sequence: acknowledged again.
    ASSERT_EQ(take(b, sent[0]), APROT_OK);
    EXPECT_TRUE(readAll(b).empty());

    auto acks = flush(b, 1.0);
    ASSERT_EQ(acks.size(), 1u);
    uint16_t c = controlOf(sent[0]);
    Bytes ack = {0, 0, uint8_t(c), uint8_t(c >> 8)};
    Bytes body(acks[0].begin() + 3, acks[0].end());
    EXPECT_EQ(body,
              (Bytes{ack[0], ack[1], ack[2], ack[3], ack[0], ack[1], ack[2], ack[3], ack[0], ack[1], ack[2], ack[3]}));

    // The acknowledgement frees the packet: it is never sent again.
    ASSERT_EQ(take(a, acks[0]), APROT_OK);
    EXPECT_TRUE(readAll(a).empty());
    EXPECT_TRUE(flush(a, 100.0).empty());
}

TEST_F(Ends, AnOlderUnreliablePacketIsDropped)
{
    ASSERT_EQ(queue(a, "old", 0), 1u);
    auto first = flush(a, 1.0);
    ASSERT_EQ(queue(a, "new", 0), 1u);
    auto second = flush(a, 1.0);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(aprot_Sequence(controlOf(second[0])), 1u);

    ASSERT_EQ(take(b, second[0]), APROT_OK);
    EXPECT_EQ(readAll(b), std::vector<std::string>{"new"});
    ASSERT_EQ(take(b, first[0]), APROT_OK);
    EXPECT_TRUE(readAll(b).empty());
}

TEST_F(Ends, ALongMessageSpansConsecutivePacketsAndComesOutWhole)
{
    std::string message(2000, '\0');
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = char(i * 7 + i / 251);
    ASSERT_EQ(queue(a, message, CHANNEL_RELIABLE), 1u);
    auto sent = flush(a, 1.0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].size(), APROT_DATAGRAM_SIZE);
    EXPECT_EQ(aprot_Sequence(controlOf(sent[0])), 0u);
    EXPECT_EQ(aprot_Sequence(controlOf(sent[1])), 1u);
    // The first piece's length word counts the whole message, the second's
    // what is left.
    EXPECT_EQ(sent[0][3] | sent[0][4] << 8, 2002);
    EXPECT_EQ(sent[1][3] | sent[1][4] << 8, 2000 - 1395 + 2);

    ASSERT_EQ(take(b, sent[1]), APROT_OK);
    EXPECT_TRUE(readAll(b).empty());
    ASSERT_EQ(take(b, sent[0]), APROT_OK);
    EXPECT_EQ(readAll(b), std::vector<std::string>{message});
    // Both packets were read out: the next message starts a new sequence.
    ASSERT_EQ(queue(a, "next", CHANNEL_RELIABLE), 1u);
    auto next = flush(a, 1.0);
    ASSERT_EQ(next.size(), 1u);
    ASSERT_EQ(take(b, next[0]), APROT_OK);
    EXPECT_EQ(readAll(b), std::vector<std::string>{"next"});
}

TEST_F(Ends, ResendsWaitLongerThanATenthAndTheRoundTrip)
{
    struct Case {
        double roundTrip; // s
        double sentAt;    // s
        double after;     // s since the send
        bool resent;
    };
    // Times that doubles hold exactly, so "more than" is tested at the edge.
    const Case cases[] = {
        {0.0, 8.0, 0.09375, false},
        {0.0, 8.0, 0.125, true},
        {0.0625, 8.0, 0.09375, false},
        {0.25, 8.0, 0.125, false},
        {0.25, 8.0, 0.25, false},
        {0.25, 8.0, 0.25 + 1.0 / 1024, true},
        {CHANNEL_START_ROUND_TRIP, 8.0, 4.5, false},
        {CHANNEL_START_ROUND_TRIP, 8.0, 5.5, true},
        {0.0625, 0.0, 0.125, true}, // a clock that starts at 0
    };
    for (const auto& c : cases) {
        channel_Close(&a);
        ASSERT_EQ(channel_Open(&a, 4, 0), APROT_OK);
        a.roundTrip = c.roundTrip;
        ASSERT_EQ(queue(a, "again", CHANNEL_RELIABLE), 1u);
        ASSERT_EQ(queue(a, "behind", 0), 1u);
        ASSERT_EQ(flush(a, c.sentAt).size(), 2u);
        EXPECT_TRUE(flush(a, c.sentAt).empty());
        auto resent = flush(a, c.sentAt + c.after);
        EXPECT_EQ(resent.size(), c.resent ? 1u : 0u) << c.roundTrip << " " << c.after;
    }
}

TEST_F(Ends, AFullReceiveWindowOverflows)
{
    TearDown();
    open(2, 2);
    // The packet the receiver waits for is lost; the sender's window moves on
    // with every acknowledgement until the receiver has no slot left.
    ASSERT_EQ(queue(a, "lost", CHANNEL_RELIABLE), 1u);
    ASSERT_EQ(flush(a, 1.0).size(), 1u);
    uint32_t result = APROT_OK;
    for (int i = 0; i < 4 && result == APROT_OK; ++i) {
        ASSERT_EQ(queue(a, "more", CHANNEL_RELIABLE), 1u) << i;
        auto sent = flush(a, 1.0);
        ASSERT_EQ(sent.size(), 1u);
        result = take(b, sent[0]);
        for (const auto& ack : flush(b, 1.0))
            ASSERT_EQ(take(a, ack), APROT_OK);
        readAll(a);
        EXPECT_TRUE(readAll(b).empty());
    }
    EXPECT_EQ(result, APROT_OVERFLOW);
    EXPECT_EQ(b.failure, APROT_OVERFLOW);
}

TEST_F(Ends, UnreadUnreliableEntriesOverflow)
{
    ASSERT_EQ(queue(a, "one", 0), 1u);
    auto first = flush(a, 1.0);
    ASSERT_EQ(queue(a, "two", 0), 1u);
    ASSERT_EQ(queue(a, "three", 0), 1u);
    auto second = flush(a, 1.0);
    ASSERT_EQ(take(b, first[0]), APROT_OK);
    ASSERT_EQ(take(b, second[0]), APROT_OVERFLOW);
}

TEST_F(Ends, AFullSendWindowRefusesWholeMessagesOnly)
{
    TearDown();
    open(2, 2);
    std::string packetful(APROT_MAX_UNRELIABLE, 'p');
    ASSERT_EQ(queue(a, packetful, CHANNEL_RELIABLE), 1u);
    ASSERT_EQ(flush(a, 1.0).size(), 1u);
    // One slot is left: a message that needs two is refused and leaves
    // nothing behind, one that fits still goes.
    std::string twoPackets(2000, 't');
    EXPECT_EQ(queue(a, twoPackets, CHANNEL_RELIABLE), 0u);
    ASSERT_EQ(queue(a, "fits", CHANNEL_RELIABLE), 1u);
    EXPECT_EQ(queue(a, packetful, CHANNEL_RELIABLE), 0u);
    EXPECT_EQ(queue(a, "u", 0), 0u);
    auto sent = flush(a, 1.0);
    ASSERT_EQ(sent.size(), 1u);
    Bytes body(sent[0].begin() + 3, sent[0].end());
    EXPECT_EQ(body, (Bytes{6, 0, 'f', 'i', 't', 's'}));
}

TEST_F(Ends, MessageLengthsAreBounded)
{
    struct Case {
        uint32_t length;
        uint32_t flags;
        uint32_t queued;
    };
    const Case cases[] = {
        {APROT_MAX_UNRELIABLE, 0, 1},
        {APROT_MAX_UNRELIABLE + 1, 0, 0},
        {0, CHANNEL_RELIABLE, 0},
        {CHANNEL_MAX_MESSAGE, CHANNEL_RELIABLE, 1},
        {CHANNEL_MAX_MESSAGE + 1, CHANNEL_RELIABLE, 0},
    };
    for (const auto& c : cases) {
        TearDown();
        open(8, 8);
        Bytes data(c.length + 1, 0x5A);
        EXPECT_EQ(channel_Queue(&a, data.data(), c.length, c.flags), c.queued) << c.length;
    }
}

TEST_F(Ends, AnAcknowledgementFreesOnlyASentReliablePacket)
{
    ASSERT_EQ(queue(a, "unsent", CHANNEL_RELIABLE), 1u);
    uint16_t control = aprot_Control(APROT_DATA, APROT_RELIABLE, 0);
    ASSERT_EQ(take(a, packet(0, 0, {0, 0, uint8_t(control), uint8_t(control >> 8)})), APROT_OK);
    EXPECT_TRUE(readAll(a).empty());
    auto sent = flush(a, 1.0);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(take(b, sent[0]), APROT_OK);
    EXPECT_EQ(readAll(b), std::vector<std::string>{"unsent"});
    // Sends behind it are not held up.
    ASSERT_EQ(queue(a, "behind", 0), 1u);
    EXPECT_EQ(flush(a, 1.0).size(), 1u);
}

TEST_F(Ends, MalformedEntriesAreFatal)
{
    Bytes overLong = {0xFF, 0x1F}; // a piece claiming more than any message
    overLong.resize(APROT_BODY_SIZE, 'x');
    Bytes shortPiece = {0x10, 0x00, 'x', 'y'};
    struct Case {
        const char* name;
        Bytes packet;
    };
    const Case cases[] = {
        {"length word 1", packet(0, 0, {1, 0})},
        {"message past the end", packet(0, 0, {5, 0, 'a', 'b'})},
        {"acknowledgement cut short", packet(0, 0, {0, 0, 0x1F})},
        {"stray byte", packet(0, 0, {3, 0, 'a', 'z'})},
        {"piece that does not fill its packet", packet(APROT_RELIABLE, 0, shortPiece)},
        {"acknowledgement in a reliable packet", packet(APROT_RELIABLE, 0, {0, 0, 0x1F, 0})},
        {"longer than any message", packet(APROT_RELIABLE, 0, overLong)},
    };
    for (const auto& c : cases) {
        TearDown();
        open(8, 8);
        LogCapture log;
        EXPECT_EQ(take(b, c.packet), APROT_FATAL) << c.name;
        EXPECT_TRUE(log.contains("Malformed data packet")) << c.name;
        EXPECT_EQ(b.failure, APROT_FATAL) << c.name;
        EXPECT_TRUE(readAll(b).empty()) << c.name;
        EXPECT_EQ(take(b, packet(0, 1, {4, 0, 'o', 'k'})), APROT_FATAL) << c.name;
    }
}

TEST_F(Ends, APieceThatDoesNotContinueItsMessageIsFatal)
{
    std::string message(2000, 'm');
    ASSERT_EQ(queue(a, message, CHANNEL_RELIABLE), 1u);
    auto sent = flush(a, 1.0);
    ASSERT_EQ(sent.size(), 2u);
    sent[1][3] = uint8_t(sent[1][3] - 1); // one byte less than what remains
    sent[1].pop_back();
    ASSERT_EQ(take(b, sent[0]), APROT_OK);
    ASSERT_EQ(take(b, sent[1]), APROT_OK);
    LogCapture log;
    EXPECT_TRUE(readAll(b).empty());
    EXPECT_EQ(b.failure, APROT_FATAL);
    EXPECT_TRUE(log.contains("Malformed data packet"));
}

TEST(Channel, WindowsAndSlotsTheHeaderCannotCarryAreRefused)
{
    struct Case {
        uint32_t window;
        uint32_t slot;
        uint32_t result;
    };
    const Case cases[] = {
        {0, 1, APROT_BAD_ARGUMENT},        {1, 1, APROT_OK},
        {CHANNEL_MAX_WINDOW, 0, APROT_OK}, {CHANNEL_MAX_WINDOW + 1, 0, APROT_BAD_ARGUMENT},
        {32, APROT_MAX_SLOT, APROT_OK},    {32, APROT_MAX_SLOT + 1, APROT_BAD_ARGUMENT},
    };
    for (const auto& c : cases) {
        Channel channel{};
        EXPECT_EQ(channel_Open(&channel, c.window, c.slot), c.result) << c.window << " " << c.slot;
        channel_Close(&channel);
    }
}

} // namespace
