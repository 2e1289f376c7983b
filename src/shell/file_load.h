// Whole members of the game's open packages (shell/main_package.h), as the
// loaders ask for them by name.
#pragma once
#include <cstdint>

// Loads and unpacks a whole member: from the language package when it holds
// it, else from the main package. Null when neither does (reported).
void* file_Load(const char* name, uint32_t* size);
// Frees a buffer that a whole-member load returned; null is ignored.
void file_Free(void* buffer);
// 1 when the main package holds the member (its size in *size when given).
uint32_t file_Exists(const char* name, uint32_t* size, uint32_t flag);
