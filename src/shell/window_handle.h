// The two facts of the one top-level window that lower layers need: its
// handle (devices attach to it) and a pending message for the player that a
// failing layer leaves behind, shown when the window run ends.
#pragma once
#include <cstdint>

// Null until the window module has created the window.
void* windows_GetHwnd();
// Stored by the window module when it creates and destroys the window.
void windows_SetHwnd(void* handle);

// Only the text set last is shown. The text is not copied: it must live on.
void windows_SetErrorMessage(const char* text);
void windows_ClearErrorMessage();
const char* windows_GetErrorMessage();
// Shows a pending text in a message box titled "Error!" (stop icon);
void windows_ShowErrorMessage();
