// Nine-channel LightWave motions from arbitrary bytes.
#include "scene/lightwave_motion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LW_SPLINE9 spline;
    if (lw_SplineParse(&spline, reinterpret_cast<const char*>(data), size))
        lw_SplineFree(&spline);
    return 0;
}
