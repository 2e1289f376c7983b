#include "geodraw_fixture.h"
#include "renderer/frame_present.h"

#include <cmath>

namespace {

struct MenuFrame;

class Draw2DTest : public GeoDrawTest {
protected:
    void SetUp() override
    {
        GeoDrawTest::SetUp();
        ASSERT_EQ(gfx_InitPlatform(), 1);
    }
    // One menu frame's 2D queued.
    static void queueMenu(const MenuFrame& f);
};

TEST_F(Draw2DTest, LowerLayersFirstAndListOrderWithinALayer)
{
    GFX_PRIMITIVE quads[] = {Quad(3, 30, 0), Quad(1, 10, 0), Quad(12, 70, 0), Quad(3, 40, 0), Quad(0, 0, 0)};
    quads[2].layer = 7; // the queueing calls store larger layers as 7
    for (const GFX_PRIMITIVE& q : quads)
        ASSERT_EQ(gfx_DisplayPrimPlatform(&q), 1);
    ASSERT_EQ(gd_BeginDraw(), 1);
    recorder.Clear();
    ASSERT_EQ(gd_Draw2D(), 1);
    std::vector<std::string> draws = recorder.Matching("DrawIndexedPrimitive");
    EXPECT_EQ(draws, (std::vector<std::string>{"DrawIndexedPrimitive 4 0x1C4 4 6 0x18 at 0,0 to 10,10",
                                               "DrawIndexedPrimitive 4 0x1C4 4 6 0x18 at 10,0 to 20,10",
                                               "DrawIndexedPrimitive 4 0x1C4 4 6 0x18 at 30,0 to 40,10",
                                               "DrawIndexedPrimitive 4 0x1C4 4 6 0x18 at 40,0 to 50,10",
                                               "DrawIndexedPrimitive 4 0x1C4 4 6 0x18 at 70,0 to 80,10"}));
    // The queue is empty afterwards: a second pass draws nothing.
    uint32_t count = 99;
    GFX_PRIMITIVE* list = nullptr;
    ASSERT_EQ(gfx_PrimitivesGet(&count, &list), 1);
    EXPECT_EQ(count, 0u);
    recorder.Clear();
    ASSERT_EQ(gd_Draw2D(), 1);
    EXPECT_TRUE(recorder.Matching("Draw").empty());
    ASSERT_EQ(gd_EndDraw(), 1);
}

// What one frame of a menu queues and draws: a backdrop quad, widgets over
// it (one moving, one changing colour, translucent ones), a line, and
// between them a 3D-like pass of triangles that test and write depth and
// blend, moving as a turning scene does.
struct MenuFrame {
    float widgetX = 0;      // the moving widget
    uint32_t tint = 0;      // the widget that changes colour
    bool extra = false;     // one more widget: the count changes
    float sceneX = -1;      // the pass between; negative: none
    float sceneWidth = 60;  // how wide it draws
};

MenuFrame g_frame;

// The 640 x 480 16-bit back buffer's pixels as they are, row after row.
std::vector<uint16_t> BackBufferBytes()
{
    DRENDER_SCREEN s;
    std::vector<uint16_t> out;
    EXPECT_EQ(drender_LockBackBuffer(&s), 1);
    EXPECT_EQ(s.bitDepth, 16u);
    for (uint32_t y = 0; y < s.height; ++y) {
        const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(s.pixels) + y * s.pitch);
        out.insert(out.end(), row, row + s.width);
    }
    drender_UnlockBackBuffer();
    return out;
}

