// LightWave motion text (any number of channels) from arbitrary bytes, then
// evaluated, projected and differentiated at times taken from the input.
#include "scene/lightwave_motion.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LW_MOTION* m = lw_MotionParse(reinterpret_cast<const char*>(data), size, 0, 0.0f);
    if (!m)
        return 0;
    // Sized from the parsed channel count, since evaluation writes into it through a bare pointer.
    std::vector<float> out(m->channelCount);
    const float start = m->startTime, length = m->loopLength;
    // Factors below 0 and above 1 reach outside the loop: start 2 and length 4 give times from -4
    // to 13.
    for (float f : {-1.5f, 0.0f, 0.25f, 0.5f, 0.99f, 1.0f, 2.75f}) {
        lw_MotionEvaluate(m, out.data(), start + f * length);
        // Only the first evaluation sees the parser's own flags; later ones alternate between 0
        // and 1, and the calls after the loop run with 1.
        m->flags = 0;
        lw_MotionEvaluate(m, out.data(), start + f * length);
        m->flags = 1;
    }
    float point[3] = {0, 0, 0}, direction[3];
    // Coordinates come from the input's tail, last four bytes first. Nine bytes fill point[0] and
    // point[1] and leave point[2] at 0.
    for (size_t i = 0; i < 3 && i * 4 + 4 <= size; ++i)
        std::memcpy(&point[i], data + size - 4 - 4 * i, 4);
    // The hint runs from -1 to 3: size 10 gives -1, size 14 gives 3.
    int32_t hint = int32_t(size % 5) - 1;
    lw_MotionNearestKey(m, point, &hint);
    lw_MotionProject(m, point, 0.0f, &hint);
    lw_MotionProjectOpen(m, point, 0.0f, nullptr);
    lw_MotionTangent(m, direction, start + 0.5f * length);
    lw_MotionFree(m);
    return 0;
}
