/*
 * Checks that a movie opens from a path or from memory, decodes into a buffer the caller owns,
 * rewinds, and turns down bad input. The fixture writes a short clip before each of its tests and
 * closes the shared handle afterwards. The tests pull frames until the result is no longer 1,
 * where 0 means the end and -1 a refusal. Pictures are judged by sampling single pixels: the
 * clip's upper left quarter is red and the rest blue.
 */
#include "platform_media/movie.h"
#include "support/temp_dir.h"
#include "support/test_movie.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace platform;

namespace {

struct Rgb {
    int r, g, b;
};

// Rows are pitch bytes apart, not width * 4, so padded buffers work: with pitch 676, pixel (10,10)
// starts at byte 6800. The top byte of the pixel is ignored.
Rgb pixel32(const std::vector<uint8_t>& buffer, int32_t pitch, uint32_t x, uint32_t y)
{
    uint32_t v = 0;
    std::memcpy(&v, buffer.data() + size_t(y) * size_t(pitch) + x * 4, 4);
    return {int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
}

// The 5 and 6 bit channels are scaled to 0..255, so a full 31 or 63 becomes 255 and the same
// colour checks serve both formats.
Rgb pixel16(const std::vector<uint8_t>& buffer, int32_t pitch, uint32_t x, uint32_t y)
{
    uint16_t v = 0;
    std::memcpy(&v, buffer.data() + size_t(y) * size_t(pitch) + x * 2, 2);
    return {int((v >> 11) & 0x1F) * 255 / 31, int((v >> 5) & 0x3F) * 255 / 63, int(v & 0x1F) * 255 / 31};
}

// The margins allow for colour drift. In 565, a red of 25 scales to 205 and passes, while 24 gives
// 197 and fails.
bool isRed(Rgb c) { return c.r > 200 && c.g < 60 && c.b < 60; }
bool isBlue(Rgb c) { return c.b > 200 && c.r < 60 && c.g < 60; }

class MovieTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = (dir / "quarter.avi").string();
        ASSERT_TRUE(writeQuarterMovie(path, 1.0)) << "the ffmpeg program is needed";
    }
    // Runs even when SetUp fails or a test never sets the handle, so movie_Close has to accept
    // null. The members are still alive here, so the movie is closed before dir goes away.
    void TearDown() override { movie_Close(movie); }

    TempDir dir;
    std::string path;
    Movie* movie = nullptr;
};

TEST_F(MovieTest, ReportsSizeAndRateAndDecodesEveryFrameAtItsOwnSize)
{
    std::string error;
    movie = movie_Open(path.c_str(), &error);
    ASSERT_NE(movie, nullptr) << error;
    EXPECT_EQ(movie_Width(movie), 64u);
    EXPECT_EQ(movie_Height(movie), 48u);
    EXPECT_DOUBLE_EQ(movie_FrameRate(movie), 10.0);
    // No frame has been decoded yet; the first successful call moves the index to 0.
    EXPECT_EQ(movie_FrameIndex(movie), -1);

    const int32_t pitch = 64 * 2;
    std::vector<uint8_t> buffer(size_t(pitch) * 48);
    int frames = 0;
    int r;
    // r is kept after the loop so that the end (0) can be told from a decoding error (-1).
    while ((r = movie_NextFrame(movie, buffer.data(), pitch, 64, 48, MoviePixelFormat::RGB565, &error)) == 1) {
        EXPECT_EQ(movie_FrameIndex(movie), frames);
        ++frames;
        EXPECT_TRUE(isRed(pixel16(buffer, pitch, 4, 4)));
        EXPECT_TRUE(isBlue(pixel16(buffer, pitch, 60, 44)));
        EXPECT_TRUE(isBlue(pixel16(buffer, pitch, 60, 4)));
        EXPECT_TRUE(isBlue(pixel16(buffer, pitch, 4, 44)));
    }
    EXPECT_EQ(r, 0) << error;
    EXPECT_EQ(frames, 10);
    // The end stays the end.
    EXPECT_EQ(movie_NextFrame(movie, buffer.data(), pitch, 64, 48, MoviePixelFormat::RGB565, &error), 0);
}

