// The game's allocation operators over the memory manager: every game object
// made with new comes from here.
//
// The global operator new is left alone on purpose: the C++ library, SDL and
// the tests keep the system heap, and mem_FreeAll at exit can never free a
// static object. Game classes route their own operators here.
#pragma once
#include <cstddef>

// Not cleared; null when out of memory (or the size does not fit the
// manager's 32-bit block size).
void* main_New(size_t size);
void* main_NewArray(size_t size);
// Null is ignored.
void main_Delete(void* pointer);
void main_DeleteArray(void* pointer);
