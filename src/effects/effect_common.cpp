/*
 * Reads the camera, the fog and the device's texture limits into plain records, turns TGA pictures
 * into device textures and packs fog and colour into vertex words. A texture load takes limits
 * that were read beforehand, looks for a texture of that name and only then decodes the picture,
 * fits its size, picks a pixel format and creates the texture. The first step that fails ends the
 * load with 0, and the decoded picture is freed on either outcome.
 */
#include "effects/effect_common_detail.h"

#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "renderer/drender.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "scene/cameras.h"
#include "scene/engine_settings.h"
#include "scene_draw/textures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Effect textures need alpha: 4:4:4:4 first, then the 32-bit forms, then
// 1:5:5:5 as the last resort.
constexpr uint32_t kTextureKinds[] = {IMAGE_FORMAT_ARGB4444, IMAGE_FORMAT_BGRA32, IMAGE_FORMAT_ABGR32,
                                      IMAGE_FORMAT_ARGB1555};

// The first wanted kind among the device's formats, or 0; `kinds` ends
// with 0, null for the engines' own list.
uint32_t chooseKind(uint32_t count, const DRENDER_PIXELFORMAT* formats, const uint32_t* kinds)
{
    if (!kinds) {
        for (uint32_t kind : kTextureKinds)
            if (ge_TextureFormatAvailable(count, formats, kind))
                return kind;
        return 0;
    }
    for (; *kinds; ++kinds)
        if (ge_TextureFormatAvailable(count, formats, *kinds))
            return *kinds;
    // An empty list ends here too; makeTexture takes 0 as "no suitable format" and reports it.
    return 0;
}

// A side times the scale, truncated; a scale that is not a number gives 0.
uint32_t scaledSide(uint32_t side, float scale)
{
    const float s = float(side) * scale;
    // The 0 given here does not survive: makeTexture later raises each side to the device's
    // minimum.
    if (!(s > 0.0f))
        return 0;
    // Capped before the cast, because converting a float beyond the range of uint32_t is
    // undefined. A side of 256 at scale 0.3 is 76.8 and gives 76.
    return s >= 65535.0f ? 65535u : uint32_t(s);
}

// Rounds before squaring, so that the smaller side is already a power of two when it is copied to
// the other. With both limits on, 300 x 100 becomes 256 x 64 and then 64 x 64.
void fitShape(const EFFECT_TEXTURE_CAPS& caps, uint32_t& width, uint32_t& height)
{
    if (caps.powerOfTwoOnly) {
        width = ge_PowerOfTwoFloor(width);
        height = ge_PowerOfTwoFloor(height);
    }
    if (caps.squareOnly)
        width = height = std::min(width, height);
}

class TextureReport {
public:
    explicit TextureReport(const char* prefix) : m_prefix(prefix) {}
    // The result is 0 every time, so that a failing step can report and return in one statement. A
    // message beyond 159 characters is cut short.
    uint32_t fail(const char* text, const char* arg = log_EmptyText)
    {
        char message[160];
        std::snprintf(message, sizeof message, "%s%s", m_prefix, text);
        LOG_ERROR(message, arg);
        return 0;
    }

private:
    const char* m_prefix;
};

// Steps 4 to 8 of a texture load on a decoded picture; the picture stays the
// caller's.
uint32_t makeTexture(const EFFECT_TEXTURE_CAPS& caps, TextureReport& report, Image* image, const char* fileName,
                     float scale, const uint32_t* kinds, VideoTexture** target)
{
    uint32_t width = scaledSide(image->width, scale), height = scaledSide(image->height, scale);
    fitShape(caps, width, height);
    // Each side is held to its limits separately, so the proportions can change: 1024 x 512 under
    // a maximum of 256 becomes 256 x 256. The minimum is applied last and wins over the maximum.
    width = std::max(std::min(width, caps.maxWidth), caps.minWidth);
    height = std::max(std::min(height, caps.maxHeight), caps.minHeight);
    if (!drender_WideSurfaces()) {
        DRENDER_SCREEN screen;
        if (!drender_GetScreen(&screen)) {
            // Both engines share this text.
            LOG_ERROR("pfx_ParticleSetTexture: Couldn't get screen from drender");
            return 0;
        }
        if (width > screen.width) {
            width = screen.width;
            // A screen width need not be a power of two, so the shape is fitted again: 1024 x 512
            // on a 640 wide screen goes to 640, then to 512 x 512.
            fitShape(caps, width, height);
        }
    }
    if ((width != image->width || height != image->height) && !image_Resize(image, width, height)) {
        LOG_TRACE();
        return 0;
    }
    DRENDER_PIXELFORMAT* formats = nullptr;
    const uint32_t count = drender_GetTexturePixelFormats(&formats);
    if (!count)
        return report.fail("Couldn't get TexturePixelFormats from DRender");
    const uint32_t kind = chooseKind(count, formats, kinds);
    if (!kind)
        return report.fail("Couldn't find a suitable texture pixelformat");
    if (image->format != kind && !image_Convert(image, kind)) {
        LOG_TRACE();
        return 0;
    }
    // Neither call names a texture, so both settings are made ahead of the creation they are meant
    // for.
    drender_TextureSetKeyed(0);
    drender_TextureSetCreateFlags(0);
    // The new handle goes through a local, so a failed load leaves the caller's *target as it was.
    VideoTexture* handle = nullptr;
    if (!drender_CreateTexture(&handle, image, fileName)) {
        LOG_TRACE();
        return 0;
    }
    *target = handle;
    return 1;
}

} // namespace

