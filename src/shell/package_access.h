// Services of the shell that the loaders and lower layers use from the start:
// the game's allocation functions over the memory manager, the processor's
// rounding switch and a small list of values.
//
// The global operator new is left alone on purpose: the C++ library, SDL and
// the tests keep the system heap, and mem_FreeAll at exit can never free a
// static object. Game classes route their own operators here.
#pragma once
#include <cstddef>
#include <cstdint>

// Not cleared; null when out of memory (or the size does not fit the
// manager's 32-bit block size).
void* main_New(size_t size);
void* main_NewArray(size_t size);
// Null is ignored.
void main_Delete(void* pointer);
void main_DeleteArray(void* pointer);

class UGP007_FileHandler;

// The main data package, opened by the program entry; null until then.
extern UGP007_FileHandler* main_PakHandler;
// The package of the selected language; null while none is selected.
extern UGP007_FileHandler* main_LanguagePakHandler;
// The data root found at start-up ("A:\\vrax2\\" with its drive), empty when none.
extern char main_DataRoot[];
enum : uint32_t { MAIN_DATA_ROOT_SIZE = 260 };

// Loads and unpacks a whole member: from the language package when it holds
// it, else from the main package. Null when neither does (reported).
void* file_Load(const char* name, uint32_t* size);
// Frees a buffer that a whole-member load returned; null is ignored.
void file_Free(void* buffer);
// 1 when the main package holds the member (its size in *size when given).
uint32_t file_Exists(const char* name, uint32_t* size, uint32_t flag);
// Opens a package by its name, else under the data root; 1 or 0.
uint32_t main_PakInit(UGP007_FileHandler* handler, const char* name);

// Rounding mode in the low two bits: 0 nearest, 1 down, 2 up, 3 toward zero.
// Returns the mode in force before.
uint32_t main_SetFpuRounding(uint32_t mode);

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
// Appends at the tail without moving the cursor; 0 when out of memory.
uint32_t nodelist_Append(NodeList* list, uint32_t value);
// Unlinks and frees the first node holding the value; a cursor on it moves on.
void nodelist_Remove(NodeList* list, uint32_t value);
void nodelist_Rewind(NodeList* list);
ListNode* nodelist_Next(NodeList* list);
// The value under the cursor, 0 when the cursor is at the end.
uint32_t nodelist_Value(const NodeList* list);
uint32_t nodelist_AtEnd(const NodeList* list);
