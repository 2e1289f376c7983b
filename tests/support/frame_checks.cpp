/*
 * Decodes saved frames into plain 0x00RRGGBB pixels and measures them: mean colours, flat regions,
 * dark specks and the share of sky. The checks that give an AssertionResult set limits on such a
 * measure and put the measured value into the failure text. Areas and masks that reach past the
 * frame's right or lower edge are cut off there.
 */
#include "support/frame_checks.h"

#include "renderer/image.h"
#include "renderer/tga.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

bool masked(const std::vector<FrameRect>& masks, uint32_t x, uint32_t y)
{
    for (const FrameRect& m : masks)
        if (m.holds(x, y))
            return true;
    return false;
}

std::string describe(const FrameColour& c)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%.0f, %.0f, %.0f)", c.r, c.g, c.b);
    return text;
}

} // namespace

std::filesystem::path savedFrameName(const std::filesystem::path& folder, uint32_t number)
{
    char name[32];
    // Four digits at least, more when needed: 7 gives "f0007.tga" and 12345 gives "f12345.tga".
    std::snprintf(name, sizeof name, "f%04u.tga", number);
    return folder / name;
}

bool readSavedFrame(const std::filesystem::path& file, SavedFrame* out)
{
    // Tests read hundreds of frames a run: the file in one read, and the
    // frame saver's own 24-bit pixels without a call per pixel.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    // The stream was opened at its end, so its position is the file's size.
    std::vector<char> bytes(size_t(in.tellg()));
    if (bytes.empty() || !in.seekg(0).read(bytes.data(), std::streamsize(bytes.size())))
        return false;
    Image* image = tga_Decode(nullptr, bytes.data(), bytes.size());
    if (!image)
        return false;
    // `out` is first touched here, after the decode has succeeded: a false answer leaves it as it
    // was.
    out->width = image->width;
    out->height = image->height;
    out->pixels.assign(size_t(image->width) * image->height, 0);
    const uint32_t bytesPerPixel = image_BytesPerPixel(image->format);
    for (uint32_t y = 0; y < image->height; ++y) {
        // Source rows are stepped by the image's pitch, the rows of `out` by the width alone, so
        // padding in the source is not carried over.
        const uint8_t* row = static_cast<const uint8_t*>(image->pixels) + size_t(y) * image->pitch;
        uint32_t* pixel = &out->pixels[size_t(y) * image->width];
        if (image->format == IMAGE_FORMAT_BGR24) {
            // Pure magenta is the colour key: read as black, as image_ReadPixel reads it.
            for (uint32_t x = 0; x < image->width; ++x, row += 3) {
                // The bytes lie blue first: 0x10, 0x20, 0x30 in memory become 0x302010.
                const uint32_t c = uint32_t(row[2]) << 16 | uint32_t(row[1]) << 8 | row[0];
                pixel[x] = c == 0xFF00FFu ? 0u : c;
            }
            continue;
        }
        for (uint32_t x = 0; x < image->width; ++x) {
            ImagePixel p{};
            image_ReadPixel(row + x * bytesPerPixel, image->palette, image->format, p);
            pixel[x] = uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
        }
    }
    image_Free(image);
    return true;
}

FrameColour meanColour(const SavedFrame& frame, const FrameRect& area, const std::vector<FrameRect>& masks)
{
    double sum[3] = {};
    size_t n = 0;
    for (uint32_t y = area.y; y < area.y + area.height && y < frame.height; ++y)
        for (uint32_t x = area.x; x < area.x + area.width && x < frame.width; ++x) {
            if (masked(masks, x, y))
                continue;
            const uint32_t p = frame.at(x, y);
            sum[0] += p >> 16 & 0xFF;
            sum[1] += p >> 8 & 0xFF;
            sum[2] += p & 0xFF;
            ++n;
        }
    // Nothing was counted, as when the masks cover the whole area or it lies outside the frame.
    // The answer is then black, which daylightSky refuses for its brightness of 0.
    if (!n)
        return {0, 0, 0};
    return {float(sum[0] / double(n)), float(sum[1] / double(n)), float(sum[2] / double(n))};
}

