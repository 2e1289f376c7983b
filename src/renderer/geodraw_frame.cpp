// The frame bracket, the module switches and the render-state cache.
#include "foundation/error_reporter.h"
#include "renderer/drender.h"
#include "renderer/geodraw.h"
#include "renderer/geodraw_detail.h"

// Keeps the renderer's shared state, brackets a frame on the device, clears the picture and holds
// back state changes the device already has. gd_BeginDraw stores the device and sets the begun
// flag that gd_ClearBack insists on; gd_EndDraw ends the scene on that same device. The
// render-state, filter and texture setters compare with a cache of sent values, and
// gd_ResetStateCache spoils that cache so the next values go out again. The plain switches are
// just stored for the drawing passes to read.
GeoDrawState gd_state;

// Assigning a fresh GeoDrawState brings back the member defaults, such as filter mode 5 for 3D,
// and zeroes the rest. The state cache is separate and stays as it was.
void gd_Init()
{
    gd_state = GeoDrawState{};
}

// Drops the device pointer without releasing it.
void gd_Exit()
{
    gd_state = GeoDrawState{};
}

namespace {

// The value no real setting has: after a reset every state is sent again.
constexpr uint32_t kUnknown = 0xFFFFFFFFu;
// Fog colour after a reset: a first fog colour of exactly this is not sent.
constexpr uint32_t kResetFogColour = 0x00FF00FFu;

// What was last sent, by state number and stage. It starts as zeros, so gd_ResetStateCache has to
// run before the first states, or a value of 0 would count as already sent.
struct StateCache {
    uint32_t renderStates[VIDEO_RS_COUNT];
    uint32_t stageStates[VIDEO_MAX_STAGES][VIDEO_TSS_COUNT];
    VideoTexture* textures[VIDEO_MAX_STAGES];
};

StateCache cache;

// The stage states the cache keeps; the colour and alpha operations always go out.
bool cachedStageState(uint32_t state)
{
    return state == VIDEO_TSS_MINFILTER || state == VIDEO_TSS_MAGFILTER || state == VIDEO_TSS_MIPFILTER ||
           state == VIDEO_TSS_MIPMAPLODBIAS || state == VIDEO_TSS_MAXMIPLEVEL;
}

// True where the device already holds value; otherwise remembers it so the
// caller sends it once.
template <typename T>
bool alreadySet(T& cached, T value)
{
    if (cached == value)
        return true;
    cached = value;
    return false;
}

} // namespace

// Two triangles sharing the diagonal from corner 0 to corner 2, so the four vertices must run
// around the quad in order.
const uint16_t gd_QuadIndices[6] = {0, 1, 2, 0, 2, 3};

// The stored device changes only on success; after a failure the earlier pointer is still there.
bool gd_FetchDevice(const char* failMessage)
{
    Video3DDevice* device = nullptr;
    if (!drender_GetD3DDevice(&device)) {
        LOG_ERROR(failMessage);
        return false;
    }
    gd_state.device = device;
    return true;
}

// The begun flag is set only once BeginScene has succeeded, and the frame's counters restart from
// zero here.
int gd_BeginDraw()
{
    if (!gd_FetchDevice("gd_BeginDraw: Couldn't get 3D DevicePointer"))
        return 0;
    if (gd_state.device->BeginScene() != VIDEO_OK) {
        LOG_ERROR("gd_BeginDraw: BeginScene failed");
        return 0;
    }
    gd_state.begun = 1;
    gd_state.stats = GD_FRAME_STATS{};
    return 1;
}

const GD_FRAME_STATS& gd_GetFrameStats() { return gd_state.stats; }

int gd_EndDraw()
{
    // Fetched into a local, not through gd_FetchDevice, which would overwrite the stored device
    // that the comparison below needs.
    Video3DDevice* device = nullptr;
    if (!drender_GetD3DDevice(&device)) {
        LOG_ERROR("gd_EndDraw: Couldn't get 3D DevicePointer");
        return 0;
    }
    // A device made since gd_BeginDraw (a mode change) has no scene to end.
    if (device != gd_state.device)
        return 1;
    if (device->EndScene() != VIDEO_OK) {
        LOG_ERROR("gd_EndDraw: EndScene failed");
        return 0;
    }
    gd_state.begun = 0;
    return 1;
}

uint32_t gd_IsDrawBegun() { return gd_state.begun; }

