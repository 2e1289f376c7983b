/*
 * Turns picture files into renderer textures and gives them small engine numbers that scene data
 * can store in place of pointers. A named picture is loaded, ge_CreateTexture sizes it and
 * converts it to a format the device offers, and ge_TextureNumber files the result in a shared
 * list. Triangles and sprites receive that number first and a position in the world or object
 * table second, so creation has to come before indexing. The same global state holds the horizon,
 * sky and fade textures and the cloud scroll offsets.
 */
#include "scene_draw/textures.h"

#include "foundation/error_reporter.h"
#include "foundation/file_handler.h"
#include "foundation/memory.h"
#include "renderer/drender.h"
#include "renderer/geodraw.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "scene/engine.h"
#include "scene/engine_detail.h"
#include "scene/engine_settings.h"
#include "scene/images.h"
#include "shell/main_package.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Texture members hold engine numbers, which ge_TexturePointer resolves through the numbers list.
// The defaults are the empty state, so assigning a fresh value resets everything at once.
struct TextureState {
    uint32_t world[GE_WORLD_TEXTURES] = {};
    // Counts start at 1 because index 0 means no texture; the first number stored gets index 1.
    uint32_t worldCount = 1;
    uint32_t object[GE_OBJECT_TEXTURES] = {};
    uint32_t objectCount = 1;
    // Engine number n names numbers[n - 1]; a freed texture leaves a null.
    std::vector<VideoTexture*> numbers;
    uint32_t horizon = 0;
    uint32_t sky[2] = {};
    float skyU[2] = {}, skyV[2] = {};
    uint32_t fade = 0;
};

TextureState g_textures;
GE_ENVMAP_SOURCE g_envMap{}; // installed by the program, kept across engine restarts

// The pixel-format kinds as the device's format records show them.
struct KindRecord {
    uint32_t bits, red, green, blue, alpha, redShift, greenShift, blueShift, alphaShift;
    // When set, the alpha shift is left out of the comparison, so a device may report any value
    // there.
    bool anyAlphaShift;
};

// Indexed by kind - 1, so the order of the rows is the numbering used in the preference lists
// below; the third row, 16 bits split 5-6-5, is kind 3.
const KindRecord kKinds[IMAGE_FORMAT_COUNT] = {
    {8, 0, 0, 0, 0, 0, 0, 0, 0, true}, // kind 1: only the bit count and the colour shifts count
    {24, 8, 8, 8, 0, 16, 8, 0, 0, true},   {16, 5, 6, 5, 0, 11, 5, 0, 0, true},   {16, 5, 5, 5, 0, 10, 5, 0, 0, true},
    {16, 5, 5, 5, 1, 10, 5, 0, 15, false}, {16, 4, 4, 4, 4, 8, 4, 0, 12, false},  {24, 8, 8, 8, 0, 0, 8, 16, 0, true},
    {32, 8, 8, 8, 8, 24, 16, 8, 0, false}, {32, 8, 8, 8, 0, 16, 8, 0, 0, false},  {32, 8, 8, 8, 8, 16, 8, 0, 24, false},
    {32, 8, 8, 8, 0, 0, 8, 16, 0, false},  {32, 8, 8, 8, 0, 24, 16, 8, 0, false}, {32, 8, 8, 8, 0, 8, 16, 24, 0, false},
};

bool isKind(const DRENDER_PIXELFORMAT& p, uint32_t kind)
{
    const KindRecord& k = kKinds[kind - 1];
    // A palettised format is told by its depth and zero shifts alone; its channel bit counts are
    // not compared.
    if (kind == IMAGE_FORMAT_PAL8)
        return p.bitDepth == 8 && p.redShift == 0 && p.greenShift == 0 && p.blueShift == 0;
    return p.bitDepth == k.bits && p.redBits == k.red && p.greenBits == k.green && p.blueBits == k.blue &&
           p.alphaBits == k.alpha && p.redShift == k.redShift && p.greenShift == k.greenShift &&
           p.blueShift == k.blueShift && (k.anyAlphaShift || p.alphaShift == k.alphaShift);
}

// Preference lists by picture kind, without and with the size double flag.
const uint32_t kKeyed[2][6] = {{5, 6, 8, 10, 3, 4}, {8, 10, 6, 5, 3, 4}};
// Formats with several alpha bits come first, then kind 5 with its single bit, and last kinds 3
// and 4, which have no alpha at all. The second row moves the 32-bit kinds to the front.
const uint32_t kTranslucent[2][6] = {{6, 8, 10, 5, 3, 4}, {8, 10, 6, 5, 3, 4}};
// Kind 1 stands in none of the lists, so a palettised picture is converted before it reaches the
// renderer.
const uint32_t kOpaque[2][10] = {{3, 4, 2, 7, 9, 11, 12, 13, 10, 8}, {2, 7, 9, 11, 12, 13, 10, 8, 3, 4}};

// Scales of a texture's side, not of its area: the budget sum squares them, so 0.5 costs a quarter
// of the memory.
struct BudgetStep {
    float world, object, sky;
};

