#include "shell_media/control_layout.h"
#include "shell_media/game_input.h"

#include <cstdlib>

// A layout file image as it comes out of the unpacker, then evaluated: its
// response bytes are whatever the file holds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ControlLayout layout;
    if (!ctrllayout_ReadImage(data, size, "fuzz.RCL", &layout))
        return 0;
    ControlLayout again;
    if (!ctrllayout_ReadImage(ctrllayout_WriteImage(layout).data(), CTRLLAYOUT_SIZE, "fuzz.RCL", &again))
        std::abort();
    PlayerControl record{};
    record.layout = &layout;
    record.mode = GINPUT_MODE_RECORD;
    for (uint32_t i = 0; i < GINPUT_ACTIONS; ++i)
        record.values[i] = 0x40000001u;
    ginput_SetHooks(nullptr);
    ginput_ControlUpdate(&record, nullptr); // no layouts loaded: the values stay
    for (uint32_t g = 0; g < 3; ++g) {
        const uint8_t* r = layout.response + g * 4;
        ginput_AxisResponse(0x40000001u, r[0], r[1], r[2], r[3]);
        ginput_AxisResponse(1u, r[0], r[1], r[2], r[3]);
    }
    return 0;
}
