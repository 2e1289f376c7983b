// The chase view of the sample folder drawn end to end by scenepic: the sky
// gradient's top colour along the top row, the grey road under the camera,
// green grass either side of it and the red sample cars on the grid.
#include "foundation/memory.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

struct Rgb {
    int r, g, b;
};

class ScenePicture {
public:
    explicit ScenePicture(const std::vector<unsigned char>& file)
        : m_image(tga_Decode(nullptr, file.data(), file.size()))
    {
    }
    ~ScenePicture()
    {
        if (m_image)
            image_Free(m_image);
        mem_FreeAll();
    }
    const Image* image() const { return m_image; }
    Rgb at(uint32_t x, uint32_t y) const
    {
        ImagePixel p{};
        const uint32_t bytes = image_BytesPerPixel(m_image->format);
        image_ReadPixel(m_image->pixels + size_t(y) * m_image->pitch + size_t(x) * bytes, m_image->palette,
                        m_image->format, p);
        return {p.r, p.g, p.b};
    }

private:
    Image* m_image;
};

bool grey(Rgb c) { return std::abs(c.r - c.g) < 16 && std::abs(c.g - c.b) < 16 && c.r > 60 && c.r < 200; }
bool green(Rgb c) { return c.g > c.r + 30 && c.g > c.b + 30; }
bool red(Rgb c) { return c.r > 100 && c.r > 3 * c.g && c.r > 3 * c.b; }

TEST(ScenePic, TheChaseViewShowsSkyRoadGrassAndCars)
{
    TempDir dir;
    ASSERT_EQ(runProgram({VRAX_BIN_DIR "/mkdata", (dir / "game").string()}), 0);
    const std::string out = (dir / "chase.tga").string();
    ASSERT_EQ(runProgram({VRAX_BIN_DIR "/scenepic", (dir / "game").string(), out}), 0);
    std::ifstream in(out, std::ios::binary);
    const std::vector<unsigned char> file{std::istreambuf_iterator<char>(in), {}};
    ScenePicture picture(file);
    ASSERT_NE(picture.image(), nullptr);
    ASSERT_EQ(picture.image()->width, 640u);
    ASSERT_EQ(picture.image()->height, 480u);

    for (uint32_t x = 0; x < 640; ++x) {
        const Rgb c = picture.at(x, 0);
        ASSERT_NEAR(c.r, 0x30, 3) << x;
        ASSERT_NEAR(c.g, 0x60, 3) << x;
        ASSERT_NEAR(c.b, 0xC0, 3) << x;
    }
    EXPECT_TRUE(grey(picture.at(320, 470)));
    EXPECT_TRUE(green(picture.at(20, 200))) << "the infield";
    EXPECT_TRUE(green(picture.at(620, 200))) << "outside the straight";
    uint32_t cars = 0;
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x)
            cars += red(picture.at(x, y));
    EXPECT_GT(cars, 2000u);

    EXPECT_NE(runProgram({VRAX_BIN_DIR "/scenepic", (dir / "nothing").string(), out}), 0);
}

} // namespace