// Ordered from the most memory to the least, because the search takes the first step that fits.
const BudgetStep kBudget[9] = {
    {1.0f, 1.0f, 1.0f},       {0.5f, 1.0f, 1.0f},        {0.5f, 0.5f, 0.5f},
    {0.25f, 0.5f, 0.5f},      {0.25f, 0.25f, 0.25f},     {0.125f, 0.25f, 0.25f},
    {0.125f, 0.125f, 0.125f}, {0.0625f, 0.125f, 0.125f}, {0.0625f, 0.0625f, 0.0625f},
};

// A full mip-map chain adds a quarter, a sixteenth and so on to the base picture, which sums to
// 4/3 of its memory.
float filterFactor(uint32_t mode) { return mode == 2 || mode == 5 ? 4.0f / 3.0f : 1.0f; }

uint32_t mipMapLevels()
{
    const uint32_t mode = gd_GetTextureFilter();
    return mode == 1 || mode == 2 || mode == 4 || mode == 5 ? 12 : 0;
}

// The smaller of the engine's own texture scale and the budget's, for world
// or object textures.
float scaleFor(bool world)
{
    float w = 1, o = 1, s = 1;
    // The sky scale is not used here, but a pointer must still be passed for it: with any of the
    // three null the call returns without writing a scale.
    ge_TextureBudgetScales(&w, &o, &s);
    const GE_SETTINGS* settings = ge_GetSettings();
    const float own = world ? settings->worldTextureScale : settings->objectTextureScale;
    const float budget = world ? w : o;
    return own < budget ? own : budget;
}

// The kind is read back from the renderer texture and not from a picture, so it also works for a
// texture that was found by name and never loaded in this call.
uint32_t kindOf(VideoTexture* texture)
{
    if (drender_TextureIsKeyed(texture))
        return GE_TEXTURE_KEYED;
    return drender_TextureIsTranslucent(texture) ? GE_TEXTURE_TRANSLUCENT : GE_TEXTURE_PLAIN;
}

// A picture's transparency; a palettised picture keyed by a magenta entry 0
// gets that entry replaced by the mean of the entries after it.
uint32_t pictureKind(Image& image)
{
    // One pixel with alpha from 26 to 229 is enough to make the whole picture translucent.
    // Otherwise a picture in this format counts as keyed, even when every pixel is fully opaque.
    if (image.format == IMAGE_FORMAT_ABGR32 && image.pixels) {
        for (uint32_t y = 0; y < image.height; ++y)
            for (uint32_t x = 0; x < image.width; ++x) {
                // Alpha is the first of the four bytes of a pixel. Rows are stepped by the pitch,
                // which need not equal four times the width.
                const uint8_t alpha = image.pixels[size_t(y) * image.pitch + size_t(x) * 4];
                if (alpha > 25 && alpha < 230)
                    return GE_TEXTURE_TRANSLUCENT;
            }
        return GE_TEXTURE_KEYED;
    }
    if (image.format == IMAGE_FORMAT_PAL8 && image.palette && image.colourCount) {
        // Works on the caller's palette in place. Since the magenta entry is overwritten, the kind
        // has to be kept from this call; asking again would normally give plain.
        uint8_t* entry = image.palette;
        if (entry[0] > 240 && entry[1] < 15 && entry[2] > 240) {
            // At most fifteen entries are averaged, fewer in a short palette. With a single colour
            // there is nothing to average, and entry 0 becomes black instead of dividing by zero.
            const uint32_t after = image.colourCount - 1 < 15 ? image.colourCount - 1 : 15;
            uint32_t sum[3] = {};
            for (uint32_t i = 1; i <= after; ++i)
                for (int c = 0; c < 3; ++c)
                    sum[c] += image.palette[3 * i + c];
            for (int c = 0; c < 3; ++c)
                entry[c] = after ? uint8_t(sum[c] / after) : 0;
            return GE_TEXTURE_KEYED;
        }
    }
    return GE_TEXTURE_PLAIN;
}

// A textured triangle's or sprite's flags: a keyed or translucent texture
// takes the place of the opaque bit.
uint32_t withKind(uint32_t flags, uint32_t kind)
{
    if (kind == GE_TEXTURE_KEYED)
        return (flags & ~GE_TRIANGLE_OPAQUE) | GE_TRIANGLE_KEYED;
    if (kind == GE_TEXTURE_TRANSLUCENT)
        return (flags & ~GE_TRIANGLE_OPAQUE) | GE_TRIANGLE_TRANSLUCENT;
    // A plain texture leaves the flags exactly as the level data had them.
    return flags;
}

uint32_t toSide(float value)
{
    // Written as a negated test so that NaN gives 0 as well as values below 1. The upper cap keeps
    // the conversion to an integer in range: 100.7 gives 100, 70000 gives 65536.
    if (!(value >= 1.0f))
        return 0;
    return value >= 65536.0f ? 65536u : uint32_t(value);
}

// Finds the number in a table (entry 0 never used), appending it when absent:
// its index, 0 for no texture, or -1 when the table is full.
int32_t tableIndex(uint32_t* table, uint32_t& count, uint32_t capacity, uint32_t number)
{
    if (!number)
        return 0;
    for (uint32_t i = 1; i < count; ++i)
        if (table[i] == number)
            return int32_t(i);
    // Checked only after the search, so numbers already stored are still found in a full table.
    // Because entry 0 is reserved, a table holds capacity - 1 different textures.
    if (count >= capacity)
        return -1;
    table[count] = number;
    return int32_t(count++);
}

