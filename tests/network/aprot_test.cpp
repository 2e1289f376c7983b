/*
 * Checks the wire format of the aprot layer: packing of data bodies, layouts of the transport
 * messages, sequence arithmetic and the texts of the result codes. Most tests walk a table of
 * cases and compare exact bytes, so a change of layout fails here even when writer and reader
 * still agree with each other. The two helpers size the buffers, call the packer or unpacker and
 * cut the result to the returned length. The last test takes its cases from the header's own
 * source text instead of a table. No test depends on another's state.
 */
#include "network/aprot.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Looked for as written in the captured log, so it has to follow the wording that aprot_Decompress
// logs.
const char kCompressionError[] = "aprot_Decompress: Error in compression!";

Bytes compress(const Bytes& input)
{
    // Room for the worst case: every byte stored, plus one mask for each group of eight and one
    // for a short tail. Nine distinct bytes need two masks and nine bytes, which is exactly 9 + 1
    // + 1 = 11.
    Bytes out(input.size() + input.size() / 8 + 1);
    uint32_t n = aprot_Compress(out.data(), input.data(), uint32_t(input.size()));
    out.resize(n);
    return out;
}

// Gives back only the bytes reported as expanded; with malformed input that can be the groups
// before the error, or nothing at all.
Bytes decompress(const Bytes& packed, uint32_t capacity = APROT_BODY_SIZE)
{
    Bytes out(capacity);
    uint32_t n = aprot_Decompress(out.data(), packed.data(), uint32_t(packed.size()), capacity);
    out.resize(n);
    return out;
}

