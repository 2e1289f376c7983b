// The software 3D device: render and texture-stage states, viewports and
// the draw calls it hands to the rasterizer.
#include "platform_media/video_software_detail.h"

#include "platform_media/raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace video_software_detail {

// Holds the render states, texture stages, textures, viewports and target of a software 3D device
// and hands its draw calls to the tile rasterizer. State setters store raw numbers, and
// RasterState translates them afresh on a draw, so a change takes effect from the next draw. Draws
// need an open scene and go through Draw, which checks vertices, target and depth buffer before it
// submits. A viewport must be added to a device before it accepts data, and must hold data before
// it can become current. References are kept on bound textures, added viewports and the head of
// the target.
VideoResult SwViewport::GetViewport(VideoViewportData* data)
{
    if (!data)
        return VIDEO_ERR_INVALIDPARAMS;
    if (!m_hasData)
        return VIDEO_ERR_VIEWPORTDATANOTSET;
    *data = m_data;
    return VIDEO_OK;
}

// Retarget must run before ResetStates, because the default for VIDEO_RS_ZENABLE depends on the
// target's attached depth buffer.
SwDevice::SwDevice(std::shared_ptr<DisplayCore> core, const VideoDeviceSpec* spec, SwSurface* target)
    : m_core(std::move(core)), m_spec(spec)
{
    m_core->state->live++;
    Retarget(target);
    ResetStates();
}

SwDevice::~SwDevice()
{
    for (SwTexture*& t : m_textures) {
        if (t)
            t->Release();
        t = nullptr;
    }
    for (SwViewport* v : m_viewports) {
        // The viewport can outlive the device if its creator still holds a reference, so its back
        // pointer is cleared first.
        v->device = nullptr;
        v->Release();
    }
    Retarget(nullptr);
    m_core->state->live--;
}

// The back pointer lets SetViewport find the target. A viewport belongs to one device at a time,
// so adding it twice fails, even on the same device.
VideoResult SwDevice::AddViewport(VideoViewport* base)
{
    auto* v = static_cast<SwViewport*>(base);
    if (VideoResult r = m_core->state->Enter("AddViewport"))
        return r;
    if (!v || v->device)
        return VIDEO_ERR_INVALIDPARAMS;
    v->AddRef();
    v->device = this;
    m_viewports.push_back(v);
    return VIDEO_OK;
}

VideoResult SwDevice::DeleteViewport(VideoViewport* base)
{
    auto* v = static_cast<SwViewport*>(base);
    if (VideoResult r = m_core->state->Enter("DeleteViewport"))
        return r;
    // Searching by pointer turns away null and viewports of other devices without dereferencing
    // them.
    auto it = std::find(m_viewports.begin(), m_viewports.end(), v);
    if (it == m_viewports.end())
        return VIDEO_ERR_INVALIDPARAMS;
    m_viewports.erase(it);
    // m_current holds no reference of its own, so it must be cleared before the release below.
    if (m_current == v)
        m_current = nullptr;
    v->device = nullptr;
    v->Release();
    return VIDEO_OK;
}

// Selects the viewport that RasterState turns into the clip rectangle. Membership in m_viewports
// keeps it alive, hence the check that it belongs to this device.
VideoResult SwDevice::SetCurrentViewport(VideoViewport* base)
{
    auto* v = static_cast<SwViewport*>(base);
    if (VideoResult r = m_core->state->Enter("SetCurrentViewport"))
        return r;
    if (!v || v->device != this)
        return VIDEO_ERR_INVALIDPARAMS;
    if (!v->HasData())
        return VIDEO_ERR_VIEWPORTDATANOTSET;
    m_current = v;
    return VIDEO_OK;
}

VideoResult SwDevice::SetRenderTarget(VideoSurface* base)
{
    auto* target = static_cast<SwSurface*>(base);
    if (VideoResult r = m_core->state->Enter("SetRenderTarget"))
        return r;
    if (!target || !(target->Caps() & VIDEO_CAPS_3DDEVICE))
        return VIDEO_ERR_INVALIDPARAMS;
    Retarget(target);
    return VIDEO_OK;
}

