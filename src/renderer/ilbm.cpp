/*
 * Turns IFF ILBM pictures into 8-bit palettised images. Loading reads the whole file through the
 * file handler and passes it to the decoder, which finds the header, palette and body chunks,
 * checks the header, and unpacks the body row by row from bit planes into one index byte per
 * pixel. The chunks only point into the file data, so that data must live until decoding ends; the
 * finished image has its own palette and pixels. The image's fields other than its two pointers
 * are filled in only once every check has passed.
 */
#include "renderer/ilbm.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "foundation/file_handler.h"
#include "foundation/iff.h"

#include <cstring>
#include <vector>

namespace {

const char kNotIlbm[] = "iff.cpp: no ILBM image file! (0)";

constexpr uint32_t ID_ILBM = iff_MakeId('I', 'L', 'B', 'M');
constexpr uint32_t ID_BMHD = iff_MakeId('B', 'M', 'H', 'D');
constexpr uint32_t ID_CMAP = iff_MakeId('C', 'M', 'A', 'P');
constexpr uint32_t ID_BODY = iff_MakeId('B', 'O', 'D', 'Y');

// A view into the caller's data, not a copy. available is smaller than declared when the data ends
// inside the chunk.
struct Chunk {
    const uint8_t* data = nullptr;
    uint32_t declared = 0; // size in the chunk header
    size_t available = 0;  // bytes of it inside the data
};

struct IlbmChunks {
    Chunk bmhd, cmap, body;
};

// Walks the chunks of the FORM by their sizes. ILBM files follow the common
// IFF rule that an odd-sized chunk is followed by a pad byte, which the game's
// own IFF container (iff_Parse) does not have, so the walk is done here. A
// chunk cut off by the end of the data keeps what is there.
bool findChunks(const void* data, size_t size, IlbmChunks& chunks)
{
    ByteReader in(data, size);
    uint32_t form = in.u32be();
    uint32_t formSize = in.u32be();
    uint32_t type = in.u32be();
    // Only a wrong or cut-off FORM header fails here; missing chunks stay null in the result for
    // ilbm_Decode to judge.
    if (in.failed() || form != IFF_ID_FORM || type != ID_ILBM)
        return false;
    // The FORM's size leaves out its own 8 bytes of id and size. The smaller of the two ends is
    // used, so a size field that is too large cannot lead past the data.
    size_t end = size_t(formSize) + 8 < size ? size_t(formSize) + 8 : size;
    size_t pos = in.pos();
    while (pos + 8 <= end) {
        in.seek(pos);
        uint32_t id = in.u32be();
        uint32_t chunkSize = in.u32be();
        pos += 8;
        Chunk chunk{static_cast<const uint8_t*>(data) + pos, chunkSize, chunkSize < end - pos ? chunkSize : end - pos};
        Chunk* slot = id == ID_BMHD   ? &chunks.bmhd
                      : id == ID_CMAP ? &chunks.cmap
                      : id == ID_BODY ? &chunks.body
                                      : nullptr;
        // The first chunk of a kind counts; later ones with the same id are ignored.
        if (slot && !slot->data)
            *slot = chunk;
        // Tested before the step below, so pos never moves past end and end - pos cannot wrap.
        if (chunkSize >= end - pos)
            break;
        // A palette of 3 colours has 9 bytes, so the next chunk starts 10 bytes on.
        pos += size_t(chunkSize) + (chunkSize & 1);
    }
    return true;
}

// Row layout of a body: each plane row is padded to 16 pixels; the planes of
// an image row come one after another, plane 0 first, then any mask plane.
struct RowLayout {
    size_t planeRowBytes;
    size_t lineBytes;

    // A width of 20 is padded to 32 pixels, 4 bytes per plane row; with 5 planes and a mask plane
    // a line takes 24 bytes. Only masking 1 stores a plane of its own.
    explicit RowLayout(const IlbmHeader& h)
        : planeRowBytes(((size_t(h.width) + 15) & ~size_t(15)) / 8),
          lineBytes(planeRowBytes * (h.planes + (h.masking == 1 ? 1 : 0)))
    {
    }
};

// Gathers one bit from each plane, plane 0 giving the lowest bit of the index. The leftmost pixel
// is the highest bit of its byte: x = 10 reads bit 5 of byte 1. A mask plane lies after the planes
// read here and is skipped.
void planarToChunky(const uint8_t* line, const RowLayout& layout, const IlbmHeader& h, uint8_t* out)
{
    for (uint32_t x = 0; x < h.width; ++x) {
        size_t column = x / 8;
        uint32_t bit = 7 - x % 8;
        uint32_t index = 0;
        for (uint32_t p = 0; p < h.planes; ++p)
            index |= uint32_t((line[p * layout.planeRowBytes + column] >> bit) & 1) << p;
        out[x] = uint8_t(index);
    }
}

} // namespace

// pixels must have room for width * height bytes. When the data runs short, the rows already done
// stay written and the caller discards them.
bool ilbm_UnpackRaw(const uint8_t* body, size_t size, const IlbmHeader& header, uint8_t* pixels)
{
    RowLayout layout(header);
    ByteReader in(body, size);
    for (uint32_t y = 0; y < header.height; ++y) {
        const uint8_t* line = in.view(layout.lineBytes);
        if (!line)
            return false;
        planarToChunky(line, layout, header, pixels + size_t(y) * header.width);
    }
    return true;
}