int drawFakeScene()
{
    Video3DDevice* device = nullptr;
    if (!drender_GetD3DDevice(&device))
        return 0;
    const float x = g_frame.sceneX, w = g_frame.sceneWidth;
    device->SetRenderState(VIDEO_RS_ZENABLE, VIDEO_TRUE);
    device->SetRenderState(VIDEO_RS_ZWRITEENABLE, VIDEO_TRUE);
    device->SetRenderState(VIDEO_RS_ZFUNC, VIDEO_CMP_LESSEQUAL);
    device->SetRenderState(VIDEO_RS_ALPHABLENDENABLE, VIDEO_FALSE);
    device->SetTextureStageState(0, VIDEO_TSS_COLOROP, VIDEO_TOP_SELECTARG1);
    device->SetTextureStageState(0, VIDEO_TSS_COLORARG1, VIDEO_TA_DIFFUSE);
    device->SetTexture(0, nullptr);
    // A far opaque triangle, then a nearer translucent one across it and a
    // third behind the first, which the depth test hides in part.
    const VideoTLVertex far[3] = {{x, 100, 0.5f, 1, 0xFFC02020u, 0, 0, 0},
                                  {x + w, 110, 0.5f, 1, 0xFF20C020u, 0, 0, 0},
                                  {x + 10, 170, 0.5f, 1, 0xFF2020C0u, 0, 0, 0}};
    device->DrawPrimitive(VIDEO_PT_TRIANGLELIST, VIDEO_FVF_TLVERTEX, far, 3, 0);
    const VideoTLVertex behind[3] = {{x + 5, 95, 0.8f, 1, 0xFFFFFF00u, 0, 0, 0},
                                     {x + w + 10, 130, 0.8f, 1, 0xFFFFFF00u, 0, 0, 0},
                                     {x + 5, 160, 0.8f, 1, 0xFFFFFF00u, 0, 0, 0}};
    device->DrawPrimitive(VIDEO_PT_TRIANGLELIST, VIDEO_FVF_TLVERTEX, behind, 3, 0);
    device->SetRenderState(VIDEO_RS_ALPHABLENDENABLE, VIDEO_TRUE);
    device->SetRenderState(VIDEO_RS_SRCBLEND, VIDEO_BLEND_SRCALPHA);
    device->SetRenderState(VIDEO_RS_DESTBLEND, VIDEO_BLEND_INVSRCALPHA);
    device->SetTextureStageState(0, VIDEO_TSS_ALPHAOP, VIDEO_TOP_SELECTARG1);
    device->SetTextureStageState(0, VIDEO_TSS_ALPHAARG1, VIDEO_TA_DIFFUSE);
    const VideoTLVertex near[3] = {{x - 5, 120, 0.2f, 1, 0x80FFFFFFu, 0, 0, 0},
                                   {x + w, 125, 0.2f, 1, 0x8000FFFFu, 0, 0, 0},
                                   {x + 20, 150, 0.2f, 1, 0x80FF00FFu, 0, 0, 0}};
    device->DrawPrimitive(VIDEO_PT_TRIANGLELIST, VIDEO_FVF_TLVERTEX, near, 3, 0);
    return 1;
}

// The frame's 2D: the backdrop first (the split is 1), then the widgets.
void Draw2DTest::queueMenu(const MenuFrame& f)
{
    GFX_PRIMITIVE backdrop = Quad(0, 0, 0, GFX_BLEND_OPAQUE, nullptr, 0xFF304050u);
    for (int i = 0; i < 4; ++i) {
        backdrop.vertices[i].x *= 40.0f;
        backdrop.vertices[i].y *= 30.0f;
    }
    std::vector<GFX_PRIMITIVE> quads = {backdrop, Quad(1, f.widgetX, 118, GFX_BLEND_ALPHA, nullptr, 0x80FF8000u),
                                        Quad(2, 100, 140, GFX_BLEND_ADDITIVE, nullptr, 0xFF101010u),
                                        Quad(0, 300, 300, GFX_BLEND_ALPHA, nullptr, 0x60000000u | f.tint),
                                        Quad(1, 250, 120, GFX_BLEND_ALPHA, nullptr, 0x80FFFFFFu)};
    if (f.extra)
        quads.push_back(Quad(3, 20, 20, GFX_BLEND_OPAQUE, nullptr, 0xFFFFFFFFu));
    for (const GFX_PRIMITIVE& q : quads)
        EXPECT_EQ(gfx_DisplayPrimPlatform(&q), 1);
    const VideoTLVertex line[2] = {{90, 105, 0, 1, 0xFFFFFFFFu, 0, 0, 0}, {250, 180, 0, 1, 0xFFFFFFFFu, 0, 0, 0}};
    EXPECT_TRUE(prim_LineQueue(line, 2, "test"));
}