// Frees the texture behind a number and clears the caller's variable. A number already freed, or
// 0, resolves to null and is merely cleared.
void freeNumber(uint32_t& number)
{
    if (VideoTexture* texture = ge_TexturePointer(number)) {
        drender_TextureFree(texture);
        // The slot is nulled and not erased, since erasing would shift every later texture to a
        // different number. ge_TextureNumber may give the slot to another texture, so copies of
        // the old number must not be used after this.
        for (VideoTexture*& n : g_textures.numbers)
            if (n == texture)
                n = nullptr;
    }
    number = 0;
}

// A null or empty folder yields the bare name, and a folder already ending in a backslash gets no
// second one. The name itself must not be null.
std::string joined(const char* folder, const char* name)
{
    std::string path = folder ? folder : "";
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    return path + name;
}

// Renderer textures of the names of a block, with their kinds: 1, or 0 with
// the failure reported. name(i) gives the renderer name and the file to load.
struct NameTables {
    // Engine numbers by position in the name block. All three arrays run in parallel and have one
    // entry more than there are names, so a textureName equal to the count, which the callers'
    // range test lets through, still lies inside them.
    uint32_t* handles = nullptr;
    uint32_t* kinds = nullptr;
    uint8_t* multi = nullptr;
    // Runs on every way out of the functions that hold the tables, which is why they can return
    // early without freeing anything.
    ~NameTables()
    {
        mem_Free(handles);
        mem_Free(kinds);
        mem_Free(multi);
    }
    bool alloc(uint32_t count)
    {
        // The sum is done in 64 bits so that a count of 0xFFFFFFFF cannot wrap to an allocation of
        // zero entries.
        handles = ge_AllocArray<uint32_t>(uint64_t(count) + 1);
        kinds = ge_AllocArray<uint32_t>(uint64_t(count) + 1);
        multi = ge_AllocArray<uint8_t>(uint64_t(count) + 1);
        return handles && kinds && multi;
    }
};

// When the file cannot be loaded, *number is left as it was; when creation fails, it has been set
// to 0.
uint32_t createFromFile(UGP007_FileHandler* handler, const char* file, const char* name, float scale, uint32_t* number)
{
    Image* image = tga_Load(handler, file, nullptr);
    if (!image) {
        LOG_TRACE();
        return 0;
    }
    const GE_SETTINGS* s = ge_GetSettings();
    const uint32_t made = ge_CreateTexture(number, image, name, s->objectTextureFlag, s->textureSizeDouble, 2, scale);
    // Freed before the result is looked at, so the picture is released on failure too.
    image_Free(image);
    if (!made)
        LOG_TRACE();
    return made;
}

// Resolves all names of one level before touching its triangles, so a missing name or file leaves
// the triangles unchanged. Textures made up to that point stay with the renderer.
bool objectLevelTextures(UGP007_FileHandler* handler, GE_OBJECT_DATA& level, const char* folder, float scale)
{
    const uint32_t count = level.textureNameCount;
    NameTables t;
    if (!t.alloc(count)) {
        LOG_ERROR("ge_ObjectCreateTextures: Couldnt allocate temporary buffer.");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = ge_TextureNameAt(level.textureNames, level.textureNamesSize, i);
        if (!name) {
            LOG_ERROR("ge_ObjectCreateTextures: Texture name missing in block");
            return false;
        }
        const std::string path = joined(folder, name);
        // The full path serves as the renderer name, so levels and objects share a texture from
        // the same folder, while equal file names in different folders stay apart.
        VideoTexture* found = drender_TextureFind(path.c_str());
        if (found)
            t.handles[i] = ge_TextureNumber(found);
        else if (!createFromFile(handler, path.c_str(), path.c_str(), scale, &t.handles[i]))
            return false;
        t.kinds[i] = kindOf(ge_TexturePointer(t.handles[i]));
    }
    for (uint32_t i = 0; i < level.triangleCount; ++i) {
        GE_TRIANGLE& tri = level.triangles[i];
        if (tri.textureName > count)
            continue;
        tri.texture = t.handles[tri.textureName];
        tri.flags = withKind(tri.flags, t.kinds[tri.textureName]);
    }
    return true;
}

// Visits the first detail level of each static object in every grid cell; further levels are not
// followed.
template <typename F>
void eachWorldLevel(GE_GRID& grid, F f)
{
    // Widened before multiplying so that a large grid does not overflow 32 bits.
    const uint64_t cells = uint64_t(grid.cellsAcross) * grid.cellsDown;
    for (uint64_t c = 0; c < cells; ++c)
        for (GE_OBJECT* o = grid.cells[c].staticObjects; o; o = o->next)
            if (o->lod)
                f(*o->lod);
}

