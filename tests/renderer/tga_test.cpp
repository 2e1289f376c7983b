/*
 * Checks the TGA decoder and encoder down to single bytes. Hand-built headers and pixel streams go
 * through tga_Decode, and images over test-owned buffers go through the encoder; pixels, palettes
 * and log messages are then compared. The save and load tests add a file handler, or the package
 * behind main_PakHandler when no handler is passed. The last group compares results with
 * ImageMagick as an outside reference and is skipped where that program is not installed. Where
 * source and loaded formats differ, pixels are read into a common ImagePixel before comparison.
 */
#include "renderer/tga.h"

#include "foundation/byte_io.h"
#include "foundation/file_handler.h"
#include "foundation/packed_file.h"
#include "foundation/package_handler.h"
#include "foundation/memory.h"
#include "shell/main_package.h"
#include "support/log_capture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Images come from the renderer's own allocation, so they go back through image_Free. An ASSERT
// that leaves a test early still releases them, and a null result from a failed decode never
// reaches the deleter.
struct ImageDeleter {
    void operator()(Image* image) const { image_Free(image); }
};
using ImagePtr = std::unique_ptr<Image, ImageDeleter>;

// The vector's size is the only length the decoder gets, so a shortened vector really is a
// shortened file. A refused picture gives an empty pointer, which the tests check as a bool.
ImagePtr decode(const Bytes& bytes) { return ImagePtr(tga_Decode(nullptr, bytes.data(), bytes.size())); }

// The defaults describe an uncompressed 24-bit 1 x 1 picture, so a test sets just the fields it is
// about. Nothing ties width, height or mapLength to the vectors; the error cases depend on being
// able to make them disagree.
struct TgaFile {
    uint8_t type = 2;
    uint8_t bits = 24;
    // The low four bits count alpha bits, 0x10 means columns run right to left and 0x20 means rows
    // run top to bottom. So 0x20 is a top-left picture without alpha, and 0x21 is the same with
    // one alpha bit.
    uint8_t descriptor = 0x20;
    uint8_t mapType = 0;
    uint16_t mapFirst = 0;
    uint16_t mapLength = 0;
    uint8_t mapBits = 0;
    uint16_t width = 1;
    uint16_t height = 1;
    Bytes id;
    Bytes map;
    Bytes data;

    // Lays out the little-endian header, 1+1+1+2+2+1+4+2+2+1+1 = 18 bytes, then id, map and pixel
    // data in that order. The 18 used as an offset throughout the tests comes from this sum.
    Bytes bytes() const
    {
        ByteWriter w;
        // The id length has one byte in the header, so an id must stay below 256 bytes or the
        // stored length wraps.
        w.u8(uint8_t(id.size()));
        w.u8(mapType);
        w.u8(type);
        w.u16le(mapFirst);
        w.u16le(mapLength);
        w.u8(mapBits);
        // One write covers the two 16-bit origin coordinates, both zero.
        w.u32le(0);
        w.u16le(width);
        w.u16le(height);
        w.u8(bits);
        w.u8(descriptor);
        w.bytes(id.data(), id.size());
        w.bytes(map.data(), map.size());
        w.bytes(data.data(), data.size());
        return w.take();
    }
};

// An 8-bit colour-mapped picture, one row, with a 24-bit map (B, G, R entries).
TgaFile colourMapped(const Bytes& map, const Bytes& data)
{
    TgaFile f;
    f.type = 1;
    f.bits = 8;
    f.mapType = 1;
    // Entries take three bytes, so a map of 6 bytes gives a length of 2.
    f.mapLength = uint16_t(map.size() / 3);
    f.mapBits = 24;
    f.map = map;
    // One data byte is taken as one pixel. A caller that passes run packets has to set the width
    // again, because packet bytes are not pixels.
    f.width = uint16_t(data.size());
    f.data = data;
    return f;
}

// Packs pixels (each `size` bytes) into run and raw packets; packets run on
// across row ends, as the format allows.
Bytes rleEncode(const Bytes& pixels, size_t size)
{
    Bytes out;
    // Expects whole pixels: a size of zero would divide by zero, and leftover bytes at the end are
    // not encoded.
    size_t count = pixels.size() / size;
    auto equal = [&](size_t a, size_t b) { return std::memcmp(&pixels[a * size], &pixels[b * size], size) == 0; };
    size_t i = 0;
    while (i < count) {
        // Greedy: a run is tried first, and single pixels are gathered only when no run starts
        // here. With one-byte pixels A A B C C the result is 0x81 A, 0x00 B, 0x81 C.
        size_t run = 1;
        // The length is stored less one in seven bits, so a packet holds at most 128 pixels. The
        // bound on i + run comes first because equal() would otherwise compare past the end of the
        // buffer.
        while (i + run < count && run < 128 && equal(i, i + run))
            ++run;
        if (run >= 2) {
            // The top bit marks a run and the pixel is stored once: three equal pixels give 0x82
            // and one pixel.
            out.push_back(uint8_t(0x80 | (run - 1)));
            out.insert(out.end(), pixels.begin() + long(i * size), pixels.begin() + long((i + 1) * size));
            i += run;
            continue;
        }
        size_t raw = 1;
        // Stops before a pixel that equals its successor, so that the pair starts a run packet on
        // the next turn. The last pixel has no successor and simply joins the raw packet.
        while (i + raw < count && raw < 128 && !(i + raw + 1 < count && equal(i + raw, i + raw + 1)))
            ++raw;
        out.push_back(uint8_t(raw - 1));
        out.insert(out.end(), pixels.begin() + long(i * size), pixels.begin() + long((i + raw) * size));
        i += raw;
    }
    return out;
}

// Rows are reached through the pitch and columns through the stored pixel size, so this works for
// whatever format the decoder chose. Coordinates are not checked and must lie inside the picture.
const uint8_t* pixelAt(const Image& image, uint32_t x, uint32_t y)
{
    return image.pixels + size_t(y) * image.pitch + x * image_BytesPerPixel(image.format);
}

