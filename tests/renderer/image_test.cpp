/*
 * Checks the pixel functions, the format queries and the whole-image operations against exact
 * bytes and colours. A test usually builds its source in a ConvertedImage, whose buffers are
 * vectors, and receives the result in an Owned, which releases it at the end of the scope.
 * Expectations on single pixels go through image_ReadPixel, so the tables for reading and writing
 * at the top carry the later tests: the large conversion, for example, takes its expected bytes
 * from a read followed by a write. Tests of refusals create a LogCapture before the failing call
 * and then look for the message in it.
 */
#include "renderer/image.h"
#include "renderer/tga.h"

#include "foundation/memory.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// An image over test-owned buffers: nothing to free.
struct ConvertedImage {
    // The image holds raw pointers into the two vectors below, so whatever replaces a vector's
    // storage has to set the matching pointer again. Copying this struct would leave the copy's
    // image pointing at the first one's buffers.
    Image image{};
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;

    ConvertedImage(uint32_t format, uint32_t width, uint32_t height)
    {
        image.format = format;
        image.width = width;
        image.height = height;
        // Rows are packed without padding: an RGB24 image 3 pixels wide gets a pitch of 9.
        image.pitch = width * image_BytesPerPixel(format);
        // Pixels that a test does not set stay zero, which reads as black, and as alpha 0 in
        // BGRA32. Widening to size_t first keeps the product out of 32 bits.
        pixels.assign(size_t(image.pitch) * height, 0);
        image.pixels = pixels.data();
    }
    // Takes three bytes per entry in the order red, green, blue, so nine bytes make a colourCount
    // of 3. The pointer is taken only after the move, when the vector holds its final storage.
    void setPalette(std::vector<uint8_t> rgb)
    {
        palette = std::move(rgb);
        image.palette = palette.data();
        image.colourCount = uint32_t(palette.size() / 3);
    }
    uint8_t* at(uint32_t x, uint32_t y)
    {
        // No bounds check: x and y must lie inside the image. The row step uses the pitch and the
        // column step the size of a pixel in the current format, so changing image.format
        // afterwards changes the addresses.
        return pixels.data() + size_t(y) * image.pitch + x * image_BytesPerPixel(image.format);
    }
    // Stores through the format's own rounding, so a value may read back lower than it was put.
    // PAL8 ignores the write altogether, which is why palettised tests fill the index bytes
    // directly.
    void put(uint32_t x, uint32_t y, ImagePixel p) { image_WritePixel(at(x, y), image.format, p.a, p.r, p.g, p.b); }
};

// Steps rows by the image's own pitch, so it suits results whose pitch differs from the source's.
// The pixel starts at zero because image_ReadPixel leaves alpha alone for a format it does not
// know.
ImagePixel read(const Image& image, uint32_t x, uint32_t y)
{
    ImagePixel p{};
    image_ReadPixel(image.pixels + size_t(y) * image.pitch + x * image_BytesPerPixel(image.format), image.palette,
                    image.format, p);
    return p;
}

// Frees what a whole-image operation made.
struct Owned {
    Image image{};
    // Runs as well when an ASSERT leaves the test early, so a failed check does not leak the
    // result. Only the buffers are released, since the Image itself is a member here.
    ~Owned() { image_ReleaseBuffers(&image); }
};

bool same(ImagePixel a, ImagePixel b) { return a.a == b.a && a.r == b.r && a.g == b.g && a.b == b.b; }

std::string show(ImagePixel p)
{
    return "A" + std::to_string(p.a) + " R" + std::to_string(p.r) + " G" + std::to_string(p.g) + " B" +
           std::to_string(p.b);
}