TEST_F(MovieTest, StretchesIntoAWiderPitchWithoutTouchingThePadding)
{
    movie = movie_Open(path.c_str(), nullptr);
    ASSERT_NE(movie, nullptr);
    const uint32_t w = 160, h = 120;
    // 640 bytes of pixels plus 36 of padding give a pitch of 676.
    const int32_t pitch = int32_t(w * 4 + 36);
    std::vector<uint8_t> buffer(size_t(pitch) * h, 0xAB);
    ASSERT_EQ(movie_NextFrame(movie, buffer.data(), pitch, w, h, MoviePixelFormat::XRGB8888, nullptr), 1);
    EXPECT_TRUE(isRed(pixel32(buffer, pitch, 10, 10)));
    // The stretch is 2.5 times both ways, so the red quarter ends at x 80 and y 60. This point
    // lies outside an unstretched 64 x 48 picture and would miss if scaling were skipped.
    EXPECT_TRUE(isRed(pixel32(buffer, pitch, 70, 50)));
    EXPECT_TRUE(isBlue(pixel32(buffer, pitch, 90, 10)));
    EXPECT_TRUE(isBlue(pixel32(buffer, pitch, 10, 70)));
    EXPECT_TRUE(isBlue(pixel32(buffer, pitch, w - 1, h - 1)));
    for (uint32_t y = 0; y < h; ++y)
        for (int32_t x = int32_t(w * 4); x < pitch; ++x)
            ASSERT_EQ(buffer[size_t(y) * size_t(pitch) + size_t(x)], 0xAB) << "row " << y;
}

TEST_F(MovieTest, RewindPlaysFromTheFirstFrameAgain)
{
    movie = movie_Open(path.c_str(), nullptr);
    ASSERT_NE(movie, nullptr);
    std::vector<uint8_t> buffer(64 * 48 * 4);
    // Counts from the current position. An error ends the loop just as the end does, so only the
    // exact count proves a full run.
    auto playAll = [&] {
        int frames = 0;
        while (movie_NextFrame(movie, buffer.data(), 64 * 4, 64, 48, MoviePixelFormat::XRGB8888, nullptr) == 1)
            ++frames;
        return frames;
    };
    EXPECT_EQ(playAll(), 10);
    ASSERT_TRUE(movie_Rewind(movie, nullptr));
    EXPECT_EQ(movie_FrameIndex(movie), -1);
    EXPECT_EQ(playAll(), 10);
}

TEST_F(MovieTest, PlaysFromMemoryLikeFromTheFile)
{
    std::vector<unsigned char> bytes = dir.read("quarter.avi");
    movie = movie_OpenMemory(bytes.data(), bytes.size(), nullptr);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie_Width(movie), 64u);
    std::vector<uint8_t> buffer(64 * 48 * 4);
    int frames = 0;
    while (movie_NextFrame(movie, buffer.data(), 64 * 4, 64, 48, MoviePixelFormat::XRGB8888, nullptr) == 1)
        ++frames;
    EXPECT_EQ(frames, 10);
    // The buffer still holds the last decoded frame, as the call that reports the end must not
    // overwrite it.
    EXPECT_TRUE(isRed(pixel32(buffer, 64 * 4, 1, 1)));
}

