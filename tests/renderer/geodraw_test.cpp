/*
 * Checks which calls the drawing layer makes on the video device, and in what order, by comparing
 * the text lines a recorder collects with the exact lists expected. The fixture supplies the
 * started device, the recorder and the captured log. The state tests open a frame with
 * gd_BeginDraw, clear the recorder so that only the calls under test count, and close the frame
 * again. Other tests make BeginScene or EndScene fail, or take the device away in mid-frame, and
 * check the return values, the messages and whether the frame still counts as open.
 */
#include "geodraw_fixture.h"

namespace {

TEST_F(GeoDrawTest, TheCacheSendsOnlyChanges)
{
    ASSERT_EQ(gd_BeginDraw(), 1);
    // The reset gives the cache known contents, and clearing the recorder after it drops the stage
    // operations that the reset itself sends.
    gd_ResetStateCache();
    recorder.Clear();
    gd_SetRenderState(VIDEO_RS_ZENABLE, VIDEO_TRUE);
    gd_SetRenderState(VIDEO_RS_ZENABLE, VIDEO_TRUE);
    gd_SetRenderState(VIDEO_RS_ZENABLE, VIDEO_FALSE);
    gd_SetStageState(0, VIDEO_TSS_MINFILTER, VIDEO_TFN_LINEAR);
    gd_SetStageState(0, VIDEO_TSS_MINFILTER, VIDEO_TFN_LINEAR);
    gd_SetStageState(1, VIDEO_TSS_MINFILTER, VIDEO_TFN_LINEAR); // another stage has its own entry
    gd_SetTexture(0, nullptr);                                  // no texture after a reset already
    // Seven calls leave four lines: the repeated depth and filter values and the null texture are
    // held back, while the change from 1 to 0 goes out.
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{rsLine(VIDEO_RS_ZENABLE, 1), rsLine(VIDEO_RS_ZENABLE, 0),
                                        tssLine(0, VIDEO_TSS_MINFILTER, 2), tssLine(1, VIDEO_TSS_MINFILTER, 2)}));
    ASSERT_EQ(gd_EndDraw(), 1);
}

TEST_F(GeoDrawTest, AResetMakesEveryStateGoOutOnceMore)
{
    ASSERT_EQ(gd_BeginDraw(), 1);
    // Puts values in the cache that differ from the reset values, so that the next reset has
    // something to forget.
    gd_ResetStateCache();
    gd_SetRenderState(VIDEO_RS_ALPHABLENDENABLE, VIDEO_TRUE);
    gd_SetRenderState(VIDEO_RS_FOGCOLOR, 0x123456);
    gd_SetStageState(0, VIDEO_TSS_MIPFILTER, VIDEO_TFP_LINEAR);
    recorder.Clear();
    gd_ResetStateCache();
    // The reset itself sends the six stage operations of every stage, nothing else.
    EXPECT_EQ(recorder.calls.size(), 6u * VIDEO_MAX_STAGES);
    // The space after the 1 keeps states 10 and up from matching.
    EXPECT_EQ(recorder.Matching("SetTextureStageState 7 1 ").front(), tssLine(7, VIDEO_TSS_COLOROP, VIDEO_TOP_DISABLE));
    recorder.Clear();
    // The first pass sends the blend and mip filter lines, and the second finds both in the cache.
    // Two passes therefore leave two lines, not four.
    for (int i = 0; i < 2; ++i) {
        gd_SetRenderState(VIDEO_RS_ALPHABLENDENABLE, VIDEO_TRUE);
        gd_SetRenderState(VIDEO_RS_FOGCOLOR, 0x00FF00FF); // the fog colour's reset value: not sent
        gd_SetStageState(0, VIDEO_TSS_MIPFILTER, VIDEO_TFP_LINEAR);
    }
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{rsLine(VIDEO_RS_ALPHABLENDENABLE, 1),
                                                        tssLine(0, VIDEO_TSS_MIPFILTER, VIDEO_TFP_LINEAR)}));
    ASSERT_EQ(gd_EndDraw(), 1);
}

