// The main 3D pass: the frame lists in their class order, the effect buffers,
// the triangle outlines and the inset view.
#include "renderer/geodraw_3d.h"

#include "foundation/error_reporter.h"
#include "renderer/geodraw.h"
#include "renderer/drender.h"
#include "renderer/geodraw_detail.h"
#include "renderer/geodraw_pass_detail.h"

#include <cmath>

namespace {

// Replaced as a whole by gd_SetSceneHooks. Single hooks may be null, so each use in this pass
// tests the pointer before calling it.
GD_SCENE_HOOKS sceneHooks;
// The sun flare, rain and flash hooks are tested and called directly. The sprite, particle and
// skidmark getters go through buffer(), and its false result skips their drawing.
GD_EFFECT_HOOKS effectHooks;

// The sky lies at the far plane whatever depth the engine gave its corners.
constexpr float kSkyZ = 0.999999f;
constexpr uint32_t kSkyTranslucent = 0x20; // an untextured sky triangle's flag
// The multiplying blend gives 2 * source * picture, so 0x80 yields 2 * 128 / 255, about 1.004, and
// the picture stays as it was.
constexpr uint32_t kMultiplyFog = 0x00808080; // a fogged multiplying texel leaves the picture alone

} // namespace

using namespace gd3d;

namespace gd3d {

// Must run before the world, because it ignores the depth already stored and writes its own. It
// leaves its filters, texture addressing and possibly blending changed, so callers set those again
// afterwards.
void drawSky(const GE_POLYGON* sky)
{
    // A missing hook counts as a built sky, which means point or linear filtering without mipmaps
    // and clamped textures.
    const uint32_t built = sceneHooks.skyIsBuilt ? sceneHooks.skyIsBuilt() : 1;
    if (gd_state.filter3D <= 2)
        filters(VIDEO_TFN_POINT, VIDEO_TFG_POINT, VIDEO_TFP_NONE);
    else
        filters(VIDEO_TFN_LINEAR, VIDEO_TFG_LINEAR, VIDEO_TFP_NONE);
    // The test passes everywhere while writes stay on, so each sky pixel stores the far depth and
    // world triangles drawn later with a less-or-equal test land in front of it.
    depth(VIDEO_TRUE, VIDEO_TRUE, VIDEO_CMP_ALWAYS);
    rs(VIDEO_RS_ZBIAS, 0);
    address(VIDEO_ADDRESS_CLAMP);
    if (!built) {
        filters(VIDEO_TFN_LINEAR, VIDEO_TFG_LINEAR, VIDEO_TFP_LINEAR);
        address(VIDEO_ADDRESS_WRAP);
    }
    // A run's states come from its first triangle, so a run ends where the
    // translucency flag of an untextured triangle changes as well.
    const auto sameRun = [](const GD_DRAWTRI& first, const GD_DRAWTRI& t) {
        // Only the 0x20 bit is compared. Flags 0x20 and 0x21 can share a run, while 0x00 and 0x20
        // cannot, even with the same texture.
        return t.texture == first.texture && (t.flags & kSkyTranslucent) == (first.flags & kSkyTranslucent);
    };
    submitRuns(sky, kClipped, GD_STAT_SKY, kSkyZ, [built](const GD_DRAWTRI& first) {
        if (!first.texture) {
            if (first.flags & kSkyTranslucent) {
                blend(VIDEO_TRUE);
                opsDiffuseBoth();
            } else {
                blend(VIDEO_FALSE);
                opsDiffuseOnly();
            }
        } else if (built) {
            // A built sky shows the texture colour alone, without the vertex colour. The other
            // kind below is modulated by the vertices and blended.
            ops(VIDEO_TOP_SELECTARG1, VIDEO_TA_TEXTURE, VIDEO_TOP_DISABLE, VIDEO_TA_DIFFUSE);
        } else {
            blend(VIDEO_TRUE);
            opsModulateBoth();
        }
    }, sameRun);
}

void drawSunFlare()
{
    GD_PRIMQUAD quad{};
    // The hook fills the corners and the texture in one call, and its false result means there is
    // no flare this frame.
    if (!effectHooks.sunFlare || !effectHooks.sunFlare(quad.vertices, &quad.texture))
        return;
    address(VIDEO_ADDRESS_CLAMP);
    // The flare neither tests nor writes depth. It is drawn between the sky and the world, so
    // world triangles cover it simply by coming later.
    depth(VIDEO_FALSE, VIDEO_FALSE, VIDEO_CMP_ALWAYS);
    alphaTest(VIDEO_FALSE);
    // The result is source + picture * (1 - source), which brightens without overflowing: 0.5 over
    // 0.5 gives 0.75.
    blend(VIDEO_TRUE, VIDEO_BLEND_ONE, VIDEO_BLEND_INVSRCCOLOR);
    opsModulateColour();
    gd_SetTexture(0, quad.texture);
    drawQuad(quad.vertices);
}

// Runs in the middle of the opaque lists, over the surfaces drawn so far. It changes depth writes,
// blending and addressing and restores none of them.
void drawSkidmarks()
{
    uint32_t count;
    GD_PRIMQUAD* quads;
    if (!buffer(effectHooks.skidmarks, &count, &quads))
        return;
    // Marks are hidden by nearer surfaces but store no depth, so overlapping marks don't reject
    // one another.
    depth(VIDEO_TRUE, VIDEO_FALSE, VIDEO_CMP_LESSEQUAL);
    alphaTest(VIDEO_FALSE);
    blend(VIDEO_TRUE);
    address(VIDEO_ADDRESS_CLAMP);
    opsModulateBoth();
    stage1Off();
    gd_SetTexture(1, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        gd_SetTexture(0, quads[i].texture);
        drawQuad(quads[i].vertices);
        gd_state.stats.vertices[GD_STAT_EFFECTS] += 4;
    }
}

// Hands each ground polygon to the engine's view clipping before any drawing starts. Without both
// hooks there is nothing to do.
void clipGroundPolygons()
{
    if (!sceneHooks.groundPolygon || !sceneHooks.polygonViewClip)
        return;
    for (uint32_t car = 0; car < GD_GROUND_POLYGONS; ++car) {
        // Reset for every car, so a hook that reports success without filling them in is skipped
        // and no earlier polygon is passed twice.
        const float* points = nullptr;
        int32_t count = 0;
        if (sceneHooks.groundPolygon(car, &points, &count) && points && count > 0)
            sceneHooks.polygonViewClip(points, count);
    }
}

} // namespace gd3d

