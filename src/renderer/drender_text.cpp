// The device layer's own debug-text printer: one bitmap font of 16 x 16
// glyph cells in one texture, printed glyph by glyph as textured quads
// straight through the 3D device inside the caller's scene.
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "renderer/drender_detail.h"
#include "renderer/image.h"
#include "renderer/tga.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The current font together with its print settings, shared by the setters and the printing
// functions. buildFont stores it here only once it is complete, so a non-null pointer means
// surfaces, texture and glyph widths are all there.
DRENDER_TEXTSTATE* drenderTextText;

// The two triangles share the diagonal from corner 0 to corner 2, so the four vertices must run
// round the quad's edge, as drawRun does: top left, top right, bottom right, bottom left.
const uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};
constexpr uint32_t kDrenderTextDrawFlags = VIDEO_DP_DONOTUPDATEEXTENTS | VIDEO_DP_DONOTLIGHT;

template <typename T>
void drenderTextRelease(T*& object)
{
    // The null test lets freeState work on a state whose later surfaces were not created yet.
    if (object) {
        object->Release();
        object = nullptr;
    }
}

void freeState(DRENDER_TEXTSTATE*& state)
{
    if (!state)
        return;
    drenderTextRelease(state->texture);
    drenderTextRelease(state->videoSurface);
    drenderTextRelease(state->systemSurface);
    std::memset(static_cast<void*>(state), 0, sizeof *state);
    mem_Free(state);
    state = nullptr;
}

// Widest pixel row of each glyph cell: a row is as wide as its last set
// column plus one; a row whose only pixel is in column 0 counts as empty.
void measureGlyphs(const Image& image, DRENDER_TEXTSTATE& state)
{
    const uint32_t cw = state.cellWidth, ch = state.cellHeight;
    // Codes run row by row through the grid. With cells of 8 x 16, 'A' (65) is column 1 of row 4,
    // so its cell starts at x 8, y 64.
    for (uint32_t g = 0; g < 256; ++g) {
        uint32_t x0 = (g % 16) * cw, y0 = (g / 16) * ch, widest = 0;
        for (uint32_t y = 0; y < ch; ++y) {
            // Each pixel is a palette index of one byte, so x0 serves as a byte offset. That is
            // why buildFont measures before it converts the image.
            const uint8_t* row = image.pixels + size_t(y0 + y) * image.pitch + x0;
            uint32_t last = 0;
            bool any = false;
            for (uint32_t x = 0; x < cw; ++x)
                if (row[x]) {
                    last = x;
                    any = true;
                }
            uint32_t width = (any && last != 0) ? last + 1 : 0;
            if (width > widest)
                widest = width;
        }
        // A cell without a counted row still has to move the pen, so it gets a quarter of the
        // cell: 2 pixels for a cell 8 wide.
        state.glyphWidths[g] = uint8_t(widest ? widest : cw / 4);
    }
}

// The first 16-bit device format with the given least alpha and colour bits.
const DRENDER_TEXTUREFORMAT* findFontFormat(uint32_t alphaBits, uint32_t colourBits)
{
    // The list is walked in the device's order and the first fit wins. A 4-4-4-4 format is passed
    // over when five colour bits are asked for.
    for (const DRENDER_TEXTUREFORMAT* t = drender_state.currentDevice->textureFormats; t; t = t->next) {
        const DRENDER_PIXELFORMAT& p = t->pixelFormat;
        if (p.bitDepth == 16 && p.alphaBits >= alphaBits && p.redBits >= colourBits && p.greenBits >= colourBits &&
            p.blueBits >= colourBits)
            return t;
    }
    return nullptr;
}

