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
