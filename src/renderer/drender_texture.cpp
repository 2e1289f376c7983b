// The texture list: every texture of the program, made from an image, shared
// by name, and restored from its system-memory copy after a surface loss.
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "renderer/drender_detail.h"
#include "renderer/dx_errors.h"
#include "renderer/image.h"
#include "shell/window_handle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The records form a doubly linked list in order of creation, with head and tail both null when it
// is empty. count must match its length, because findRecord stops after that many records and a
// new record takes its serial from it.
struct TextureList {
    uint32_t count;
    DRENDER_TEXTURE* head;
    DRENDER_TEXTURE* tail;
    // Creation settings, kept until changed.
    uint32_t mipMapMaximum;
    // Copied into each texture at its creation, as translucent is; a later change leaves existing
    // textures as they were.
    uint32_t keyed;
    uint32_t translucent;
    uint32_t createFlags; // reset by each creation, no other effect
    // These limits feed drender_TextureMinWidth and its three siblings. drender_CreateTexture
    // checks the image against the device's own maximums instead.
    uint32_t minWidth = 1, minHeight = 1;
    uint32_t maxWidth = 65535, maxHeight = 65535;
};

TextureList textures;

const char kDrenderTextureOutOfVideoMemory[] = "Out of VideoMemory. Try a lower resolution.";

// The device texture format each image format asks for.
struct SoughtFormat {
    // A shift is the position of the channel's lowest bit in the pixel. The row {16, 0, 0, 5, 11,
    // 6, 5, 5, 0} has red in bits 11 to 15, green in 5 to 10 and blue in 0 to 4.
    uint32_t depth, alphaBits, alphaShift, redBits, redShift, greenBits, greenShift, blueBits, blueShift;
};

// Image format n uses row n - 1, so the rows must keep the order of the format numbers, and a
// format must be known to lie between 1 and IMAGE_FORMAT_COUNT before it is used as an index.
const SoughtFormat kSought[IMAGE_FORMAT_COUNT] = {
    {8, 0, 0, 0, 0, 0, 0, 0, 0},    {24, 0, 0, 8, 16, 8, 8, 8, 0},  {16, 0, 0, 5, 11, 6, 5, 5, 0},
    {16, 0, 0, 5, 10, 5, 5, 5, 0},  {16, 1, 15, 5, 10, 5, 5, 5, 0}, {16, 4, 12, 4, 8, 4, 4, 4, 0},
    {24, 0, 0, 8, 0, 8, 8, 8, 16},  {32, 8, 0, 8, 8, 8, 16, 8, 24}, {32, 0, 0, 8, 16, 8, 8, 8, 0},
    {32, 8, 24, 8, 16, 8, 8, 8, 0}, {32, 0, 0, 8, 0, 8, 8, 8, 16},  {32, 0, 0, 8, 24, 8, 16, 8, 8},
    {32, 0, 0, 8, 8, 8, 16, 8, 24},
};

// All fields must agree exactly, alpha included: a 16-bit format with one alpha bit does not serve
// an image format with the same colours and no alpha.
bool matches(const DRENDER_PIXELFORMAT& p, const SoughtFormat& f)
{
    return p.bitDepth == f.depth && p.alphaBits == f.alphaBits && p.alphaShift == f.alphaShift &&
           p.redBits == f.redBits && p.redShift == f.redShift && p.greenBits == f.greenBits &&
           p.greenShift == f.greenShift && p.blueBits == f.blueBits && p.blueShift == f.blueShift;
}

bool ready()
{
    const DRenderState& s = drender_state;
    return s.initiated && s.display && s.device && s.currentDevice;
}

