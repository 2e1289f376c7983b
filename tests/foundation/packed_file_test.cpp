/*
 * Checks the TEA cipher on its own, then the packed file format built on it. The format tests
 * store sample data through build() and read it back through restore(), which takes the same steps
 * as a reader: look for a header, check its sizes, then decrypt and unpack the body. The 12-byte
 * header holds the magic at 0, the unpacked size at 4 and the flags at 10, and data that gain
 * nothing from a header are stored plain. One work buffer serves a whole test, so successive
 * builds also show that nothing is left over from the build before.
 */
#include "foundation/packed_file.h"

#include "support/log_capture.h"
#include "support/sample_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The order of the members matters: s takes its pointer from work, so work must be constructed
// first. A copy would still point into the buffer of the original, so the helpers take this by
// reference.
struct PackedState {
    std::vector<uint8_t> work = std::vector<uint8_t>(LZSS_WORK_BYTES);
    LzssState s{work.data(), 0};
};

// Reads four bytes, lowest first, whatever the byte order of the host: 0a 3a ea 41 gives
// 0x41ea3a0a. The casts come before the shifts so that a high byte isn't shifted into the sign bit
// of an int.
uint32_t word(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Published TEA vectors (little-endian words, as the Linux crypto self-tests
// give them).
TEST(Tea, MatchesPublishedVectors)
{
    struct Vector {
        std::vector<uint8_t> key, plain, cipher;
    };
    const Vector vectors[] = {
        {std::vector<uint8_t>(16, 0), std::vector<uint8_t>(8, 0), {0x0a, 0x3a, 0xea, 0x41, 0x40, 0xa9, 0xba, 0x94}},
        {{0x09, 0x65, 0x43, 0x11, 0x66, 0x44, 0x39, 0x25, 0x51, 0x3a, 0x16, 0x10, 0x0a, 0x08, 0x12, 0x6e},
         {0x6c, 0x6f, 0x6e, 0x67, 0x65, 0x72, 0x5f, 0x74, 0x65, 0x73, 0x74, 0x5f, 0x76, 0x65, 0x63, 0x74},
         {0xbe, 0x7a, 0xbb, 0x81, 0x95, 0x2d, 0x1f, 0x1e, 0xdd, 0x89, 0xa1, 0x25, 0x04, 0x21, 0xdf, 0x95}},
    };
    for (const auto& v : vectors) {
        uint32_t key[4];
        for (int i = 0; i < 4; ++i)
            key[i] = word(v.key.data() + 4 * i);
        std::vector<uint8_t> out(v.plain.size());
        tea_EncryptKey(key, v.plain.data(), out.data(), uint32_t(out.size()));
        EXPECT_EQ(out, v.cipher);
        // Source and destination are the same buffer here, so this also covers decrypting in
        // place.
        tea_DecryptKey(key, out.data(), out.data(), uint32_t(out.size()));
        EXPECT_EQ(out, v.plain);
    }
}

TEST(Tea, LeavesThePartialLastBlockAndWorksInPlaceOrTwelveBytesBack)
{
    auto data = sample::text(29); // three blocks and 5 bytes
    std::vector<uint8_t> enc(29);
    tea_Encrypt(data.data(), enc.data(), 29);
    // TEA works on blocks of 8 bytes: 29 bytes hold 3 * 8 = 24 that change, and the last 5 are
    // copied as they are.
    EXPECT_NE(std::memcmp(enc.data(), data.data(), 24), 0);
    EXPECT_EQ(std::memcmp(enc.data() + 24, data.data() + 24, 5), 0);

    auto inPlace = data;
    tea_Encrypt(inPlace.data(), inPlace.data(), 29);
    EXPECT_EQ(inPlace, enc);

    // Decrypting a body into the place of its header, as a load does.
    std::vector<uint8_t> buffer(12 + 29);
    std::memcpy(buffer.data() + 12, enc.data(), 29);
    // The ranges overlap with the output 12 bytes lower. Going forward this works, since writing
    // bytes 8 to 15 only covers source bytes that the first block, read from 12 to 19, has already
    // used up.
    tea_Decrypt(buffer.data() + 12, buffer.data(), 29);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 29), data);

    // Less than one block: nothing is encrypted, but the bytes must still reach the output.
    auto shortData = sample::bytes("1234567");
    std::vector<uint8_t> shortOut(7);
    tea_Encrypt(shortData.data(), shortOut.data(), 7);
    EXPECT_EQ(shortOut, shortData);
}

