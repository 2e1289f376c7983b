// The program's one frame loop. It keeps the stack of activities
// (shell_media/activity.h) and makes every frame of the game: one pass steps the
// activity on top (which reads its input, moves on and draws), shows the
// frame and holds it to the frame rate through the frame function
// (app/main_frame.h), then pops the activity if it is done and gives its
// result to the one under it. A screen pushes an activity and resumes with
// its result; a sequence of activities (shell_media/activity_sequence.h)
// pushes each it awaits and goes on when it is popped. The program runs its
// roots with loop_Run (ActivityHooks::run); no activity runs it from inside
// a step, which the seam check holds the sources to.
//
// With VRAX2_ACTIVITY_TRACE=1 every push and pop is a line of the menu trace
// (VRAX2_MENU_TRACE): "push NAME", "pop NAME RESULT"; a run of the loop from
// inside one of its passes (a plain form called from a step) is a line
// "nested run NAME".
#pragma once
#include "shell_media/activity.h"

#include <cstdint>

// Installs the loop behind the activity hooks (and removes it again).
void loop_Install();
void loop_Remove();

// Pushes the activity and runs the loop until it is popped; its result.
int32_t loop_Run(Activity& activity);
// Activities on the stack now.
uint32_t loop_Depth();
