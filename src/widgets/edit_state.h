// What the widget editor keeps while it edits a screen, apart from the
// screen itself: the grid that the mover and the sizer snap to and the
// system's edit menu shows and sets, and the clipboard of Copy and Paste
// (one control's record as Save writes it).
#pragma once
#include <cstdint>
#include <vector>

struct MeEditState {
    float gridX = 8.0f;
    float gridY = 8.0f;
    bool gridVisible = false;
    bool gridSnap = false;
    std::vector<uint8_t> clipboard;
};
