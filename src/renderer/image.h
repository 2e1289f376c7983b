// The image record every picture passes through (loaders, textures, fonts,
// screenshots), its thirteen pixel formats, the per-pixel read and write
// rules all conversions rest on, and the whole-image operations. The
// operations are plain functions over the record and keep no state.
#pragma once
#include <cstdint>

struct Image {
    uint32_t format;      // pixel format number 1..13 (IMAGE_FORMAT_*)
    uint32_t width;       // pixels per row
    uint32_t pitch;       // bytes per row
    uint32_t height;      // rows; row 0 is the top row
    uint8_t* pixels;      // height x pitch bytes
    uint8_t* palette;     // colourCount x 3 bytes (R, G, B); null for direct colour
    uint32_t colourCount; // palette entries; 0 for direct colour
};

// Pixel formats. Byte layouts are lowest address first; 16-bit words are
// little-endian. "Key" formats read pure magenta (255, 0, 255) as transparent.
enum : uint32_t {
    IMAGE_FORMAT_PAL8 = 1,      // palette index; index 0 reads as transparent
    IMAGE_FORMAT_BGR24 = 2,     // B, G, R (key)
    IMAGE_FORMAT_RGB565 = 3,    // word R5 G6 B5
    IMAGE_FORMAT_XRGB1555 = 4,  // word x1 R5 G5 B5, top bit written 0
    IMAGE_FORMAT_ARGB1555 = 5,  // word A1 R5 G5 B5
    IMAGE_FORMAT_ARGB4444 = 6,  // word A4 R4 G4 B4
    IMAGE_FORMAT_RGB24 = 7,     // R, G, B (key)
    IMAGE_FORMAT_ABGR32 = 8,    // A, B, G, R
    IMAGE_FORMAT_BGRX32 = 9,    // B, G, R, 0 (key)
    IMAGE_FORMAT_BGRA32 = 10,   // B, G, R, A
    IMAGE_FORMAT_RESERVED = 11, // no size; read like RGB24, written R, G, B, 0; refused by the whole-image operations
    IMAGE_FORMAT_XBGR32 = 12,   // 0, B, G, R (key)
    IMAGE_FORMAT_XRGB32 = 13,   // 0, R, G, B (key)
    IMAGE_FORMAT_COUNT = 13,
};

struct ImagePixel {
    uint8_t a, r, g, b;
};

// Format queries. image_FormatInfo returns 1 and fills every non-null output
// for formats with a size, and returns 0 leaving the outputs untouched for the
// reserved format 11 and numbers outside 1..13. The single-field queries give 0
// for those.
uint32_t image_FormatInfo(uint32_t format, uint32_t* palettised, uint32_t* bitsPerPixel, uint32_t* redMask,
                          uint32_t* greenMask, uint32_t* blueMask, uint32_t* alphaMask);
uint32_t image_BitsPerPixel(uint32_t format);
uint32_t image_BytesPerPixel(uint32_t format);
uint32_t image_IsPalettised(uint32_t format);
uint32_t image_RedMask(uint32_t format);
uint32_t image_AlphaMask(uint32_t format);

// Pixel rules. Channels are truncated, never rounded; 5- and 6-bit fields are
// shifted into the top of the byte with the low bits 0. A palettised read
// needs a palette holding the index. Out-of-range formats read white with A
// left as it was, and write nothing (nor does format 1).
void image_ReadPixel(const uint8_t* address, const uint8_t* palette, uint32_t format, ImagePixel& out);
void image_WritePixel(uint8_t* address, uint32_t format, uint8_t a, uint8_t r, uint8_t g, uint8_t b);

// Buffer release. image_Free frees pixels, palette and the record itself (a
// memory-manager block, as the loaders give). image_FreeData frees pixels and,
// for a palettised format, the palette and keeps the record; image_ReleaseBuffers
// frees both whatever the format. The freed pointers are cleared.
void image_Free(Image* image);
void image_FreeData(Image* image);
void image_ReleaseBuffers(Image* image);

