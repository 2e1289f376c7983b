// The game's way to run a modal dialog: the platform's dialog, with a log line
// when no one could see it and it was answered with its default button.
#pragma once
#include "platform_media/dialogs.h"

#include <cstdint>
#include <vector>

// 1 with *result set, false on failure.
bool dlgbox_Run(const platform::DialogSpec* spec, uint32_t* result);
// A dialog of the items, centred in the window and as high as they need;
// Enter gives defaultResult, Escape and its close box cancelResult.
platform::DialogSpec dlgbox_Centred(const char* title, int32_t width, const std::vector<platform::DialogItem>& items,
                                    uint32_t defaultResult, uint32_t cancelResult);

// A question whose Yes ends or leaves something: No comes first and is what
// Enter, Escape, the close box and a run no one sees answer, so that only a
// deliberate Yes does it. True for Yes; false for No or a dialog that could
// not run.
bool dlgbox_AskYesNo(const char* title, const char* question);
// That question for a player who pressed Escape in a network game's pages or
// waits: true to leave it.
bool dlgbox_AskLeaveNetworkGame();