uint32_t nextPowerOfTwo(uint32_t v)
{
    // Gives 1 for 0, and 128 for both 100 and 128. The second test stops at the highest bit, since
    // a further shift would make p zero and the loop endless.
    uint32_t p = 1;
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

// Row by row with each side's pitch, after checking the surface has the
// image's size and pixel size.
bool copyFont(VideoSurface* surface, const Image& image)
{
    VideoSurfaceDesc desc;
    if (surface->Lock(&desc, VIDEO_LOCK_WAIT | VIDEO_LOCK_WRITEONLY) != VIDEO_OK)
        return false;
    const uint32_t bytes = image_BytesPerPixel(image.format);
    const uint64_t rowBytes = uint64_t(image.width) * bytes;
    // The pitch is tested for a negative value before the cast, which would turn it into a huge
    // number. A 256-pixel row of 2 bytes each needs 512 bytes on both sides.
    bool fits = desc.pixels && desc.width == image.width && desc.height == image.height &&
                desc.format.bitCount == bytes * 8 && desc.pitch >= 0 && rowBytes <= uint64_t(desc.pitch) &&
                rowBytes <= image.pitch;
    if (fits)
        for (uint32_t y = 0; y < image.height; ++y)
            std::memcpy(static_cast<uint8_t*>(desc.pixels) + size_t(y) * size_t(desc.pitch),
                        image.pixels + size_t(y) * image.pitch, size_t(rowBytes));
    surface->Unlock();
    return fits;
}

// Assembles the font in a local state: measure the cells, convert to 16 bits with alpha, fit the
// canvas to the device, fill a system-memory surface and blit that into the texture surface. The
// steps after the copy use work, not source.
bool buildFont(const Image& source)
{
    DRenderState& s = drender_state;
    Image work{};
    if (!image_Copy(&work, &source)) {
        LOG_ERROR("CreateFont: Couldn't Allocate Memory.");
        return false;
    }
    // The old font goes only after the copy has succeeded, so a failed copy leaves it in use.
    // After a later failure there is no font, and its settings are lost too.
    freeState(drenderTextText);
    auto* state =
        static_cast<DRENDER_TEXTSTATE*>(mem_Alloc(nullptr, sizeof(DRENDER_TEXTSTATE), alignof(DRENDER_TEXTSTATE)));
    if (!state) {
        image_FreeData(&work);
        LOG_ERROR("CreateFont: Couldn't Allocate Memory.");
        return false;
    }
    std::memset(static_cast<void*>(state), 0, sizeof *state);
    // Once the state exists, each failure leaves through here, so that the half-built state and
    // the working image are both freed.
    auto fail = [&]() {
        freeState(state);
        image_FreeData(&work);
        return false;
    };
    if (work.format != IMAGE_FORMAT_PAL8 || !work.pixels || work.width < 16 || work.height < 16)
        return fail();
    state->cellWidth = work.width / 16;
    state->cellHeight = work.height / 16;
    measureGlyphs(work, *state);

    // Palette entry 0 is the transparent background.
    if (!work.palette || work.colourCount < 1 || work.palette[0] != 0xFF || work.palette[1] != 0 ||
        work.palette[2] != 0xFF || !s.currentDevice)
        return fail();
    // One alpha bit with five bits per colour is tried first, then four bits of each. imageFormat
    // has to follow the choice, because copyFont copies raw pixels.
    const DRENDER_TEXTUREFORMAT* format = findFontFormat(1, 5);
    uint32_t imageFormat = IMAGE_FORMAT_ARGB1555;
    if (!format) {
        format = findFontFormat(4, 4);
        imageFormat = IMAGE_FORMAT_ARGB4444;
    }
    if (!format || !image_Convert(&work, imageFormat))
        return fail();

    const Video3DCaps& caps = s.currentDevice->deviceDesc;
    // The cells keep the size taken from the original image, so the final canvas size is stored
    // apart for the texture coordinates. On a square-only device 200 x 100 becomes 256 x 128 and
    // then 256 x 256.
    uint32_t width = work.width, height = work.height;
    if (caps.textureCaps & (VIDEO_TEXCAPS_POW2 | VIDEO_TEXCAPS_SQUAREONLY)) {
        width = nextPowerOfTwo(width);
        height = nextPowerOfTwo(height);
    }
    // A square texture takes the longer side, so that no glyph row is cut
    // off; the device's limits still hold.
    if (caps.textureCaps & VIDEO_TEXCAPS_SQUAREONLY)
        width = height = width > height ? width : height;
    if (caps.maxTextureWidth && width > caps.maxTextureWidth)
        width = caps.maxTextureWidth;
    if (caps.maxTextureHeight && height > caps.maxTextureHeight)
        height = caps.maxTextureHeight;
    // The limits may have made the sides unequal again. The smaller one is taken now, since the
    // larger could break the other limit: 512 x 256 becomes 256 x 256.
    if (caps.textureCaps & VIDEO_TEXCAPS_SQUAREONLY)
        width = height = width < height ? width : height;
    if ((width != work.width || height != work.height) && !image_SetCanvas(&work, width, height))
        return fail();
    state->textureWidth = width;
    state->textureHeight = height;

    VideoSurfaceDesc desc;
    desc.flags = VIDEO_SD_CAPS | VIDEO_SD_WIDTH | VIDEO_SD_HEIGHT | VIDEO_SD_PIXELFORMAT | VIDEO_SD_TEXTURESTAGE;
    desc.caps = VIDEO_CAPS_TEXTURE;
    desc.width = width;
    desc.height = height;
    desc.format = format->format;
    if (s.display->CreateSurface(desc, &state->videoSurface) != VIDEO_OK) {
        desc.textureStage = 1;
        if (s.display->CreateSurface(desc, &state->videoSurface) != VIDEO_OK) {
            LOG_ERROR("CreateFont: Couldn't Create Font Surface.");
            return fail();
        }
    }
    // This surface is kept as long as the font, because drender_TextRestore refills the texture
    // surface from it. Equal size and format let the blit copy pixel for pixel.
    VideoSurfaceDesc systemDesc;
    systemDesc.flags = VIDEO_SD_CAPS | VIDEO_SD_WIDTH | VIDEO_SD_HEIGHT | VIDEO_SD_PIXELFORMAT;
    systemDesc.caps = VIDEO_CAPS_SYSTEMMEMORY | VIDEO_CAPS_OFFSCREENPLAIN;
    systemDesc.width = width;
    systemDesc.height = height;
    systemDesc.format = format->format;
    if (s.display->CreateSurface(systemDesc, &state->systemSurface) != VIDEO_OK) {
        LOG_ERROR("CreateFont: Couldn't Create Font Surface System Mem.");
        return fail();
    }
    if (!copyFont(state->systemSurface, work)) {
        LOG_ERROR("CreateFont: Couldn't lock Font Surface.");
        return fail();
    }
    if (state->videoSurface->Blt(nullptr, state->systemSurface, nullptr, VIDEO_BLT_WAIT, 0) != VIDEO_OK) {
        LOG_ERROR("CreateFont: Couldn't Blit Font Surface.");
        return fail();
    }
    if (state->videoSurface->GetTexture(&state->texture) != VIDEO_OK) {
        LOG_ERROR("CreateFont: Couldn't Create Texture Interface.");
        return fail();
    }
    state->align = DRENDER_ALIGN_LEFT;
    state->proportional = 0;
    state->scale = 1.0f;
    state->colourMode = 1;
    state->colour1 = state->colour2 = 0xFFFFFFFF;
    state->blendMode = DRENDER_BLEND_OPAQUE;
    state->x = state->y = 0;
    state->widthFactor = state->lineFactor = 1.0f;
    image_FreeData(&work);
    drenderTextText = state;
    return true;
}

// The colours of the four corners (vertex order) by the colour mode, alpha opaque.
void cornerColours(uint32_t mode, uint32_t colour1, uint32_t colour2, uint32_t out[4])
{
    // The alpha bytes pass through unchanged: drawRun sets them to 0xFF before the call, while
    // drender_DrawSprite hands on the sprite's own.
    uint32_t a = colour1, b = colour2;
    switch (mode) {
    // Mode 2 runs from colour1 along the top to colour2 along the bottom, mode 3 from left to
    // right. Modes 0 and 1 use colour1 alone.
    case 2: out[0] = a, out[1] = a, out[2] = b, out[3] = b; break;
    case 3: out[0] = a, out[1] = b, out[2] = b, out[3] = a; break;
    default: out[0] = out[1] = out[2] = out[3] = a; break;
    }
}

void setBlendStates(Video3DDevice* device, uint32_t mode)
{
    switch (mode) {
    case DRENDER_BLEND_ADDITIVE:
        device->SetRenderState(VIDEO_RS_ALPHABLENDENABLE, VIDEO_TRUE);
        device->SetRenderState(VIDEO_RS_SRCBLEND, VIDEO_BLEND_ONE);
        device->SetRenderState(VIDEO_RS_DESTBLEND, VIDEO_BLEND_ONE);
        break;
    case DRENDER_BLEND_ALPHA:
        device->SetRenderState(VIDEO_RS_ALPHABLENDENABLE, VIDEO_TRUE);
        device->SetRenderState(VIDEO_RS_SRCBLEND, VIDEO_BLEND_SRCALPHA);
        device->SetRenderState(VIDEO_RS_DESTBLEND, VIDEO_BLEND_INVSRCALPHA);
        break;
    default: device->SetRenderState(VIDEO_RS_ALPHABLENDENABLE, VIDEO_FALSE); break;
    }
}

uint32_t runWidth(const DRENDER_TEXTSTATE& t, const std::string& run)
{
    if (!t.proportional)
        return uint32_t(float(t.cellWidth) * float(run.size()) * t.widthFactor * t.scale);
    uint32_t width = 0;
    for (unsigned char c : run)
        width += uint32_t(float(t.glyphWidths[c]) * t.widthFactor * t.scale);
    return width;
}

bool drawRun(Video3DDevice* device, const std::string& run)
{
    if (run.empty())
        return true;
    DRENDER_TEXTSTATE& t = *drenderTextText;
    setBlendStates(device, t.blendMode);
    device->SetRenderState(VIDEO_RS_ZFUNC, VIDEO_CMP_ALWAYS);
    device->SetRenderState(VIDEO_RS_SHADEMODE, VIDEO_SHADE_GOURAUD);
    device->SetTextureStageState(0, VIDEO_TSS_MINFILTER, VIDEO_TFN_POINT);
    device->SetTextureStageState(0, VIDEO_TSS_MAGFILTER, VIDEO_TFG_POINT);
    // The glyph's shape is the font's alpha, its colour the text's. Whoever
    // drew before (the wait's activity bar: its colour alone, no alpha)
    // leaves the stage as it needed it, and a glyph drawn through that is a
    // solid box.
    device->SetTextureStageState(0, VIDEO_TSS_COLOROP, VIDEO_TOP_SELECTARG2);
    device->SetTextureStageState(0, VIDEO_TSS_COLORARG1, VIDEO_TA_TEXTURE);
    device->SetTextureStageState(0, VIDEO_TSS_COLORARG2, VIDEO_TA_DIFFUSE);
    device->SetTextureStageState(0, VIDEO_TSS_ALPHAOP, VIDEO_TOP_SELECTARG1);
    device->SetTextureStageState(0, VIDEO_TSS_ALPHAARG1, VIDEO_TA_TEXTURE);
    device->SetTextureStageState(0, VIDEO_TSS_ALPHAARG2, VIDEO_TA_DIFFUSE);
    device->SetTextureStageState(1, VIDEO_TSS_COLOROP, VIDEO_TOP_DISABLE);
    device->SetTextureStageState(1, VIDEO_TSS_ALPHAOP, VIDEO_TOP_DISABLE);
    device->SetTexture(0, t.texture);

    // The stored x is the left edge, the right edge or the middle of the run. With x 100 and a
    // width of 40 the pen starts at 100, 60 or 80.
    const uint32_t width = runWidth(t, run);
    float pen = float(t.x);
    if (t.align == DRENDER_ALIGN_RIGHT)
        pen -= float(width);
    else if (t.align == DRENDER_ALIGN_CENTRE)
        pen -= float(width) * 0.5f;
    // With pixel centres at whole coordinates, taking off half a pixel puts the quad's edges
    // between pixels, so that point sampling hits the middle of each texel.
    pen -= 0.5f;
    const float top = float(t.y) - 0.5f;
    const float texW = float(t.textureWidth), texH = float(t.textureHeight);
    uint32_t colours[4];
    cornerColours(t.colourMode, t.colour1 | 0xFF000000u, t.colour2 | 0xFF000000u, colours);
    // The scale widens the step between glyphs and leaves the quads alone. In fixed width the step
    // matches runWidth: a cell of 8 at scale 1.5 draws 8 pixels and adds 4, 12 in all.
    const float extra = (t.scale - 1.0f) * float(t.cellWidth) * t.widthFactor;

    bool ok = true;
    for (unsigned char c : run) {
        const float cellX = float((c % 16) * t.cellWidth), cellY = float((c / 16) * t.cellHeight);
        float quadW, quadH, texelsW, texelsH;
        if (t.proportional) {
            quadW = float(t.glyphWidths[c]) * t.widthFactor;
            quadH = float(t.cellHeight - 1) * t.lineFactor;
            // As many texels as pixels: one more texel squeezed into the
            // quad made point sampling skip a column, and with it the one-
            // pixel stems of 'T', 'Y' and 'W' wherever the pen landed.
            texelsW = float(t.glyphWidths[c]);
            texelsH = float(t.cellHeight - 1);
        } else {
            quadW = float(t.cellWidth) * t.widthFactor;
            quadH = float(t.cellHeight) * t.lineFactor;
            texelsW = float(t.cellWidth);
            texelsH = float(t.cellHeight);
        }
        // Dividing by the texture's size, not the image's, stays right after the canvas has grown:
        // a cell at x 64 in a texture 256 wide starts at u 0.25.
        const float u0 = cellX / texW, u1 = (cellX + texelsW) / texW;
        const float v0 = cellY / texH, v1 = (cellY + texelsH) / texH;
        VideoTLVertex v[4] = {
            {pen, top, 0.0001f, 10.0f, colours[0], 0, u0, v0},
            {pen + quadW, top, 0.0001f, 10.0f, colours[1], 0, u1, v0},
            {pen + quadW, top + quadH, 0.0001f, 10.0f, colours[2], 0, u1, v1},
            {pen, top + quadH, 0.0001f, 10.0f, colours[3], 0, u0, v1},
        };
        if (device->DrawIndexedPrimitive(VIDEO_PT_TRIANGLELIST, VIDEO_FVF_TLVERTEX, v, 4, kQuadIndices, 6,
                                         kDrenderTextDrawFlags) != VIDEO_OK)
            ok = false;
        pen += quadW + (t.proportional ? 1.0f : 0.0f) + extra;
    }
    // The next run, or the next drender_TextPrint, goes on from this position.
    t.x += width;
    return ok;
}

// Appends one conversion ("%d", "%.2f" ...) of the next argument to the run.
void appendConversion(std::string& run, const char* spec, char kind, va_list& args)
{
    // snprintf cuts a longer result to 511 characters and terminates it, so a long string argument
    // stays inside the buffer.
    char buffer[512];
    // Characters arrive as int and floats as double in a variable argument list. A wrong type from
    // the caller also upsets the arguments after it.
    switch (kind) {
    case 'c': std::snprintf(buffer, sizeof buffer, spec, va_arg(args, int)); break;
    case 'd': std::snprintf(buffer, sizeof buffer, spec, va_arg(args, int)); break;
    case 'f': std::snprintf(buffer, sizeof buffer, spec, va_arg(args, double)); break;
    default: {
        const char* s = va_arg(args, const char*);
        std::snprintf(buffer, sizeof buffer, spec, s ? s : "(null)");
        break;
    }
    }
    run += buffer;
}

// Gathers characters and expanded conversions into a run and draws it at a tab, a newline or the
// end of the string. Only the format itself is searched for breaks: a newline inside a string
// argument is drawn as a glyph.
int textFormat(const char* format, va_list args)
{
    Video3DDevice* device = drender_state.device;
    if (!drenderTextText || !drender_state.display || !device || !format)
        return 0;
    va_list ap;
    // The copy leaves the caller's list alone and is passed on by reference, so each conversion
    // takes the argument after the last one. Both ways out must close it.
    va_copy(ap, args);
    const uint32_t startX = drenderTextText->x;
    std::string run;
    bool ok = true;
    for (const char* p = format; *p; ++p) {
        char c = *p;
        if (c == '\t' || c == '\n') {
            // With nothing gathered, a tab or newline is passed over: "a\n\nb" moves down one
            // line.
            if (run.empty())
                continue;
            // drawRun stands to the left of && so that it still runs after an earlier failure.
            ok = drawRun(device, run) && ok;
            run.clear();
            if (c == '\t') {
                // Tab stops lie every four cells from the screen's left edge, and a tab on a stop
                // moves to the next: with cells 8 wide, 40 goes to 64 and 64 to 96.
                uint32_t step = 4 * drenderTextText->cellWidth;
                if (step)
                    drenderTextText->x = (drenderTextText->x / step + 1) * step;
            } else {
                drenderTextText->x = startX;
                // Cells 16 high give a line step of 18 at factor 1 and 27 at factor 1.5.
                drenderTextText->y += uint32_t(float(drenderTextText->cellHeight + 2) * drenderTextText->lineFactor);
            }
            continue;
        }
        if (c != '%') {
            run += c;
            continue;
        }
        // snprintf needs a string that ends after this one conversion, so the accepted characters
        // are copied out of the format. "%.2f" takes 5 of the 8 bytes.
        char spec[8] = "%";
        char kind = p[1];
        if (kind == '.' && p[2] >= '0' && p[2] <= '9' && (p[3] == 'd' || p[3] == 'f')) {
            spec[1] = '.';
            spec[2] = p[2];
            spec[3] = p[3];
            kind = p[3];
            p += 3;
        } else if (kind == 'c' || kind == 'd' || kind == 'f' || kind == 's') {
            spec[1] = kind;
            p += 1;
        } else {
            // Unknown conversions (field widths, "%%", a lone "%") stop the print.
            va_end(ap);
            // Runs already drawn stay on the screen; text gathered since the last break is
            // dropped.
            return 0;
        }
        appendConversion(run, spec, kind, ap);
    }
    va_end(ap);
    ok = drawRun(device, run) && ok;
    return ok ? 1 : 0;
}

} // namespace

