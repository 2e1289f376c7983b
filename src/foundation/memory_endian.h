// Four-byte values at any address, in either byte order, read or patched in
// place inside a loaded file image.
#pragma once
#include <cstdint>

float mem_GetFloatLE(const uint8_t* bytes);
void mem_PutU32LE(uint8_t* bytes, uint32_t value);
float mem_GetFloatBE(const uint8_t* bytes);
void mem_PutU32BE(uint8_t* bytes, uint32_t value);
