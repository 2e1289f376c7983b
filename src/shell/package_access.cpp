#include "shell/package_access.h"

#include "foundation/error_reporter.h"
#include "foundation/memory.h"

#include <cfenv>
#include <limits>

namespace {

void* allocate(size_t size)
{
    // The manager counts block sizes in 32 bits; a larger request must fail,
    // not come back as a short block.
    if (size > std::numeric_limits<uint32_t>::max() - 4096) {
        LOG_ERROR("Couldn't allocate memory", log_EmptyText, log_EmptyText);
        return nullptr;
    }
    return mem_Alloc(nullptr, uint32_t(size), 1);
}

} // namespace

void* main_New(size_t size)
{
    return allocate(size);
}

void* main_NewArray(size_t size)
{
    return allocate(size);
}

void main_Delete(void* pointer)
{
    if (pointer)
        mem_Free(pointer);
}

void main_DeleteArray(void* pointer)
{
    if (pointer)
        mem_Free(pointer);
}

void file_Free(void* buffer)
{
    if (buffer)
        mem_Free(buffer);
}

uint32_t main_SetFpuRounding(uint32_t mode)
{
    static const int modes[4] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
    int current = std::fegetround();
    uint32_t previous = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (modes[i] == current)
            previous = i;
    std::fesetround(modes[mode & 3]);
    return previous;
}

void nodelist_Init(NodeList* list)
{
    list->cursor = nullptr;
    list->first = nullptr;
}

void nodelist_Clear(NodeList* list)
{
    for (ListNode* node = list->first; node;) {
        ListNode* next = node->next;
        mem_Free(node);
        node = next;
    }
    nodelist_Init(list);
}

uint32_t nodelist_Append(NodeList* list, uint32_t value)
{
    auto* node = static_cast<ListNode*>(mem_Alloc(nullptr, sizeof(ListNode), 1));
    if (!node) {
        LOG_TRACE();
        return 0;
    }
    node->value = value;
    node->next = nullptr;
    ListNode** link = &list->first;
    while (*link)
        link = &(*link)->next;
    *link = node;
    return 1;
}

void nodelist_Remove(NodeList* list, uint32_t value)
{
    for (ListNode** link = &list->first; *link; link = &(*link)->next) {
        ListNode* node = *link;
        if (node->value != value)
            continue;
        *link = node->next;
        if (list->cursor == node)
            list->cursor = node->next;
        mem_Free(node);
        return;
    }
}

void nodelist_Rewind(NodeList* list)
{
    list->cursor = list->first;
}

ListNode* nodelist_Next(NodeList* list)
{
    if (list->cursor)
        list->cursor = list->cursor->next;
    return list->cursor;
}

uint32_t nodelist_Value(const NodeList* list)
{
    return list->cursor ? list->cursor->value : 0;
}

uint32_t nodelist_AtEnd(const NodeList* list)
{
    return list->cursor == nullptr;
}
