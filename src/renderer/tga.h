// TGA pictures: decoding into an image record (colour-mapped, grey, true
// colour of 15, 16, 24 and 32 bits, raw or run-length encoded, any origin) and
// encoding an image record as an uncompressed top-down TGA file.
#pragma once
#include "renderer/image.h"

class UGP007_FileHandler;

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t TGA_HEADER_SIZE = 18;

// A new image record allocated under the owner (alignment 32) with its pixel
// buffer and palette hanging under the record, or null with the reason
// reported. Free it with image_Free.
Image* tga_Decode(void* owner, const void* data, size_t size);

// The whole file for the image. True, or false with the reason reported.
bool tga_EncodeBytes(const Image* image, std::vector<uint8_t>& out);
// The same into a zero-filled memory-manager buffer under the owner, which the
// caller frees with mem_Free.
uint32_t tga_Encode(void* owner, const Image* image, uint8_t** outBuffer, uint32_t* outSize);

// Loads a picture by its game name. With a file handler, a loose file of
// that name is read first and wins over what the handler serves (a package
// member); a loose file that does not decode gives way to the package's
// member, with a warning naming both; without one the picture would come from the packages, which are not
// searched yet, so the load fails. Null on failure; free with image_Free.
Image* tga_Load(UGP007_FileHandler* handler, const char* name, void* owner);
// Encodes the image and saves it through the handler (its default save mode).
// 1, or 0 with the reason reported.
uint32_t tga_Save(UGP007_FileHandler* handler, const char* name, const Image* image, void* owner);
