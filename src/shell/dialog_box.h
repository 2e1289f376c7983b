// The game's way to run a modal dialog: the platform's dialog, with a log line
// when no one could see it and it was answered with its default button.
#pragma once
#include "platform/dialogs.h"

#include <cstdint>

// 1 with *result set, 0 on failure.
uint32_t dlgbox_Run(const platform::DialogSpec* spec, uint32_t* result);
