// The status answers and heartbeats of the game server, driven without a
// network: packets go to a list.
#include "server/query.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Stands in for the network: a test passes its address as the context of a send callback, and each
// call adds one packet. Setting fail makes the callback report failure, though the packet is still
// recorded.
struct Sent {
    std::vector<std::string> packets;
    bool fail = false;
};

uint32_t collect(void* context, const char* text, uint32_t length)
{
    auto* sent = static_cast<Sent*>(context);
    // The text is copied by its length, so it needs no terminator and the packet outlives the
    // sender's buffer.
    sent->packets.emplace_back(text, length);
    return sent->fail ? 0 : 1;
}

struct Texts {
    std::string basic = "\\gamename\\brimwold";
    std::string info = "\\hostname\\Test\\mapname\\Ring";
    std::string rules = "\\password\\0";
    std::string players = "\\player_0\\Client 1\\ping_0\\12";
};

// Cuts text that is too long for the buffer and still terminates it, which the ceiling test relies
// on when it supplies oversized texts.
void write(char* buffer, uint32_t size, const std::string& text) { std::snprintf(buffer, size, "%s", text.c_str()); }

// Each test gets a new responder, so its query ids start at 1. The callbacks read the texts member
// through the context pointer, so a test can change a text before asking and the next answer shows
// it.
class Responder : public ::testing::Test {
protected:
    void SetUp() override
    {
        responder = std::make_unique<QueryResponder>();
        query_Init(responder.get(), nullptr);
        // The callbacks stand in the order basic, info, rules, players. A status answer puts
        // players before rules, so the two orders must not be confused.
        QueryCallbacks callbacks{
            [](char* b, uint32_t n, void* u) { write(b, n, static_cast<Texts*>(u)->basic); },
            [](char* b, uint32_t n, void* u) { write(b, n, static_cast<Texts*>(u)->info); },
            [](char* b, uint32_t n, void* u) { write(b, n, static_cast<Texts*>(u)->rules); },
            [](char* b, uint32_t n, void* u) { write(b, n, static_cast<Texts*>(u)->players); },
            &texts,
        };
        query_SetCallbacks(responder.get(), &callbacks);
    }

    // Sends one query and returns its packets. Every call uses up a query id, so an extra call
    // shifts the ids a test expects afterwards. It expects the send to succeed; a test of failure
    // has to call query_Answer itself.
    std::vector<std::string> ask(const std::string& query)
    {
        Sent sent;
        EXPECT_TRUE(query_Answer(responder.get(), query.c_str(), &collect, &sent));
        return sent.packets;
    }

    Texts texts;
    std::unique_ptr<QueryResponder> responder;
};

TEST_F(Responder, AnswersKeysFoundAnywhereInAnyCaseOncePerQuery)
{
    const std::string status = texts.basic + texts.info + texts.players + texts.rules;
    struct Case {
        const char* query;
        std::string answer; // before the query id
    };
    const Case cases[] = {
        {"\\status\\", status + "\\final\\"},
        {"\\STATUS\\", status + "\\final\\"},
        {"xx\\StAtUs", status + "\\final\\"},
        {"\\echo\\hello\\", "\\echo\\hello\\final\\"},
        {"\\echo\\hello", "\\echo\\hello\\final\\"},
        {"\\basic\\\\rules\\", texts.basic + texts.rules + "\\final\\"},
        {"\\players\\\\info\\", texts.players + texts.info + "\\final\\"},
        {"\\info\\\\info\\\\info\\", texts.info + "\\final\\"},
        {"\\nothing\\", "\\final\\"},
        {"", "\\final\\"},
    };
    uint32_t id = 0;
    for (const Case& c : cases) {
        auto packets = ask(c.query);
        ++id;
        ASSERT_EQ(packets.size(), 1u) << c.query;
        EXPECT_EQ(packets[0], c.answer + "\\queryid\\" + std::to_string(id) + ".1") << c.query;
    }
}

TEST_F(Responder, ManyRepeatsOfAKeyGiveOneAnswer)
{
    std::string query;
    // Stops at 1398 characters, which is 233 repeats, since another six would pass 1400. The query
    // holds no backslash at all, so the key has to be found without one.
    while (query.size() + 6 <= 1400)
        query += "status";
    auto packets = ask(query);
    ASSERT_EQ(packets.size(), 1u);
    const std::string status = texts.basic + texts.info + texts.players + texts.rules;
    EXPECT_EQ(packets[0], status + "\\final\\\\queryid\\1.1");
}

TEST_F(Responder, EchoedValuesAreCut)
{
    std::string value(1000, 'e');
    auto packets = ask("\\echo\\" + value + "\\");
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0], "\\echo\\" + value.substr(0, QUERY_ECHO_LIMIT) + "\\final\\\\queryid\\1.1");
}