template <typename T>
void drenderTextureRelease(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// Handle, system texture, video surface, system surface: the order the
// interfaces depend on each other.
void releaseInterfaces(DRENDER_TEXTURE* t)
{
    // Each release skips a null pointer, so a record whose creation stopped halfway can be freed
    // in the same way.
    drenderTextureRelease(t->handle);
    drenderTextureRelease(t->systemTexture);
    drenderTextureRelease(t->videoSurface);
    drenderTextureRelease(t->systemSurface);
}

// Does not touch the list. A linked record has to be unlinked first, as drender_TextureFree does,
// because its links are cleared and its memory given back here.
void drenderTextureFreeRecord(DRENDER_TEXTURE* t)
{
    releaseInterfaces(t);
    std::memset(static_cast<void*>(t), 0, sizeof *t);
    mem_Free(t);
}

// The handle is only compared with those in the list and not followed, so an unknown one simply
// gives null.
DRENDER_TEXTURE* findRecord(const VideoTexture* handle)
{
    if (!handle)
        return nullptr;
    uint32_t n = 0;
    for (DRENDER_TEXTURE* t = textures.head; t && n < textures.count; t = t->next, ++n)
        if (t->handle == handle)
            return t;
    return nullptr;
}

bool containsText(const char* name, const char* part) { return name && std::strstr(name, part); }

// One static buffer serves all calls, so a text must be used before the next call. Values above
// 2147483647 come out negative.
const char* number(uint32_t value)
{
    static char text[16];
    std::snprintf(text, sizeof text, "%d", int32_t(value));
    return text;
}

// Copies the image's pixels into a locked surface row by row with each side's
// own pitch, after checking that the surface holds exactly this image.
bool copyRows(const VideoSurfaceDesc& desc, const Image& image)
{
    const uint32_t bytes = image_BytesPerPixel(image.format);
    const uint64_t rowBytes = uint64_t(image.width) * bytes;
    // A row of 64 pixels at 2 bytes takes 128 bytes, and either pitch may be longer but not
    // shorter. The negative test stands before the cast, which would turn a negative pitch into a
    // huge one.
    if (!bytes || desc.width != image.width || desc.height != image.height || rowBytes > image.pitch ||
        desc.pitch < 0 || rowBytes > uint64_t(desc.pitch) || !desc.pixels || !image.pixels)
        return false;
    // An equal pixel size is not enough: 5-6-5 and 1-5-5-5 both take 2 bytes, but the same bits
    // mean other colours. The public callers check the format number before it gets here as an
    // index.
    if (!matches(drender_PixelFormatOf(desc.format), kSought[image.format - 1]))
        return false;
    auto* to = static_cast<uint8_t*>(desc.pixels);
    for (uint32_t y = 0; y < image.height; ++y)
        std::memcpy(to + size_t(y) * size_t(desc.pitch), image.pixels + size_t(y) * image.pitch, size_t(rowBytes));
    return true;
}

// Locks a surface for writing, copies the image in and unlocks it. 0: the
// lock failed; -1: the surface does not fit the image.
int fillSurface(VideoSurface* surface, const Image& image)
{
    VideoSurfaceDesc desc;
    if (surface->Lock(&desc, VIDEO_LOCK_WAIT | VIDEO_LOCK_WRITEONLY) != VIDEO_OK)
        return 0;
    bool copied = copyRows(desc, image);
    surface->Unlock();
    return copied ? 1 : -1;
}

// The levels below the top of a mip chain, each from a halving of the one above.
void fillMipLevels(VideoSurface* top, const Image& image, uint32_t levels)
{
    // The working copy shares the image's palette: halving it replaces its
    // buffers, never the image's.
    Image work{};
    if (!image_Duplicate(&work, &image)) {
        LOG_TRACE();
        return;
    }
    VideoSurface* level = top;
    // levels includes the top one, which the caller has already filled, so a count of 5 fills 4
    // more. Each level is asked for from the one above it, not from the top.
    for (uint32_t i = 1; i < levels; ++i) {
        VideoSurface* next = nullptr;
        if (level->GetAttachedSurface(VIDEO_CAPS_TEXTURE | VIDEO_CAPS_MIPMAP, &next) != VIDEO_OK || !next)
            break;
        next->Release(); // the chain keeps the level
        level = next;
        // A palette index cannot be averaged: a palettised level takes one index of each 2 x 2 block.
        uint32_t halved = image_IsPalettised(work.format) ? image_Shrink(&work, 1) : image_Halve(&work);
        if (!halved)
            break;
        fillSurface(level, work); // a level that cannot be locked keeps its contents
    }
    image_FreeData(&work);
}

bool createPalette(DRENDER_TEXTURE* t, const Image& image)
{
    VideoPaletteEntry entries[256] = {};
    // The image's palette holds three bytes per colour, red first. Entries beyond colourCount stay
    // zero, which is black.
    for (uint32_t i = 0; i < 256 && i < image.colourCount && image.palette; ++i) {
        entries[i].red = image.palette[3 * i];
        entries[i].green = image.palette[3 * i + 1];
        entries[i].blue = image.palette[3 * i + 2];
    }
    VideoPalette* palette = nullptr;
    VideoResult r = drender_state.display->CreatePalette(VIDEO_PAL_8BIT | VIDEO_PAL_ALLOW256, entries, &palette);
    if (r != VIDEO_OK) {
        LOG_ERROR("drender_CreateTexture: Couldn't Create Palette", drender_DDrawErrorText(r));
        return false;
    }
    r = t->videoSurface->SetPalette(palette);
    if (r == VIDEO_OK)
        r = t->systemSurface->SetPalette(palette);
    // The local reference is given up on either outcome; a surface that took the palette holds its
    // own, as in DirectDraw.
    palette->Release();
    if (r != VIDEO_OK) {
        LOG_ERROR("drender_CreateTexture: Couldn't Set Palette", drender_DDrawErrorText(r));
        return false;
    }
    return true;
}

// The failed texture is not in the list yet, so the total covers the textures made before it. Each
// memory figure is logged only if its query succeeds.
void reportOutOfTextureMemory(VideoResult r)
{
    LOG_ERROR("drender_CreateTexture: Couldn't Create Texture Surface", drender_DDrawErrorText(r));
    LOG_ERROR("drender_CreateTexture: TotalTheoreticalTextureSize:  ", number(drender_TextureTotalSize()));
    uint32_t value = 0;
    if (drender_AvailableLocalTextureMemory(&value))
        LOG_ERROR("drender_CreateTexture: AvailableLocalTextureMemory:  ", number(value));
    if (drender_AvailableTextureMemory(&value))
        LOG_ERROR("drender_CreateTexture: AvailableTextureMemory:  ", number(value));
    if (drender_AvailableLocalVideoMemory(&value))
        LOG_ERROR("drender_CreateTexture: AvailableLocalVideoMemory:  ", number(value));
}

// Gives 0 for no mip chain, otherwise a count that includes the top level. "multi_" or "nomip_"
// anywhere in the name switches the chain off; a null name does not.
uint32_t mipMapLevelsFor(const Image& image, const char* name)
{
    if (textures.mipMapMaximum < 2 || !drender_TexturePowerOfTwoOnly() || containsText(name, "multi_") ||
        containsText(name, "nomip_"))
        return 0;
    uint32_t smaller = image.width < image.height ? image.width : image.height;
    uint32_t lowest = drender_LowestBit(smaller);
    // If drender_LowestBit gives 8 the count is 7, cut to 4 under a maximum of 4; results of 0 and
    // 1 both give 1. The smaller side decides, as it runs out first when halved.
    uint32_t levels = lowest > 1 ? lowest - 1 : 1;
    return levels < textures.mipMapMaximum ? levels : textures.mipMapMaximum;
}

VideoResult createVideoSurface(const DRENDER_TEXTURE& t, const VideoPixelFormat& format, VideoSurface** out)
{
    VideoSurfaceDesc desc;
    desc.flags = VIDEO_SD_CAPS | VIDEO_SD_WIDTH | VIDEO_SD_HEIGHT | VIDEO_SD_PIXELFORMAT | VIDEO_SD_TEXTURESTAGE;
    desc.caps = VIDEO_CAPS_TEXTURE | VIDEO_CAPS_VIDEOMEMORY | VIDEO_CAPS_ALLOCONLOAD;
    if (t.mipMapLevels) {
        desc.flags |= VIDEO_SD_MIPMAPCOUNT;
        desc.mipMapCount = t.mipMapLevels;
        desc.caps |= VIDEO_CAPS_MIPMAP | VIDEO_CAPS_COMPLEX;
    }
    // Local video memory is demanded unless the mode flags allow textures outside it.
    if (!(drender_state.modeFlags & DRENDER_NONLOCAL_TEXTURES))
        desc.caps |= VIDEO_CAPS_LOCALVIDMEM;
    desc.width = t.width;
    desc.height = t.height;
    desc.format = format;
    desc.textureStage = 0;
    textures.createFlags = 0;
    VideoResult r = drender_state.display->CreateSurface(desc, out);
    // A failure leads to one more attempt that differs only in naming texture stage 1, and the
    // caller sees the result of that one.
    if (r != VIDEO_OK) {
        desc.textureStage = 1;
        r = drender_state.display->CreateSurface(desc, out);
    }
    return r;
}

VideoResult createSystemSurface(const DRENDER_TEXTURE& t, const VideoPixelFormat& format, VideoSurface** out)
{
    VideoSurfaceDesc desc;
    desc.flags = VIDEO_SD_CAPS | VIDEO_SD_WIDTH | VIDEO_SD_HEIGHT | VIDEO_SD_PIXELFORMAT;
    desc.caps = VIDEO_CAPS_TEXTURE | VIDEO_CAPS_SYSTEMMEMORY;
    // Size, format and number of levels must match the video surface's, because Load copies this
    // chain into that one.
    if (t.mipMapLevels) {
        desc.flags |= VIDEO_SD_MIPMAPCOUNT;
        desc.mipMapCount = t.mipMapLevels;
        desc.caps |= VIDEO_CAPS_MIPMAP | VIDEO_CAPS_COMPLEX;
    }
    desc.width = t.width;
    desc.height = t.height;
    desc.format = format;
    return drender_state.display->CreateSurface(desc, out);
}

// Lets drender_CreateTexture and drender_UpdateTexture share imageFits while each logs under its
// own name.
struct ImageTexts {
    const char* noBitmap;
    const char* tooWide;
    const char* tooHigh;
};

// The image has pixels and fits the device's largest texture.
bool imageFits(const Image& image, const ImageTexts& texts)
{
    const Video3DCaps& caps = drender_state.currentDevice->deviceDesc;
    // The tests run in this order and only the first reason is logged. A side equal to the
    // device's limit passes.
    const char* refused = !image.pixels                          ? texts.noBitmap
                          : image.width > caps.maxTextureWidth   ? texts.tooWide
                          : image.height > caps.maxTextureHeight ? texts.tooHigh
                                                                 : nullptr;
    if (refused)
        LOG_ERROR(refused);
    return !refused;
}

} // namespace

