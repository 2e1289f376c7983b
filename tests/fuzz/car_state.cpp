// A peer's car record in every format, unpacked and packed again.
#include "physics/car_state.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (uint32_t format = 0; format < 4; ++format) {
        PHY_NETSTATE s{};
        // Refusal in one format does not end the run; the same bytes are still tried in the
        // others.
        if (!phy_CarStateUnpack(&s, data, size, format))
            continue;
        for (int32_t t : s.wheelType)
            if (t < -1 || t > 31)
                std::abort();
        uint8_t out[PHY_STATE_MAX_SIZE];
        // Only the packed size is checked, not the bytes against the input.
        if (phy_CarStatePack(out, sizeof out, s, format) != phy_CarStateSize(format))
            std::abort();
    }
    return 0;
}