TEST_F(GeoDrawTest, StageOperationsAlwaysGoOut)
{
    ASSERT_EQ(gd_BeginDraw(), 1);
    recorder.Clear();
    for (int i = 0; i < 2; ++i)
        gd_SetStageOps(1, VIDEO_TOP_MODULATE, VIDEO_TA_TEXTURE, VIDEO_TA_DIFFUSE, VIDEO_TOP_SELECTARG1,
                       VIDEO_TA_TEXTURE, VIDEO_TA_CURRENT);
    // States 1 to 6 follow the order of the arguments after the stage: modulate goes out as 4,
    // texture as 2 and diffuse as 0, then select-argument-1 as 2, texture as 2 and current as 1.
    std::vector<std::string> once = {tssLine(1, 1, 4), tssLine(1, 2, 2), tssLine(1, 3, 0),
                                     tssLine(1, 4, 2), tssLine(1, 5, 2), tssLine(1, 6, 1)};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(recorder.calls, twice);
    ASSERT_EQ(gd_EndDraw(), 1);
}

TEST_F(GeoDrawTest, FrameBracket)
{
    recorder.Clear();
    ASSERT_EQ(gd_BeginDraw(), 1);
    EXPECT_EQ(gd_IsDrawBegun(), 1u);
    ASSERT_EQ(gd_EndDraw(), 1);
    EXPECT_EQ(gd_IsDrawBegun(), 0u);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"BeginScene", "EndScene"}));

    // A failing BeginScene leaves the frame closed, and the frame's drawing fails.
    recorder.FailNext("BeginScene", VIDEO_ERR_GENERIC);
    log.clear();
    EXPECT_EQ(gd_BeginDraw(), 0);
    EXPECT_TRUE(log.contains("gd_BeginDraw: BeginScene failed"));
    EXPECT_EQ(gd_ClearBack(0, 0, 0, 0), 0);
    EXPECT_TRUE(log.contains("gd_ClearBack: gd_BeginDraw hasn't been called"));

    ASSERT_EQ(gd_BeginDraw(), 1);
    recorder.FailNext("EndScene", VIDEO_ERR_GENERIC);
    // A failed EndScene leaves the frame marked open, so the caller can try again, and the second
    // gd_EndDraw closes it.
    EXPECT_EQ(gd_EndDraw(), 0);
    EXPECT_TRUE(log.contains("gd_EndDraw: EndScene failed"));
    EXPECT_EQ(gd_IsDrawBegun(), 1u);
    ASSERT_EQ(gd_EndDraw(), 1);
}

TEST_F(GeoDrawTest, EndDrawAfterTheDeviceChangedEndsNothing)
{
    ASSERT_EQ(gd_BeginDraw(), 1);
    ASSERT_EQ(drender_ChangeDisplayMode(800, 600, 0x16), 1); // a new device
    recorder.Clear();
    // The new device never had a BeginScene, so an EndScene on it would be unpaired. The call
    // succeeds without sending one and leaves the open mark set.
    EXPECT_EQ(gd_EndDraw(), 1);
    EXPECT_TRUE(recorder.Matching("EndScene").empty());
    EXPECT_EQ(gd_IsDrawBegun(), 1u);
    // Start the frame again on the new device and close it, for the tear-down.
    ASSERT_EQ(gd_BeginDraw(), 1);
    ASSERT_EQ(gd_EndDraw(), 1);
}

TEST_F(GeoDrawTest, NoDeviceNoFrame)
{
    drender_ExitDisplayMode();
    log.clear();
    EXPECT_EQ(gd_BeginDraw(), 0);
    EXPECT_EQ(gd_EndDraw(), 0);
    // Exactly one line for each refused call.
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.contains("gd_BeginDraw: Couldn't get 3D DevicePointer"));
    EXPECT_TRUE(log.contains("gd_EndDraw: Couldn't get 3D DevicePointer"));
}

TEST_F(GeoDrawTest, Switches)
{
    // Read before anything in this test sets a filter.
    EXPECT_EQ(gd_Get2DTextureFilter(), 3u);
    EXPECT_EQ(gd_GetTextureFilter(), 5u);
    EXPECT_EQ(gd_GetEffectTextureFilter(), 3u);
    ASSERT_EQ(gd_SetWireframeMode(2), 1);
    // Mode 3 is refused and mode 2 stays in force. The test then puts mode 0 back.
    EXPECT_EQ(gd_SetWireframeMode(3), 0);
    EXPECT_EQ(gd_GetWireframeMode(), 2u);
    ASSERT_EQ(gd_SetWireframeMode(0), 1);
}