// Gives a format-independent pixel. The palette is passed along so that an 8-bit index comes back
// as its colour, which lets images of different formats be compared.
ImagePixel readAt(const Image& image, uint32_t x, uint32_t y)
{
    ImagePixel p{};
    image_ReadPixel(pixelAt(image, x, y), image.palette, image.format, p);
    return p;
}

// Runs 9 depths, raw and run-length, in 4 origins: 72 files. The picture is defined as it should
// appear and scrambled into file order, so the decoder has to undo the origin to match it.
TEST(TgaDecode, EveryDepthCompressionAndOrigin)
{
    struct Depth {
        const char* name;
        uint8_t type, bits, alphaBits;
        uint32_t format;
    };
    const Depth depths[] = {
        {"colour-mapped", 1, 8, 0, IMAGE_FORMAT_PAL8},
        {"grey", 3, 8, 0, IMAGE_FORMAT_PAL8},
        {"15-bit", 2, 15, 0, IMAGE_FORMAT_XRGB1555},
        {"15-bit one alpha", 2, 15, 1, IMAGE_FORMAT_XRGB1555},
        {"16-bit", 2, 16, 0, IMAGE_FORMAT_RGB565},
        {"16-bit one alpha", 2, 16, 1, IMAGE_FORMAT_ARGB1555},
        {"24-bit", 2, 24, 0, IMAGE_FORMAT_BGR24},
        {"32-bit", 2, 32, 0, IMAGE_FORMAT_ABGR32},
        {"32-bit eight alpha", 2, 32, 8, IMAGE_FORMAT_ABGR32},
    };
    const uint16_t width = 5, height = 3;
    for (const Depth& d : depths)
        for (bool rle : {false, true})
            for (uint8_t origin : {0x00, 0x10, 0x20, 0x30}) {
                // Rounds up to whole bytes: 15 bits give (15 + 7) / 8 = 2.
                size_t size = (d.bits + 7) / 8;
                // The picture as it should appear, in file pixel form; pairs
                // of equal pixels give the run packets something to do.
                std::vector<Bytes> picture(size_t(width) * height);
                // Mapped pixels stay below 6 to fit the map made further down. Other pixels differ
                // per byte: pixel 2, byte 1 is 1 * 37 + 11 + 1 = 49. For pixels 8 and 9 the second
                // byte is 160, so the 15-bit cases also show that the unused top bit is kept as
                // read.
                for (size_t i = 0; i < picture.size(); ++i)
                    for (size_t b = 0; b < size; ++b)
                        picture[i].push_back(uint8_t(d.type == 1 ? (i / 2) % 6 : (i / 2) * 37 + b * 11 + 1));
                Bytes stream;
                // r and c count in file order, y and x are the place on screen. With origin 0x00
                // and height 3, file row 0 is screen row 2; with 0x10 and width 5, file column 0
                // is screen column 4.
                for (uint32_t r = 0; r < height; ++r)
                    for (uint32_t c = 0; c < width; ++c) {
                        uint32_t y = (origin & 0x20) ? r : height - 1 - r;
                        uint32_t x = (origin & 0x10) ? width - 1 - c : c;
                        const Bytes& p = picture[size_t(y) * width + x];
                        stream.insert(stream.end(), p.begin(), p.end());
                    }
                TgaFile file;
                // Setting bit 8 turns types 1, 2 and 3 into their run-length forms 9, 10 and 11.
                file.type = uint8_t(d.type | (rle ? 8 : 0));
                file.bits = d.bits;
                file.descriptor = uint8_t(origin | d.alphaBits);
                file.width = width;
                file.height = height;
                // Two id bytes sit between header and map, so a decoder that did not step over
                // them would read everything shifted.
                file.id = {'i', 'd'};
                if (d.type == 1) {
                    file.mapType = 1;
                    file.mapLength = 6;
                    file.mapBits = 24;
                    for (uint8_t i = 0; i < 6; ++i)
                        file.map.insert(file.map.end(), {uint8_t(i * 3), uint8_t(i * 5), uint8_t(i * 7)});
                }
                // The whole stream is packed at once, not row by row. The width is odd, so in
                // top-left order the pair of pixels 4 and 5 becomes a run that crosses from row 0
                // into row 1.
                file.data = rle ? rleEncode(stream, size) : stream;
                std::string label = std::string(d.name) + (rle ? " rle" : " raw") + " origin " + std::to_string(origin);
                ImagePtr image = decode(file.bytes());
                ASSERT_TRUE(image) << label;
                EXPECT_EQ(image->format, d.format) << label;
                EXPECT_EQ(image->width, width);
                EXPECT_EQ(image->height, height);
                uint32_t stored = image_BytesPerPixel(d.format);
                // Decoded rows follow each other without padding, which later tests use when they
                // compare pixel memory as one block.
                EXPECT_EQ(image->pitch, width * stored);
                for (uint32_t y = 0; y < height; ++y)
                    for (uint32_t x = 0; x < width; ++x) {
                        Bytes want = picture[size_t(y) * width + x];
                        if (d.bits == 32)
                            want = {want[3], want[0], want[1], want[2]}; // B, G, R, A kept as A, B, G, R
                        Bytes got(pixelAt(*image, x, y), pixelAt(*image, x, y) + stored);
                        EXPECT_EQ(got, want) << label << " at " << x << "," << y;
                    }
                if (d.type == 1) {
                    // Map entry 5 was written as 15, 25, 35, so its red must be 35 and its blue
                    // 15.
                    ASSERT_EQ(image->colourCount, 6u);
                    EXPECT_EQ(image->palette[3 * 5 + 0], 35); // B, G, R in the file; R, G, B in memory
                    EXPECT_EQ(image->palette[3 * 5 + 2], 15);
                }
                if (d.type == 3) {
                    // A grey file carries no map; the decoder supplies a 256-entry ramp, so any
                    // channel of entry 200 is 200. The pattern's first byte is 1, so alpha 255 is
                    // expected here.
                    ASSERT_EQ(image->colourCount, 256u);
                    EXPECT_EQ(image->palette[3 * 200 + 1], 200);
                    EXPECT_EQ(readAt(*image, 0, 0).a, picture[0][0] ? 255 : 0);
                }
            }
}