// A menu's frames drawn again only where they changed have the pixels of
// the whole passes, frame for frame: widgets moving across the pass
// between, a colour changing away from it, the pass moving and growing past
// the room kept around it, frames that change nothing, a widget more; with
// and without a pass between.
TEST_F(Draw2DTest, AKeptFrameHasThePixelsOfTheWholePasses)
{
    std::vector<MenuFrame> frames;
    for (int i = 0; i < 14; ++i) {
        MenuFrame f;
        f.widgetX = i < 6 ? 80.0f + 7.0f * float(i) : 122.0f;
        f.tint = i >= 8 ? 0x00FF00u : 0x0000FFu;
        f.extra = i == 11;
        f.sceneX = 100.0f + (i % 7 == 6 ? 0.0f : 1.5f * float(i));
        f.sceneWidth = i == 9 ? 200.0f : 60.0f;
        frames.push_back(f);
    }
    for (bool scene : {true, false}) {
        SCOPED_TRACE(scene ? "with a pass between" : "2D alone");
        auto draw = [&](const MenuFrame& f, bool kept) {
            g_frame = f;
            queueMenu(f);
            EXPECT_EQ(frame_Show(), 1);
            EXPECT_EQ(gd_BeginDraw(), 1);
            if (kept) {
                EXPECT_EQ(gd_Draw2DKept(1, scene ? drawFakeScene : nullptr), 1);
            } else {
                EXPECT_EQ(gd_ClearBack(0, 0, 0, 1), 1);
                if (scene) {
                    EXPECT_EQ(gd_Draw2DBelow(1), 1);
                    drawFakeScene();
                    EXPECT_EQ(gd_Draw2DFrom(1), 1);
                } else {
                    EXPECT_EQ(gd_Draw2D(), 1);
                }
            }
            EXPECT_EQ(gd_EndDraw(), 1);
            return BackBufferBytes();
        };
        std::vector<std::vector<uint16_t>> whole;
        for (const MenuFrame& f : frames)
            whole.push_back(draw(f, false));
        for (size_t i = 0; i < frames.size(); ++i) {
            const std::vector<uint16_t> kept = draw(frames[i], true);
            size_t differ = 0, first = kept.size();
            for (size_t p = 0; p < kept.size(); ++p)
                if (kept[p] != whole[i][p] && differ++ == 0)
                    first = p;
            EXPECT_EQ(differ, 0u) << "frame " << i << ", first at " << first % 640 << "," << first / 640;
            uint32_t left = 99;
            GFX_PRIMITIVE* list = nullptr;
            EXPECT_EQ(gfx_PrimitivesGet(&left, &list), 1);
            EXPECT_EQ(left, 0u) << "the queue is used up";
        }
    }
}

// A live menu draws each frame before it would show it and shows only a
// frame that changed: frames drawn over one buffer with no flip between add
// their changes up, so the buffers the flips bring back get every change
// they missed, and each frame drawn has the whole passes' pixels.
TEST_F(Draw2DTest, FramesDrawnWithoutAFlipBetweenAddUpTheirChanges)
{
    const float xs[] = {80, 87, 94, 101, 101, 101, 101, 108, 108, 108, 115, 115, 115, 115};
    auto whole = [](const MenuFrame& f) {
        g_frame = f;
        queueMenu(f);
        EXPECT_EQ(gd_BeginDraw(), 1);
        EXPECT_EQ(gd_ClearBack(0, 0, 0, 1), 1);
        EXPECT_EQ(gd_Draw2D(), 1);
        EXPECT_EQ(gd_EndDraw(), 1);
        return BackBufferBytes();
    };
    std::vector<std::vector<uint16_t>> expected;
    for (float x : xs) {
        MenuFrame f;
        f.widgetX = x;
        expected.push_back(whole(f));
    }
    EXPECT_EQ(frame_Show(), 1);
    std::vector<int> unshown;
    for (size_t i = 0; i < std::size(xs); ++i) {
        MenuFrame f;
        f.widgetX = xs[i];
        g_frame = f;
        queueMenu(f);
        EXPECT_EQ(gd_BeginDraw(), 1);
        EXPECT_EQ(gd_Draw2DKept(1, nullptr), 1);
        EXPECT_EQ(gd_EndDraw(), 1);
        EXPECT_TRUE(BackBufferBytes() == expected[i]) << "frame " << i;
        const bool shown = gd_KeptFrameShown();
        unshown.push_back(shown ? 1 : 0);
        if (!shown)
            EXPECT_EQ(frame_Show(), 1);
    }
    // A moved widget is shown; the frame after it holds what the screen
    // shows, and so do the unmoved ones drawn over it.
    EXPECT_EQ(unshown, (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 0, 1, 1, 0, 1, 1, 1}));
}

