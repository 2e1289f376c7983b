// The editor's entries of the widget framework's dialog seam: installed at
// start-up (and by the tools and tests that edit screens), they open every
// editor dialog.
#pragma once

// Null entries of the seam are left recorded.
void ed_InstallDialogs();
