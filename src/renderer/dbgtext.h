// The debug texts queued during a frame (the screenshot text queue), drawn
// by the debug pass through the device layer's debug text.
#pragma once

// Draws the queued texts and empties the queue.
int dbgtext_DrawQueue();
