// Two small rings between the window's pump and the game: typed characters,
// and key events (releases and typed characters with their repeat counts).
// Each holds 255 items; what comes when it is full is dropped.
#pragma once
#include <cstdint>

enum : uint32_t {
    INPUT_RING_SIZE = 256,
    KEY_EVENT_RELEASE = 0,
    KEY_EVENT_CHAR = 1,
};

struct KeyEvent {
    uint32_t kind;
    uint32_t count;
    uint8_t code;
};

bool input_PushChar(uint8_t character);
// The oldest character, 0 when the ring is empty.
uint8_t input_PopChar();
void input_CharsClear();
// Empties the control table's press queue and the character ring.
void input_FlushChars();

// 1, or 0 when the ring is full.
uint32_t input_PushKeyEvent(uint32_t kind, uint32_t count, uint8_t code);
// 1 with the oldest event, 0 when empty or an out-pointer is null.
uint32_t input_PopKeyEvent(uint32_t* kind, uint32_t* count, uint8_t* code);
void input_KeyEventsClear();