// 3000 characters of players in keys of 30: three packets, each closed by its
// own query id, the closing key in the last; no key is torn apart.
TEST_F(Responder, LongAnswersTravelInNumberedPacketsCutBetweenKeys)
{
    texts.players.clear();
    // A pair takes 30 characters while i has one digit and 31 once it has two, so the loop ends
    // after 98 pairs with 3028 characters.
    for (int i = 0; texts.players.size() < 3000; ++i) {
        char pair[64];
        std::snprintf(pair, sizeof pair, "\\player_%d\\Client %05d%08d", i, i, i);
        texts.players += pair;
    }
    // Uses up id 1, so the long answer must carry 2 in all its packets while only the number after
    // the dot counts up.
    ask("\\echo\\x\\"); // query 1
    auto packets = ask("\\players\\");
    ASSERT_EQ(packets.size(), 3u);
    std::string joined;
    for (size_t i = 0; i < packets.size(); ++i) {
        const std::string id = "\\queryid\\2." + std::to_string(i + 1);
        // Without this check a packet shorter than its id would make the unsigned subtractions
        // below wrap round.
        ASSERT_GE(packets[i].size(), id.size());
        EXPECT_EQ(packets[i].substr(packets[i].size() - id.size()), id);
        EXPECT_LT(packets[i].size() - id.size(), size_t(QUERY_PACKET_LIMIT));
        std::string body = packets[i].substr(0, packets[i].size() - id.size());
        EXPECT_EQ(body.find("\\player_"), 0u) << "packet " << i + 1 << " begins inside a key";
        joined += body;
    }
    // Joining the bodies must give back the exact text, which shows that no key was lost, repeated
    // or reordered at a cut.
    EXPECT_EQ(joined, texts.players + "\\final\\");
    EXPECT_EQ(packets[2].find("\\final\\"), packets[2].size() - std::strlen("\\final\\\\queryid\\2.3"));
}

TEST_F(Responder, AnAnswerNeverPassesItsCeiling)
{
    // Each callback fills its whole buffer with short keys: a status would be
    // 32 K without the ceiling.
    std::string full;
    for (int i = 0; full.size() < QUERY_WORK_SIZE; ++i)
        full += "\\k" + std::to_string(i) + "\\v";
    texts.basic = texts.info = texts.rules = texts.players = full;
    // Asks for every text by its own key and again through status, so far more is requested than
    // may be sent. Reaching the ceiling must still count as a successful answer, because ask
    // expects one.
    auto packets = ask("\\basic\\info\\rules\\players\\status\\echo\\x\\secure\\abc\\");
    size_t total = 0;
    for (const auto& p : packets) {
        total += p.size();
        EXPECT_LT(p.size(), size_t(QUERY_BUFFER_SIZE));
    }
    EXPECT_LE(total, size_t(QUERY_REPLY_LIMIT));
    // The closing key must survive the cut: the last packet still ends the answer properly.
    EXPECT_NE(packets.back().find("\\final\\\\queryid\\"), std::string::npos);
}

// The cipher and encoding written out afresh from their description.
std::string referenceValidate(const std::string& challenge, const std::string& key)
{
    unsigned char s[256];
    for (int k = 0; k < 256; ++k)
        s[k] = static_cast<unsigned char>(k);
    // The key schedule of RC4. The key must not be empty, since its length is the divisor that
    // repeats it over the 256 steps.
    int j = 0;
    for (int i = 0; i < 256; ++i) {
        j = (j + static_cast<unsigned char>(key[i % key.size()]) + s[i]) % 256;
        std::swap(s[i], s[j]);
    }
    std::vector<unsigned char> bytes(challenge.begin(), challenge.end());
    int i = 0;
    j = 0;
    for (auto& c : bytes) {
        // Plain RC4 steps i by one; here it also moves by the challenge byte, so 'A' (65) takes i
        // from 0 to 66. The byte must therefore be read before the last line of the loop
        // overwrites it.
        i = (i + c + 1) % 256;
        j = (j + s[i]) % 256;
        std::swap(s[i], s[j]);
        c ^= s[(s[i] + s[j]) % 256];
    }
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t n = 0; n < bytes.size(); n += 3) {
        // Bytes missing from the last group count as zero and still give four characters, so "M"
        // (0x4D) becomes "TQAA" with no '=' signs.
        unsigned long group = static_cast<unsigned long>(bytes[n]) << 16;
        if (n + 1 < bytes.size())
            group |= static_cast<unsigned long>(bytes[n + 1]) << 8;
        if (n + 2 < bytes.size())
            group |= bytes[n + 2];
        for (int shift = 18; shift >= 0; shift -= 6)
            out += alphabet[(group >> shift) & 63];
    }
    return out;
}

