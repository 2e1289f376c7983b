/*
 * Wraps a reader or writer around exactly four bytes, so each call needs four accessible bytes and
 * keeps no state.
 */
#include "foundation/memory_endian.h"

#include "foundation/byte_io.h"

float mem_GetFloatLE(const uint8_t* bytes) { return ByteReader(bytes, 4).f32le(); }

void mem_PutU32LE(uint8_t* bytes, uint32_t value) { ByteWriter(bytes, 4).u32le(value); }

float mem_GetFloatBE(const uint8_t* bytes) { return ByteReader(bytes, 4).f32be(); }

void mem_PutU32BE(uint8_t* bytes, uint32_t value) { ByteWriter(bytes, 4).u32be(value); }
