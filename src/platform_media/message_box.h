// Message boxes for the player. Every box's text goes to stderr; the window
// service's shower, which it installs when there is a display, shows it in a
// box too.
#pragma once

namespace platform {

enum class MessageBoxIcon { Information, Warning, Stop };

using MessageBoxFn = void (*)(const char* title, const char* text, MessageBoxIcon icon);

// Null puts the stderr fallback back; returns the shower installed before.
MessageBoxFn messagebox_SetShower(MessageBoxFn shower);
void messagebox_Show(const char* title, const char* text, MessageBoxIcon icon);

} // namespace platform
