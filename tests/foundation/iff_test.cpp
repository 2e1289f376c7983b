/*
 * Checks the IFF parser and writer against each other, against containers built by hand and
 * against a picture from another program. A container is a FORM id, a size and a type, followed by
 * hunks with a 4-byte id and a 4-byte size; a hunk may hold subhunks, whose size field has only
 * two bytes. Numbers are big-endian. The parser hands each hunk to a callback, here
 * Collector::take, which stores a copy for the checks. The writer has to be called in nesting
 * order: open a hunk, then a subhunk, and close them in reverse.
 */
#include "foundation/iff.h"

#include "foundation/byte_io.h"
#include "foundation/memory.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint32_t TYPE_TEST = iff_MakeId('T', 'E', 'S', 'T');

struct Hunk {
    uint32_t id;
    std::vector<uint8_t> data;
};

// Collects what a parse delivers; stops after stopAfter hunks when set.
struct Collector {
    std::vector<Hunk> hunks;
    size_t stopAfter = SIZE_MAX;

    // Callback with the signature the parser expects; user carries the Collector. It returns 1 to
    // go on and 0 to stop. The data is copied, so the checks do not depend on the parsed buffer.
    static uint32_t take(void* user, uint32_t id, uint32_t size, const uint8_t* data)
    {
        auto* self = static_cast<Collector*>(user);
        // Tested before storing, so with stopAfter at 1 the first hunk is kept and the second one
        // ends the parse.
        if (self->hunks.size() >= self->stopAfter)
            return 0;
        self->hunks.push_back({id, std::vector<uint8_t>(data, data + size)});
        return 1;
    }
};

// Wraps a body in a FORM header. sizeAdjust falsifies only the stated size and leaves the bytes
// alone.
std::vector<uint8_t> form(uint32_t type, const std::vector<uint8_t>& body, int sizeAdjust = 0)
{
    ByteWriter w;
    w.u32be(IFF_ID_FORM);
    // The size counts the 4-byte type and the body, but not the id or the size field: a 12-byte
    // body gives 16 in a 24-byte container.
    w.u32be(uint32_t(int64_t(body.size()) + 4 + sizeAdjust));
    w.u32be(type);
    w.bytes(body.data(), body.size());
    return w.take();
}

// Adds no pad byte after odd data, which is the layout the parser is held to below.
std::vector<uint8_t> hunk(uint32_t id, const std::vector<uint8_t>& data)
{
    ByteWriter w;
    w.u32be(id);
    w.u32be(uint32_t(data.size()));
    w.bytes(data.data(), data.size());
    return w.take();
}

// Joins hunks so that a body can be written as a sum. The left side is taken by value and the
// operands stay unchanged.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Iff, EmptyFormParsesWithoutCallingBack)
{
    Collector c;
    // Just the 12-byte header with a stated size of 4: valid, but without a hunk to deliver.
    auto bytes = form(TYPE_TEST, {});
    EXPECT_EQ(iff_Parse(bytes.data(), uint32_t(bytes.size()), TYPE_TEST, &Collector::take, &c), 1u);
    EXPECT_TRUE(c.hunks.empty());
}