TEST_F(Responder, AnswersChallengesWithTheSharedKey)
{
    struct Case {
        std::string challenge;
        size_t characters;
    };
    // Each started group of three bytes gives four characters: 128 bytes make 43 groups and so 172
    // characters. 128 is also the longest challenge that gets an answer.
    const Case cases[] = {{"A", 4}, {"abc", 4}, {"abcd", 8}, {"IQKVLX", 8}, {std::string(128, 'z'), 172}};
    for (const Case& c : cases) {
        auto packets = ask("\\secure\\" + c.challenge + "\\");
        ASSERT_EQ(packets.size(), 1u);
        std::string expected = referenceValidate(c.challenge, "qzRoWT");
        EXPECT_EQ(expected.size(), c.characters);
        EXPECT_EQ(packets[0].substr(0, packets[0].find("\\final\\")), "\\validate\\" + expected) << c.challenge;
    }
    // Longer challenges get no validate key, the rest of the answer still goes.
    auto packets = ask("\\secure\\" + std::string(129, 'z') + "\\echo\\x\\");
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].find("validate"), std::string::npos);
    EXPECT_EQ(packets[0].find("\\echo\\x\\final\\"), 0u);

    // The key is a setting.
    query_Init(responder.get(), "OtherKey");
    packets = ask("\\secure\\abcd\\");
    EXPECT_EQ(packets[0].substr(0, packets[0].find("\\final\\")),
              "\\validate\\" + referenceValidate("abcd", "OtherKey"));
}

TEST_F(Responder, MissingCallbacksAddNothing)
{
    // Value initialisation leaves every callback null, so even a status query yields just the
    // closing key and the id.
    QueryCallbacks none{};
    query_SetCallbacks(responder.get(), &none);
    auto packets = ask("\\status\\basic\\");
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0], "\\final\\\\queryid\\1.1");
}

TEST_F(Responder, AFailedSendIsReported)
{
    Sent sent;
    sent.fail = true;
    EXPECT_FALSE(query_Answer(responder.get(), "\\status\\", &collect, &sent));
}

TEST_F(Responder, AnswersAreRateLimitedPerAddressAndOverall)
{
    LogCapture log;
    const uint32_t one = 0x7F000001;
    // 50 queries spread over just under a second from one address.
    uint32_t answered = 0;
    // The last query comes at 100.9555, before a whole second has passed, so only the ten answers
    // of a full bucket go out. By 101.5 there is enough for one more, but not for two.
    for (int i = 0; i < 50; ++i)
        answered += query_Allow(responder.get(), one, 100.0 + i * 0.0195);
    EXPECT_EQ(answered, 10u);
    // The bucket fills again at one a second.
    EXPECT_TRUE(query_Allow(responder.get(), one, 101.5));
    EXPECT_FALSE(query_Allow(responder.get(), one, 101.5));
    EXPECT_EQ(query_Allow(responder.get(), one, 112.0) + query_Allow(responder.get(), one, 112.0), 2u);
    EXPECT_EQ(log.count("rate limit"), 1);
    // Many addresses share 20 at once, then ten a second.
    query_Init(responder.get(), nullptr);
    log.clear();
    answered = 0;
    // Every query has its own address, so the limit per address never applies and only the shared
    // one can refuse.
    for (uint32_t a = 0; a < 40; ++a)
        answered += query_Allow(responder.get(), 0x0A000000 + a, 200.0);
    EXPECT_EQ(answered, 20u);
    answered = 0;
    for (uint32_t a = 40; a < 80; ++a)
        answered += query_Allow(responder.get(), 0x0A000000 + a, 201.0);
    EXPECT_EQ(answered, 10u);
    // Held-back answers are reported, at most once a minute.
    EXPECT_EQ(log.count("rate limit"), 1);
    // Both times lie over a minute after the refusals at 200.0, so a second report is due. The 40
    // new addresses at 262.0 again exceed the shared 20, yet must not add a third.
    query_Allow(responder.get(), 0x0A000001, 261.0);
    for (uint32_t a = 0; a < 40; ++a)
        query_Allow(responder.get(), 0x0B000000 + a, 262.0);
    EXPECT_EQ(log.count("rate limit"), 2);
}

TEST(QueryText, HeartbeatsNameThePortAndTheGame)
{
    char text[128];
    uint32_t length = query_HeartbeatText(text, sizeof text, 16600, false);
    EXPECT_EQ(length, std::strlen(text));
    EXPECT_STREQ(text, "\\heartbeat\\16600\\gamename\\brimwold");
    query_HeartbeatText(text, sizeof text, 5, true);
    EXPECT_STREQ(text, "\\heartbeat\\5\\gamename\\brimwold\\statechanged\\");
}

TEST(QueryText, EncodesWithoutFillCharacters)
{
    struct Case {
        std::string in;
        const char* out;
    };
    // "Many" leaves one byte over, which becomes "eQAA" where ordinary Base64 would write "eQ==".
    const Case cases[] = {{"", ""}, {"M", "TQAA"}, {"Ma", "TWEA"}, {"Man", "TWFu"}, {"Many", "TWFueQAA"}};
    for (const Case& c : cases) {
        char out[16];
        EXPECT_EQ(query_Encode(out, sizeof out, reinterpret_cast<const uint8_t*>(c.in.data()), uint32_t(c.in.size())),
                  std::strlen(c.out));
        EXPECT_STREQ(out, c.out);
    }
    // Four characters need a fifth byte for the terminator, so this buffer is one too small and
    // the result is 0 rather than a cut text.
    char small[4];
    EXPECT_EQ(query_Encode(small, sizeof small, reinterpret_cast<const uint8_t*>("M"), 1), 0u);
}

} // namespace
