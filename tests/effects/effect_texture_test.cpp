// Effect textures come from TGA pictures in the data package and are fitted
// to the device before they are made.
#include "effects/particles.h"
#include "effects/skidmarks.h"
#include "foundation/package_handler.h"
#include "renderer/drender_fixture.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "shell/main_package.h"
#include "shell/package_build.h"
#include "support/game_folder.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// A TGA picture of the given size and format, every pixel the same.
std::vector<uint8_t> picture(uint32_t format, uint32_t width, uint32_t height)
{
    Image image{};
    image.format = format;
    image.width = width;
    image.height = height;
    // Rows are packed without padding: 64 pixels of 4 bytes give a pitch of 256.
    image.pitch = width * image_BytesPerPixel(format);
    // The cast makes the product a size_t before it is multiplied. The image only points at this
    // buffer and at the palette, so both must live until the encoding is done.
    std::vector<uint8_t> pixels(size_t(image.pitch) * height, 0x40);
    std::vector<uint8_t> palette(256 * 3, 0x80);
    image.pixels = pixels.data();
    // Only the palettised format needs colours. Every pixel is 0x40, that is index 64, which lies
    // inside the 256 entries.
    if (format == IMAGE_FORMAT_PAL8) {
        image.palette = palette.data();
        image.colourCount = 256;
    }
    std::vector<uint8_t> bytes;
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed encoding is
    // recorded and the bytes are returned anyway.
    EXPECT_TRUE(tga_EncodeBytes(&image, bytes));
    return bytes;
}

// Each round writes a package, starts the renderer and both effect engines on a device altered for
// the case, and ends with Stop. Package comes before any texture is set, because the pictures are
// read through main_PakHandler.
class EffectTextures : public DRenderTest {
protected:
    void TearDown() override
    {
        // Runs before the base class takes its part down. Tests that already called Stop in their
        // loop come through it a second time here.
        Stop();
        DRenderTest::TearDown();
    }

    // The package with the pictures, open as the game's main package.
    void Package(const std::vector<PackageMember>& members)
    {
        std::filesystem::create_directories("Data");
        ASSERT_TRUE(package_Write("Data/Fx.dta", members, 0));
        auto* package = new UGP007_PakFileHandler();
        // Init reports success as 0, unlike the engine calls in this fixture, which return 1. Once
        // installed as main_PakHandler, the package is owned by the fixture and deleted in Stop.
        ASSERT_EQ(package->Init("Data/Fx.dta", 0, 1, 4096), 0u);
        main_PakHandler = package;
    }

    void StartWith(const std::function<void(VideoEnumeration&)>& device)
    {
        VideoEnumeration e = video_DefaultEnumeration(0, 0);
        // An empty std::function tests false, and calling it would throw. Passing nullptr or a
        // default-constructed Device thus leaves the enumeration as it is.
        if (device)
            device(e);
        // The device must be altered before this line, since the enumeration is moved away here.
        Install(std::move(e));
        Start();
        ASSERT_TRUE(pfx_Init());
        ASSERT_EQ(skidmark_Init(), 1u);
    }

    void Stop()
    {
        // The engines go down before the renderer they draw with, and the package goes last.
        // Clearing the pointer makes a repeated Stop delete null, which does nothing.
        pfx_Exit();
        skidmark_Exit();
        drender_Exit();
        delete main_PakHandler;
        main_PakHandler = nullptr;
    }

    GameFolder folder;
};

TEST_F(EffectTextures, PicturesAreFittedToTheDevice)
{
    using Device = std::function<void(VideoEnumeration&)>;
    const Device same;
    // Limits the width alone, so a 64 x 64 picture becomes 16 x 64 and keeps its height.
    const Device narrowTextures = [](VideoEnumeration& e) { e.drivers[0].devices[0].hardware.maxTextureWidth = 16; };
    const Device squareOnly = [](VideoEnumeration& e) {
        e.drivers[0].devices[0].hardware.textureCaps |= VIDEO_TEXCAPS_SQUAREONLY;
    };
    const Device noWideSurfaces = [](VideoEnumeration& e) { e.drivers[0].hardware.caps2 &= ~VIDEO_CAPS2_WIDESURFACES; };
    const Device with8888 = [](VideoEnumeration& e) {
        // RGB565 has no alpha and stands first, so the expected ARGB8888 shows that the choice
        // does not simply take the first format listed.
        e.drivers[0].devices[0].textureFormats = {video_FormatRGB565(), video_FormatARGB8888()};
    };
    const Device with1555 = [](VideoEnumeration& e) {
        e.drivers[0].devices[0].textureFormats = {video_FormatRGB565(), video_FormatARGB1555()};
    };
    // Sizes only go down: 48 x 20 becomes 32 x 16, the next lower powers of two, and 64 x 32 on a
    // square-only device becomes 32 x 32, the shorter side.
    struct Case {
        const char* what;
        uint32_t format, width, height;
        float scale;
        // A reference, so the named Device objects above must live as long as the table.
        const Device& device;
        uint32_t wantWidth, wantHeight;
        VideoPixelFormat (*wantFormat)();
    } cases[] = {
        {"as it is", IMAGE_FORMAT_BGRA32, 64, 64, 1, same, 64, 64, video_FormatARGB4444},
        {"half size", IMAGE_FORMAT_BGRA32, 64, 64, 0.5f, same, 32, 32, video_FormatARGB4444},
        {"powers of two", IMAGE_FORMAT_BGRA32, 48, 20, 1, same, 32, 16, video_FormatARGB4444},
        {"widest texture 16", IMAGE_FORMAT_BGRA32, 64, 64, 1, narrowTextures, 16, 64, video_FormatARGB4444},
        {"square only", IMAGE_FORMAT_BGRA32, 64, 32, 1, squareOnly, 32, 32, video_FormatARGB4444},
        {"wide surfaces", IMAGE_FORMAT_BGRA32, 1024, 16, 1, same, 1024, 16, video_FormatARGB4444},
        {"no wider than the screen", IMAGE_FORMAT_BGRA32, 1024, 16, 1, noWideSurfaces, 512, 16, video_FormatARGB4444},
        {"32-bit next", IMAGE_FORMAT_BGR24, 16, 16, 1, with8888, 16, 16, video_FormatARGB8888},
        {"1:5:5:5 last", IMAGE_FORMAT_BGRA32, 16, 16, 1, with1555, 16, 16, video_FormatARGB1555},
        {"palettised", IMAGE_FORMAT_PAL8, 16, 16, 1, same, 16, 16, video_FormatARGB4444},
    };
    for (const Case& c : cases) {
        Package({{"data\\fx\\smoke.tga", picture(c.format, c.width, c.height)}});
        StartWith(c.device);
        uint32_t type = 0;
        ASSERT_EQ(pfx_ParticleAllocate(&type), 1u);
        ASSERT_EQ(pfx_ParticleSetTexture(type, "data\\fx\\smoke.tga", c.scale), 1u) << c.what;
        PFX_PARTICLE* p = nullptr;
        ASSERT_EQ(pfx_ParticleGetPointer(&p, type), 1u);
        const DRENDER_TEXTURE* t = drender_TextureGetRecord(p->texture);
        ASSERT_NE(t, nullptr) << c.what;
        EXPECT_EQ(t->width, c.wantWidth) << c.what;
        EXPECT_EQ(t->height, c.wantHeight) << c.what;
        VideoSurfaceDesc d;
        // The format is read from the surface that was made, not from the texture record.
        t->videoSurface->GetSurfaceDesc(&d);
        EXPECT_EQ(d.format, c.wantFormat()) << c.what;
        // The next case installs a different device, so everything is taken down and started
        // afresh.
        Stop();
    }
}

