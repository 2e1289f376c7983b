/*
 * Describes the pixel formats in one table and rests the format queries, the argument checks and
 * the whole-image operations on it. A copy form checks its arguments, builds the result in a local
 * record with fresh buffers and assigns it to the destination only once it is complete. The
 * in-place forms pass such a copy form to inPlace, which frees the old buffers after success,
 * while blitting, colour scaling and alpha filling write into buffers that already exist. The only
 * changing state kept between calls is the count of shared palettes, behind its own lock; a
 * palette must therefore be let go through releasePalette, because a direct mem_Free would pull it
 * from under another record.
 */
#include "renderer/image.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "renderer/image_detail.h"

#include <cmath>
#include <cstring>
#include <vector>
#include <mutex>
#include <unordered_map>

using namespace image_detail;

namespace {

// The bits are the storage size rather than the bits in use: XRGB1555 counts 16 although its top
// bit carries nothing. Palettised rows have zero masks because their colours come from the
// palette.
struct FormatRow {
    uint32_t palettised;
    uint32_t bits;
    uint32_t red, green, blue, alpha;
};

// Indexed by format number; format 11 has no size and 0 is no format.
constexpr FormatRow kFormats[IMAGE_FORMAT_COUNT + 1] = {
    {0, 0, 0, 0, 0, 0},
    {1, 8, 0, 0, 0, 0},
    {0, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {0, 16, 0xF800, 0x07E0, 0x001F, 0},
    {0, 16, 0x7C00, 0x03E0, 0x001F, 0},
    {0, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {0, 24, 0xFF, 0xFF00, 0xFF0000, 0},
    {0, 32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF},
    {0, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {0, 0, 0, 0, 0, 0},
    {0, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {0, 32, 0xFF, 0xFF00, 0xFF0000, 0},
};

const FormatRow* formatRow(uint32_t format)
{
    // The table has a row for 0 and for the reserved format, so both would index validly; they are
    // refused here so that callers need only test for null.
    if (format < 1 || format > IMAGE_FORMAT_COUNT || format == IMAGE_FORMAT_RESERVED)
        return nullptr;
    return &kFormats[format];
}

// The 16-bit formats keep little-endian words (putWord: image_detail.h).
uint16_t getWord(const uint8_t* p) { return ByteReader(p, 2).u16le(); }

// Pure magenta is the colour key of the byte formats without alpha.
void keyed(ImagePixel& out, uint8_t r, uint8_t g, uint8_t b)
{
    if (r == 255 && g == 0 && b == 255) {
        // The key loses its colour as well as its alpha: magenta converted from BGR24 to RGB24
        // arrives as black, not as magenta.
        out = {0, 0, 0, 0};
        return;
    }
    out = {255, r, g, b};
}

// A buffer with no owner, zero-filled unless its whole is copied over at
// once. The memory manager takes 32-bit sizes: anything larger is reported
// as the failed allocation it would be.
uint8_t* allocBuffer(uint64_t size, const uint8_t* contents = nullptr)
{
    if (size > UINT32_MAX) {
        LOG_ERROR("Couldn't allocate memory");
        return nullptr;
    }
    // A size of 0 is passed on as well, so an operation with an empty result succeeds only if the
    // memory manager gives a block for it.
    auto* block = static_cast<uint8_t*>(mem_Alloc(nullptr, uint32_t(size), 1));
    if (block && contents)
        std::memcpy(block, contents, size_t(size));
    else if (block)
        std::memset(block, 0, size_t(size));
    return block;
}

// Forgets the buffers without freeing them; whatever the record still owns has to be released or
// handed over before.
void clearRecord(Image* image) { *image = Image{}; }

// A duplicate shares its source's palette. Each shared palette counts the
// records holding it, and only the last one to let it go frees it: a
// conversion, halving or release of either record never frees the palette
// under the other. A palette, once shared, leaves the tree it hung in (a
// loaded image's hangs under its record), so that freeing the source's
// record with what hangs under it does not take it either.
struct SharedPalettes {
    // Guards the counts below, not the image records or the palette bytes themselves.
    std::mutex lock;
    // Keyed by the palette's address. A palette that was never shared has no entry, which
    // releasePalette takes to mean a single holder.
    std::unordered_map<const uint8_t*, uint32_t> holders;
};

SharedPalettes& sharedPalettes()
{
    // Built on first use, and the language makes that initialisation happen once even when several
    // threads arrive together.
    static SharedPalettes shared;
    return shared;
}

void sharePalette(const uint8_t* palette)
{
    SharedPalettes& shared = sharedPalettes();
    std::lock_guard<std::mutex> hold(shared.lock);
    // A new entry starts at 1 for the source, and the increment below adds the copy: the first
    // duplicate gives 2, a duplicate of either record gives 3.
    auto [entry, first] = shared.holders.try_emplace(palette, 1u);
    if (first)
        mem_SetOwner(const_cast<uint8_t*>(palette), nullptr);
    ++entry->second;
}

// One record lets go of its palette, which stays while another holds it.
void releasePalette(uint8_t* palette)
{
    if (!palette)
        return;
    {
        // The lock lives only in this block, so the palette is freed after it is dropped. With two
        // holders the first release brings 2 to 1 and returns; the second brings 1 to 0 and falls
        // through to the free.
        SharedPalettes& shared = sharedPalettes();
        std::lock_guard<std::mutex> hold(shared.lock);
        const auto entry = shared.holders.find(palette);
        if (entry != shared.holders.end()) {
            if (--entry->second > 0)
                return;
            // The entry has to go before the block is freed: the memory manager may hand the same
            // address to a new palette, which would otherwise inherit an old count.
            shared.holders.erase(entry);
        }
    }
    mem_Free(palette);
}

// Drops what a half-built destination holds.
void discard(Image* image)
{
    mem_Free(image->pixels);
    releasePalette(image->palette);
    clearRecord(image);
}

// The reporting form of formatRow, for operations where an unsupported format is an error rather
// than a query answered with 0.
bool checkFormat(uint32_t format)
{
    if (formatRow(format))
        return true;
    LOG_ERROR("Image mode is not supported");
    return false;
}

// Gives the record its own copy of the source's palette.
bool clonePalette(Image& image, const Image& source)
{
    // Needs a source with a palette and at least one colour, which both callers test first. On
    // failure the record's palette is null, so the caller has only the pixels to undo.
    image.palette = allocBuffer(uint64_t(source.colourCount) * 3);
    if (!image.palette)
        return false;
    std::memcpy(image.palette, source.palette, size_t(source.colourCount) * 3);
    image.colourCount = source.colourCount;
    return true;
}

} // namespace

namespace image_detail {

bool checkSource(const Image* source)
{
    if (!source) {
        LOG_NULL_ARG();
        return false;
    }
    if (!checkFormat(source->format))
        return false;
    // An image with no width or no height may come without pixels; the loops of the operations
    // then have no pixel to visit.
    if (!source->pixels && source->width && source->height) {
        LOG_NULL_ARG();
        return false;
    }
    return true;
}

bool allocateLike(Image* destination, const Image& source, uint32_t format, uint32_t width, uint32_t height,
                  bool copyPalette)
{
    destination->format = format;
    destination->width = width;
    destination->height = height;
    // Rows of a fresh image are packed without padding, so its pitch can differ from that of the
    // source.
    destination->pitch = width * image_BytesPerPixel(format);
    destination->pixels = nullptr;
    destination->palette = nullptr;
    destination->colourCount = 0;
    // Worked out again in 64 bits because the 32-bit product above can wrap: a width of
    // 1,500,000,000 at 4 bytes needs 6,000,000,000, which does not fit the field. The test comes
    // before any buffer is taken, so clearing the record is enough.
    uint64_t pitch = uint64_t(width) * image_BytesPerPixel(format);
    if (pitch > UINT32_MAX) {
        LOG_ERROR("Couldn't allocate memory");
        clearRecord(destination);
        return false;
    }
    // Both factors fit 32 bits, so their product cannot overflow 64; allocBuffer then refuses what
    // is above 32 bits.
    destination->pixels = allocBuffer(pitch * height);
    if (!destination->pixels) {
        clearRecord(destination);
        return false;
    }
    // A palettised source without a palette is no failure: the result simply has none and a colour
    // count of 0.
    if (copyPalette && image_IsPalettised(format) && source.palette && source.colourCount &&
        !clonePalette(*destination, source)) {
        discard(destination);
        return false;
    }
    return true;
}

bool checkCopy(Image* destination, const Image* source)
{
    if (!destination) {
        LOG_NULL_ARG();
        return false;
    }
    return checkSource(source);
}

} // namespace image_detail

uint32_t image_FormatInfo(uint32_t format, uint32_t* palettised, uint32_t* bitsPerPixel, uint32_t* redMask,
                          uint32_t* greenMask, uint32_t* blueMask, uint32_t* alphaMask)
{
    const FormatRow* row = formatRow(format);
    if (!row)
        return 0;
    if (palettised)
        *palettised = row->palettised;
    if (bitsPerPixel)
        *bitsPerPixel = row->bits;
    if (redMask)
        *redMask = row->red;
    if (greenMask)
        *greenMask = row->green;
    if (blueMask)
        *blueMask = row->blue;
    if (alphaMask)
        *alphaMask = row->alpha;
    return 1;
}

uint32_t image_BitsPerPixel(uint32_t format)
{
    const FormatRow* row = formatRow(format);
    return row ? row->bits : 0;
}

// Gives 0 for formats without a size, so a caller that multiplies by it or divides by it has to
// check the format first.
uint32_t image_BytesPerPixel(uint32_t format) { return image_BitsPerPixel(format) / 8; }

uint32_t image_IsPalettised(uint32_t format) { return format == IMAGE_FORMAT_PAL8 ? 1 : 0; }

uint32_t image_RedMask(uint32_t format)
{
    const FormatRow* row = formatRow(format);
    return row ? row->red : 0;
}

uint32_t image_AlphaMask(uint32_t format)
{
    const FormatRow* row = formatRow(format);
    return row ? row->alpha : 0;
}

void image_ReadPixel(const uint8_t* p, const uint8_t* palette, uint32_t format, ImagePixel& out)
{
    switch (format) {
    case IMAGE_FORMAT_PAL8: {
        const uint8_t* entry = palette + size_t(p[0]) * 3;
        // Index 0 still delivers its palette colour and only the alpha says transparent.
        out = {uint8_t(p[0] ? 255 : 0), entry[0], entry[1], entry[2]};
        return;
    }
    case IMAGE_FORMAT_RGB565: {
        uint32_t w = getWord(p);
        // Each field moves to the top of its byte and the mask removes its neighbours. White,
        // 0xFFFF, reads as (248, 252, 248) rather than 255 in each channel.
        out = {255, uint8_t((w >> 8) & 0xF8), uint8_t((w >> 3) & 0xFC), uint8_t((w << 3) & 0xFF)};
        return;
    }
    case IMAGE_FORMAT_XRGB1555:
    case IMAGE_FORMAT_ARGB1555: {
        uint32_t w = getWord(p);
        uint8_t a = 255;
        // The top bit counts only in the format with alpha; in XRGB1555 it is ignored and the
        // pixel is opaque.
        if (format == IMAGE_FORMAT_ARGB1555)
            a = (w & 0x8000) ? 255 : 0;
        out = {a, uint8_t((w >> 7) & 0xF8), uint8_t((w >> 2) & 0xF8), uint8_t((w << 3) & 0xFF)};
        return;
    }
    case IMAGE_FORMAT_ARGB4444: {
        uint32_t w = getWord(p);
        // The fullest 4-bit alpha, 15, reads as 240 and not 255, so a test for opaque pixels
        // cannot compare with 255 here.
        out = {uint8_t((w >> 8) & 0xF0), uint8_t((w >> 4) & 0xF0), uint8_t(w & 0xF0), uint8_t((w << 4) & 0xFF)};
        return;
    }
    case IMAGE_FORMAT_ABGR32: out = {p[0], p[3], p[2], p[1]}; return;
    case IMAGE_FORMAT_BGRA32: out = {p[3], p[2], p[1], p[0]}; return;
    case IMAGE_FORMAT_BGR24:
    // One case serves 3 and 4 byte pixels because the fourth byte, if there is one, is not read.
    case IMAGE_FORMAT_BGRX32: keyed(out, p[2], p[1], p[0]); return;
    case IMAGE_FORMAT_RGB24:
    case IMAGE_FORMAT_RESERVED: keyed(out, p[0], p[1], p[2]); return;
    case IMAGE_FORMAT_XBGR32: keyed(out, p[3], p[2], p[1]); return;
    case IMAGE_FORMAT_XRGB32: keyed(out, p[1], p[2], p[3]); return;
    default: out.r = out.g = out.b = 255; return;
    }
}

void image_WritePixel(uint8_t* p, uint32_t format, uint8_t a, uint8_t r, uint8_t g, uint8_t b)
{
    switch (format) {
    case IMAGE_FORMAT_BGR24: p[0] = b, p[1] = g, p[2] = r; return;
    // The reverse of the read: (255, 128, 8) packs as 0xF800, 0x0400 and 0x0001, giving 0xFC01,
    // which reads back as (248, 128, 8). The lost low bits do not return.
    case IMAGE_FORMAT_RGB565: putWord(p, uint32_t(r & 0xF8) << 8 | uint32_t(g & 0xFC) << 3 | uint32_t(b >> 3)); return;
    case IMAGE_FORMAT_XRGB1555:
        putWord(p, uint32_t(r & 0xF8) << 7 | uint32_t(g & 0xF8) << 2 | uint32_t(b >> 3));
        return;
    case IMAGE_FORMAT_ARGB1555:
        // One bit of alpha is left, taken from the top bit: 128 and above become opaque, 127 and
        // below transparent.
        putWord(p, uint32_t(a & 0x80) << 8 | uint32_t(r & 0xF8) << 7 | uint32_t(g & 0xF8) << 2 | uint32_t(b >> 3));
        return;
    case IMAGE_FORMAT_ARGB4444:
        putWord(p, uint32_t(a & 0xF0) << 8 | uint32_t(r & 0xF0) << 4 | uint32_t(g & 0xF0) | uint32_t(b >> 4));
        return;
    case IMAGE_FORMAT_RGB24: p[0] = r, p[1] = g, p[2] = b; return;
    case IMAGE_FORMAT_ABGR32: p[0] = a, p[1] = b, p[2] = g, p[3] = r; return;
    case IMAGE_FORMAT_BGRX32: p[0] = b, p[1] = g, p[2] = r, p[3] = 0; return;
    case IMAGE_FORMAT_BGRA32: p[0] = b, p[1] = g, p[2] = r, p[3] = a; return;
    case IMAGE_FORMAT_RESERVED: p[0] = r, p[1] = g, p[2] = b, p[3] = 0; return;
    case IMAGE_FORMAT_XBGR32: p[0] = 0, p[1] = b, p[2] = g, p[3] = r; return;
    case IMAGE_FORMAT_XRGB32: p[0] = 0, p[1] = r, p[2] = g, p[3] = b; return;
    default: return;
    }
}

void image_Free(Image* image)
{
    if (!image)
        return;
    mem_Free(image->pixels);
    releasePalette(image->palette);
    // The record goes last because its buffer pointers are read from it above.
    mem_Free(image);
}

void image_FreeData(Image* image)
{
    if (!image)
        return;
    mem_Free(image->pixels);
    image->pixels = nullptr;
    // The width, height and format stay, so checkSource refuses a non-empty record in this state
    // until it gets pixels again.
    if (image_IsPalettised(image->format)) {
        releasePalette(image->palette);
        image->palette = nullptr;
    }
}

void image_ReleaseBuffers(Image* image)
{
    if (!image)
        return;
    mem_Free(image->pixels);
    releasePalette(image->palette);
    image->pixels = nullptr;
    image->palette = nullptr;
}

bool image_Duplicate(Image* destination, const Image* source)
{
    if (!checkCopy(destination, source))
        return false;
    // Working on a local copy leaves the destination as it was when the allocation fails.
    Image copy = *source;
    // Whole rows are copied by pitch, padding included, so the copied pitch field stays right.
    copy.pixels = allocBuffer(uint64_t(source->pitch) * source->height, source->pixels);
    if (!copy.pixels) {
        LOG_TRACE();
        return false;
    }
    // Counted only after the pixels are there; an earlier count would leave a holder that no
    // record stands for when the allocation fails.
    if (copy.palette)
        sharePalette(copy.palette);
    *destination = copy;
    return true;
}

bool image_Copy(Image* destination, const Image* source)
{
    if (!checkCopy(destination, source))
        return false;
    Image copy = *source;
    copy.pixels = allocBuffer(uint64_t(source->pitch) * source->height, source->pixels);
    // The pointer taken over with the record belongs to the source. It is dropped at once so that
    // this copy never holds a palette it was not counted for.
    copy.palette = nullptr;
    if (!copy.pixels) {
        LOG_TRACE();
        return false;
    }
    if (image_IsPalettised(source->format) && source->palette && source->colourCount) {
        if (!clonePalette(copy, *source)) {
            // Only the pixels need freeing, since clonePalette fails before it has given the
            // record a palette.
            mem_Free(copy.pixels);
            LOG_TRACE();
            return false;
        }
    } else {
        // The count came over with the record and is reset to match the missing palette.
        copy.colourCount = 0;
    }
    *destination = copy;
    return true;
}

// Above this many pixels a 16-bit picture converts through a table of its
// words (building the table costs as much as converting 65,536 pixels).
constexpr uint64_t kWordTablePixels = 2 * 65536;

uint32_t image_ConvertCopy(Image* destination, const Image* source)
{
    if (!checkCopy(destination, source))
        return 0;
    // The same format needs no pixel work, and image_Copy also keeps the palette and the source's
    // pitch.
    if (destination->format == source->format)
        return image_Copy(destination, source);
    if (!checkFormat(destination->format))
        return 0;
    Image result{};
    // No palette is asked for: the two formats differ here and only format 1 is palettised, so
    // source and result cannot both need one.
    if (!allocateLike(&result, *source, destination->format, source->width, source->height, false)) {
        LOG_TRACE();
        return 0;
    }
    // Quantising to a palette is not supported: a format-1 result stays zero.
    const uint32_t inBytes = image_BytesPerPixel(source->format), outBytes = image_BytesPerPixel(result.format);
    // The limit itself still goes pixel by pixel: 512 x 256 is exactly 131,072 pixels, while 640 x
    // 480 with 307,200 uses the table.
    if (result.format != IMAGE_FORMAT_PAL8 && inBytes == 2 && outBytes &&
        uint64_t(source->width) * source->height > kWordTablePixels) {
        // A large picture of 16-bit words (a frame saved every frame) goes
        // through a table of all 65,536 words, each made by the pixel
        // functions themselves: the same bytes for a fraction of the work.
        std::vector<uint8_t> table(size_t(65536) * outBytes);
        for (uint32_t word = 0; word < 65536; ++word) {
            // Low byte first, the order in which getWord and the lookup below read a word.
            const uint8_t bytes[2] = {uint8_t(word), uint8_t(word >> 8)};
            ImagePixel p;
            // A null palette is enough because a format of 2 bytes per pixel is never the
            // palettised one.
            image_ReadPixel(bytes, nullptr, source->format, p);
            image_WritePixel(&table[size_t(word) * outBytes], result.format, p.a, p.r, p.g, p.b);
        }
        for (uint32_t y = 0; y < source->height; ++y) {
            const uint8_t* in = pixelAt(*source, 0, y);
            uint8_t* out = pixelAt(result, 0, y);
            // The two bytes form the table index: 0x34, 0x12 is word 0x1234, or 4660, whose RGB24
            // entry starts at byte 13,980.
            for (uint32_t x = 0; x < source->width; ++x, in += 2, out += outBytes)
                std::memcpy(out, &table[(size_t(in[0]) | size_t(in[1]) << 8) * outBytes], outBytes);
        }
    } else if (result.format != IMAGE_FORMAT_PAL8) {
        for (uint32_t y = 0; y < source->height; ++y)
            for (uint32_t x = 0; x < source->width; ++x) {
                ImagePixel p;
                // Goes through the checked read because a palettised source may hold indices
                // beyond its palette.
                readImagePixel(*source, pixelAt(*source, x, y), p);
                image_WritePixel(pixelAt(result, x, y), result.format, p.a, p.r, p.g, p.b);
            }
    }
    *destination = result;
    return 1;
}

uint32_t image_Convert(Image* image, uint32_t format)
{
    // A null image does not stop here; it falls through to inPlace, which reports it.
    if (image && image->format == format)
        return 1;
    Image fresh{};
    fresh.format = format;
    return inPlace(image, fresh, image_ConvertCopy);
}

bool image_Blit(Image* destination, int32_t x, int32_t y, const Image* source)
{
    if (!checkSource(source) || !checkSource(destination))
        return false;
    if (destination->format != source->format) {
        LOG_ERROR("Image mode is not supported");
        return false;
    }
    // Clipped to both images: rows and columns of the source that land inside
    // the destination.
    int64_t firstRow = y < 0 ? -int64_t(y) : 0;
    // Signed 64-bit sums hold any 32-bit height minus any offset. With a destination 100 wide, a
    // source 50 wide and x = -20, columns 20 to 49 are copied to 0 to 29; with x = 80, columns 0
    // to 19 go to 80 to 99.
    int64_t endRow = int64_t(destination->height) - y;
    if (endRow > int64_t(source->height))
        endRow = source->height;
    int64_t firstColumn = x < 0 ? -int64_t(x) : 0;
    int64_t endColumn = int64_t(destination->width) - x;
    if (endColumn > int64_t(source->width))
        endColumn = source->width;
    // No overlap counts as success with nothing written.
    if (firstRow >= endRow || firstColumn >= endColumn)
        return true;
    uint32_t bytes = image_BytesPerPixel(source->format);
    size_t rowBytes = size_t(endColumn - firstColumn) * bytes;
    // Palettised pixels move as bare indices; the two palettes are neither compared nor changed.
    for (int64_t row = firstRow; row < endRow; ++row)
        std::memcpy(pixelAt(*destination, uint32_t(x + firstColumn), uint32_t(y + row)),
                    pixelAt(*source, uint32_t(firstColumn), uint32_t(row)), rowBytes);
    return true;
}

uint32_t image_CanvasCopy(Image* destination, const Image* source)
{
    if (!checkCopy(destination, source))
        return 0;
    Image result{};
    if (!allocateLike(&result, *source, source->format, destination->width, destination->height, true)) {
        LOG_TRACE();
        return 0;
    }
    // The result needs no check: both records have the same supported format and the new buffer
    // exists. A canvas smaller than the source cuts it off at the right and bottom.
    image_Blit(&result, 0, 0, source);
    *destination = result;
    return 1;
}

uint32_t image_SetCanvas(Image* image, uint32_t width, uint32_t height)
{
    return inPlace(image, sized(width, height), image_CanvasCopy);
}

uint32_t image_TransposeCopy(Image* destination, const Image* source)
{
    if (!checkCopy(destination, source))
        return 0;
    Image result{};
    // Width and height change places, and the picture is mirrored about its main diagonal, not
    // rotated: in a 3 x 2 source the pixel at (2, 0) ends at (0, 2).
    if (!allocateLike(&result, *source, source->format, source->height, source->width, true)) {
        LOG_TRACE();
        return 0;
    }
    uint32_t bytes = image_BytesPerPixel(source->format);
    for (uint32_t row = 0; row < result.height; ++row)
        for (uint32_t column = 0; column < result.width; ++column)
            std::memcpy(pixelAt(result, column, row), pixelAt(*source, row, column), bytes);
    *destination = result;
    return 1;
}

uint32_t image_Transpose(Image* image) { return inPlace(image, Image{}, image_TransposeCopy); }

uint32_t image_Crop(Image* destination, const Image* source, int32_t x, int32_t y, uint32_t width, uint32_t height)
{
    if (!checkCopy(destination, source)) {
        if (destination)
            clearRecord(destination);
        return 0;
    }
    uint32_t left = x < 0 ? 0 : uint32_t(x);
    uint32_t top = y < 0 ? 0 : uint32_t(y);
    // An origin exactly on the right edge passes: no column is copied, yet the zero-filled rows
    // still count in the result. One exactly on the bottom edge leaves no row and fails further
    // down.
    if (left > source->width || top > source->height) {
        clearRecord(destination);
        return 0;
    }
    // The sum is taken in 64 bits so that a huge width cannot wrap past the test. With a source
    // 100 wide, left 80 and width 50, 20 columns are copied and the other 30 stay zero.
    uint32_t copyWidth = uint64_t(left) + width > source->width ? source->width - left : width;
    uint32_t copyHeight = uint64_t(top) + height > source->height ? source->height - top : height;
    Image result{};
    if (!allocateLike(&result, *source, source->format, width, height, true)) {
        clearRecord(destination);
        LOG_TRACE();
        return 0;
    }
    if (!copyHeight) {
        // The new buffers are already allocated at this point, so they are released before the
        // failure is returned.
        discard(&result);
        clearRecord(destination);
        return 0;
    }
    size_t rowBytes = size_t(copyWidth) * image_BytesPerPixel(source->format);
    for (uint32_t row = 0; row < copyHeight; ++row)
        if (rowBytes)
            std::memcpy(pixelAt(result, 0, row), pixelAt(*source, left, top + row), rowBytes);
    *destination = result;
    return copyHeight;
}

bool image_ScaleColours(Image* image, float red, float green, float blue)
{
    if (!checkSource(image))
        return false;
    auto scale = [](uint8_t value, float factor) -> uint8_t {
        float v = float(value) * factor;
        if (v > 255.0f)
            v = 255.0f;
        // Written as a negated comparison so that NaN, which fails every ordered comparison, also
        // becomes 0; converting NaN or a negative value to a byte would be undefined. 200 x 1.5 is
        // capped at 255, 101 x 0.5 gives 50.
        if (!(v > 0.0f))
            v = 0.0f;
        return uint8_t(v);
    };
    if (image_IsPalettised(image->format)) {
        if (!image->palette)
            return true;
        // The palette is changed where it lies, so records sharing it through image_Duplicate show
        // the new colours too.
        for (uint32_t i = 0; i < image->colourCount; ++i) {
            uint8_t* entry = image->palette + size_t(i) * 3;
            entry[0] = scale(entry[0], red);
            entry[1] = scale(entry[1], green);
            entry[2] = scale(entry[2], blue);
        }
        return true;
    }
    for (uint32_t y = 0; y < image->height; ++y)
        for (uint32_t x = 0; x < image->width; ++x) {
            uint8_t* address = pixelAt(*image, x, y);
            ImagePixel p{};
            image_ReadPixel(address, nullptr, image->format, p);
            image_WritePixel(address, image->format, p.a, scale(p.r, red), scale(p.g, green), scale(p.b, blue));
        }
    return true;
}

bool image_AlphaFromGrey(Image* destination, const Image* source)
{
    if (!destination || !source || !destination->pixels || !source->pixels)
        return false;
    // A palettised destination has no alpha per pixel to write; the source may be palettised,
    // because it is read through its palette.
    if (image_IsPalettised(destination->format) || !formatRow(destination->format) || !formatRow(source->format))
        return false;
    if (destination->width != source->width || destination->height != source->height)
        return false;
    for (uint32_t y = 0; y < source->height; ++y)
        for (uint32_t x = 0; x < source->width; ++x) {
            ImagePixel grey;
            readImagePixel(*source, pixelAt(*source, x, y), grey);
            uint8_t* address = pixelAt(*destination, x, y);
            ImagePixel p;
            // The destination's own colour is read first because image_WritePixel rewrites the
            // whole pixel.
            image_ReadPixel(address, nullptr, destination->format, p);
            // The sum is an int and cannot overflow a byte: at most 765 / 3 = 255, and (90, 120,
            // 31) gives 80. A destination format without alpha drops the value.
            image_WritePixel(address, destination->format, uint8_t((grey.r + grey.g + grey.b) / 3), p.r, p.g, p.b);
        }
    return true;
}

uint32_t image_IsPowerOfTwo(const Image* image)
{
    if (!image)
        return 0;
    // Subtracting 1 flips the lowest set bit and those below it, so only a single set bit leaves
    // nothing: 64 & 63 is 0, 96 & 95 is 64.
    return (image->width & (image->width - 1)) == 0 && (image->height & (image->height - 1)) == 0 ? 1 : 0;
}
