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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = start();
    if (!started)
        return 0;
    Image* image = tga_Decode(nullptr, data, size);
    if (!image)
        return 0;
    // Pictures far beyond any font only cost time.
    if (uint64_t(image->width) * image->height <= (1u << 20) && drender_CreateFont(image)) {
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