TEST_F(EffectTextures, ATextureIsSharedByNameBetweenTheEngines)
{
    Package({{"data\\fx\\skid.tga", picture(IMAGE_FORMAT_BGRA32, 32, 32)}});
    StartWith(nullptr);
    uint32_t particle = 0, skid = 0;
    ASSERT_EQ(pfx_ParticleAllocate(&particle), 1u);
    ASSERT_EQ(skidmark_TypeAllocate(&skid), 1u);
    // The skid type loads the picture first at full size. A quarter-scale texture of its own would
    // be 8 x 8, but the particle asks for the same name and gets the one already made.
    ASSERT_EQ(skidmark_TypeSetTexture(skid, "data\\fx\\skid.tga", 1), 1u);
    ASSERT_EQ(pfx_ParticleSetTexture(particle, "data\\fx\\skid.tga", 0.25f), 1u);
    PFX_PARTICLE* p = nullptr;
    SKIDMARK_TYPE* s = nullptr;
    ASSERT_EQ(pfx_ParticleGetPointer(&p, particle), 1u);
    ASSERT_EQ(skidmark_TypeGetPointer(&s, skid), 1u);
    // Two null textures would also compare equal, so one is checked first.
    EXPECT_NE(s->texture, nullptr);
    EXPECT_EQ(p->texture, s->texture) << "found by name, whatever the scale";
    EXPECT_EQ(drender_TextureCount(), 1u);
}

TEST_F(EffectTextures, FailuresCarryEachEnginesOwnPrefix)
{
    // Both engines offer allocate and set functions of the same signature, so one table of
    // failures runs against each; only the prefix in the log differs.
    struct Engine {
        const char* prefix;
        uint32_t (*allocate)(uint32_t*);
        uint32_t (*set)(uint32_t, const char*, float);
    } engines[] = {
        {"pfx_ParticleSetTexture: ", pfx_ParticleAllocate, pfx_ParticleSetTexture},
        {"skidmark_TypeSetTexture: ", skidmark_TypeAllocate, skidmark_TypeSetTexture},
    };
    // With no alpha format on offer, the 32-bit picture loads but finds no format to go into,
    // which the last failure case needs.
    const auto only565 = [](VideoEnumeration& e) { e.drivers[0].devices[0].textureFormats = {video_FormatRGB565()}; };
    for (const Engine& engine : engines) {
        Package({{"data\\fx\\smoke.tga", picture(IMAGE_FORMAT_BGRA32, 16, 16)}});
        StartWith(only565);
        uint32_t h = 0;
        ASSERT_EQ(engine.allocate(&h), 1u);
        // Built inside the loop because the rows use the handle this engine has just allocated.
        struct Case {
            uint32_t handle;
            const char* file;
            const char* message;
            bool namesTheFile;
        } cases[] = {
            {h, nullptr, "No FileName", false},
            {99, "data\\fx\\smoke.tga", "Invalid Handle", false},
            {h, "data\\fx\\none.tga", "Couldn't load texture", true},
            {h, "data\\fx\\smoke.tga", "Couldn't find a suitable texture pixelformat", false},
        };
        for (const Case& c : cases) {
            // Emptied for each case, so a message left by an earlier failure cannot satisfy the
            // check.
            log.clear();
            EXPECT_EQ(engine.set(c.handle, c.file, 1), 0u) << engine.prefix << c.message;
            const std::string message = std::string(engine.prefix) + c.message;
            EXPECT_TRUE(log.contains(message)) << message;
            if (c.namesTheFile) {
                EXPECT_TRUE(log.contains(c.file)) << message;
            }
        }
        // None of the four failures may leave a texture behind, not even the one that got as far
        // as reading the picture.
        EXPECT_EQ(drender_TextureCount(), 0u);
        Stop();
    }
}

} // namespace
