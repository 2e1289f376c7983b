// Sorts arrays of fixed-size records by one key field in ascending order,
// in place or into a separate destination, without knowing the record type.
// Only small (key, record number) entries move during the sort, in a scratch
// buffer shared by all sorts; each record is copied once at the end. Records
// with equal keys keep their order.
//
// Main thread only: the scratch buffer is shared.
#pragma once
#include <cstdint>

// Arguments of every record sort: source records, destination records (null,
// or the source, sorts in place), count, stride in bytes, key offset in bytes.
// 1 on success, 0 on failure (records unchanged).
uint32_t sort_RecordsU32(void* source, void* destination, int32_t count, uint32_t stride, uint32_t keyOffset);
uint32_t sort_RecordsI32(void* source, void* destination, int32_t count, uint32_t stride, uint32_t keyOffset);
uint32_t sort_RecordsU16(void* source, void* destination, int32_t count, uint32_t stride, uint32_t keyOffset);
uint32_t sort_RecordsI16(void* source, void* destination, int32_t count, uint32_t stride, uint32_t keyOffset);
uint32_t sort_RecordsU8(void* source, void* destination, int32_t count, uint32_t stride, uint32_t keyOffset);
uint32_t sort_RecordsI8(void* source, void* destination, int32_t count, uint32_t stride, uint32_t keyOffset);
uint32_t sort_RecordsF32(void* source, void* destination, int32_t count, uint32_t stride, uint32_t keyOffset);

// Sorts in place by a key of keySize / 4 whole 32-bit words compared byte by
// byte, like a name. A key shorter than 4 bytes leaves the records as they are.
bool sort_ByKey(void* records, int32_t count, uint32_t stride, uint32_t keyOffset, int32_t keySize);

// Replaces the scratch buffer by one of its own of size bytes, aligned to 32.
bool sort_AllocBuffer(uint32_t size);
// Lends the sorter a buffer; it stays the caller's and is never freed here.
void sort_SetBuffer(void* buffer, uint32_t size);
// Frees the scratch buffer when it is the sorter's own; forgets it either way.
void sort_FreeBuffer();
// The current scratch buffer and its size in bytes.
void* sort_GetBuffer(uint32_t* size);
