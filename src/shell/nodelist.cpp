/*
 * Keeps values in a singly linked list with one cursor for walking it. nodelist_Init must run
 * before the other calls, which follow both pointers as they find them. A walk starts with
 * nodelist_Rewind, reads nodelist_Value and steps with nodelist_Next until nodelist_AtEnd.
 */
#include "shell/nodelist.h"

#include "foundation/error_reporter.h"
#include "foundation/memory.h"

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

bool nodelist_Append(NodeList* list, uint32_t value)
{
    auto* node = static_cast<ListNode*>(mem_Alloc(nullptr, sizeof(ListNode), 1));
    if (!node) {
        LOG_TRACE();
        return false;
    }
    node->value = value;
    node->next = nullptr;
    // Following the links instead of the nodes lets an empty list take the same store as a filled
    // one.
    ListNode** link = &list->first;
    while (*link)
        link = &(*link)->next;
    *link = node;
    return true;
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

void nodelist_Rewind(NodeList* list) { list->cursor = list->first; }

// At the end the cursor stays null until a rewind.
ListNode* nodelist_Next(NodeList* list)
{
    if (list->cursor)
        list->cursor = list->cursor->next;
    return list->cursor;
}

uint32_t nodelist_Value(const NodeList* list) { return list->cursor ? list->cursor->value : 0; }

uint32_t nodelist_AtEnd(const NodeList* list) { return list->cursor == nullptr; }
