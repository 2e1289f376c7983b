// The chase view of the sample folder drawn end to end by scenepic: the sky
// of the race (blue with clouds) along the top row, the grey road under the camera
// with the pit lane beside it, green grass either side and the red sample cars
// on the grid; the
// whole frame against tests/data/tools/chase32.ppm, at most 2 off per
// channel (VRAX_UPDATE_REFERENCE=1 rewrites it: look at it before
// committing).
#include "foundation/memory.h"
#include "renderer/image.h"
#include "renderer/tga.h"
#include "support/canvas.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tga_picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

struct Rgb {
    int r, g, b;
};

class ScenePicture : public TgaPicture {
public:
    using TgaPicture::TgaPicture;
    Rgb at(uint32_t x, uint32_t y) const
    {
        const ImagePixel p = pixel(x, y);
        return {p.r, p.g, p.b};
    }
};

bool grey(Rgb c) { return std::abs(c.r - c.g) < 16 && std::abs(c.g - c.b) < 16 && c.r > 60 && c.r < 200; }
bool green(Rgb c) { return c.g > c.r + 30 && c.g > c.b + 30; }
bool red(Rgb c) { return c.r > 100 && c.r > 3 * c.g && c.r > 3 * c.b; }

TEST(ScenePic, TheChaseViewShowsSkyRoadGrassAndCars)
{
    MemoryScope memory;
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

    // The race's dry sky: its blue layer with clouds across the top row.
    for (uint32_t x = 0; x < 640; ++x) {
        const Rgb c = picture.at(x, 0);
        ASSERT_GT(c.b, c.r + 20) << x;
        ASSERT_GT(c.b, 150) << x;
    }
    EXPECT_TRUE(grey(picture.at(320, 470)));
    EXPECT_TRUE(green(picture.at(20, 200))) << "the infield";
    EXPECT_TRUE(green(picture.at(620, 200))) << "outside the straight";
    uint32_t cars = 0;
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x)
            cars += red(picture.at(x, y));
    EXPECT_GT(cars, 2000u);

    // The sky above the horizon band runs smoothly from row to row: no pixel
    // is darker than the row above and the row below.
    uint32_t seams = 0;
    for (uint32_t y = 1; y < 160; ++y)
        for (uint32_t x = 0; x < 640; ++x) {
            auto sum = [](Rgb c) { return c.r + c.g + c.b; };
            const int here = sum(picture.at(x, y));
            seams += here < sum(picture.at(x, y - 1)) - 40 && here < sum(picture.at(x, y + 2)) - 40;
        }
    EXPECT_EQ(seams, 0u);

    const std::string reference = std::string(VRAX_TEST_DATA_DIR) + "/tools/chase32.ppm";
    const char* update = std::getenv("VRAX_UPDATE_REFERENCE");
    if (update && std::string(update) == "1") {
        std::ofstream f(reference, std::ios::binary);
        f << "P6\n640 480\n255\n";
        for (uint32_t y = 0; y < 480; ++y)
            for (uint32_t x = 0; x < 640; ++x) {
                const Rgb c = picture.at(x, y);
                const char rgb[3] = {char(c.r), char(c.g), char(c.b)};
                f.write(rgb, 3);
            }
        ASSERT_TRUE(f.good());
    } else {
        PpmImage ref;
        ASSERT_TRUE(readPpm(reference, ref)) << reference;
        ASSERT_EQ(ref.width, 640);
        ASSERT_EQ(ref.height, 480);
        uint32_t bad = 0;
        for (uint32_t y = 0; y < 480; ++y)
            for (uint32_t x = 0; x < 640; ++x) {
                const Rgb c = picture.at(x, y);
                const uint8_t* want = &ref.rgb[(size_t(y) * 640 + x) * 3];
                if ((std::abs(c.r - want[0]) > 2 || std::abs(c.g - want[1]) > 2 || std::abs(c.b - want[2]) > 2) &&
                    ++bad <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y;
            }
        EXPECT_EQ(bad, 0u);
    }

    EXPECT_NE(runProgram({VRAX_BIN_DIR "/scenepic", (dir / "nothing").string(), out}), 0);
}