::testing::AssertionResult skiesAgree(const SavedFrame& a, const SavedFrame& b, const FrameRect& sky, float tolerance,
                                      const std::vector<FrameRect>& masks)
{
    const FrameColour ca = meanColour(a, sky, masks), cb = meanColour(b, sky, masks);
    // One channel too far apart is enough to fail; a difference of exactly the tolerance still
    // agrees.
    if (std::fabs(ca.r - cb.r) > tolerance || std::fabs(ca.g - cb.g) > tolerance || std::fabs(ca.b - cb.b) > tolerance)
        return ::testing::AssertionFailure() << "sky " << describe(ca) << " against " << describe(cb);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult daylightSky(const SavedFrame& frame, const FrameRect& sky,
                                       const std::vector<FrameRect>& masks)
{
    const FrameColour c = meanColour(frame, sky, masks);
    const float brightness = (c.r + c.g + c.b) / 3.0f;
    // A mean of (90, 130, 200) passes: its brightness is 140 and its blue is above 90 + 20. A grey
    // (150, 150, 160) is bright enough but fails, as 160 is below 150 + 20.
    if (brightness < 60.0f || brightness > 225.0f || c.b < c.r + 20.0f)
        return ::testing::AssertionFailure() << "sky " << describe(c) << " is no daylight";
    return ::testing::AssertionSuccess();
}

// Flood-fills each region of one colour from its first pixel in row order and keeps the largest.
// The stack is a vector, not recursion, because a region can be as large as the frame. Pixels that
// touch only at a corner are not joined.
float largestFlatShare(const SavedFrame& frame, const std::vector<FrameRect>& masks, uint32_t* colour)
{
    const size_t count = frame.pixels.size();
    if (!count)
        return 0;
    // The masked pixels count as seen: looked up once, not at every visit.
    std::vector<uint8_t> seen(count, 0);
    for (const FrameRect& m : masks)
        for (uint32_t y = m.y; y < m.y + m.height && y < frame.height; ++y)
            for (uint32_t x = m.x; x < m.x + m.width && x < frame.width; ++x)
                seen[size_t(y) * frame.width + x] = 1;
    std::vector<uint32_t> stack;
    size_t largest = 0;
    for (uint32_t start = 0; start < count; ++start) {
        if (seen[start])
            continue;
        const uint32_t c = frame.pixels[start];
        size_t size = 0;
        seen[start] = 1;
        stack.assign(1, start);
        while (!stack.empty()) {
            const uint32_t i = stack.back();
            stack.pop_back();
            ++size;
            const uint32_t x = i % frame.width, y = i / frame.width;
            // At the frame's edge a missing neighbour is replaced by the pixel itself, which is
            // already seen and so drops out below without a test of its own.
            const uint32_t next[4] = {x > 0 ? i - 1 : i, x + 1 < frame.width ? i + 1 : i,
                                      y > 0 ? i - frame.width : i, y + 1 < frame.height ? i + frame.width : i};
            for (uint32_t j : next)
                if (!seen[j] && frame.pixels[j] == c) {
                    // Marked when pushed, not when popped: otherwise two neighbours could both
                    // push the pixel and it would count twice in the size.
                    seen[j] = 1;
                    stack.push_back(j);
                }
        }
        // Of equal regions the first one found stays. When the masks cover every pixel no region
        // is found, and *colour keeps the caller's value.
        if (size > largest) {
            largest = size;
            if (colour)
                *colour = c;
        }
    }
    // Masked pixels stay in the divisor: 3072 flat pixels of a 640 x 480 frame give 0.01, whatever
    // the masks cover.
    return float(double(largest) / double(count));
}

::testing::AssertionResult noLargeFlatPolygon(const SavedFrame& frame, float share,
                                              const std::vector<FrameRect>& masks)
{
    uint32_t colour = 0;
    const float largest = largestFlatShare(frame, masks, &colour);
    if (largest > share) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%06X", colour);
        return ::testing::AssertionFailure() << "a flat region of colour " << text << " covers " << largest * 100.0f
                                             << "% of the frame";
    }
    return ::testing::AssertionSuccess();
}

uint32_t skySpecks(const SavedFrame& frame, const std::vector<FrameRect>& masks,
                   std::vector<std::pair<uint32_t, uint32_t>>* where)
{
    const auto sum = [](uint32_t c) { return int((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)); };
    // Sky here is a matter of hue alone, blue more than 20 above red. skyShare asks for a margin
    // of 10 and a bright sum, so the two do not pick the same pixels.
    const auto sky = [](uint32_t c) { return int(c & 0xFF) > int(c >> 16 & 0xFF) + 20; };
    uint32_t n = 0;
    // The outermost rows and columns are left out, as their pixels lack a neighbour. Written as y
    // + 1 < height because height - 1 would wrap round for an empty frame.
    for (uint32_t y = 1; y + 1 < frame.height; ++y)
        for (uint32_t x = 1; x + 1 < frame.width; ++x) {
            if (masked(masks, x, y))
                continue;
            // A black pixel among neighbours of (90, 130, 200) is a speck: their blue is 110 above
            // red and their sum of 420 is more than 60 above its 0. Two dark pixels side by side
            // are none, since each has a neighbour that is not sky.
            const int level = sum(frame.at(x, y));
            bool speck = true;
            for (const uint32_t c : {frame.at(x - 1, y), frame.at(x + 1, y), frame.at(x, y - 1), frame.at(x, y + 1)})
                speck = speck && sky(c) && sum(c) > level + 60;
            if (speck) {
                ++n;
                if (where)
                    where->push_back({x, y});
            }
        }
    return n;
}

float skyShare(const SavedFrame& frame, const FrameRect& area, const std::vector<FrameRect>& masks)
{
    size_t sky = 0, counted = 0;
    for (uint32_t y = area.y; y < area.y + area.height && y < frame.height; ++y)
        for (uint32_t x = area.x; x < area.x + area.width && x < frame.width; ++x) {
            if (masked(masks, x, y))
                continue;
            const uint32_t c = frame.at(x, y);
            const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
            // (120, 140, 180) counts, with a sum of 440 and blue 60 above red. (150, 150, 155) has
            // a sum of 455 but too little blue.
            sky += r + g + b > 420 && b > r + 10 ? 1u : 0u;
            ++counted;
        }
    return counted ? float(double(sky) / double(counted)) : 0.0f;
}
