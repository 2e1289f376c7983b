// Texture handles of the 2D back end.
#include "renderer/gfx_texture.h"

#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "renderer/drender.h"
#include "renderer/geodraw.h"
#include "renderer/gfx.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "shell/main_package.h"

#include <cstring>
#include <vector>

namespace {

struct TextureTable {
    GFX_TEXTURE_CAPS caps;
    GFX_HANDLE_PC* handles[GFX_MAX_TEXTURES];
};

TextureTable table;

// Each turn of the loop clears the lowest set bit, so 0xF800 takes five turns and gives 5.
uint32_t countBits(uint32_t mask)
{
    uint32_t n = 0;
    for (; mask; mask &= mask - 1)
        ++n;
    return n;
}

// The shift of a colour mask: 0xF800 gives 11. The test for 0 is needed because the loop below
// would never meet a set bit.
uint32_t lowestBit(uint32_t mask)
{
    if (!mask)
        return 0;
    uint32_t n = 0;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++n;
    }
    return n;
}

// 100 gives 128, 128 stays 128 and 0 gives 1. The bound at 0x80000000 keeps the shift from running
// to 0 and looping for ever.
uint32_t roundUpPow2(uint32_t v)
{
    uint32_t p = 1;
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

// 800 gives 512; 0 stays 0.
uint32_t roundDownPow2(uint32_t v)
{
    uint32_t p = 1;
    while (p * 2 <= v && p < 0x80000000u)
        p <<= 1;
    return v ? p : 0;
}

// Compares addresses without reading through the handle, so a pointer whose record was already
// freed can be asked about. Null gives -1, although empty slots hold null too.
int slotOf(const GFX_HANDLE_PC* handle)
{
    for (int i = 0; i < int(GFX_MAX_TEXTURES); ++i)
        if (handle && table.handles[i] == handle)
            return i;
    return -1;
}

// Entry 0 of a palette near magenta is the colour key.
bool keyedPalette(const Image& image)
{
    // The limits are exclusive: 255, 0, 255 is the key, while 250, 0, 255 is not.
    return image.format == IMAGE_FORMAT_PAL8 && image.palette && image.colourCount >= 1 && image.palette[0] > 250 &&
           image.palette[1] < 5 && image.palette[2] > 250;
}

// The first checks of creating and updating a texture (both report as the creation).
bool creationChecks(GFX_HANDLE_PC** handle, const Image* image)
{
    // The first condition that fails picks the message, so only one is logged.
    const char* refused = !gfx_IsInitiated() ? "gfx_TextureCreatePlatform: GFX not initiated"
                          : !handle          ? "gfx_TextureCreatePlatform: pHandle == NULL"
                          : !image           ? "gfx_TextureCreatePlatform: pImage == NULL"
                                             : nullptr;
    if (refused)
        LOG_ERROR(refused);
    return !refused;
}

// Also takes a half-built record, which is why creation clears the record before filling it. It
// leaves the table alone; the caller empties the slot.
void gfxTextureFreeRecord(GFX_HANDLE_PC* record)
{
    if (record->image)
        image_Free(record->image);
    if (record->texture)
        drender_TextureFree(record->texture);
    mem_Free(record);
}

} // namespace

GFX_TEXTURE_CAPS texture_ReadCaps()
{
    GFX_TEXTURE_CAPS c{};
    c.powerOfTwo = drender_TexturePowerOfTwoOnly();
    c.square = drender_TextureSquareOnly();
    c.wideSurfaces = drender_WideSurfaces();
    c.minWidth = drender_TextureMinWidth();
    c.minHeight = drender_TextureMinHeight();
    c.maxWidth = drender_TextureMaxWidth();
    c.maxHeight = drender_TextureMaxHeight();
    return c;
}

void texture_Start()
{
    // Textures made under the earlier rules go before the new rules are read.
    texture_FreeAll();
    table.caps = texture_ReadCaps();
}

namespace {
// Handles in here still hold their slot in the table, so they count towards GFX_MAX_TEXTURES until
// they are freed.
std::vector<GFX_HANDLE_PC*> g_retired; // freed after the next 2D draw
} // namespace

