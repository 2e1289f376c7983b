/*
 * Turns TGA bytes into an Image in memory and an Image back into TGA bytes. Decoding checks the
 * header, picks the pixel format, tests whether the data could hold the picture at all, and only
 * then allocates; the palette is built before the pixels because each index is checked against it.
 * Encoding builds the whole file in a vector, which is then copied into an allocated block for
 * callers that want one. The load and save functions wrap these two paths around loose files and
 * file handlers, and a failure at any stage yields null, false or 0 with no half-made picture left
 * behind.
 */
#include "renderer/tga.h"

#include "renderer/drender.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "foundation/file_handler.h"
#include "foundation/package_handler.h"
#include "platform/files.h"
#include "shell/file_load.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kTooSmall[] = "Data to small to contain a TGA file";
const char kPrematureEnd[] = "TGA image is corupted (premature end of data)";
const char kIndexOutsidePalette[] = "TGA image has a colour index outside its palette";
const char kModeNotSupported[] = "Image mode is not supported";

// The image type is a kind in the low three bits plus the run-length bit, so 10 is 2 | 8,
// run-length true colour. The TGA_DESC_ values are masks for the descriptor byte.
enum : uint8_t {
    TGA_TYPE_COLOUR_MAPPED = 1,
    TGA_TYPE_TRUE_COLOUR = 2,
    TGA_TYPE_GREY = 3,
    TGA_TYPE_RLE = 0x08,
    TGA_DESC_ALPHA_BITS = 0x07,
    TGA_DESC_RIGHT_TO_LEFT = 0x10,
    TGA_DESC_TOP_DOWN = 0x20,
    TGA_DESC_INTERLEAVE = 0xC0,
};

// Holds the header's values, not its byte layout: the compiler pads before the 16-bit fields, so
// the struct cannot be copied straight from the file.
struct TgaHeader {
    uint8_t idLength;
    uint8_t mapType;
    uint8_t imageType;
    uint16_t mapFirst;
    uint16_t mapLength;
    uint8_t mapEntryBits;
    uint16_t width;
    uint16_t height;
    uint8_t bitsPerPixel;
    uint8_t descriptor;
};

// Reads the fields strictly in file order, little-endian, and leaves the reader on the first byte
// after the header. The caller has checked the size beforehand, so no read is tested here.
TgaHeader tgaReadHeader(ByteReader& in)
{
    TgaHeader h{};
    h.idLength = in.u8();
    h.mapType = in.u8();
    h.imageType = in.u8();
    h.mapFirst = in.u16le();
    h.mapLength = in.u16le();
    h.mapEntryBits = in.u8();
    in.skip(4); // x and y origin: not used
    h.width = in.u16le();
    h.height = in.u16le();
    h.bitsPerPixel = in.u8();
    h.descriptor = in.u8();
    return h;
}

// The image format for a header, or 0 with the reason reported.
uint32_t formatFor(const TgaHeader& h)
{
    // Only the low three bits count, so a 32-bit file declaring 8 alpha bits
    // reads as 0.
    uint32_t alphaBits = h.descriptor & TGA_DESC_ALPHA_BITS;
    // The mask drops the run-length bit, so 9, 10 and 11 are judged like 1, 2 and 3; packing
    // matters only to decodePixels.
    switch (h.imageType & 0x07) {
    // Grey shares the palette format: without a map tga_Decode supplies a ramp in which index 77
    // is the colour 77, 77, 77.
    case TGA_TYPE_COLOUR_MAPPED:
    case TGA_TYPE_GREY:
        if (h.bitsPerPixel != 8) {
            LOG_ERROR("Illegal number of bits per pixel for CLUT image");
            return 0;
        }
        return IMAGE_FORMAT_PAL8;
    case TGA_TYPE_TRUE_COLOUR:
        switch (h.bitsPerPixel) {
        case 15: return IMAGE_FORMAT_XRGB1555;
        case 16:
            if (alphaBits > 1) {
                LOG_ERROR("16 bit RGB image has invalid number of alpha bits");
                return 0;
            }
            // The alpha count alone decides how the word is split: one bit means 1555, none means
            // 565.
            return alphaBits ? IMAGE_FORMAT_ARGB1555 : IMAGE_FORMAT_RGB565;
        case 24:
            if (alphaBits) {
                LOG_ERROR("24 bit RGB image has invalid number of alpha bits");
                return 0;
            }
            return IMAGE_FORMAT_BGR24;
        case 32:
            if (alphaBits) {
                LOG_ERROR("32 bit RGBA image has invalid number of alpha bits");
                return 0;
            }
            return IMAGE_FORMAT_ABGR32;
        default: LOG_ERROR("Illegal number of bits per pixel for RGB image"); return 0;
        }
    default: LOG_ERROR("Invalid TGA type (Invalid TGA data?)"); return 0;
    }
}

