// ILBM pictures: an IFF "FORM" of type "ILBM" with "BMHD", "CMAP" and "BODY"
// chunks, decoded into a palettised image (format 1). Up to 8 bit planes,
// uncompressed or ByteRun1; a mask plane is skipped, other chunks ignored.
#pragma once
#include "renderer/image.h"

class UGP007_FileHandler;

#include <cstddef>
#include <cstdint>

constexpr uint32_t ILBM_MAX_SIZE = 5000; // pixels, either side
constexpr uint32_t ILBM_MAX_PLANES = 8;
constexpr uint32_t ILBM_BMHD_SIZE = 20;

// What the decoder uses of "BMHD".
struct IlbmHeader {
    uint32_t width;
    uint32_t height;
    uint32_t planes;
    uint32_t masking;     // 1: a mask plane follows the bit planes of every row
    uint32_t compression; // 0 none, otherwise ByteRun1
};

// Fills the record (format 1, pitch = width, buffers without an owner) and
// gives 1, or 0 with the reason reported; the record's buffers are cleared
// first and on failure.
uint32_t ilbm_Decode(Image* image, const void* data, size_t size);
// The same for a file that the handler loads.
uint32_t ilbm_Load(UGP007_FileHandler* handler, Image* image, const char* name);

// Unpack one body into width x height palette indices; false when the body ends
// before the picture does.
bool ilbm_UnpackRaw(const uint8_t* body, size_t size, const IlbmHeader& header, uint8_t* pixels);
bool ilbm_UnpackByteRun1(const uint8_t* body, size_t size, const IlbmHeader& header, uint8_t* pixels);
