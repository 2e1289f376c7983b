// The menus' 3D pass: the queued background picture or its tiles, then the
// menu scene with fixed filters, the grey translucent lists of a menu scene,
// the additive lists as translucent ones and the particles.
#include "foundation/error_reporter.h"
#include "renderer/drender.h"
#include "renderer/geodraw_3d.h"
#include "renderer/geodraw_pass_detail.h"
#include "renderer/gfx_texture.h"
#include "renderer/menu_background.h"

using namespace gd3d;

namespace {

// A menu scene's translucent lists are drawn as solid dark shapes.
constexpr uint32_t kMenuGrey = 0xFF202020u;

// States of the background quads; the texture address goes through the
// one combined state only, as everywhere in this pass.
void backgroundStates()
{
    // The test stays enabled with ALWAYS so that each pixel of a background quad passes whatever
    // depth is stored, yet still writes its own depth.
    depth(VIDEO_TRUE, VIDEO_TRUE, VIDEO_CMP_ALWAYS);
    rs(VIDEO_RS_ALPHATESTENABLE, VIDEO_FALSE);
    rs(VIDEO_RS_ALPHABLENDENABLE, VIDEO_FALSE);
    rs(VIDEO_RS_TEXTUREADDRESS, VIDEO_ADDRESS_CLAMP);
    opsModulateColour();
    stage1Off();
}

// Sets no blend, depth or stage states of its own, so the caller must have sent them; the
// particles use it for their quads too. Stage 1 is emptied so that no second texture left from
// elsewhere takes part.
void backgroundQuad(VideoTLVertex* vertices, VideoTexture* texture)
{
    gd_SetTexture(0, texture);
    gd_SetTexture(1, nullptr);
    drawQuad(vertices);
}

void geodrawPictureDrawBackground()
{
    // The tiles go out once for each time ready is set: the flag is cleared before drawing, and
    // later frames skip them until it is raised again.
    GFX_BACKGROUND* b = gfx_BackgroundGet(nullptr, nullptr);
    if (b && b->tileCount && b->quads && b->ready) {
        b->ready = 0;
        backgroundStates();
        for (uint32_t i = 0; i < b->tileCount; ++i)
            backgroundQuad(b->quads[i].vertices, b->quads[i].texture);
    }
    VideoTLVertex* vertices = nullptr;
    VideoTexture* texture = nullptr;
    // The single picture comes after the tiles and also ignores the stored depth, so where both
    // are queued it covers them. Its request is cleared through the returned pointer, which makes
    // it a one-time draw as well.
    uint32_t* redraw = gfx_PictureGet(&vertices, &texture);
    if (redraw && *redraw) {
        *redraw = 0;
        backgroundStates();
        backgroundQuad(vertices, texture);
    }
}

void wrap() { rs(VIDEO_RS_TEXTUREADDRESS, VIDEO_ADDRESS_WRAP); }

void drawSky()
{
    const GE_POLYGON* sky = head(GD_SLOT_SKY);
    if (!sky)
        return;
    depth(VIDEO_TRUE, VIDEO_TRUE, VIDEO_CMP_ALWAYS);
    rs(VIDEO_RS_ZBIAS, 0);
    wrap();
    // Triangles are batched by texture, and the colour source is chosen for each run: a textured
    // run shows its texture unlit, an untextured one its vertex colours. The -1 leaves the
    // vertices' own z alone.
    submitRuns(sky, kClipped, GD_STAT_SKY, -1.0f, [](const GD_DRAWTRI& first) {
        ops(VIDEO_TOP_SELECTARG1, first.texture ? VIDEO_TA_TEXTURE : VIDEO_TA_DIFFUSE, VIDEO_TOP_DISABLE,
            VIDEO_TA_DIFFUSE);
    });
    settle(GD_STAT_SKY);
}

void geodrawPictureDrawOpaqueAndKeyed()
{
    // Replaces the mip setting of the frame's start, under which the background and the sky are
    // drawn, with point-sampled mip levels for the lists that follow.
    filters(VIDEO_TFN_LINEAR, VIDEO_TFG_LINEAR, VIDEO_TFP_POINT);
    depth(VIDEO_TRUE, VIDEO_TRUE, VIDEO_CMP_LESSEQUAL);
    opsDiffuseOnly();
    stage1Off();
    gd_SetTexture(0, nullptr);
    submitList(head(GD_SLOT_OPAQUE_UNTEXTURED), kClipped, GD_STAT_UNTEXTURED);
    // The second list of each pair goes out with DONOTCLIP: the device skips clipping for it, so
    // its triangles must already lie inside the viewport. Swapping the flags of a pair would break
    // that.
    submitList(head(GD_SLOT_IN_OPAQUE_UNTEXTURED), kUnclipped, GD_STAT_UNTEXTURED);
    // Settled once both lists are out, because the vertex count adds up over them: 120 vertices in
    // the first and 60 in the second give 60 triangles.
    settle(GD_STAT_UNTEXTURED);

    opsModulateColour();
    stage1Off();
    wrap();
    // Blending and the alpha test are still off here from the start of the frame, which these
    // first groups rely on; the two lines after them only restate it for the next.
    submitGroups(GD_SLOT_OPAQUE_A, kClipped, GD_STAT_OPAQUE);
    submitGroups(GD_SLOT_IN_OPAQUE_A, kUnclipped, GD_STAT_OPAQUE);
    rs(VIDEO_RS_ALPHABLENDENABLE, VIDEO_FALSE);
    rs(VIDEO_RS_ALPHATESTENABLE, VIDEO_FALSE);
    submitGroups(GD_SLOT_OPAQUE_B, kClipped, GD_STAT_OPAQUE);
    submitGroups(GD_SLOT_IN_OPAQUE_B, kUnclipped, GD_STAT_OPAQUE);
    settle(GD_STAT_OPAQUE);

    const uint32_t keyed[2][2] = {{GD_SLOT_KEYED_A, GD_SLOT_IN_KEYED_A}, {GD_SLOT_KEYED_B, GD_SLOT_IN_KEYED_B}};
    for (const auto& pair : keyed) {
        opsModulateBoth();
        stage1Off();
        wrap();
        rs(VIDEO_RS_ZBIAS, 0);
        rs(VIDEO_RS_ZWRITEENABLE, VIDEO_TRUE);
        rs(VIDEO_RS_ALPHABLENDENABLE, VIDEO_FALSE);
        // The test is GREATER, so alpha 100 is dropped and 101 is drawn. The tested alpha is
        // texture times vertex alpha, and with blending off whatever passes is drawn solid.
        alphaTest(VIDEO_TRUE, 100);
        submitGroups(pair[0], kClipped, GD_STAT_KEYED);
        submitGroups(pair[1], kUnclipped, GD_STAT_KEYED);
    }
    settle(GD_STAT_KEYED);
}

void drawTranslucent()
{
    blend(VIDEO_TRUE);
    rs(VIDEO_RS_ALPHATESTENABLE, VIDEO_FALSE);
    wrap();
    opsDiffuseBoth();
    stage1Off();
    gd_SetTexture(0, nullptr);
    submitList(head(GD_SLOT_TRANSLUCENT_UNTEXTURED), kClipped, GD_STAT_TRANSLUCENT);
    submitList(head(GD_SLOT_IN_TRANSLUCENT_UNTEXTURED), kUnclipped, GD_STAT_TRANSLUCENT);

    blend(VIDEO_TRUE);
    // Drops only pixels with alpha 0. Blending would leave their colour unchanged, but without the
    // test they would still write depth and hide what is drawn behind them later.
    alphaTest(VIDEO_TRUE, 0);
    opsModulateBoth();
    stage1Off();
    rs(VIDEO_RS_TEXTUREADDRESS, VIDEO_ADDRESS_CLAMP);
    submitGroups(GD_SLOT_TRANSLUCENT_A, kClipped, GD_STAT_TRANSLUCENT);
    settle(GD_STAT_TRANSLUCENT);

    opsModulateBoth();
    stage1Off();
    wrap();
    rs(VIDEO_RS_ZBIAS, 0);
    rs(VIDEO_RS_ZWRITEENABLE, VIDEO_TRUE);
    blend(VIDEO_TRUE);
    // A higher threshold than for the groups above: alpha 60 is dropped, 61 is blended in.
    alphaTest(VIDEO_TRUE, 60);
    const uint32_t count = groupCount(GD_SLOT_TRANSLUCENT_D);
    // Walked in runs, so the texture is rebound whenever it changes within a list, and a null head
    // simply draws nothing. The vertices count as keyed, which is why that kind is settled a
    // second time below.
    for (uint32_t i = 0; i < count; ++i)
        submitRuns(groupHead(GD_SLOT_TRANSLUCENT_D, i), kClipped, GD_STAT_KEYED);
    settle(GD_STAT_KEYED);
}

// Only once a menu scene has been drawn: the single translucent lists as
// opaque dark grey.
void drawGrey()
{
    wrap();
    depth(VIDEO_TRUE, VIDEO_TRUE, VIDEO_CMP_LESSEQUAL);
    const uint32_t slots[2][2] = {{GD_SLOT_TRANSLUCENT, kClipped}, {GD_SLOT_IN_TRANSLUCENT, kUnclipped}};
    for (const auto& slot : slots) {
        const GE_POLYGON* list = head(slot[0]);
        if (!list)
            continue;
        // The colour operation goes to SELECTARG1 and then to DISABLE; the
        // alpha operation stays as it stands.
        gd_SetStageState(0, VIDEO_TSS_COLOROP, VIDEO_TOP_SELECTARG1);
        gd_SetStageState(0, VIDEO_TSS_COLORARG1, VIDEO_TA_DIFFUSE);
        gd_SetStageState(0, VIDEO_TSS_COLORARG2, VIDEO_TA_DIFFUSE);
        gd_SetStageState(0, VIDEO_TSS_COLOROP, VIDEO_TOP_DISABLE);
        stage1Off();
        rs(VIDEO_RS_ALPHABLENDENABLE, VIDEO_FALSE);
        rs(VIDEO_RS_ALPHATESTENABLE, VIDEO_FALSE);
        gd_SetTexture(0, nullptr);
        // The colour is overwritten in the staging copy only; the scene's own vertices keep
        // theirs.
        submitList(list, slot[1], GD_STAT_OVERLAY, [](VideoTLVertex* v) {
            for (int i = 0; i < 3; ++i)
                v[i].diffuse = kMenuGrey;
        });
    }
}

// The additive lists go out as depth-biased translucent triangles; the bias
// stays for the particles.
void drawAdditive()
{
    const uint32_t slots[2][2] = {{GD_SLOT_ADDITIVE, kClipped}, {GD_SLOT_IN_ADDITIVE, kUnclipped}};
    for (const auto& slot : slots) {
        const GE_POLYGON* list = head(slot[0]);
        if (!list)
            continue;
        opsModulateBoth();
        stage1Off();
        // The bias brings these triangles in front of surfaces at the same depth. It is sent only
        // for a list that has triangles; with both lists empty the 0 from the translucent step
        // remains.
        rs(VIDEO_RS_ZBIAS, 8);
        blend(VIDEO_TRUE);
        rs(VIDEO_RS_ALPHATESTENABLE, VIDEO_FALSE);
        wrap();
        submitRuns(list, slot[1], GD_STAT_OVERLAY);
    }
}

// 0 when there is no particle system: the texture address stays as it is.
bool drawParticles()
{
    uint32_t count = 0;
    GD_PRIMQUAD* quads = nullptr;
    const GD_EFFECT_HOOKS& e = gd_GetEffectHooks();
    if (!e.particles || !e.particles(&count, &quads))
        return false;
    // Particles are tested against the scene but write no depth, so solid surfaces hide them while
    // they never cut holes into one another.
    depth(VIDEO_TRUE, VIDEO_FALSE, VIDEO_CMP_LESSEQUAL);
    rs(VIDEO_RS_ALPHATESTENABLE, VIDEO_FALSE);
    // The function and reference are set while the test is off, so the branches below need only
    // switch it on or off. Where it is on, alpha 30 is dropped and 31 drawn.
    rs(VIDEO_RS_ALPHAFUNC, VIDEO_CMP_GREATER);
    rs(VIDEO_RS_ALPHAREF, 30);
    blend(VIDEO_TRUE);
    opsModulateBoth();
    stage1Off();
    rs(VIDEO_RS_TEXTUREADDRESS, VIDEO_ADDRESS_CLAMP);
    for (uint32_t i = 0; quads && i < count; ++i) {
        const uint32_t kind = quads[i].kind;
        if (kind == 5) {
            // Kind 5 adds its colour to the picture: 60 over 100 gives 160, whatever the alpha.
            rs(VIDEO_RS_ALPHABLENDENABLE, VIDEO_TRUE);
            rs(VIDEO_RS_ALPHATESTENABLE, VIDEO_FALSE);
            ops(VIDEO_TOP_MODULATE, VIDEO_TA_TEXTURE, VIDEO_TOP_SELECTARG1, VIDEO_TA_DIFFUSE);
            rs(VIDEO_RS_SRCBLEND, VIDEO_BLEND_ONE);
            rs(VIDEO_RS_DESTBLEND, VIDEO_BLEND_ONE);
        } else if (kind == 99) {
            // Kind 99 is drawn solid with its faint pixels cut away; the blend factors don't
            // matter while blending is off.
            rs(VIDEO_RS_ALPHABLENDENABLE, VIDEO_FALSE);
            rs(VIDEO_RS_ALPHATESTENABLE, VIDEO_TRUE);
        } else {
            // The operations and blend factors are sent again for each such quad, since a kind 5
            // quad before it would have left its additive setup behind.
            rs(VIDEO_RS_ALPHABLENDENABLE, VIDEO_TRUE);
            rs(VIDEO_RS_ALPHATESTENABLE, VIDEO_TRUE);
            opsModulateBoth();
            rs(VIDEO_RS_SRCBLEND, VIDEO_BLEND_SRCALPHA);
            rs(VIDEO_RS_DESTBLEND, VIDEO_BLEND_INVSRCALPHA);
        }
        backgroundQuad(quads[i].vertices, quads[i].texture);
        gd_state.stats.vertices[GD_STAT_OVERLAY] += 4;
    }
    return true;
}

} // namespace