// Clears by drawing a screen-sized quad instead of asking the device for a clear, so it must run
// inside the scene bracket. The colour packs as 0x00RRGGBB: 255, 128, 0 becomes 0x00FF8000.
int gd_ClearBack(uint8_t red, uint8_t green, uint8_t blue, uint32_t clearDepth)
{
    if (!gd_state.begun) {
        LOG_ERROR("gd_ClearBack: gd_BeginDraw hasn't been called");
        return 0;
    }
    if (!gd_FetchDevice("gd_ClearBack: Couldn't get 3D DevicePointer"))
        return 0;
    DRENDER_SCREEN screen;
    if (!drender_GetScreen(&screen)) {
        LOG_ERROR("gd_ClearBack: Couldn't get Screen");
        return 0;
    }
    const uint32_t colour = uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
    const float w = float(screen.width), h = float(screen.height);
    // Makes the states below really go out, whatever earlier drawing left in the cache.
    gd_ResetStateCache();
    gd_SetRenderState(VIDEO_RS_CULLMODE, VIDEO_CULL_NONE);
    gd_SetRenderState(VIDEO_RS_SHADEMODE, VIDEO_SHADE_FLAT);
    gd_SetRenderState(VIDEO_RS_SUBPIXEL, VIDEO_TRUE);
    gd_SetRenderState(VIDEO_RS_DITHERENABLE, VIDEO_TRUE);
    gd_SetRenderState(VIDEO_RS_FOGENABLE, VIDEO_FALSE);
    gd_SetRenderState(VIDEO_RS_ALPHABLENDENABLE, VIDEO_FALSE);
    gd_SetRenderState(VIDEO_RS_ALPHATESTENABLE, VIDEO_FALSE);
    gd_SetRenderState(VIDEO_RS_TEXTUREADDRESS, VIDEO_ADDRESS_CLAMP);
    gd_SetRenderState(VIDEO_RS_TEXTUREADDRESSU, VIDEO_ADDRESS_CLAMP);
    gd_SetRenderState(VIDEO_RS_TEXTUREADDRESSV, VIDEO_ADDRESS_CLAMP);
    if (clearDepth) {
        gd_SetRenderState(VIDEO_RS_ZENABLE, VIDEO_TRUE);
        gd_SetRenderState(VIDEO_RS_ZWRITEENABLE, VIDEO_TRUE);
        // The quad must pass against any old depth, so that its own far depth of 0.99999 replaces
        // it across the screen.
        gd_SetRenderState(VIDEO_RS_ZFUNC, VIDEO_CMP_ALWAYS);
    } else {
        // With the depth test off nothing is written to the depth buffer either, so the old depth
        // survives the clear.
        gd_SetRenderState(VIDEO_RS_ZENABLE, VIDEO_FALSE);
    }
    gd_SetStageOps(0, VIDEO_TOP_SELECTARG1, VIDEO_TA_DIFFUSE, VIDEO_TA_DIFFUSE, VIDEO_TOP_DISABLE, VIDEO_TA_DIFFUSE,
                   VIDEO_TA_DIFFUSE);
    gd_SetTexture(0, nullptr);
    VideoTLVertex* v = gd_state.staging;
    const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    for (int i = 0; i < 4; ++i)
        v[i] = VideoTLVertex{corners[i][0], corners[i][1], 0.99999f, 0.001f, colour, 0, 0.0f, 0.0f};
    gd_state.device->DrawIndexedPrimitive(VIDEO_PT_TRIANGLELIST, VIDEO_FVF_TLVERTEX, v, 4, gd_QuadIndices, 6,
                                          VIDEO_DP_DONOTUPDATEEXTENTS | VIDEO_DP_DONOTLIGHT);
    return 1;
}

// The filter setters don't check the mode; gd_FilterValues gives an unlisted one the same result
// as mode 3.
void gd_Set2DTextureFilter(uint32_t mode) { gd_state.filter2D = mode; }
uint32_t gd_Get2DTextureFilter() { return gd_state.filter2D; }
void gd_SetTextureFilter(uint32_t mode) { gd_state.filter3D = mode; }
uint32_t gd_GetTextureFilter() { return gd_state.filter3D; }
void gd_SetEffectTextureFilter(uint32_t mode) { gd_state.filterEffects = mode; }
uint32_t gd_GetEffectTextureFilter() { return gd_state.filterEffects; }
void gd_SetRearViewMirror(uint32_t on) { gd_state.rearViewMirror = on; }
uint32_t gd_GetRearViewMirror() { return gd_state.rearViewMirror; }
void gd_SetRearViewMirrorFront(uint32_t on) { gd_state.frontViewMirror = on; }
uint32_t gd_GetRearViewMirrorFront() { return gd_state.frontViewMirror; }
void gd_SetOverheadView(uint32_t on) { gd_state.overheadView = on; }
uint32_t gd_GetOverheadView() { return gd_state.overheadView; }
void gd_SetDrawHidden(uint32_t on) { gd_state.drawHidden = on; }
uint32_t gd_GetDrawHidden() { return gd_state.drawHidden; }

// Accepts 0, 1 and 2; a larger mode gives 0 and leaves the old one in place.
int gd_SetWireframeMode(uint32_t mode)
{
    if (mode > 2)
        return 0;
    gd_state.wireframeMode = mode;
    return 1;
}

uint32_t gd_GetWireframeMode() { return gd_state.wireframeMode; }

