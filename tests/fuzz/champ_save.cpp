#include "race/championship.h"

#include "race/car_setup_file.h"

#include "foundation/byte_io.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"

#include <algorithm>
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

// A fresh season's save of the championship, made once.
std::vector<uint8_t> freshSave(ChampPlayerData& c, uint32_t car)
{
    champ_Init();
    RaceSetup = RaceSetupBlock{};
    RaceSetup.GameCar = car;
    c.New(6, 7, 3);
    return image(c);
}

} // namespace

// An input of a save's size is a save. Any other of more than two bytes is
// laid over a fresh season's save (of the kind its first byte picks, at the
// offset of its next two), so that the search reaches the checks of every
// field rather than stopping at the size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Championship4 four;
    static Championship3 three;
    static const std::vector<uint8_t> fresh[2] = {freshSave(four, 2), freshSave(three, CHAMP_KIND3_CAR_BASE + 3)};
    const bool saveSized = size == CHAMP_SAVE_SIZE_4 || size == CHAMP_SAVE_SIZE_3 ||
                           size == size_t(CHAMP_SAVE_SIZE_4) + CARSETUP_IMAGE_SIZE ||
                           size == size_t(CHAMP_SAVE_SIZE_3) + CARSETUP_IMAGE_SIZE;
    std::vector<uint8_t> bytes(data, data + size);
    if (!saveSized && size > 3) {
        bytes = fresh[data[0] & 1];
        const size_t offset = (size_t(data[1]) | size_t(data[2]) << 8) % bytes.size();
        const size_t n = std::min(size - 3, bytes.size() - offset);
        std::copy(data + 3, data + 3 + n, bytes.begin() + long(offset));
    }
    check(four, bytes.data(), bytes.size());
    check(three, bytes.data(), bytes.size());
    return 0;
}