TEST(TgaDecode, PixelOrderAndPackets)
{
    // 32-bit B, G, R, A = 1, 2, 3, 4 is kept as 4, 1, 2, 3 and written back as 1, 2, 3, 4.
    TgaFile file;
    file.bits = 32;
    file.data = {1, 2, 3, 4};
    ImagePtr image = decode(file.bytes());
    ASSERT_TRUE(image);
    EXPECT_EQ(Bytes(image->pixels, image->pixels + 4), (Bytes{4, 1, 2, 3}));
    Bytes encoded;
    ASSERT_TRUE(tga_EncodeBytes(image.get(), encoded));
    // Skipping 18 bytes lands on the pixels, since the encoder writes neither an id nor a map for
    // this format.
    EXPECT_EQ(Bytes(encoded.begin() + 18, encoded.end()), (Bytes{1, 2, 3, 4}));

    // A run packet 0x82 stores its pixel three times, over a row end; data
    // after the complete picture are ignored.
    TgaFile runs;
    runs.type = 10;
    runs.width = 2;
    runs.height = 2;
    // The run fills both pixels of row 0 and the first of row 1, and the raw packet fills the
    // last. The trailing 0xFF would be a run header without a full pixel, so success shows that
    // reading stops once four pixels are done.
    runs.data = {0x82, 9, 8, 7, 0x00, 1, 2, 3, 0xFF, 0xFF};
    image = decode(runs.bytes());
    ASSERT_TRUE(image);
    EXPECT_EQ(Bytes(image->pixels, image->pixels + 12), (Bytes{9, 8, 7, 9, 8, 7, 9, 8, 7, 1, 2, 3}));

    // A run longer than what is left of the picture stops at its end.
    runs.data = {0x00, 1, 2, 3, 0xFF, 4, 5, 6};
    image = decode(runs.bytes());
    ASSERT_TRUE(image);
    // The header 0xFF asks for 128 pixels where three are left. Byte 9 begins the fourth and last
    // pixel, so this shows the run reached the end.
    EXPECT_EQ(Bytes(image->pixels + 9, image->pixels + 12), (Bytes{4, 5, 6}));
}

TEST(TgaDecode, ColourMapEntriesStartAtTheFirstIndex)
{
    // Two entries starting at index 2 make a palette of 2 + 2 = 4 colours, with the first two left
    // black. File indices count from zero, so 2 and 3 name the two stored entries.
    TgaFile file = colourMapped({30, 20, 10, 60, 50, 40}, {2, 3});
    file.mapFirst = 2;
    ImagePtr image = decode(file.bytes());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->colourCount, 4u);
    EXPECT_EQ(Bytes(image->palette, image->palette + 12), (Bytes{0, 0, 0, 0, 0, 0, 10, 20, 30, 40, 50, 60}));
    ImagePixel p = readAt(*image, 1, 0);
    EXPECT_EQ(p.r, 40);
    EXPECT_EQ(p.b, 60);

    // A colour map on a true-colour picture is skipped.
    TgaFile direct;
    direct.mapType = 1;
    direct.mapLength = 1;
    direct.mapBits = 24;
    direct.map = {1, 2, 3};
    direct.data = {7, 8, 9};
    image = decode(direct.bytes());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->palette, nullptr);
    EXPECT_EQ(image->colourCount, 0u);
    // The value is 7, not 1, because the three map bytes were stepped over before reading pixels.
    EXPECT_EQ(image->pixels[0], 7);
}

