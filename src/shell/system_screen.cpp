/*
 * Plain shared sizes, all zero at start; the setter leaves the layout pair alone.
 */
#include "shell/system_screen.h"

uint32_t sys_ScreenWidth = 0;
uint32_t sys_ScreenHeight = 0;
uint32_t sys_LayoutWidth = 0;
uint32_t sys_LayoutHeight = 0;

void sys_SetScreenSize(uint32_t width, uint32_t height)
{
    sys_ScreenWidth = width;
    sys_ScreenHeight = height;
}