// Checks the image first, then builds a record outside the list and links it only once its pixels
// are loaded. A failure on the way therefore needs no unlinking, just drenderTextureFreeRecord,
// and the caller's handle stays null.
int drender_CreateTexture(VideoTexture** outHandle, const Image* image, const char* name)
{
    if (!ready()) {
        LOG_ERROR("drender_CreateTexture: DRender not initiated");
        return 0;
    }
    if (!outHandle) {
        LOG_NULL_ARG();
        return 0;
    }
    *outHandle = nullptr;
    // A known name wins over the image, which is then not looked at and may be null. The handle is
    // shared without counting its users, so drender_TextureFree removes it for all of them.
    if (name) {
        if (VideoTexture* found = drender_TextureFind(name)) {
            *outHandle = found;
            return 1;
        }
    }
    if (!image) {
        LOG_NULL_ARG();
        return 0;
    }
    const Video3DCaps& caps = drender_state.currentDevice->deviceDesc;
    if (!imageFits(*image, {"drender_CreateTexture: Image doesn't contain a bitmap",
                            "drender_CreateTexture: Image::ulWidth > MaxTextureWidth",
                            "drender_CreateTexture: Image::ulHeight > MaxTextureHeight"}))
        return 0;
    if ((caps.textureCaps & VIDEO_TEXCAPS_SQUAREONLY) && image->width != image->height)
        return 0;
    if (!image_IsPowerOfTwo(image) || !image->width || !image->height) {
        LOG_WARNING("drender_CreateTexture: Not a Power of 2 Image");
        return 0;
    }
    // Keeps the index into kSought, here and in copyRows, inside the table.
    if (image->format < 1 || image->format > IMAGE_FORMAT_COUNT)
        return 0;
    if (image->format == IMAGE_FORMAT_PAL8 && !image->palette) {
        LOG_WARNING("drender_CreateTexture: Image doesn't contain a palette");
        return 0;
    }
    const SoughtFormat& sought = kSought[image->format - 1];
    const DRENDER_TEXTUREFORMAT* format = drender_state.currentDevice->textureFormats;
    while (format && !matches(format->pixelFormat, sought))
        format = format->next;
    if (!format) {
        LOG_WARNING("drender_CreateTexture: Couldn't find a matching textureformat");
        return 0;
    }

    auto* t = static_cast<DRENDER_TEXTURE*>(mem_Alloc(nullptr, sizeof(DRENDER_TEXTURE), alignof(DRENDER_TEXTURE)));
    if (!t) {
        LOG_ERROR("drender_CreateTexture: Couldn't allocate memory");
        return 0;
    }
    // Zeroing gives null interfaces, which the cleanup after a failure relies on, and an empty
    // name, which keeps an unnamed texture out of drender_TextureFind.
    std::memset(static_cast<void*>(t), 0, sizeof *t);
    t->width = image->width;
    t->height = image->height;
    t->bytesPerPixel = format->pixelFormat.bitDepth / 8;
    t->mipMapLevels = mipMapLevelsFor(*image, name);

    VideoResult r = createVideoSurface(*t, format->format, &t->videoSurface);
    if (r != VIDEO_OK) {
        reportOutOfTextureMemory(r);
        drenderTextureFreeRecord(t);
        windows_SetErrorMessage(kDrenderTextureOutOfVideoMemory);
        return 0;
    }
    r = createSystemSurface(*t, format->format, &t->systemSurface);
    if (r != VIDEO_OK) {
        drenderTextureFreeRecord(t);
        LOG_ERROR("drender_CreateTexture: Couldn't Create Texture Surface System Mem", drender_DDrawErrorText(r));
        return 0;
    }
    if (image->format == IMAGE_FORMAT_PAL8 && !createPalette(t, *image)) {
        drenderTextureFreeRecord(t);
        return 0;
    }
    // The pixels go into the system surface, which stays for the texture's life as the source for
    // Load: here, in updates and after a surface loss.
    int filled = fillSurface(t->systemSurface, *image);
    if (filled <= 0) {
        drenderTextureFreeRecord(t);
        LOG_ERROR(filled == 0 ? "drender_CreateTexture: Couldn't lock Texture System Surface"
                              : "drender_CreateTexture: Texture surface doesn't match the image");
        return 0;
    }
    if (t->mipMapLevels > 1)
        fillMipLevels(t->systemSurface, *image, t->mipMapLevels);

    // Callers get the video surface's texture as their handle; the system texture serves only as
    // the source for Load.
    r = t->systemSurface->GetTexture(&t->systemTexture);
    if (r == VIDEO_OK)
        r = t->videoSurface->GetTexture(&t->handle);
    if (r != VIDEO_OK) {
        drenderTextureFreeRecord(t);
        LOG_ERROR("drender_CreateTexture: Couldn't Create Texture Interface", drender_DDrawErrorText(r));
        return 0;
    }
    r = t->handle->Load(t->systemTexture);
    if (r != VIDEO_OK) {
        drenderTextureFreeRecord(t);
        LOG_ERROR("drender_CreateTexture: Couldn't '->Load()' texture'", drender_D3DErrorText(r));
        return 0;
    }

    if (name) {
        // strncpy does not terminate a name that fills the field, hence the explicit zero. A name
        // has to fit for drender_TextureFind to match it in full.
        std::strncpy(t->name, name, sizeof t->name - 1);
        t->name[sizeof t->name - 1] = '\0';
    }
    // The serial is the count before this texture, so the first gets 0. Appending at the tail lets
    // the restore functions visit textures in order of creation.
    t->serial = textures.count++;
    t->prev = textures.tail;
    if (textures.tail)
        textures.tail->next = t;
    else
        textures.head = t;
    textures.tail = t;
    t->keyed = textures.keyed;
    t->translucent = textures.translucent;
    *outHandle = t->handle;
    return 1;
}