TEST_F(MovieTest, RefusesABufferThatCannotHoldTheFrame)
{
    movie = movie_Open(path.c_str(), nullptr);
    ASSERT_NE(movie, nullptr);
    std::vector<uint8_t> buffer(64 * 48 * 4);
    std::string error;
    // A row of 64 pixels needs 256 bytes and this pitch gives 252.
    EXPECT_EQ(movie_NextFrame(movie, buffer.data(), 63 * 4, 64, 48, MoviePixelFormat::XRGB8888, &error), -1);
    EXPECT_EQ(error, "invalid frame buffer");
    EXPECT_EQ(movie_NextFrame(movie, nullptr, 64 * 4, 64, 48, MoviePixelFormat::XRGB8888, nullptr), -1);
    EXPECT_EQ(movie_NextFrame(movie, buffer.data(), 64 * 4, 0, 48, MoviePixelFormat::XRGB8888, nullptr), -1);
    EXPECT_EQ(movie_NextFrame(nullptr, buffer.data(), 64 * 4, 64, 48, MoviePixelFormat::XRGB8888, nullptr), -1);
    // Nothing was consumed by the refusals.
    EXPECT_EQ(movie_NextFrame(movie, buffer.data(), 64 * 4, 64, 48, MoviePixelFormat::XRGB8888, nullptr), 1);
    EXPECT_EQ(movie_FrameIndex(movie), 0);
}

TEST_F(MovieTest, BrokenFilesGiveErrorsNotCrashes)
{
    std::vector<unsigned char> good = dir.read("quarter.avi");
    std::vector<unsigned char> scrambled = good;
    // XOR with a nonzero value changes every byte it hits; the first 600 bytes stay intact.
    for (size_t i = 600; i < scrambled.size(); i += 7)
        scrambled[i] ^= 0x5A;
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        bool mayOpen; // a cut or damaged stream may still open and play a part
    } cases[] = {
        {"empty.avi", {}, false},
        {"text.avi", {'h', 'e', 'l', 'l', 'o', '\n'}, false},
        {"header_only.avi", std::vector<unsigned char>(good.begin(), good.begin() + 64), false},
        {"half.avi", std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2), true},
        {"scrambled.avi", scrambled, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write(c.name, c.bytes);
        std::string error;
        Movie* m = movie_Open((dir / c.name).string().c_str(), &error);
        if (!m) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        // Reached only when the open succeeded. For cases marked true, either outcome passes.
        EXPECT_TRUE(c.mayOpen);
        std::vector<uint8_t> buffer(64 * 48 * 2);
        int r, frames = 0;
        while ((r = movie_NextFrame(m, buffer.data(), 128, 64, 48, MoviePixelFormat::RGB565, &error)) == 1)
            ++frames;
        // Damage may end playback early, with 0 or -1, but must not yield more frames than the
        // whole clip has.
        EXPECT_LE(frames, 10);
        movie_Close(m);
    }
    std::string error;
    EXPECT_EQ(movie_Open((dir / "missing.avi").string().c_str(), &error), nullptr);
    EXPECT_EQ(error, "file not found");
    EXPECT_EQ(movie_Open(nullptr, nullptr), nullptr);
}

TEST(MovieSource, AListOfOtherFilesIsNeverFollowed)
{
    // A concatenation list names another file; the movie may not open it.
    TempDir dir;
    // The listed file is a real, playable movie, so a missing target can't be why no frame comes
    // out.
    ASSERT_TRUE(writeQuarterMovie((dir / "inner.avi").string(), 0.5));
    std::string list = "ffconcat version 1.0\nfile 'inner.avi'\n";
    dir.write("list.ffconcat", list);
    // Relative names would be found from the working folder.
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::string error;
    Movie* m = movie_Open("list.ffconcat", &error);
    // The working folder belongs to the whole process, so it is put back before any check that
    // could leave the test early.
    std::filesystem::current_path(previous);
    if (m) {
        std::vector<uint8_t> buffer(64 * 48 * 4);
        // Opening the list may succeed or fail; what matters is that no frame of the inner movie
        // is delivered.
        EXPECT_NE(movie_NextFrame(m, buffer.data(), 256, 64, 48, MoviePixelFormat::XRGB8888, nullptr), 1);
        movie_Close(m);
    }
}

} // namespace
