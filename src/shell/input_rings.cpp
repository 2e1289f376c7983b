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

InputRingsState g_inputRings;

} // namespace

bool input_PushChar(uint8_t character)
{
    const uint32_t next = (g_inputRings.charWrite + 1) % INPUT_RING_SIZE;
    if (next == g_inputRings.charRead)
        return false;
    g_inputRings.chars[g_inputRings.charWrite] = character;
    g_inputRings.charWrite = next;
    return true;
}

uint8_t input_PopChar()
{
    if (g_inputRings.charRead == g_inputRings.charWrite)
        return 0;
    const uint8_t c = g_inputRings.chars[g_inputRings.charRead];
    g_inputRings.charRead = (g_inputRings.charRead + 1) % INPUT_RING_SIZE;
    return c;
}

void input_CharsClear()
{
    g_inputRings.charRead = g_inputRings.charWrite = 0;
}

void input_FlushChars()
{
    hdl_QueueClear();
    input_CharsClear();
}

uint32_t input_PushKeyEvent(uint32_t kind, uint32_t count, uint8_t code)
{
    const uint32_t next = (g_inputRings.eventWrite + 1) % INPUT_RING_SIZE;
    if (next == g_inputRings.eventRead)
        return 0;
    g_inputRings.events[g_inputRings.eventWrite] = KeyEvent{kind, count, code};
    g_inputRings.eventWrite = next;
    return 1;
}

uint32_t input_PopKeyEvent(uint32_t* kind, uint32_t* count, uint8_t* code)
{
    if (!kind || !count || !code || g_inputRings.eventRead == g_inputRings.eventWrite)
        return 0;
    const KeyEvent& e = g_inputRings.events[g_inputRings.eventRead];
    *kind = e.kind;
    *count = e.count;
    *code = e.code;
    g_inputRings.eventRead = (g_inputRings.eventRead + 1) % INPUT_RING_SIZE;
    return 1;
}

void input_KeyEventsClear()
{
    g_inputRings.eventRead = g_inputRings.eventWrite = 0;
}
