// The menus' car and track pictures of the sample folder, read back through
// its main package as the menus read them: drawn from the sample models, so
// the sky frames a car or a whole track in the middle, never a plain field.
#include "mkdata/sample_folder.h"
#include "mkdata/sample_pictures.h"
#include "foundation/package_handler.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "shell/file_load.h"
#include "shell/main_package.h"
#include "shell/track_table_sample.h"
#include "support/sample_game.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

struct MenuPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> rgb; // 0xRRGGBB, rows top down
    uint32_t at(uint32_t x, uint32_t y) const { return rgb[size_t(y) * width + x]; }
};

class MenuPicturePackage : public ::testing::Test {
protected:
    TempDir dir;
    UGP007_PakFileHandler package;
    void SetUp() override
    {
        ASSERT_TRUE(copySampleGameFolder(dir.path()));
        ASSERT_EQ(package.Init((dir / SAMPLE_MAIN_PACKAGE).c_str(), 0, 1, 4096), 0u);
        main_PakHandler = &package;
    }
    void TearDown() override { main_PakHandler = nullptr; }

    // The member decoded by the game's reader; false when it is missing or
    // does not read.
    static bool read(const std::string& name, MenuPicture* out)
    {
        uint32_t size = 0;
        void* block = file_Load(name.c_str(), &size);
        if (!block)
            return false;
        Image* image = tga_Decode(nullptr, block, size);
        file_Free(block);
        if (!image)
            return false;
        out->width = image->width;
        out->height = image->height;
        for (uint32_t y = 0; y < image->height; ++y)
            for (uint32_t x = 0; x < image->width; ++x) {
                ImagePixel p{};
                image_ReadPixel(image->pixels + size_t(y) * image->pitch +
                                    size_t(x) * image_BytesPerPixel(image->format),
                                image->palette, image->format, p);
                out->rgb.push_back(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b);
            }
        image_Free(image);
        return true;
    }
};

// The sky's colour behind the models.
constexpr uint32_t kMenuPictureSky = 0x96B0CE;

TEST_F(MenuPicturePackage, EveryCarAndTrackHasAPictureDrawnFromItsModels)
{
    struct Kind {
        const char* prefix;
        uint32_t count, width, height;
    };
    const Kind kinds[] = {
        {"Data\\Menu\\CarInfo", SAMPLE_CAR_PICTURES, SAMPLE_CAR_PICTURE_WIDTH, SAMPLE_CAR_PICTURE_HEIGHT},
        {"Data\\Menu\\TrackInfo", TRACK_SAMPLE_COUNT, SAMPLE_TRACK_PICTURE_WIDTH, SAMPLE_TRACK_PICTURE_HEIGHT},
    };
    for (const Kind& kind : kinds)
        for (uint32_t i = 1; i <= kind.count; ++i) {
            const std::string name = kind.prefix + std::to_string(i) + ".tga";
            MenuPicture p;
            ASSERT_TRUE(read(name, &p)) << name;
            ASSERT_EQ(p.width, kind.width) << name;
            ASSERT_EQ(p.height, kind.height) << name;
            // The sky along the top, the model in the middle.
            EXPECT_EQ(p.at(0, 0), kMenuPictureSky) << name;
            EXPECT_EQ(p.at(p.width - 1, 0), kMenuPictureSky) << name;
            EXPECT_NE(p.at(p.width / 2, p.height / 2), kMenuPictureSky) << name;
            // Shaded and smoothed, not a few flat colours.
            const std::set<uint32_t> colours(p.rgb.begin(), p.rgb.end());
            EXPECT_GT(colours.size(), 200u) << name;
        }
}

TEST_F(MenuPicturePackage, TheCarStandsInTheMiddleOfItsPicture)
{
    // Its red body: more red than green in the middle, as the model's
    // texture is, where the sky and the road are bluer or grey.
    MenuPicture p;
    ASSERT_TRUE(read("Data\\Menu\\CarInfo1.tga", &p));
    uint32_t red = 0;
    for (uint32_t y = p.height / 3; y < 2 * p.height / 3; ++y)
        for (uint32_t x = p.width / 3; x < 2 * p.width / 3; ++x) {
            const uint32_t c = p.at(x, y);
            red += (c >> 16 & 0xFF) > 2 * (c >> 8 & 0xFF) ? 1 : 0;
        }
    EXPECT_GT(red, p.width * p.height / 9 / 3) << "a third of the middle ninth is the car's body";
}

} // namespace