void texture_FreeAll()
{
    // Waiting handles are still in the table and the loop below frees them; leaving them listed
    // would keep pointers to freed records.
    g_retired.clear();
    for (GFX_HANDLE_PC*& h : table.handles)
        if (h) {
            gfxTextureFreeRecord(h);
            h = nullptr;
        }
}

uint32_t texture_Count()
{
    uint32_t n = 0;
    for (GFX_HANDLE_PC* h : table.handles)
        n += h ? 1 : 0;
    return n;
}

// The rules are applied in turn, each on the result of the one before: power of two, square,
// device maximum, screen width, at least 1, then the limit on long thin shapes. The screen is
// asked for only when the device lacks wide surfaces.
bool texture_SizeFor(const GFX_TEXTURE_CAPS& caps, uint32_t imageWidth, uint32_t imageHeight, uint32_t* width,
                            uint32_t* height, const char* noScreenMessage)
{
    uint32_t w = imageWidth, h = imageHeight;
    if (caps.powerOfTwo) {
        w = roundUpPow2(w);
        h = roundUpPow2(h);
    }
    // The larger side wins, so that the image still fits: 256 x 64 becomes 256 x 256.
    if (caps.square && w != h)
        w = h = w > h ? w : h;
    if (caps.maxWidth && w > caps.maxWidth)
        w = caps.maxWidth;
    if (caps.maxHeight && h > caps.maxHeight)
        h = caps.maxHeight;
    if (!caps.wideSurfaces) {
        DRENDER_SCREEN screen;
        if (!drender_GetScreen(&screen)) {
            LOG_ERROR(noScreenMessage);
            return false;
        }
        if (w > screen.width) {
            // Rounds down here, since rounding up would pass the screen width again: on a screen
            // 800 wide, 1024 becomes 512. A square device then takes the smaller side for both.
            w = caps.powerOfTwo ? roundDownPow2(screen.width) : screen.width;
            if (caps.square)
                w = h = w < h ? w : h;
        }
    }
    // The divisions below need both sides to be nonzero.
    if (!w)
        w = 1;
    if (!h)
        h = 1;
    // Very long thin textures are refused by some devices.
    for (;;) {
        // Whole-number division: 64 x 1024 gives 16, so the width doubles to 128, where 8 is
        // accepted. Lying flat, 256 x 1 gives 256 and becomes 256 x 2.
        if (h / w > 8)
            w *= 2;
        else if (w / h >= 256)
            h *= 2;
        else
            break;
    }
    *width = w;
    *height = h;
    return true;
}

uint32_t texture_FitImage(Image* image, uint32_t width, uint32_t height, uint16_t* paddingX, uint16_t* paddingY)
{
    *paddingX = *paddingY = 0;
    if (width == image->width && height == image->height)
        return 1;
    // One side too small is enough to scale the whole image, even if the other side grows; the
    // image then fills the texture and needs no padding.
    if (width < image->width || height < image->height)
        return image_Resize(image, width, height);
    // Taken before image_SetCanvas changes the image's size. A 100 x 60 image in a 128 x 64
    // texture gives paddings of 28 and 4.
    const uint32_t addedX = width - image->width, addedY = height - image->height;
    if (!image_SetCanvas(image, width, height))
        return 0;
    *paddingX = uint16_t(addedX);
    *paddingY = uint16_t(addedY);
    return 1;
}

bool texture_DeviceOffers(const DRENDER_PIXELFORMAT* formats, uint32_t count, uint32_t imageFormat)
{
    uint32_t palettised = 0, bits = 0, r = 0, g = 0, b = 0, a = 0;
    if (!formats || !image_FormatInfo(imageFormat, &palettised, &bits, &r, &g, &b, &a))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const DRENDER_PIXELFORMAT& p = formats[i];
        // Bit counts and positions must both agree, as two formats can share their counts and
        // differ in channel order. A channel with an empty mask has no position, so its shift is
        // not compared.
        if (p.bitDepth == bits && p.redBits == countBits(r) && p.greenBits == countBits(g) &&
            p.blueBits == countBits(b) && p.alphaBits == countBits(a) && (!r || p.redShift == lowestBit(r)) &&
            (!g || p.greenShift == lowestBit(g)) && (!b || p.blueShift == lowestBit(b)) &&
            (!a || p.alphaShift == lowestBit(a)))
            return true;
    }
    return false;
}