// Builds stored data for a mode and restores them.
std::vector<uint8_t> build(PackedState& st, const std::vector<uint8_t>& data, uint32_t mode, uint16_t* flags)
{
    // The result can be larger than the data, for example by the header, so the work buffer needs
    // the extra room. A length of 0 means that no header was made and the data are to be stored as
    // they are.
    std::vector<uint8_t> work(data.size() + PACKED_WORK_EXTRA);
    size_t length = packed_Build(&st.s, data.data(), uint32_t(data.size()), mode, work.data(), flags);
    if (!length)
        return data;
    work.resize(length);
    return work;
}

// Returns false when the sizes or the body are refused. Data without a header count as plain and
// come back unchanged with true.
bool restore(std::vector<uint8_t> stored, std::vector<uint8_t>* out)
{
    PACKED_FILE_HEADER h;
    if (!packed_HasHeader(stored.data(), stored.size(), &h)) {
        *out = stored;
        return true;
    }
    // Must come before the output is sized: the size in the header is only a claim, and a huge one
    // would otherwise be allocated first.
    if (!packed_CheckSizes("x", stored.size(), h))
        return false;
    out->assign(h.unpackedSize, 0);
    return packed_Restore("x", stored.data(), stored.size(), h, out->data());
}

// A stored size is the body plus 12 where a header is made: 7 + 12 = 19 and 1000 + 12 = 1012.
// Without flags the data are stored with no header, so the sizes stay 1000 and 0.
TEST(PackedFile, BuildsTheHeaderEachModeAsks)
{
    PackedState st;
    struct Expect {
        const char* name;
        std::vector<uint8_t> data;
        uint32_t mode;
        uint16_t flags;
        size_t storedSize;
    };
    auto text = sample::text(4000);
    const Expect cases[] = {
        {"7 bytes encrypted: no whole block", sample::bytes("1234567"), SAVE_MODE_ENCRYPT, 0x10, 19},
        {"noise packed and encrypted: stays unpacked", sample::noise(1000), SAVE_MODE_PACK | SAVE_MODE_ENCRYPT, 0x10,
         1012},
        {"noise packed only: plain", sample::noise(1000), 0x02, 0, 1000},
        {"empty encrypted: bare header", {}, SAVE_MODE_ENCRYPT, 0x10, 12},
        {"empty packed: plain", {}, 0x01, 0, 0},
    };
    for (const auto& c : cases) {
        // Starts with a value that no case expects, so a build that leaves the flags unset fails.
        uint16_t flags = 0xFFFF;
        auto stored = build(st, c.data, c.mode, &flags);
        EXPECT_EQ(flags, c.flags) << c.name;
        EXPECT_EQ(stored.size(), c.storedSize) << c.name;
        if (c.flags) {
            EXPECT_EQ(word(stored.data()), PACKED_MAGIC) << c.name;
            EXPECT_EQ(word(stored.data() + 4), c.data.size()) << c.name;
        }
    }
    uint16_t flags;
    auto stored = build(st, sample::bytes("1234567"), SAVE_MODE_ENCRYPT, &flags);
    // The body is marked as encrypted, yet it is readable behind the header because 7 bytes hold
    // no whole block.
    EXPECT_EQ(std::vector<uint8_t>(stored.begin() + 12, stored.end()), sample::bytes("1234567"));
    EXPECT_LT(build(st, text, SAVE_MODE_PACK, &flags).size(), text.size());
    EXPECT_EQ(flags, PACKED_FLAG_PACKED);
}

TEST(PackedFile, RoundTripsEveryModeAndSize)
{
    PackedState st;
    const uint32_t modes[] = {0, 0x01, 0x02, SAVE_MODE_ENCRYPT, 0x01 | SAVE_MODE_ENCRYPT};
    for (const auto& c : sample::roundTripCases()) {
        for (uint32_t mode : modes) {
            uint16_t flags;
            auto stored = build(st, c.data, mode, &flags);
            std::vector<uint8_t> back;
            // Modes that end in plain storage pass through the branch of restore() for data
            // without a header, so both ways of storing are covered.
            ASSERT_TRUE(restore(stored, &back)) << c.name << " mode " << mode;
            EXPECT_EQ(back, c.data) << c.name << " mode " << mode;
        }
    }
}