VideoResult SwDevice::GetRenderTarget(VideoSurface** out)
{
    if (!out)
        return VIDEO_ERR_INVALIDPARAMS;
    *out = m_target;
    if (m_target)
        m_target->AddRef();
    return m_target ? VIDEO_OK : VIDEO_ERR_NOTFOUND;
}

VideoResult SwDevice::EnumTextureFormats(VideoTextureFormatCallback callback, void* context)
{
    if (VideoResult r = m_core->state->Enter("EnumTextureFormats"))
        return r;
    if (!callback)
        return VIDEO_ERR_INVALIDPARAMS;
    for (const VideoPixelFormat& f : m_spec->textureFormats)
        if (!callback(&f, context))
            break;
    return VIDEO_OK;
}

VideoResult SwDevice::BeginScene()
{
    if (VideoResult r = m_core->state->Enter("BeginScene"))
        return r;
    if (m_inScene)
        return VIDEO_ERR_SCENE_IN_SCENE;
    m_inScene = true;
    return VIDEO_OK;
}

VideoResult SwDevice::EndScene()
{
    if (VideoResult r = m_core->state->Enter("EndScene"))
        return r;
    if (!m_inScene)
        return VIDEO_ERR_SCENE_NOT_IN_SCENE;
    m_inScene = false;
    return VIDEO_OK;
}

// Stores the raw number unjudged; RasterState later replaces values it does not know. The detail
// text is built only while Recording() holds, to spare frequent calls the string work.
VideoResult SwDevice::SetRenderState(uint32_t state, uint32_t value)
{
    if (VideoResult r = m_core->state->Enter("SetRenderState",
                                             Recording() ? std::to_string(state) + " " + hex(value) : std::string()))
        return r;
    if (state >= VIDEO_RS_COUNT)
        return VIDEO_ERR_INVALIDPARAMS;
    m_renderStates[state] = value;
    // The render-state addressing modes are stage 0's.
    if (state == VIDEO_RS_TEXTUREADDRESS || state == VIDEO_RS_TEXTUREADDRESSU)
        m_stageStates[0][VIDEO_TSS_ADDRESSU] = value;
    // VIDEO_RS_TEXTUREADDRESS passes both tests and sets U and V together. The copy runs one way:
    // SetTextureStageState does not touch m_renderStates.
    if (state == VIDEO_RS_TEXTUREADDRESS || state == VIDEO_RS_TEXTUREADDRESSV)
        m_stageStates[0][VIDEO_TSS_ADDRESSV] = value;
    return VIDEO_OK;
}

VideoResult SwDevice::GetRenderState(uint32_t state, uint32_t* value)
{
    if (state >= VIDEO_RS_COUNT || !value)
        return VIDEO_ERR_INVALIDPARAMS;
    *value = m_renderStates[state];
    return VIDEO_OK;
}

VideoResult SwDevice::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value)
{
    if (VideoResult r = m_core->state->Enter("SetTextureStageState",
                                             Recording() ? std::to_string(stage) + " " + std::to_string(state) + " " +
                                                               hex(value)
                                                         : std::string()))
        return r;
    if (stage >= VIDEO_MAX_STAGES || state >= VIDEO_TSS_COUNT)
        return VIDEO_ERR_INVALIDPARAMS;
    m_stageStates[stage][state] = value;
    return VIDEO_OK;
}

VideoResult SwDevice::GetTextureStageState(uint32_t stage, uint32_t state, uint32_t* value)
{
    if (stage >= VIDEO_MAX_STAGES || state >= VIDEO_TSS_COUNT || !value)
        return VIDEO_ERR_INVALIDPARAMS;
    *value = m_stageStates[stage][state];
    return VIDEO_OK;
}

