// A whole-program run that ends at a step of its race: with
// VRAX2_CLOSE_AT_STEP set to a step as the step hash lines name it ("L r
// 4160": L a live run or R a replay, c the countdown or r the race, the
// step's number), the program is closed as a close of its window asks,
// at the first poll after that step was made. A test that sent a signal
// once it saw the step would land wherever the program had got to by then,
// which a busy machine pushes on by seconds.
#pragma once
#include <cstdint>
#include <string>

// Reads the variable, before the first poll. True when it is unset or names a
// step; false (reported) when it names none.
bool closeat_Install();
// Asks the close once the step is made. Before the poll's pump.
void closeat_Poll();
// Forgets the step.
void closeat_Remove();

// The variable's text, parsed: true and the step for "K P N" (K L or R, P c
// or r), false for anything else.
struct CloseStep {
    bool replay = false;
    bool race = false; // the race, not its countdown
    uint32_t step = 0;
};
bool closeat_Parse(const std::string& text, CloseStep* step);