TEST(Iff, OddHunkIsFollowedDirectlyByTheNext)
{
    // The first hunk starts at 12 and has 8 header bytes and 3 data bytes, so NEXT starts at 23. A
    // parser that rounded up to even offsets would miss it.
    auto bytes =
        form(TYPE_TEST, hunk(iff_MakeId('O', 'D', 'D', ' '), {1, 2, 3}) + hunk(iff_MakeId('N', 'E', 'X', 'T'), {9}));
    Collector c;
    ASSERT_EQ(iff_Parse(bytes.data(), uint32_t(bytes.size()), TYPE_TEST, &Collector::take, &c), 1u);
    ASSERT_EQ(c.hunks.size(), 2u);
    EXPECT_EQ(c.hunks[0].data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(c.hunks[1].id, iff_MakeId('N', 'E', 'X', 'T'));
    EXPECT_EQ(c.hunks[1].data, (std::vector<uint8_t>{9}));
}

TEST(Iff, RefusesMalformedContainers)
{
    auto good = hunk(iff_MakeId('A', 'A', 'A', 'A'), {1, 2, 3, 4});
    auto notForm = form(TYPE_TEST, good);
    notForm[0] = 'X';
    auto hunkTooBig = form(TYPE_TEST, good);
    // The FORM header takes 12 bytes and the hunk's size field starts 4 bytes into the hunk, so 12
    // + 7 is its lowest byte.
    hunkTooBig[12 + 7] = 5; // claims 5 bytes where 4 are left
    auto hugeHunk = form(TYPE_TEST, good);
    hugeHunk[12 + 4] = 0xFF; // a size that would wrap an offset
    // The cases are ordered by how far the parse gets. The three trailing bytes are included in
    // the FORM size, so they pass the size check and fail only because a hunk header needs eight.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t expectedType;
        const char* message;
    } cases[] = {
        {"short", {'F', 'O', 'R', 'M', 0, 0, 0, 0}, TYPE_TEST, "(Size to small)"},
        {"not a FORM", notForm, TYPE_TEST, "(FORM hunk header not found)"},
        {"size one short", form(TYPE_TEST, good, -1), TYPE_TEST, "IFF data size not equal to real data size"},
        {"size one long", form(TYPE_TEST, good, +1), TYPE_TEST, "IFF data size not equal to real data size"},
        {"other type", form(TYPE_TEST, good), iff_MakeId('I', 'L', 'B', 'M'), "Wrong IFF type"},
        {"trailing bytes", form(TYPE_TEST, good + std::vector<uint8_t>{1, 2, 3}), TYPE_TEST,
         "Data left is to small to contain any hunks"},
        {"hunk past the end", hunkTooBig, TYPE_TEST, "Data left is to small to contain this hunk"},
        {"wrapping hunk size", hugeHunk, TYPE_TEST, "Data left is to small to contain this hunk"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        LogCapture log;
        Collector c;
        EXPECT_EQ(iff_Parse(tc.bytes.data(), uint32_t(tc.bytes.size()), tc.expectedType, &Collector::take, &c), 0u);
        // Exactly one error line: the parser stops at the first fault and reports it once.
        EXPECT_EQ(log.count("Error!!"), 1);
        EXPECT_TRUE(log.contains(tc.message));
    }
}

TEST(Iff, NeedsACallback)
{
    LogCapture log;
    auto bytes = form(TYPE_TEST, {});
    EXPECT_EQ(iff_Parse(bytes.data(), uint32_t(bytes.size()), TYPE_TEST, nullptr, nullptr), 0u);
    EXPECT_TRUE(log.contains("Must have a callback function to parse IFF data"));
}

TEST(Iff, CallbackStopOnSecondHunkEndsParseWithOneTrace)
{
    auto bytes = form(TYPE_TEST, hunk(1, {1}) + hunk(2, {2}) + hunk(3, {3}));
    LogCapture log;
    Collector c;
    c.stopAfter = 1;
    EXPECT_EQ(iff_Parse(bytes.data(), uint32_t(bytes.size()), TYPE_TEST, &Collector::take, &c), 0u);
    EXPECT_EQ(c.hunks.size(), 1u);
    EXPECT_EQ(log.count("Called by module ->"), 1);
    // A stop asked for by the callback leaves only the trace line, with no error from the parser
    // itself.
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(Iff, SubhunkWalk)
{
    // Two subhunks: 3 bytes, then 0 bytes.
    std::vector<uint8_t> data = {0, 0, 0, 1, 0, 3, 7, 8, 9, 0, 0, 0, 2, 0, 0};
    Collector c;
    // Each subhunk has a 6-byte header, so the data divides into 6 + 3 and 6 + 0 bytes. The empty
    // one is still delivered.
    ASSERT_EQ(iff_ParseSubhunks(data.data(), uint32_t(data.size()), &Collector::take, &c), 1u);
    ASSERT_EQ(c.hunks.size(), 2u);
    EXPECT_EQ(c.hunks[0].data, (std::vector<uint8_t>{7, 8, 9}));
    EXPECT_TRUE(c.hunks[1].data.empty());
    // No data means no subhunks, which is a success even with a null pointer.
    EXPECT_EQ(iff_ParseSubhunks(nullptr, 0, &Collector::take, &c), 1u);

    LogCapture log;
    data[5] = 4; // first subhunk claims more than there is
    // Of nine bytes the header takes six, leaving three where the size now says four.
    EXPECT_EQ(iff_ParseSubhunks(data.data(), 9, &Collector::take, &c), 0u);
    EXPECT_TRUE(log.contains("Data left is to small to contain this subhunk"));
    // Five bytes cannot hold even a 6-byte subhunk header.
    EXPECT_EQ(iff_ParseSubhunks(data.data(), 5, &Collector::take, &c), 0u);
    EXPECT_TRUE(log.contains("Data left is to small to contain any subhunks"));
}

// The writer's sizes as the reader sees them.
TEST(Iff, WriterRoundTrip)
{
    void* owner = mem_Alloc(nullptr, 16, 1);
    IffWriter* w = iff_WriterCreate(owner, TYPE_TEST);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(iff_HunkOpen(w, iff_MakeId('H', 'U', 'N', 'K')));
    ASSERT_TRUE(iff_SubhunkOpen(w, iff_MakeId('S', 'U', 'B', ' ')));
    ASSERT_TRUE(iff_WriteU8(w, 0xAB));
    ASSERT_TRUE(iff_WriteU16(w, 0x1234));
    ASSERT_TRUE(iff_SubhunkClose(w));
    ASSERT_TRUE(iff_HunkClose(w));
    ASSERT_TRUE(iff_HunkOpen(w, iff_MakeId('N', 'U', 'M', 'S')));
    ASSERT_TRUE(iff_WriteU32(w, 0xDEADBEEF));
    ASSERT_TRUE(iff_WriteF32(w, -2.5f));
    ASSERT_TRUE(iff_HunkClose(w));
    uint32_t size = 0;
    // Ends the work with the writer and hands over the bytes. The tests call iff_WriterFree only
    // for a form they abandon before this step.
    uint8_t* bytes = iff_WriterFinish(w, &size);
    ASSERT_NE(bytes, nullptr);
    // The finished bytes belong to the block the writer was created under, so the test releases
    // only owner at the end. With a null owner, as in the next test, the bytes are freed directly.
    EXPECT_EQ(mem_Header(bytes)->owner, mem_Header(owner));

    Collector c;
    ASSERT_EQ(iff_Parse(bytes, size, TYPE_TEST, &Collector::take, &c), 1u);
    ASSERT_EQ(c.hunks.size(), 2u);
    // The hunk's data includes the subhunk's own header: 6 + 3 bytes.
    EXPECT_EQ(c.hunks[0].data.size(), 9u); // one subhunk of 3 bytes
    Collector sub;
    ASSERT_EQ(iff_ParseSubhunks(c.hunks[0].data.data(), 9, &Collector::take, &sub), 1u);
    ASSERT_EQ(sub.hunks.size(), 1u);
    EXPECT_EQ(sub.hunks[0].id, iff_MakeId('S', 'U', 'B', ' '));
    EXPECT_EQ(sub.hunks[0].data, (std::vector<uint8_t>{0xAB, 0x12, 0x34}));
    ByteReader nums(c.hunks[1].data.data(), c.hunks[1].data.size());
    EXPECT_EQ(nums.u32be(), 0xDEADBEEFu);
    EXPECT_EQ(nums.f32be(), -2.5f);
    EXPECT_TRUE(nums.atEnd());
    mem_Free(owner);
}

TEST(Iff, WriterGrowsForManyWritesAndOneHugeBlock)
{
    IffWriter* w = iff_WriterCreate(nullptr, TYPE_TEST);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(iff_HunkOpen(w, 1));
    // Many small writes fill 80000 bytes step by step, and the block after them needs 300000 at
    // once, so both gradual and sudden growth are covered.
    for (uint32_t i = 0; i < 40000; ++i)
        ASSERT_TRUE(iff_WriteU16(w, uint16_t(i)));
    std::vector<uint8_t> block(300000);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i * 7);
    ASSERT_TRUE(iff_WriteBytes(w, block.data(), uint32_t(block.size())));
    ASSERT_TRUE(iff_HunkClose(w));
    EXPECT_GT(w->capacity, w->position);
    uint32_t size = 0;
    uint8_t* bytes = iff_WriterFinish(w, &size);
    // The FORM header, the hunk header, 40000 two-byte numbers and the block.
    ASSERT_EQ(size, 12u + 8u + 80000u + 300000u);
    Collector c;
    ASSERT_EQ(iff_Parse(bytes, size, TYPE_TEST, &Collector::take, &c), 1u);
    ASSERT_EQ(c.hunks.size(), 1u);
    const auto& d = c.hunks[0].data;
    // The last number sits right before the block, at 79998. 39999 is 0x9C3F, so 0x9C comes first
    // and 0x3F second.
    EXPECT_EQ(d[2 * 39999], uint8_t(39999 >> 8));
    EXPECT_EQ(d[2 * 39999 + 1], uint8_t(39999 & 0xFF));
    EXPECT_TRUE(std::equal(block.begin(), block.end(), d.begin() + 80000));
    mem_Free(bytes);
}

TEST(Iff, WriterRefusesMisnestingWithoutWriting)
{
    IffWriter* w = iff_WriterCreate(nullptr, TYPE_TEST);
    ASSERT_NE(w, nullptr);
    // A call that must be refused and the message it must leave. op is a plain function pointer,
    // so the lambdas get the writer as an argument: one that captured it could not be converted by
    // the unary + below.
    struct Step {
        uint32_t (*op)(IffWriter*);
        const char* message;
    };
    auto subOpen = [](IffWriter* x) { return iff_SubhunkOpen(x, 2); };
    auto hunkOpen = [](IffWriter* x) { return iff_HunkOpen(x, 1); };
    LogCapture log;
    // Each step fails with its message and writes nothing.
    auto expectRefused = [&](const auto& steps) {
        for (const auto& s : steps) {
            uint32_t before = w->position;
            EXPECT_EQ(s.op(w), 0u) << s.message;
            // One log gathers the lines of all steps, so this check relies on each step having a
            // message of its own.
            EXPECT_TRUE(log.contains(s.message)) << s.message;
            EXPECT_EQ(w->position, before);
        }
    };
    const Step refused[] = {
        {&iff_HunkClose, "No hunk open"},
        {&iff_SubhunkClose, "No subhunk open"},
        {+subOpen, "Subhunks can only be created inside a hunk"},
    };
    expectRefused(refused);
    // Refused calls must not have changed the nesting state either, so opening a hunk and a
    // subhunk works now and sets up the second list.
    ASSERT_TRUE(hunkOpen(w));
    ASSERT_TRUE(subOpen(w));
    const Step nested[] = {
        {+hunkOpen, "Can't create a hunk inside another hunk!!"},
        {+subOpen, "Can't create a subhunk inside another subhunk!!"},
        {&iff_HunkClose, "There's still an open subhunk left"},
    };
    expectRefused(nested);
    EXPECT_EQ(iff_HunkClose(nullptr), 0u);
    EXPECT_TRUE(log.contains("NULL pointer passed to function"));
    // The hunk and subhunk are still open, so the form is given up here and not finished.
    iff_WriterFree(w);
}

TEST(Iff, SubhunkTooLargeForItsSizeFieldIsRefused)
{
    IffWriter* w = iff_WriterCreate(nullptr, TYPE_TEST);
    ASSERT_TRUE(iff_HunkOpen(w, 1));
    ASSERT_TRUE(iff_SubhunkOpen(w, 2));
    // 65536 bytes, one more than a 16-bit size can state. Writing them succeeds; the size is
    // checked when the subhunk is closed.
    std::vector<uint8_t> big(0x10000);
    ASSERT_TRUE(iff_WriteBytes(w, big.data(), uint32_t(big.size())));
    LogCapture log;
    EXPECT_EQ(iff_SubhunkClose(w), 0u);
    EXPECT_EQ(log.count("Error!!"), 1);
    iff_WriterFree(w);
}

// An ILBM made by an independent tool. The game's IFF has no pad bytes, so
// the picture is chosen with even hunk sizes (two colours, 16-bit rows).
TEST(Iff, ReadsIlbmFromNetpbm)
{
    TempDir dir;
    // Four by two pixels: red, blue, red, blue in the first row and blue, blue, red, red in the
    // second.
    dir.write("two.ppm", std::string("P3\n4 2\n255\n255 0 0  0 0 255  255 0 0  0 0 255\n"
                                     "0 0 255  0 0 255  255 0 0  255 0 0\n"));
    // The paths are quoted for the shell, and compression is turned off so that BODY holds the
    // bare rows checked below.
    std::string command = "ppmtoilbm -nocompress '" + (dir / "two.ppm").string() + "' > '" +
                          (dir / "two.ilbm").string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << "netpbm's ppmtoilbm is needed";
    auto bytes = dir.read("two.ilbm");
    Collector c;
    ASSERT_EQ(iff_Parse(bytes.data(), uint32_t(bytes.size()), iff_MakeId('I', 'L', 'B', 'M'), &Collector::take, &c),
              1u);
    const Hunk* header = nullptr;
    const Hunk* colours = nullptr;
    const Hunk* body = nullptr;
    // Other hunks the tool may write are passed over. The pointers stay valid because c.hunks does
    // not change after the parse.
    for (const auto& h : c.hunks) {
        if (h.id == iff_MakeId('B', 'M', 'H', 'D'))
            header = &h;
        if (h.id == iff_MakeId('C', 'M', 'A', 'P'))
            colours = &h;
        if (h.id == iff_MakeId('B', 'O', 'D', 'Y'))
            body = &h;
    }
    ASSERT_TRUE(header && colours && body);
    ByteReader bmhd(header->data.data(), header->data.size());
    EXPECT_EQ(bmhd.u16be(), 4); // width
    EXPECT_EQ(bmhd.u16be(), 2); // height
    // Two colours of three bytes each, one byte per component.
    ASSERT_EQ(colours->data.size(), 6u);
    ASSERT_EQ(body->data.size(), 4u); // one plane, two 16-bit rows
    // The bit of each pixel selects its colour: the red pixels carry the
    // index whose CMAP entry is red.
    uint8_t redIndexBit = colours->data[0] == 0xFF ? 0 : 1;
    // The leftmost pixel is the highest bit, so the four pixels fill the upper half of a row's
    // first byte. The rows start at bytes 0 and 2.
    uint8_t row0 = body->data[0] >> 4, row1 = body->data[2] >> 4;
    uint8_t redMask0 = 0b1010, redMask1 = 0b0011;
    // With red as index 1 the first row reads 1010, with red as index 0 its complement 0101. The &
    // 0xF removes the upper bits that ~ sets.
    EXPECT_EQ(row0, redIndexBit ? redMask0 : uint8_t(~redMask0 & 0xF));
    EXPECT_EQ(row1, redIndexBit ? redMask1 : uint8_t(~redMask1 & 0xF));
}

} // namespace
