#include "support/input_recording.h"

#include "app/main_function.h"
#include "foundation/byte_io.h"
#include "shell/control_table.h"

std::vector<unsigned char> escapeRecording(int frames)
{
    ByteWriter w;
    for (int frame = 0; frame < frames; ++frame) {
        w.f64le(0.01 * frame);
        w.f64le(0.01);
        const bool escape = frame == frames - 1;
        w.u32le(escape ? 1 : 0);
        if (escape) {
            w.u32le(GMAIN_KEY_ESCAPE);
            w.u32le(INPUT_FULL);
            w.f32le(0.0f);
            w.u16le(27);
            w.u8(CONTROL_DOWN | CONTROL_WAS_DOWN | CONTROL_WENT_DOWN);
            w.u8(CONTROL_PUSH_BUTTON);
        }
    }
    return std::vector<unsigned char>(w.data(), w.data() + w.size());
}
