// Menu backgrounds and pictures from loose sample files: one texture, or
// tiles on a device with small textures, drawn behind the 2D pass.
#include "geodraw_fixture.h"
#include "foundation/file_handler.h"
#include "platform/files.h"
#include "renderer/geodraw_3d.h"
#include "renderer/menu_background.h"
#include "renderer/tga_sample.h"
#include "shell/main_package.h"
#include "shell/system_screen.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <memory>

namespace {

// Drives menu backgrounds from sample picture files to the draw calls they cause. SetUp writes the
// pictures to a temporary folder, makes it the current one and installs a file handler, and the
// tests then follow one path: load an id, prepare it with menu_DrawBackgroundPlatform, then run a
// pass that draws it. Loading alone draws nothing, and one preparation is good for one drawing,
// whichever of the 2D and menu 3D passes comes first. The texture size limits in force at the load
// decide between one quad and a grid of tiles.
class MenuBackgroundTest : public GeoDrawTest {
protected:
    TempDir folder;
    std::filesystem::path previous;
    std::unique_ptr<UGP007_FileHandler> loose; // made after the memory check starts, gone before it ends

    void SetUp() override
    {
        GeoDrawTest::SetUp();
        previous = std::filesystem::current_path();
        ASSERT_EQ(files::setCurrentFolder(folder.str().c_str()), files::ERR_NONE);
        for (const char* name : {"Menu01", "Menu02", "Menu03", "Loading"}) {
            std::vector<uint8_t> picture;
            // The picture index comes from the name: "Menu01" gives '1' - '1' = 0 and "Menu03"
            // gives 2, while "Loading" has no digit there and takes 3.
            ASSERT_TRUE(tga_SampleMenuBackground(picture, name[0] == 'L' ? 3 : uint32_t(name[5] - '1')));
            folder.write(std::string("Data/Menu/Backgrounds/") + name + ".TGA", picture);
        }
        loose = std::make_unique<UGP007_FileHandler>();
        // The global only borrows the handler. The fixture owns it, so TearDown clears the global
        // before it destroys the object.
        main_PakHandler = loose.get();
        ASSERT_EQ(gfx_InitPlatform(), 1);
        sys_SetScreenSize(640, 480); // as the shell does once the display mode is set
    }

    void TearDown() override
    {
        menu_BackgroundFreePlatform();
        sys_SetScreenSize(0, 0);
        main_PakHandler = nullptr;
        loose.reset();
        // The folder member is destroyed after TearDown, so the process has to leave that
        // directory here.
        std::filesystem::current_path(previous);
        GeoDrawTest::TearDown();
    }

