#include "shell/input_rings.h"

#include "shell/control_table.h"

namespace {

uint8_t g_chars[INPUT_RING_SIZE];
uint32_t g_charWrite = 0;
uint32_t g_charRead = 0;

KeyEvent g_events[INPUT_RING_SIZE];
uint32_t g_eventWrite = 0;
uint32_t g_eventRead = 0;

} // namespace

uint32_t input_PushChar(uint8_t character)
{
    const uint32_t next = (g_charWrite + 1) % INPUT_RING_SIZE;
    if (next == g_charRead)
        return 0;
    g_chars[g_charWrite] = character;
    g_charWrite = next;
    return 1;
}

uint8_t input_PopChar()
{
    if (g_charRead == g_charWrite)
        return 0;
    const uint8_t c = g_chars[g_charRead];
    g_charRead = (g_charRead + 1) % INPUT_RING_SIZE;
    return c;
}

uint32_t input_CharsClear()
{
    g_charRead = g_charWrite = 0;
    return 1;
}

uint32_t input_FlushChars()
{
    hdl_QueueClear();
    return input_CharsClear();
}

uint32_t input_PushKeyEvent(uint32_t kind, uint32_t count, uint8_t code)
{
    const uint32_t next = (g_eventWrite + 1) % INPUT_RING_SIZE;
    if (next == g_eventRead)
        return 0;
    g_events[g_eventWrite] = KeyEvent{kind, count, code};
    g_eventWrite = next;
    return 1;
}

uint32_t input_PopKeyEvent(uint32_t* kind, uint32_t* count, uint8_t* code)
{
    if (!kind || !count || !code || g_eventRead == g_eventWrite)
        return 0;
    const KeyEvent& e = g_events[g_eventRead];
    *kind = e.kind;
    *count = e.count;
    *code = e.code;
    g_eventRead = (g_eventRead + 1) % INPUT_RING_SIZE;
    return 1;
}

uint32_t input_KeyEventsClear()
{
    g_eventRead = g_eventWrite = 0;
    return 1;
}
