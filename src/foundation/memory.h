// The game's one allocator: every block may hang under an owner block, and
// freeing a block frees everything that hangs under it.
#pragma once
#include <cstdint>

// Lies directly in front of every user pointer.
struct MemBlockHeader {
    MemBlockHeader* newer;      // inserted after this one into the same list (null: list head)
    MemBlockHeader* older;      // next header of the same list (null: end)
    MemBlockHeader* owner;      // owner block's header (null: root list)
    MemBlockHeader* firstChild; // head of this block's child list
    uint32_t size;              // user size asked for, bytes
    uint32_t padding;           // bytes the header was moved forward from the raw block
};

constexpr uint32_t MEM_HEADER_SIZE = sizeof(MemBlockHeader);

void* mem_Alloc(void* owner, uint32_t size, int32_t alignment);
uint32_t mem_Free(void* block);
uint32_t mem_FreeTree(MemBlockHeader* header);
uint32_t mem_FreeAll();
MemBlockHeader* mem_Header(void* block);
// Moves the block, with everything under it, under another owner (null: the
// root list), so that freeing its old owner no longer frees it. A block
// cannot go under itself or a block of its own subtree: refused with 0.
bool mem_SetOwner(void* block, void* owner);
MemBlockHeader* mem_RootHead();

uint32_t mem_Fill(void* destination, uint8_t value, uint32_t count);
uint32_t mem_FillWords(void* destination, uint32_t value, int32_t count);
uint32_t mem_Copy(void* destination, const void* source, uint32_t count);
const void* mem_Search(const void* pattern, int32_t patternLength, const void* field, int32_t fieldLength);
