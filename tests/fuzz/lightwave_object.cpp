// LightWave objects from arbitrary bytes; whatever reads back is written and
// read again, and must keep its points and polygons.
#include "foundation/memory.h"
#include "scene/lightwave.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LW_OBJECT object;
    // The size test comes first so that the cast to 32 bits cannot shorten the length.
    if (size > UINT32_MAX || !lw_ObjectParse(&object, data, uint32_t(size)))
        return 0;
    const std::vector<uint8_t> bytes = lw_ObjectEncode(&object);
    LW_OBJECT again;
    // The encoder's output must always parse, so a refusal here is a failure, unlike a refusal of
    // the raw input.
    if (!lw_ObjectParse(&again, bytes.data(), uint32_t(bytes.size())))
        std::abort();
    // Counts are compared before contents, so both arrays cover the compared length, 12 bytes a
    // point. Comparing bytes rather than floats lets a NaN coordinate match itself.
    if (again.pointCount != object.pointCount || again.polygonCount != object.polygonCount ||
        (object.pointCount && std::memcmp(again.points, object.points, object.pointCount * 12) != 0))
        std::abort();
    for (uint32_t i = 0; i < object.polygonCount; ++i) {
        const LW_POLYGON &a = object.polygons[i], &b = again.polygons[i];
        // Two bytes are compared per point index, so a triangle compares 6; the unused rest of the
        // array is ignored.
        if (a.count != b.count || a.surface != b.surface || std::memcmp(a.points, b.points, 2 * a.count) != 0)
            std::abort();
    }
    lw_ObjectFree(&again);
    lw_ObjectFree(&object);
    return 0;
}
