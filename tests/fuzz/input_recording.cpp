// Plays arbitrary bytes back as an input recording against a small control table.
#include "shell/control_table.h"
#include "shell_media/input_poll.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Table {
    ControlTable table{};
    InputDevice keyboard{};
    InputControl keys[8]{};
    Table()
    {
        // Index 0 is a real control, so a zeroed map would tie every entry to keys[0].
        for (uint16_t& m : keyboard.map)
            m = INPUT_NO_CONTROL;
        for (uint32_t i = 0; i < 8; ++i) {
            keys[i].handle = 28 + i;
            keys[i].kind = CONTROL_PUSH_BUTTON;
            // Handles 28 to 35 lead to indices 0 to 7; map[30] gives keys[2].
            keyboard.map[28 + i] = static_cast<uint16_t>(i);
        }
        keyboard.buttonCount = 8;
        keyboard.controls = keys;
        table.keyboardCount = 1;
        // Points into this object; a copy would still refer to the original's members.
        table.devices = &keyboard;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Table t;
    hdl_SetTable(&t.table);
    size_t position = 0;
    while (input_ApplyFrame(data, size, &position)) {
        // Ending exactly at size is allowed, passing it is not.
        if (position > size)
            __builtin_trap();
    }
    hdl_SetTable(nullptr);
    return 0;
}