// Places decoded pixels in file order: from the first row (top or bottom) and
// the first column (left or right), row after row.
class PixelPlacer {
public:
    // Sets the starting corner and the two directions. A bottom-up, left-to-right picture of 4 x 3
    // starts at row 2, column 0, and goes on through rows 1 and 0.
    PixelPlacer(Image& image, const TgaHeader& h)
        : m_image(image), m_bytes(image_BytesPerPixel(image.format)),
          m_rowStep((h.descriptor & TGA_DESC_TOP_DOWN) ? 1 : -1),
          m_columnStep((h.descriptor & TGA_DESC_RIGHT_TO_LEFT) ? -1 : 1),
          m_firstColumn(m_columnStep < 0 ? int64_t(image.width) - 1 : 0),
          m_row(m_rowStep > 0 ? 0 : int64_t(image.height) - 1), m_column(m_firstColumn)
    {
    }

    // Counting rows down works for both directions, whereas m_row ends at -1 or at the height
    // depending on the row step.
    bool done() const { return m_rowsLeft == 0; }

    // Stores one file pixel; false for a colour index the palette lacks.
    bool put(const uint8_t* file)
    {
        // Valid only while done() is false: after the last row m_row lies outside the picture and
        // this address would too. Callers therefore test done() before each pixel.
        uint8_t* p = m_image.pixels + size_t(m_row) * m_image.pitch + size_t(m_column) * m_bytes;
        switch (m_image.format) {
        case IMAGE_FORMAT_PAL8:
            // colourCount must be set before decoding starts. The position has not moved yet, and
            // the caller gives up on the whole picture.
            if (file[0] >= m_image.colourCount)
                return false;
            p[0] = file[0];
            break;
        case IMAGE_FORMAT_ABGR32: // file B, G, R, A
            // Memory order is A, B, G, R, so alpha moves from the last byte to the first.
            p[0] = file[3], p[1] = file[0], p[2] = file[1], p[3] = file[2];
            break;
        default: // 16-bit words and B, G, R as in the file
            // For these formats a pixel has as many bytes in the file as in memory, so m_bytes
            // serves for both.
            std::memcpy(p, file, m_bytes);
            break;
        }
        m_column += m_columnStep;
        // One test covers both directions: the column runs to -1 going left and to the width going
        // right.
        if (m_column < 0 || m_column >= int64_t(m_image.width)) {
            m_column = m_firstColumn;
            m_row += m_rowStep;
            --m_rowsLeft;
        }
        return true;
    }

private:
    // The declaration order matters: members are initialised in this order, and m_firstColumn,
    // m_row, m_column and m_rowsLeft are computed from ones above them.
    Image& m_image;
    uint32_t m_bytes;
    int32_t m_rowStep;
    int32_t m_columnStep;
    int64_t m_firstColumn;
    int64_t m_row;
    int64_t m_column;
    uint32_t m_rowsLeft = m_image.height;
};

