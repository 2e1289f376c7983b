// The editor's entries of the widget framework's dialog seam: installed at
// start-up (and by the tools and tests that edit screens), they open the
// message, text, variable and action dialogs; the others stay recorded.
#pragma once

// Null entries of the seam are left recorded.
void ed_InstallDialogs();
