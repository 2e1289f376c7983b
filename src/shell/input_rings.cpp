#include "shell/input_rings.h"

#include "shell/control_table.h"

namespace {

struct InputRingsState {
    uint8_t chars[INPUT_RING_SIZE];
    uint32_t charWrite = 0;
    uint32_t charRead = 0;
    KeyEvent events[INPUT_RING_SIZE];
    uint32_t eventWrite = 0;
    uint32_t eventRead = 0;
};

InputRingsState g;

} // namespace

uint32_t input_PushChar(uint8_t character)
{
    const uint32_t next = (g.charWrite + 1) % INPUT_RING_SIZE;
    if (next == g.charRead)
        return 0;
    g.chars[g.charWrite] = character;
    g.charWrite = next;
    return 1;
}

uint8_t input_PopChar()
{
    if (g.charRead == g.charWrite)
        return 0;
    const uint8_t c = g.chars[g.charRead];
    g.charRead = (g.charRead + 1) % INPUT_RING_SIZE;
    return c;
}

uint32_t input_CharsClear()
{
    g.charRead = g.charWrite = 0;
    return 1;
}

uint32_t input_FlushChars()
{
    hdl_QueueClear();
    return input_CharsClear();
}

uint32_t input_PushKeyEvent(uint32_t kind, uint32_t count, uint8_t code)
{
    const uint32_t next = (g.eventWrite + 1) % INPUT_RING_SIZE;
    if (next == g.eventRead)
        return 0;
    g.events[g.eventWrite] = KeyEvent{kind, count, code};
    g.eventWrite = next;
    return 1;
}

uint32_t input_PopKeyEvent(uint32_t* kind, uint32_t* count, uint8_t* code)
{
    if (!kind || !count || !code || g.eventRead == g.eventWrite)
        return 0;
    const KeyEvent& e = g.events[g.eventRead];
    *kind = e.kind;
    *count = e.count;
    *code = e.code;
    g.eventRead = (g.eventRead + 1) % INPUT_RING_SIZE;
    return 1;
}

uint32_t input_KeyEventsClear()
{
    g.eventRead = g.eventWrite = 0;
    return 1;
}