bool effect_ViewRead(EFFECT_VIEW* view)
{
    TMAT3 m;
    // Read into locals first, so that a failed call leaves the view untouched. The fog fields are
    // not written here; effect_FogRead fills them.
    float scaleX = 0, scaleY = 0, centreX = 0, centreY = 0, nearClip = 0, farClip = 0;
    if (!view || !ge_GetViewProjection(&m, &scaleX, &scaleY, &centreX, &centreY, &nearClip, &farClip))
        return false;
    view->view = m;
    view->scaleX = scaleX;
    view->scaleY = scaleY;
    view->centreX = centreX;
    view->centreY = centreY;
    view->nearClip = nearClip;
    view->farClip = farClip;
    view->farReciprocal = 1.0f / farClip;
    return true;
}

bool effect_FogRead(EFFECT_VIEW* view)
{
    if (!view)
        return false;
    return ge_FogGetParams(&view->fogEnable, &view->fogStart, &view->fogEnd, &view->fogFactor, &view->fogColour);
}

void effect_TextureCapsRead(EFFECT_TEXTURE_CAPS* caps)
{
    caps->powerOfTwoOnly = drender_TexturePowerOfTwoOnly();
    caps->squareOnly = drender_TextureSquareOnly();
    caps->maxWidth = drender_TextureMaxWidth();
    caps->maxHeight = drender_TextureMaxHeight();
    caps->minWidth = drender_TextureMinWidth();
    caps->minHeight = drender_TextureMinHeight();
}

uint32_t effect_TextureLoad(const EFFECT_TEXTURE_CAPS& caps, const char* prefix, const char* fileName, float scale,
                            VideoTexture** target)
{
    return effect_TextureLoadKinds(caps, prefix, fileName, scale, nullptr, target);
}

uint32_t effect_TextureLoadKinds(const EFFECT_TEXTURE_CAPS& caps, const char* prefix, const char* fileName, float scale,
                                 const uint32_t* kinds, VideoTexture** target)
{
    TextureReport report(prefix);
    if (!fileName)
        return report.fail("No FileName");
    if (!target)
        return report.fail("Invalid Handle");
    // The match is by name alone: a texture already loaded is handed back whatever scale or kinds
    // this call asks for.
    if (VideoTexture* found = drender_TextureFind(fileName)) {
        *target = found;
        return 1;
    }
    Image* image = tga_Load(nullptr, fileName, nullptr);
    if (!image)
        return report.fail("Couldn't load texture", fileName);
    uint32_t made = 0;
    // Both checks come before makeTexture because resizing and converting need the pixels, and a
    // palettised picture needs its palette to give colours.
    if (!image->pixels)
        report.fail("Image doesn't contain a bitmap");
    else if (image_IsPalettised(image->format) && !image->palette)
        report.fail("Image doesn't contain a palette");
    else
        made = makeTexture(caps, report, image, fileName, scale, kinds, target);
    image_Free(image);
    return made;
}

GD_PRIMQUAD* effect_PrimBufferAllocate()
{
    const uint32_t bytes = GD_PRIMQUAD_BUFFER_COUNT * uint32_t(sizeof(GD_PRIMQUAD));
    void* block = mem_Alloc(nullptr, bytes, alignof(GD_PRIMQUAD));
    if (block)
        std::memset(block, 0, bytes);
    return static_cast<GD_PRIMQUAD*>(block);
}

uint32_t effect_FogSpecular(const EFFECT_VIEW& view, float fogDepth)
{
    uint32_t fog = 255;
    if (fogDepth > view.fogStart) {
        // With fogStart 0.5, fogFactor 510 and depth 0.75 the amount is 127.5, cut to 127; the fog
        // byte is 128 and the word 0x80000000. The amount is held to 255 so that the subtraction
        // cannot wrap. fogEnable is not looked at.
        const float amount = (fogDepth - view.fogStart) * view.fogFactor;
        fog = 255 - (amount > 0.0f ? (amount < 255.0f ? uint32_t(amount) : 255u) : 0u);
    }
    return fog << 24;
}

uint32_t effect_PackColour(float alpha, float red, float green, float blue)
{
    // The comparisons are ordered so that a value that is not a number gives 0. Channels 255, 130,
    // 110, 70 pack to 0xFF826E46.
    auto channel = [](float v) -> uint32_t { return v > 0.0f ? (v < 255.0f ? uint32_t(v) : 255u) : 0u; };
    return channel(alpha) << 24 | channel(red) << 16 | channel(green) << 8 | channel(blue);
}
