// The hidden-line pass: the scene as the main pass draws it, then a quad
// that fades the picture into dark blue towards the right edge, and over it
// the outlines of the scene's triangles, tested against the depth the scene
// left so that edges behind nearer surfaces do not show.
#include "foundation/error_reporter.h"
#include "renderer/drender.h"
#include "renderer/geodraw_3d.h"
#include "renderer/geodraw_pass_detail.h"

#include <utility>

using namespace gd3d;

namespace {

// Draws the scene from its frame lists and then lays a fade and triangle outlines over it.
// gd_DrawHidden checks the bracket, device and hooks, then runs sky, glare, opaque and keyed
// surfaces, translucent groups, single lists and effects before the overlay. The order matters
// because the overlay tests its lines against the depth those steps leave, and blends over their
// finished picture. The steps share gd_state for the device, the filters and the staging vertices,
// and set most of their own render states, since earlier steps change them.
constexpr uint32_t kFadeColour = 0x00202047u; // dark blue, alpha added per corner
// The top byte of both line colours is zero, so outlineColour can put the alpha straight in.
constexpr uint32_t kLineColourA = 0x00B0B0FFu;
constexpr uint32_t kLineColourB = 0x00C0C0FFu;
// Pulls the lines towards the viewer, so an edge isn't lost in the surface it borders, which has
// the same depth.
constexpr uint32_t kOutlineZBias = 16;

// Covers the three stats that the opaque and keyed step submits under.
void settleAll()
{
    for (uint32_t stat : {GD_STAT_UNTEXTURED, GD_STAT_OPAQUE, GD_STAT_KEYED})
        settle(stat);
}

// Lays down the depth that later steps and the outlines are tested against. The A groups come
// first, then skidmarks, then the B groups, which clamp their textures in both directions.
void geodrawHiddenDrawOpaqueAndKeyed()
{
    currentFilters();
    depth(VIDEO_TRUE, VIDEO_TRUE, VIDEO_CMP_LESSEQUAL);
    rs(VIDEO_RS_ALPHATESTENABLE, VIDEO_FALSE);
    rs(VIDEO_RS_ALPHABLENDENABLE, VIDEO_FALSE);
    opsDiffuseOnly();
    stage1Off();
    gd_SetTexture(0, nullptr);
    gd_SetTexture(1, nullptr);
    submitList(head(GD_SLOT_OPAQUE_UNTEXTURED), kClipped, GD_STAT_UNTEXTURED);
    submitList(head(GD_SLOT_IN_OPAQUE_UNTEXTURED), kUnclipped, GD_STAT_UNTEXTURED);

    rs(VIDEO_RS_TEXTUREADDRESSU, VIDEO_ADDRESS_WRAP);
    rs(VIDEO_RS_TEXTUREADDRESSV, VIDEO_ADDRESS_WRAP);
    opsModulateColour();
    stage1Off();
    submitGroups(GD_SLOT_OPAQUE_A, kClipped, GD_STAT_OPAQUE);
    submitGroups(GD_SLOT_IN_OPAQUE_A, kUnclipped, GD_STAT_OPAQUE);

    rs(VIDEO_RS_TEXTUREADDRESSU, VIDEO_ADDRESS_WRAP);
    rs(VIDEO_RS_TEXTUREADDRESSV, VIDEO_ADDRESS_CLAMP);
    opsModulateBoth();
    stage1Off();
    rs(VIDEO_RS_ZWRITEENABLE, VIDEO_TRUE);
    rs(VIDEO_RS_ALPHABLENDENABLE, VIDEO_FALSE);
    // Blending is off, so a keyed texel is either rejected or written whole together with its
    // depth. Rejected texels leave no depth and can't hide an outline behind them.
    alphaTest(VIDEO_TRUE, 100);
    submitGroups(GD_SLOT_KEYED_A, kClipped, GD_STAT_KEYED);
    submitGroups(GD_SLOT_IN_KEYED_A, kUnclipped, GD_STAT_KEYED);

    drawSkidmarks();

    // Set afresh so the B groups don't depend on what drawSkidmarks leaves behind.
    rs(VIDEO_RS_ZENABLE, VIDEO_TRUE);
    rs(VIDEO_RS_ZWRITEENABLE, VIDEO_TRUE);
    rs(VIDEO_RS_ALPHABLENDENABLE, VIDEO_FALSE);
    rs(VIDEO_RS_ALPHATESTENABLE, VIDEO_FALSE);
    opsModulateColour();
    stage1Off();
    rs(VIDEO_RS_TEXTUREADDRESSU, VIDEO_ADDRESS_CLAMP);
    rs(VIDEO_RS_TEXTUREADDRESSV, VIDEO_ADDRESS_CLAMP);
    submitGroups(GD_SLOT_OPAQUE_B, kClipped, GD_STAT_OPAQUE);
    submitGroups(GD_SLOT_IN_OPAQUE_B, kUnclipped, GD_STAT_OPAQUE);

    opsModulateBoth();
    stage1Off();
    rs(VIDEO_RS_ZWRITEENABLE, VIDEO_TRUE);
    rs(VIDEO_RS_ALPHABLENDENABLE, VIDEO_FALSE);
    alphaTest(VIDEO_TRUE, 100);
    rs(VIDEO_RS_TEXTUREADDRESSU, VIDEO_ADDRESS_CLAMP);
    rs(VIDEO_RS_TEXTUREADDRESSV, VIDEO_ADDRESS_CLAMP);
    submitGroups(GD_SLOT_KEYED_B, kClipped, GD_STAT_KEYED);
    submitGroups(GD_SLOT_IN_KEYED_B, kUnclipped, GD_STAT_KEYED);
    settleAll();
}

// Blending, the alpha test above 0 and wrapping, as every translucent step
// of this pass sets them.
void translucentStates()
{
    blend(VIDEO_TRUE);
    alphaTest(VIDEO_TRUE, 0);
    rs(VIDEO_RS_TEXTUREADDRESSU, VIDEO_ADDRESS_WRAP);
    rs(VIDEO_RS_TEXTUREADDRESSV, VIDEO_ADDRESS_WRAP);
}

// Goes from untextured lists through groups A, B and C to D. Because depth is written here, these
// surfaces can also hide outlines behind them.
void geodrawHiddenDrawTranslucentGroups()
{
    // Depth writes stay on through the translucent groups.
    translucentStates();
    opsDiffuseBoth();
    stage1Off();
    gd_SetTexture(0, nullptr);
    submitList(head(GD_SLOT_TRANSLUCENT_UNTEXTURED), kClipped, GD_STAT_TRANSLUCENT);
    submitList(head(GD_SLOT_IN_TRANSLUCENT_UNTEXTURED), kUnclipped, GD_STAT_TRANSLUCENT);

    const uint32_t mode = gd_state.filter3D;
    // Groups A and B are sampled by point whatever the 3D mode; the mode only decides whether mip
    // levels are used. Mode 5 gives point mips, mode 3 none.
    const bool mip = mode == 1 || mode == 2 || mode == 4 || mode == 5;
    gd_SetStageState(0, VIDEO_TSS_MINFILTER, VIDEO_TFN_POINT);
    gd_SetStageState(0, VIDEO_TSS_MAGFILTER, VIDEO_TFG_POINT);
    gd_SetStageState(0, VIDEO_TSS_MIPFILTER, mip ? VIDEO_TFP_POINT : VIDEO_TFP_NONE);
    translucentStates();
    opsModulateBoth();
    stage1Off();
    submitGroups(GD_SLOT_TRANSLUCENT_A, kClipped, GD_STAT_TRANSLUCENT, [](const GD_DRAWTRI& first) {
        // Flag 0x02 of the triangle handed in decides whether v clamps or wraps.
        rs(VIDEO_RS_TEXTUREADDRESSV, first.flags & 0x02 ? VIDEO_ADDRESS_CLAMP : VIDEO_ADDRESS_WRAP);
    });
    // The last A group may have left v clamped; this brings wrapping back before B.
    translucentStates();
    opsModulateBoth();
    stage1Off();
    submitGroups(GD_SLOT_TRANSLUCENT_B, kClipped, GD_STAT_TRANSLUCENT);
    // Ends the point sampling used for A and B.
    currentFilters();
    translucentStates();
    opsModulateBoth();
    stage1Off();
    submitGroups(GD_SLOT_TRANSLUCENT_C, kClipped, GD_STAT_TRANSLUCENT);
    settle(GD_STAT_TRANSLUCENT);

    opsModulateBoth();
    stage1Off();
    rs(VIDEO_RS_ZWRITEENABLE, VIDEO_TRUE);
    translucentStates();
    const uint32_t count = groupCount(GD_SLOT_TRANSLUCENT_D);
    // The D groups go out under the keyed stat, so that is the one settled after the loop.
    for (uint32_t i = 0; i < count; ++i)
        submitRuns(groupHead(GD_SLOT_TRANSLUCENT_D, i), kClipped, GD_STAT_KEYED);
    settle(GD_STAT_KEYED);
}

// Draws what lies over finished surfaces, with depth writes off so that these layers don't hide
// one another or the outlines.
void drawShadowsAndSingles()
{
    if (const GE_POLYGON* shadows = head(GD_SLOT_DECAL)) {
        gd_SetStageState(0, VIDEO_TSS_MINFILTER, VIDEO_TFN_LINEAR);
        gd_SetStageState(0, VIDEO_TSS_MAGFILTER, VIDEO_TFG_LINEAR);
        gd_SetStageState(0, VIDEO_TSS_MIPFILTER, VIDEO_TFP_NONE);
        blend(VIDEO_TRUE);
        rs(VIDEO_RS_ALPHATESTENABLE, VIDEO_FALSE);
        // Lifts the decals off the surface they lie on, whose equal depth could otherwise swallow
        // them.
        rs(VIDEO_RS_ZBIAS, 8);
        rs(VIDEO_RS_ZWRITEENABLE, VIDEO_FALSE);
        rs(VIDEO_RS_TEXTUREADDRESSU, VIDEO_ADDRESS_CLAMP);
        rs(VIDEO_RS_TEXTUREADDRESSV, VIDEO_ADDRESS_CLAMP);
        // The colour comes from the vertices alone; the texture acts through the alpha.
        ops(VIDEO_TOP_SELECTARG1, VIDEO_TA_DIFFUSE, VIDEO_TOP_MODULATE);
        stage1Off();
        submitRuns(shadows, kClipped, GD_STAT_EFFECTS);
        // The decals forced linear filtering without mips, so the chosen filters return for the
        // lists below.
        currentFilters();
    }
    // Sent with or without decals, since the first row of the table sets neither addressing nor
    // bias.
    rs(VIDEO_RS_ZBIAS, 0);
    rs(VIDEO_RS_TEXTUREADDRESSU, VIDEO_ADDRESS_WRAP);
    rs(VIDEO_RS_TEXTUREADDRESSV, VIDEO_ADDRESS_WRAP);
    rs(VIDEO_RS_ZWRITEENABLE, VIDEO_FALSE);

    // Ordered translucent, additive, blended and multiplying lists, each
    // clipped then unclipped; each sends its states only when not empty.
    struct Single {
        // One row of the table: two slots drawn with the same blending, the first with kClipped
        // and the second with kUnclipped.
        uint32_t clipped, unclipped;
        uint32_t src, dest, zBias;
        bool multiply;
    };
    // Marks a row that leaves the depth bias as it is.
    constexpr uint32_t kKeep = 0xFFFFFFFFu;
    // Row order matters: the multiplying row sets no addressing and takes over the wrapping set
    // for the row before it.
    const Single singles[] = {
        {GD_SLOT_TRANSLUCENT, GD_SLOT_IN_TRANSLUCENT, VIDEO_BLEND_SRCALPHA, VIDEO_BLEND_INVSRCALPHA, kKeep, false},
        {GD_SLOT_ADDITIVE, GD_SLOT_IN_ADDITIVE, VIDEO_BLEND_ONE, VIDEO_BLEND_ONE, 8, false},
        {GD_SLOT_TRANSLUCENT_WRAP, GD_SLOT_IN_TRANSLUCENT_WRAP, VIDEO_BLEND_SRCALPHA, VIDEO_BLEND_INVSRCALPHA, kKeep,
         false},
        {GD_SLOT_MULTIPLY, GD_SLOT_IN_MULTIPLY, VIDEO_BLEND_DESTCOLOR, VIDEO_BLEND_SRCCOLOR, 8, true},
    };
    for (const Single& s : singles) {
        // Addressing changes by row even when the lists are empty, so a later row finds what it
        // expects.
        if (s.clipped == GD_SLOT_ADDITIVE) {
            rs(VIDEO_RS_TEXTUREADDRESSU, VIDEO_ADDRESS_CLAMP);
            rs(VIDEO_RS_TEXTUREADDRESSV, VIDEO_ADDRESS_CLAMP);
        } else if (s.clipped == GD_SLOT_TRANSLUCENT_WRAP) {
            rs(VIDEO_RS_TEXTUREADDRESSU, VIDEO_ADDRESS_WRAP);
            rs(VIDEO_RS_TEXTUREADDRESSV, VIDEO_ADDRESS_WRAP);
            rs(VIDEO_RS_ZBIAS, 0);
        }
        for (const auto& [slot, flags] : {std::pair{s.clipped, kClipped}, std::pair{s.unclipped, kUnclipped}}) {
            const GE_POLYGON* list = head(slot);
            if (!list)
                continue;
            if (s.multiply) {
                // This blend gives twice source times destination, so mid grey leaves the picture
                // almost unchanged: 2 * 128 / 255 is about 1. Fogging towards grey therefore fades
                // the effect out with distance instead of tinting it.
                rs(VIDEO_RS_FOGCOLOR, 0x00808080u);
                ops(VIDEO_TOP_SELECTARG1, VIDEO_TA_TEXTURE, VIDEO_TOP_DISABLE, VIDEO_TA_DIFFUSE);
            } else {
                opsModulateBoth();
            }
            stage1Off();
            if (s.zBias != kKeep)
                rs(VIDEO_RS_ZBIAS, s.zBias);
            blend(VIDEO_TRUE, s.src, s.dest);
            rs(VIDEO_RS_ALPHATESTENABLE, VIDEO_FALSE);
            submitRuns(list, flags, GD_STAT_EFFECTS);
        }
    }
    const GD_SCENE_HOOKS& h = gd_GetSceneHooks();
    rs(VIDEO_RS_FOGENABLE, VIDEO_TRUE);
    // Undoes the grey fog of the multiplying lists; without a hook the fog colour is black.
    rs(VIDEO_RS_FOGCOLOR, h.fogColour ? h.fogColour() : 0);
    rs(VIDEO_RS_ZBIAS, 0);
}

// The outline colour with the alpha for a corner at x: nothing at the left
// edge, growing with the square of the distance across, solid from the
// right edge on.
uint32_t outlineColour(uint32_t colour, float x, float scale)
{
    // The scale is one over the screen width. At x = 320 on a 640-wide screen f is 0.5 and the
    // alpha 63, so 0x00B0B0FF becomes 0x3FB0B0FF.
    const float f = x * scale;
    const int32_t a = int32_t(255.0f * (f * f));
    // Corners may lie beyond the right edge. At x = 650 of 640 the value is 263, and shifting that
    // into the top byte would wrap it to a faint 7.
    if (a > 255)
        return colour | 0xFF000000u;
    if (a >= 1)
        return (colour & 0x00FFFFFFu) | (uint32_t(a) << 24);
    return colour;
}

// One line strip a triangle, back to its first corner.
void geodrawHiddenOutlineList(const GE_POLYGON* p, uint32_t colour, float scale)
{
    // Works on copies, so the scene's own vertices keep their colours. The staging array also held
    // the fade quad, which has to be drawn before this.
    VideoTLVertex* v = gd_state.staging;
    while (p) {
        const GD_DRAWTRI t = read(p);
        p = t.next;
        for (int i = 0; i < 4; ++i) {
            // Index i % 3 gives corners 0, 1, 2, 0, closing the outline. Position and depth stay
            // those of the surface, which the depth test relies on.
            v[i] = t.vertices[i % 3];
            v[i].diffuse = outlineColour(colour, v[i].x, scale);
        }
        gd_state.device->DrawPrimitive(VIDEO_PT_LINESTRIP, VIDEO_FVF_TLVERTEX, v, 4, kClipped);
    }
}

// A null head is harmless, as the list loop ends at once.
void geodrawHiddenOutlineGroups(uint32_t slot, uint32_t colour, float scale)
{
    const uint32_t count = groupCount(slot);
    for (uint32_t i = 0; i < count; ++i)
        geodrawHiddenOutlineList(groupHead(slot, i), colour, scale);
}

// Without screen dimensions neither the fade nor the lines are drawn, though the pass still
// reports 1.
void drawOverlay()
{
    DRENDER_SCREEN screen{};
    if (!drender_GetScreen(&screen))
        return;
    const float w = float(screen.width), h = float(screen.height);
    // The fade must cover the whole picture and leave the scene's depth intact for the lines.
    rs(VIDEO_RS_ZENABLE, VIDEO_FALSE);
    rs(VIDEO_RS_ZWRITEENABLE, VIDEO_FALSE);
    rs(VIDEO_RS_CULLMODE, VIDEO_CULL_NONE);
    // Smooth shading spreads the corner alphas from 0 at the left to 255 at the right; flat
    // shading would give a triangle a single alpha.
    rs(VIDEO_RS_SHADEMODE, VIDEO_SHADE_GOURAUD);
    rs(VIDEO_RS_SUBPIXEL, VIDEO_TRUE);
    rs(VIDEO_RS_DITHERENABLE, VIDEO_TRUE);
    rs(VIDEO_RS_FOGENABLE, VIDEO_FALSE);
    rs(VIDEO_RS_ALPHATESTENABLE, VIDEO_FALSE);
    blend(VIDEO_TRUE);
    opsDiffuseBoth();
    stage1Off();
    gd_SetTexture(0, nullptr);

    VideoTLVertex* q = gd_state.staging;
    const float z = 0.99999f;
    const uint32_t clear = kFadeColour & 0x00FFFFFFu, solid = kFadeColour | 0xFF000000u;
    q[0] = VideoTLVertex{0, 0, z, 0.001f, clear, 0, 0, 0};
    q[1] = VideoTLVertex{w, 0, z, 0.001f, solid, 0, 0, 0};
    q[2] = VideoTLVertex{w, h, z, 0.001f, solid, 0, 0, 0};
    q[3] = VideoTLVertex{0, h, z, 0.001f, clear, 0, 0, 0};
    drawQuad(q);

    const uint32_t colour = gd_state.lineToggle ? kLineColourA : kLineColourB;
    // Swaps the line colour from one call to the next, starting with A after gd_Init.
    gd_state.lineToggle = gd_state.lineToggle ? 0 : 1;
    rs(VIDEO_RS_ZENABLE, VIDEO_TRUE);
    // Lines are tested but write no depth, so they can't hide each other. Blending stays on from
    // the quad, as the lines carry their own alpha.
    rs(VIDEO_RS_ZWRITEENABLE, VIDEO_FALSE);
    rs(VIDEO_RS_ZFUNC, VIDEO_CMP_LESSEQUAL);
    rs(VIDEO_RS_ZBIAS, kOutlineZBias);
    const float scale = 1.0f / w;
    geodrawHiddenOutlineList(head(GD_SLOT_OPAQUE_UNTEXTURED), colour, scale);
    geodrawHiddenOutlineList(head(GD_SLOT_IN_OPAQUE_UNTEXTURED), colour, scale);
    for (uint32_t slot : {GD_SLOT_OPAQUE_A, GD_SLOT_IN_OPAQUE_A, GD_SLOT_OPAQUE_B, GD_SLOT_IN_OPAQUE_B, GD_SLOT_KEYED_A,
                          GD_SLOT_IN_KEYED_A, GD_SLOT_KEYED_B, GD_SLOT_IN_KEYED_B, GD_SLOT_TRANSLUCENT_D})
        geodrawHiddenOutlineGroups(slot, colour, scale);
    geodrawHiddenOutlineList(head(GD_SLOT_TRANSLUCENT_UNTEXTURED), colour, scale);
    geodrawHiddenOutlineList(head(GD_SLOT_IN_TRANSLUCENT_UNTEXTURED), colour, scale);
    for (uint32_t slot : {GD_SLOT_TRANSLUCENT_A, GD_SLOT_TRANSLUCENT_B, GD_SLOT_TRANSLUCENT_C})
        geodrawHiddenOutlineGroups(slot, colour, scale);
    // These lists wrote no depth of their own, so just the other surfaces can hide their edges.
    // The sky, decal, additive, multiplying and wrapped translucent lists get no outlines.
    geodrawHiddenOutlineList(head(GD_SLOT_TRANSLUCENT), colour, scale);
    geodrawHiddenOutlineList(head(GD_SLOT_IN_TRANSLUCENT), colour, scale);
}

} // namespace

