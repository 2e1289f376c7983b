/*
 * Wraps malloc so that every block it hands out carries a link header and sits in one list, its
 * owner's or the root list. Allocation and re-owning insert at a list's head; mem_Free takes a
 * block out and leaves its subtree to mem_FreeTree. Headers are found by stepping back a fixed
 * distance, so a pointer from elsewhere must not be passed in. The lists have no lock, so threads
 * must not change them at the same time.
 */
#include "foundation/memory.h"

#include "foundation/error_reporter.h"

#include <cstdlib>
#include <cstring>

namespace {
MemBlockHeader* g_rootHead = nullptr;

MemBlockHeader*& listHead(MemBlockHeader* owner) { return owner ? owner->firstChild : g_rootHead; }

// Takes the block out of its owner's list, keeping its own subtree.
void unlink(MemBlockHeader* header)
{
    if (header->older)
        header->older->newer = header->newer;
    // Without a newer neighbour the block is its list's head, so the head has to move on to the
    // older one.
    if (header->newer)
        header->newer->older = header->older;
    else
        listHead(header->owner) = header->older;
    header->older = nullptr;
    header->newer = nullptr;
}

// Puts an unlinked block at the head of the owner's list (null: the root list).
void linkFirst(MemBlockHeader* header, MemBlockHeader* owner)
{
    MemBlockHeader*& head = listHead(owner);
    header->older = head;
    if (head)
        head->newer = header;
    head = header;
    header->owner = owner;
}
} // namespace

void* mem_Alloc(void* owner, uint32_t size, int32_t alignment)
{
    if (alignment < 1)
        alignment = 1;
    size_t rawSize = size_t(size) + size_t(alignment) - 1 + MEM_HEADER_SIZE;
    auto* raw = static_cast<uint8_t*>(std::malloc(rawSize));
    if (!raw) {
        LOG_ERROR("Couldn't allocate memory");
        return nullptr;
    }
    // The padding aligns the user pointer, not the header: with a 40-byte header, alignment 16 and
    // raw on a multiple of 16, the remainder is 8 and the padding 8, so user data starts at raw +
    // 48.
    uintptr_t remainder = (reinterpret_cast<uintptr_t>(raw) + MEM_HEADER_SIZE) % uintptr_t(alignment);
    uint32_t padding = remainder ? uint32_t(uintptr_t(alignment) - remainder) : 0;
    auto* header = reinterpret_cast<MemBlockHeader*>(raw + padding);
    std::memset(header, 0, MEM_HEADER_SIZE);
    header->padding = padding;
    linkFirst(header, owner ? mem_Header(owner) : nullptr);
    header->size = size;
    return reinterpret_cast<uint8_t*>(header) + MEM_HEADER_SIZE;
}

MemBlockHeader* mem_Header(void* block)
{
    return reinterpret_cast<MemBlockHeader*>(static_cast<uint8_t*>(block) - MEM_HEADER_SIZE);
}

MemBlockHeader* mem_RootHead() { return g_rootHead; }

bool mem_SetOwner(void* block, void* owner)
{
    if (!block) {
        LOG_NULL_ARG();
        return false;
    }
    MemBlockHeader* header = mem_Header(block);
    MemBlockHeader* ownerHeader = owner ? mem_Header(owner) : nullptr;
    // Climbs from the new owner to the top; meeting the block itself would close a loop, so it is
    // refused before any link changes.
    for (MemBlockHeader* up = ownerHeader; up; up = up->owner)
        if (up == header)
            return false;
    unlink(header);
    linkFirst(header, ownerHeader);
    return true;
}

uint32_t mem_Free(void* block)
{
    if (!block)
        return 1;
    MemBlockHeader* header = mem_Header(block);
    // Unlinking clears the sibling links, so mem_FreeTree takes this block with its subtree and
    // leaves the rest of the list alone.
    unlink(header);
    return mem_FreeTree(header);
}

// Frees the header, its older siblings and every subtree below them, children
// before their owners. The walk keeps no stack: it descends through the
// first-child links (cutting each as it goes) and climbs back through the owner
// links, so long sibling lists and deep trees cost no recursion.
uint32_t mem_FreeTree(MemBlockHeader* header)
{
    if (!header)
        return 1;
    MemBlockHeader* stop = header->owner;
    MemBlockHeader* current = header;
    while (current) {
        if (current->firstChild) {
            MemBlockHeader* child = current->firstChild;
            current->firstChild = nullptr;
            current = child;
            continue;
        }
        // Both links are read before the block goes. An owner climbed back to has its child link
        // cut already, so it is freed next.
        MemBlockHeader* next = current->older;
        MemBlockHeader* up = current->owner;
        std::free(reinterpret_cast<uint8_t*>(current) - current->padding);
        current = next ? next : (up == stop ? nullptr : up);
    }
    return 1;
}

uint32_t mem_FreeAll()
{
    mem_FreeTree(g_rootHead);
    g_rootHead = nullptr;
    return 1;
}

uint32_t mem_Fill(void* destination, uint8_t value, uint32_t count)
{
    std::memset(destination, value, count);
    return 1;
}

uint32_t mem_FillWords(void* destination, uint32_t value, int32_t count)
{
    auto* bytes = static_cast<uint8_t*>(destination);
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(bytes + size_t(i) * 4, &value, 4);
    return 1;
}

uint32_t mem_Copy(void* destination, const void* source, uint32_t count)
{
    if (count)
        std::memcpy(destination, source, count);
    return 1;
}

const void* mem_Search(const void* pattern, int32_t patternLength, const void* field, int32_t fieldLength)
{
    if (fieldLength < patternLength) {
        LOG_ERROR("Search field is to small");
        return nullptr;
    }
    auto* f = static_cast<const uint8_t*>(field);
    // A 10-byte field and a 4-byte pattern try starts 0 to 6; a pattern length of zero or less
    // matches at the start.
    for (int32_t start = 0; start <= fieldLength - patternLength; ++start)
        if (patternLength <= 0 || std::memcmp(f + start, pattern, size_t(patternLength)) == 0)
            return f + start;
    return nullptr;
}