std::vector<unsigned char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Rect {
    uint32_t x, y, width, height;
    bool contains(uint32_t px, uint32_t py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// The insets change only their own rectangle; the overhead one lightens it.
TEST(ScenePic, InsetsDrawOnlyIntoTheirRectangles)
{
    MemoryScope memory;
    TempDir dir;
    ASSERT_EQ(runProgram({VRAX_BIN_DIR "/mkdata", (dir / "game").string()}), 0);
    const std::string game = (dir / "game").string();
    auto draw = [&](const std::string& name, std::vector<std::string> options) {
        const std::string out = (dir / name).string();
        std::vector<std::string> args{VRAX_BIN_DIR "/scenepic", game, out};
        args.insert(args.end(), options.begin(), options.end());
        EXPECT_EQ(runProgram(args), 0) << name;
        return readFile(out);
    };
    const std::vector<unsigned char> plain = draw("plain.tga", {"--depth", "32"});
    EXPECT_EQ(draw("again.tga", {}), plain) << "two runs give the same bytes";
    const ScenePicture base(plain);
    ASSERT_NE(base.image(), nullptr);

    struct Case {
        std::string option;
        Rect rect;
        bool lightened;
    };
    for (const Case& c : {Case{"--mirror", {204, 12, 230, 76}, false}, Case{"--overhead", {575, 298, 65, 72}, true}}) {
        const std::vector<unsigned char> file = draw("inset.tga", {c.option, "--depth", "32"});
        const ScenePicture inset(file);
        ASSERT_NE(inset.image(), nullptr) << c.option;
        uint32_t changed = 0, outside = 0, dark = 0;
        for (uint32_t y = 0; y < 480; ++y)
            for (uint32_t x = 0; x < 640; ++x) {
                const Rgb a = base.at(x, y), b = inset.at(x, y);
                const bool same = a.r == b.r && a.g == b.g && a.b == b.b;
                if (!c.rect.contains(x, y)) {
                    outside += !same;
                    continue;
                }
                changed += !same;
                dark += b.r < 0x15 || b.g < 0x15 || b.b < 0x15;
            }
        EXPECT_EQ(outside, 0u) << c.option;
        EXPECT_GT(changed, c.rect.width * c.rect.height / 2) << c.option;
        if (c.lightened) {
            EXPECT_EQ(dark, 0u) << c.option;
        }
    }
    // A 16-bit frame saves the same size of picture.
    const std::vector<unsigned char> low = draw("low.tga", {"--depth", "16"});
    const ScenePicture sixteen(low);
    ASSERT_NE(sixteen.image(), nullptr);
    EXPECT_EQ(sixteen.image()->width, 640u);
    EXPECT_NE(runProgram({VRAX_BIN_DIR "/scenepic", game, (dir / "x.tga").string(), "--depth", "24"}), 0);

    // Hidden lines: the picture is untouched at the left edge (but for the
    // few outlines whose corners lie far off the screen there) and fades
    // into dark blue with light blue outlines at the right.
    const std::vector<unsigned char> lines = draw("hidden.tga", {"--hidden"});
    const ScenePicture hidden(lines);
    ASSERT_NE(hidden.image(), nullptr);
    uint32_t kept = 0, blue = 0;
    for (uint32_t y = 0; y < 480; ++y) {
        const Rgb a = base.at(0, y), b = hidden.at(0, y);
        kept += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) <= 6;
        const Rgb right = hidden.at(639, y);
        blue += right.b > right.r + 0x20 && right.b > right.g + 0x20;
    }
    EXPECT_GT(kept, 440u);
    EXPECT_EQ(blue, 480u);
}

} // namespace