int drender_CreateFont(const Image* image)
{
    if (!image || !drender_state.display)
        return 0;
    return buildFont(*image) ? 1 : 0;
}

int drender_TextLoadFont(UGP007_FileHandler* handler, const char* imageName)
{
    if (!imageName || !drender_state.display)
        return 0;
    Image* image = tga_Load(handler, imageName, nullptr);
    if (!image) {
        LOG_TRACE();
        return 0;
    }
    int made = drender_CreateFont(image);
    // buildFont has worked on its own copy, so the loaded image goes whether or not the font was
    // made.
    image_Free(image);
    if (!made) {
        LOG_TRACE();
        return 0;
    }
    return 1;
}

void drender_TextExit() { freeState(drenderTextText); }

// This is the live state, null without a font. Do not keep it across drender_CreateFont or
// drender_TextExit, which free it.
const DRENDER_TEXTSTATE* drender_TextGetState() { return drenderTextText; }

// Having no font counts as success, so drender_RestoreTexture does not fail on its account.
bool drender_TextRestore()
{
    if (!drenderTextText)
        return true;
    return drender_RestoreFromSystem(
        drenderTextText->systemSurface, drenderTextText->videoSurface,
        {"RestoreTexture: Couldn't Restore System Surface for DRenderFont.",
         "RestoreTexture: Couldn't Restore Surface for DRenderFont.",
         "RestoreTexture: Couldn't Blit from System Surface to VideoMem Surface (DRenderFont)."});
}

