// ADPCM speech of arbitrary bytes: four bytes of PCM a byte, and the
// encoder's output of the decoded samples decodes again without fault.
#include "sound/samples.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    std::vector<int16_t> pcm(size * 2 + 1);
    if (adpcm_Decode(data, uint32_t(size), pcm.data()) != size * 4)
        std::abort();
    std::vector<uint8_t> again = adpcm_Encode(pcm.data(), uint32_t(size * 2));
    if (again.size() != size)
        std::abort();
    std::vector<int16_t> back(again.size() * 2 + 1);
    adpcm_Decode(again.data(), uint32_t(again.size()), back.data());
    return 0;
}