// Apart from its defect, a case should be valid as far as the decoder's earlier checks go, or a
// different message would appear first. The texts are matched literally, so they must stay in step
// with what the decoder logs.
TEST(TgaDecode, BadDataGivesTheMessagesAndNoImage)
{
    // Starts from the valid default file. The generic parameter lets each case pass its own
    // lambda.
    auto with = [](auto change) {
        TgaFile f;
        change(f);
        return f.bytes();
    };
    // Meant for sizes below the current one; a larger size would append zero bytes instead of
    // cutting.
    auto truncated = [](Bytes b, size_t size) {
        b.resize(size);
        return b;
    };
    // This file has 18 header, 6 map and 2 index bytes, 26 in all. Cut to 23 it lacks a map byte,
    // cut to 24 it has the map but no pixels, and cut to 25 it has one of two indices; the three
    // cuts give three different messages.
    TgaFile mapped = colourMapped({1, 2, 3, 4, 5, 6}, {1, 0});
    struct Case {
        const char* message;
        Bytes bytes;
    };
    const Case cases[] = {
        {"Data to small to contain a TGA file", Bytes(18, 0)},
        {"Data to small to contain a TGA file", with([](TgaFile& f) {
             // The 23 bytes exceed the header size, but the id takes all of the excess, so the
             // size check has to count the id length as well.
             f.id = Bytes(5, 'x');
             f.data.clear();
         })},
        {"Illegal interleaved mode", with([](TgaFile& f) {
             // Adds 0x40, one of the two interleave bits, to the usual top-left descriptor.
             f.descriptor = 0x60;
             f.data = {1, 2, 3};
         })},
        {"Illegal compression method", with([](TgaFile& f) {
             // True-colour type 2 with 0x10 set, a bit beyond the run-length flag 8.
             f.type = 0x12;
             f.data = {1, 2, 3};
         })},
        {"Illegal number of bits per pixel for CLUT image", with([](TgaFile& f) {
             f.type = 1;
             f.bits = 16;
             f.data = {1, 2};
         })},
        {"Illegal number of bits per pixel for CLUT image", with([](TgaFile& f) {
             f.type = 3;
             f.bits = 24;
             f.data = {1, 2, 3};
         })},
        {"Illegal number of bits per pixel for RGB image", with([](TgaFile& f) {
             f.bits = 8;
             f.data = {1};
         })},
        {"16 bit RGB image has invalid number of alpha bits", with([](TgaFile& f) {
             f.bits = 16;
             // Two alpha bits, where the depth table above accepts none or one for 16-bit pixels.
             // The next two cases declare one alpha bit at 24 and at 32 bits.
             f.descriptor = 0x22;
             f.data = {1, 2};
         })},
        {"24 bit RGB image has invalid number of alpha bits", with([](TgaFile& f) {
             f.descriptor = 0x21;
             f.data = {1, 2, 3};
         })},
        {"32 bit RGBA image has invalid number of alpha bits", with([](TgaFile& f) {
             f.bits = 32;
             f.descriptor = 0x21;
             f.data = {1, 2, 3, 4};
         })},
        {"Invalid TGA type (Invalid TGA data?)", with([](TgaFile& f) {
             f.type = 0;
             f.data = {1};
         })},
        {"Invalid TGA type (Invalid TGA data?)", with([](TgaFile& f) {
             f.type = 4;
             f.data = {1};
         })},
        {"Invalid palette type", with([](TgaFile& f) {
             f.type = 1;
             f.bits = 8;
             f.mapType = 1;
             f.mapLength = 1;
             f.mapBits = 32;
             f.map = Bytes(4, 0);
             f.data = {0};
         })},
        {"Illegal image dimensions", with([](TgaFile& f) {
             // Pixel data are present, so the zero width is the sole reason to refuse.
             f.width = 0;
             f.data = {1, 2, 3};
         })},
        {"Illegal image dimensions", with([](TgaFile& f) {
             f.height = 0;
             f.data = {1, 2, 3};
         })},
        {"Data to small to contain palette", truncated(mapped.bytes(), 18 + 5)},
        {"Data to small to contain image", truncated(mapped.bytes(), 18 + 6)},
        {"TGA image is corupted (premature end of data)", truncated(mapped.bytes(), 18 + 7)},
        // A 24-bit 1 x 1 picture with one pixel byte.
        {"TGA image is corupted (premature end of data)", with([](TgaFile& f) { f.data = {1}; })},
        // Far more pixels than the data could hold: refused before any buffer is made.
        {"TGA image is corupted (premature end of data)", with([](TgaFile& f) {
             // The header promises 4096 * 4096 * 4 = 67,108,864 bytes against 64 supplied. The
             // side length is exactly the accepted limit, so it is the data check that answers.
             f.width = 4096;
             f.height = 4096;
             f.bits = 32;
             f.data = Bytes(64, 0);
         })},
        {"TGA image is corupted (premature end of data)", with([](TgaFile& f) {
             f.type = 10;
             f.width = 4096;
             f.height = 4096;
             // A packet covers at most 128 pixels, and 16,777,216 are needed.
             f.data = {0xFF, 1, 2, 3};
         })},
        // Larger on a side than any texture (no device: 4096), however well
        // its run packets cover it: refused unread.
        {"TGA image too large: 4097x4097", with([](TgaFile& f) {
             f.type = 10;
             f.width = 4097;
             f.height = 4097;
             // Covers the 16,785,409 pixels exactly: 131,136 packets of 128 and a last one, 0x80,
             // of a single pixel. With the data complete, only the side limit can refuse the
             // picture.
             for (size_t left = size_t(4097) * 4097; left; left -= std::min<size_t>(left, 128))
                 f.data.insert(f.data.end(), {uint8_t(0x80 | (std::min<size_t>(left, 128) - 1)), 1, 2, 3});
         })},
        {"TGA image too large: 65535x1", with([](TgaFile& f) {
             f.width = 0xFFFF;
             // Full pixel data again, so the message must come from the width and not from missing
             // bytes.
             f.data = Bytes(size_t(0xFFFF) * 3, 7);
         })},
        {"TGA image too large: 1x4097", with([](TgaFile& f) {
             f.height = 4097;
             f.data = Bytes(size_t(4097) * 3, 7);
         })},
        {"TGA image is corupted (premature end of data)", with([](TgaFile& f) {
             f.type = 10;
             f.width = 4;
             // A run of two pixels is followed by a raw packet of two that has 2 of its 6 bytes,
             // so the data end inside a packet.
             f.data = {0x81, 1, 2, 3, 0x01, 1, 2};
         })},
        {"TGA image has a colour index outside its palette", colourMapped(Bytes(6, 0), {2}).bytes()},
        {"TGA image has a colour index outside its palette", with([](TgaFile& f) {
             // One map entry allows index 0 only, and the run repeats index 1 three times. The
             // width is set to 3 because colourMapped took it from the two packet bytes. The case
             // before it does the same unpacked, with index 2 in a map of two.
             f = colourMapped(Bytes(3, 0), {0x82, 1});
             f.type = 9;
             f.width = 3;
         })},
    };
    for (const Case& c : cases) {
        // A fresh capture per case, so a message logged by an earlier case cannot satisfy this
        // one.
        LogCapture log;
        EXPECT_FALSE(decode(c.bytes)) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << c.message << (log.lines().empty() ? "" : "; got " + log.lines()[0]);
    }
    LogCapture log;
    // The size is not zero, so it is the null pointer itself that has to be noticed.
    EXPECT_EQ(tga_Decode(nullptr, nullptr, 100), nullptr);
    EXPECT_TRUE(log.contains("NULL pointer passed to function"));
}

TEST(TgaDecode, SmallestPicturesAndPaletteAlphaWarning)
{
    // 19 bytes: an 8-bit grey 1 x 1 picture decodes.
    TgaFile grey;
    grey.type = 3;
    grey.bits = 8;
    grey.data = {0};
    ImagePtr image = decode(grey.bytes());
    ASSERT_TRUE(image);
    EXPECT_EQ(readAt(*image, 0, 0).a, 0); // grey index 0 is transparent

    // A colour-mapped 1 x 1 picture holds exactly its map and one index.
    TgaFile mapped = colourMapped({3, 2, 1}, {0});
    EXPECT_TRUE(decode(mapped.bytes()));

    // Alpha bits on a colour-mapped picture are reported, and it still decodes.
    mapped.descriptor = 0x21;
    LogCapture log;
    EXPECT_TRUE(decode(mapped.bytes()));
    EXPECT_TRUE(log.contains("24 bit palette has invalid number of alpha bits"));

    // The longest side accepted without a device.
    TgaFile wide;
    wide.width = 4096;
    // All 12,288 pixel bytes are supplied, so the test depends on the side limit alone and pairs
    // with the refused 4097 cases.
    wide.data = Bytes(size_t(4096) * 3, 9);
    EXPECT_TRUE(decode(wide.bytes()));
}