TEST(PackedFile, PackedAndEncryptedDataAreDecryptedFirst)
{
    PackedState st;
    auto text = sample::text(3000);
    uint16_t flags;
    auto stored = build(st, text, SAVE_MODE_PACK | SAVE_MODE_ENCRYPT, &flags);
    // Without both flags the rest would prove nothing about the order of the two steps.
    ASSERT_EQ(flags, PACKED_FLAG_PACKED | PACKED_FLAG_ENCRYPTED);
    // Unpacking the still encrypted body must fail.
    LogCapture log;
    std::vector<uint8_t> out(text.size());
    EXPECT_FALSE(lzss_Unpack(stored.data() + 12, stored.size() - 12, out.data(), out.size()));
    std::vector<uint8_t> back;
    ASSERT_TRUE(restore(stored, &back));
    EXPECT_EQ(back, text);
}

TEST(PackedFile, TellsHeadersFromPlainData)
{
    // Makes the 12 header bytes, with only the low 16 bits of the size filled in, then pads with
    // 'x' or cuts to the total length.
    auto header = [](uint32_t size, uint16_t flags, size_t total) {
        std::vector<uint8_t> v = {'C', 'D', 'I', '1', uint8_t(size), uint8_t(size >> 8), 0, 0, 0, 0, uint8_t(flags), 0};
        v.resize(total, 'x');
        return v;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        bool hasHeader;
    };
    // With exactly 12 bytes the magic isn't enough: the size must be 0 and a flag must be set, as
    // in the header an empty encrypted file gets. From 13 bytes on, the magic decides even without
    // flags.
    const Case cases[] = {
        {"12 bytes with the magic are plain", header(5, 0x01, 12), false},
        {"bare header of empty data", header(0, 0x10, 12), true},
        {"bare header without flags is plain", header(0, 0, 12), false},
        {"13 bytes with the magic", header(1, 0x00, 13), true},
        {"other magic", sample::bytes("CDI2xxxxxxxxxxxxx"), false},
        {"short", sample::bytes("CDI1"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(packed_HasHeader(c.data.data(), c.data.size(), nullptr), c.hasHeader) << c.name;
}

TEST(PackedFile, RefusesBodiesThatCannotGiveTheStatedSize)
{
    // Unlike the helper of the test above, this one writes all 32 bits of the size, which the
    // impossibly large case needs.
    auto make = [](uint32_t size, uint16_t flags, size_t bodyLength) {
        std::vector<uint8_t> v = {'C',
                                  'D',
                                  'I',
                                  '1',
                                  uint8_t(size),
                                  uint8_t(size >> 8),
                                  uint8_t(size >> 16),
                                  uint8_t(size >> 24),
                                  0,
                                  0,
                                  uint8_t(flags),
                                  0};
        v.resize(12 + bodyLength, 0x20);
        return v;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> stored;
    };
    // Encryption keeps the length, so a body of 16 bytes can't stand for 8 or 64. Without flags
    // the body is the data, so 10 bytes can't stand for 3.
    const Case cases[] = {
        {"encrypted body longer than stated", make(8, 0x10, 16)},
        {"encrypted body shorter than stated", make(64, 0x10, 16)},
        {"no flags, body of another size", make(3, 0x00, 10)},
        {"packed, impossibly large", make(0xFFFFFFF0u, 0x01, 20)},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case, so a message from an earlier case can't satisfy the
        // check.
        LogCapture log;
        std::vector<uint8_t> out;
        EXPECT_FALSE(restore(c.stored, &out)) << c.name;
        EXPECT_TRUE(log.contains("Packed data don't match the size in their header")) << c.name;
    }
    // A header without flags and a body of the stated size gives the body.
    std::vector<uint8_t> out;
    ASSERT_TRUE(restore(make(5, 0x00, 5), &out));
    EXPECT_EQ(out, sample::run(5, 0x20));
}

} // namespace