// The flag is only ever raised here; from then on gd_Draw3DPicture includes the grey lists.
void gd_SetMenuSceneFlag() { gd_state.menuScene = 1; }
uint32_t gd_GetMenuSceneFlag() { return gd_state.menuScene; }

// Returns 0 only when no frame was begun or there is no device; a frame with just the background,
// or with nothing queued, counts as drawn.
int gd_Draw3DPicture()
{
    const bool menuScene = gd_state.menuScene != 0;
    if (!gd_state.begun) {
        LOG_ERROR("gd_Draw3D: gd_BeginDraw hasn't been called");
        return 0;
    }
    if (!gd_FetchDevice("gd_Draw3D: Couldn't get 3D DevicePointer"))
        return 0;
    const GD_SCENE_HOOKS& h = gd_GetSceneHooks();
    // Has to come before the first state is sent, as all the shorthands below go through the
    // cache.
    gd_ResetStateCache();
    rs(VIDEO_RS_CULLMODE, VIDEO_CULL_NONE);
    rs(VIDEO_RS_SHADEMODE, VIDEO_SHADE_GOURAUD);
    rs(VIDEO_RS_SUBPIXEL, VIDEO_TRUE);
    rs(VIDEO_RS_DITHERENABLE, VIDEO_TRUE);
    rs(VIDEO_RS_ALPHABLENDENABLE, VIDEO_FALSE);
    rs(VIDEO_RS_ALPHATESTENABLE, VIDEO_FALSE);
    wrap();
    gd_SetStageState(0, VIDEO_TSS_MINFILTER, VIDEO_TFN_LINEAR);
    gd_SetStageState(0, VIDEO_TSS_MAGFILTER, VIDEO_TFG_LINEAR);
    gd_SetStageState(0, VIDEO_TSS_MIPFILTER, VIDEO_TFP_NONE);
    rs(VIDEO_RS_FOGENABLE, VIDEO_TRUE);
    rs(VIDEO_RS_FOGCOLOR, h.fogColour ? h.fogColour() : 0);

    geodrawPictureDrawBackground();
    // The background is already out, so a missing or refused scene still ends in success. The read
    // hook is checked here because the list walkers call it without a test of their own.
    if (!h.frameSetup || !h.read || !h.frameSetup())
        return 1;
    ops(VIDEO_TOP_SELECTARG1, VIDEO_TA_TEXTURE, VIDEO_TOP_DISABLE, VIDEO_TA_DIFFUSE);
    stage1Off();
    drawSky();
    geodrawPictureDrawOpaqueAndKeyed();
    drawTranslucent();
    if (menuScene)
        drawGrey();
    drawAdditive();
    // Settled before the particles, whose quads add four vertices each: divided by three, they
    // would give a wrong number of triangles.
    settle(GD_STAT_OVERLAY);
    // Only a particle step that really ran has switched to clamping, so only then is wrapping
    // restored.
    if (drawParticles())
        wrap();
    return 1;
}