VideoResult SwDevice::SetTexture(uint32_t stage, VideoTexture* base)
{
    auto* texture = static_cast<SwTexture*>(base);
    std::string detail;
    if (Recording()) {
        detail = std::to_string(stage);
        detail += texture ? " #" : " null";
        if (texture)
            detail += std::to_string(texture->Serial());
    }
    if (VideoResult r = m_core->state->Enter("SetTexture", detail))
        return r;
    if (stage >= VIDEO_MAX_STAGES)
        return VIDEO_ERR_INVALIDPARAMS;
    // Reference first, release second: if the same texture is bound again and the device holds its
    // last reference, the reverse order would destroy it.
    if (texture)
        texture->AddRef();
    if (m_textures[stage])
        m_textures[stage]->Release();
    m_textures[stage] = texture;
    return VIDEO_OK;
}

VideoResult SwDevice::DrawPrimitive(uint32_t type, uint32_t vertexFormat, const void* vertices, uint32_t count,
                                    uint32_t flags)
{
    if (VideoResult r = m_core->state->Enter(
            "DrawPrimitive",
            Recording() ? DrawDetail(type, vertexFormat, vertices, count, nullptr, 0, flags) : std::string()))
        return r;
    return Draw(type, vertexFormat, vertices, count, nullptr, 0);
}

VideoResult SwDevice::DrawIndexedPrimitive(uint32_t type, uint32_t vertexFormat, const void* vertices, uint32_t count,
                                           const uint16_t* indices, uint32_t indexCount, uint32_t flags)
{
    if (VideoResult r = m_core->state->Enter(
            "DrawIndexedPrimitive",
            Recording() ? DrawDetail(type, vertexFormat, vertices, count, indices, indexCount, flags) : std::string()))
        return r;
    // Draw takes null indices to mean an unindexed draw, so a missing list has to be refused here.
    if (!indices || !indexCount)
        return VIDEO_ERR_INVALIDPARAMS;
    return Draw(type, vertexFormat, vertices, count, indices, indexCount);
}

// Runs before Draw has checked the arguments, hence its own tests for null, count and format. The
// corner pair is the first vertex and the largest x and y: (10,20), (110,20), (10,80) gives at
// 10,20 to 110,80.
std::string SwDevice::DrawDetail(uint32_t type, uint32_t vertexFormat, const void* vertices, uint32_t count,
                                 const uint16_t* indices, uint32_t indexCount, uint32_t flags)
{
    char b[128];
    int n = std::snprintf(b, sizeof b, "%u %s %u", type, hex(vertexFormat).c_str(), count);
    if (indices)
        n += std::snprintf(b + n, sizeof b - size_t(n), " %u", indexCount);
    n += std::snprintf(b + n, sizeof b - size_t(n), " %s", hex(flags).c_str());
    if (vertices && count && vertexFormat == VIDEO_FVF_TLVERTEX) {
        VideoTLVertex first, v;
        std::memcpy(&first, vertices, sizeof first);
        float right = first.x, bottom = first.y;
        for (uint32_t i = 1; i < count; ++i) {
            std::memcpy(&v, static_cast<const uint8_t*>(vertices) + size_t(i) * sizeof v, sizeof v);
            right = std::max(right, v.x);
            bottom = std::max(bottom, v.y);
        }
        std::snprintf(b + n, sizeof b - size_t(n), " at %g,%g to %g,%g", double(first.x), double(first.y),
                      double(right), double(bottom));
    }
    return b;
}