namespace {

// Draws the lists that write depth, which the blended lists are tested against later. In each
// class the plain slot goes out with kClipped and its IN counterpart with kUnclipped. The inset
// view passes false to leave out the skidmarks.
void geodraw3dDrawOpaqueAndKeyed(bool skidmarks)
{
    // Untextured opaque.
    depth(VIDEO_TRUE, VIDEO_TRUE, VIDEO_CMP_LESSEQUAL);
    alphaTest(VIDEO_FALSE);
    blend(VIDEO_FALSE);
    opsDiffuseOnly();
    gd_SetTexture(0, nullptr);
    submitList(head(GD_SLOT_OPAQUE_UNTEXTURED), kClipped);
    submitList(head(GD_SLOT_IN_OPAQUE_UNTEXTURED), kUnclipped);
    // Textured opaque A.
    address(VIDEO_ADDRESS_WRAP);
    opsModulateColour();
    stage1Off();
    submitGroups(GD_SLOT_OPAQUE_A, kClipped);
    submitGroups(GD_SLOT_IN_OPAQUE_A, kUnclipped);
    // Keyed A: wrap along the strip, clamp across it.
    rs(VIDEO_RS_TEXTUREADDRESS, VIDEO_ADDRESS_WRAP);
    rs(VIDEO_RS_TEXTUREADDRESSU, VIDEO_ADDRESS_WRAP);
    rs(VIDEO_RS_TEXTUREADDRESSV, VIDEO_ADDRESS_CLAMP);
    opsModulateBoth();
    rs(VIDEO_RS_ZWRITEENABLE, VIDEO_TRUE);
    blend(VIDEO_FALSE);
    // Keyed textures are cut out by the alpha test and not blended, so the pixels that survive can
    // write depth like solid ones.
    alphaTest(VIDEO_TRUE, 100);
    submitGroups(GD_SLOT_KEYED_A, kClipped);
    submitGroups(GD_SLOT_IN_KEYED_A, kUnclipped);

    // The marks turn depth writes off and blending on, which is why the next block sets every
    // state again and doesn't rely on the lists above.
    if (skidmarks)
        drawSkidmarks();

    // Textured opaque B.
    depth(VIDEO_TRUE, VIDEO_TRUE, VIDEO_CMP_LESSEQUAL);
    blend(VIDEO_FALSE);
    alphaTest(VIDEO_FALSE);
    address(VIDEO_ADDRESS_WRAP);
    opsModulateColour();
    submitGroups(GD_SLOT_OPAQUE_B, kClipped);
    submitGroups(GD_SLOT_IN_OPAQUE_B, kUnclipped);
    // Keyed B.
    rs(VIDEO_RS_ZWRITEENABLE, VIDEO_TRUE);
    blend(VIDEO_FALSE);
    alphaTest(VIDEO_TRUE, 100);
    address(VIDEO_ADDRESS_CLAMP);
    opsModulateBoth();
    submitGroups(GD_SLOT_KEYED_B, kClipped);
    submitGroups(GD_SLOT_IN_KEYED_B, kUnclipped);
}

// Expects the depth states left by the opaque and keyed lists. With runsOfD the groups of class D
// go through submitRuns one by one, otherwise through submitGroups like the other classes.
void geodraw3dDrawTranslucentGroups(bool runsOfD)
{
    // Untextured translucent; depth test and writes stay as the opaque lists left them.
    blend(VIDEO_TRUE);
    alphaTest(VIDEO_TRUE, 0);
    address(VIDEO_ADDRESS_WRAP);
    opsDiffuseBoth();
    gd_SetTexture(0, nullptr);
    submitList(head(GD_SLOT_TRANSLUCENT_UNTEXTURED), kClipped);
    submitList(head(GD_SLOT_IN_TRANSLUCENT_UNTEXTURED), kUnclipped);
    // Groups A: point filtered, v clamped where the head asks for it.
    const uint32_t mode = gd_state.filter3D;
    // Modes 1, 2, 4 and 5 pick the nearest mipmap level; any other value, such as 0 or 3, uses no
    // mipmaps.
    const bool mip = mode == 1 || mode == 2 || mode == 4 || mode == 5;
    filters(VIDEO_TFN_POINT, VIDEO_TFG_POINT, mip ? VIDEO_TFP_POINT : VIDEO_TFP_NONE);
    opsModulateBoth();
    // The first triangle decides for its whole group: flags 0x02 or 0x03 clamp v, 0x01 or 0x04
    // wrap it.
    submitGroups(GD_SLOT_TRANSLUCENT_A, kClipped, kNoStat, [](const GD_DRAWTRI& first) {
        rs(VIDEO_RS_TEXTUREADDRESSV, first.flags & 0x02 ? VIDEO_ADDRESS_CLAMP : VIDEO_ADDRESS_WRAP);
    });
    // Group A may have ended with v clamped, so wrapping is set again before B.
    address(VIDEO_ADDRESS_WRAP);
    submitGroups(GD_SLOT_TRANSLUCENT_B, kClipped);
    // Ends the point filtering that A and B shared; C and D use the filters of the current mode.
    currentFilters();
    submitGroups(GD_SLOT_TRANSLUCENT_C, kClipped);
    rs(VIDEO_RS_ZWRITEENABLE, VIDEO_TRUE);
    if (!runsOfD) {
        submitGroups(GD_SLOT_TRANSLUCENT_D, kClipped);
        return;
    }
    const uint32_t count = groupCount(GD_SLOT_TRANSLUCENT_D);
    for (uint32_t i = 0; i < count; ++i)
        submitRuns(groupHead(GD_SLOT_TRANSLUCENT_D, i), kClipped, kNoStat);
}

void drawDecals()
{
    // With an empty list only the two states after this block are set. They apply in either case,
    // so what follows starts with wrapping and without depth writes.
    if (const GE_POLYGON* decals = head(GD_SLOT_DECAL)) {
        filters(VIDEO_TFN_LINEAR, VIDEO_TFG_LINEAR, VIDEO_TFP_NONE);
        blend(VIDEO_TRUE);
        alphaTest(VIDEO_FALSE);
        // Decals lie on surfaces that are already drawn. The bias settles the depth test in their
        // favour, and it goes back to 0 below so later lists aren't shifted.
        rs(VIDEO_RS_ZBIAS, 8);
        rs(VIDEO_RS_ZWRITEENABLE, VIDEO_FALSE);
        address(VIDEO_ADDRESS_CLAMP);
        // The colour is the vertex colour alone; only the alpha is modulated.
        ops(VIDEO_TOP_SELECTARG1, VIDEO_TA_DIFFUSE, VIDEO_TOP_MODULATE);
        submitRuns(decals, kClipped, kNoStat);
        currentFilters();
        rs(VIDEO_RS_ZBIAS, 0);
    }
    address(VIDEO_ADDRESS_WRAP);
    rs(VIDEO_RS_ZWRITEENABLE, VIDEO_FALSE);
}

// One row holds the states shared by a pair of lists, so both lists of a class are drawn alike.
struct SingleTranslucent {
    uint32_t clipped, unclipped;
    uint32_t src, dest;
    bool multiply; // texture colour only, fog towards mid grey
    // 0xFFFFFFFF in either field means the state is left as it stands.
    uint32_t address, zBias;
};

// The row order matters because states carry over. The additive row raises the bias to 8, so the
// row after it has to set 0. The multiply row draws 2 * source * picture: a texel of 0x40 gives 2
// * 64 / 255, about half the brightness.
constexpr SingleTranslucent kSingleTranslucent[] = {
    {GD_SLOT_TRANSLUCENT, GD_SLOT_IN_TRANSLUCENT, VIDEO_BLEND_SRCALPHA, VIDEO_BLEND_INVSRCALPHA, false,
     VIDEO_ADDRESS_WRAP, 0xFFFFFFFFu},
    {GD_SLOT_ADDITIVE, GD_SLOT_IN_ADDITIVE, VIDEO_BLEND_ONE, VIDEO_BLEND_ONE, false, VIDEO_ADDRESS_CLAMP, 8},
    {GD_SLOT_TRANSLUCENT_WRAP, GD_SLOT_IN_TRANSLUCENT_WRAP, VIDEO_BLEND_SRCALPHA, VIDEO_BLEND_INVSRCALPHA, false,
     VIDEO_ADDRESS_WRAP, 0},
    {GD_SLOT_MULTIPLY, GD_SLOT_IN_MULTIPLY, VIDEO_BLEND_DESTCOLOR, VIDEO_BLEND_SRCCOLOR, true, 0xFFFFFFFFu, 8},
};

void drawSingleTranslucent()
{
    for (const SingleTranslucent& list : kSingleTranslucent) {
        // The triangle is ignored, since the states depend on the row and not on the run.
        auto states = [&list](const GD_DRAWTRI&) {
            alphaTest(VIDEO_FALSE);
            rs(VIDEO_RS_ZWRITEENABLE, VIDEO_FALSE);
            blend(VIDEO_TRUE, list.src, list.dest);
            if (list.multiply) {
                ops(VIDEO_TOP_SELECTARG1, VIDEO_TA_TEXTURE, VIDEO_TOP_DISABLE, VIDEO_TA_DIFFUSE);
                // The usual fog colour would tint or darken what lies behind a multiplying texel,
                // so fog pulls it towards the neutral grey here.
                rs(VIDEO_RS_FOGENABLE, VIDEO_TRUE);
                rs(VIDEO_RS_FOGCOLOR, kMultiplyFog);
            } else {
                opsModulateBoth();
            }
            if (list.address != 0xFFFFFFFFu)
                address(list.address);
            if (list.zBias != 0xFFFFFFFFu)
                rs(VIDEO_RS_ZBIAS, list.zBias);
        };
        submitRuns(head(list.clipped), kClipped, kNoStat, -1, states);
        submitRuns(head(list.unclipped), kUnclipped, kNoStat, -1, states);
    }
    // The multiply row may have left the fog grey and the bias at 8. The effects drawn next need
    // the scene's fog colour and no bias.
    rs(VIDEO_RS_FOGENABLE, VIDEO_TRUE);
    rs(VIDEO_RS_FOGCOLOR, sceneHooks.fogColour ? sceneHooks.fogColour() : 0);
    rs(VIDEO_RS_ZBIAS, 0);
}

} // namespace