// The setters change the current font only. Without one nothing is stored, and a new font starts
// from buildFont's defaults, so call them after the font is made.
bool drender_TextSetScale(float scale)
{
    if (!drenderTextText)
        return false;
    drenderTextText->scale = scale;
    return true;
}

bool drender_TextSetSpacing(float widthFactor, float lineFactor)
{
    if (!drenderTextText)
        return false;
    drenderTextText->widthFactor = widthFactor;
    drenderTextText->lineFactor = lineFactor;
    return true;
}

bool drender_TextSetProportional(uint32_t proportional)
{
    if (!drenderTextText || proportional > 1)
        return false;
    drenderTextText->proportional = proportional;
    return true;
}

bool drender_TextSetAlign(uint32_t align)
{
    if (!drenderTextText || align == 0 || align > 3)
        return false;
    drenderTextText->align = align;
    return true;
}

bool drender_TextSetBlendMode(uint32_t mode)
{
    if (!drenderTextText || mode > 2)
        return false;
    drenderTextText->blendMode = mode;
    return true;
}

bool drender_TextSetColourMode(uint32_t mode)
{
    if (!drenderTextText || mode > 3)
        return false;
    drenderTextText->colourMode = mode;
    return true;
}

bool drender_TextSetColourRGB(uint8_t red, uint8_t green, uint8_t blue)
{
    return drender_TextSetColour(uint32_t(red) << 16 | uint32_t(green) << 8 | blue);
}