// 0 done, 1 premature end, 2 bad colour index.
int decodePixels(ByteReader& in, Image& image, const TgaHeader& h)
{
    PixelPlacer placer(image, h);
    // Rounded up, so a 15-bit pixel takes 2 bytes.
    uint32_t fileBytes = (h.bitsPerPixel + 7u) / 8u;
    bool rle = (h.imageType & TGA_TYPE_RLE) != 0;
    while (!placer.done()) {
        // An unpacked file is treated as a series of one-pixel literal packets, so both kinds
        // share the loop below.
        uint32_t count = 1;
        bool run = false;
        if (rle) {
            uint8_t packet = in.u8();
            // The low seven bits hold the count less one and the top bit marks a run: 0x83 repeats
            // one value for 4 pixels, 0x03 is followed by 4 separate pixels.
            count = (packet & 0x7Fu) + 1;
            run = (packet & 0x80) != 0;
        }
        const uint8_t* value = run ? in.view(fileBytes) : nullptr;
        // Covers both a missing packet byte and a missing run value; literal pixels are checked
        // one by one below.
        if (in.failed())
            return 1;
        // A packet may cross the end of a row, since the placer wraps by itself. One that reaches
        // past the last row is cut off there, and data left over is ignored.
        for (uint32_t i = 0; i < count && !placer.done(); ++i) {
            const uint8_t* pixel = run ? value : in.view(fileBytes);
            if (!pixel)
                return 1;
            if (!placer.put(pixel))
                return 2;
        }
    }
    return 0;
}

} // namespace

Image* tga_Decode(void* owner, const void* data, size_t size)
{
    if (!data) {
        LOG_NULL_ARG();
        return nullptr;
    }
    // Equality is refused as well: a header with nothing after it holds no picture.
    if (size <= TGA_HEADER_SIZE) {
        LOG_ERROR(kTooSmall);
        return nullptr;
    }
    ByteReader in(data, size);
    TgaHeader h = tgaReadHeader(in);
    if (h.descriptor & TGA_DESC_INTERLEAVE) {
        LOG_ERROR("Illegal interleaved mode");
        return nullptr;
    }
    if (size <= TGA_HEADER_SIZE + size_t(h.idLength)) {
        LOG_ERROR(kTooSmall);
        return nullptr;
    }
    // Must come before formatFor, whose mask ignores these bits and would take 0x12 for plain true
    // colour.
    if (h.imageType & 0xF0) {
        LOG_ERROR("Illegal compression method");
        return nullptr;
    }
    uint32_t format = formatFor(h);
    if (!format)
        return nullptr;
    // A map may also come with a true-colour picture: its bytes are then checked and stepped over,
    // but no palette is made from them.
    bool hasMap = h.mapType == 1;
    if (hasMap) {
        if (h.mapEntryBits != 24) {
            LOG_ERROR("Invalid palette type");
            return nullptr;
        }
        // Reported only; decoding goes on.
        if (h.descriptor & TGA_DESC_ALPHA_BITS)
            LOG_ERROR("24 bit palette has invalid number of alpha bits");
    }
    if (!h.width || !h.height) {
        LOG_ERROR("Illegal image dimensions");
        return nullptr;
    }
    // A few bytes of run packets can claim gigabytes of pixels: larger than
    // any texture the game could make of it, it is refused before allocating.
    const uint32_t largest = drender_LargestPictureSide();
    if (h.width > largest || h.height > largest) {
        char size[32];
        std::snprintf(size, sizeof size, "%ux%u", unsigned(h.width), unsigned(h.height));
        LOG_ERROR("TGA image too large: ", size);
        return nullptr;
    }
    in.skip(h.idLength);
    size_t mapBytes = hasMap ? size_t(h.mapLength) * 3 : 0;
    if (in.remaining() < mapBytes) {
        LOG_ERROR("Data to small to contain palette");
        return nullptr;
    }
    // Points into the caller's data, so it is good only while that data lives; the entries are
    // copied into the palette further down.
    const uint8_t* map = in.view(mapBytes);
    if (!in.remaining()) {
        LOG_ERROR("Data to small to contain image");
        return nullptr;
    }
    // A picture the data cannot hold fails here, before its buffer is made:
    // raw pixels need their bytes, a run packet covers at most 128 pixels.
    uint64_t pixelCount = uint64_t(h.width) * h.height;
    uint64_t fileBytes = (h.bitsPerPixel + 7u) / 8u;
    uint64_t remaining = in.remaining();
    // Every packet takes at least its head byte and one pixel. With 10 bytes left at 24 bits, 10 /
    // 4 + 1 = 3 packets give at most 384 pixels, so a 32 x 32 picture (1024) is refused. Passing
    // proves only that the data might suffice; decodePixels still checks each read.
    uint64_t most = (h.imageType & TGA_TYPE_RLE) ? (remaining / (1 + fileBytes) + 1) * 128 : remaining / fileBytes;
    if (pixelCount > most) {
        LOG_ERROR(kPrematureEnd);
        return nullptr;
    }
    uint64_t bytesPerPixel = image_BytesPerPixel(format);
    // The allocator is given 32-bit sizes; after this test the casts for the pitch and the buffer
    // size lose nothing.
    if (pixelCount * bytesPerPixel > UINT32_MAX) {
        LOG_ERROR("Couldn't allocate memory");
        LOG_TRACE();
        return nullptr;
    }

    // The image is the owner of its pixels and palette, and the failure paths below rely on that
    // by freeing the image alone.
    auto* image = static_cast<Image*>(mem_Alloc(owner, sizeof(Image), 32));
    if (!image) {
        LOG_TRACE();
        return nullptr;
    }
    *image = Image{};
    image->format = format;
    image->width = h.width;
    // Rows are packed without padding, whatever the width.
    image->pitch = uint32_t(h.width * bytesPerPixel);
    image->height = h.height;
    uint32_t pixelBytes = uint32_t(pixelCount * bytesPerPixel);
    image->pixels = static_cast<uint8_t*>(mem_Alloc(image, pixelBytes, 32));
    if (!image->pixels) {
        mem_Free(image);
        LOG_TRACE();
        return nullptr;
    }
    std::memset(image->pixels, 0, pixelBytes);

    if (format == IMAGE_FORMAT_PAL8) {
        // Entry k of the file's map is palette index first + k; a picture
        // without a map gets a grey ramp.
        uint32_t count = hasMap ? uint32_t(h.mapFirst) + h.mapLength : 256;
        // A map of first index 0 and length 0 gives no palette at all; the first pixel then fails
        // the index check.
        if (count) {
            image->palette = static_cast<uint8_t*>(mem_Alloc(image, count * 3, 32));
            if (!image->palette) {
                mem_Free(image);
                LOG_TRACE();
                return nullptr;
            }
            // Entries below the map's first index stay black but count as present: first 16 and
            // length 16 make 32 colours, of which 0 to 15 are black.
            std::memset(image->palette, 0, size_t(count) * 3);
        }
        image->colourCount = count;
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t* entry = image->palette + size_t(i) * 3;
            if (!hasMap) {
                entry[0] = entry[1] = entry[2] = uint8_t(i);
            } else if (i >= h.mapFirst) {
                const uint8_t* bgr = map + size_t(i - h.mapFirst) * 3;
                // The file stores B, G, R while the palette is kept as R, G, B.
                entry[0] = bgr[2], entry[1] = bgr[1], entry[2] = bgr[0];
            }
        }
    }

    int result = decodePixels(in, *image, h);
    if (result) {
        LOG_ERROR(result == 2 ? kIndexOutsidePalette : kPrematureEnd);
        mem_Free(image);
        return nullptr;
    }
    return image;
}