// An image over test-owned buffers, for the encoder.
struct Source {
    // The image's pointers lead into the vectors below. Moving a Source keeps those heap buffers
    // and thus the pointers, but a copy would still point at the buffers of the object it was
    // copied from.
    Image image{};
    Bytes pixels;
    Bytes palette;
};

// Fills an image with a repeatable byte pattern that the seed shifts. The format must be one with
// a known pixel size, because pitch and buffer size are derived from it.
Source makeSource(uint32_t format, uint32_t width, uint32_t height, uint8_t seed)
{
    Source s;
    s.image.format = format;
    s.image.width = width;
    s.image.height = height;
    s.image.pitch = width * image_BytesPerPixel(format);
    s.pixels.resize(size_t(s.image.pitch) * height);
    for (size_t i = 0; i < s.pixels.size(); ++i)
        s.pixels[i] = uint8_t(seed + i * 29 + (i >> 3));
    // Pixels are 16-bit little-endian, so the odd bytes are the high ones and hold the top bit.
    if (format == IMAGE_FORMAT_XRGB1555)
        for (size_t i = 1; i < s.pixels.size(); i += 2)
            s.pixels[i] &= 0x7F; // the pixel writer keeps the top bit 0
    if (format == IMAGE_FORMAT_PAL8) {
        // Indices must stay inside the five-entry palette set below.
        for (auto& p : s.pixels)
            p %= 5;
        s.palette = {1, 2, 3, 11, 12, 13, 21, 22, 23, 31, 32, 33, 41, 42, 43};
        s.image.palette = s.palette.data();
        s.image.colourCount = 5;
    }
    s.image.pixels = s.pixels.data();
    return s;
}

TEST(TgaEncode, WritesTheTableLayouts)
{
    struct Case {
        uint32_t format;
        uint8_t type, bits, descriptor;
        Bytes pixel;   // one source pixel
        Bytes written; // its bytes in the file
    };
    // Descriptor 0x20 means top-left, 0x21 adds one alpha bit and 0x28 eight. For RGB565, 0x003F
    // has blue 31 and green 1; halving green gives 0 and the word 0x001F. In 0x0040 green is 2,
    // which becomes 1, the word 0x0020.
    const Case cases[] = {
        {IMAGE_FORMAT_PAL8, 1, 8, 0x20, {3}, {3}},
        {IMAGE_FORMAT_BGR24, 2, 24, 0x20, {1, 2, 3}, {1, 2, 3}},
        {IMAGE_FORMAT_RGB24, 2, 24, 0x20, {1, 2, 3}, {3, 2, 1}},
        {IMAGE_FORMAT_BGRX32, 2, 24, 0x20, {1, 2, 3, 4}, {1, 2, 3}},
        {IMAGE_FORMAT_XBGR32, 2, 24, 0x20, {1, 2, 3, 4}, {2, 3, 4}},
        {IMAGE_FORMAT_XRGB32, 2, 24, 0x20, {1, 2, 3, 4}, {4, 3, 2}},
        {IMAGE_FORMAT_RGB565, 2, 16, 0x21, {0xFF, 0xFF}, {0xFF, 0x7F}}, // 565 to 555
        {IMAGE_FORMAT_RGB565, 2, 16, 0x21, {0x3F, 0x00}, {0x1F, 0x00}}, // blue stays, green's low bit goes
        {IMAGE_FORMAT_RGB565, 2, 16, 0x21, {0x40, 0x00}, {0x20, 0x00}},
        {IMAGE_FORMAT_XRGB1555, 2, 16, 0x21, {0x34, 0x92}, {0x34, 0x92}},
        {IMAGE_FORMAT_ARGB1555, 2, 16, 0x21, {0x34, 0x92}, {0x34, 0x92}},
        {IMAGE_FORMAT_ABGR32, 2, 32, 0x28, {1, 2, 3, 4}, {2, 3, 4, 1}},
        {IMAGE_FORMAT_BGRA32, 2, 32, 0x28, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        Source s = makeSource(c.format, 2, 1, 0);
        // The case's pixel goes second, so its bytes are the last in the file and can be checked
        // from the end whatever precedes them. Its size must equal the format's pixel size.
        std::memcpy(s.pixels.data() + c.pixel.size(), c.pixel.data(), c.pixel.size()); // second pixel
        Bytes out;
        ASSERT_TRUE(tga_EncodeBytes(&s.image, out)) << c.format;
        // Five palette entries of three bytes.
        size_t mapBytes = c.format == IMAGE_FORMAT_PAL8 ? 15 : 0;
        ASSERT_EQ(out.size(), 18 + mapBytes + 2 * c.written.size()) << c.format;
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out[1], c.format == IMAGE_FORMAT_PAL8 ? 1 : 0);
        EXPECT_EQ(out[2], c.type);
        // Bytes 5 and 6 hold the map length, low byte first; the shift binds tighter than the
        // bitwise or.
        EXPECT_EQ(out[5] | out[6] << 8, c.format == IMAGE_FORMAT_PAL8 ? 5 : 0);
        EXPECT_EQ(out[12] | out[13] << 8, 2);
        EXPECT_EQ(out[14] | out[15] << 8, 1);
        EXPECT_EQ(out[16], c.bits) << c.format;
        EXPECT_EQ(out[17], c.descriptor) << c.format;
        EXPECT_EQ(Bytes(out.end() - long(c.written.size()), out.end()), c.written) << c.format;
        if (mapBytes) {
            // Memory holds R, G, B and the file B, G, R, so entry 1, 2, 3 is written as 3, 2, 1.
            EXPECT_EQ(Bytes(out.begin() + 18, out.begin() + 24), (Bytes{3, 2, 1, 13, 12, 11}));
        }
    }
}

