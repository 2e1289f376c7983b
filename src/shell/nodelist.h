// A small singly linked list of values with one cursor, its nodes from the
// memory manager.
#pragma once
#include <cstdint>

struct ListNode {
    uint32_t value;
    ListNode* next;
};

struct NodeList {
    ListNode* cursor;
    ListNode* first;
};

void nodelist_Init(NodeList* list);
void nodelist_Clear(NodeList* list);
// Appends at the tail without moving the cursor; false when out of memory.
bool nodelist_Append(NodeList* list, uint32_t value);
// Unlinks and frees the first node holding the value; a cursor on it moves on.
void nodelist_Remove(NodeList* list, uint32_t value);
void nodelist_Rewind(NodeList* list);
ListNode* nodelist_Next(NodeList* list);
// The value under the cursor, 0 when the cursor is at the end.
uint32_t nodelist_Value(const NodeList* list);
uint32_t nodelist_AtEnd(const NodeList* list);