// Common path of both draw calls. The first failing check decides the error, and pixel pointers
// are fetched only once target and depth buffer are known to be neither lost nor locked.
VideoResult SwDevice::Draw(uint32_t type, uint32_t vertexFormat, const void* vertices, uint32_t count,
                           const uint16_t* indices, uint32_t indexCount)
{
    if (!m_inScene)
        return VIDEO_ERR_SCENE_NOT_IN_SCENE;
    if (vertexFormat != VIDEO_FVF_TLVERTEX)
        return VIDEO_ERR_INVALIDVERTEXFORMAT;
    if (type < VIDEO_PT_POINTLIST || type > VIDEO_PT_TRIANGLEFAN)
        return VIDEO_ERR_INVALIDPRIMITIVETYPE;
    if (!vertices || !count)
        return VIDEO_ERR_INVALIDPARAMS;
    if (!m_target || m_target->Lost())
        return VIDEO_ERR_SURFACELOST;
    if (m_target->Locked())
        return VIDEO_ERR_SURFACEBUSY;
    SwSurface* z = m_target->AttachedZ();
    if (z && (z->Lost() || z->Locked()))
        return z->Lost() ? VIDEO_ERR_SURFACELOST : VIDEO_ERR_SURFACEBUSY;

    raster::Target target;
    target.pixels = m_target->WritePixels();
    target.pitch = m_target->Pitch();
    target.width = int32_t(m_target->Width());
    target.height = int32_t(m_target->Height());
    const VideoPixelFormat& f = m_target->Format();
    // The red mask tells 16-bit layouts apart: 0xF800 is drawn as Rgb565, while 0x7C00 ends as
    // unsupported. With 32 bits, a non-zero alpha mask chooses Argb8888 over Xrgb8888.
    if (f.bitCount == 16 && f.redMask == 0xF800)
        target.format = raster::TargetFormat::Rgb565;
    else if (f.bitCount == 32 && f.redMask == 0x00FF0000)
        target.format = f.alphaMask ? raster::TargetFormat::Argb8888 : raster::TargetFormat::Xrgb8888;
    else
        return VIDEO_ERR_UNSUPPORTEDFORMAT;
    raster::DepthBuffer depth;
    if (z) {
        depth.data = z->WritePixels();
        depth.pitch = z->Pitch();
        // A 32-bit buffer with a zBitDepth of 24 gives 24 depth bits; only 32 or more gives 32.
        depth.bits = z->Format().bitCount == 16 ? 16 : z->Format().zBitDepth >= 32 ? 32 : 24;
    }
    raster::State state;
    if (!RasterState(&state))
        return VIDEO_OK; // a texture the rasterizer cannot read draws nothing
    // The byte copy relies on raster::Vertex matching VideoTLVertex in size and layout. Keeping
    // m_scratch as a member lets draws reuse its memory.
    m_scratch.resize(count);
    std::memcpy(m_scratch.data(), vertices, size_t(count) * sizeof(raster::Vertex));
    if (m_gatherBounds)
        GrowDrawnBounds(m_scratch.data(), count, state.clip, target.width, target.height);
    m_core->state->tiles.draw(target, z ? &depth : nullptr, state, static_cast<raster::Primitive>(type),
                              m_scratch.data(), count, indices, indexCount);
    m_target->Touch();
    return VIDEO_OK;
}

// Starts gathering, from an empty rectangle, the area that draws may touch. Calling it again
// before TakeDrawnBounds discards what was gathered.
VideoResult SwDevice::BeginDrawnBounds()
{
    if (VideoResult r = m_core->state->Enter("BeginDrawnBounds"))
        return r;
    m_gatherBounds = true;
    m_drawnBounds = VideoRect{};
    return VIDEO_OK;
}

VideoResult SwDevice::TakeDrawnBounds(VideoRect* out)
{
    if (VideoResult r = m_core->state->Enter("TakeDrawnBounds"))
        return r;
    // A null out fails before the reset below, so the gathered area can still be taken.
    if (!out)
        return VIDEO_ERR_INVALIDPARAMS;
    *out = m_drawnBounds;
    m_gatherBounds = false;
    m_drawnBounds = VideoRect{};
    return VIDEO_OK;
}