// Draws sprites, particles, rain and the flash in that order. Each part is optional and sets its
// own states, so a missing one doesn't affect the next.
void gd3d::drawEffects()
{
    uint32_t count;
    GD_PRIMQUAD* quads;
    if (buffer(effectHooks.sprites, &count, &quads)) {
        // Effects are hidden by the world but write no depth, so overlapping quads don't cut holes
        // in each other.
        depth(VIDEO_TRUE, VIDEO_FALSE, VIDEO_CMP_LESSEQUAL);
        alphaTest(VIDEO_FALSE);
        blend(VIDEO_TRUE, VIDEO_BLEND_ONE, VIDEO_BLEND_ONE);
        opsModulateColour();
        address(VIDEO_ADDRESS_CLAMP);
        for (uint32_t i = 0; i < count; ++i) {
            gd_SetTexture(0, quads[i].texture);
            drawQuad(quads[i].vertices);
            gd_state.stats.vertices[GD_STAT_EFFECTS] += 4;
        }
    }
    if (buffer(effectHooks.particles, &count, &quads)) {
        depth(VIDEO_TRUE, VIDEO_FALSE, VIDEO_CMP_LESSEQUAL);
        alphaTest(VIDEO_FALSE);
        // Compare function and reference are set once up front, because kind 99 below only
        // switches the test on. Its pixels with alpha 0 are then dropped.
        rs(VIDEO_RS_ALPHAFUNC, VIDEO_CMP_GREATER);
        rs(VIDEO_RS_ALPHAREF, 0);
        blend(VIDEO_TRUE);
        opsModulateBoth();
        address(VIDEO_ADDRESS_CLAMP);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t kind = quads[i].kind;
            // The kind is looked at for every quad, since additive, cut-out and blended particles
            // may be mixed in one buffer.
            if (kind == 5) {
                blend(VIDEO_TRUE, VIDEO_BLEND_ONE, VIDEO_BLEND_ONE);
                alphaTest(VIDEO_FALSE);
                ops(VIDEO_TOP_MODULATE, VIDEO_TA_TEXTURE, VIDEO_TOP_SELECTARG1, VIDEO_TA_DIFFUSE);
            } else if (kind == 99) {
                // Drawn solid with an alpha test in place of blending.
                rs(VIDEO_RS_ALPHABLENDENABLE, VIDEO_FALSE);
                rs(VIDEO_RS_ALPHATESTENABLE, VIDEO_TRUE);
            } else {
                blend(VIDEO_TRUE);
                alphaTest(VIDEO_FALSE);
                opsModulateBoth();
            }
            gd_SetTexture(0, quads[i].texture);
            drawQuad(quads[i].vertices);
            gd_state.stats.vertices[GD_STAT_EFFECTS] += 4;
        }
    }
    uint32_t rainCount = 0;
    VideoTLVertex* rain = nullptr;
    if (effectHooks.rain && effectHooks.rain(&rainCount, &rain) && rain && rainCount > 3) {
        depth(VIDEO_TRUE, VIDEO_FALSE, VIDEO_CMP_LESSEQUAL);
        alphaTest(VIDEO_FALSE);
        blend(VIDEO_TRUE, VIDEO_BLEND_ONE, VIDEO_BLEND_ONE);
        address(VIDEO_ADDRESS_CLAMP);
        opsModulateBoth();
        gd_SetTexture(0, nullptr);
        gd_state.device->DrawPrimitive(VIDEO_PT_TRIANGLELIST, VIDEO_FVF_TLVERTEX, rain, rainCount, kClipped);
        gd_state.stats.vertices[GD_STAT_RAIN] += rainCount;
    }
    GD_PRIMQUAD flash{};
    if (effectHooks.flash && effectHooks.flash(flash.vertices)) {
        // With no depth test the flash covers everything drawn before it, so it has to come last.
        depth(VIDEO_FALSE, VIDEO_FALSE, VIDEO_CMP_ALWAYS);
        alphaTest(VIDEO_FALSE);
        blend(VIDEO_TRUE);
        opsModulateColour();
        gd_SetTexture(0, nullptr);
        drawQuad(flash.vertices);
    }
    address(VIDEO_ADDRESS_WRAP);
}

