// How the C library's heap hands memory back to the system.
#pragma once
#include <cstddef>

namespace platform {

// Freed blocks stay with the program for the next allocation instead of
// going back to the system at once: the start loads hundreds of pictures
// through buffers of a few hundred kilobytes each, and every block returned
// and mapped again costs a page fault on each of its pages when next
// written. Called first in main, before anything is allocated.
void heap_KeepFreedMemory();

// Writes a block of this many bytes once and frees it: kept (see above), its
// pages are the program's from then on, so the work that follows allocates
// without page faults. For time that is waited anyway, like the loader's.
void heap_Prepare(size_t bytes);

// A large block of which a run may use only the start (a frame's polygon
// room): mapped on its own, zero-filled, its pages memory only once written,
// and never pages the heap wrote before (heap_Prepare). Null when refused.
// Page aligned. Given back with heap_UnmapPages and the same size.
void* heap_MapPages(size_t bytes);
void heap_UnmapPages(void* block, size_t bytes);

} // namespace platform
