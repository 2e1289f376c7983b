// A person's mouse for whole-program runs without one: with
// VRAX2_INPUT_EVENTS=FILE set, the program puts the file's mouse events on
// the system's event queue just before the poll they name, so the window's
// pump takes them as it takes a real mouse's, through the same latches that
// keep a short press. Events that name the same poll all arrive between two
// polls, as those of a press made and let go inside one long frame do.
//
// The file holds one event a line (blank lines and lines from '#' are
// skipped); polls count from 1 at the program's first poll:
//   POLL move DX DY     the mouse moves DX, DY window pixels
//   POLL down BUTTON    a button goes down (0 left, 1 right, 2 middle, 3 fourth)
//   POLL up BUTTON      and up
#pragma once
#include <cstdint>
#include <string>

// Reads the variable's file, before the first poll. True when the variable is
// unset or its file reads; false (reported, with the line) when the file
// cannot be read or a line does not read as an event.
bool eventscript_Install();
// The events due at this poll onto the queue; counts the poll. Before the
// poll's pump.
void eventscript_Poll();
// Forgets the events.
void eventscript_Remove();

// A line of the file, parsed: 1 and the event's fields, 0 for a line that is
// no event. Blank and comment lines read as no event with *skip set.
struct ScriptedEvent {
    uint32_t poll = 0;
    enum Kind : uint32_t { MOVE, DOWN, UP } kind = MOVE;
    int32_t a = 0, b = 0; // DX, DY, or the button in a
};
bool eventscript_ParseLine(const std::string& line, ScriptedEvent* event, bool* skip);
