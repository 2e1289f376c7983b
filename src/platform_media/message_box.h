// Message boxes for the player. Until the window service installs its own
// shower (and whenever there is no display) the text goes to stderr.
#pragma once

namespace platform {

enum class MessageBoxIcon { Information, Warning, Stop };

using MessageBoxFn = void (*)(const char* title, const char* text, MessageBoxIcon icon);

// Null puts the stderr fallback back; returns the shower installed before.
MessageBoxFn messagebox_SetShower(MessageBoxFn shower);
void messagebox_Show(const char* title, const char* text, MessageBoxIcon icon);

} // namespace platform
