#include "support/input_recording.h"

#include "app/main_function.h"
#include "foundation/byte_io.h"
#include "shell/control_table.h"

#include <initializer_list>

namespace {

enum : uint32_t { KEY_LEFT_ALT = 56, KEY_F4 = 62 };

struct KeyEntry {
    uint32_t handle;
    uint16_t character;
    uint8_t flags;
};

void writeKey(ByteWriter& w, const KeyEntry& key)
{
    w.u32le(key.handle);
    w.u32le(INPUT_FULL);
    w.f32le(0.0f);
    w.u16le(key.character);
    w.u8(key.flags);
    w.u8(CONTROL_PUSH_BUTTON);
}

void writeFrame(ByteWriter& w, int frame, std::initializer_list<KeyEntry> keys)
{
    w.f64le(0.01 * frame);
    w.f64le(0.01);
    w.u32le(uint32_t(keys.size()));
    for (const KeyEntry& key : keys)
        writeKey(w, key);
}

const uint8_t kWentDown = CONTROL_DOWN | CONTROL_WAS_DOWN | CONTROL_WENT_DOWN;

std::vector<unsigned char> bytesOf(const ByteWriter& w)
{
    return std::vector<unsigned char>(w.data(), w.data() + w.size());
}

} // namespace

std::vector<unsigned char> escapeRecording(int frames)
{
    ByteWriter w;
    for (int frame = 0; frame + 1 < frames; ++frame)
        writeFrame(w, frame, {});
    writeFrame(w, frames - 1, {{GMAIN_KEY_ESCAPE, 27, kWentDown}});
    return bytesOf(w);
}

std::vector<unsigned char> quitRecording(int frames)
{
    ByteWriter w;
    for (int frame = 0; frame + 2 < frames; ++frame)
        writeFrame(w, frame, {});
    writeFrame(w, frames - 2, {{KEY_LEFT_ALT, 0, kWentDown}});
    writeFrame(w, frames - 1, {{KEY_LEFT_ALT, 0, CONTROL_DOWN | CONTROL_WAS_DOWN}, {KEY_F4, 0, kWentDown}});
    return bytesOf(w);
}
