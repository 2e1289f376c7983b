// The program's one frame loop. It keeps the stack of activities
// (shell_media/activity.h) and makes every frame of the game: one pass steps the
// activity on top (which reads its input, moves on and draws), shows the
// frame and holds it to the frame rate through the frame function
// (app/main_frame.h), then pops the activity if it is done and gives its
// result to the one under it. A button that runs a race pushes the race's
// activity and, where its next call needs the result, runs the loop until
// it is popped (ActivityHooks::run): the frames are still this loop's.
//
// With VRAX2_ACTIVITY_TRACE=1 every push and pop is a line of the menu trace
// (VRAX2_MENU_TRACE): "push NAME", "pop NAME RESULT".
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