TEST_F(GeoDrawTest, FilterModes)
{
    struct Case {
        uint32_t mode, minFilter, magFilter, mipFilter;
    } cases[] = {
        {0, VIDEO_TFN_POINT, VIDEO_TFG_POINT, VIDEO_TFP_NONE},
        {1, VIDEO_TFN_POINT, VIDEO_TFG_POINT, VIDEO_TFP_POINT},
        {2, VIDEO_TFN_POINT, VIDEO_TFG_POINT, VIDEO_TFP_LINEAR},
        {3, VIDEO_TFN_LINEAR, VIDEO_TFG_LINEAR, VIDEO_TFP_NONE},
        {4, VIDEO_TFN_LINEAR, VIDEO_TFG_LINEAR, VIDEO_TFP_POINT},
        {5, VIDEO_TFN_LINEAR, VIDEO_TFG_LINEAR, VIDEO_TFP_LINEAR},
        {7, VIDEO_TFN_LINEAR, VIDEO_TFG_LINEAR, VIDEO_TFP_NONE}, // as mode 3
    };
    // Modes 0 to 2 sample by point and 3 to 5 linearly, and within each three the mip filter goes
    // none, point, linear. Mode 4 is thus linear with point mips. Mode 7 shows that this is no
    // plain remainder: 7 mod 3 is 1, which would give point mips, yet none is expected.
    for (const Case& c : cases) {
        GD_FILTERS f = gd_FilterValues(c.mode);
        EXPECT_EQ(f.minFilter, c.minFilter) << c.mode;
        EXPECT_EQ(f.magFilter, c.magFilter) << c.mode;
        EXPECT_EQ(f.mipFilter, c.mipFilter) << c.mode;
    }
}

TEST_F(GeoDrawTest, ClearBackDrawsOneScreenQuad)
{
    // To clear depth the test must be switched on, since depth is not written while it is off, and
    // the compare must be "always" so that the quad replaces whatever depth is there.
    struct Case {
        uint32_t clearDepth;
        std::vector<std::string> depthStates;
    } cases[] = {
        {0, {rsLine(VIDEO_RS_ZENABLE, 0)}},
        {1, {rsLine(VIDEO_RS_ZENABLE, 1), rsLine(VIDEO_RS_ZWRITEENABLE, 1), rsLine(VIDEO_RS_ZFUNC, VIDEO_CMP_ALWAYS)}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(gd_BeginDraw(), 1);
        recorder.Clear();
        ASSERT_EQ(gd_ClearBack(0x12, 0x34, 0x56, c.clearDepth), 1);
        // The whole list is expected in the second frame too, although the first frame set the
        // same values, so cached states must not carry over from one frame to the next.
        std::vector<std::string> expected = {
            rsLine(VIDEO_RS_CULLMODE, VIDEO_CULL_NONE),
            rsLine(VIDEO_RS_SHADEMODE, VIDEO_SHADE_FLAT),
            rsLine(VIDEO_RS_SUBPIXEL, 1),
            rsLine(VIDEO_RS_DITHERENABLE, 1),
            rsLine(VIDEO_RS_FOGENABLE, 0),
            rsLine(VIDEO_RS_ALPHABLENDENABLE, 0),
            rsLine(VIDEO_RS_ALPHATESTENABLE, 0),
            rsLine(VIDEO_RS_TEXTUREADDRESS, VIDEO_ADDRESS_CLAMP),
            rsLine(VIDEO_RS_TEXTUREADDRESSU, VIDEO_ADDRESS_CLAMP),
            rsLine(VIDEO_RS_TEXTUREADDRESSV, VIDEO_ADDRESS_CLAMP),
        };
        expected.insert(expected.end(), c.depthStates.begin(), c.depthStates.end());
        expected.push_back("DrawIndexedPrimitive 4 0x1C4 4 6 0x18 at 0,0 to 640,480");
        EXPECT_EQ(StateAndDrawCalls(), expected) << c.clearDepth;
        ASSERT_EQ(gd_EndDraw(), 1);
    }
}

TEST_F(GeoDrawTest, ClearBackWithoutADevice)
{
    ASSERT_EQ(gd_BeginDraw(), 1);
    // The frame is already open, so gd_ClearBack gets past its frame check and fails on the
    // missing device instead.
    drender_ExitDisplayMode();
    log.clear();
    EXPECT_EQ(gd_ClearBack(0, 0, 0, 0), 0);
    EXPECT_EQ(gd_EndDraw(), 0);
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.contains("gd_ClearBack: Couldn't get 3D DevicePointer"));
    // The frame stays open until a device ends it.
    ASSERT_EQ(drender_InitDisplayMode(640, 480, 0x16), 1);
    // Beginning is accepted even though the earlier frame was never ended.
    ASSERT_EQ(gd_BeginDraw(), 1);
    ASSERT_EQ(gd_EndDraw(), 1);
}

} // namespace