namespace {

// --- Triangle outlines.

void geodraw3dOutlineList(const GE_POLYGON* p, uint32_t flags, bool translucent)
{
    // The shared batch buffer serves as scratch space, so recolouring doesn't touch the triangle's
    // own vertices.
    VideoTLVertex* v = gd_state.batch;
    while (p) {
        const GD_DRAWTRI t = read(p);
        p = t.next;
        std::memcpy(v, t.vertices, 3 * sizeof(VideoTLVertex));
        // A line strip doesn't close itself; three edges need four points, with the first corner
        // repeated.
        v[3] = v[0];
        // Translucent lines turn white but keep their alpha, so 0x40102030 becomes 0x40FFFFFF.
        // Opaque ones become 0xFFFFFFFF.
        for (int i = 0; i < 4; ++i)
            v[i].diffuse = translucent ? v[i].diffuse | 0x00FFFFFFu : 0xFFFFFFFFu;
        gd_state.device->DrawPrimitive(VIDEO_PT_LINESTRIP, VIDEO_FVF_TLVERTEX, v, 4, flags);
    }
}

void geodraw3dOutlineGroups(uint32_t slot, uint32_t flags, bool translucent)
{
    const uint32_t count = groupCount(slot);
    for (uint32_t i = 0; i < count; ++i)
        geodraw3dOutlineList(groupHead(slot, i), flags, translucent);
}

// Overwrites the vertex colours in the effect buffers themselves, so it must run after drawEffects
// has used them.
void outlineQuads(uint32_t (*getter)(uint32_t*, GD_PRIMQUAD**), uint32_t colour)
{
    uint32_t count;
    GD_PRIMQUAD* quads;
    if (!buffer(getter, &count, &quads))
        return;
    for (uint32_t i = 0; i < count; ++i) {
        for (VideoTLVertex& v : quads[i].vertices)
            v.diffuse = colour;
        gd_state.device->DrawPrimitive(VIDEO_PT_LINESTRIP, VIDEO_FVF_TLVERTEX, quads[i].vertices, 4, kClipped);
    }
}

// Mode 1 lays the lines over the finished picture with no depth test. Any other mode replaces the
// picture and hides covered lines. Needs the main pass's lists and depth buffer still in place.
void drawOutlines(uint32_t mode)
{
    if (mode == 1) {
        rs(VIDEO_RS_ZENABLE, VIDEO_FALSE);
        rs(VIDEO_RS_ZFUNC, VIDEO_CMP_ALWAYS);
        rs(VIDEO_RS_ALPHABLENDENABLE, VIDEO_FALSE);
        opsDiffuseOnly();
    } else {
        // The picture goes dark grey; the frame's depth buffer hides the lines behind.
        gd_ClearBack(0x32, 0x32, 0x32, 0);
        depth(VIDEO_TRUE, VIDEO_FALSE, VIDEO_CMP_LESSEQUAL);
        // The lines share the depth of the faces they border, and the bias keeps them from being
        // lost in those faces.
        rs(VIDEO_RS_ZBIAS, 16);
        opsDiffuseBoth();
    }
    rs(VIDEO_RS_ALPHATESTENABLE, VIDEO_FALSE);
    rs(VIDEO_RS_ALPHABLENDENABLE, VIDEO_FALSE);
    gd_SetTexture(0, nullptr);
    geodraw3dOutlineList(head(GD_SLOT_OPAQUE_UNTEXTURED), kClipped, false);
    geodraw3dOutlineList(head(GD_SLOT_IN_OPAQUE_UNTEXTURED), kUnclipped, false);
    // Class D is outlined in solid white together with the opaque classes, although it is drawn
    // among the translucent groups.
    for (uint32_t slot : {GD_SLOT_OPAQUE_A, GD_SLOT_OPAQUE_B, GD_SLOT_KEYED_A, GD_SLOT_KEYED_B, GD_SLOT_TRANSLUCENT_D})
        geodraw3dOutlineGroups(slot, kClipped, false);
    for (uint32_t slot : {GD_SLOT_IN_OPAQUE_A, GD_SLOT_IN_OPAQUE_B, GD_SLOT_IN_KEYED_A, GD_SLOT_IN_KEYED_B})
        geodraw3dOutlineGroups(slot, kUnclipped, false);
    // The alpha kept in translucent lines shows only with blending on, so in mode 1 they look as
    // solid as the others.
    rs(VIDEO_RS_ALPHABLENDENABLE, mode == 1 ? VIDEO_FALSE : VIDEO_TRUE);
    geodraw3dOutlineList(head(GD_SLOT_TRANSLUCENT_UNTEXTURED), kClipped, true);
    geodraw3dOutlineList(head(GD_SLOT_IN_TRANSLUCENT_UNTEXTURED), kClipped, true);
    for (uint32_t slot : {GD_SLOT_TRANSLUCENT_A, GD_SLOT_TRANSLUCENT_B, GD_SLOT_TRANSLUCENT_C})
        geodraw3dOutlineGroups(slot, kClipped, true);
    if (mode != 1)
        return;
    // The effects as seen by the pass, each in its own colour; the colours go
    // into the buffers themselves, which are not drawn again this frame.
    outlineQuads(effectHooks.sprites, 0xFFFF0000u);
    uint32_t rainCount = 0;
    VideoTLVertex* rain = nullptr;
    if (effectHooks.rain && effectHooks.rain(&rainCount, &rain) && rain && rainCount)
        gd_state.device->DrawPrimitive(VIDEO_PT_TRIANGLELIST, VIDEO_FVF_TLVERTEX, rain, rainCount, kClipped);
    outlineQuads(effectHooks.particles, 0xFF00FF00u);
    outlineQuads(effectHooks.skidmarks, 0xFFFFFF00u);
    for (const GE_POLYGON* p = head(GD_SLOT_DECAL); p; p = read(p).next)
        gd_state.device->DrawPrimitive(VIDEO_PT_LINESTRIP, VIDEO_FVF_TLVERTEX, read(p).vertices, 3, kClipped);
}

} // namespace