// The order of the list is the order of preference. 0 means that none was found, so it cannot
// serve as a format number in a list.
uint32_t texture_FirstOffered(const DRENDER_PIXELFORMAT* formats, uint32_t count, const uint32_t* list, uint32_t listCount)
{
    for (uint32_t i = 0; i < listCount; ++i)
        if (texture_DeviceOffers(formats, count, list[i]))
            return list[i];
    return 0;
}

uint32_t texture_MipMapLevels()
{
    const uint32_t filter = gd_GetTextureFilter();
    return (filter == 1 || filter == 2 || filter == 4 || filter == 5) ? 8 : 0;
}

int gfx_TextureCreatePlatform(GFX_HANDLE_PC** handle, const Image* image)
{
    if (!creationChecks(handle, image))
        return 0;
    // Only a handle found in the table is refused; a leftover pointer that is not in it gets
    // overwritten on success.
    if (*handle && slotOf(*handle) >= 0) {
        LOG_ERROR("gfx_TextureCreatePlatform: Texture already created");
        return 0;
    }
    int free = -1;
    for (int i = 0; i < int(GFX_MAX_TEXTURES) && free < 0; ++i)
        if (!table.handles[i])
            free = i;
    if (free < 0) {
        LOG_ERROR("gfx_TextureCreatePlatform: Texture handles overflowed!");
        return 0;
    }
    auto* record = static_cast<GFX_HANDLE_PC*>(mem_Alloc(nullptr, sizeof(GFX_HANDLE_PC), alignof(GFX_HANDLE_PC)));
    if (!record) {
        LOG_ERROR("gfx_TextureCreatePlatform: Couldn't allocate memory for GFX_HANDLE_PC");
        return 0;
    }
    *record = GFX_HANDLE_PC{}; // blocks come uncleared
    // The record enters the table and *handle only at the very end, so a failure has just the
    // record and what hangs on it to free.
    auto fail = [&]() {
        gfxTextureFreeRecord(record);
        return 0;
    };
    record->image = static_cast<Image*>(mem_Alloc(nullptr, sizeof(Image), alignof(Image)));
    if (record->image)
        *record->image = Image{};
    if (!record->image || !image_Copy(record->image, image)) {
        LOG_TRACE();
        return fail();
    }
    Image& copy = *record->image;
    // Kept from before the fitting below, which may change the copy's size.
    record->width = uint16_t(copy.width);
    record->height = uint16_t(copy.height);

    uint32_t width = 0, height = 0;
    if (!texture_SizeFor(table.caps, copy.width, copy.height, &width, &height,
                            "gfx_TextureCreatePlatform: Couldn't get screen from drender") ||
        !texture_FitImage(&copy, width, height, &record->paddingX, &record->paddingY)) {
        LOG_TRACE();
        return fail();
    }

    DRENDER_PIXELFORMAT* formats = nullptr;
    const uint32_t formatCount = drender_GetTexturePixelFormats(&formats);
    if (!formatCount || !formats) {
        LOG_ERROR("gfx_TextureLoadPlatform: Couldn't get TexturePixelFormats from drender");
        return fail();
    }
    // Image format numbers in order of preference, one list for each kind of source image; the
    // first one the device offers is used.
    static const uint32_t keyedList[] = {5, 6, 10, 8, 4};
    static const uint32_t alphaList[] = {10, 8, 6};
    static const uint32_t paletteList[] = {1, 3, 4, 2, 7, 9, 11, 12, 13, 10, 8};
    static const uint32_t otherList[] = {3, 4, 2, 7, 9, 11, 12, 13, 10, 8, 3, 4};
    const uint32_t* list = otherList;
    uint32_t listCount = sizeof otherList / sizeof otherList[0];
    if (keyedPalette(copy)) {
        // Changes the private copy, not the caller's palette. It must follow the keyedPalette test
        // and precede image_Convert, so that the magenta is not carried into the converted pixels.
        copy.palette[0] = copy.palette[1] = copy.palette[2] = 0;
        record->flags |= GFX_HANDLE_TRANSPARENT;
        list = keyedList;
        listCount = sizeof keyedList / sizeof keyedList[0];
    } else if (copy.format == IMAGE_FORMAT_BGRA32 || copy.format == IMAGE_FORMAT_ABGR32 ||
               copy.format == IMAGE_FORMAT_ARGB4444) {
        record->flags |= GFX_HANDLE_TRANSPARENT;
        list = alphaList;
        listCount = sizeof alphaList / sizeof alphaList[0];
    } else if (copy.format == IMAGE_FORMAT_PAL8) {
        list = paletteList;
        listCount = sizeof paletteList / sizeof paletteList[0];
    }
    const uint32_t chosen = texture_FirstOffered(formats, formatCount, list, listCount);
    if (!chosen) {
        LOG_ERROR("gfx_TextureLoadPlatform: Couldn't find a suitable texture pixelformat");
        return fail();
    }
    if (!image_Convert(&copy, chosen)) {
        LOG_TRACE();
        return fail();
    }
    // Set just before the creation it is meant for, as the level count is not an argument of
    // drender_CreateTexture.
    drender_TextureSetMipMapLevels(texture_MipMapLevels());
    if (!drender_CreateTexture(&record->texture, &copy, nullptr)) {
        LOG_TRACE();
        return fail();
    }
    // The texture holds the pixels now (and its system-memory copy for a
    // lost device); the copy is asked only for its format and size.
    image_FreeData(&copy);
    table.handles[free] = record;
    *handle = record;
    return 1;
}

