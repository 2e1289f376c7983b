// A debug font made from arbitrary picture bytes: decoding, glyph measuring,
// the font texture on the software device, and a print with it.
#include "foundation/error_reporter.h"
#include "renderer/drender.h"
#include "renderer/image.h"
#include "renderer/tga.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

uint32_t quiet(const char*) { return 1; }

bool start()
{
    log_SetOutput(quiet);
    if (!drender_Init(nullptr, 0) || !drender_InitDisplayMode(640, 480, 0x16))
        return false;
    std::atexit([] { drender_Exit(); });
    return true;
}

} // namespace

// The sample font's picture is 17 KB; mutations of it each cost a 128 x 128
// conversion. Inputs of at most 1 KB (runs of pixels make pictures of any
// size) ran over a hundred times as many a CPU-second and found four times the new
// ones in the same ten seconds. The seeds still run whole.
extern "C" size_t vrax_FuzzMaxLen() { return 1024; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = start();
    if (!started)
        return 0;
    // Pictures far beyond any font (ours is 128 x 128) only cost time, in the
    // decoding (a few bytes of runs make a large picture) as in the font:
    // the header's size rules them out first. The decoder's own target
    // fuzzes pictures of every size.
    constexpr uint64_t kFontPixelsAtMost = 256 * 256;
    if (size >= 16 && uint64_t(data[12] | data[13] << 8) * uint64_t(data[14] | data[15] << 8) > kFontPixelsAtMost)
        return 0;
    Image* image = tga_Decode(nullptr, data, size);
    if (!image)
        return 0;
    if (uint64_t(image->width) * image->height <= kFontPixelsAtMost && drender_CreateFont(image)) {
        Video3DDevice* device = nullptr;
        if (drender_GetD3DDevice(&device) && device->BeginScene() == VIDEO_OK) {
            drender_TextSetProportional(size & 1);
            drender_TextPrintf(10, 10, "AZ%d\t%s\n%.2f", 42, "az", 1.5);
            device->EndScene();
        }
    }
    drender_TextExit();
    image_Free(image);
    return 0;
}