TEST(TgaEncode, RefusesWhatItCannotWrite)
{
    LogCapture log;
    Bytes out;
    Source s4444 = makeSource(IMAGE_FORMAT_ARGB4444, 1, 1, 0);
    EXPECT_FALSE(tga_EncodeBytes(&s4444.image, out));
    // Built under a format with a known pixel size, then relabelled, so that the buffers are valid
    // and only the format number is at issue.
    Source reserved = makeSource(IMAGE_FORMAT_BGRX32, 1, 1, 0);
    reserved.image.format = IMAGE_FORMAT_RESERVED;
    EXPECT_FALSE(tga_EncodeBytes(&reserved.image, out));
    reserved.image.format = 0;
    EXPECT_FALSE(tga_EncodeBytes(&reserved.image, out));
    // One message for each of the three refused formats above.
    EXPECT_EQ(log.count("Image mode is not supported"), 3);
    Source pal = makeSource(IMAGE_FORMAT_PAL8, 1, 1, 0);
    pal.image.palette = nullptr;
    EXPECT_FALSE(tga_EncodeBytes(&pal.image, out));
    EXPECT_TRUE(log.contains("Image has no palette"));
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    // A failed encode returns 0 and leaves the pointer null, so there is no buffer to release.
    EXPECT_EQ(tga_Encode(nullptr, &s4444.image, &buffer, &size), 0u);
    EXPECT_EQ(buffer, nullptr);
}

TEST(TgaEncode, SavedPicturesLoadBackToTheSamePixels)
{
    struct Case {
        uint32_t format;
        uint32_t loadedFormat;
    };
    // The loaded format follows from the file layout, not from the source: 24-bit files load as
    // BGR24, 32-bit ones as ABGR32 and 16-bit ones with an alpha bit as ARGB1555.
    const Case cases[] = {
        {IMAGE_FORMAT_PAL8, IMAGE_FORMAT_PAL8},         {IMAGE_FORMAT_BGR24, IMAGE_FORMAT_BGR24},
        {IMAGE_FORMAT_RGB565, IMAGE_FORMAT_ARGB1555},   {IMAGE_FORMAT_XRGB1555, IMAGE_FORMAT_ARGB1555},
        {IMAGE_FORMAT_ARGB1555, IMAGE_FORMAT_ARGB1555}, {IMAGE_FORMAT_RGB24, IMAGE_FORMAT_BGR24},
        {IMAGE_FORMAT_ABGR32, IMAGE_FORMAT_ABGR32},     {IMAGE_FORMAT_BGRX32, IMAGE_FORMAT_BGR24},
        {IMAGE_FORMAT_BGRA32, IMAGE_FORMAT_ABGR32},     {IMAGE_FORMAT_XBGR32, IMAGE_FORMAT_BGR24},
        {IMAGE_FORMAT_XRGB32, IMAGE_FORMAT_BGR24},
    };
    TempDir dir;
    UGP007_FileHandler files;
    for (const Case& c : cases) {
        Source s = makeSource(c.format, 7, 4, uint8_t(c.format));
        if (c.format == IMAGE_FORMAT_RGB24)
            std::memcpy(s.pixels.data(), "\xFF\x00\xFF", 3); // the colour key survives
        // The format number makes each name unique. The handler's default mode refuses to
        // overwrite, so a shared name would fail on the second save.
        std::string path = (dir / ("f" + std::to_string(c.format) + ".tga")).string();
        ASSERT_EQ(tga_Save(&files, path.c_str(), &s.image, nullptr), 1u);
        ImagePtr loaded(tga_Load(&files, path.c_str(), nullptr));
        ASSERT_TRUE(loaded) << c.format;
        EXPECT_EQ(loaded->format, c.loadedFormat);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 7; ++x) {
                ImagePixel want = readAt(s.image, x, y);
                // The mask clears the lowest of the six green bits, for which 555 has no room.
                if (c.format == IMAGE_FORMAT_RGB565)
                    want.g &= 0xF8; // written as 555
                if (c.format == IMAGE_FORMAT_RGB565 || c.format == IMAGE_FORMAT_XRGB1555)
                    want.a = 0; // the alpha bit is declared and written 0
                ImagePixel got = readAt(*loaded, x, y);
                EXPECT_TRUE(got.a == want.a && got.r == want.r && got.g == want.g && got.b == want.b)
                    << "format " << c.format << " at " << x << "," << y;
            }
    }

    // The memory-manager form gives the same bytes.
    Source s = makeSource(IMAGE_FORMAT_PAL8, 3, 2, 1);
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(tga_Encode(nullptr, &s.image, &buffer, &size), 1u);
    Bytes expected;
    ASSERT_TRUE(tga_EncodeBytes(&s.image, expected));
    // 18 header bytes, 15 palette bytes and 3 * 2 indices, 39 in all.
    EXPECT_EQ(size, 18u + 3 * 5 + 6);
    EXPECT_EQ(Bytes(buffer, buffer + size), expected);
    mem_Free(buffer);
}

// A handler serving one member from memory, as a package would.
class OneMemberHandler : public UGP007_FileHandler {
public:
    std::string memberName;
    Bytes member;
    // Counts every call, including those passed on to the base class, so a test can tell whether
    // the handler was asked at all.
    int loads = 0;
    int frees = 0;

    void* LoadFile(const char* name, uint32_t* size) override
    {
        ++loads;
        if (memberName != name)
            return UGP007_FileHandler::LoadFile(name, size);
        // The buffer comes from the memory manager under this handler's owner, because it is later
        // handed to the base class's FreeBuffer. It belongs to the caller until then.
        void* buffer = mem_Alloc(MemoryOwner(), uint32_t(member.size()), 1);
        std::memcpy(buffer, member.data(), member.size());
        *size = uint32_t(member.size());
        return buffer;
    }
    uint32_t FreeBuffer(void* buffer) override
    {
        ++frees;
        return UGP007_FileHandler::FreeBuffer(buffer);
    }
};