// The output vector is assigned only at the very end, so a failure leaves its old content alone.
bool tga_EncodeBytes(const Image* image, std::vector<uint8_t>& out)
{
    if (!image) {
        LOG_NULL_ARG();
        return false;
    }
    uint8_t bits = 0;
    // Rows are written from the first in memory onwards, which is top-down order, so nothing has
    // to be flipped.
    uint8_t descriptor = TGA_DESC_TOP_DOWN;
    switch (image->format) {
    case IMAGE_FORMAT_PAL8:
    case IMAGE_FORMAT_BGR24:
    case IMAGE_FORMAT_RGB24:
    case IMAGE_FORMAT_BGRX32:
    case IMAGE_FORMAT_XBGR32:
    // The 32-bit formats in this group carry no alpha, so their spare byte is dropped and they go
    // out as 24 bits.
    case IMAGE_FORMAT_XRGB32: bits = image->format == IMAGE_FORMAT_PAL8 ? 8 : 24; break;
    case IMAGE_FORMAT_RGB565:
    case IMAGE_FORMAT_XRGB1555:
    case IMAGE_FORMAT_ARGB1555:
        bits = 16;
        descriptor |= 1;
        break;
    case IMAGE_FORMAT_ABGR32:
    case IMAGE_FORMAT_BGRA32:
        bits = 32;
        // Eight alpha bits lie outside the three-bit mask used by formatFor, which therefore sees
        // 0, the one value it accepts for 32 bits.
        descriptor |= 8;
        break;
    default: // 4444 and the reserved format have no TGA form
        LOG_ERROR(kModeNotSupported);
        return false;
    }
    bool mapped = image->format == IMAGE_FORMAT_PAL8;
    if (mapped && (!image->palette || !image->colourCount)) {
        LOG_ERROR("Image has no palette");
        return false;
    }
    // The header holds 16-bit sizes and map lengths.
    if (image->width > 0xFFFF || image->height > 0xFFFF || (mapped && image->colourCount > 0xFFFF)) {
        LOG_ERROR("Illegal image dimensions");
        return false;
    }
    // A picture with a zero side may lack a pixel buffer; it gives a file with no pixel data,
    // which tga_Decode would refuse.
    if (!image->pixels && image->width && image->height) {
        LOG_NULL_ARG();
        return false;
    }
    uint32_t mapLength = mapped ? image->colourCount : 0;
    ByteWriter w;
    w.reserve(TGA_HEADER_SIZE + size_t(mapLength) * 3 + size_t(image->width) * image->height * (bits / 8));
    w.u8(0); // id length
    w.u8(mapped ? 1 : 0);
    w.u8(mapped ? TGA_TYPE_COLOUR_MAPPED : TGA_TYPE_TRUE_COLOUR);
    w.u16le(0); // first map index
    w.u16le(uint16_t(mapLength));
    w.u8(mapped ? 24 : 0);
    w.u16le(0); // x origin
    w.u16le(0); // y origin
    w.u16le(uint16_t(image->width));
    w.u16le(uint16_t(image->height));
    w.u8(bits);
    w.u8(descriptor);
    for (uint32_t i = 0; i < mapLength; ++i) {
        const uint8_t* rgb = image->palette + size_t(i) * 3;
        w.u8(rgb[2]);
        w.u8(rgb[1]);
        w.u8(rgb[0]);
    }
    uint32_t bytes = image_BytesPerPixel(image->format);
    // Formats whose pixels the file stores byte for byte go a row at a time.
    const bool asStored = image->format == IMAGE_FORMAT_PAL8 || image->format == IMAGE_FORMAT_BGR24 ||
                          image->format == IMAGE_FORMAT_XRGB1555 || image->format == IMAGE_FORMAT_ARGB1555 ||
                          image->format == IMAGE_FORMAT_BGRA32;
    // Rows are found through the pitch but only width pixels are written, so padding in memory
    // never reaches the file.
    for (uint32_t y = 0; y < image->height; ++y) {
        const uint8_t* row = image->pixels + size_t(y) * image->pitch;
        if (asStored) {
            w.bytes(row, size_t(image->width) * bytes);
            continue;
        }
        for (uint32_t x = 0; x < image->width; ++x) {
            const uint8_t* p = row + size_t(x) * bytes;
            switch (image->format) {
            case IMAGE_FORMAT_PAL8: w.u8(p[0]); break;
            case IMAGE_FORMAT_BGR24:
            case IMAGE_FORMAT_BGRX32: w.u8(p[0]), w.u8(p[1]), w.u8(p[2]); break;
            case IMAGE_FORMAT_RGB24: w.u8(p[2]), w.u8(p[1]), w.u8(p[0]); break;
            case IMAGE_FORMAT_XBGR32: w.u8(p[1]), w.u8(p[2]), w.u8(p[3]); break;
            case IMAGE_FORMAT_XRGB32: w.u8(p[3]), w.u8(p[2]), w.u8(p[1]); break;
            case IMAGE_FORMAT_RGB565: {
                // 565 goes out as 555 with the top bit 0.
                uint16_t word = ByteReader(p, 2).u16le();
                // Red and green move down one bit and green loses its lowest: full green 0x07E0
                // becomes 0x03E0, white 0xFFFF becomes 0x7FFF. Blue keeps its place.
                w.u16le(uint16_t(((word >> 1) & 0x7FE0) | (word & 0x1F)));
                break;
            }
            case IMAGE_FORMAT_XRGB1555:
            case IMAGE_FORMAT_ARGB1555: w.u8(p[0]), w.u8(p[1]); break;
            // The reverse of what PixelPlacer does on reading: alpha goes from first byte to last.
            case IMAGE_FORMAT_ABGR32: w.u8(p[1]), w.u8(p[2]), w.u8(p[3]), w.u8(p[0]); break;
            case IMAGE_FORMAT_BGRA32: w.bytes(p, 4); break;
            }
        }
    }
    out = w.take();
    return true;
}