// Each row is unpacked whole into a buffer and then converted. Packets do not carry over from one
// row to the next.
bool ilbm_UnpackByteRun1(const uint8_t* body, size_t size, const IlbmHeader& header, uint8_t* pixels)
{
    RowLayout layout(header);
    ByteReader in(body, size);
    std::vector<uint8_t> line(layout.lineBytes);
    for (uint32_t y = 0; y < header.height; ++y) {
        size_t filled = 0;
        while (filled < layout.lineBytes) {
            uint32_t n = in.u8();
            // A packet reaching past the row buffer is cut at its end.
            if (n >= 128) {
                // 254 repeats the next byte 3 times.
                size_t count = 257 - n;
                uint8_t value = in.u8();
                if (count > layout.lineBytes - filled)
                    count = layout.lineBytes - filled;
                std::memset(line.data() + filled, value, count);
                filled += count;
            } else {
                // 2 copies the 3 bytes that follow. All of them are consumed even if the row has
                // room for fewer, so the next read starts at a packet.
                size_t count = n + 1;
                const uint8_t* literal = in.view(count);
                if (!literal)
                    return false;
                if (count > layout.lineBytes - filled)
                    count = layout.lineBytes - filled;
                std::memcpy(line.data() + filled, literal, count);
                filled += count;
            }
            // The single-byte reads above are not tested on their own; this stops the loop before
            // a row built from missing data is converted.
            if (in.failed())
                return false;
        }
        planarToChunky(line.data(), layout, header, pixels + size_t(y) * header.width);
    }
    return true;
}

uint32_t ilbm_Decode(Image* image, const void* data, size_t size)
{
    if (!image || !data) {
        LOG_NULL_ARG();
        return 0;
    }
    // Cleared before the checks, so a refused file leaves no old pointers in the image. What they
    // pointed to is not freed here.
    image->pixels = nullptr;
    image->palette = nullptr;
    IlbmChunks chunks;
    if (!size || !findChunks(data, size, chunks) || !chunks.bmhd.data || chunks.bmhd.declared != ILBM_BMHD_SIZE ||
        chunks.bmhd.available != ILBM_BMHD_SIZE) {
        LOG_ERROR(kNotIlbm);
        return 0;
    }
    ByteReader bmhd(chunks.bmhd.data, ILBM_BMHD_SIZE);
    IlbmHeader h{};
    h.width = bmhd.u16be();
    h.height = bmhd.u16be();
    bmhd.skip(4); // x and y position
    h.planes = bmhd.u8();
    h.masking = bmhd.u8();
    h.compression = bmhd.u8();
    // An empty picture is a broken file like any other, so it is reported too.
    if (!h.width || !h.height) {
        LOG_ERROR("Illegal image dimensions");
        return 0;
    }
    if (h.width > ILBM_MAX_SIZE || h.height > ILBM_MAX_SIZE) {
        LOG_ERROR("iff.cpp: image too large");
        return 0;
    }
    if (h.planes > ILBM_MAX_PLANES) {
        LOG_ERROR("iff.cpp: too many colours!");
        return 0;
    }
    if (!chunks.cmap.data) {
        LOG_ERROR("iff.cpp: no palette!");
        return 0;
    }
    // An incomplete last entry is dropped: 50 bytes give 16 colours.
    uint32_t colourCount = uint32_t(chunks.cmap.available / 3);
    auto* palette = static_cast<uint8_t*>(mem_Alloc(nullptr, colourCount * 3, 1));
    auto* pixels = static_cast<uint8_t*>(mem_Alloc(nullptr, h.width * h.height, 1));
    if (!palette || !pixels) {
        mem_Free(palette);
        mem_Free(pixels);
        LOG_TRACE();
        return 0;
    }
    std::memcpy(palette, chunks.cmap.data, size_t(colourCount) * 3);
    std::memset(pixels, 0, size_t(h.width) * h.height);
    const char* failure = nullptr;
    if (!chunks.body.data)
        failure = "iff.cpp: no image data!";
    else if (!(h.compression ? ilbm_UnpackByteRun1 : ilbm_UnpackRaw)(chunks.body.data, chunks.body.available, h,
                                                                     pixels))
        failure = "iff.cpp: image data too short!";
    // The planes can encode more values than the palette holds: 6 planes reach 63, so with 32
    // colours an index of 40 is refused. Whoever looks up a pixel can then rely on its entry being
    // there.
    for (size_t i = 0, n = size_t(h.width) * h.height; !failure && i < n; ++i)
        if (pixels[i] >= colourCount)
            failure = "iff.cpp: colour index outside the palette!";
    if (failure) {
        mem_Free(palette);
        mem_Free(pixels);
        LOG_ERROR(failure);
        return 0;
    }
    image->format = IMAGE_FORMAT_PAL8;
    image->width = h.width;
    image->pitch = h.width;
    image->height = h.height;
    // From here the image owns both blocks.
    image->pixels = pixels;
    image->palette = palette;
    image->colourCount = colourCount;
    return 1;
}

uint32_t ilbm_Load(UGP007_FileHandler* handler, Image* image, const char* name)
{
    if (!handler) {
        LOG_ERROR("Fileobj pointer is null");
        return 0;
    }
    if (!image || !name) {
        LOG_NULL_ARG();
        return 0;
    }
    uint32_t size = 0;
    void* buffer = handler->LoadFile(name, &size);
    if (!buffer) {
        LOG_ERROR("Can't load iff file : ", name);
        return 0;
    }
    uint32_t result = ilbm_Decode(image, buffer, size);
    // Can go before the result is looked at, because the decoder copied all it keeps.
    handler->FreeBuffer(buffer);
    if (!result) {
        LOG_ERROR("Can't convert iff->image : ", name);
        return 0;
    }
    return 1;
}