// Replaces the pixels in place, so the handle stays valid for everyone who holds it. The size must
// equal the record's, and copyRows checks the image's format against the surface.
int drender_UpdateTexture(VideoTexture** handle, const Image* image)
{
    if (!ready()) {
        LOG_ERROR("drender_UpdateTexture: DRender not initiated");
        return 0;
    }
    if (!handle || !image) {
        LOG_NULL_ARG();
        return 0;
    }
    const Video3DCaps& caps = drender_state.currentDevice->deviceDesc;
    if (!imageFits(*image, {"drender_UpdateTexture: Image doesn't contain a bitmap",
                            "drender_UpdateTexture: Image::ulWidth > MaxTextureWidth",
                            "drender_UpdateTexture: Image::ulHeight > MaxTextureHeight"}))
        return 0;
    if ((caps.textureCaps & VIDEO_TEXCAPS_SQUAREONLY) && image->width != image->height) {
        LOG_WARNING("drender_UpdateTexture: Not a Square Image");
        return 0;
    }
    if (!image_IsPowerOfTwo(image)) {
        LOG_WARNING("drender_UpdateTexture: Not a Power of 2 Image");
        return 0;
    }
    DRENDER_TEXTURE* t = findRecord(*handle);
    if (!t) {
        LOG_WARNING("drender_UpdateTexture: Texture doesn't exist");
        return 0;
    }
    if (image->width != t->width || image->height != t->height)
        return 0;
    if (image->format < 1 || image->format > IMAGE_FORMAT_COUNT)
        return 0;
    // The pixels go in only when they have the texture's own format.
    int filled = fillSurface(t->systemSurface, *image);
    if (filled <= 0) {
        LOG_ERROR(filled == 0 ? "drender_UpdateTexture: Couldn't lock Texture System Surface"
                              : "drender_UpdateTexture: Texture surface doesn't match the image");
        return 0;
    }
    VideoResult r = t->handle->Load(t->systemTexture);
    if (r != VIDEO_OK) {
        LOG_ERROR("drender_UpdateTexture: Couldn't '->Load()' texture'", drender_D3DErrorText(r));
        return 0;
    }
    return 1;
}