TEST(ImagePixels, ReadRules)
{
    // Entries are red, green, blue triples, so index 1 starts at byte 3 and gives 40, 50, 60.
    const uint8_t palette[] = {1, 2, 3, 40, 50, 60};
    struct Case {
        uint32_t format;
        std::vector<uint8_t> bytes;
        ImagePixel expected;
    };
    // Sixteen-bit pixels are listed low byte first: {0x34, 0xF2} is the word 0xF234, whose digits
    // F, 2, 3, 4 become alpha 0xF0, red 0x20, green 0x30 and blue 0x40. The 32-bit formats are
    // listed in memory order.
    const Case cases[] = {
        {IMAGE_FORMAT_PAL8, {0}, {0, 1, 2, 3}}, // index 0 is transparent
        {IMAGE_FORMAT_PAL8, {1}, {255, 40, 50, 60}},
        {IMAGE_FORMAT_RGB565, {0xFF, 0xFF}, {255, 248, 252, 248}},
        {IMAGE_FORMAT_RGB565, {0x1F, 0xF8}, {255, 248, 0, 248}}, // magenta in 565 is no key
        {IMAGE_FORMAT_RGB565, {0xE0, 0x07}, {255, 0, 252, 0}},
        {IMAGE_FORMAT_XRGB1555, {0xFF, 0xFF}, {255, 248, 248, 248}}, // top bit ignored
        {IMAGE_FORMAT_XRGB1555, {0xE0, 0x03}, {255, 0, 248, 0}},
        {IMAGE_FORMAT_ARGB1555, {0xFF, 0x7F}, {0, 248, 248, 248}},
        {IMAGE_FORMAT_ARGB1555, {0x00, 0x80}, {255, 0, 0, 0}},
        {IMAGE_FORMAT_ARGB4444, {0x34, 0xF2}, {0xF0, 0x20, 0x30, 0x40}},
        {IMAGE_FORMAT_ABGR32, {1, 2, 3, 4}, {1, 4, 3, 2}},
        {IMAGE_FORMAT_ABGR32, {0, 255, 0, 255}, {0, 255, 0, 255}}, // magenta with alpha: itself
        {IMAGE_FORMAT_BGRA32, {1, 2, 3, 4}, {4, 3, 2, 1}},
        {IMAGE_FORMAT_BGRA32, {255, 0, 255, 255}, {255, 255, 0, 255}},
        {IMAGE_FORMAT_BGR24, {1, 2, 3}, {255, 3, 2, 1}},
        {IMAGE_FORMAT_RGB24, {1, 2, 3}, {255, 1, 2, 3}},
        {IMAGE_FORMAT_BGRX32, {1, 2, 3, 9}, {255, 3, 2, 1}},
        {IMAGE_FORMAT_RESERVED, {1, 2, 3, 9}, {255, 1, 2, 3}},
        {IMAGE_FORMAT_XBGR32, {9, 1, 2, 3}, {255, 3, 2, 1}},
        {IMAGE_FORMAT_XRGB32, {9, 1, 2, 3}, {255, 1, 2, 3}},
        // The colour key of the byte formats without alpha.
        {IMAGE_FORMAT_BGR24, {255, 0, 255}, {0, 0, 0, 0}},
        {IMAGE_FORMAT_RGB24, {255, 0, 255}, {0, 0, 0, 0}},
        {IMAGE_FORMAT_BGRX32, {255, 0, 255, 7}, {0, 0, 0, 0}},
        {IMAGE_FORMAT_XBGR32, {7, 255, 0, 255}, {0, 0, 0, 0}},
        {IMAGE_FORMAT_XRGB32, {7, 255, 0, 255}, {0, 0, 0, 0}},
        {IMAGE_FORMAT_RGB24, {255, 1, 255}, {255, 255, 1, 255}}, // near-magenta stays
        // Unknown formats read white and leave alpha as it was (77 here).
        {0, {1, 2, 3, 4}, {77, 255, 255, 255}},
        {14, {1, 2, 3, 4}, {77, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        // Alpha starts at 77, a value no known format gives in this table, so a read that leaves
        // alpha alone can be told from one that sets it to 0 or 255.
        ImagePixel p{77, 0, 0, 0};
        image_ReadPixel(c.bytes.data(), palette, c.format, p);
        EXPECT_TRUE(same(p, c.expected)) << "format " << c.format << " got " << show(p) << " want " << show(c.expected);
    }
}

TEST(ImagePixels, SixteenBitFieldsShiftWithoutReplication)
{
    // Runs to 64 because the green of 565 has six bits; the five-bit and four-bit fields are
    // checked only while v fits them. A field is moved up and its low bits stay zero, so the
    // five-bit maximum 31 reads as 248 and not 255.
    for (uint32_t v = 0; v < 64; ++v) {
        ImagePixel p;
        uint8_t word[2];
        if (v < 32) {
            // The shifts apply from left to right, so the second byte is (v << 10) >> 8. For v =
            // 31 the word is 0x7C00, stored as 0x00, 0x7C.
            word[0] = uint8_t(v << 10), word[1] = uint8_t(v << 10 >> 8); // 555 red
            image_ReadPixel(word, nullptr, IMAGE_FORMAT_XRGB1555, p);
            EXPECT_EQ(p.r, v << 3);
            uint32_t w = v << 11; // 565 red
            word[0] = uint8_t(w), word[1] = uint8_t(w >> 8);
            image_ReadPixel(word, nullptr, IMAGE_FORMAT_RGB565, p);
            EXPECT_EQ(p.r, v << 3);
            word[0] = uint8_t(v), word[1] = 0x80; // 1555 blue, alpha bit set
            image_ReadPixel(word, nullptr, IMAGE_FORMAT_ARGB1555, p);
            EXPECT_EQ(p.b, v << 3);
            EXPECT_EQ(p.a, 255);
        }
        uint32_t w = v << 5; // 565 green
        word[0] = uint8_t(w), word[1] = uint8_t(w >> 8);
        image_ReadPixel(word, nullptr, IMAGE_FORMAT_RGB565, p);
        EXPECT_EQ(p.g, v << 2);
        if (v < 16) {
            // Shifting binds tighter than the OR: v = 15 gives 0xF00F, with alpha in the top digit
            // and blue in the lowest. Both then read as 240.
            w = v << 12 | v; // 4444 alpha and blue
            word[0] = uint8_t(w), word[1] = uint8_t(w >> 8);
            image_ReadPixel(word, nullptr, IMAGE_FORMAT_ARGB4444, p);
            EXPECT_EQ(p.a, v << 4);
            EXPECT_EQ(p.b, v << 4);
        }
    }
}

TEST(ImagePixels, WriteRulesTruncate)
{
    struct Case {
        uint32_t format;
        ImagePixel argb;
        std::vector<uint8_t> bytes;
    };
    // Each channel loses its low bits and nothing is rounded up: alpha 0xFF with 0x1F, 0x2F, 0x3F
    // becomes the 4444 word 0xF123, stored as 0x23, 0xF1. The single alpha bit of 1555 is set from
    // 0x80 upwards, while XRGB1555 leaves its top bit clear even for alpha 255. Unused bytes of
    // the 32-bit formats are written as 0.
    const Case cases[] = {
        {IMAGE_FORMAT_RGB565, {0, 255, 255, 255}, {0xFF, 0xFF}},
        {IMAGE_FORMAT_RGB565, {0, 7, 3, 7}, {0, 0}}, // below one step: truncated away
        {IMAGE_FORMAT_XRGB1555, {255, 255, 255, 255}, {0xFF, 0x7F}},
        {IMAGE_FORMAT_ARGB1555, {0x80, 0, 0, 0}, {0x00, 0x80}},
        {IMAGE_FORMAT_ARGB1555, {0x7F, 255, 255, 255}, {0xFF, 0x7F}},
        {IMAGE_FORMAT_ARGB4444, {0xFF, 0x1F, 0x2F, 0x3F}, {0x23, 0xF1}},
        {IMAGE_FORMAT_BGR24, {9, 1, 2, 3}, {3, 2, 1}},
        {IMAGE_FORMAT_RGB24, {9, 1, 2, 3}, {1, 2, 3}},
        {IMAGE_FORMAT_ABGR32, {9, 1, 2, 3}, {9, 3, 2, 1}},
        {IMAGE_FORMAT_BGRX32, {9, 1, 2, 3}, {3, 2, 1, 0}},
        {IMAGE_FORMAT_BGRA32, {9, 1, 2, 3}, {3, 2, 1, 9}},
        {IMAGE_FORMAT_RESERVED, {9, 1, 2, 3}, {1, 2, 3, 0}},
        {IMAGE_FORMAT_XBGR32, {9, 1, 2, 3}, {0, 3, 2, 1}},
        {IMAGE_FORMAT_XRGB32, {9, 1, 2, 3}, {0, 1, 2, 3}},
        {IMAGE_FORMAT_PAL8, {9, 1, 2, 3}, {0xEE}}, // nothing written
        {0, {9, 1, 2, 3}, {0xEE}},
        {14, {9, 1, 2, 3}, {0xEE}},
    };
    for (const Case& c : cases) {
        // The filler 0xEE shows whether anything was written: a format that must not write has to
        // leave it in place.
        std::vector<uint8_t> out(4, 0xEE);
        image_WritePixel(out.data(), c.format, c.argb.a, c.argb.r, c.argb.g, c.argb.b);
        // Cut to the length the case lists, so only those bytes are compared.
        out.resize(c.bytes.size());
        EXPECT_EQ(out, c.bytes) << "format " << c.format;
    }
}

TEST(ImageFormats, QueriesFollowTheTable)
{
    struct Row {
        uint32_t format, palettised, bits, r, g, b, a;
    };
    // The numbers skip 11, which is asked for further down among those the query must reject. The
    // palettised format reports 8 bits and no masks, since its bytes are indices.
    const Row rows[] = {
        {1, 1, 8, 0, 0, 0, 0},
        {2, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0},
        {3, 0, 16, 0xF800, 0x07E0, 0x1F, 0},
        {4, 0, 16, 0x7C00, 0x03E0, 0x1F, 0},
        {5, 0, 16, 0x7C00, 0x03E0, 0x1F, 0x8000},
        {6, 0, 16, 0x0F00, 0xF0, 0x0F, 0xF000},
        {7, 0, 24, 0xFF, 0xFF00, 0xFF0000, 0},
        {8, 0, 32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF},
        {9, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0},
        {10, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
        {12, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0},
        {13, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    };
    for (const Row& row : rows) {
        // No row expects a 9, so an output the call failed to set shows up as a mismatch.
        uint32_t p = 9, bits = 9, r = 9, g = 9, b = 9, a = 9;
        ASSERT_EQ(image_FormatInfo(row.format, &p, &bits, &r, &g, &b, &a), 1u);
        EXPECT_EQ(p, row.palettised);
        EXPECT_EQ(bits, row.bits);
        EXPECT_EQ(r, row.r);
        EXPECT_EQ(g, row.g);
        EXPECT_EQ(b, row.b);
        EXPECT_EQ(a, row.a);
        EXPECT_EQ(image_BitsPerPixel(row.format), row.bits);
        EXPECT_EQ(image_IsPalettised(row.format), row.palettised);
        EXPECT_EQ(image_RedMask(row.format), row.r);
        EXPECT_EQ(image_AlphaMask(row.format), row.a);
    }
    // An unknown number must return 0 and leave the outputs as they were, hence the 9s checked
    // below. The largest 32-bit value is included because a lookup by number has to test its upper
    // bound before it reads an entry.
    for (uint32_t format : {0u, 11u, 14u, 0xFFFFFFFFu}) {
        uint32_t p = 9, bits = 9;
        EXPECT_EQ(image_FormatInfo(format, &p, &bits, nullptr, nullptr, nullptr, nullptr), 0u);
        EXPECT_EQ(p, 9u);
        EXPECT_EQ(bits, 9u);
        EXPECT_EQ(image_BitsPerPixel(format), 0u);
    }
}

// A large 16-bit picture converts through a table of its words: every word
// of every 16-bit format gives the bytes the pixel functions give it, into
// formats of each size, and a row's padding past its pixels is not read.
TEST(ImageConvert, ALargeSixteenBitPictureGivesThePixelFunctionsBytes)
{
    // 512 x 260 is 133120 pixels, a little more than twice the 65536 possible words. Each row
    // takes 1024 bytes of pixels and 6 of padding, a pitch of 1030.
    constexpr uint32_t kWidth = 512, kHeight = 260, kPitch = kWidth * 2 + 6;
    for (uint32_t from : {IMAGE_FORMAT_RGB565, IMAGE_FORMAT_XRGB1555, IMAGE_FORMAT_ARGB1555, IMAGE_FORMAT_ARGB4444})
        for (uint32_t to : {IMAGE_FORMAT_BGR24, IMAGE_FORMAT_RGB565, IMAGE_FORMAT_ARGB4444, IMAGE_FORMAT_BGRA32,
                            IMAGE_FORMAT_XRGB32}) {
            if (from == to)
                continue;
            SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
            // The padding keeps the 0xEE filler. A converter that stepped by width * 2 instead of
            // the pitch would take it for pixels and shift each later row.
            std::vector<uint8_t> pixels(size_t(kPitch) * kHeight, 0xEE);
            for (uint32_t y = 0; y < kHeight; ++y)
                for (uint32_t x = 0; x < kWidth; ++x) {
                    // The factor is odd, so multiplying modulo 65536 only reorders the words: any
                    // 65536 consecutive positions give each word once, scattered instead of
                    // ascending. The 32-bit product may wrap for late pixels, which does not
                    // disturb the low 16 bits kept here.
                    const uint32_t word = (y * kWidth + x) * 40503u & 0xFFFF; // every word, then again
                    pixels[size_t(y) * kPitch + x * 2] = uint8_t(word);
                    pixels[size_t(y) * kPitch + x * 2 + 1] = uint8_t(word >> 8);
                }
            // Positional initialisation: the order is format, width, pitch, height, pixels,
            // palette, colour count, with the pitch before the height.
            Image src{from, kWidth, kPitch, kHeight, pixels.data(), nullptr, 0};
            Owned out;
            // The destination's format is an input of image_ConvertCopy: it names the format
            // wanted, and the call fills in the size, pitch and buffers.
            out.image.format = to;
            ASSERT_EQ(image_ConvertCopy(&out.image, &src), 1u);
            const uint32_t bytes = image_BytesPerPixel(to);
            // Mismatches are counted and checked once per pair of formats, so a broken conversion
            // gives one failure and not one for each pixel.
            size_t wrong = 0;
            for (uint32_t y = 0; y < kHeight; ++y)
                for (uint32_t x = 0; x < kWidth; ++x) {
                    ImagePixel p;
                    image_ReadPixel(&pixels[size_t(y) * kPitch + x * 2], nullptr, from, p);
                    uint8_t expected[4] = {};
                    image_WritePixel(expected, to, p.a, p.r, p.g, p.b);
                    wrong += std::memcmp(out.image.pixels + size_t(y) * out.image.pitch + x * bytes, expected,
                                         bytes) != 0;
                }
            EXPECT_EQ(wrong, 0u);
        }
}

TEST(ImageConvert, FollowsThePixelRules)
{
    // 4444 to 1555 keeps alpha only where the 4-bit alpha was 8 or more.
    ConvertedImage src(IMAGE_FORMAT_ARGB4444, 3, 1);
    // put already stores four bits per channel. The 0xFF becomes 15 and reads as 240; in 1555 that
    // is 30, which again reads as 240, so the colours survive although 255 does not. Alpha 0x70
    // lies just under the 0x80 threshold and the next pixel's 0x80 just on it.
    src.put(0, 0, {0x70, 0xFF, 0, 0});
    src.put(1, 0, {0x80, 0, 0xFF, 0});
    src.put(2, 0, {0xF0, 0, 0, 0xFF});
    Owned out;
    out.image.format = IMAGE_FORMAT_ARGB1555;
    ASSERT_EQ(image_ConvertCopy(&out.image, &src.image), 1u);
    EXPECT_EQ(out.image.pitch, 6u);
    EXPECT_TRUE(same(read(out.image, 0, 0), {0, 240, 0, 0}));
    EXPECT_TRUE(same(read(out.image, 1, 0), {255, 0, 240, 0}));
    EXPECT_TRUE(same(read(out.image, 2, 0), {255, 0, 0, 240}));

    // A palettised image converts through its palette; index 0 turns transparent.
    ConvertedImage pal(IMAGE_FORMAT_PAL8, 2, 1);
    pal.setPalette({10, 20, 30, 40, 50, 60});
    pal.pixels = {0, 1};
    // Points the image at the vector's storage again, in case the assignment replaced it.
    pal.image.pixels = pal.pixels.data();
    Owned rgba;
    rgba.image.format = IMAGE_FORMAT_BGRA32;
    ASSERT_EQ(image_ConvertCopy(&rgba.image, &pal.image), 1u);
    // A direct-colour result must not carry the source's palette along, because its pixels no
    // longer refer to it.
    EXPECT_EQ(rgba.image.palette, nullptr);
    EXPECT_EQ(rgba.image.colourCount, 0u);
    EXPECT_TRUE(same(read(rgba.image, 0, 0), {0, 10, 20, 30}));
    EXPECT_TRUE(same(read(rgba.image, 1, 0), {255, 40, 50, 60}));

    // Magenta in a keyed format becomes transparent black in an alpha format.
    ConvertedImage keyed(IMAGE_FORMAT_RGB24, 1, 1);
    keyed.pixels = {255, 0, 255};
    Owned argb;
    argb.image.format = IMAGE_FORMAT_ABGR32;
    ASSERT_EQ(image_ConvertCopy(&argb.image, &keyed.image), 1u);
    EXPECT_EQ(std::vector<uint8_t>(argb.image.pixels, argb.image.pixels + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(ImageConvert, InPlaceAndToOwnFormat)
{
    Owned img;
    ConvertedImage src(IMAGE_FORMAT_RGB24, 2, 2);
    src.put(1, 1, {255, 200, 100, 50});
    // image_Convert changes the image it is given and may replace its buffer, so it works on a
    // copy that the image code allocated and not on src, whose pixels belong to a vector.
    ASSERT_EQ(image_Copy(&img.image, &src.image), 1u);
    uint8_t* before = img.image.pixels;
    ASSERT_EQ(image_Convert(&img.image, IMAGE_FORMAT_RGB24), 1u);
    EXPECT_EQ(img.image.pixels, before); // nothing allocated, nothing changed
    ASSERT_EQ(image_Convert(&img.image, IMAGE_FORMAT_RGB565), 1u);
    EXPECT_EQ(img.image.format, IMAGE_FORMAT_RGB565);
    EXPECT_EQ(img.image.pitch, 4u);
    // Blue 50 is 6 steps of 8 with 2 left over, so 565 keeps 48. Red 200 and green 100 are whole
    // multiples of their steps, 8 and 4, and come back unchanged.
    EXPECT_TRUE(same(read(img.image, 1, 1), {255, 200, 100, 48}));
}

TEST(ImageConvert, ToPaletteGivesEmptyPixelsThatReadSafely)
{
    ConvertedImage src(IMAGE_FORMAT_RGB24, 2, 1);
    src.pixels = {1, 2, 3, 4, 5, 6};
    Owned img;
    ASSERT_EQ(image_Copy(&img.image, &src.image), 1u);
    ASSERT_EQ(image_Convert(&img.image, IMAGE_FORMAT_PAL8), 1u);
    // Converting to PAL8 builds no palette and does not match colours: the picture is lost and the
    // indices become 0. A reader of such an image has to cope with a null palette, which the next
    // conversion exercises.
    EXPECT_EQ(img.image.palette, nullptr);
    EXPECT_EQ(img.image.pixels[0], 0);
    // Back to direct colour: no palette to read, so transparent black.
    ASSERT_EQ(image_Convert(&img.image, IMAGE_FORMAT_BGRA32), 1u);
    EXPECT_TRUE(same(read(img.image, 1, 0), {0, 0, 0, 0}));
}

TEST(ImageOps, ReservedAndUnknownFormatsAreRefused)
{
    ConvertedImage src(IMAGE_FORMAT_RGB24, 1, 1);
    // The image is built as RGB24 first and relabelled afterwards, so its buffer and pitch come
    // from a valid format. The pixel functions do know the reserved format; the whole-image
    // operations refuse it.
    src.image.format = IMAGE_FORMAT_RESERVED;
    LogCapture log;
    Owned out;
    EXPECT_EQ(image_Copy(&out.image, &src.image), 0u);
    // With the source valid again, the next two refusals can only come from the format asked for
    // in the destination.
    src.image.format = IMAGE_FORMAT_RGB24;
    out.image.format = IMAGE_FORMAT_RESERVED;
    EXPECT_EQ(image_ConvertCopy(&out.image, &src.image), 0u);
    out.image.format = 99;
    EXPECT_EQ(image_ConvertCopy(&out.image, &src.image), 0u);
    // One message for each refused call: the reserved source, the reserved destination and the
    // unknown number 99.
    EXPECT_EQ(log.count("Image mode is not supported"), 3);
    EXPECT_EQ(out.image.pixels, nullptr);
}

TEST(ImageOps, AllocationFailureIsReportedAndLeavesTheImage)
{
    ConvertedImage src(IMAGE_FORMAT_BGRA32, 2, 2);
    LogCapture log;
    Owned img;
    ASSERT_EQ(image_Copy(&img.image, &src.image), 1u);
    // Kept to show that the failed resize neither freed nor replaced the buffer: the new one has
    // to be obtained before the old one is given up.
    uint8_t* before = img.image.pixels;
    // 70000 x 70000 x 4 bytes does not fit a memory-manager block.
    EXPECT_EQ(image_Resize(&img.image, 70000, 70000), 0u);
    EXPECT_TRUE(log.contains("Couldn't allocate memory"));
    EXPECT_TRUE(log.contains("Called by module ->"));
    EXPECT_EQ(img.image.pixels, before);
    EXPECT_EQ(img.image.width, 2u);
    // Both failures log the same text, so without this the check after the canvas call would pass
    // on the message from the resize.
    log.clear();
    Owned canvas;
    // 0x10000 x 0x10000 is 2^32 pixels, which wraps to 0 in 32 bits. A size computed that way
    // would ask for an empty block and succeed, so the multiplication has to be done wider or
    // checked.
    canvas.image.width = 0x10000;
    canvas.image.height = 0x10000;
    EXPECT_EQ(image_CanvasCopy(&canvas.image, &src.image), 0u);
    EXPECT_TRUE(log.contains("Couldn't allocate memory"));
    EXPECT_EQ(canvas.image.pixels, nullptr);
}

TEST(ImageResize, SamplesPixelCentres)
{
    ConvertedImage src(IMAGE_FORMAT_RGB24, 3, 1);
    src.pixels = {10, 0, 0, 20, 0, 0, 30, 0, 0};
    Owned out;
    // The wanted size is passed in through the destination; format, pitch and buffers come from
    // the call.
    out.image.width = 2;
    out.image.height = 1;
    // Column x samples the source at (x + 0.5) * 3 / 2, rounded down: 0.75 gives column 0 and 2.25
    // gives column 2. The middle pixel, 20, is skipped and not blended in.
    ASSERT_EQ(image_ResizeCopy(&out.image, &src.image), 1u);
    EXPECT_EQ(out.image.pixels[0], 10); // floor(0.75)
    EXPECT_EQ(out.image.pixels[3], 30); // floor(2.25)

    // Enlarging 2 -> 5 repeats by nearest centre: 0 0 1 1 1.
    ConvertedImage two(IMAGE_FORMAT_PAL8, 2, 1);
    two.setPalette({1, 1, 1, 2, 2, 2});
    two.pixels = {0, 1};
    two.image.pixels = two.pixels.data();
    Owned resized;
    ASSERT_EQ(image_Copy(&resized.image, &two.image), 1u);
    // Here the positions are (x + 0.5) * 2 / 5, that is 0.2, 0.6, 1.0, 1.4 and 1.8. The third
    // falls exactly on 1.0 and so takes index 1. Indices are repeated, never mixed, and the
    // palette has to stay with the image.
    ASSERT_EQ(image_Resize(&resized.image, 5, 1), 1u);
    const Image& r = resized.image;
    EXPECT_EQ(std::vector<uint8_t>(r.pixels, r.pixels + 5), (std::vector<uint8_t>{0, 0, 1, 1, 1}));
    ASSERT_NE(r.palette, nullptr);
    EXPECT_EQ(r.colourCount, 2u);
    EXPECT_EQ(r.palette[3], 2);
}

TEST(ImageResize, ResampleIntoConvertsAndKeepsPaletteInBounds)
{
    ConvertedImage src(IMAGE_FORMAT_RGB24, 2, 2);
    src.put(0, 0, {255, 10, 20, 30});
    src.put(1, 1, {255, 40, 50, 60});
    ConvertedImage dst(IMAGE_FORMAT_BGRA32, 4, 4);
    // Fills the buffers dst already has, at dst's size and in dst's format. Going from 2 to 4,
    // coordinate 1 samples 0.75 and so source 0, while 3 and 2 sample 1.75 and 1.25 and so source
    // 1.
    ASSERT_TRUE(image_ResampleInto(&dst.image, &src.image));
    EXPECT_TRUE(same(read(dst.image, 1, 1), {255, 10, 20, 30}));
    EXPECT_TRUE(same(read(dst.image, 3, 2), {255, 40, 50, 60}));

    // A larger source palette is cut to the destination's size.
    ConvertedImage p1(IMAGE_FORMAT_PAL8, 1, 1);
    // 768 bytes of palette meet a destination with room for 6, so the copy must be bounded by the
    // destination's colourCount.
    p1.setPalette(std::vector<uint8_t>(3 * 256, 7));
    ConvertedImage p2(IMAGE_FORMAT_PAL8, 2, 2);
    p2.setPalette({0, 0, 0, 0, 0, 0});
    // Index 1 still exists in the two-entry destination palette, so the copied pixels stay valid
    // after the cut.
    p1.pixels[0] = 1;
    ASSERT_TRUE(image_ResampleInto(&p2.image, &p1.image));
    EXPECT_EQ(p2.palette, std::vector<uint8_t>(6, 7));
    EXPECT_EQ(p2.pixels, std::vector<uint8_t>(4, 1));

    // Direct colour has no indices to give: refused, the destination untouched.
    LogCapture log;
    EXPECT_FALSE(image_ResampleInto(&p2.image, &src.image));
    EXPECT_TRUE(log.contains("Image mode is not supported"));
    EXPECT_EQ(p2.pixels, std::vector<uint8_t>(4, 1));
}

TEST(ImageFilters, HalveAveragesAndDropsTheOddEdge)
{
    ConvertedImage src(IMAGE_FORMAT_BGRA32, 5, 3);
    src.put(0, 0, {255, 100, 0, 0});
    src.put(1, 0, {255, 100, 0, 0});
    src.put(0, 1, {0, 0, 0, 0});
    src.put(1, 1, {1, 3, 0, 0});
    Owned out;
    // The size is divided by two and rounded down, so column 4 and row 2 enter no block. Each
    // channel is averaged by itself: the fully transparent pixel counts in the mean of red like
    // the others.
    ASSERT_EQ(image_HalveCopy(&out.image, &src.image), 1u);
    EXPECT_EQ(out.image.width, 2u);
    EXPECT_EQ(out.image.height, 1u);
    EXPECT_EQ(out.image.pitch, 8u);
    EXPECT_TRUE(same(read(out.image, 0, 0), {127, 50, 0, 0})); // 511 >> 2, 203 >> 2
}

TEST(ImageFilters, HalvingAPalettisedImageKeepsIndicesAndPalette)
{
    ConvertedImage src(IMAGE_FORMAT_PAL8, 5, 3);
    src.setPalette({0, 0, 0, 10, 20, 30, 40, 50, 60});
    // The top-left entries of the two blocks are 1 and 2, while the means would round down to 0
    // and 1. The data therefore tells picking an index from averaging indices, which would give
    // unrelated colours.
    src.pixels = {1, 0, 2, 2, 1, //
                  0, 0, 0, 0, 0, //
                  2, 2, 2, 2, 2};
    src.image.pixels = src.pixels.data();
    // For palettised images the alpha variant has to give the same result as the plain one, so
    // both run through the same checks.
    for (auto halve : {image_HalveCopy, image_HalveAlphaCopy}) {
        Owned out;
        ASSERT_EQ(halve(&out.image, &src.image), 1u);
        const Image& o = out.image;
        EXPECT_EQ(o.format, uint32_t(IMAGE_FORMAT_PAL8));
        ASSERT_EQ(o.width, 2u);
        ASSERT_EQ(o.height, 1u);
        EXPECT_EQ(std::vector<uint8_t>(o.pixels, o.pixels + 2), (std::vector<uint8_t>{1, 2}));
        ASSERT_NE(o.palette, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(o.palette, o.palette + 3 * o.colourCount), src.palette);
    }
}

TEST(ImageFilters, HalveAlphaKeepsCutOutEdgesSolid)
{
    struct Case {
        uint8_t alphas[4];
        uint8_t expected;
    };
    // The expected values follow sum * 5 / 16 rounded down, which is the mean raised by a quarter,
    // then capped at 255 and set to 0 below 100. A sum of 510 gives 159, 1020 gives 318 and is
    // capped, 320 gives exactly 100 and stays, and 316 gives 98 and drops to 0.
    const Case cases[] = {
        {{255, 255, 0, 0}, 159},     {{255, 0, 0, 0}, 0}, // 79 is below 100
        {{255, 255, 255, 255}, 255}, {{255, 255, 255, 0}, 239}, {{80, 80, 80, 80}, 100}, {{79, 79, 79, 79}, 0}, // 98
    };
    for (const Case& c : cases) {
        ConvertedImage src(IMAGE_FORMAT_BGRA32, 2, 2);
        src.put(0, 0, {c.alphas[0], 8, 8, 8});
        src.put(1, 0, {c.alphas[1], 8, 8, 8});
        src.put(0, 1, {c.alphas[2], 8, 8, 8});
        src.put(1, 1, {c.alphas[3], 8, 8, 8});
        Owned out;
        ASSERT_EQ(image_HalveAlphaCopy(&out.image, &src.image), 1u);
        EXPECT_TRUE(same(read(out.image, 0, 0), {c.expected, 8, 8, 8})) << show(read(out.image, 0, 0));
    }
}

TEST(ImageFilters, ShrinkTakesTopLeftIndexOrBlockMean)
{
    ConvertedImage pal(IMAGE_FORMAT_PAL8, 4, 4);
    pal.setPalette({0, 0, 0, 1, 1, 1, 2, 2, 2});
    for (uint32_t i = 0; i < 16; ++i)
        pal.pixels[i] = uint8_t((i % 4 + i / 4) % 3);
    Owned small;
    // The last argument is a shift: 1 halves both sides. Each output pixel takes the index at the
    // top left of its 2 x 2 block, so output 2, the start of the second row, comes from source
    // pixel 8.
    ASSERT_TRUE(image_ShrinkCopy(&small.image, &pal.image, 1));
    ASSERT_EQ(small.image.width, 2u);
    EXPECT_EQ(small.image.pixels[0], pal.pixels[0]);
    EXPECT_EQ(small.image.pixels[1], pal.pixels[2]);
    EXPECT_EQ(small.image.pixels[2], pal.pixels[8]);
    EXPECT_EQ(small.image.colourCount, 3u);

    ConvertedImage rgb(IMAGE_FORMAT_ABGR32, 4, 4);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            rgb.put(x, y, {uint8_t(16 * (x + y)), uint8_t(x * 10), 0, 255});
    Owned one;
    // A shift of 2 turns the 4 x 4 picture into one pixel. The mean of x + y is 3, so alpha is 16
    // * 3 = 48, and red is (0 + 10 + 20 + 30) / 4 = 15.
    ASSERT_TRUE(image_ShrinkCopy(&one.image, &rgb.image, 2));
    ASSERT_EQ(one.image.width, 1u);
    EXPECT_TRUE(same(read(one.image, 0, 0), {48, 15, 0, 255}));
    Owned none;
    // Shifting a 32-bit number by 32 or more is undefined in C++, so a count of 40 cannot simply
    // be applied to the width. The call is expected to succeed with an empty image.
    ASSERT_TRUE(image_ShrinkCopy(&none.image, &rgb.image, 40));
    EXPECT_EQ(none.image.width, 0u);
}

TEST(ImageCrop, ClipsTheSourceAndKeepsTheRequestedSize)
{
    ConvertedImage src(IMAGE_FORMAT_RGB24, 4, 3);
    // Red encodes the source position as 1 + x + 10 * y and is never 0, so a 0 in a result can
    // only be padding.
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            src.put(x, y, {255, uint8_t(1 + x + 10 * y), 0, 0});
    {
        Owned out;
        // The return value is the number of rows copied, not the requested height. A negative x is
        // moved to 0 and the width stays 2, so the output starts with source column 0; image_Blit
        // treats a negative offset differently and drops columns.
        EXPECT_EQ(image_Crop(&out.image, &src.image, -5, 1, 2, 5), 2u); // two rows left below y 1
        EXPECT_EQ(out.image.width, 2u);
        EXPECT_EQ(out.image.height, 5u);
        EXPECT_EQ(out.image.pitch, 6u);
        EXPECT_EQ(read(out.image, 0, 0).r, 11);
        EXPECT_EQ(read(out.image, 1, 1).r, 22);
        EXPECT_EQ(read(out.image, 1, 2).r, 0);
    }
    {
        Owned out;
        // Only column 3 is left of the three requested: its red is 1 + 3 = 4, and the rest of the
        // row is zero.
        EXPECT_EQ(image_Crop(&out.image, &src.image, 3, 0, 3, 1), 1u);
        EXPECT_EQ(read(out.image, 0, 0).r, 4);
        EXPECT_EQ(read(out.image, 1, 0).r, 0);
    }
    {
        Owned out;
        // An x equal to the width is still accepted and the rows count as copied although they
        // hold no source pixels. A y equal to the height is refused, as the table below shows.
        EXPECT_EQ(image_Crop(&out.image, &src.image, 4, 0, 2, 2), 2u); // at the edge: all zero
        ASSERT_NE(out.image.pixels, nullptr);
        EXPECT_EQ(out.image.width, 2u);
        EXPECT_EQ(std::vector<uint8_t>(out.image.pixels, out.image.pixels + 12), std::vector<uint8_t>(12, 0));
    }
    // Every failure leaves an empty destination, whatever it held before.
    struct Failure {
        const Image* source;
        int32_t x, y;
    };
    const Failure failures[] = {
        {&src.image, 5, 0}, // origin beyond the width
        {&src.image, 0, 4}, // and beyond the height
        {&src.image, 0, 3}, // no row to copy
        {nullptr, 0, 0},
    };
    LogCapture log;
    for (const Failure& f : failures) {
        // The destination starts with every field set and with pointers into src's vector. The
        // failing call must therefore clear the fields without freeing what they point to.
        Image out{IMAGE_FORMAT_RGB24, 9, 27, 9, src.pixels.data(), src.pixels.data(), 9};
        EXPECT_EQ(image_Crop(&out, f.source, f.x, f.y, 1, 1), 0u) << f.x << "," << f.y;
        EXPECT_EQ(out.format, 0u);
        EXPECT_EQ(out.width, 0u);
        EXPECT_EQ(out.height, 0u);
        EXPECT_EQ(out.pixels, nullptr);
        EXPECT_EQ(out.palette, nullptr);
        EXPECT_EQ(out.colourCount, 0u);
    }
    EXPECT_EQ(image_Crop(nullptr, &src.image, 0, 0, 1, 1), 0u);
}

TEST(ImageBlit, ClipsToBothImages)
{
    // The offset is where the source's top-left corner lands in the destination. A negative one
    // cuts off leading columns or rows: at -1, -1 only "ef" remains, drawn at the origin. A source
    // that misses the destination entirely still counts as success and draws nothing.
    struct Case {
        int32_t x, y;
        const char* expected; // 4 x 3 destination, '.' untouched, letters from the source
    };
    // Source 3 x 2: "abc" / "def".
    const Case cases[] = {
        {0, 0, "abc.def....."},  {2, 1, "......ab..de"}, {-1, -1, "ef.........."}, {3, 2, "...........a"},
        {-2, 2, "........c..."}, {4, 0, "............"}, {0, -2, "............"},  {-100000, 5, "............"},
    };
    ConvertedImage src(IMAGE_FORMAT_PAL8, 3, 2);
    std::memcpy(src.pixels.data(), "abcdef", 6);
    for (const Case& c : cases) {
        ConvertedImage dst(IMAGE_FORMAT_PAL8, 4, 3);
        std::memset(dst.pixels.data(), '.', 12);
        EXPECT_TRUE(image_Blit(&dst.image, c.x, c.y, &src.image));
        EXPECT_EQ(std::string(dst.pixels.begin(), dst.pixels.end()), c.expected) << c.x << "," << c.y;
    }
    // Blitting copies pixels without converting them, so the two formats must match.
    ConvertedImage other(IMAGE_FORMAT_RGB24, 4, 3);
    LogCapture log;
    EXPECT_FALSE(image_Blit(&other.image, 0, 0, &src.image));
    EXPECT_TRUE(log.contains("Image mode is not supported"));
}

TEST(ImageOps, CanvasPadsAndTransposeSwapsAxes)
{
    ConvertedImage src(IMAGE_FORMAT_RGB565, 3, 2);
    // Reds are multiples of 8, from 8 to 48, which the five bits of 565 hold exactly. The
    // comparisons below therefore see positions and no rounding.
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            src.put(x, y, {255, uint8_t(8 * (1 + x + 3 * y)), 0, 0});
    Owned canvas;
    canvas.image.width = 4;
    canvas.image.height = 4;
    // The source keeps its scale and sits at the top left; the added column and rows are zero.
    // Pixel (2, 1) is 8 * (1 + 2 + 3) = 48.
    ASSERT_EQ(image_CanvasCopy(&canvas.image, &src.image), 1u);
    EXPECT_EQ(canvas.image.pitch, 8u);
    EXPECT_EQ(read(canvas.image, 2, 1).r, 48);
    EXPECT_EQ(read(canvas.image, 3, 1).r, 0);
    EXPECT_EQ(read(canvas.image, 0, 2).r, 0);
    EXPECT_EQ(image_IsPowerOfTwo(&canvas.image), 1u);

    Owned t;
    ASSERT_EQ(image_TransposeCopy(&t.image, &src.image), 1u);
    EXPECT_EQ(t.image.width, 2u);
    EXPECT_EQ(t.image.height, 3u);
    EXPECT_EQ(t.image.pitch, 4u);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            EXPECT_EQ(read(t.image, y, x).r, read(src.image, x, y).r);
}

TEST(ImageOps, ScaleColoursCapsAndKeepsAlpha)
{
    ConvertedImage pal(IMAGE_FORMAT_PAL8, 1, 1);
    pal.setPalette({100, 100, 100, 200, 10, 0});
    // For PAL8 the palette is scaled and not the index bytes. 200 * 1.5 is 300 and is capped at
    // 255, and the negative factor gives 0 where a plain cast to a byte could wrap.
    ASSERT_TRUE(image_ScaleColours(&pal.image, 1.5f, 0.5f, -1.0f));
    EXPECT_EQ(pal.palette, (std::vector<uint8_t>{150, 50, 0, 255, 5, 0}));

    ConvertedImage img(IMAGE_FORMAT_BGRA32, 1, 1);
    img.put(0, 0, {77, 100, 101, 200});
    // 101 * 0.5 is 50.5 and is cut to 50. Alpha has no factor and keeps its 77.
    ASSERT_TRUE(image_ScaleColours(&img.image, 2.0f, 0.5f, 1.0f));
    EXPECT_TRUE(same(read(img.image, 0, 0), {77, 200, 50, 200}));
}

TEST(ImageOps, AlphaFromGrey)
{
    ConvertedImage dst(IMAGE_FORMAT_BGRA32, 2, 1);
    dst.put(0, 0, {255, 1, 2, 3});
    dst.put(1, 0, {255, 4, 5, 6});
    ConvertedImage grey(IMAGE_FORMAT_RGB24, 2, 1);
    // The new alpha is the mean of the three channels, rounded down: 61 / 3 gives 20 and, for the
    // next pixel, 764 / 3 gives 254. The unequal channels show that all three are used.
    grey.put(0, 0, {255, 10, 20, 31});
    grey.put(1, 0, {255, 255, 255, 254});
    ASSERT_TRUE(image_AlphaFromGrey(&dst.image, &grey.image));
    EXPECT_TRUE(same(read(dst.image, 0, 0), {20, 1, 2, 3}));
    EXPECT_TRUE(same(read(dst.image, 1, 0), {254, 4, 5, 6}));
    // The sizes must agree because alpha is taken pixel by pixel. A palettised destination is
    // refused too, as its pixels have no alpha to set.
    ConvertedImage wrongSize(IMAGE_FORMAT_RGB24, 1, 1);
    EXPECT_FALSE(image_AlphaFromGrey(&dst.image, &wrongSize.image));
    ConvertedImage pal(IMAGE_FORMAT_PAL8, 2, 1);
    EXPECT_FALSE(image_AlphaFromGrey(&pal.image, &grey.image));
}

TEST(ImageOps, ScaleTo565FiltersAreasAndLeavesTheSource)
{
    // 4 x 2 columns alternating black and white, and one keyed pixel.
    ConvertedImage src(IMAGE_FORMAT_BGRA32, 4, 2);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            src.put(x, y, x % 2 ? ImagePixel{128, 255, 255, 255} : ImagePixel{128, 0, 0, 0});
    std::vector<uint8_t> before = src.pixels;
    Owned out;
    out.image.width = 2;
    out.image.height = 1;
    // Each output pixel covers a 2 x 2 block with two black and two white pixels. The mean is cut
    // to 127, which 565 stores as 15 and 31 and reads as 120, 124 and 120. The source's alpha of
    // 128 is lost, as 565 has none.
    ASSERT_TRUE(image_ScaleTo565(&out.image, &src.image));
    EXPECT_EQ(out.image.format, IMAGE_FORMAT_RGB565);
    EXPECT_EQ(out.image.pitch, 4u);
    EXPECT_TRUE(same(read(out.image, 0, 0), {255, 120, 124, 120})); // mean 127.5 truncated
    EXPECT_TRUE(same(read(out.image, 1, 0), {255, 120, 124, 120}));
    EXPECT_EQ(src.pixels, before);
    EXPECT_EQ(src.image.format, IMAGE_FORMAT_BGRA32);

    // A band from 0.5 to 2.0 weights pixel 0 by half and pixel 1 fully.
    const uint8_t row[9] = {30, 0, 0, 90, 90, 90, 200, 200, 200};
    float rgb[3];
    image_AreaSample(row, 9, 3, 1, 0.5f, 0.0f, 1.5f, 1.0f, rgb);
    EXPECT_FLOAT_EQ(rgb[0], 70.0f); // (15 + 90) / 1.5
    // Outside the source counts as black.
    image_AreaSample(row, 9, 3, 1, 2.0f, 0.0f, 2.0f, 1.0f, rgb);
    // Half of the area holds pixel 2 with red 200 and the other half lies beyond the last column.
    // The sum is still divided by the whole area of 2, giving 100.
    EXPECT_FLOAT_EQ(rgb[0], 100.0f);
}

TEST(ImageOps, IsPow2)
{
    Image img{};
    img.width = 256, img.height = 64;
    EXPECT_EQ(image_IsPowerOfTwo(&img), 1u);
    img.width = 1, img.height = 1;
    EXPECT_EQ(image_IsPowerOfTwo(&img), 1u);
    // A side of zero passes as a power of two, so callers cannot use this query to rule out empty
    // images.
    img.width = 0, img.height = 8;
    EXPECT_EQ(image_IsPowerOfTwo(&img), 1u);
    img.width = 640, img.height = 480;
    EXPECT_EQ(image_IsPowerOfTwo(&img), 0u);
    // 64 alone would pass; both sides have to be powers of two.
    img.width = 64, img.height = 48;
    EXPECT_EQ(image_IsPowerOfTwo(&img), 0u);
    EXPECT_EQ(image_IsPowerOfTwo(nullptr), 0u);
}

TEST(ImageOps, CopyDuplicatesBuffers)
{
    ConvertedImage pal(IMAGE_FORMAT_PAL8, 2, 1);
    pal.setPalette({1, 2, 3, 4, 5, 6});
    pal.pixels = {1, 0};
    pal.image.pixels = pal.pixels.data();
    Owned copy;
    ASSERT_EQ(image_Copy(&copy.image, &pal.image), 1u);
    EXPECT_NE(copy.image.pixels, pal.image.pixels);
    EXPECT_NE(copy.image.palette, pal.image.palette);
    EXPECT_EQ(copy.image.colourCount, 2u);
    EXPECT_EQ(copy.image.palette[5], 6);
    EXPECT_EQ(copy.image.pixels[0], 1);

    ConvertedImage rgb(IMAGE_FORMAT_RGB24, 1, 1);
    rgb.image.palette = pal.image.palette; // a stray palette on a direct image is not copied
    rgb.image.colourCount = 2;
    Owned direct;
    ASSERT_EQ(image_Copy(&direct.image, &rgb.image), 1u);
    EXPECT_EQ(direct.image.palette, nullptr);
    EXPECT_EQ(direct.image.colourCount, 0u);
}

// A duplicate shares its source's palette, and whichever of the two is
// converted, halved or freed first, the other still reads its colours; the
// palette goes with the last holder (AddressSanitizer would see a second free,
// a read after the free or a leak).
TEST(ImageDuplicate, ThePaletteOutlivesEitherHolder)
{
    // The steps run in the order each case lists, and after each one the images still alive are
    // read. A palette released too early thus shows up at the step that released it.
    enum Step { CONVERT_SOURCE, HALVE_SOURCE, FREE_SOURCE, CONVERT_COPY, FREE_COPY, DUPLICATE_COPY };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } kCases[] = {
        {"source converted, then the copy", {CONVERT_SOURCE, CONVERT_COPY, FREE_COPY, FREE_SOURCE}},
        {"copy converted, then the source", {CONVERT_COPY, CONVERT_SOURCE, FREE_SOURCE, FREE_COPY}},
        {"source freed first", {FREE_SOURCE, CONVERT_COPY, FREE_COPY}},
        {"copy freed first", {FREE_COPY, HALVE_SOURCE, FREE_SOURCE}},
        {"source halved, copy duplicated", {HALVE_SOURCE, DUPLICATE_COPY, FREE_SOURCE, CONVERT_COPY, FREE_COPY}},
    };
    ConvertedImage made(IMAGE_FORMAT_PAL8, 4, 2);
    made.setPalette({0, 0, 0, 10, 20, 30, 40, 50, 60});
    // Only indices 1 and 2 are used, since index 0 reads as transparent. Pixel (0, 0) is index 1,
    // the colour 10, 20, 30.
    for (uint32_t i = 0; i < 8; ++i)
        made.pixels[i] = uint8_t(1 + i % 2);
    std::vector<uint8_t> file;
    // Encoded once and decoded anew in each case, because the steps consume the source and the
    // palette to be shared must not belong to a vector.
    ASSERT_TRUE(tga_EncodeBytes(&made.image, file));
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A loaded image: its palette hangs under its record.
        Image* source = tga_Decode(nullptr, file.data(), file.size());
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(source->format, uint32_t(IMAGE_FORMAT_PAL8));
        Image copy{}, second{};
        ASSERT_TRUE(image_Duplicate(&copy, source));
        // The palette is the same memory in both images, while the pixels are separate, so
        // converting or halving one leaves the other's picture alone.
        EXPECT_EQ(copy.palette, source->palette);
        EXPECT_NE(copy.pixels, source->pixels);
        EXPECT_EQ(copy.colourCount, 3u);
        // After image_Free the source pointer must not be followed, so this flag decides whether
        // it is read. The copy needs none: its struct stays valid and its pixels pointer is
        // tested.
        bool sourceLive = true, secondLive = false;
        // Each holder still palettised reads its colours from the palette.
        auto colours = [&](const Image& image) {
            // Pixel (0, 0) keeps index 1 when halved, as halving takes the top left of a block, so
            // one expectation serves both sizes. After conversion to 565, 10 becomes 8, 20 stays
            // and 30 becomes 24.
            if (image.format == IMAGE_FORMAT_PAL8)
                EXPECT_TRUE(same(read(image, 0, 0), {255, 10, 20, 30})) << show(read(image, 0, 0));
            else
                EXPECT_TRUE(same(read(image, 0, 0), {255, 8, 20, 24})) << show(read(image, 0, 0)); // as 565 keeps it
        };
        for (Step step : c.steps) {
            switch (step) {
            case CONVERT_SOURCE: ASSERT_EQ(image_Convert(source, IMAGE_FORMAT_RGB565), 1u); break;
            case HALVE_SOURCE: ASSERT_EQ(image_Halve(source), 1u); break;
            case FREE_SOURCE:
                // Ends the loaded image's record along with its hold on the palette. The copy is a
                // local struct, so its step uses image_FreeData, which gives up the data only.
                image_Free(source);
                sourceLive = false;
                break;
            // In the case that frees the source first, this conversion reads its colours from the
            // palette after the record it was loaded with is gone.
            case CONVERT_COPY: ASSERT_EQ(image_Convert(&copy, IMAGE_FORMAT_RGB565), 1u); break;
            case FREE_COPY: image_FreeData(&copy); break;
            case DUPLICATE_COPY:
                // Duplicating a duplicate adds another holder of the same palette. The later steps
                // then release the source and the copy around it.
                ASSERT_TRUE(image_Duplicate(&second, &copy));
                secondLive = true;
                break;
            }
            if (sourceLive)
                colours(*source);
            if (copy.pixels)
                colours(copy);
            if (secondLive)
                colours(second);
        }
        // No step frees the second duplicate, so it is the last holder and the palette has to go
        // with it here.
        if (secondLive)
            image_ReleaseBuffers(&second);
    }
}

TEST(ImageDuplicate, RefusesWhatCopyRefuses)
{
    LogCapture log;
    Image out{};
    EXPECT_FALSE(image_Duplicate(&out, nullptr));
    ConvertedImage reserved(IMAGE_FORMAT_RGB24, 1, 1);
    reserved.image.format = IMAGE_FORMAT_RESERVED;
    EXPECT_FALSE(image_Duplicate(&out, &reserved.image));
    // A refused duplicate must leave the destination without pixels, so there is nothing to
    // release in this test.
    EXPECT_EQ(out.pixels, nullptr);
}

} // namespace