// Both the main pass and the inset view begin here. The main pass ends with other blend, fog and
// texture states, so the inset can't simply carry on from them.
void gd3d::frameStates()
{
    gd_ResetStateCache();
    rs(VIDEO_RS_DITHERENABLE, VIDEO_TRUE);
    rs(VIDEO_RS_CULLMODE, VIDEO_CULL_NONE);
    rs(VIDEO_RS_SHADEMODE, VIDEO_SHADE_GOURAUD);
    rs(VIDEO_RS_SUBPIXEL, VIDEO_TRUE);
    rs(VIDEO_RS_ALPHABLENDENABLE, VIDEO_FALSE);
    rs(VIDEO_RS_ALPHATESTENABLE, VIDEO_FALSE);
    rs(VIDEO_RS_ALPHAFUNC, VIDEO_CMP_GREATER);
    rs(VIDEO_RS_ALPHAREF, 0);
    rs(VIDEO_RS_FOGENABLE, VIDEO_TRUE);
    // Without the hook the fog is black.
    rs(VIDEO_RS_FOGCOLOR, sceneHooks.fogColour ? sceneHooks.fogColour() : 0);
    ops(VIDEO_TOP_SELECTARG1, VIDEO_TA_TEXTURE, VIDEO_TOP_DISABLE, VIDEO_TA_DIFFUSE);
}