// Leaves colour2 as it was, which shows in colour modes 2 and 3.
bool drender_TextSetColour(uint32_t rgb)
{
    if (!drenderTextText)
        return false;
    drenderTextText->colour1 = rgb;
    return true;
}

bool drender_TextSetColoursRGB(uint8_t red1, uint8_t green1, uint8_t blue1, uint8_t red2, uint8_t green2, uint8_t blue2)
{
    return drender_TextSetColours(uint32_t(red1) << 16 | uint32_t(green1) << 8 | blue1,
                                  uint32_t(red2) << 16 | uint32_t(green2) << 8 | blue2);
}

bool drender_TextSetColours(uint32_t rgb1, uint32_t rgb2)
{
    if (!drenderTextText)
        return false;
    drenderTextText->colour1 = rgb1;
    drenderTextText->colour2 = rgb2;
    return true;
}

// A position equal to the screen's width or height is still accepted. If the screen size cannot be
// had, the position is stored unchecked.
bool drender_TextSetPosition(uint32_t x, uint32_t y)
{
    if (!drenderTextText)
        return false;
    DRENDER_SCREEN screen;
    if (drender_GetScreen(&screen) && (x > screen.width || y > screen.height))
        return false;
    drenderTextText->x = x;
    drenderTextText->y = y;
    return true;
}