bool makeFade()
{
    // The previous fade texture goes first, so building it again does not pile up textures; if
    // creation then fails, the number stays 0.
    freeNumber(g_textures.fade);
    std::vector<uint16_t> words(GE_FADE_TEXTURE_SIZE * GE_FADE_TEXTURE_SIZE);
    ge_FadeTexturePixels(words.data());
    std::vector<uint8_t> bytes(words.size() * 2);
    for (size_t i = 0; i < words.size(); ++i) {
        // Low byte first, written out by hand so that the layout does not depend on the machine's
        // byte order.
        bytes[2 * i] = uint8_t(words[i]);
        bytes[2 * i + 1] = uint8_t(words[i] >> 8);
    }
    Image image{IMAGE_FORMAT_ARGB4444,
                GE_FADE_TEXTURE_SIZE,
                GE_FADE_TEXTURE_SIZE * 2,
                GE_FADE_TEXTURE_SIZE,
                bytes.data(),
                nullptr,
                0};
    drender_TextureSetKeyed(0);
    // The translucent setting belongs to the renderer and applies to what is created next, so it
    // is switched off again before the result is tested.
    drender_TextureSetTranslucent(1);
    VideoTexture* texture = nullptr;
    const int made = drender_CreateTexture(&texture, &image, nullptr);
    drender_TextureSetTranslucent(0);
    if (!made) {
        LOG_TRACE();
        return false;
    }
    g_textures.fade = ge_TextureNumber(texture);
    return true;
}

uint32_t loadSlot(uint32_t& slot, const char* name, float scale)
{
    if (!name) {
        LOG_NULL_ARG();
        return 0;
    }
    // Done after the name check and before loading: a null name keeps the present picture, while a
    // failed load leaves the slot at 0.
    freeNumber(slot);
    // The sky pictures never get mip-maps.
    drender_TextureSetMipMapLevels(0);
    return createFromFile(main_PakHandler, name, name, scale, &slot);
}

} // namespace

// Only forgets the state; it frees nothing in the renderer. The environment map source is kept
// outside TextureState and survives.
void ge_TexturesReset() { g_textures = TextureState{}; }

void ge_SetEnvMapSource(const GE_ENVMAP_SOURCE& source)
{
    g_envMap = source;
    ge_SetObjectEnvMap(ge_EnvMapTexture);
}

uint32_t ge_EnvMapTexture()
{
    // load runs on each request and must succeed before texture is asked for.
    if (!g_envMap.load || !g_envMap.texture || !g_envMap.load())
        return 0;
    return ge_TextureNumber(g_envMap.texture());
}

uint32_t ge_TextureNumber(VideoTexture* texture)
{
    if (!texture)
        return 0;
    std::vector<VideoTexture*>& n = g_textures.numbers;
    // The whole list is searched before a hole is reused, otherwise a texture standing behind a
    // hole would get a second number. With A, null, B in the list, B gives 3, a new C takes 2, and
    // the next new one gets 4.
    for (size_t i = 0; i < n.size(); ++i)
        if (n[i] == texture)
            return uint32_t(i + 1);
    for (size_t i = 0; i < n.size(); ++i)
        if (!n[i]) {
            n[i] = texture;
            return uint32_t(i + 1);
        }
    n.push_back(texture);
    return uint32_t(n.size());
}

VideoTexture* ge_TexturePointer(uint32_t number)
{
    return number && number <= g_textures.numbers.size() ? g_textures.numbers[number - 1] : nullptr;
}

bool ge_TextureFormatAvailable(uint32_t count, const DRENDER_PIXELFORMAT* formats, uint32_t kind)
{
    if (!formats || kind < 1 || kind > IMAGE_FORMAT_COUNT)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (isKind(formats[i], kind))
            return true;
    return false;
}

// Zero counts as a power of two here, since 0 & anything is 0; ge_PowerOfTwoCeil therefore returns
// 0 for 0.
uint32_t ge_IsPowerOfTwo(uint32_t n) { return (n & (n - 1)) == 0; }

uint32_t ge_PowerOfTwoFloor(uint32_t n)
{
    // Without this the loop below would shift its bit out to 0 and never end.
    if (!n)
        return 0;
    uint32_t bit = 1u << 31;
    while (!(n & bit))
        bit >>= 1;
    return bit;
}

// 100 has the floor 64 and gives 128. Above 2^31 the shift leaves 32 bits and gives 0.
uint32_t ge_PowerOfTwoCeil(uint32_t n) { return ge_IsPowerOfTwo(n) ? n : ge_PowerOfTwoFloor(n) << 1; }

uint32_t ge_PowerOfTwoNearest(uint32_t n)
{
    const uint32_t floor = ge_PowerOfTwoFloor(n), ceil = ge_PowerOfTwoCeil(n);
    // A tie goes down: 96 is 32 away from both 64 and 128 and gives 64, while 100 gives 128. In 64
    // bits a ceil of 0 wraps to a huge distance, so the floor wins for n above 2^31.
    return uint64_t(ceil) - n < uint64_t(n) - floor ? ceil : floor;
}

