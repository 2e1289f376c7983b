/*
 * Gives the loaders their allocation, package access, rounding control and value lists. Loading a
 * member asks the language package first and falls back on the main one, so the package pointers
 * must be set before the first load. The allocation functions share one size check, and list nodes
 * come straight from the memory manager. The parts otherwise share no state.
 */
#include "shell/package_access.h"

#include "foundation/error_reporter.h"
#include "foundation/file_handler.h"
#include "foundation/memory.h"

#include <cfenv>
#include <limits>
#include <string>

UGP007_FileHandler* main_PakHandler = nullptr;
UGP007_FileHandler* main_LanguagePakHandler = nullptr;
char main_DataRoot[MAIN_DATA_ROOT_SIZE] = {};

namespace {

// The largest size let through is 4294967295 - 4096 = 4294963199. Without the check, the cast
// below would turn a request of 4294967296 bytes into 0.
void* allocate(size_t size)
{
    // The manager counts block sizes in 32 bits; a larger request must fail,
    // not come back as a short block.
    if (size > std::numeric_limits<uint32_t>::max() - 4096) {
        LOG_ERROR("Couldn't allocate memory");
        return nullptr;
    }
    return mem_Alloc(nullptr, uint32_t(size), 1);
}

} // namespace

void* main_New(size_t size) { return allocate(size); }

void* main_NewArray(size_t size) { return allocate(size); }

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

void* file_Load(const char* name, uint32_t* size)
{
    if (!name || !size) {
        LOG_NULL_ARG();
        return nullptr;
    }
    // A language package may hold its own version of any member. Asking for
    // the size first keeps a member it lacks from being reported as missing.
    UGP007_FileHandler* language = main_LanguagePakHandler;
    // Once the language package holds the member its answer is final: if that load fails, the
    // caller gets null and the main package is not tried.
    if (language) {
        bool held = language->GetFileSize(name, nullptr, 0) == FILE_OK;
        language->CloseFile();
        if (held)
            return language->LoadFile(name, size);
    }
    if (!main_PakHandler) {
        LOG_ERROR("No data package open for ", name);
        return nullptr;
    }
    void* buffer = main_PakHandler->LoadFile(name, size);
    if (!buffer)
        LOG_TRACE();
    return buffer;
}

void file_Free(void* buffer)
{
    if (buffer)
        mem_Free(buffer);
}

// Only the main package is asked, so a member held by the language package alone gives 0 here
// although file_Load finds it. With no package open the size is left untouched.
uint32_t file_Exists(const char* name, uint32_t* size, uint32_t flag)
{
    if (!main_PakHandler || !name)
        return 0;
    bool held = main_PakHandler->GetFileSize(name, size, flag) == FILE_OK;
    main_PakHandler->CloseFile();
    return held;
}

uint32_t main_PakInit(UGP007_FileHandler* handler, const char* name)
{
    if (!handler || !name) {
        LOG_NULL_ARG();
        return 0;
    }
    // Read-only, with the node capacity the game opens its packages with.
    if (handler->Init(name, 0, 1, 4096) == FILE_OK)
        return 1;
    std::string path = std::string(main_DataRoot) + name;
    if (handler->Init(path.c_str(), 0, 1, 4096) == FILE_OK)
        return 1;
    LOG_INFO("Couldn't init pak file '", path.c_str(), "'");
    return 0;
}

uint32_t main_SetFpuRounding(uint32_t mode)
{
    static const int modes[4] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
    int current = std::fegetround();
    uint32_t previous = 0;
    for (uint32_t i = 0; i < 4; ++i)
        if (modes[i] == current)
            previous = i;
    // The mask keeps the index inside the table: mode 6 becomes 6 & 3 = 2, upward. Passing the
    // returned value back in later restores a mode the table knows.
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
        // The link must be read before the node holding it is freed.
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
    // Each append walks the whole list, so its cost grows with the length.
    ListNode** link = &list->first;
    while (*link)
        link = &(*link)->next;
    *link = node;
    return 1;
}

void nodelist_Remove(NodeList* list, uint32_t value)
{
    // Stops at the first match: removing 9 from 4, 9, 9 leaves 4, 9.
    for (ListNode** link = &list->first; *link; link = &(*link)->next) {
        ListNode* node = *link;
        if (node->value != value)
            continue;
        *link = node->next;
        // The cursor must leave the node before it is freed. It already stands on the successor
        // then, so a nodelist_Next straight after a removal under the cursor would skip one value.
        if (list->cursor == node)
            list->cursor = node->next;
        mem_Free(node);
        return;
    }
}

void nodelist_Rewind(NodeList* list) { list->cursor = list->first; }

ListNode* nodelist_Next(NodeList* list)
{
    if (list->cursor)
        list->cursor = list->cursor->next;
    return list->cursor;
}

// A stored 0 looks the same as the end, so a walk must test nodelist_AtEnd.
uint32_t nodelist_Value(const NodeList* list) { return list->cursor ? list->cursor->value : 0; }

uint32_t nodelist_AtEnd(const NodeList* list) { return list->cursor == nullptr; }
