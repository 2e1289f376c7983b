/*
 * Checks the ILBM picture decoder on files built in memory, where the decoded pixels and palette
 * must equal the ones the file was made from. Picture holds the plain indices and turns them into
 * header, palette and plane data, form() wraps those chunks into a file, and Decoded runs the
 * decoder and frees its buffers. Broken files come from changing one thing in a good picture, and
 * each must give its own message. The last tests load through the file handler and, where netpbm
 * is installed, decode files from an encoder that shares no code with the helpers here.
 */
#include "renderer/ilbm.h"

#include "foundation/byte_io.h"
#include "foundation/file_handler.h"
#include "support/log_capture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The id needs four characters, because putChunk writes exactly four. Shorter tags are filled with
// spaces, as in "DPI ".
struct Chunk {
    std::string id;
    Bytes data;
};

void putChunk(ByteWriter& w, const Chunk& c)
{
    w.bytes(c.id.data(), 4);
    // The size leaves out the pad byte: a 15-byte palette is stored with size 15 but takes 8 + 16
    // bytes.
    w.u32be(uint32_t(c.data.size()));
    w.bytes(c.data.data(), c.data.size());
    if (c.data.size() & 1)
        w.u8(0); // pad to even
}

Bytes form(const std::vector<Chunk>& chunks, const char* type = "ILBM")
{
    // The content is built first because its size goes in front of it. That size counts the
    // four-byte type, the chunk headers and the pads, but not "FORM" and the size field. The
    // default Picture gives 4 + 28 + 20 + 16 = 68, in a file of 76 bytes.
    ByteWriter body;
    body.bytes(type, 4);
    for (const Chunk& c : chunks)
        putChunk(body, c);
    ByteWriter w;
    w.bytes("FORM", 4);
    w.u32be(uint32_t(body.size()));
    w.bytes(body.data(), body.size());
    return w.take();
}

