// The screen size the shell keeps for the portable 2D layer: the display
// mode's width and height while one is set, 0 and 0 otherwise (the 2D calls
// then queue nothing), and the layout size that activating a view sets.
#pragma once
#include <cstdint>

extern uint32_t sys_ScreenWidth;  // pixels
extern uint32_t sys_ScreenHeight; // pixels
extern uint32_t sys_LayoutWidth;  // 320 once a view is active
extern uint32_t sys_LayoutHeight; // 240 once a view is active

void sys_SetScreenSize(uint32_t width, uint32_t height);
