// Telemetry text from arbitrary bytes (read in place, as the loader does),
// then the gear ratios it implies.
#include "foundation/memory.h"
#include "physics/telemetry.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    std::vector<char> text(data, data + size);
    TM_DATA* d = tm_Parse(size ? text.data() : nullptr, uint32_t(size));
    if (!d)
        return 0;
    for (uint32_t c = 0; c < TM_CHANNELS; ++c)
        if (d->channels[c] && d->channels[c][d->sampleCount] != d->channels[c][0] &&
            d->channels[c][0] == d->channels[c][0])
            std::abort();
    float ratios[TM_GEARS];
    tm_CalcGearRatios(d, ratios);
    mem_Free(d);
    return 0;
}