int gfx_TextureLoadPlatform(GFX_HANDLE_PC** handle, const char* name)
{
    if (!gfx_IsInitiated()) {
        LOG_ERROR("gfx_TextureLoadPlatform: GFX not initiated");
        return 0;
    }
    if (!handle) {
        LOG_ERROR("gfx_TextureLoadPlatform: pHandle == NULL");
        return 0;
    }
    Image* image = tga_Load(main_PakHandler, name, nullptr);
    if (!image) {
        LOG_ERROR("gfx_TextureLoadPlatform: Couldn't load texture");
        return 0;
    }
    // Creation works on its own copy, so the loaded image is freed whether or not it succeeded.
    const int made = gfx_TextureCreatePlatform(handle, image);
    image_Free(image);
    if (!made) {
        LOG_TRACE();
        return 0;
    }
    return 1;
}

int gfx_TextureUpdatePlatform(GFX_HANDLE_PC** handle, const Image* image)
{
    if (!creationChecks(handle, image))
        return 0;
    GFX_HANDLE_PC* record = *handle;
    // The image must already be in the format chosen at creation, which gfx_TextureGetFormat tells
    // and which may differ from the source's; nothing is converted here. A mismatch returns 0
    // without a log entry.
    if (slotOf(record) < 0 || !record->image || record->image->format != image->format)
        return 0;
    return drender_UpdateTexture(&record->texture, image);
}

int gfx_TextureGetFormat(uint32_t* format, GFX_HANDLE_PC** handle)
{
    if (!format || !handle || slotOf(*handle) < 0 || !(*handle)->image) {
        LOG_NULL_ARG();
        return 0;
    }
    *format = (*handle)->image->format;
    return 1;
}

// Empties the slot and the caller's pointer. Other copies of the pointer are left as they are, but
// slotOf no longer finds them.
void gfx_TextureFreePlatform(GFX_HANDLE_PC** handle)
{
    if (!handle)
        return;
    const int slot = slotOf(*handle);
    if (slot < 0)
        return;
    gfxTextureFreeRecord(table.handles[slot]);
    table.handles[slot] = nullptr;
    *handle = nullptr;
}

void texture_FreeAfterDraw(GFX_HANDLE_PC** handle)
{
    if (!handle || slotOf(*handle) < 0)
        return;
    // The caller's pointer is cleared at once, so it can create the replacement in the same frame;
    // that one takes another slot while the old texture waits.
    g_retired.push_back(*handle);
    *handle = nullptr;
}

void texture_RetiredFree()
{
    // h is a copy of the list entry, so the call clears only the copy. An entry already freed by
    // then is no longer in the table and is passed over.
    for (GFX_HANDLE_PC* h : g_retired)
        gfx_TextureFreePlatform(&h);
    g_retired.clear();
}