void ge_TextureBudgetStep(uint32_t freeMemory, float f, float g, float d, float* world, float* object, float* sky)
{
    *world = *object = *sky = 1.0f;
    for (const BudgetStep& s : kBudget) {
        // f weighs world and object textures, g the sky, and d the bytes per pixel. With all three
        // at 1 the first step needs 19,000,000 and the second 11,500,000, so 16,000,000 free bytes
        // select a world scale of 0.5 and leave the others at 1.
        const double need = double(s.world) * s.world * d * f * 10000000.0 +
                            double(s.object) * s.object * d * f * 5500000.0 +
                            double(s.sky) * s.sky * d * g * 1800000.0 + double(d) * 1700000.0;
        if (uint64_t(need) < freeMemory) {
            *world = s.world;
            *object = s.object;
            *sky = s.sky;
            return;
        }
    }
}

void ge_TextureBudgetScales(float* world, float* object, float* sky)
{
    if (!world || !object || !sky)
        return;
    *world = *object = *sky = 1.0f;
    uint32_t freeMemory = 0;
    // When the memory is unknown, the scales stay at 1.
    if (!drender_GetStartTextureMemory(&freeMemory))
        return;
    // The size double flag prefers formats of up to 32 bits over 16-bit ones, so every share of
    // the budget is counted twice.
    const float d = ge_GetSettings()->textureSizeDouble ? 2.0f : 1.0f;
    ge_TextureBudgetStep(freeMemory, filterFactor(gd_GetTextureFilter()), filterFactor(gd_GetEffectTextureFilter()), d,
                         world, object, sky);
}

void ge_TextureSize(uint32_t width, uint32_t height, float scale, uint32_t mode, uint32_t* outWidth,
                    uint32_t* outHeight)
{
    // A side may be 0 here and is raised to 1 only after rounding, before the divisions that need
    // it.
    uint32_t w = toSide(float(width) * scale), h = toSide(float(height) * scale);
    const bool powerOfTwo = drender_TexturePowerOfTwoOnly();
    if (powerOfTwo) {
        uint32_t (*round)(uint32_t) = mode == 1   ? ge_PowerOfTwoCeil
                                      : mode == 2 ? ge_PowerOfTwoFloor
                                                  : ge_PowerOfTwoNearest;
        // Other modes keep the scaled size even on a device limited to powers of two.
        if (mode >= 1 && mode <= 3) {
            w = round(w);
            h = round(h);
        }
    }
    const bool square = drender_TextureSquareOnly();
    // Mode 2 shrinks to the smaller side, in line with its rounding down; other modes grow to the
    // larger one.
    if (square && w != h)
        w = h = mode == 2 ? (w < h ? w : h) : (w > h ? w : h);
    w = w ? w : 1;
    h = h ? h : 1;
    // Doubles the short side until the shape is acceptable, which keeps powers of two intact. 4 by
    // 64 has a ratio of 16 and becomes 8 by 64; 512 by 1 becomes 512 by 4. The ratios are
    // whole-number divisions, and only one of the two tests can hold at a time.
    for (;;) {
        bool changed = false;
        if (h / w > 8) {
            w *= 2;
            changed = true;
        }
        if (w / h >= 256) {
            h *= 2;
            changed = true;
        }
        if (!changed)
            break;
    }
    DRENDER_SCREEN screen{};
    // Only the width is held to the screen, unless textures must be square. A 1024 wide texture on
    // an 800 wide screen becomes 512 with powers of two, otherwise 800.
    if (!drender_WideSurfaces() && drender_GetScreen(&screen) && screen.width && w > screen.width) {
        w = powerOfTwo ? ge_PowerOfTwoFloor(screen.width) : screen.width;
        if (square)
            w = h = w < h ? w : h;
    }
    *outWidth = w;
    *outHeight = h;
}