// A menu left alone queues the same quads frame after frame: once every
// buffer of the flip chain holds that picture, nothing is drawn, and any
// change (a quad, a texture's texels, another picture shown between) draws again.
TEST_F(Draw2DTest, AFrameEveryBufferAlreadyHoldsIsNotDrawnAgain)
{
    VideoTexture* texture = nullptr;
    VideoSurface* surface = TextureSurface(&texture);
    ASSERT_TRUE(surface && texture);
    // One frame as the main menu runs it: show the last, then draw the next.
    auto frame = [&](float x) {
        const GFX_PRIMITIVE quad = Quad(0, x, 0, GFX_BLEND_ALPHA, texture);
        EXPECT_EQ(gfx_DisplayPrimPlatform(&quad), 1);
        EXPECT_EQ(frame_Show(), 1);
        EXPECT_EQ(gd_BeginDraw(), 1);
        recorder.Clear();
        EXPECT_EQ(gd_Draw2DKept(0, nullptr), 1);
        EXPECT_EQ(gd_EndDraw(), 1);
        uint32_t left = 99;
        GFX_PRIMITIVE* list = nullptr;
        EXPECT_EQ(gfx_PrimitivesGet(&left, &list), 1);
        EXPECT_EQ(left, 0u) << "the queue is used up either way";
        // Nothing drawn and no pixel copied.
        const bool idle = recorder.Matching("DrawIndexedPrimitive").empty() && recorder.Matching("Lock").empty();
        return idle ? 1 : 0;
    };
    frame(5); // whatever came before this test
    std::vector<int> skips;
    for (int i = 0; i < 5; ++i)
        skips.push_back(frame(0));
    EXPECT_EQ(skips, (std::vector<int>{0, 0, 0, 1, 1}));

    // A quad moves: drawn until every buffer has it again.
    skips.clear();
    for (float x : {1.0f, 1.0f, 1.0f, 1.0f})
        skips.push_back(frame(x));
    EXPECT_EQ(skips, (std::vector<int>{0, 0, 0, 1}));

    // New texels in a texture (a movie's next frame) draw again.
    VideoSurfaceDesc desc;
    ASSERT_EQ(surface->Lock(&desc, 0), VIDEO_OK);
    ASSERT_EQ(surface->Unlock(), VIDEO_OK);
    EXPECT_EQ(frame(1), 0);

    // A picture shown in between (a race, a dialog) leaves the chain unknown.
    frame(1);
    frame(1);
    frame(1);
    EXPECT_EQ(frame_Show(), 1);
    EXPECT_EQ(frame(1), 0);
    texture->Release();
    surface->Release();
}

TEST_F(Draw2DTest, BlendModesAndTextureSetUpChangeOnlyWhenNeeded)
{
    VideoTexture* texture = BindableTexture(); // any texture interface serves: the pass only binds it
    const std::string number = "#" + std::to_string(SoftwareVideoSystem::TextureNumber(texture));
    GFX_PRIMITIVE quads[] = {Quad(0, 0, 0, GFX_BLEND_ALPHA, texture), Quad(0, 10, 0, GFX_BLEND_ALPHA, texture),
                             Quad(0, 20, 0, 5), Quad(0, 30, 0, GFX_BLEND_ADDITIVE),
                             Quad(0, 40, 0, GFX_BLEND_OPAQUE, texture)};
    for (const GFX_PRIMITIVE& q : quads)
        ASSERT_EQ(gfx_DisplayPrimPlatform(&q), 1);
    ASSERT_EQ(gd_BeginDraw(), 1);
    recorder.Clear();
    ASSERT_EQ(gd_Draw2D(), 1);
    std::vector<std::string> calls = StateAndDrawCalls();
    auto first = std::find(calls.begin(), calls.end(), "SetTexture 0 " + number);
    ASSERT_NE(first, calls.end());
    std::vector<std::string> quadCalls(first, calls.end());
    EXPECT_EQ(quadCalls, (std::vector<std::string>{
                             "SetTexture 0 " + number,
                             rsLine(VIDEO_RS_ALPHABLENDENABLE, 1),
                             rsLine(VIDEO_RS_SRCBLEND, VIDEO_BLEND_SRCALPHA),
                             rsLine(VIDEO_RS_DESTBLEND, VIDEO_BLEND_INVSRCALPHA),
                             "DrawIndexedPrimitive 4 0x1C4 4 6 0x18 at 0,0 to 10,10",
                             "DrawIndexedPrimitive 4 0x1C4 4 6 0x18 at 10,0 to 20,10", // nothing changed
                             "SetTexture 0 null",
                             "DrawIndexedPrimitive 4 0x1C4 4 6 0x18 at 20,0 to 30,10", // blend 5 keeps the blend
                             rsLine(VIDEO_RS_SRCBLEND, VIDEO_BLEND_ONE),
                             rsLine(VIDEO_RS_DESTBLEND, VIDEO_BLEND_ONE),
                             "DrawIndexedPrimitive 4 0x1C4 4 6 0x18 at 30,0 to 40,10",
                             "SetTexture 0 " + number,
                             rsLine(VIDEO_RS_ALPHABLENDENABLE, 0),
                             "DrawIndexedPrimitive 4 0x1C4 4 6 0x18 at 40,0 to 50,10",
                         }));
    // The textured set-up is sent when the first textured quad comes, and
    // again after an untextured one went back to the diffuse colour.
    EXPECT_EQ(recorder.Matching(tssLine(0, VIDEO_TSS_COLOROP, VIDEO_TOP_MODULATE)).size(), 2u);
    ASSERT_EQ(gd_EndDraw(), 1);
    texture->Release();
}