// A state number beyond the cache skips the comparison and goes straight to the device.
void gd_SetRenderState(uint32_t state, uint32_t value)
{
    if (state < VIDEO_RS_COUNT && alreadySet(cache.renderStates[state], value))
        return;
    if (gd_state.device)
        gd_state.device->SetRenderState(state, value);
}

// Only the states named by cachedStageState can be held back; the others are sent on each call.
void gd_SetStageState(uint32_t stage, uint32_t state, uint32_t value)
{
    if (stage < VIDEO_MAX_STAGES && state < VIDEO_TSS_COUNT && cachedStageState(state) &&
        alreadySet(cache.stageStates[stage][state], value))
        return;
    if (gd_state.device)
        gd_state.device->SetTextureStageState(stage, state, value);
}

// The counter rises only when a change reaches the device, so binding the same texture twice
// counts once.
void gd_SetTexture(uint32_t stage, VideoTexture* texture)
{
    if (stage < VIDEO_MAX_STAGES && alreadySet(cache.textures[stage], texture))
        return;
    if (gd_state.device) {
        gd_state.device->SetTexture(stage, texture);
        ++gd_state.stats.textureChanges;
    }
}

// Goes to the device directly, past the cache, and does nothing without a device.
void gd_SetStageOps(uint32_t stage, uint32_t colourOp, uint32_t colourArg1, uint32_t colourArg2, uint32_t alphaOp,
                    uint32_t alphaArg1, uint32_t alphaArg2)
{
    Video3DDevice* device = gd_state.device;
    if (!device)
        return;
    device->SetTextureStageState(stage, VIDEO_TSS_COLOROP, colourOp);
    device->SetTextureStageState(stage, VIDEO_TSS_COLORARG1, colourArg1);
    device->SetTextureStageState(stage, VIDEO_TSS_COLORARG2, colourArg2);
    device->SetTextureStageState(stage, VIDEO_TSS_ALPHAOP, alphaOp);
    device->SetTextureStageState(stage, VIDEO_TSS_ALPHAARG1, alphaArg1);
    device->SetTextureStageState(stage, VIDEO_TSS_ALPHAARG2, alphaArg2);
}

// Call it when the device may hold other states than the cache says. It also switches off the
// colour and alpha operations of the stages, so a pass has to set its own afterwards.
int gd_ResetStateCache()
{
    for (uint32_t& entry : cache.renderStates)
        entry = kUnknown;
    // Must follow the loop, which would otherwise overwrite it with kUnknown.
    cache.renderStates[VIDEO_RS_FOGCOLOR] = kResetFogColour;
    for (uint32_t stage = 0; stage < VIDEO_MAX_STAGES; ++stage) {
        for (uint32_t& entry : cache.stageStates[stage])
            entry = kUnknown;
        // Null is only recorded here, not sent, so a gd_SetTexture with null straight after a
        // reset does nothing.
        cache.textures[stage] = nullptr;
        gd_SetStageOps(stage, VIDEO_TOP_DISABLE, VIDEO_TA_DIFFUSE, VIDEO_TA_DIFFUSE, VIDEO_TOP_DISABLE,
                       VIDEO_TA_DIFFUSE, VIDEO_TA_DIFFUSE);
    }
    return 1;
}

// Modes 0 to 2 sample by point and 3 to 5 linearly; within each three the mip filter goes none,
// point, linear. Mode 3 and unlisted numbers share the default case.
GD_FILTERS gd_FilterValues(uint32_t mode)
{
    switch (mode) {
    case 0: return {VIDEO_TFN_POINT, VIDEO_TFG_POINT, VIDEO_TFP_NONE};
    case 1: return {VIDEO_TFN_POINT, VIDEO_TFG_POINT, VIDEO_TFP_POINT};
    case 2: return {VIDEO_TFN_POINT, VIDEO_TFG_POINT, VIDEO_TFP_LINEAR};
    case 4: return {VIDEO_TFN_LINEAR, VIDEO_TFG_LINEAR, VIDEO_TFP_POINT};
    case 5: return {VIDEO_TFN_LINEAR, VIDEO_TFG_LINEAR, VIDEO_TFP_LINEAR};
    default: return {VIDEO_TFN_LINEAR, VIDEO_TFG_LINEAR, VIDEO_TFP_NONE};
    }
}

// Touches stage 0 only and leaves gd_state.currentFilters alone.
void gd_SetStageFilters(uint32_t mode)
{
    GD_FILTERS f = gd_FilterValues(mode);
    gd_SetStageState(0, VIDEO_TSS_MINFILTER, f.minFilter);
    gd_SetStageState(0, VIDEO_TSS_MAGFILTER, f.magFilter);
    gd_SetStageState(0, VIDEO_TSS_MIPFILTER, f.mipFilter);
    // No bias, and the largest mip level stays allowed.
    gd_SetStageState(0, VIDEO_TSS_MIPMAPLODBIAS, 0);
    gd_SetStageState(0, VIDEO_TSS_MAXMIPLEVEL, 0);
}