// A refused position leaves the stored one in place, and the text is printed there.
int drender_TextPrintf(uint32_t x, uint32_t y, const char* format, ...)
{
    drender_TextSetPosition(x, y);
    va_list args;
    va_start(args, format);
    int result = textFormat(format, args);
    va_end(args);
    return result;
}

int drender_TextPrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = textFormat(format, args);
    va_end(args);
    return result;
}

// Sets no texture or render state, so the caller has to prepare both. The result 1 says the call
// was made, not that the device accepted it.
int drender_DrawTriangle(const VideoTLVertex* vertices)
{
    Video3DDevice* device = drender_state.device;
    if (!device || !vertices)
        return 0;
    device->DrawPrimitive(VIDEO_PT_TRIANGLELIST, VIDEO_FVF_TLVERTEX, vertices, 3, kDrenderTextDrawFlags);
    return 1;
}

int drender_DrawQuad(const VideoTLVertex* vertices)
{
    Video3DDevice* device = drender_state.device;
    if (!device || !vertices)
        return 0;
    device->DrawIndexedPrimitive(VIDEO_PT_TRIANGLELIST, VIDEO_FVF_TLVERTEX, vertices, 4, kQuadIndices, 6, kDrenderTextDrawFlags);
    return 1;
}

// Only blending and the texture are set here; depth test, filters and stage operations stay as the
// last drawer left them. The whole texture is stretched over the rectangle, as the coordinates run
// from 0 to 1.
int drender_DrawSprite(const DRENDER_SPRITE* sprite)
{
    Video3DDevice* device = drender_state.device;
    if (!device || !sprite || sprite->colourMode > 3 || sprite->blendMode > 2)
        return 0;
    uint32_t colours[4];
    cornerColours(sprite->colourMode, sprite->colour1, sprite->colour2, colours);
    VideoTLVertex v[4] = {
        {sprite->left, sprite->top, 0.0001f, 10.0f, colours[0], 0, 0.0f, 0.0f},
        {sprite->right, sprite->top, 0.0001f, 10.0f, colours[1], 0, 1.0f, 0.0f},
        {sprite->right, sprite->bottom, 0.0001f, 10.0f, colours[2], 0, 1.0f, 1.0f},
        {sprite->left, sprite->bottom, 0.0001f, 10.0f, colours[3], 0, 0.0f, 1.0f},
    };
    setBlendStates(device, sprite->blendMode);
    device->SetTexture(0, sprite->texture);
    device->DrawIndexedPrimitive(VIDEO_PT_TRIANGLELIST, VIDEO_FVF_TLVERTEX, v, 4, kQuadIndices, 6, kDrenderTextDrawFlags);
    return 1;
}