TEST(TgaFiles, LooseFileWinsOverTheHandlersMember)
{
    TempDir dir;
    std::string path = (dir / "Logo.tga").string();
    TgaFile member;
    member.data = {1, 1, 1};
    TgaFile loose;
    loose.data = {2, 2, 2};
    OneMemberHandler handler;
    handler.memberName = path;
    handler.member = member.bytes();

    // Nothing is on disk yet, so this load must come from the member, with one load and one
    // matching release.
    ImagePtr image(tga_Load(&handler, path.c_str(), nullptr));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels[0], 1);
    EXPECT_EQ(handler.loads, 1);
    EXPECT_EQ(handler.frees, 1);

    dir.write("Logo.tga", loose.bytes());
    image.reset(tga_Load(&handler, path.c_str(), nullptr));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels[0], 2);
    // The count is still 1: once the loose file exists, the handler is not asked to load.
    EXPECT_EQ(handler.loads, 1);

    // A bad member is decoded, reported and its buffer still released.
    handler.member = Bytes(10, 0);
    // No loose file has this name, so the load goes to the handler again.
    handler.memberName = (dir / "Bad.tga").string();
    LogCapture log;
    EXPECT_EQ(tga_Load(&handler, handler.memberName.c_str(), nullptr), nullptr);
    EXPECT_TRUE(log.contains("Data to small to contain a TGA file"));
    EXPECT_TRUE(log.contains("Called by module ->"));
    // One release from the first load and one from this failed decode; the loose file needed none
    // from the handler.
    EXPECT_EQ(handler.frees, 2);
}

TEST(TgaFiles, FailuresAreReported)
{
    TempDir dir;
    UGP007_FileHandler files;
    LogCapture log;
    EXPECT_EQ(tga_Load(&files, (dir / "none.tga").c_str(), nullptr), nullptr);
    EXPECT_TRUE(log.contains("Called by module ->"));
    // Both failures log the same line, so the log is emptied to make the second one prove itself.
    log.clear();
    EXPECT_EQ(tga_Load(nullptr, (dir / "none.tga").c_str(), nullptr), nullptr);
    EXPECT_TRUE(log.contains("Called by module ->")); // no package open at all
    EXPECT_EQ(tga_Load(&files, nullptr, nullptr), nullptr);
    EXPECT_TRUE(log.contains("NULL pointer passed to function"));

    // The handler's save rules hold: no overwriting unless its mode allows it.
    Source s = makeSource(IMAGE_FORMAT_BGR24, 2, 2, 0);
    std::string path = (dir / "shot.tga").string();
    ASSERT_EQ(tga_Save(&files, path.c_str(), &s.image, nullptr), 1u);
    log.clear();
    EXPECT_EQ(tga_Save(&files, path.c_str(), &s.image, nullptr), 0u);
    EXPECT_TRUE(log.contains("Called by module ->"));
    // The same save to the same path now succeeds; the mode alone makes the difference.
    files.SetDefaultMode(SAVE_MODE_OVERWRITE);
    EXPECT_EQ(tga_Save(&files, path.c_str(), &s.image, nullptr), 1u);
    Source s4444 = makeSource(IMAGE_FORMAT_ARGB4444, 1, 1, 0);
    // The path already holds a picture and overwriting is allowed, so this refusal and the next
    // must leave that file alone. The load below confirms it by finding the earlier pixels.
    EXPECT_EQ(tga_Save(&files, path.c_str(), &s4444.image, nullptr), 0u);
    EXPECT_EQ(tga_Save(nullptr, path.c_str(), &s.image, nullptr), 0u);
    ImagePtr back(tga_Load(&files, path.c_str(), nullptr));
    ASSERT_TRUE(back);
    EXPECT_EQ(Bytes(back->pixels, back->pixels + 12), s.pixels);
}

// ---- Against ImageMagick ----

class TgaImageMagick : public ::testing::Test {
protected:
    // Skipping in SetUp keeps the test body from running, so no test here has to check for the
    // program itself.
    void SetUp() override
    {
        if (!programAvailable("convert"))
            GTEST_SKIP() << "ImageMagick's convert is not installed";
    }

    // RGBA bytes of a picture as ImageMagick reads it, its orientation applied.
    Bytes magickRgba(const std::string& path)
    {
        std::string out = (m_dir / "magick.rgba").string();
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns Bytes.
        EXPECT_EQ(runProgram({"convert", path, "-auto-orient", "-depth", "8", "rgba:" + out}), 0) << path;
        return m_dir.read("magick.rgba");
    }

    TempDir m_dir;
};

// A 7 x 5 picture without magenta (our 24-bit key), with runs for RLE.
Bytes testPicture(bool alpha, bool grey)
{
    Bytes rgba;
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 7; ++x) {
            // k changes every two columns, which makes the runs, and reaches 3 + 12 = 15 at most.
            // Red then stays at or below 215, green at or above 65 and blue at or below 156, so no
            // channel wraps and magenta cannot occur. Alpha falls from 255 to 255 - 17 * 15 = 0.
            uint32_t k = (x / 2) + 3 * y;
            uint8_t r = uint8_t(20 + 13 * k), g = uint8_t(200 - 9 * k), b = uint8_t(40 + 29 * (k % 5));
            if (grey)
                g = b = r;
            rgba.insert(rgba.end(), {r, g, b, uint8_t(alpha ? 255 - 17 * k : 255)});
        }
    return rgba;
}