// Resizes and converts the caller's picture in place; the caller still owns it and frees it. *out
// is 0 on any failure after the argument check.
bool ge_CreateTexture(uint32_t* out, Image* image, const char* name, uint32_t objectTextureFlag,
                          uint32_t textureSizeDouble, uint32_t mode, float scale)
{
    (void)objectTextureFlag; // kept by the callers for the renderer's options; nothing here depends on it
    if (!out || !image) {
        LOG_NULL_ARG();
        return false;
    }
    *out = 0;
    if (!image->pixels) {
        LOG_ERROR("ge_CreateTexture: Image doesn't contain a bitmap");
        return false;
    }
    if (image->format == IMAGE_FORMAT_PAL8 && !image->palette) {
        LOG_ERROR("ge_CreateTexture: Image doesn't contain a palette");
        return false;
    }
    uint32_t w = 0, h = 0;
    ge_TextureSize(image->width, image->height, scale, mode, &w, &h);
    // Read before resizing and converting, because resampling can create in-between alpha values
    // and the tests only know the original formats.
    const uint32_t kind = pictureKind(*image);
    const uint32_t minW = drender_TextureMinWidth(), maxW = drender_TextureMaxWidth();
    const uint32_t minH = drender_TextureMinHeight(), maxH = drender_TextureMaxHeight();
    // The device limits come last and so override the rounding and shape rules above.
    w = w < minW ? minW : w > maxW ? maxW : w;
    h = h < minH ? minH : h > maxH ? maxH : h;
    if ((w != image->width || h != image->height) && !image_Resize(image, w, h)) {
        LOG_TRACE();
        return false;
    }
    DRENDER_PIXELFORMAT* formats = nullptr;
    const uint32_t count = drender_GetTexturePixelFormats(&formats);
    if (!count) {
        LOG_ERROR("ge_CreateTexture: Couldn't get TexturePixelFormats from drender");
        return false;
    }
    const uint32_t d = textureSizeDouble ? 1 : 0;
    const uint32_t* list = kind == GE_TEXTURE_KEYED         ? kKeyed[d]
                           : kind == GE_TEXTURE_TRANSLUCENT ? kTranslucent[d]
                                                            : kOpaque[d];
    // Must match the lengths of the preference lists, ten for opaque and six for the others.
    const uint32_t length = kind == GE_TEXTURE_PLAIN ? 10 : 6;
    uint32_t chosen = 0;
    // The first available entry wins, and 0 can mean none because kinds start at 1. A keyed
    // picture on a device with only kinds 3 and 6 gets 6.
    for (uint32_t i = 0; i < length && !chosen; ++i)
        if (ge_TextureFormatAvailable(count, formats, list[i]))
            chosen = list[i];
    if (!chosen) {
        LOG_ERROR("ge_CreateTexture: Couldn't find a suitable texture pixelformat");
        return false;
    }
    if (image->format != chosen && !image_Convert(image, chosen)) {
        LOG_TRACE();
        return false;
    }
    drender_TextureSetKeyed(kind == GE_TEXTURE_KEYED);
    drender_TextureSetTranslucent(kind == GE_TEXTURE_TRANSLUCENT);
    VideoTexture* texture = nullptr;
    const int made = drender_CreateTexture(&texture, image, name);
    // Both settings are cleared before the result is tested, so a failure cannot pass them on to
    // the next texture.
    drender_TextureSetKeyed(0);
    drender_TextureSetTranslucent(0);
    if (!made) {
        LOG_TRACE();
        return false;
    }
    *out = ge_TextureNumber(texture);
    return true;
}

uint32_t ge_ObjectCreateTextures(UGP007_FileHandler* handler, GE_OBJECT* object, const char* folder)
{
    if (!object) {
        LOG_NULL_ARG();
        return 0;
    }
    drender_TextureSetMipMapLevels(mipMapLevels());
    const float scale = scaleFor(false);
    uint32_t result = 1;
    // Visits the object, then its first child and that child's siblings. The object's own next is
    // not followed, nor are grandchildren.
    for (GE_OBJECT* each = object; each && result; each = each == object ? object->firstChild : each->next)
        for (GE_OBJECT_DATA* level = each->lod; level && result; level = level->next)
            if (level->textureNameCount && level->textureNames)
                result = objectLevelTextures(handler, *level, folder, scale);
    // The mip-map setting is shared by later creations, so errors end the loop through result
    // instead of returning past this line.
    drender_TextureSetMipMapLevels(0);
    return result;
}

bool ge_WorldCreateTextures(UGP007_FileHandler* handler, GE_WORLD* world, const char* folder, uint32_t variant)
{
    if (!world || !world->grid || !world->grid->cells) {
        LOG_NULL_ARG();
        return false;
    }
    GE_GRID& grid = *world->grid;
    // A world without names succeeds at once, before the handler and folder are needed, and no
    // fade texture is made.
    if (!grid.textureNameCount || !grid.textureNames)
        return true;
    if (!handler || !folder) {
        LOG_NULL_ARG();
        return false;
    }
    drender_TextureSetMipMapLevels(mipMapLevels());
    const float scale = scaleFor(true);
    const uint32_t count = grid.textureNameCount;
    NameTables t;
    uint32_t result = 1;
    if (!t.alloc(count)) {
        LOG_ERROR("ge_WorldCreateTextures: Couldn't allocate mem for Temporary buffer.");
        // Falls through to the mip-map reset below instead of returning here.
        result = 0;
    }
    for (uint32_t i = 0; i < count && result; ++i) {
        const char* name = ge_TextureNameAt(grid.textureNames, grid.textureNamesSize, i);
        if (!name) {
            LOG_ERROR("ge_WorldCreateTextures: Texture name missing in block");
            result = 0;
            break;
        }
        t.multi[i] = std::strncmp(name, "multi_", 6) == 0;
        // World textures are registered under the bare name, so one already present is reused
        // whatever folder or variant it came from.
        if (VideoTexture* found = drender_TextureFind(name)) {
            t.handles[i] = ge_TextureNumber(found);
        } else {
            char numbered[32];
            // Variant 3 looks in the subfolder 03 first and falls back to the folder itself when
            // the file is absent or does not load.
            std::snprintf(numbered, sizeof numbered, "%02u", variant);
            const std::string variantPath = joined(joined(folder, numbered).c_str(), name);
            uint32_t size = 0;
            Image* image = nullptr;
            // The size is not used; the call only tests that the file exists before a load is
            // tried.
            if (handler->GetFileSize(variantPath.c_str(), &size, 0) == FILE_OK)
                image = tga_Load(handler, variantPath.c_str(), nullptr);
            if (!image)
                image = tga_Load(handler, joined(folder, name).c_str(), nullptr);
            if (!image) {
                LOG_TRACE();
                result = 0;
                break;
            }
            const GE_SETTINGS* settings = ge_GetSettings();
            const uint32_t made = ge_CreateTexture(&t.handles[i], image, name, settings->objectTextureFlag,
                                                   settings->textureSizeDouble, 2, scale);
            image_Free(image);
            if (!made) {
                LOG_TRACE();
                result = 0;
                break;
            }
        }
        t.kinds[i] = kindOf(ge_TexturePointer(t.handles[i]));
    }
    drender_TextureSetMipMapLevels(0);
    // Nothing in the level data has been changed yet, so a failure leaves triangles and sprites as
    // they were.
    if (!result)
        return false;
    eachWorldLevel(grid, [&](GE_OBJECT_DATA& level) {
        for (uint32_t i = 0; i < level.triangleCount; ++i) {
            GE_TRIANGLE& tri = level.triangles[i];
            if (tri.textureName > count)
                continue;
            tri.texture = t.handles[tri.textureName];
            // A world triangle's flags are replaced as a whole here, while sprites, like object
            // triangles, only exchange the opaque bit.
            if (t.kinds[tri.textureName] == GE_TEXTURE_KEYED)
                tri.flags = GE_TRIANGLE_KEYED;
            else if (t.kinds[tri.textureName] == GE_TEXTURE_TRANSLUCENT)
                tri.flags = GE_TRIANGLE_TRANSLUCENT;
            // Comes after the kind so that it can remove a translucent bit just set; a keyed bit
            // stays.
            if (t.multi[tri.textureName])
                tri.flags = (tri.flags & ~(GE_TRIANGLE_OPAQUE | GE_TRIANGLE_TRANSLUCENT)) | GE_TRIANGLE_MULTI;
        }
        for (uint32_t i = 0; i < level.spriteCount; ++i) {
            GE_SPRITE& sprite = level.sprites[i];
            if (sprite.textureName > count)
                continue;
            sprite.texture = t.handles[sprite.textureName];
            sprite.word = withKind(sprite.word, t.kinds[sprite.textureName]);
        }
    });
    if (!makeFade()) {
        LOG_TRACE();
        return false;
    }
    return true;
}