// Draws nothing unless the switch is on, whoever calls it.
int gd_DrawHidden()
{
    if (!gd_state.begun) {
        LOG_ERROR("gd_DrawHidden: gd_BeginDraw hasn't been called");
        return 0;
    }
    if (!gd_FetchDevice("gd_DrawHidden: Couldn't get 3D DevicePointer"))
        return 0;
    const GD_SCENE_HOOKS& h = gd_GetSceneHooks();
    // frameSetup comes last in the test, so the frame is prepared only when the switch is on and
    // the needed hooks exist.
    if (!gd_state.drawHidden || !h.frameSetup || !h.read || !h.frameSetup())
        return 1;
    clipGroundPolygons();
    frameStates();
    rs(VIDEO_RS_TEXTUREADDRESSU, VIDEO_ADDRESS_WRAP);
    rs(VIDEO_RS_TEXTUREADDRESSV, VIDEO_ADDRESS_WRAP);
    stage1Off();
    if (const GE_POLYGON* sky = head(GD_SLOT_SKY)) {
        drawSky(sky);
        // Puts blending and wrapping back after the sky, which has its own drawing states.
        rs(VIDEO_RS_ALPHABLENDENABLE, VIDEO_FALSE);
        rs(VIDEO_RS_TEXTUREADDRESSU, VIDEO_ADDRESS_WRAP);
        rs(VIDEO_RS_TEXTUREADDRESSV, VIDEO_ADDRESS_WRAP);
        settle(GD_STAT_SKY);
    }
    drawSunFlare();
    // Stored before the steps below that call currentFilters; the default mode 5 is linear
    // throughout.
    gd_state.currentFilters = gd_FilterValues(gd_state.filter3D);
    geodrawHiddenDrawOpaqueAndKeyed();
    geodrawHiddenDrawTranslucentGroups();
    drawShadowsAndSingles();
    drawEffects();
    // Comes last so the fade covers the effects too and the lines lie on top.
    drawOverlay();
    return 1;
}
