// The 2D drawing calls: virtual-screen shapes into the 2D back end's queues.
#include "renderer/gfx_draw.h"

#include "foundation/error_reporter.h"
#include "renderer/drender.h"
#include "renderer/geodraw.h"
#include "renderer/image.h"
#include "shell/system_screen.h"
#include "renderer/frame_present.h"

#include <string>
#include <utility>

namespace {

// Factors from virtual-screen units to pixels of the current screen, one for each axis.
struct Scale {
    float x, y;
};

// The result is a temporary: its c_str() is good for the call it is passed to, and must not be
// kept beyond that statement.
std::string named(const char* function, const char* text) { return std::string(function) + ": " + text; }

// The checks every queueing call makes after its own: the shell's screen size
// and the current screen, whose size gives the scale.
bool screenScale(const char* invalidMessage, const char* function, Scale* scale)
{
    // The shell's size only has to be non-zero; the scale itself comes from the drender screen
    // below. On failure the scale is left unwritten, so callers must return at once.
    if (!sys_ScreenWidth || !sys_ScreenHeight) {
        LOG_ERROR(invalidMessage);
        return false;
    }
    DRENDER_SCREEN screen;
    if (!drender_GetScreen(&screen)) {
        LOG_ERROR(named(function, "Couldn't get screen from drender").c_str());
        return false;
    }
    scale->x = float(screen.width) * GFX_SCALE_X;
    scale->y = float(screen.height) * GFX_SCALE_Y;
    return true;
}

VideoTLVertex vertex(float x, float y, uint32_t colour, float u = 0.0f, float v = 0.0f)
{
    // All vertices share one depth and one w value, so textures run evenly across a shape without
    // perspective. Untextured callers leave u and v at 0.
    return VideoTLVertex{x, y, 0.0f, 10.0f, colour, 0xFF000000u, u, v};
}

// Layers are unsigned, so only the upper end needs a limit: 9 becomes 7.
uint32_t clampLayer(uint32_t layer) { return layer > GFX_MAX_LAYER ? GFX_MAX_LAYER : layer; }

// Expects two floats, x then y, for each point. With perPoint set, colours must hold count
// entries; otherwise only the first is read and used for the whole strip.
int queueLines(const char* function, const float* points, const GFX_COLOUR* colours, bool perPoint, uint32_t count)
{
    if (!gfx_IsInitiated()) {
        LOG_ERROR(named(function, "GFX not initiated").c_str());
        return 0;
    }
    if (!points || !colours) {
        LOG_NULL_ARG();
        return 0;
    }
    // A strip needs two points, so fewer succeed without queueing anything. The null check comes
    // first, so null arguments fail even with a count of 0.
    if (count < 2)
        return 1;
    // The vertices are written straight into the queue's memory, but the strip only becomes part
    // of the queue with prim_LineCommit. A failing scale check in between therefore queues
    // nothing.
    VideoTLVertex* out = prim_LineReserve(count, function);
    if (!out)
        return 0;
    Scale s;
    if (!screenScale(named(function, "SystemScreen width or height invalid").c_str(), function, &s))
        return 0;
    // Half a pixel back, so that lines hit pixel centres.
    for (uint32_t i = 0; i < count; ++i)
        out[i] = vertex(points[2 * i] * s.x - 0.5f, points[2 * i + 1] * s.y - 0.5f,
                        prim_PackColour(colours[perPoint ? i : 0]));
    // Must be given the same count as the reservation, and only after all the vertices are
    // written.
    prim_LineCommit(count);
    return 1;
}

// The common start of the primitive calls: initiated, arguments, room.
bool primitiveChecks(const char* notInitiated, bool argumentsGiven, const char* fullMessage)
{
    if (!gfx_IsInitiated()) {
        LOG_ERROR(notInitiated);
        return false;
    }
    // The caller works this out before the call, and so before the initiated check; it may
    // therefore only compare pointers, not read through them.
    if (!argumentsGiven) {
        LOG_NULL_ARG();
        return false;
    }
    // With 1000 primitives queued the next one is refused here, before any vertices are computed.
    // prim_Full keeps a full queue from filling the log as well.
    if (prim_Count() >= GFX_MAX_PRIMITIVES) {
        prim_Full(fullMessage);
        return false;
    }
    return true;
}

// Translucent primitives are drawn alpha blended.
uint32_t blendFor(bool translucent) { return translucent ? GFX_BLEND_ALPHA : GFX_BLEND_OPAQUE; }

// Both gouraud rectangle calls end here and differ only in the message for an uninitiated back
// end. The zeroed primitive keeps a null texture, which makes it untextured.
int rectangle(const char* notInitiated, const GFX_RECT* rect, const GFX_COLOUR* colours, uint32_t layer)
{
    if (!primitiveChecks(notInitiated, rect && colours,
                         "gfx_PolygonTransGouraudDisplayPlatform: Maximum number of primitives already reached"))
        return 0;
    Scale s;
    if (!screenScale("gfx_PolygonTransGouraudDisplayPlatform: SystemScreen width or height invalid",
                     "gfx_PolygonTransGouraudDisplayPlatform", &s))
        return 0;
    GFX_PRIMITIVE p{};
    p.layer = clampLayer(layer);
    bool translucent = false;
    // One corner below full alpha is enough to blend the whole rectangle, since the alpha is
    // interpolated across it.
    for (int i = 0; i < 4; ++i)
        translucent = translucent || colours[i].a < 255;
    p.blend = blendFor(translucent);
    const float left = float(rect->x), top = float(rect->y);
    const float right = left + float(rect->width), bottom = top + float(rect->height);
    // The order must match that of the colours and the queue's corner order. A rectangle at 10, 20
    // of size 100 by 50 gives (10, 20), (110, 20), (110, 70), (10, 70), still in virtual units.
    const float corners[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    for (int i = 0; i < 4; ++i)
        p.vertices[i] = vertex(corners[i][0] * s.x, corners[i][1] * s.y, prim_PackColour(colours[i]));
    return gfx_DisplayPrimPlatform(&p);
}

// The corners' texture coordinates run to umax / vmax so the padding never shows.
void textureExtent(const GFX_HANDLE_PC& h, float* umax, float* vmax)
{
    // A missing image or a zero size gives an extent of 1 and avoids dividing by zero. Otherwise
    // the padding is taken off: 56 padded pixels in a width of 256 give a umax of 0.78125.
    const uint32_t w = h.image ? h.image->width : 0, ht = h.image ? h.image->height : 0;
    *umax = w ? 1.0f - float(h.paddingX) / float(w) : 1.0f;
    *vmax = ht ? 1.0f - float(h.paddingY) / float(ht) : 1.0f;
}

} // namespace

uint32_t prim_PackColour(const GFX_COLOUR& c)
{
    // Alpha ends up in the top byte, then red, green and blue: a 255, r 16, g 32, b 48 pack to
    // 0xFF102030. The casts keep the shift of a large alpha out of signed arithmetic.
    return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

// Reads a single colour for the whole strip.
int gfx_LineDisplayPlatform(const float* points, const GFX_COLOUR* colour, uint32_t count)
{
    return queueLines("gfx_LineDisplayPlatform", points, colour, false, count);
}

// Reads one colour for each point, so the array must be as long as count.
int gfx_LineGouraudDisplayPlatform(const float* points, const GFX_COLOUR* colours, uint32_t count)
{
    return queueLines("gfx_LineGouraudDisplayPlatform", points, colours, true, count);
}

// Blends just like the Trans call if a corner's alpha is below 255; the name does not force an
// opaque rectangle.
int gfx_PolygonGouraudDisplayPlatform(const GFX_RECT* rect, const GFX_COLOUR* colours, uint32_t layer)
{
    return rectangle("gfx_PolygonGouraudPlatform: GFX not initiated", rect, colours, layer);
}

int gfx_PolygonTransGouraudDisplayPlatform(const GFX_RECT* rect, const GFX_COLOUR* colours, uint32_t layer)
{
    return rectangle("gfx_PolygonTransGouraudPlatform: GFX not initiated", rect, colours, layer);
}

// The corners need not form a rectangle. They must go round the shape, starting top-left, because
// it is drawn as two triangles that share the line from the first corner to the third.
int gfx_Polygon4DrawPlatform(const GFX_POINT16* corners, const GFX_COLOUR* colour, uint32_t layer)
{
    if (!primitiveChecks("gfx_Polygon4DrawPlatform: GFX not initiated", corners && colour,
                         "gfx_Polygon4DrawPlatform: Maximum number of primitives already reached"))
        return 0;
    Scale s;
    if (!screenScale("gfx_Polygon4DrawPlatform: SystemScreen width or height invalid", "gfx_Polygon4DrawPlatform", &s))
        return 0;
    GFX_PRIMITIVE p{};
    p.layer = clampLayer(layer);
    p.blend = blendFor(colour->a < 255);
    const uint32_t packed = prim_PackColour(*colour);
    for (int i = 0; i < 4; ++i)
        p.vertices[i] = vertex(float(corners[i].x) * s.x, float(corners[i].y) * s.y, packed);
    return gfx_DisplayPrimPlatform(&p);
}

int gfx_PolygonTexturedDisplayPlatform(GFX_HANDLE_PC** handle, const GFX_SPRITE* sprite, const GFX_COLOUR* colour)
{
    const char* fn = "gfx_PolygonTexturedDisplayPlatform";
    if (!primitiveChecks(named(fn, "GFX not initiated").c_str(), handle && sprite && colour,
                         named(fn, "Maximum number of primitives already reached").c_str()))
        return 0;
    Scale s;
    if (!screenScale(named(fn, "SystemScreen width or height invalid").c_str(), fn, &s))
        return 0;
    // The handle is passed by address, so there are two nulls to catch: a null address is refused
    // by the common checks, an empty handle here.
    const GFX_HANDLE_PC* h = *handle;
    if (!h) {
        LOG_ERROR(named(fn, "invalid Handle (NULL)").c_str());
        return 0;
    }
    // A zero width or height in the sprite means the handle's own size, each axis on its own.
    const float width = float(sprite->width ? sprite->width : h->width);
    const float height = float(sprite->height ? sprite->height : h->height);
    float left = float(sprite->x), top = float(sprite->y);
    // Centring happens in virtual units, before scaling, and uses the size chosen above: x 320
    // with a width of 100 starts at 270.
    if (sprite->flags & GFX_SPRITE_CENTRE_X)
        left -= width * 0.5f;
    if (sprite->flags & GFX_SPRITE_CENTRE_Y)
        top -= height * 0.5f;
    float umax, vmax;
    textureExtent(*h, &umax, &vmax);
    float u0 = 0.0f, u1 = umax, v0 = 0.0f, v1 = vmax;
    // Mirroring swaps only texture coordinates, so the sprite keeps its place. Swapping after the
    // padding is taken off keeps the flipped image within its used part.
    if (sprite->flags & GFX_SPRITE_MIRROR_X)
        std::swap(u0, u1);
    if (sprite->flags & GFX_SPRITE_MIRROR_Y)
        std::swap(v0, v1);

    GFX_PRIMITIVE p{};
    p.header = 0;
    p.layer = clampLayer(sprite->layer);
    p.texture = h->texture;
    // Either a transparent image or a colour below full alpha turns blending on; an opaque image
    // with alpha 255 is drawn without it.
    p.blend = blendFor((h->flags & GFX_HANDLE_TRANSPARENT) || colour->a != 255);
    const uint32_t packed = prim_PackColour(*colour);
    // The far edges are scaled from the virtual sum rather than from a scaled size, so sprites
    // that touch on the virtual screen get the same pixel edge.
    const float l = left * s.x, t = top * s.y, r = (left + width) * s.x, b = (top + height) * s.y;
    p.vertices[0] = vertex(l, t, packed, u0, v0);
    p.vertices[1] = vertex(r, t, packed, u1, v0);
    p.vertices[2] = vertex(r, b, packed, u1, v1);
    p.vertices[3] = vertex(l, b, packed, u0, v1);
    return gfx_DisplayPrimPlatform(&p);
}

// The uvs array holds u and v for each of the four corners, in corner order. They are relative to
// the image without its padding, so 1 is multiplied down to umax or vmax.
int gfx_PolygonTransTexturedUVDisplayPlatform(GFX_HANDLE_PC** handle, const GFX_POINT16* corners, const float* uvs,
                                              const GFX_COLOUR* colour, uint32_t layer)
{
    if (!primitiveChecks("gfx_PolygonTransTexturedUVDisplayPlatform: GFX not initiated",
                         handle && corners && uvs && colour,
                         "gfx_PolygonTransTexturedDisplayPlatform: Maximum number of primitives already reached"))
        return 0;
    Scale s;
    if (!screenScale("gfx_PolygonTransTexturedDisplayPlatform: SystemScreen width or height invalid",
                     "gfx_PolygonTransTexturedDisplayPlatform", &s))
        return 0;
    const GFX_HANDLE_PC* h = *handle;
    if (!h) {
        LOG_ERROR("gfx_PolygonTransTexturedDisplayPlatform: invalid Handle (NULL)");
        return 0;
    }
    float umax, vmax;
    textureExtent(*h, &umax, &vmax);
    GFX_PRIMITIVE p{};
    p.layer = clampLayer(layer);
    p.texture = h->texture;
    // Blended whatever the colour's alpha or the handle's flags say.
    p.blend = GFX_BLEND_ALPHA;
    const uint32_t packed = prim_PackColour(*colour);
    for (int i = 0; i < 4; ++i)
        p.vertices[i] = vertex(float(corners[i].x) * s.x, float(corners[i].y) * s.y, packed, uvs[2 * i] * umax,
                               uvs[2 * i + 1] * vmax);
    return gfx_DisplayPrimPlatform(&p);
}

namespace {

// Runs one whole frame around a drawing call and returns 1 only if drawing, ending and presenting
// all report 1.
template <typename Indicator>
int indicatorFrame(Indicator indicator, uint32_t present)
{
    if (!gd_BeginDraw())
        return 0;
    const int drawn = indicator();
    // Ended even if the indicator failed, so that a begun frame never stays open; such a frame is
    // then not presented.
    const int ended = gd_EndDraw();
    return drawn == 1 && ended == 1 && frame_Present(present) == 1 ? 1 : 0;
}

} // namespace

int gfx_DrawAliveIndicatorPlatform()
{
    // A wait's frame, paced as the menus' are: the wait is for something
    // outside (the game server), and a waiting screen need not spin a core.
    return indicatorFrame([] { return gd_DrawAliveIndicator(); }, FRAME_PRESENT_PACED);
}

int gfx_DrawAliveIndicatorTextPlatform(const char* const* lines, uint32_t count)
{
    return indicatorFrame(
        [lines, count] {
            // The indicator comes first and its result is the one returned: without lines, text
            // state or screen, the frame still goes out, just without the text.
            const int drawn = gd_DrawAliveIndicator();
            DRENDER_SCREEN screen{};
            if (!lines || !drender_TextGetState() || !drender_GetScreen(&screen))
                return drawn;
            constexpr uint32_t kLinePitch = 20; // pixels, at the text font's 12-pixel cells
            drender_TextSetAlign(DRENDER_ALIGN_CENTRE);
            drender_TextSetBlendMode(DRENDER_BLEND_ALPHA);
            drender_TextSetProportional(1);
            drender_TextSetColourMode(1);
            drender_TextSetColour(0xFFFFFF);
            // Centres the block of lines: three lines on a height of 480 start at 240 - 30 = 210.
            // A block taller than the screen starts at 0, since the unsigned subtraction would
            // otherwise wrap round.
            const uint32_t top = screen.height / 2 > count * kLinePitch / 2 ? screen.height / 2 - count * kLinePitch / 2 : 0;
            // A null entry is skipped but keeps its row, so it leaves a blank line. The text goes
            // through "%s" so that percent signs in it are printed as they are.
            for (uint32_t i = 0; i < count; ++i)
                if (lines[i])
                    drender_TextPrintf(screen.width / 2, top + i * kLinePitch, "%s", lines[i]);
            return drawn;
        },
        FRAME_PRESENT_PACED);
}

int gfx_DrawLoadingIndicatorPlatform(float progress)
{
    // Loading frames show progress as it comes: the loading itself waits for nothing.
    return indicatorFrame([progress] { return gd_DrawLoadingIndicator(progress); }, FRAME_PRESENT_UNPACED);
}