// Needs the texture numbers from ge_WorldCreateTextures. It adds to the world table without
// emptying it, so indexes given out earlier stay valid.
uint32_t ge_WorldIndexTextures(GE_WORLD* world)
{
    if (!world || !world->grid || !world->grid->cells) {
        LOG_NULL_ARG();
        return 0;
    }
    bool full = false;
    eachWorldLevel(*world->grid, [&](GE_OBJECT_DATA& level) {
        for (uint32_t i = 0; i < level.triangleCount && !full; ++i) {
            const int32_t index =
                tableIndex(g_textures.world, g_textures.worldCount, GE_WORLD_TEXTURES, level.triangles[i].texture);
            full = index < 0;
            // The triangle that found the table full gets index 0, no texture; the ones after it
            // are not visited and keep their old index.
            level.triangles[i].textureIndex = uint16_t(index < 0 ? 0 : index);
        }
        for (uint32_t i = 0; i < level.spriteCount && !full; ++i) {
            const int32_t index =
                tableIndex(g_textures.world, g_textures.worldCount, GE_WORLD_TEXTURES, level.sprites[i].texture);
            full = index < 0;
            level.sprites[i].textureIndex = uint32_t(index < 0 ? 0 : index);
        }
    });
    return full ? 0 : 1;
}

bool ge_WorldCreateTexturesAndIndex(UGP007_FileHandler* handler, uint32_t handle, const char* folder)
{
    GE_WORLD* world = nullptr;
    if (!ge_WorldGetPointer(&world, handle))
        return false;
    if (!ge_WorldCreateTextures(handler, world, folder, 0) || !ge_WorldIndexTextures(world)) {
        LOG_TRACE();
        return false;
    }
    return true;
}

bool ge_InitObject(GE_OBJECT* object)
{
    if (!object) {
        LOG_NULL_ARG();
        return false;
    }
    if (!object->lod) {
        LOG_WARNING("ge_InitObject: pObject->pObjectData==NULL");
        return false;
    }
    // Only the object's first detail level is indexed, and its children are not visited.
    GE_OBJECT_DATA& level = *object->lod;
    if (!level.triangles) {
        LOG_WARNING("ge_InitObject: pObject->pObjectData->pTriangles==NULL.");
        return false;
    }
    for (uint32_t i = 0; i < level.triangleCount; ++i) {
        const int32_t index =
            tableIndex(g_textures.object, g_textures.objectCount, GE_OBJECT_TEXTURES, level.triangles[i].texture);
        if (index < 0) {
            LOG_ERROR("ge_InitObject: Too Many Textures.");
            return false;
        }
        level.triangles[i].textureIndex = uint16_t(index);
    }
    for (uint32_t i = 0; i < level.spriteCount; ++i) {
        // Sprites go into the world table even for objects, so their indexes must be looked up
        // there and not among the object textures.
        const int32_t index =
            tableIndex(g_textures.world, g_textures.worldCount, GE_WORLD_TEXTURES, level.sprites[i].texture);
        if (index < 0)
            return false;
        level.sprites[i].textureIndex = uint32_t(index);
    }
    return true;
}

