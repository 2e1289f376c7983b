/*
 * Checks page flips, buffer locks, clears, memory queries and the retrace wait of the device layer
 * against a software video system. After start-up into a 640 x 480 mode, the tests provoke a
 * failure and compare the return value, 1 or 0, with the calls the recorder saw and the text in
 * the log. Failures come in two forms: LoseSurfaces with SetRestoreResult, whose result holds
 * until it is set again, and FailNext, which queues one result for the next call of that name.
 */
#include "drender_fixture.h"

namespace {

TEST_F(DRenderTest, UnlockingABufferThatIsNotLockedIsFine)
{
    Start();
    // Start-up output must not count in the check for an empty log below.
    log.clear();
    EXPECT_EQ(drender_UnlockFrontBuffer(), 1);
    EXPECT_EQ(drender_UnlockBackBuffer(), 1);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DRenderTest, VerticalSyncDecidesHowFlipsWait)
{
    struct Case {
        bool canSkipRetrace;
        // With the capability, turning the setting off returns 1 and the flip skips the retrace.
        // Without it, {1, 0} gives {1, 0}: the second call is refused and flips keep waiting.
        std::vector<uint32_t> settings; // drender_SetVSync calls in order
        std::vector<int> results;
        const char* flip;
    } cases[] = {
        {true, {}, {}, "Flip wait novsync"},
        {true, {1}, {1}, "Flip wait"},
        {true, {1, 0}, {1, 1}, "Flip wait novsync"},
        {false, {1, 0}, {1, 0}, "Flip wait"}, // the flag stays on
    };
    for (const Case& c : cases) {
        VideoEnumeration e = video_DefaultEnumeration(0, 0);
        if (!c.canSkipRetrace)
            e.drivers[0].hardware.caps2 &= ~VIDEO_CAPS2_FLIPNOVSYNC;
        Install(std::move(e));
        // The refused call must also leave no trace: the first case makes no further setting, and
        // its flip still goes out with novsync.
        EXPECT_EQ(drender_SetVSync(1), 0); // no driver chosen yet
        Start();
        std::vector<int> results;
        for (uint32_t on : c.settings)
            results.push_back(drender_SetVSync(on));
        EXPECT_EQ(results, c.results);
        // Drops the start-up calls, so that exactly the two flips remain to compare. FlipWithVSync
        // waits in each case, whatever the setting.
        recorder.Clear();
        ASSERT_EQ(drender_Flip(), 1);
        ASSERT_EQ(drender_FlipWithVSync(), 1);
        EXPECT_EQ(recorder.calls, (std::vector<std::string>{c.flip, "Flip wait"}));
    }
}

TEST_F(DRenderTest, AFlipAfterTheSurfacesWereLostRestoresAndPresents)
{
    Start();
    uint32_t shown = presenter.presents;
    system->LoseSurfaces();
    recorder.Clear();
    ASSERT_EQ(drender_Flip(), 1);
    // The first flip reports the loss, the primary surface is restored, and the flip is issued a
    // second time.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"Flip wait novsync", "Restore primary", "Flip wait novsync"}));
    // One present, not two: the flip that found the surface lost showed nothing.
    EXPECT_EQ(presenter.presents, shown + 1);

    // When the restore fails the frame is dropped and the next flip tries again.
    system->LoseSurfaces();
    system->SetRestoreResult(VIDEO_ERR_GENERIC);
    log.clear();
    EXPECT_EQ(drender_FlipWithVSync(), 0);
    EXPECT_TRUE(log.contains("drender_FlipWithVSync: Surface Lost, Restore failed"));
    EXPECT_EQ(drender_Flip(), 0);
    EXPECT_TRUE(log.contains("drender_Flip: Surface Lost, Restore failed"));
    EXPECT_EQ(presenter.presents, shown + 1);
    // The surfaces are still lost from the step above, so this flip has to restore them itself
    // before it can present.
    system->SetRestoreResult(VIDEO_OK);
    EXPECT_EQ(drender_Flip(), 1);
    EXPECT_EQ(presenter.presents, shown + 2);
}

TEST_F(DRenderTest, FlipFailuresAreReported)
{
    Start();
    struct Case {
        // Results for successive Flip calls. In a two-entry row the first makes the layer restore
        // and try again, and the second makes that retry fail, which has its own message. A
        // one-entry row fails without any restore.
        std::vector<VideoResult> results;
        int (*flip)();
        const char* message;
        const char* text;
    } cases[] = {
        {{VIDEO_ERR_SURFACELOST, VIDEO_ERR_GENERIC},
         drender_Flip,
         "drender_Flip: Surface Lost, Restore succeeded, flip failed",
         "DDERR_GENERIC"},
        {{VIDEO_ERR_SURFACELOST, VIDEO_ERR_GENERIC},
         drender_FlipWithVSync,
         "drender_FlipWithVSync: Surface Lost, Restore succeeded, flip failed",
         "DDERR_GENERIC"},
        {{VIDEO_ERR_NOTFLIPPABLE}, drender_Flip, "drender_Flip: ", "DDERR_NOTFLIPPABLE"},
        {{video_MakeResult(540)}, drender_FlipWithVSync, "drender_FlipWithVSync: ", "DDERR_WASSTILLDRAWING"},
    };
    for (const Case& c : cases) {
        log.clear();
        // Queue the results in order before the call, since one drender flip may use up two of
        // them.
        for (VideoResult r : c.results)
            recorder.FailNext("Flip", r);
        EXPECT_EQ(c.flip(), 0) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << c.message;
        EXPECT_TRUE(log.contains(c.text)) << c.message;
    }
}

TEST_F(DRenderTest, LocksAndUnlocksRestoreLostSurfaces)
{
    Start();
    DRENDER_SCREEN s{};
    system->LoseSurfaces();
    recorder.Clear();
    ASSERT_EQ(drender_LockBackBuffer(&s), 1);
    // The lock follows the same pattern as the flip: fail, restore, repeat with the same flags.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"Lock back 0x1", "Restore back", "Lock back 0x1"}));
    EXPECT_EQ(s.width, 640u);
    // Lost while locked: the unlock restores and counts as done.
    system->LoseSurfaces();
    EXPECT_EQ(drender_UnlockBackBuffer(), 1);
    EXPECT_EQ(recorder.calls.back(), "Restore back");

    struct Case {
        int (*op)();
        bool lose;
        VideoResult restore;
        const char* message;
    } unlocks[] = {
        {drender_UnlockFrontBuffer, true, VIDEO_ERR_GENERIC, "drender_UnlockFrontBuffer: Unlock Frontbuffer failed"},
        {drender_UnlockBackBuffer, true, VIDEO_ERR_GENERIC, "drender_UnlockBackBuffer: Unlock Backbuffer failed"},
    };
    // Neither buffer is locked at this point. An unlock on a lost surface still goes to the
    // restore, and its failure makes the unlock return 0.
    for (const Case& c : unlocks) {
        system->LoseSurfaces();
        system->SetRestoreResult(c.restore);
        log.clear();
        EXPECT_EQ(c.op(), 0);
        EXPECT_TRUE(log.contains(c.message)) << c.message;
        // The restore result persists, so it is put back before the next round loses the surfaces
        // again.
        system->SetRestoreResult(VIDEO_OK);
    }

    system->LoseSurfaces();
    system->SetRestoreResult(VIDEO_ERR_GENERIC);
    log.clear();
    EXPECT_EQ(drender_LockFrontBuffer(&s), 0);
    EXPECT_TRUE(log.contains("drender_LockFrontBuffer: Restore failed"));
    EXPECT_EQ(drender_LockBackBuffer(&s), 0);
    EXPECT_TRUE(log.contains("drender_LockBackBuffer: Restore failed"));
    system->SetRestoreResult(VIDEO_OK);

    // A busy surface is not a lost one, so the lock gives up without trying a restore.
    recorder.FailNext("Lock", VIDEO_ERR_SURFACEBUSY);
    EXPECT_EQ(drender_LockFrontBuffer(&s), 0);
    EXPECT_TRUE(log.contains("drender_LockFrontBuffer: Lock Frontbuffer failed"));
    // Two queued results: the loss leads to a restore that succeeds, then the repeated lock is
    // busy. The message is the one for a failed lock, not for a failed restore.
    recorder.FailNext("Lock", VIDEO_ERR_SURFACELOST);
    recorder.FailNext("Lock", VIDEO_ERR_SURFACEBUSY);
    EXPECT_EQ(drender_LockBackBuffer(&s), 0);
    EXPECT_TRUE(log.contains("drender_LockBackBuffer: Lock Backbuffer failed"));
    recorder.FailNext("Unlock", VIDEO_ERR_GENERIC);
    EXPECT_EQ(drender_UnlockFrontBuffer(), 0);
    EXPECT_TRUE(log.contains("drender_UnlockFrontBuffer: "));
}

TEST_F(DRenderTest, ClearsFillTheRectangleWithARawPixel)
{
    Start(640, 480, 0x1A);
    // Left, top, right, bottom, with right and bottom outside the area: (29, 39) is the last pixel
    // filled and (30, 39) keeps the earlier colour.
    VideoRect r{10, 20, 30, 40};
    // The whole buffer is cleared first, so that pixels just outside the rectangle have a known
    // value.
    ASSERT_EQ(drender_ClearBackBuffer(nullptr, 0x00000080), 1);
    ASSERT_EQ(drender_ClearBackBuffer(&r, 0x00FF0000), 1);
    DRENDER_SCREEN s{};
    ASSERT_EQ(drender_LockBackBuffer(&s), 1);
    EXPECT_EQ(ReadPixel(s, 10, 20), 0x00FF0000u);
    EXPECT_EQ(ReadPixel(s, 29, 39), 0x00FF0000u);
    EXPECT_EQ(ReadPixel(s, 30, 39), 0x00000080u);
    EXPECT_EQ(ReadPixel(s, 9, 20), 0x00000080u);
    drender_UnlockBackBuffer();
    ASSERT_EQ(drender_ClearFrontBuffer(nullptr, 0x00010203), 1);
    ASSERT_EQ(drender_LockFrontBuffer(&s), 1);
    // The far corner shows that a null rectangle covers the whole surface.
    EXPECT_EQ(ReadPixel(s, 639, 479), 0x00010203u);
    drender_UnlockFrontBuffer();

    // No restore step: a lost surface makes the clear fail.
    VideoRect outside{600, 0, 700, 10};
    log.clear();
    EXPECT_EQ(drender_ClearBackBuffer(&outside, 0), 0);
    EXPECT_TRUE(log.contains("drender_ClearBackBuffer: Blitt failed"));
    EXPECT_TRUE(log.contains("DDERR_INVALIDRECT"));
    system->LoseSurfaces();
    EXPECT_EQ(drender_ClearFrontBuffer(nullptr, 0), 0);
    EXPECT_TRUE(log.contains("drender_ClearFrontBuffer: Blitt failed"));
    EXPECT_TRUE(log.contains("DDERR_SURFACELOST"));
}

TEST_F(DRenderTest, VideoMemoryFiguresFollowTheBudget)
{
    Start(640, 480, 0x16);
    uint32_t localVideo = 0, textures = 0, localTextures = 0;
    ASSERT_EQ(drender_AvailableLocalVideoMemory(&localVideo), 1);
    ASSERT_EQ(drender_AvailableTextureMemory(&textures), 1);
    ASSERT_EQ(drender_AvailableLocalTextureMemory(&localTextures), 1);
    EXPECT_EQ(localVideo, localTextures);
    // Texture memory counts the non-local pool as well. Nothing has been taken from that pool yet,
    // so the difference is the full default.
    EXPECT_EQ(textures, localTextures + VIDEO_DEFAULT_NONLOCAL_MEMORY);

    struct Case {
        int (*query)(uint32_t*);
        const char* message;
    } cases[] = {
        {drender_AvailableLocalVideoMemory, "drender_AvailableLocalVideoMemory: failed."},
        {drender_AvailableTextureMemory, "drender_AvailableTextureMemory: failed."},
        {drender_AvailableLocalTextureMemory, "drender_AvailableLocalTextureMemory: failed."},
    };
    for (const Case& c : cases) {
        // All three queries end in the same video call, so one failure name serves every row.
        recorder.FailNext("GetAvailableVidMem", VIDEO_ERR_INVALIDOBJECT);
        // Starts at a value other than 0 to prove that a failed query writes 0 to the caller's
        // variable.
        uint32_t value = 7;
        EXPECT_EQ(c.query(&value), 0);
        EXPECT_EQ(value, 0u);
        EXPECT_TRUE(log.contains(c.message));
    }
}

TEST_F(DRenderTest, RetraceWaitAndGoingBackToTheDesktopSurface)
{
    Start();
    EXPECT_EQ(drender_WaitForVerticalBlank(), 1);
    EXPECT_EQ(drender_FlipToGDI(), 1);
    // Each queued failure waits for its own call name, so both can be set up before either call is
    // made.
    recorder.FailNext("WaitForVerticalBlank", VIDEO_ERR_GENERIC);
    recorder.FailNext("FlipToGDISurface", VIDEO_ERR_NOTFOUND);
    EXPECT_EQ(drender_WaitForVerticalBlank(), 0);
    EXPECT_EQ(drender_FlipToGDI(), 0);
    EXPECT_TRUE(log.contains("drender_WaitForVerticalBlank: failed"));
    EXPECT_TRUE(log.contains("drender_FlipToGDI: failed"));
}

TEST_F(DRenderTest, SurfaceOperationsWithoutADisplayModeFailCleanly)
{
    // The fixture has installed the video system, but the layer has not been started, so there are
    // no surfaces to work on. The calls must return 0, not crash.
    DRENDER_SCREEN s{};
    EXPECT_EQ(drender_LockFrontBuffer(&s), 0);
    EXPECT_EQ(drender_ClearBackBuffer(nullptr, 0), 0);
    EXPECT_EQ(drender_Flip(), 0);
    uint32_t v = 0;
    EXPECT_EQ(drender_AvailableTextureMemory(&v), 0);
    EXPECT_TRUE(log.contains("DDERR_INVALIDOBJECT"));
}

} // namespace