TEST_F(Draw2DTest, LineStripsAreDrawnAndCounted)
{
    VideoTLVertex points[5];
    for (int i = 0; i < 5; ++i)
        points[i] = VideoTLVertex{float(i * 10), float(i), 0, 10, 0xFFFFFFFF, 0xFF000000u, 0, 0};
    ASSERT_TRUE(prim_LineQueue(points, 5, "test"));
    ASSERT_TRUE(prim_LineQueue(points + 1, 2, "test"));
    ASSERT_TRUE(prim_LineQueue(points, 1, "test")); // a single point queues nothing
    uint32_t segments = 0;
    uint8_t* strips = nullptr;
    ASSERT_EQ(gfx_LinesGet(&segments, &strips), 1);
    EXPECT_EQ(segments, 5u);
    ASSERT_EQ(gd_BeginDraw(), 1);
    recorder.Clear();
    ASSERT_EQ(gd_Draw2D(), 1);
    EXPECT_EQ(recorder.Matching("DrawPrimitive"),
              (std::vector<std::string>{"DrawPrimitive 3 0x1C4 5 0x18 at 0,0 to 40,4",
                                        "DrawPrimitive 3 0x1C4 2 0x18 at 10,1 to 20,2"}));
    EXPECT_TRUE(recorder.Matching("DrawIndexedPrimitive").empty());
    ASSERT_EQ(gfx_LinesGet(&segments, &strips), 1);
    EXPECT_EQ(segments, 0u);
    ASSERT_EQ(gd_EndDraw(), 1);
}

TEST_F(Draw2DTest, LineBufferHoldsExactlyItsBytes)
{
    std::vector<VideoTLVertex> points(1002, VideoTLVertex{0, 0, 0, 10, 0xFFFFFFFF, 0xFF000000u, 0, 0});
    log.clear();
    EXPECT_FALSE(prim_LineQueue(points.data(), 1002, "gfx_LineDisplayPlatform"));
    EXPECT_TRUE(log.contains("gfx_LineDisplayPlatform: LineBuffer Full."));
    EXPECT_TRUE(prim_LineQueue(points.data(), 1001, "gfx_LineDisplayPlatform")); // 1001 x 32 + 4 = 32036
    EXPECT_FALSE(prim_LineQueue(points.data(), 2, "gfx_LineDisplayPlatform"));
}

TEST_F(Draw2DTest, PrimitiveQueueHoldsAThousand)
{
    GFX_PRIMITIVE q = Quad(0, 0, 0);
    for (uint32_t i = 0; i < GFX_MAX_PRIMITIVES; ++i)
        ASSERT_EQ(gfx_DisplayPrimPlatform(&q), 1);
    log.clear();
    EXPECT_EQ(gfx_DisplayPrimPlatform(&q), 0);
    EXPECT_TRUE(log.contains("gfx_DisplayPlatform: Maximum number of primitives reached"));
    EXPECT_EQ(gfx_PrimitivesReset(), 1);
    EXPECT_EQ(gfx_DisplayPrimPlatform(&q), 1);
}