// Whole-image operations. The "Copy" forms fill a destination record (its
// old contents are overwritten, not freed) with new buffers allocated without
// an owner; the in-place forms replace the image's buffers on success and leave
// the image untouched on failure. All give 1 (image_Copy true) on success and
// 0 (false) on failure: an allocation that fails or an unsupported format is
// reported.
bool image_Copy(Image* destination, const Image* source);
// A copy with its own pixel buffer that shares the source's palette (the
// same pointer). The palette is freed when the last record holding it lets
// it go (image_Free, image_FreeData, image_ReleaseBuffers, or an in-place
// operation replacing it), whichever of the source, the copy or a duplicate
// of either goes first. The palette must be a memory-manager block (as every
// release here takes it to be); once shared it leaves the tree it hung in, so
// that freeing the source's record with its tree leaves it to the copy.
bool image_Duplicate(Image* destination, const Image* source);
// Destination format preset. Converting to format 1 is not supported: the
// result has no palette and zero pixels.
uint32_t image_ConvertCopy(Image* destination, const Image* source);
uint32_t image_Convert(Image* image, uint32_t format); // nothing happens for the image's own format
// Nearest neighbour, sampling at pixel centres. Destination width and height preset.
uint32_t image_ResizeCopy(Image* destination, const Image* source);
uint32_t image_Resize(Image* image, uint32_t width, uint32_t height);
// Nearest neighbour into an existing image of any format with its own buffers.
// A direct-colour source into a palettised destination is refused (no quantiser).
bool image_ResampleInto(Image* destination, const Image* source);
// 2 x 2 box filter; an odd last column or row is dropped. A palettised image
// keeps the top-left index of each block and its palette (as image_ShrinkCopy
// with shift 1), here and in image_HalveAlphaCopy.
uint32_t image_HalveCopy(Image* destination, const Image* source);
uint32_t image_Halve(Image* image);
// 2^shift box filter; a palettised image takes the top-left index of each block.
bool image_ShrinkCopy(Image* destination, const Image* source, uint32_t shift);
uint32_t image_Shrink(Image* image, uint32_t shift);
// 2 x 2 box filter that keeps cut-out edges solid: alpha x 1.25, below 100 cut to 0.
uint32_t image_HalveAlphaCopy(Image* destination, const Image* source);
uint32_t image_HalveAlpha(Image* image);
// Pads with zero pixels (the source at the top left). Destination width and height preset.
uint32_t image_CanvasCopy(Image* destination, const Image* source);
uint32_t image_SetCanvas(Image* image, uint32_t width, uint32_t height);
uint32_t image_TransposeCopy(Image* destination, const Image* source);
uint32_t image_Transpose(Image* image);
// Copies the rectangle at (x, y) into a new w x h image (a negative origin is
// taken as 0, the size kept; what lies outside the source stays zero). Gives
// the number of rows copied, 0 on failure (null images, an origin beyond the
// source, no row to copy or a failed allocation; the destination is then empty).
uint32_t image_Crop(Image* destination, const Image* source, int32_t x, int32_t y, uint32_t width, uint32_t height);
// Copies the source into the destination at (x, y), clipped to both images.
// Both must have the same format.
bool image_Blit(Image* destination, int32_t x, int32_t y, const Image* source);
// Multiplies R, G and B (palette entries for a palettised image), capped at 255.
bool image_ScaleColours(Image* image, float red, float green, float blue);
// Destination alpha = (R + G + B) / 3 of the source pixel; silently nothing
// unless both images have pixels, equal sizes and the destination is direct colour.
bool image_AlphaFromGrey(Image* destination, const Image* source);
// Area-filtered scaling into a 565 image. Destination width and height preset.
bool image_ScaleTo565(Image* destination, const Image* source);
// Area-filtered scaling of R, G, B bytes (3 per pixel) into 16-bit words:
// is565 1 gives R5 G6 B5, 0 gives R5 G5 B5.
void image_ScaleFiltered16(const uint8_t* sourcePixels, uint32_t sourcePitch, uint32_t sourceWidth,
                           uint32_t sourceHeight, uint8_t* destinationPixels, uint32_t destinationPitch,
                           uint32_t destinationWidth, uint32_t destinationHeight, uint32_t is565);
// Mean colour (R, G, B) of the rectangle at (x0, y0) of the given band size,
// weighting partly covered pixels; pixels outside the source count as black.
void image_AreaSample(const uint8_t* pixels, uint32_t pitch, uint32_t width, uint32_t height, float x0, float y0,
                      float bandWidth, float bandHeight, float rgb[3]);
// 1 when width and height are powers of two (0 counts as one); 0 for null.
uint32_t image_IsPowerOfTwo(const Image* image);