VideoTexture* drender_TextureFind(const char* name)
{
    if (!name)
        return nullptr;
    // Unnamed textures are passed over, so searching for an empty name finds nothing.
    for (DRENDER_TEXTURE* t = textures.head; t; t = t->next)
        if (t->name[0] && std::strcmp(t->name, name) == 0)
            return t->handle;
    return nullptr;
}

void drender_TextureFree(VideoTexture* handle)
{
    DRENDER_TEXTURE* t = findRecord(handle);
    if (!t)
        return;
    // The neighbours are joined before the record is freed, because freeing clears its links.
    // Removing the only record leaves both head and tail null.
    if (t->prev)
        t->prev->next = t->next;
    else
        textures.head = t->next;
    if (t->next)
        t->next->prev = t->prev;
    else
        textures.tail = t->prev;
    drenderTextureFreeRecord(t);
    --textures.count;
}

void drender_TextureFreeAll()
{
    DRENDER_TEXTURE* t = textures.head;
    while (t) {
        // The link has to be read before the record is cleared. The creation settings are left as
        // they are.
        DRENDER_TEXTURE* next = t->next;
        drenderTextureFreeRecord(t);
        t = next;
    }
    textures.count = 0;
    textures.head = textures.tail = nullptr;
}

// The record still belongs to the list and must not be used after its texture is freed.
DRENDER_TEXTURE* drender_TextureGetRecord(VideoTexture* handle) { return findRecord(handle); }