TEST_F(Draw2DTest, PassesRefuseOutsideAFrame)
{
    struct Case {
        int (*pass)();
        const char* notBegun; // null: the pass does not look at the frame
        const char* noDevice;
    } cases[] = {
        {gd_Draw2D, "gd_Draw2D: gd_BeginDraw haven't been called", "gd_Draw2D: Couldn't get 3D DevicePointer"},
        {gd_DrawAliveIndicator, "gd_DrawAliveIndicator: gd_BeginDraw hasn't been called",
         "gd_DrawAliveIndicator: Couldn't get 3D DevicePointer"},
        {[] { return gd_DrawLoadingIndicator(0.5f); }, "gd_DrawLoadingIndicator: gd_BeginDraw hasn't been called",
         "gd_DrawLoadingIndicator: Couldn't get 3D DevicePointer"},
        {gd_DrawDebug, nullptr, "gd_DrawDebug: Couldn't get 3D DevicePointer"},
    };
    for (const Case& c : cases) {
        if (c.notBegun) {
            log.clear();
            EXPECT_EQ(c.pass(), 0);
            EXPECT_EQ(log.lines().size(), 1u);
            EXPECT_TRUE(log.contains(c.notBegun));
        }
    }
    // Inside a frame whose device has gone.
    ASSERT_EQ(gd_BeginDraw(), 1);
    drender_ExitDisplayMode();
    for (const Case& c : cases) {
        log.clear();
        EXPECT_EQ(c.pass(), 0);
        EXPECT_TRUE(log.contains(c.noDevice)) << c.noDevice;
    }
    ASSERT_EQ(drender_InitDisplayMode(640, 480, 0x16), 1);
    ASSERT_EQ(gd_BeginDraw(), 1);
    ASSERT_EQ(gd_EndDraw(), 1);
}

std::vector<std::string> barDraws(const VideoRecorder& recorder) { return recorder.Matching("DrawIndexedPrimitive"); }

TEST_F(Draw2DTest, LoadingBarGrowsWithProgress)
{
    struct Case {
        float progress;
        const char* draw;
    } cases[] = {
        {0.0f, "DrawIndexedPrimitive 4 0x1C4 4 6 0x1C at 0,472 to 0,480"},
        {0.5f, "DrawIndexedPrimitive 4 0x1C4 4 6 0x1C at 0,472 to 320,480"},
        {1.0f, "DrawIndexedPrimitive 4 0x1C4 4 6 0x1C at 0,472 to 640,480"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(gd_BeginDraw(), 1);
        recorder.Clear();
        ASSERT_EQ(gd_DrawLoadingIndicator(c.progress), 1);
        EXPECT_EQ(barDraws(recorder), std::vector<std::string>{c.draw});
        ASSERT_EQ(gd_EndDraw(), 1);
    }
}

TEST_F(Draw2DTest, ActivityBarSweepsAndStartsOver)
{
    // Phase p puts the bar's left edge at 640 p - 320 and its right edge at
    // 640 p; it wraps to 0 on the call after it passes 1.5, so the sweep
    // repeats every 151 calls.
    std::vector<std::string> draws;
    ASSERT_EQ(gd_BeginDraw(), 1);
    for (int i = 0; i < 160; ++i) {
        recorder.Clear();
        ASSERT_EQ(gd_DrawAliveIndicator(), 1);
        draws.push_back(barDraws(recorder).at(0));
        const std::string& d = draws.back();
        float left = std::stof(d.substr(d.find(" at ") + 4));
        float right = std::stof(d.substr(d.find(" to ") + 4));
        EXPECT_NEAR(right - left, 320.0f, 0.01f);
        EXPECT_NE(d.find(",472 to "), std::string::npos);
        EXPECT_EQ(d.substr(d.size() - 4), ",480");
    }
    ASSERT_EQ(gd_EndDraw(), 1);
    auto leftEdge = [](const std::string& line) { return std::stof(line.substr(line.find(" at ") + 4)); };
    // From its start the sweep moves right by 6.4 pixels a call and jumps
    // back to the start exactly once, on the 152nd call.
    EXPECT_FLOAT_EQ(leftEdge(draws[0]), -320.0f);
    for (size_t i = 1; i < draws.size(); ++i) {
        float step = leftEdge(draws[i]) - leftEdge(draws[i - 1]);
        if (i == 151)
            EXPECT_FLOAT_EQ(leftEdge(draws[i]), -320.0f) << "call " << i;
        else
            EXPECT_NEAR(step, 6.4f, 0.01f) << "call " << i;
    }
}

} // namespace