// Both outputs are set only on success. The buffer then belongs to the caller, to be released with
// mem_Free as tga_Save does.
uint32_t tga_Encode(void* owner, const Image* image, uint8_t** outBuffer, uint32_t* outSize)
{
    if (!outBuffer || !outSize) {
        LOG_NULL_ARG();
        return 0;
    }
    std::vector<uint8_t> bytes;
    if (!tga_EncodeBytes(image, bytes))
        return 0;
    if (bytes.size() > UINT32_MAX) {
        LOG_ERROR("Couldn't allocate memory");
        LOG_TRACE();
        return 0;
    }
    auto* buffer = static_cast<uint8_t*>(mem_Alloc(owner, uint32_t(bytes.size()), 1));
    if (!buffer) {
        LOG_TRACE();
        return 0;
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    *outBuffer = buffer;
    *outSize = uint32_t(bytes.size());
    return 1;
}

// With a handler, a loose file of that name is tried first and the handler second; without one,
// file_Load is the single source.
Image* tga_Load(UGP007_FileHandler* handler, const char* name, void* owner)
{
    if (!name) {
        LOG_NULL_ARG();
        return nullptr;
    }
    Image* image = nullptr;
    if (!handler) {
        // No handler: the picture comes from the language package, else the
        // main package.
        uint32_t size = 0;
        void* buffer = file_Load(name, &size);
        if (buffer) {
            image = tga_Decode(owner, buffer, size);
            // The decoded image holds its own copies of pixels and palette, so the file buffer can
            // go at once, whether decoding worked or not.
            file_Free(buffer);
        }
        if (!image)
            LOG_TRACE();
        return image;
    }
    std::vector<uint8_t> loose;
    const bool looseFound = files::readFile(name, &loose) == files::ERR_NONE;
    if (looseFound) {
        static const uint8_t empty = 0;
        // An empty vector may hand out a null pointer, which would be reported as a missing
        // argument; the dummy byte with size 0 gets the "too small" message instead.
        image = tga_Decode(owner, loose.empty() ? &empty : loose.data(), loose.size());
    }
    // A loose picture that does not read gives way to the package's copy, as
    // a screen file does: a damaged file would otherwise blank what the
    // package draws well. (A plain file handler serves the loose file again.)
    auto* package = dynamic_cast<UGP007_PakFileHandler*>(handler);
    // With no loose file any handler is asked; with a damaged one only a package handler is.
    if (!image && (!looseFound || package)) {
        uint32_t size = 0;
        void* buffer = handler->LoadFile(name, &size);
        if (buffer) {
            image = tga_Decode(owner, buffer, size);
            handler->FreeBuffer(buffer);
        }
        // Here looseFound implies that package is set, because the enclosing condition let a found
        // file through only with a package; the warning depends on that.
        if (image && looseFound)
            LOG_WARNING(("Damaged picture: " + std::string(name) + ", the copy in " + package->PackageName() +
                         " is used in its place")
                            .c_str());
    }
    if (!image)
        LOG_TRACE();
    return image;
}

uint32_t tga_Save(UGP007_FileHandler* handler, const char* name, const Image* image, void* owner)
{
    if (!handler || !name) {
        LOG_NULL_ARG();
        return 0;
    }
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    if (!tga_Encode(owner, image, &buffer, &size)) {
        LOG_TRACE();
        return 0;
    }
    uint32_t error = handler->SaveFile(name, buffer, size, 0);
    // Freed before the result is looked at, so the temporary buffer is released on failure too.
    mem_Free(buffer);
    if (error != FILE_OK) {
        LOG_TRACE();
        return 0;
    }
    return 1;
}