uint32_t drender_TextureIsKeyed(VideoTexture* handle)
{
    const DRENDER_TEXTURE* t = findRecord(handle);
    return t ? t->keyed : 0;
}

uint32_t drender_TextureIsTranslucent(VideoTexture* handle)
{
    const DRENDER_TEXTURE* t = findRecord(handle);
    return t ? t->translucent : 0;
}

namespace {

// Counts the texture once, without its system-memory copy. 256 x 256 at 2 bytes with 3 levels
// gives 131072 + 32768 + 8192 = 172032; level counts of 0 and 1 both give the top level alone.
uint32_t sizeOf(const DRENDER_TEXTURE& t)
{
    uint32_t w = t.width, h = t.height;
    uint32_t size = w * h * t.bytesPerPixel;
    for (uint32_t level = 1; level < t.mipMapLevels; ++level) {
        w /= 2;
        h /= 2;
        size += w * h * t.bytesPerPixel;
    }
    return size;
}

} // namespace

uint32_t drender_TextureSize(VideoTexture* handle)
{
    const DRENDER_TEXTURE* t = findRecord(handle);
    return t ? sizeOf(*t) : 0;
}

uint32_t drender_TextureTotalSize()
{
    uint32_t total = 0;
    for (const DRENDER_TEXTURE* t = textures.head; t; t = t->next)
        total += sizeOf(*t);
    return total;
}

