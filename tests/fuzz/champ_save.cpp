#include "race/championship.h"

#include "race/car_setup_file.h"

#include "foundation/byte_io.h"
#include "race/race_setup.h"

#include <cstdlib>
#include <vector>

namespace {

std::vector<uint8_t> image(ChampPlayerData& c)
{
    ByteWriter out;
    champ_SaveImage(&c, out);
    return out.take();
}

// A saved championship either loads whole or changes nothing; what loads
// saves to an image that loads back to itself.
void check(ChampPlayerData& c, const uint8_t* data, size_t size)
{
    champ_Init();
    RaceSetup = RaceSetupBlock{};
    carsetup_Put(carsetup_Get()); // a set-up in range, as every loaded one is
    const std::vector<uint8_t> before = image(c);
    if (!champ_LoadImage(&c, data, size)) {
        if (image(c) != before)
            std::abort();
        return;
    }
    const std::vector<uint8_t> saved = image(c);
    if (!champ_LoadImage(&c, saved.data(), saved.size()) || image(c) != saved)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Championship4 four;
    static Championship3 three;
    check(four, data, size);
    check(three, data, size);
    return 0;
}