namespace {

// Builds the inset camera's matrix and viewport from the current camera's
// matrix m (X, Y, Z rows, position) and the engine viewport's size.
struct InsetLens {
    float matrix[12];
    float nearDistance, farDistance, fov;
    GD_VIEWPORT viewport;
};

// The fractions are single-precision constants widened before they scale
// the size, which puts the overhead box at x 575 on a 640-wide screen.
int32_t part(double fraction, int32_t size) { return int32_t(fraction * double(size)); }

enum class Inset { Rear, Front, Overhead };

// Only computes values and sets nothing on the engine; gd_DrawInsetView applies the result.
InsetLens insetLens(const float* m, int32_t w, int32_t h, Inset kind)
{
    InsetLens l{};
    const float* X = m;
    const float* Y = m + 3;
    const float* Z = m + 6;
    const float* P = m + 9;
    if (kind != Inset::Overhead) {
        // The rear mirror turns the view half round; the front one keeps it
        // forward and stands further ahead, past the car the camera follows.
        const bool rear = kind == Inset::Rear;
        // The tilt a is pi / 20, or 9 degrees.
        const float pi = 3.1415927f, a = pi / 20, turn = rear ? pi : 0.0f;
        const float ahead = rear ? 2.0f : 8.0f;
        const float c = std::cos(turn), sn = std::sin(turn), ca = std::cos(a), sa = std::sin(a);
        float x1[3], z1[3];
        for (int i = 0; i < 3; ++i) {
            // Turns X and Z about the camera's own Y. At half a turn c is -1 and sn nearly 0,
            // giving -X and -Z; at 0 both stay as they are.
            x1[i] = c * X[i] - sn * Z[i];
            z1[i] = sn * X[i] + c * Z[i];
        }
        for (int i = 0; i < 3; ++i) {
            l.matrix[i] = x1[i];
            // Tips the Y and Z rows by 9 degrees, which leans the view direction towards -Y. The
            // position below uses the untilted direction: P - 2Z + 0.2Y for the rear view, P + 8Z
            // + 0.2Y for the front one.
            l.matrix[3 + i] = ca * Y[i] + sa * z1[i];
            l.matrix[6 + i] = ca * z1[i] - sa * Y[i];
            l.matrix[9 + i] = P[i] + ahead * z1[i] + 0.2f * Y[i];
        }
        l.nearDistance = 0.1f;
        l.farDistance = 100.0f;
        l.fov = 80;
        // On a 640 by 480 screen the box starts at 204, 12 and measures 230 by 76, as part() cuts
        // fractions off.
        const int32_t x = part(double(0.32f), w), y = part(double(0.025f), h);
        l.viewport = {x, y, part(double(0.36f), w), part(double(0.16f), h), 1.0f, rear ? 1 : 0, 0};
    } else {
        // The view direction flattened onto the ground gives the heading. When the camera looks
        // almost straight up or down its length nears 0, and the test below avoids dividing by it.
        float y[3] = {Z[0], 0, Z[2]};
        const float length = std::sqrt(y[0] * y[0] + y[2] * y[2]);
        if (length > 0.0001f) {
            y[0] /= length;
            y[2] /= length;
        } else {
            y[0] = y[2] = 0;
        }
        // The last row looks straight down and the middle row is the heading, so the travel
        // direction points up in the box. A heading of 0, 0, 1 gives the rows 1 0 0, 0 0 1 and 0
        // -1 0.
        const float rows[9] = {y[2], 0, -y[0], y[0], 0, y[2], 0, -1, 0};
        for (int i = 0; i < 9; ++i)
            l.matrix[i] = rows[i];
        // Stands 50 units up in world y and 2.5 ahead along the view direction. The far distance
        // of 80 leaves room for the ground below that height.
        for (int i = 0; i < 3; ++i)
            l.matrix[9 + i] = P[i] + 2.5f * Z[i] + (i == 1 ? 50.0f : 0.0f);
        l.nearDistance = 0.2f;
        l.farDistance = 80.0f;
        l.fov = 15;
        // 0.1f widened is slightly more than 0.1, so a width of 640 gives 575.999999, cut to 575.
        // The box width w - x is then 65, which reaches the right edge exactly.
        const int32_t x = int32_t(double(w) - double(0.1f) * double(w));
        l.viewport = {x, part(double(0.6225f), h), w - x, part(double(0.15f), h), 1.0f, 0, 0};
    }
    return l;
}

// A shorter form of the main pass over lists already rebuilt for the inset camera. Sun flare,
// skidmarks, decals, single translucent lists and effects are left out.
void drawInsetScene()
{
    frameStates();
    rs(VIDEO_RS_TEXTUREADDRESSU, VIDEO_ADDRESS_WRAP);
    rs(VIDEO_RS_TEXTUREADDRESSV, VIDEO_ADDRESS_WRAP);
    if (const GE_POLYGON* sky = head(GD_SLOT_SKY)) {
        drawSky(sky);
        // The sky may end with blending on and leaves textures clamped; both are undone before the
        // world is drawn.
        rs(VIDEO_RS_ALPHABLENDENABLE, VIDEO_FALSE);
        address(VIDEO_ADDRESS_WRAP);
    }
    // Set after the sky, which chooses filters of its own.
    gd_state.currentFilters = gd_FilterValues(gd_state.filter3D);
    currentFilters();
    geodraw3dDrawOpaqueAndKeyed(false);
    geodraw3dDrawTranslucentGroups(true);
}

// Lightens every pixel of the inset by 0x15 per channel: a full-screen
// additive quad that the inset's viewport clips.
void drawInsetOverlay(const GD_VIEWPORT& screen)
{
    depth(VIDEO_FALSE, VIDEO_FALSE, VIDEO_CMP_ALWAYS);
    rs(VIDEO_RS_CULLMODE, VIDEO_CULL_NONE);
    rs(VIDEO_RS_SHADEMODE, VIDEO_SHADE_FLAT);
    // Fog would change the added colour, and the overlay must add the same amount everywhere.
    rs(VIDEO_RS_FOGENABLE, VIDEO_FALSE);
    rs(VIDEO_RS_ALPHATESTENABLE, VIDEO_FALSE);
    // Plain addition: a channel of 0x40 becomes 0x55, and 0xF0 stops at 0xFF.
    blend(VIDEO_TRUE, VIDEO_BLEND_ONE, VIDEO_BLEND_ONE);
    opsDiffuseOnly();
    gd_SetTexture(0, nullptr);
    const float x = float(screen.x), y = float(screen.y), w = float(screen.width), h = float(screen.height);
    const float corners[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    // The staging buffer is only scratch space for the four corners here.
    VideoTLVertex* v = gd_state.staging;
    for (int i = 0; i < 4; ++i)
        v[i] = VideoTLVertex{corners[i][0], corners[i][1], 0.99999f, 0.001f, 0x00151515u, 0, 0.0f, 0.0f};
    drawQuad(v);
}

} // namespace

void gd_SetSceneHooks(const GD_SCENE_HOOKS& hooks) { sceneHooks = hooks; }
// Returns the live set and not a copy, so a reference held by the caller shows later changes.
const GD_SCENE_HOOKS& gd_GetSceneHooks() { return sceneHooks; }
void gd_SetEffectHooks(const GD_EFFECT_HOOKS& hooks) { effectHooks = hooks; }
const GD_EFFECT_HOOKS& gd_GetEffectHooks() { return effectHooks; }

// Returns 0 when the frame wasn't begun or there is no device, and 1 otherwise, even if there was
// nothing to draw. The order of the passes is fixed: each relies on the depth and the states left
// by those before it.
int gd_Draw3D()
{
    // Comes before the check for a begun frame, so the hidden path has to answer for that itself.
    if (gd_state.drawHidden)
        return gd_DrawHidden();
    if (!gd_state.begun) {
        LOG_ERROR("gd_Draw3D: gd_BeginDraw hasn't been called");
        return 0;
    }
    if (!gd_FetchDevice("gd_Draw3D: Couldn't get 3D DevicePointer"))
        return 0;
    // A scene that isn't ready is no error: nothing is drawn and the call still succeeds.
    if (!sceneHooks.frameSetup || !sceneHooks.read || !sceneHooks.frameSetup())
        return 1;
    clipGroundPolygons();
    frameStates();
    if (const GE_POLYGON* sky = head(GD_SLOT_SKY))
        drawSky(sky);
    drawSunFlare();
    gd_state.currentFilters = gd_FilterValues(gd_state.filter3D);
    currentFilters();
    geodraw3dDrawOpaqueAndKeyed(true);
    geodraw3dDrawTranslucentGroups(false);
    drawDecals();
    drawSingleTranslucent();
    drawEffects();
    // The outlines read the main lists, so they go before the inset view
    // fills those lists with its own triangles.
    if (gd_state.wireframeMode)
        drawOutlines(gd_state.wireframeMode);
    // The result is ignored, so an inset that can't be drawn doesn't fail the frame.
    if (gd_state.rearViewMirror || gd_state.frontViewMirror || gd_state.overheadView)
        gd_DrawInsetView();
    return 1;
}

// Draws the scene again through a temporary camera in a small box, then puts back the camera and
// both viewports. It overwrites the main triangle lists, so nothing that needs them may follow.
int gd_DrawInsetView()
{
    const GD_SCENE_HOOKS& h = sceneHooks;
    // All the camera and viewport hooks are checked before anything changes, so the view is never
    // left half switched.
    if (!h.cameraGetCurrent || !h.viewportGet || !h.cameraGetCurrentMatrix || !h.cameraCreate || !h.cameraDelete ||
        !h.cameraSetLens || !h.cameraSetMatrix || !h.cameraSetCurrent || !h.viewportSet)
        return 0;
    if (!gd_FetchDevice("gd_DrawInsetView: Couldn't get 3D DevicePointer"))
        return 0;
    // The camera, viewport and matrix are fetched before the temporary camera exists, so the early
    // returns have nothing to clean up.
    uint32_t saved = 0;
    if (!h.cameraGetCurrent(&saved))
        return 0;
    GD_VIEWPORT screen{};
    h.viewportGet(&screen);
    float matrix[12];
    if (!h.cameraGetCurrentMatrix(matrix))
        return 0;
    uint32_t inset = 0;
    h.cameraCreate(&inset);
    // Only one inset is shown: the rear mirror wins over the front one, and both win over the
    // overhead view.
    const Inset kind = gd_state.rearViewMirror    ? Inset::Rear
                       : gd_state.frontViewMirror ? Inset::Front
                                                  : Inset::Overhead;
    if (gd_state.rearViewMirror || gd_state.frontViewMirror || gd_state.overheadView) {
        const InsetLens lens = insetLens(matrix, screen.width, screen.height, kind);
        h.cameraSetLens(inset, lens.nearDistance, lens.farDistance, lens.fov);
        h.cameraSetMatrix(inset, lens.matrix);
        h.cameraSetCurrent(inset);
        const GD_VIEWPORT& v = lens.viewport;
        // The box goes to the renderer here and to the engine through viewportSet, as both keep a
        // viewport.
        const DRENDER_RECT rect{uint32_t(v.x), uint32_t(v.y), uint32_t(v.width), uint32_t(v.height)};
        drender_SetViewPort(&rect);
        h.viewportSet(v);
    }
    // This second setup refills the lists, so it must follow the switch of camera and viewport.
    if (h.frameSetup && h.read && h.frameSetup()) {
        drawInsetScene();
        if (gd_state.overheadView)
            drawInsetOverlay(screen);
    }
    // Reached even if the setup failed, so the temporary camera is released and the saved state
    // returns in both cases.
    h.cameraDelete(inset);
    h.cameraSetCurrent(saved);
    drender_SetViewPort();
    h.viewportSet(screen);
    return 1;
}