uint32_t drender_TextureCount() { return textures.count; }

// Applies to textures created afterwards. 0 and 1 switch mip chains off, and 4 allows up to four
// levels, the top one included.
int drender_TextureSetMipMapLevels(uint32_t maximum)
{
    textures.mipMapMaximum = maximum;
    return 1;
}

int drender_TextureSetKeyed(uint32_t keyed)
{
    textures.keyed = keyed;
    return 1;
}

int drender_TextureSetTranslucent(uint32_t translucent)
{
    textures.translucent = translucent;
    return 1;
}

int drender_TextureSetCreateFlags(uint32_t flags)
{
    textures.createFlags = flags;
    return 1;
}

void drender_TextureSetOptions(uint32_t flags) { drender_TextureSetCreateFlags(flags);
return; }

// Leaves the translucent setting as it was.
void drender_TextureSetAll(uint32_t flags, uint32_t mipMapMaximum, uint32_t keyed)
{
    textures.createFlags = flags;
    textures.mipMapMaximum = mipMapMaximum;
    textures.keyed = keyed;
}

void drender_SetTextureMinWidth(uint32_t width)
{
    textures.minWidth = width;
}

void drender_SetTextureMinHeight(uint32_t height)
{
    textures.minHeight = height;
}

// The result does not fall below DRENDER_PICTURE_SIDE_MIN, which is also the answer while no
// device is selected. Above that the larger of the device's two limits counts, so 2048 x 1024
// gives 2048.
uint32_t drender_LargestPictureSide()
{
    uint32_t side = DRENDER_PICTURE_SIDE_MIN;
    if (const DRENDER_D3DDEVICE* device = drender_state.currentDevice) {
        const Video3DCaps& caps = device->deviceDesc;
        side = std::max({side, caps.maxTextureWidth, caps.maxTextureHeight});
    }
    return side;
}

void drender_SetTextureMaxWidth(uint32_t width)
{
    textures.maxWidth = width;
}

void drender_SetTextureMaxHeight(uint32_t height)
{
    textures.maxHeight = height;
}

// A texture that cannot be restored is logged and the loop goes on, so the result 1 says the pass
// was made, not that each texture came back. Textures whose video surface is not lost are skipped.
int drender_RestoreTextures()
{
    if (!drender_state.initiated || !drender_state.display) {
        LOG_ERROR("drender_RestoreTextures: DRender not initiated");
        return 0;
    }
    for (DRENDER_TEXTURE* t = textures.head; t; t = t->next) {
        VideoResult lost = t->videoSurface->IsLost();
        if (lost == VIDEO_OK)
            continue;
        if (lost != VIDEO_ERR_SURFACELOST) {
            LOG_ERROR("drender_RestoreTexture:", drender_DDrawErrorText(lost));
            continue;
        }
        // As in DirectDraw, Restore gives back the memory but not the pixels, so it takes the Load
        // below to bring the image back. The system surface is looked at before that, being the
        // source.
        VideoResult r = t->videoSurface->Restore();
        if (r != VIDEO_OK) {
            LOG_ERROR("drender_RestoreTexture: Couldn't Restore Surface for texture.", drender_DDrawErrorText(r));
            continue;
        }
        VideoResult systemLost = t->systemSurface->IsLost();
        if (systemLost == VIDEO_ERR_SURFACELOST) {
            LOG_ERROR("drender_RestoreTexture: System Surface lost.");
            r = t->systemSurface->Restore();
            if (r != VIDEO_OK) {
                LOG_ERROR("drender_RestoreTexture: Couldn't Restore Surface for texture.", drender_DDrawErrorText(r));
                continue;
            }
        } else if (systemLost != VIDEO_OK) {
            LOG_ERROR("drender_RestoreTexture: Couldn't Restore Surface for texture.",
                      drender_DDrawErrorText(systemLost));
        }
        r = t->handle->Load(t->systemTexture);
        if (r != VIDEO_OK)
            LOG_ERROR("drender_RestoreTexture: Couldn't '->Load()' texture.", drender_D3DErrorText(r));
    }
    drender_TextRestore();
    return 1;
}