// Adds to m_drawnBounds a box that covers what one draw may write, within clip and target. It may
// be larger than the pixels drawn, but must not be smaller. Rectangles are half-open: right and
// bottom lie just outside.
void SwDevice::GrowDrawnBounds(const raster::Vertex* vertices, uint32_t count, const raster::Rect& clip,
                               int32_t width, int32_t height)
{
    const int32_t left = std::max(clip.left, 0), top = std::max(clip.top, 0);
    const int32_t right = std::min(clip.right, width), bottom = std::min(clip.bottom, height);
    if (left >= right || top >= bottom)
        return;
    // Every vertex counts, used or not; one that is not a number may put a
    // pixel anywhere.
    float x0 = vertices[0].x, y0 = vertices[0].y, x1 = x0, y1 = y0;
    bool anywhere = false;
    for (uint32_t i = 0; i < count; ++i) {
        const float x = vertices[i].x, y = vertices[i].y;
        // Stays true once set, and the box is then the whole clipped area, since minimum and
        // maximum mean nothing with NaN among the values.
        anywhere = anywhere || !std::isfinite(x) || !std::isfinite(y);
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    // A pixel beyond the box on every side holds a line's or a point's pixels.
    auto cut = [](float v, int32_t low, int32_t high) {
        // The limits are tested first because converting a float beyond the int32_t range is
        // undefined.
        return v <= float(low) ? low : v >= float(high) ? high : int32_t(v);
    };
    VideoRect box{left, top, right, bottom};
    // For x from 10.5 to 20.2 inside a wide clip, left is 10 - 1 = 9 and right is 21 + 2 = 23,
    // covering columns 9 to 22.
    if (!anywhere)
        box = VideoRect{cut(std::floor(x0) - 1.0f, left, right), cut(std::floor(y0) - 1.0f, top, bottom),
                        cut(std::ceil(x1) + 2.0f, left, right), cut(std::ceil(y1) + 2.0f, top, bottom)};
    // Vertices wholly to one side collapse to nothing: x from 700 to 800 with a clip of 0 to 640
    // puts both edges at 640.
    if (box.left >= box.right || box.top >= box.bottom)
        return;
    VideoRect& b = m_drawnBounds;
    // An empty total is replaced, not merged, or its corner would count as drawn.
    if (b.left >= b.right || b.top >= b.bottom) {
        b = box;
        return;
    }
    b = VideoRect{std::min(b.left, box.left), std::min(b.top, box.top), std::max(b.right, box.right),
                  std::max(b.bottom, box.bottom)};
}

// Translates the raw state arrays into the rasterizer's form at the time of the draw, with a
// default for numbers it does not know. It needs m_target, which Draw has checked.
bool SwDevice::RasterState(raster::State* out)
{
    const uint32_t* rs = m_renderStates;
    auto compare = [](uint32_t v) {
        return v >= VIDEO_CMP_NEVER && v <= VIDEO_CMP_ALWAYS ? static_cast<raster::Compare>(v)
                                                             : raster::Compare::Always;
    };
    auto blend = [](uint32_t v, raster::Blend otherwise) {
        return v >= 1 && v <= 11 ? static_cast<raster::Blend>(v) : otherwise;
    };
    raster::State& s = *out;
    // The state may still be on after a switch to a target without a depth buffer, so both are
    // required.
    s.zEnable = rs[VIDEO_RS_ZENABLE] != 0 && m_target->AttachedZ();
    s.zWrite = rs[VIDEO_RS_ZWRITEENABLE] != 0;
    s.zFunc = compare(rs[VIDEO_RS_ZFUNC]);
    s.zBias = int32_t(std::min<uint32_t>(rs[VIDEO_RS_ZBIAS], 16));
    s.alphaBlend = rs[VIDEO_RS_ALPHABLENDENABLE] != 0;
    s.srcBlend = blend(rs[VIDEO_RS_SRCBLEND], raster::Blend::One);
    s.destBlend = blend(rs[VIDEO_RS_DESTBLEND], raster::Blend::Zero);
    s.alphaTest = rs[VIDEO_RS_ALPHATESTENABLE] != 0;
    s.alphaFunc = compare(rs[VIDEO_RS_ALPHAFUNC]);
    // Capped before narrowing: 256 becomes 255 here, where uint8_t alone would wrap it to 0.
    s.alphaRef = uint8_t(std::min<uint32_t>(rs[VIDEO_RS_ALPHAREF], 255));
    s.fog = rs[VIDEO_RS_FOGENABLE] != 0;
    s.fogColour = rs[VIDEO_RS_FOGCOLOR];
    s.specular = rs[VIDEO_RS_SPECULARENABLE] != 0;
    s.colourKey = rs[VIDEO_RS_COLORKEYENABLE] != 0;
    s.shade = rs[VIDEO_RS_SHADEMODE] == VIDEO_SHADE_FLAT ? raster::Shade::Flat : raster::Shade::Gouraud;
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t* st = m_stageStates[i];
        raster::Stage& stage = s.stages[i];
        auto op = [](uint32_t v) {
            return v == 0                    ? raster::TextureOp::Disable
                   : v <= VIDEO_TOP_MODULATE ? static_cast<raster::TextureOp>(v)
                                             : raster::TextureOp::Modulate;
        };
        auto arg = [](uint32_t v) {
            // Only the low four bits name the source, so 0x12 counts as 2.
            v &= 0x0F;
            return v <= VIDEO_TA_TEXTURE ? static_cast<raster::TextureArg>(v) : raster::TextureArg::Current;
        };
        stage.colourOp = op(st[VIDEO_TSS_COLOROP]);
        stage.colourArg1 = arg(st[VIDEO_TSS_COLORARG1]);
        stage.colourArg2 = arg(st[VIDEO_TSS_COLORARG2]);
        stage.alphaOp = op(st[VIDEO_TSS_ALPHAOP]);
        stage.alphaArg1 = arg(st[VIDEO_TSS_ALPHAARG1]);
        stage.alphaArg2 = arg(st[VIDEO_TSS_ALPHAARG2]);
        // Filter numbers other than point count as linear, while an unknown mip filter counts as
        // none.
        stage.minFilter = st[VIDEO_TSS_MINFILTER] == VIDEO_TFN_POINT ? raster::Filter::Point : raster::Filter::Linear;
        stage.magFilter = st[VIDEO_TSS_MAGFILTER] == VIDEO_TFG_POINT ? raster::Filter::Point : raster::Filter::Linear;
        stage.mipFilter = st[VIDEO_TSS_MIPFILTER] == VIDEO_TFP_POINT    ? raster::MipFilter::Point
                          : st[VIDEO_TSS_MIPFILTER] == VIDEO_TFP_LINEAR ? raster::MipFilter::Linear
                                                                        : raster::MipFilter::None;
        auto address = [](uint32_t v) {
            return v == VIDEO_ADDRESS_CLAMP ? raster::Address::Clamp
                   : v == 2                 ? raster::Address::Mirror
                                            : raster::Address::Wrap;
        };
        stage.addressU = address(st[VIDEO_TSS_ADDRESSU]);
        stage.addressV = address(st[VIDEO_TSS_ADDRESSV]);
        stage.texture = nullptr;
        // The colour operation decides whether the texture matters: a lost one on a disabled stage
        // does not stop the draw. An enabled stage without a texture goes on with a null pointer.
        if (m_textures[i] && stage.colourOp != raster::TextureOp::Disable) {
            if (m_textures[i]->Surface()->Lost())
                return false;
            stage.texture = m_textures[i]->Sampled();
            if (!stage.texture)
                return false;
        }
    }
    // Read on each draw, so SetViewport on the current viewport acts without selecting it again. x
    // = 10 and width = 100 give left 10 and right 110. Without a current viewport the clip keeps
    // its initial value from raster::State.
    if (m_current) {
        VideoViewportData v;
        if (m_current->GetViewport(&v) == VIDEO_OK) {
            s.clip.left = int32_t(v.x);
            s.clip.top = int32_t(v.y);
            s.clip.right = int32_t(v.x + v.width);
            s.clip.bottom = int32_t(v.y + v.height);
        }
    }
    return true;
}

