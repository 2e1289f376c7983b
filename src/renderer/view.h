// Screen views: which part of the screen the game draws into. One
// full-screen view, or two or four consecutive records for split-screen
// play. The platform side lays the records out from the current screen; the
// view module keeps which one is active.
#pragma once
#include <cstdint>

struct VIEW {
    uint32_t number;                   // 0 full screen, 1 to 4 in a split
    uint32_t left, top, right, bottom; // pixels; right and bottom exclusive
    uint32_t camera;                   // the camera drawn into the view, 0 when none
    float scaleX, scaleY;              // against a 320 x 240 layout
    float scaleX2, scaleY2;            // the second pair
};

// Platform side: each set-up fills one, two or four records from the current
// screen; 0 (records untouched) when there is no screen.
bool view_SetPlatform(VIEW* view);
bool view_SetPlatformSplit2(VIEW* views);
bool view_SetPlatformSplit4(VIEW* views);
int view_ExitPlatform(VIEW* view);
int view_ActivatePlatform(VIEW* view);
int view_DeactivatePlatform(VIEW* view);
int view_GetInfoPlatform(VIEW* view);

// Clears the record(s), sets the scales to 1.0 and lays them out.
int view_Init(VIEW* view);
int view_InitSplit2(VIEW* views);
int view_InitSplit4(VIEW* views);
// Makes the view active (deactivating the one before). 1, or 0 when the
// platform refuses (the view stays active).
int view_Activate(VIEW* view);
int view_Deactivate();
// The active view, null when none.
VIEW* view_GetActive();
// Releases the platform part and clears the record; the platform's result.
int view_Exit(VIEW* view);
