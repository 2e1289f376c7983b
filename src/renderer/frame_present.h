// Showing a frame. Every frame loop calls frame_Present where its frame is
// to be shown; the program's frame function (shell_media/frame_hooks.h) shows it
// through frame_Show and paces the frames. frame_Show is the one call of the
// renderer's flip: the build refuses another (cmake/platform_seam.cmake).
#pragma once
#include "shell_media/activity.h"
#include "shell_media/activity_sequence.h"
#include "shell_media/frame_hooks.h"

#include <cstdint>

// flags: FRAME_PRESENT_*. 1 when the frame was shown, 0 when the flip
// failed (reported). Without the program's frame function: frame_Show.
int frame_Present(uint32_t flags);

// The back buffer shown now (the flip, with the vertical retrace as the
// device is set): for the program's frame function only.
int frame_Show();

// Runs the activity to its end on the program's loop (activity_Run); with no
// program, a plain run whose frames are flipped as they come.
int32_t frame_RunActivity(Activity& activity);
// `co_await frame_Await(activity)` in a sequence (shell_media/activity_sequence.h):
// on the program's loop the activity is pushed and the sequence waits for
// its pop; with no program it runs at once as frame_RunActivity runs it.
inline ActivityAwaiter frame_Await(Activity& activity) { return activity_Await(activity, frame_RunActivity); }

// Frames shown so far (flips that succeeded).
uint64_t frame_ShownCount();
