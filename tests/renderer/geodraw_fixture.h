// A device layer in a display mode, with helpers that spell the call-log
// lines of the state and draw calls.
#pragma once
#include "drender_fixture.h"
#include "renderer/geodraw.h"
#include "platform_media/raster.h"
#include "renderer/gfx.h"

#include <cstdio>
#include <cstring>
#include <vector>

inline std::string rsLine(uint32_t state, uint32_t value)
{
    char b[64];
    std::snprintf(b, sizeof b, "SetRenderState %u 0x%X", state, value);
    return b;
}

inline std::string tssLine(uint32_t stage, uint32_t state, uint32_t value)
{
    char b[64];
    std::snprintf(b, sizeof b, "SetTextureStageState %u %u 0x%X", stage, state, value);
    return b;
}

// A locked buffer's pixels as 0xAARRGGBB, rows top to bottom.
inline std::vector<uint32_t> screenPixels(const DRENDER_SCREEN& s)
{
    raster::Target t;
    t.pixels = s.pixels;
    t.pitch = s.pitch;
    t.width = int32_t(s.width);
    t.height = int32_t(s.height);
    t.format = s.bitDepth == 16 ? raster::TargetFormat::Rgb565 : raster::TargetFormat::Xrgb8888;
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < t.height; ++y)
        for (int32_t x = 0; x < t.width; ++x)
            out.push_back(raster::readPixel(t, x, y));
    return out;
}

class GeoDrawTest : public DRenderTest {
protected:
    // The 2D back end's primitives queued this frame.
    static std::vector<GFX_PRIMITIVE> Queued()
    {
        uint32_t count = 0;
        GFX_PRIMITIVE* list = nullptr;
        EXPECT_EQ(gfx_PrimitivesGet(&count, &list), 1);
        return std::vector<GFX_PRIMITIVE>(list, list + count);
    }

    // The vertices of every line strip queued this frame.
    static std::vector<std::vector<VideoTLVertex>> Strips()
    {
        uint32_t segments = 0;
        uint8_t* at = nullptr;
        EXPECT_EQ(gfx_LinesGet(&segments, &at), 1);
        std::vector<std::vector<VideoTLVertex>> out;
        while (segments > 0) {
            uint32_t n = 0;
            std::memcpy(&n, at, 4);
            std::vector<VideoTLVertex> strip(n);
            std::memcpy(strip.data(), at + 4, n * sizeof(VideoTLVertex));
            out.push_back(strip);
            at += 4 + n * sizeof(VideoTLVertex);
            segments -= n - 1;
        }
        return out;
    }

    void SetUp() override
    {
        DRenderTest::SetUp();
        gd_Init();
        Start();
    }

    void TearDown() override
    {
        if (gd_IsDrawBegun())
            gd_EndDraw();
        gfx_ExitPlatform();
        gd_Exit();
        DRenderTest::TearDown();
    }

    // The back buffer as 0xAARRGGBB pixels, rows top to bottom.
    static std::vector<uint32_t> BackBuffer(uint32_t* width = nullptr, uint32_t* height = nullptr)
    {
        DRENDER_SCREEN s;
        EXPECT_EQ(drender_LockBackBuffer(&s), 1);
        const std::vector<uint32_t> out = screenPixels(s);
        drender_UnlockBackBuffer();
        if (width)
            *width = s.width;
        if (height)
            *height = s.height;
        return out;
    }

    // The recorded lines that are neither the six stage operations a cache
    // reset sends nor anything else than state, texture and draw calls.
    std::vector<std::string> StateAndDrawCalls() const
    {
        std::vector<std::string> out;
        for (const std::string& c : recorder.calls)
            if (c.rfind("SetRenderState", 0) == 0 || c.rfind("SetTexture ", 0) == 0 || c.rfind("Draw", 0) == 0)
                out.push_back(c);
        return out;
    }

    // An 8 x 8 texture surface and its texture interface, both for the
    // caller to release.
    static VideoSurface* TextureSurface(VideoTexture** texture)
    {
        VideoSurface* surface = nullptr;
        VideoDisplay* display = nullptr;
        EXPECT_EQ(drender_GetDirectDraw(&display), 1);
        VideoSurfaceDesc d;
        d.flags = VIDEO_SD_CAPS | VIDEO_SD_WIDTH | VIDEO_SD_HEIGHT | VIDEO_SD_PIXELFORMAT;
        d.caps = VIDEO_CAPS_TEXTURE | VIDEO_CAPS_SYSTEMMEMORY;
        d.width = d.height = 8;
        d.format = video_FormatRGB565();
        *texture = nullptr;
        EXPECT_EQ(display->CreateSurface(d, &surface), VIDEO_OK);
        EXPECT_EQ(surface->GetTexture(texture), VIDEO_OK);
        return surface;
    }
    // A small device texture for the passes to bind (they never read it);
    // the caller releases it.
    static VideoTexture* BindableTexture()
    {
        VideoTexture* texture = nullptr;
        TextureSurface(&texture)->Release();
        return texture;
    }

    // A quad of one colour at (x, y) of size 10 x 10.
    static GFX_PRIMITIVE Quad(uint32_t layer, float x, float y, uint32_t blend = GFX_BLEND_OPAQUE,
                              VideoTexture* texture = nullptr, uint32_t colour = 0xFFFFFFFF)
    {
        GFX_PRIMITIVE q{};
        q.layer = layer;
        q.texture = texture;
        q.blend = blend;
        const float corners[4][2] = {{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}};
        for (int i = 0; i < 4; ++i)
            q.vertices[i] = VideoTLVertex{corners[i][0], corners[i][1], 0.0f, 10.0f, colour, 0xFF000000u, 0, 0};
        return q;
    }
};