void SwDevice::ResetStates()
{
    // States not set below stay 0, so blending, alpha test, fog and colour keying start switched
    // off.
    std::fill(std::begin(m_renderStates), std::end(m_renderStates), 0u);
    m_renderStates[VIDEO_RS_TEXTUREADDRESS] = VIDEO_ADDRESS_WRAP;
    m_renderStates[VIDEO_RS_TEXTUREADDRESSU] = VIDEO_ADDRESS_WRAP;
    m_renderStates[VIDEO_RS_TEXTUREADDRESSV] = VIDEO_ADDRESS_WRAP;
    m_renderStates[VIDEO_RS_ZENABLE] = (m_target && m_target->AttachedZ()) ? VIDEO_TRUE : VIDEO_FALSE;
    m_renderStates[VIDEO_RS_ZWRITEENABLE] = VIDEO_TRUE;
    m_renderStates[VIDEO_RS_ZFUNC] = VIDEO_CMP_LESSEQUAL;
    m_renderStates[VIDEO_RS_SHADEMODE] = VIDEO_SHADE_GOURAUD;
    m_renderStates[VIDEO_RS_CULLMODE] = 3; // counter-clockwise faces culled
    m_renderStates[VIDEO_RS_SRCBLEND] = VIDEO_BLEND_ONE;
    m_renderStates[VIDEO_RS_DESTBLEND] = VIDEO_BLEND_ZERO;
    m_renderStates[VIDEO_RS_ALPHAFUNC] = VIDEO_CMP_ALWAYS;
    m_renderStates[VIDEO_RS_SUBPIXEL] = VIDEO_TRUE;
    for (uint32_t stage = 0; stage < VIDEO_MAX_STAGES; ++stage) {
        uint32_t* st = m_stageStates[stage];
        std::fill(st, st + VIDEO_TSS_COUNT, 0u);
        st[VIDEO_TSS_COLOROP] = stage == 0 ? VIDEO_TOP_MODULATE : VIDEO_TOP_DISABLE;
        st[VIDEO_TSS_COLORARG1] = VIDEO_TA_TEXTURE;
        st[VIDEO_TSS_COLORARG2] = VIDEO_TA_CURRENT;
        st[VIDEO_TSS_ALPHAOP] = stage == 0 ? VIDEO_TOP_SELECTARG1 : VIDEO_TOP_DISABLE;
        st[VIDEO_TSS_ALPHAARG1] = VIDEO_TA_TEXTURE;
        st[VIDEO_TSS_ALPHAARG2] = VIDEO_TA_CURRENT;
        st[VIDEO_TSS_ADDRESS] = st[VIDEO_TSS_ADDRESSU] = st[VIDEO_TSS_ADDRESSV] = VIDEO_ADDRESS_WRAP;
        st[VIDEO_TSS_MAGFILTER] = VIDEO_TFG_POINT;
        st[VIDEO_TSS_MINFILTER] = VIDEO_TFN_POINT;
        st[VIDEO_TSS_MIPFILTER] = VIDEO_TFP_NONE;
    }
}