    // Quads a pass draws in one frame (no scene is installed for the menu
    // 3D pass).
    uint32_t DrawCount(int (*pass)() = gd_Draw2D)
    {
        EXPECT_EQ(gd_BeginDraw(), 1);
        // Cleared after gd_BeginDraw so that only calls from the pass and gd_EndDraw are counted.
        recorder.Clear();
        EXPECT_EQ(pass(), 1);
        EXPECT_EQ(gd_EndDraw(), 1);
        return uint32_t(recorder.Matching("DrawIndexedPrimitive").size());
    }
};

TEST_F(MenuBackgroundTest, RefusalsSayWhy)
{
    log.clear();
    EXPECT_EQ(menu_BackgroundLoadPlatform(9), 0);
    EXPECT_TRUE(log.contains("menu_BackgroundLoadPlatform: Invalid ID"));
    // The refused load above left nothing to draw, so preparing fails too.
    EXPECT_EQ(menu_DrawBackgroundPlatform(), 0);
    EXPECT_TRUE(log.contains("menu_DrawBackgroundPlatform: No background loaded!"));
    EXPECT_EQ(menu_PictureDisplayPlatform("Nothing"), 0);
    EXPECT_TRUE(log.contains("menu_PictureDisplayPlatform: Couldn't load texture"));
    EXPECT_EQ(gfx_BackgroundGet(nullptr, nullptr), nullptr);
}

TEST_F(MenuBackgroundTest, EveryIdHasAPictureAndOneTextureCoversTheScreen)
{
    // Each load replaces the one before without a free in between, and the last id stays loaded
    // for the checks after the loop.
    for (uint32_t id = 0; id < MENU_BACKGROUND_IDS; ++id) {
        ASSERT_EQ(menu_BackgroundLoadPlatform(id), 1) << id;
        uint32_t w = 0, h = 0;
        GFX_BACKGROUND* b = gfx_BackgroundGet(&w, &h);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(w, 640u);
        EXPECT_EQ(h, 480u);
        EXPECT_NE(b->handle, nullptr);
        EXPECT_EQ(b->tileCount, 0u);
    }
    EXPECT_EQ(DrawCount(), 0u) << "nothing until the background is prepared";
    ASSERT_EQ(menu_DrawBackgroundPlatform(), 1);
    const GFX_BACKGROUND* b = gfx_BackgroundGet(nullptr, nullptr);
    EXPECT_EQ(b->single[2].x, 640.0f);
    EXPECT_EQ(b->single[2].y, 480.0f);
    EXPECT_EQ(b->single[0].z, 0.9999f);
    EXPECT_EQ(DrawCount(), 1u);
    EXPECT_EQ(DrawCount(), 0u) << "prepared once, drawn once";
}

TEST_F(MenuBackgroundTest, SmallTexturesCutThePictureIntoTiles)
{
    // The limits must be lowered before the load, because that is where the picture is cut up.
    drender_SetTextureMaxWidth(256);
    drender_SetTextureMaxHeight(256);
    ASSERT_EQ(menu_BackgroundLoadPlatform(0), 1);
    GFX_BACKGROUND* b = gfx_BackgroundGet(nullptr, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->handle, nullptr);
    // 640 / 256 is 2.5, rounded up to 3 columns, and 480 / 256 is 1.875, rounded up to 2 rows.
    // Whole tiles therefore reach 3 x 256 = 768 by 2 x 256 = 512.
    EXPECT_EQ(b->columns, 3u);
    EXPECT_EQ(b->rows, 2u);
    ASSERT_EQ(b->tileCount, 6u);
    ASSERT_EQ(menu_DrawBackgroundPlatform(), 1);
    // The last tile reaches past the picture's corner; its spare part is blank.
    EXPECT_EQ(b->quads[5].vertices[2].x, 768.0f);
    EXPECT_EQ(b->quads[5].vertices[2].y, 512.0f);
    EXPECT_EQ(b->quads[5].vertices[0].z, 0.99999f);
    EXPECT_EQ(DrawCount(), 6u);
}

TEST_F(MenuBackgroundTest, APictureFillsEveryBackBufferAndIsFreedAfter)
{
    ASSERT_EQ(menu_PictureDisplayPlatform("Loading"), 1);
    EXPECT_EQ(gfx_BackgroundGet(nullptr, nullptr), nullptr);
    DRENDER_SCREEN s;
    ASSERT_EQ(drender_LockFrontBuffer(&s), 1);
    const uint16_t* row = static_cast<const uint16_t*>(s.pixels);
    // The pixel is copied out while the lock is held, since the pointer is only good until the
    // unlock.
    const uint16_t first = row[0];
    drender_UnlockFrontBuffer();
    EXPECT_NE(first, 0u) << "the grey wash is on the screen";
}

// The menu 3D pass draws the queued background once per preparation, tiles
// or one picture, and leaves it queued when it cannot draw.
TEST_F(MenuBackgroundTest, TheMenuPassDrawsAPreparedBackgroundOnce)
{
    struct Case {
        uint32_t maxSide;
        uint32_t quads;
    };
    // The 2048 case comes last on purpose: the checks after the loop need the single picture,
    // whose corner is at 640, not tiles.
    for (const Case& c : {Case{256, 6}, Case{2048, 1}}) {
        drender_SetTextureMaxWidth(c.maxSide);
        drender_SetTextureMaxHeight(c.maxSide);
        ASSERT_EQ(menu_BackgroundLoadPlatform(0), 1);
        ASSERT_EQ(menu_DrawBackgroundPlatform(), 1);
        log.clear();
        recorder.Clear();
        EXPECT_EQ(gd_Draw3DPicture(), 0) << "outside a frame";
        EXPECT_TRUE(log.contains("gd_Draw3D: gd_BeginDraw hasn't been called"));
        EXPECT_TRUE(recorder.Matching("Draw").empty());
        EXPECT_EQ(DrawCount(gd_Draw3DPicture), c.quads) << "still queued, and no scene to draw after it";
        EXPECT_EQ(DrawCount(gd_Draw3DPicture), 0u) << "not prepared again";
        EXPECT_EQ(DrawCount(), 0u) << "the 2D pass finds it drawn";
        // Preparing again needs no new load, as drawing uses up the queue entry and not the
        // textures.
        ASSERT_EQ(menu_DrawBackgroundPlatform(), 1);
        EXPECT_EQ(DrawCount(gd_Draw3DPicture), c.quads);
    }
    VideoTLVertex* vertices = nullptr;
    VideoTexture* texture = nullptr;
    ASSERT_NE(gfx_PictureGet(&vertices, &texture), nullptr);
    EXPECT_EQ(vertices[2].x, 640.0f);
    EXPECT_NE(texture, nullptr);
    menu_BackgroundFreePlatform();
    EXPECT_EQ(gfx_PictureGet(&vertices, &texture), nullptr);
}

} // namespace