TEST_F(TgaImageMagick, FilesItWritesLoadToTheSamePixels)
{
    struct Kind {
        const char* type;
        bool alpha, grey;
        uint32_t format;
    };
    const Kind kinds[] = {
        {"TrueColor", false, false, IMAGE_FORMAT_BGR24},
        {"TrueColorAlpha", true, false, IMAGE_FORMAT_ABGR32},
        {"Palette", false, false, IMAGE_FORMAT_PAL8},
        {"Grayscale", false, true, IMAGE_FORMAT_PAL8},
    };
    for (const Kind& k : kinds)
        for (const char* compress : {"None", "RLE"})
            for (const char* orient : {"TopLeft", "TopRight", "BottomLeft", "BottomRight"}) {
                std::string label = std::string(k.type) + " " + compress + " " + orient;
                Bytes source = testPicture(k.alpha, k.grey);
                m_dir.write("source.rgba", source);
                std::string tga = (m_dir / "made.tga").string();
                std::vector<std::string> args = {"convert", "-size", "7x5",
                                                 "-depth",  "8",     "rgba:" + (m_dir / "source.rgba").string()};
                // The source bytes carry an alpha channel, here 255 throughout. It is turned off
                // so that the file is written without one.
                if (!k.alpha)
                    args.insert(args.end(), {"-alpha", "off"});
                if (k.grey)
                    args.insert(args.end(), {"-colorspace", "Gray"});
                args.insert(args.end(), {"-type", k.type, "-compress", compress, "-orient", orient, tga});
                ASSERT_EQ(runProgram(args), 0) << label;
                // The reference is ImageMagick's reading of its own file, not the source. The
                // -orient option marks an orientation without moving pixels, so the other three
                // origins show a flipped picture; only top-left can be checked against the source
                // directly.
                Bytes expected = magickRgba(tga);
                if (std::string(orient) == "TopLeft" && !k.grey) {
                    EXPECT_EQ(expected, source) << label; // ImageMagick agrees with itself
                }
                Bytes file = m_dir.read("made.tga");
                ASSERT_GT(file.size(), 18u);
                // Built from the name: TopRight gives 0x20 | 0x10 = 0x30 and BottomLeft gives 0.
                // This makes sure the file really has the origin the case is meant to exercise.
                uint8_t originBits = uint8_t((std::string(orient).find("Top") == 0 ? 0x20 : 0) |
                                             (std::string(orient).find("Right") != std::string::npos ? 0x10 : 0));
                EXPECT_EQ(file[17] & 0x30, originBits) << label;
                ImagePtr image = decode(file);
                ASSERT_TRUE(image) << label;
                EXPECT_EQ(image->format, k.format) << label;
                // Bit 8 of the type byte marks run-length data, so this confirms that both packed
                // and plain files were decoded.
                EXPECT_EQ((file[2] & 8) != 0, std::string(compress) == "RLE") << label;
                ASSERT_EQ(expected.size(), size_t(7 * 5 * 4)) << label;
                for (uint32_t y = 0; y < 5; ++y)
                    for (uint32_t x = 0; x < 7; ++x) {
                        const uint8_t* want = &expected[(y * 7 + x) * 4];
                        ImagePixel got = readAt(*image, x, y);
                        // Palette index 0 reads as transparent by our rule: compare colour only there.
                        bool colourOnly = k.format == IMAGE_FORMAT_PAL8;
                        EXPECT_TRUE(got.r == want[0] && got.g == want[1] && got.b == want[2] &&
                                    (colourOnly || got.a == want[3]))
                            << label << " at " << x << "," << y;
                    }
            }
}

TEST_F(TgaImageMagick, ReadsOurTwentyFourAndThirtyTwoBitFiles)
{
    Bytes source = testPicture(true, false);
    UGP007_FileHandler files;
    // One path is reused for all the formats, so overwriting has to be allowed.
    files.SetDefaultMode(SAVE_MODE_OVERWRITE);
    for (uint32_t format :
         {IMAGE_FORMAT_BGR24, IMAGE_FORMAT_RGB24, IMAGE_FORMAT_XRGB32, IMAGE_FORMAT_ABGR32, IMAGE_FORMAT_BGRA32}) {
        Bytes pixels(size_t(7) * 5 * image_BytesPerPixel(format));
        // The fields are filled by position: format, width, pitch, height, pixels, palette, colour
        // count. The pitch stands before the height, which is easy to swap by mistake.
        Image image{format, 7, 7 * image_BytesPerPixel(format), 5, pixels.data(), nullptr, 0};
        for (uint32_t i = 0; i < 35; ++i) {
            const uint8_t* p = &source[i * 4];
            // Alpha goes first, then red, green and blue, while the source keeps alpha last.
            image_WritePixel(pixels.data() + i * image_BytesPerPixel(format), format, p[3], p[0], p[1], p[2]);
        }
        std::string path = (m_dir / "ours.tga").string();
        ASSERT_EQ(tga_Save(&files, path.c_str(), &image, nullptr), 1u);
        Bytes read = magickRgba(path);
        ASSERT_EQ(read.size(), source.size()) << format;
        bool alpha = image_AlphaMask(format) != 0;
        // Every fourth byte is alpha. Formats without an alpha mask are read back as opaque, so
        // 255 is expected there in place of the source value.
        for (size_t i = 0; i < source.size(); ++i)
            EXPECT_EQ(read[i], (i % 4 == 3 && !alpha) ? 255 : source[i]) << "format " << format << " byte " << i;
    }
}

TEST(TgaFiles, WithoutAHandlerPicturesComeFromTheDataPackage)
{
    TempDir dir;
    UGP007_PakFileHandler pak;
    ASSERT_EQ(pak.Init((dir / "Main.dta").c_str(), 1, 0, 4096), FILE_OK);
    Source s = makeSource(IMAGE_FORMAT_BGR24, 3, 2, 7);
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(tga_Encode(nullptr, &s.image, &bytes, &size), 1u);
    // Stored in upper case and loaded below in mixed case, so the package lookup must ignore case.
    ASSERT_EQ(pak.SaveFile("DATA\\PIC.TGA", bytes, size, 0), FILE_OK);
    mem_Free(bytes);

    main_PakHandler = &pak;
    Image* loaded = tga_Load(nullptr, "Data\\pic.tga", nullptr);
    // Cleared before any check can leave the test, because pak is a local object and the global
    // pointer would outlive it.
    main_PakHandler = nullptr;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->width, 3u);
    EXPECT_EQ(loaded->height, 2u);
    EXPECT_EQ(loaded->format, s.image.format);
    // Rows are compared separately, each side stepping by its own pitch, over 3 pixels of 3 bytes.
    for (uint32_t y = 0; y < 2; ++y)
        EXPECT_EQ(std::memcmp(loaded->pixels + y * loaded->pitch, s.image.pixels + y * s.image.pitch, 3 * 3), 0) << y;
    image_Free(loaded);
}

} // namespace