// Each group of up to eight bytes becomes a mask, lowest bit first, and the bytes that differ from
// the one before. A set bit repeats the previous byte, but bit 0 is set although the group's first
// byte is always stored. So 5 5 6 6 6 5 5 5 has new bytes at places 2 and 5, which clears those
// bits: 0xDB, then 5, 6, 5. Sixteen zeros give two full groups, since no repeat reaches across a
// group's border.
TEST(AprotCompression, PacksGroupsOfRepeatsBehindAMask)
{
    struct Case {
        const char* name;
        Bytes input;
        Bytes packed;
    };
    const Case cases[] = {
        {"eight equal", Bytes(8, 0x41), {0xFF, 0x41}},
        {"eight distinct", {1, 2, 3, 4, 5, 6, 7, 8}, {0x01, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"short tail", {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 7}, {0xFF, 9, 0x03, 9, 7}},
        {"repeat inside a group", {5, 5, 6, 6, 6, 5, 5, 5}, {0xDB, 5, 6, 5}},
        {"groups compare only within themselves", Bytes(16, 0), {0xFF, 0, 0xFF, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compress(c.input), c.packed) << c.name;
        LogCapture log;
        EXPECT_EQ(decompress(c.packed), c.input) << c.name;
        EXPECT_TRUE(log.lines().empty()) << c.name;
    }
}

TEST(AprotCompression, StopsOnceItDoesNotPay)
{
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(7);
    Bytes noise(APROT_BODY_SIZE);
    for (auto& b : noise)
        b = uint8_t(random());
    // The stop keeps the output short of the destination's worst case, and
    // its length tells the caller to send the packet plain.
    Bytes out(noise.size() + noise.size() / 8 + 1, 0xEE);
    uint32_t n = aprot_Compress(out.data(), noise.data(), uint32_t(noise.size()));
    EXPECT_GE(n, noise.size());
    // Nine is one whole group that does not pack, a mask and eight bytes: the packer may pass the
    // input's length by less than that before it stops.
    EXPECT_LT(n, noise.size() + 9);
    // The filler just past the returned length is intact, so nothing was written beyond what was
    // reported.
    EXPECT_EQ(out[n], 0xEE);
    EXPECT_EQ(aprot_Compress(out.data(), noise.data(), 0), 0u);
}

TEST(AprotCompression, RoundTripsWhateverPacksShorter)
{
    std::mt19937 random(11);
    for (uint32_t length : {1u, 2u, 7u, 8u, 9u, 63u, 64u, 65u, 700u, uint32_t(APROT_BODY_SIZE)}) {
        // The mean length of a run before a new byte is drawn: with 1 every byte is drawn afresh,
        // with 20 long repeats dominate. The draw has only four values, so equal neighbours turn
        // up in either case.
        for (uint32_t runs : {1u, 3u, 20u}) {
            Bytes input(length);
            for (size_t i = 0; i < length; ++i)
                input[i] = (i == 0 || random() % runs == 0) ? uint8_t(random() % 4) : input[i - 1];
            Bytes packed = compress(input);
            if (runs == 20 && length >= 64) {
                EXPECT_LT(packed.size(), input.size()) << length;
            }
            // Output that is not shorter may have been cut off by the early stop and need not
            // expand to the input, so only what would be sent packed is compared.
            if (packed.size() < input.size()) {
                EXPECT_EQ(decompress(packed), input) << length << " " << runs;
            }
        }
    }
}

// A mask must be followed by at least one stored byte. Running out of input at a later clear bit
// is the normal end of a short group: 0x03, 0x42 gives two bytes of 0x42 and then stops at bit 2
// without a report. A lone trailing mask is an error but keeps the groups before it, while passing
// the capacity gives up the whole output.
TEST(AprotCompression, MalformedInputIsReportedAndBounded)
{
    struct Case {
        const char* name;
        Bytes packed;
        Bytes expanded;
        bool reported;
    };
    Bytes ffBody(APROT_BODY_SIZE, 0xFF);
    const Case cases[] = {
        {"one byte", {0xFF}, {}, true},
        {"trailing mask", {0xFF, 0x41, 0x03}, Bytes(8, 0x41), true},
        {"ends with the last group",
         {0xFF, 0x41, 0x03, 0x42},
         {0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x42, 0x42},
         false},
        // Each two bytes of 0xFF expand to eight: far past the body's room.
        {"expands past the capacity", ffBody, {}, true},
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_EQ(decompress(c.packed), c.expanded) << c.name;
        EXPECT_EQ(log.contains(kCompressionError), c.reported) << c.name;
    }
}

TEST(AprotCompression, ExpandsAReceivedDataPacketInPlace)
{
    Bytes body(600, 0x33);
    Bytes packed = compress(body);
    uint8_t datagram[APROT_RECEIVE_BUFFER_SIZE] = {};
    // The control word goes low byte first behind the sender byte, so the body starts at offset 3.
    uint16_t control = aprot_Control(APROT_DATA, APROT_RELIABLE | APROT_COMPRESSED, 9);
    datagram[0] = 0x80;
    datagram[1] = uint8_t(control);
    datagram[2] = uint8_t(control >> 8);
    std::memcpy(datagram + 3, packed.data(), packed.size());
    uint32_t length = uint32_t(3 + packed.size());
    ASSERT_TRUE(aprot_ExpandDataPacket(datagram, &length));
    // 75 groups of equal bytes pack into 150, so the length passed in is 153 and comes back as 3 +
    // 600.
    EXPECT_EQ(length, 603u);
    // Expansion also takes the compressed flag out of the control word, leaving the reliable flag
    // and the sequence as they were.
    EXPECT_EQ(datagram[1] | datagram[2] << 8, aprot_Control(APROT_DATA, APROT_RELIABLE, 9));
    EXPECT_EQ(Bytes(datagram + 3, datagram + length), body);

    // A body that would overflow the datagram is dropped whole.
    Bytes bomb(700, 0xFF);
    std::memcpy(datagram + 3, bomb.data(), bomb.size());
    // The control word is written again because the first expansion cleared its compressed flag.
    datagram[1] = uint8_t(control);
    datagram[2] = uint8_t(control >> 8);
    length = uint32_t(3 + bomb.size());
    LogCapture log;
    EXPECT_FALSE(aprot_ExpandDataPacket(datagram, &length));
}

// After the sender byte and the control word comes a length word that counts the whole message
// less two: an accept of 6 bytes says 4, a connect of 25 says 23. Numbers and clocks travel low
// byte first, so 1.5 (0x3FC00000) ends in 0xC0, 0x3F.
TEST(AprotTransport, MessagesHaveTheirExactLayouts)
{
    struct Case {
        const char* name;
        AprotTransport message;
        Bytes bytes;
    };
    AprotTransport connect{0x81, APROT_CONNECT, aprot_VersionWord(APROT_GAME_VERSION), {}, 0, 0, 0.0f};
    aprot_CopyPassword(connect.password, "Secret");
    const Case cases[] = {
        {"connect", connect, {0x81, 0x01, 0x00, 23, 0, 0x67, 0, 0xC8, 0, 'S', 'e', 'c', 'r',
                              'e',  't',  0,    0,  0, 0,    0, 0,    0, 0,   0,   0}},
        {"accept", {0x80, APROT_ACCEPT, 0, {}, 5, 0, 0.0f}, {0x80, 0x02, 0x00, 4, 0, 5}},
        {"refuse",
         {0x80, APROT_REFUSE, 0x00C80067, {}, 0, APROT_SERVER_FULL, 0.0f},
         {0x80, 0x03, 0x00, 11, 0, 0x67, 0, 0xC8, 0, 19, 0, 0, 0}},
        {"accept acknowledgement", {0x83, APROT_ACCEPT_ACK, 0, {}, 0, 0, 0.0f}, {0x83, 0x04, 0x00, 3, 0}},
        {"ping", {0x80, APROT_PING, 0, {}, 0, 0, 1.5f}, {0x80, 0x05, 0x00, 7, 0, 0, 0, 0xC0, 0x3F}},
        {"pong", {0x84, APROT_PONG, 0, {}, 0, 0, -2.0f}, {0x84, 0x06, 0x00, 7, 0, 0, 0, 0, 0xC0}},
        {"disconnect", {0x80, APROT_DISCONNECT, 0, {}, 0, APROT_OVERFLOW, 0.0f}, {0x80, 0x07, 0x00, 7, 0, 23, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        uint8_t out[APROT_DATAGRAM_SIZE];
        uint32_t n = aprot_WriteTransport(&c.message, out, sizeof out);
        EXPECT_EQ(Bytes(out, out + n), c.bytes) << c.name;
        EXPECT_EQ(n, aprot_TransportLength(c.message.type)) << c.name;

        // Starts zeroed, as the cases leave the fields their type does not carry, so all fields
        // can be compared whatever the type.
        AprotTransport read{};
        ASSERT_TRUE(aprot_ReadTransport(c.bytes.data(), uint32_t(c.bytes.size()), &read)) << c.name;
        EXPECT_EQ(read.sender, c.message.sender) << c.name;
        EXPECT_EQ(read.type, c.message.type) << c.name;
        EXPECT_EQ(read.version, c.message.version) << c.name;
        EXPECT_STREQ(read.password, c.message.password) << c.name;
        EXPECT_EQ(read.slot, c.message.slot) << c.name;
        EXPECT_EQ(read.reason, c.message.reason) << c.name;
        EXPECT_EQ(read.clock, c.message.clock) << c.name;

        // One byte short of its type is no message.
        EXPECT_FALSE(aprot_ReadTransport(c.bytes.data(), uint32_t(c.bytes.size() - 1), &read)) << c.name;
        EXPECT_EQ(aprot_WriteTransport(&c.message, out, n - 1), 0u) << c.name;
    }
}

TEST(AprotTransport, PasswordsTravelCutToFifteenCharacters)
{
    AprotTransport connect{APROT_CONNECT_SENDER, APROT_CONNECT, aprot_VersionWord(APROT_GAME_VERSION), {}, 0, 0, 0.0f};
    aprot_CopyPassword(connect.password, "ABCDEFGHIJKLMNOPQRST");
    uint8_t out[APROT_DATAGRAM_SIZE];
    ASSERT_EQ(aprot_WriteTransport(&connect, out, sizeof out), 25u);
    // The password begins at 9, after 3 bytes of header, 2 of length and 4 of version. The
    // explicit 16 makes the terminator part of the comparison.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 9), 16), std::string("ABCDEFGHIJKLMNO\0", 16));

    // A sender that fills all sixteen bytes is still read terminated.
    std::memset(out + 9, 'x', 16);
    AprotTransport read{};
    ASSERT_TRUE(aprot_ReadTransport(out, 25, &read));
    EXPECT_EQ(std::string(read.password), std::string(15, 'x'));
}

TEST(AprotTransport, OnlyListedTypesFromAprotSendersAreRead)
{
    struct Case {
        Bytes bytes;
        uint32_t read;
        uint32_t type;
    };
    const Case cases[] = {
        {{0x80, 0x00, 0x00}, 1, APROT_ERROR},                  // the error message has no body
        {{0x7F, 0x05, 0x00, 7, 0, 0, 0, 0, 0}, 0, 0},          // sender byte without bit 7
        {{'\\', 's', 't', 'a', 't', 'u', 's'}, 0, 0},          // a status query shares the port
        {{0x80, 0x08, 0x00, 7, 0, 0, 0, 0, 0}, 0, 0},          // no such type
        {{0x80, 0x0F, 0x00, 2, 0, 'h', 'i'}, 0, 0},            // data packets are the channel's
        {{0x80, 0x45, 0x03, 7, 0, 0, 0, 0, 0}, 1, APROT_PING}, // only the low four bits tell the type
        {{0x80, 0x05}, 0, 0},
    };
    for (const auto& c : cases) {
        AprotTransport message{};
        EXPECT_EQ(aprot_ReadTransport(c.bytes.data(), uint32_t(c.bytes.size()), &message), c.read);
        // For a refused datagram the type in the table is only a filler.
        if (c.read) {
            EXPECT_EQ(message.type, c.type);
        }
    }
}

// Sequences have ten bits, and a is older when b lies 1 to 511 steps ahead of it modulo 1024. From
// 1020 to 3 is 7 steps, so 1020 is older; from 0 to 512 is exactly half the circle and no longer
// counts.
TEST(AprotSequence, OlderIsDecidedRoundTheCircle)
{
    struct Case {
        uint32_t a, b;
        bool older;
    };
    const Case cases[] = {
        {1020, 3, true}, {3, 1020, false}, {5, 5, false},   {4, 5, true},
        {5, 4, false},   {0, 511, true},   {0, 512, false}, {1023, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(aprot_IsOlder(c.a, c.b), c.older) << c.a << " older than " << c.b;
    EXPECT_EQ(aprot_NextSequence(1023), 0u);
    EXPECT_EQ(aprot_NextSequence(7), 8u);
    uint16_t control = aprot_Control(APROT_DATA, APROT_RELIABLE, 1023);
    // 1023 fills the top ten bits (0xFFC0), the reliable flag is 0x10 and the data type 0x0F; bit
    // 5 stays clear.
    EXPECT_EQ(control, 0xFFDF);
    EXPECT_EQ(aprot_Sequence(control), 1023u);
    EXPECT_EQ(aprot_VersionWord(200), 0x00C80067u);
    EXPECT_EQ(aprot_SenderByte(0), 0x80);
    EXPECT_EQ(aprot_SenderByte(127), 0xFF);
}

// Every result code aprot.h lists, as the header writes them, has words of
// its own (tools and messages print them with the number), so a new code
// cannot be printed as a bare number; a number no code has says so.
TEST(AprotResults, EveryResultCodeHasItsOwnWords)
{
    // Read from the source tree when the test runs, so the tree has to be present at the path
    // compiled in.
    std::ifstream header(VRAX_SOURCE_DIR "/src/network/aprot.h");
    ASSERT_TRUE(header) << "src/network/aprot.h";
    std::map<std::string, uint32_t> codes;
    bool inResults = false;
    for (std::string line; std::getline(header, line);) {
        // Only lines between this heading and the closing brace count, both at the start of their
        // line; changing either in the header breaks the search.
        if (line.rfind("// Result codes", 0) == 0)
            inResults = true;
        else if (inResults && line.rfind("};", 0) == 0)
            break;
        char name[64];
        unsigned value = 0;
        // Both name and number must be found, which passes over comments and blank lines. The
        // width of 63 leaves room for the terminator, and a name containing a digit would not
        // match.
        if (inResults && std::sscanf(line.c_str(), " %63[A-Z_] = %u,", name, &value) == 2)
            codes[name] = value;
    }
    // Without this floor a header whose layout no longer matches would leave the map empty and the
    // loop below would pass unchecked.
    ASSERT_GE(codes.size(), 25u) << "the result codes of aprot.h were not found";
    std::map<std::string, std::string> owner;
    for (const auto& [name, value] : codes) {
        const std::string words = aprot_ResultText(value);
        EXPECT_NE(words, "an unknown result") << name;
        // The insertion fails when an earlier code already has these words, and the message then
        // names that code.
        EXPECT_TRUE(owner.emplace(words, name).second) << name << " says what " << owner[words] << " says";
    }
    EXPECT_STREQ(aprot_ResultText(1), "an unknown result");
    EXPECT_STREQ(aprot_ResultText(APROT_ADDRESS_FULL),
                 "refused: this address holds as many players as the server takes from one");
}

} // namespace
