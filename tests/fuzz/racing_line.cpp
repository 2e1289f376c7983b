// A racing line's motion text from arbitrary bytes: read, measured, then
// looked up and searched at distances taken from the input.
#include "ai/track_data.h"
#include "foundation/memory.h"

#include <cstring>
#include <vector>

// Measuring takes 100 samples of the spline a unit of line, so a long line
// costs milliseconds: inputs of at most 512 bytes (a line of a few dozen
// keys) ran eight times as many a CPU-second, and found more than twice the new ones, as
// the sample pit line's 4 KB. The seeds still run whole.
extern "C" size_t vrax_FuzzMaxLen() { return 512; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    std::vector<char> text(data, data + size);
    AI_PATH path{};
    if (ai_MotionRead(&path, text.data(), uint32_t(text.size()), "fuzz") && ai_PathMeasure(&path, "fuzz")) {
        float distances[4] = {0.0f, -1.0f, path.length, 1e20f};
        for (size_t i = 0; i < 4 && i * 4 + 4 <= size; ++i)
            std::memcpy(&distances[i], data + size - 4 - 4 * i, 4);
        for (float d : distances) {
            float p[3];
            ai_PathGetPos(&path, p, d);
            ai_PathSearch(&path, p, d, d + 30.0f, 10.0f);
        }
    }
    // Every block the measuring made: one left behind is memory lost at each
    // input, and makes libFuzzer look for a leak after it.
    for (void* block : {static_cast<void*>(path.keys), static_cast<void*>(path.lengthLookup),
                        static_cast<void*>(path.lookupSegment), static_cast<void*>(path.segmentTable)})
        if (block)
            mem_Free(block);
    return 0;
}