// ByteRun1 of one plane row: runs of three or more, literals between.
void packRow(const uint8_t* row, size_t size, Bytes& out)
{
    size_t i = 0;
    while (i < size) {
        size_t run = 1;
        while (i + run < size && run < 128 && row[i + run] == row[i])
            ++run;
        if (run >= 3) {
            // A control byte above 128 means 257 minus itself repeats, so a run of 3 is written as
            // 254 and the longest, 128, as 129. Control 128 is never produced here; the packet
            // test below writes it by hand.
            out.push_back(uint8_t(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        // Literals end where three equal bytes begin, so 7 7 5 5 5 becomes 1 7 7 254 5. At least
        // one byte is always taken, because a run of three at i was handled above. That keeps
        // literal - 1 from wrapping and the outer loop moving.
        size_t literal = 0;
        while (i + literal < size && literal < 128 &&
               !(i + literal + 2 < size && row[i + literal] == row[i + literal + 1] &&
                 row[i + literal] == row[i + literal + 2]))
            ++literal;
        out.push_back(uint8_t(literal - 1));
        out.insert(out.end(), row + i, row + i + literal);
        i += literal;
    }
}

// A picture as plain data: one index byte per pixel, row by row, and three palette bytes per
// colour. body() reads width x height indices, so a test that enlarges the picture must enlarge
// the indices too, unless it takes only the header from it.
struct Picture {
    uint16_t width = 4;
    uint16_t height = 2;
    uint8_t planes = 2;
    uint8_t masking = 0;
    uint8_t compression = 0;
    Bytes cmap = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    Bytes indices = Bytes(8, 1);

    // Twenty bytes, big-endian. The values go out unchecked, so that tests can write headers the
    // decoder must refuse.
    Bytes bmhd() const
    {
        ByteWriter w;
        w.u16be(width);
        w.u16be(height);
        w.u32be(0); // position
        w.u8(planes);
        w.u8(masking);
        w.u8(compression);
        w.u8(0);
        w.u16be(0); // transparent colour
        w.u8(10);   // aspect
        w.u8(11);
        w.u16be(width);
        w.u16be(height);
        return w.take();
    }
    Bytes body() const
    {
        // Plane rows are padded to whole 16-bit words: width 1 takes 2 bytes, 20 takes 4 and 33
        // takes 6.
        size_t rowBytes = ((width + 15) & ~15) / 8;
        // Only masking 1 stores an extra plane row after the colour planes of each row.
        uint32_t rows = planes + (masking == 1 ? 1 : 0);
        Bytes out;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t p = 0; p < rows; ++p) {
                Bytes row(rowBytes, 0);
                for (uint32_t x = 0; x < width; ++x) {
                    // Plane p holds bit p of every index, with the leftmost pixel in the top bit.
                    // Index 5 at x = 9 sets 0x40 in byte 1 of planes 0 and 2.
                    bool bit = p < planes ? (indices[y * width + x] >> p) & 1 : true; // mask plane all set
                    if (bit)
                        row[x / 8] |= uint8_t(0x80 >> (x % 8));
                }
                // Each plane row is packed by itself, so no packet runs over a row's end.
                if (compression)
                    packRow(row.data(), row.size(), out);
                else
                    out.insert(out.end(), row.begin(), row.end());
            }
        return out;
    }
    // The usual chunk order. Tests that need missing, extra or mismatched chunks call form()
    // themselves.
    Bytes file() const { return form({{"BMHD", bmhd()}, {"CMAP", cmap}, {"BODY", body()}}); }
};

// Owns the decoded buffers until the end of the scope. pixels() may be called only after a
// successful decode, since a failed one leaves the pixel pointer null.
struct Decoded {
    Image image{};
    uint32_t result = 0;
    explicit Decoded(const Bytes& bytes) { result = ilbm_Decode(&image, bytes.data(), bytes.size()); }
    ~Decoded() { image_ReleaseBuffers(&image); }
    Bytes pixels() const { return Bytes(image.pixels, image.pixels + size_t(image.pitch) * image.height); }
};

TEST(IlbmDecode, EveryPlaneCountRawAndByteRun1)
{
    // The widths 1, 20 and 33 all end inside a padded word, so the pitch check below proves that
    // the padding is not passed on.
    for (uint8_t planes = 1; planes <= 8; ++planes)
        for (uint16_t width : {1, 20, 33})
            for (uint8_t compression : {0, 1}) {
                Picture pic;
                pic.width = width;
                pic.height = 3;
                pic.planes = planes;
                pic.compression = compression;
                uint32_t colours = 1u << planes;
                pic.cmap.clear();
                for (uint32_t i = 0; i < colours; ++i)
                    pic.cmap.insert(pic.cmap.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
                pic.indices.clear();
                // With 8 colours this begins 0 1 0 6 5 6: the index changes at nearly every pixel,
                // while the higher planes still get equal bytes to pack.
                for (uint32_t i = 0; i < uint32_t(width) * 3; ++i)
                    pic.indices.push_back(uint8_t(((i / 3) * 37 + i % 2) % colours)); // runs and changes
                std::string label = std::to_string(planes) + " planes, width " + std::to_string(width) +
                                    (compression ? ", ByteRun1" : ", raw");
                Decoded d(pic.file());
                ASSERT_EQ(d.result, 1u) << label;
                EXPECT_EQ(d.image.format, IMAGE_FORMAT_PAL8);
                EXPECT_EQ(d.image.width, width);
                EXPECT_EQ(d.image.pitch, width);
                EXPECT_EQ(d.image.height, 3u);
                EXPECT_EQ(d.image.colourCount, colours);
                EXPECT_EQ(d.pixels(), pic.indices) << label;
                EXPECT_EQ(Bytes(d.image.palette, d.image.palette + 3 * colours), pic.cmap) << label;
            }
}

TEST(IlbmDecode, ChunksAreWalkedBySizeWithPadding)
{
    Picture pic;
    pic.width = 5;
    pic.planes = 3;
    pic.masking = 1; // a mask plane follows each row's planes
    pic.compression = 1;
    pic.cmap = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}; // 5 colours: odd size, padded
    pic.indices = {0, 1, 2, 3, 4, 4, 3, 2, 1, 0};
    // An annotation that holds what a tag search would take for the body.
    Bytes fake = {'B', 'O', 'D', 'Y', 0, 0, 0, 2, 0xFF, 0xFF, 'x'};
    // The annotation is 11 bytes long, so a pad byte follows it. A reader that skipped only the
    // stated size would look for the header one byte too early. CAMG and "DPI " must be passed
    // over as well.
    Bytes bytes = form({{"ANNO", fake},
                        {"BMHD", pic.bmhd()},
                        {"CAMG", {0, 0, 0x80, 0x04}},
                        {"CMAP", pic.cmap},
                        {"BODY", pic.body()},
                        {"DPI ", {1, 2, 3}}});
    Decoded d(bytes);
    ASSERT_EQ(d.result, 1u);
    EXPECT_EQ(d.pixels(), pic.indices);
    // The count comes from the palette's size, 15 / 3, not from the 8 colours that three planes
    // could number.
    EXPECT_EQ(d.image.colourCount, 5u);

    // Masking 2 (a transparent colour) has no mask plane.
    pic.masking = 2;
    // The body is built again without mask rows. A decoder that still skipped one would be out of
    // step from the second row on.
    Decoded two(pic.file());
    ASSERT_EQ(two.result, 1u);
    EXPECT_EQ(two.pixels(), pic.indices);
}

TEST(IlbmDecode, ByteRun1PacketsStopAtTheRowEnd)
{
    IlbmHeader h{16, 2, 1, 0, 1};
    // Row 0: a run of 129 (control 128) cut to the 2-byte row; row 1: a literal
    // of three bytes cut to two.
    const Bytes body = {128, 0xF0, 2, 0x0F, 0xFF, 0x12};
    // Filled with 9, which one plane cannot produce, so a pixel left unwritten shows up.
    Bytes pixels(32, 9);
    // Row 0 becomes F0 F0 and row 1 becomes 0F FF. The extra 0x12 is read but dropped.
    ASSERT_EQ(ilbm_UnpackByteRun1(body.data(), body.size(), h, pixels.data()), 1u);
    for (uint32_t x = 0; x < 16; ++x) {
        EXPECT_EQ(pixels[x], (x % 8) < 4 ? 1 : 0) << x;
        EXPECT_EQ(pixels[16 + x], x < 4 ? 0 : 1) << x;
    }
    // The first two bytes fill row 0, and the third is a control byte with no data behind it.
    EXPECT_EQ(ilbm_UnpackByteRun1(body.data(), 3, h, pixels.data()), 0u); // body ends in row 1
    EXPECT_EQ(ilbm_UnpackRaw(body.data(), 3, h, pixels.data()), 0u);      // needs 4 bytes
}

TEST(IlbmDecode, BadFilesGiveTheMessages)
{
    Picture good;
    // Builds a file from a copy of the good picture after one change, so that the cases don't
    // affect each other.
    auto with = [&](auto change) {
        Picture p = good;
        change(p);
        return p.file();
    };
    Bytes truncatedBody = good.file();
    // Cuts into the body's 8 bytes while the chunk still claims all of them.
    truncatedBody.resize(truncatedBody.size() - 3);
    Picture tall = good;
    tall.height = 3; // the body holds two rows
    // Three rows of two planes need 12 bytes and the body has 8. Here the chunk size is true and
    // the header asks for too much.
    Bytes tallFile = form({{"BMHD", tall.bmhd()}, {"CMAP", good.cmap}, {"BODY", good.body()}});
    Picture tallPacked = tall, goodPacked = good;
    // The packed path finds the shortage while unpacking rather than from the size, so it gets a
    // file of its own.
    tallPacked.compression = goodPacked.compression = 1;
    Bytes tallPackedFile = form({{"BMHD", tallPacked.bmhd()}, {"CMAP", good.cmap}, {"BODY", goodPacked.body()}});
    // Five bytes make one whole colour, so only index 0 is valid, and the picture's pixels are all
    // 1.
    Bytes shortCmap = form({{"BMHD", good.bmhd()}, {"CMAP", {1, 2, 3, 4, 5}}, {"BODY", good.body()}});
    struct Case {
        const char* message;
        Bytes bytes;
    };
    const Case cases[] = {
        {"iff.cpp: no ILBM image file! (0)", Bytes{'F', 'O', 'R', 'M'}},
        {"iff.cpp: no ILBM image file! (0)", form({{"BMHD", good.bmhd()}}, "PBM ")},
        {"iff.cpp: no ILBM image file! (0)",
         [&] {
             Bytes b = good.file();
             b[0] = 'X';
             return b;
         }()},
        {"iff.cpp: no ILBM image file! (0)", form({{"CMAP", good.cmap}, {"BODY", good.body()}})},
        {"iff.cpp: no ILBM image file! (0)", form({{"BMHD", Bytes(19, 0)}, {"CMAP", good.cmap}})},
        {"iff.cpp: no ILBM image file! (0)",
         [&] {
             Bytes b = good.file();
             // Keeps the 12 bytes up to the type, the 8-byte chunk header and half of the 20-byte
             // BMHD.
             b.resize(12 + 8 + 10);
             return b;
         }()},
        {"Illegal image dimensions", with([](Picture& p) { p.width = 0; })},
        {"Illegal image dimensions", with([](Picture& p) { p.height = 0; })},
        {"iff.cpp: image too large", with([](Picture& p) {
             // The indices grow with the size because body() reads one for every pixel.
             p.width = 5001;
             p.indices.assign(5001 * 2, 0);
         })},
        {"iff.cpp: image too large", with([](Picture& p) {
             p.height = 5001;
             p.indices.assign(4 * 5001, 0);
         })},
        {"iff.cpp: too many colours!", with([](Picture& p) { p.planes = 9; })},
        {"iff.cpp: no palette!", form({{"BMHD", good.bmhd()}, {"BODY", good.body()}})},
        {"iff.cpp: no image data!", form({{"BMHD", good.bmhd()}, {"CMAP", good.cmap}})},
        {"iff.cpp: image data too short!", truncatedBody},
        {"iff.cpp: image data too short!", tallFile},
        {"iff.cpp: image data too short!", tallPackedFile},
        {"iff.cpp: colour index outside the palette!", with([](Picture& p) {
             // Nine palette bytes are three colours, so index 3 is the first one outside.
             p.indices[5] = 3;
             p.cmap.resize(9);
         })},
        {"iff.cpp: colour index outside the palette!", shortCmap},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so an earlier case's message can't satisfy this one.
        LogCapture log;
        Image image{};
        // The pointer is no heap block, so the decoder must overwrite it and not release it.
        image.pixels = reinterpret_cast<uint8_t*>(&image); // cleared by the decoder
        EXPECT_EQ(ilbm_Decode(&image, c.bytes.data(), c.bytes.size()), 0u) << c.message;
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.palette, nullptr);
        EXPECT_TRUE(log.contains(c.message)) << c.message << (log.lines().empty() ? "" : "; got " + log.lines()[0]);
    }
    LogCapture log;
    Image image{};
    EXPECT_EQ(ilbm_Decode(&image, nullptr, 10), 0u);
    EXPECT_EQ(ilbm_Decode(nullptr, truncatedBody.data(), truncatedBody.size()), 0u);
    // One message for the null data and one for the null image.
    EXPECT_EQ(log.count("NULL pointer passed to function"), 2);
    Bytes file = good.file();
    EXPECT_EQ(ilbm_Decode(&image, file.data(), 0), 0u);
}

TEST(IlbmLoad, ThroughTheFileHandler)
{
    TempDir dir;
    UGP007_FileHandler files;
    Picture pic;
    dir.write("Pic.lbm", pic.file());
    dir.write("Bad.lbm", Bytes{1, 2, 3});
    Image image{};
    ASSERT_EQ(ilbm_Load(&files, &image, (dir / "Pic.lbm").c_str()), 1u);
    // Four by two pixels with the pitch equal to the width, so eight bytes in a row.
    EXPECT_EQ(Bytes(image.pixels, image.pixels + 8), pic.indices);
    image_ReleaseBuffers(&image);

    LogCapture log;
    // A file that can't be read and one that can't be decoded give different messages, and the
    // first also names the path.
    EXPECT_EQ(ilbm_Load(&files, &image, (dir / "None.lbm").c_str()), 0u);
    EXPECT_TRUE(log.contains("Can't load iff file : "));
    EXPECT_TRUE(log.contains("None.lbm"));
    EXPECT_EQ(ilbm_Load(&files, &image, (dir / "Bad.lbm").c_str()), 0u);
    EXPECT_TRUE(log.contains("Can't convert iff->image : "));
    EXPECT_EQ(ilbm_Load(nullptr, &image, "x"), 0u);
    EXPECT_TRUE(log.contains("Fileobj pointer is null"));
}

TEST(IlbmNetpbm, PictureFromPpmtoilbmLoadsToItsSourcePixels)
{
    if (!programAvailable("ppmtoilbm"))
        GTEST_SKIP() << "netpbm's ppmtoilbm is not installed";
    TempDir dir;
    struct Case {
        uint32_t colours;
        bool compress;
    };
    for (Case c : {Case{2, true}, Case{5, true}, Case{5, false}, Case{100, true}, Case{200, false}, Case{200, true}}) {
        // Width 37 fills no whole number of words, so the tool's own row padding is tested too.
        const uint32_t width = 37, height = 9;
        // A binary PPM with exactly the asked number of colours, in runs.
        Bytes ppm;
        std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        ppm.insert(ppm.end(), head.begin(), head.end());
        Bytes rgb;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                uint32_t k = ((x / 3) + y * 5) % c.colours;
                // The middle byte, 250 - k, differs for every k below 200, so two values of k
                // never share a colour.
                rgb.insert(rgb.end(), {uint8_t(k * 3 + 1), uint8_t(250 - k), uint8_t((k * 53) & 0xFF)});
            }
        ppm.insert(ppm.end(), rgb.begin(), rgb.end());
        dir.write("source.ppm", ppm);
        std::string out = (dir / "made.ilbm").string();
        std::vector<std::string> args = {"ppmtoilbm"};
        if (!c.compress)
            args.push_back("-nocompress");
        // Five planes can number only 32 colours, so larger cases ask the tool for up to eight.
        if (c.colours > 32)
            args.insert(args.end(), {"-maxplanes", "8"});
        args.push_back((dir / "source.ppm").string());
        ASSERT_EQ(runProgram(args, out), 0) << c.colours;
        Bytes file = dir.read("made.ilbm");
        Decoded d(file);
        std::string label = std::to_string(c.colours) + (c.compress ? " colours, compressed" : " colours, raw");
        ASSERT_EQ(d.result, 1u) << label;
        ASSERT_EQ(d.image.width, width);
        ASSERT_EQ(d.image.height, height);
        for (uint32_t i = 0; i < width * height; ++i) {
            // Compares colours and not indices, because the tool may order its palette in its own
            // way.
            const uint8_t* entry = d.image.palette + size_t(d.image.pixels[i]) * 3;
            ASSERT_EQ(Bytes(entry, entry + 3), Bytes(&rgb[i * 3], &rgb[i * 3] + 3)) << label << " pixel " << i;
        }
    }

    // Past its plane limit ppmtoilbm writes a 24-plane "deep" picture, which
    // is refused.
    std::string out = (dir / "deep.ilbm").string();
    // Uses the source.ppm left by the last case, this time without raising the plane limit.
    ASSERT_EQ(runProgram({"ppmtoilbm", (dir / "source.ppm").string()}, out), 0);
    LogCapture log;
    Decoded deep(dir.read("deep.ilbm"));
    EXPECT_EQ(deep.result, 0u);
    EXPECT_TRUE(log.contains("iff.cpp: too many colours!"));
}

} // namespace