// The reference is held on Head(), not on the surface itself. Adding before releasing keeps a
// chain alive when old and new target share a head. Null lets go of the old target.
void SwDevice::Retarget(SwSurface* target)
{
    if (target)
        target->Head()->AddRef();
    if (m_target)
        m_target->Head()->Release();
    m_target = target;
}

// The rectangle is checked against the device's target, so AddViewport must come first. A refused
// call leaves the earlier data in place.
VideoResult SwViewport::SetViewport(const VideoViewportData& data)
{
    char detail[96];
    std::snprintf(detail, sizeof detail, "%u %u %u %u", data.x, data.y, data.width, data.height);
    if (VideoResult r = m_state->Enter("SetViewport", detail))
        return r;
    if (!device)
        return VIDEO_ERR_VIEWPORTHASNODEVICE;
    SwSurface* target = device->Target();
    // Sums are 64-bit so they cannot wrap: x = 0xFFFFFFFF with width 2 would give 1 in 32 bits and
    // pass. The negated comparison also rejects NaN depths.
    if (!target || data.width == 0 || data.height == 0 || uint64_t(data.x) + data.width > target->Width() ||
        uint64_t(data.y) + data.height > target->Height() || !(data.minZ <= data.maxZ))
        return VIDEO_ERR_INVALIDPARAMS;
    m_data = data;
    m_hasData = true;
    return VIDEO_OK;
}

} // namespace video_software_detail