// Blits even when neither surface was lost, unlike drender_RestoreTextures, which skips those. The
// system surface comes first because it is the source of the blit.
bool drender_RestoreFromSystem(VideoSurface* system, VideoSurface* video, const DRenderRestoreTexts& texts)
{
    if (system->IsLost() == VIDEO_ERR_SURFACELOST && system->Restore() != VIDEO_OK) {
        LOG_ERROR(texts.systemFailed);
        return false;
    }
    if (video->IsLost() == VIDEO_ERR_SURFACELOST && video->Restore() != VIDEO_OK) {
        LOG_ERROR(texts.videoFailed);
        return false;
    }
    if (video->Blt(nullptr, system, nullptr, VIDEO_BLT_WAIT, 0) != VIDEO_OK) {
        LOG_ERROR(texts.blitFailed);
        return false;
    }
    return true;
}

// Goes through the textures and then the font, and stops at the first failure, leaving the ones
// after it untouched.
bool drender_RestoreTexture()
{
    static const DRenderRestoreTexts kTexts = {
        "RestoreTexture: Couldn't Restore System Surface for texture.",
        "RestoreTexture: Couldn't Restore Surface for texture.",
        "RestoreTexture: Couldn't Blit from System Surface to VideoMem Surface.",
    };
    for (DRENDER_TEXTURE* t = textures.head; t; t = t->next) {
        if (!drender_RestoreFromSystem(t->systemSurface, t->videoSurface, kTexts))
            return false;
    }
    return drender_TextRestore();
}

namespace {

// The queries below answer 0 when this fails, so a 0 from them can also mean that no device is
// selected yet.
bool capsReady(const char* message)
{
    if (!drender_state.initiated || !drender_state.currentDevice) {
        LOG_WARNING(message);
        return false;
    }
    return true;
}

} // namespace

uint32_t drender_TexturePowerOfTwoOnly()
{
    if (!capsReady("drender_TexturePowerOfTwoOnly: DRender not initiated"))
        return 0;
    return 1;
}

uint32_t drender_TextureSquareOnly()
{
    if (!capsReady("drender_TextureSquareOnly: DRender not initiated"))
        return 0;
    // Gives the capability bit itself, so callers should test for non-zero and not for 1.
    return drender_state.currentDevice->deviceDesc.textureCaps & VIDEO_TEXCAPS_SQUAREONLY;
}

namespace {

// A device limit combined with the configured one: the larger of the two
// minimums, the smaller of the two maximums.
uint32_t sizeLimit(const char* message, uint32_t Video3DCaps::*field, uint32_t configured, bool minimum)
{
    if (!capsReady(message))
        return 0;
    uint32_t device = drender_state.currentDevice->deviceDesc.*field;
    // As a maximum, a device limit of 2048 against a configured 65535 gives 2048; as a minimum, 1
    // against a configured 8 gives 8.
    return (minimum ? device > configured : device < configured) ? device : configured;
}

} // namespace

uint32_t drender_TextureMinWidth()
{
    return sizeLimit("drender_TextureMinWidth: DRender not initiated", &Video3DCaps::minTextureWidth, textures.minWidth,
                     true);
}

uint32_t drender_TextureMinHeight()
{
    return sizeLimit("drender_TextureMinHeight: DRender not initiated", &Video3DCaps::minTextureHeight,
                     textures.minHeight, true);
}

uint32_t drender_TextureMaxWidth()
{
    return sizeLimit("drender_TextureMaxWidth: DRender not initiated", &Video3DCaps::maxTextureWidth, textures.maxWidth,
                     false);
}

uint32_t drender_TextureMaxHeight()
{
    return sizeLimit("drender_TextureMaxHeight: DRender not initiated", &Video3DCaps::maxTextureHeight,
                     textures.maxHeight, false);
}

uint32_t drender_WideSurfaces()
{
    if (!drender_state.initiated || !drender_state.currentDriver) {
        LOG_WARNING("drender_WideSurfaces: DRender not initiated");
        return 0;
    }
    // This bit comes from the driver, not the device, which is why currentDriver is tested above.
    // It too is non-zero rather than 1 when set.
    return drender_state.currentDriver->hardwareCaps.caps2 & VIDEO_CAPS2_WIDESURFACES;
}