bool ge_ObjectCreateTexturesAndInit(UGP007_FileHandler* handler, uint32_t handle, const char* folder)
{
    if (!handler) {
        LOG_NULL_ARG();
        return false;
    }
    GE_OBJECT* object = nullptr;
    if (!ge_ObjectGetPointer(&object, handle))
        return false;
    // The order matters: ge_InitObject files the numbers that creation has just written into the
    // triangles.
    if (!ge_ObjectCreateTextures(handler, object, folder) || !ge_InitObject(object)) {
        LOG_TRACE();
        return false;
    }
    return true;
}

void ge_TexturesReleaseAll()
{
    // Called first, while the renderer still has its textures.
    if (g_envMap.release)
        g_envMap.release();
    std::memset(g_textures.world, 0, sizeof g_textures.world);
    std::memset(g_textures.object, 0, sizeof g_textures.object);
    g_textures.worldCount = g_textures.objectCount = 1;
    drender_TextureFreeAll();
    // The pointers are dead once the renderer has freed everything, so the list is dropped whole
    // and numbering begins again at 1. Numbers still held by scene data are void from here on.
    g_textures.numbers.clear();
    g_textures.horizon = g_textures.fade = 0;
    g_textures.sky[0] = g_textures.sky[1] = 0;
}

void ge_TexturesFreeAll()
{
    // A texture in both tables is freed only once: the first pass nulls its slot, and the second
    // finds no pointer. The horizon, sky and fade slots are not visited.
    for (uint32_t i = 1; i < g_textures.worldCount; ++i)
        freeNumber(g_textures.world[i]);
    for (uint32_t i = 1; i < g_textures.objectCount; ++i)
        freeNumber(g_textures.object[i]);
    g_textures.worldCount = g_textures.objectCount = 1;
}

void ge_ObjectTexturesReset()
{
    // Frees no textures. The old entries lie beyond the count, out of reach of lookups, and are
    // overwritten as new ones are added.
    g_textures.objectCount = 1;
}

// Includes the reserved entry 0, so it is one more than the number of textures stored.
uint32_t ge_WorldTextureCount() { return g_textures.worldCount; }
uint32_t ge_ObjectTextureCount() { return g_textures.objectCount; }
uint32_t ge_WorldTextureAt(uint32_t index) { return index < g_textures.worldCount ? g_textures.world[index] : 0; }
uint32_t ge_ObjectTextureAt(uint32_t index) { return index < g_textures.objectCount ? g_textures.object[index] : 0; }

void ge_FadeTexturePixels(uint16_t pixels[GE_FADE_TEXTURE_SIZE * GE_FADE_TEXTURE_SIZE])
{
    for (uint32_t row = 0; row < GE_FADE_TEXTURE_SIZE; ++row) {
        // Full alpha over black, kept by every row from 16 on.
        uint16_t word = 0xF000;
        if (row < 16) {
            // The first sixteen rows rise from clear to nearly opaque along a curve. Rows 0 to 2
            // are clamped to alpha 0; row 8 gives past 0.375, s 0.625 and alpha 9.14, cut to 9, or
            // 0x9000; row 15 reaches 14.
            float past = float(row) * 0.0625f - 0.125f;
            const float s = 1.0f - (past > 0 ? past : 0.0f);
            word = uint16_t(uint32_t((1.0f - s * s) * 15.0f) << 12);
        }
        for (uint32_t x = 0; x < GE_FADE_TEXTURE_SIZE; ++x)
            pixels[row * GE_FADE_TEXTURE_SIZE + x] = word;
    }
}

uint32_t ge_FadeTexture() { return g_textures.fade; }

uint32_t ge_HorizonTextureLoad(const char* name, float scale) { return loadSlot(g_textures.horizon, name, scale); }

uint32_t ge_SkyTextureLoad(const char* name, uint32_t layer, float scale)
{
    if (layer > 1)
        return 0;
    return loadSlot(g_textures.sky[layer], name, scale);
}

void ge_HorizonTextureFree()
{
    freeNumber(g_textures.horizon);
}

bool ge_SkyTextureFree(uint32_t layer)
{
    if (layer > 1)
        return false;
    freeNumber(g_textures.sky[layer]);
    return true;
}

uint32_t ge_HorizonTexture() { return g_textures.horizon; }
uint32_t ge_SkyTexture(uint32_t layer) { return layer <= 1 ? g_textures.sky[layer] : 0; }

bool ge_SkyScroll(uint32_t layer, float step)
{
    if (layer > 1)
        return false;
    // The two layers drift in different directions, as u and v swap their speeds: a step of 0.5
    // moves layer 0 by 0.05 and 0.1, and layer 1 by 0.1 and 0.05. The sums are not wrapped.
    g_textures.skyU[layer] += step * (layer == 0 ? 0.1f : 0.2f);
    g_textures.skyV[layer] += step * (layer == 0 ? 0.2f : 0.1f);
    return true;
}

bool ge_SkyGetOffsets(uint32_t layer, float* u, float* v)
{
    // On failure the outputs are not written, so a caller should set them beforehand, as
    // ge_SkyBuild does with zeros.
    if (layer > 1 || !u || !v)
        return false;
    *u = g_textures.skyU[layer];
    *v = g_textures.skyV[layer];
    return true;
}
