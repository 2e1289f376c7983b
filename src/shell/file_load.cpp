#include "shell/file_load.h"

#include "foundation/error_reporter.h"
#include "foundation/file_handler.h"
#include "foundation/memory.h"
#include "shell/main_package.h"

void* file_Load(const char* name, uint32_t* size)
{
    if (!name || !size) {
        LOG_NULL_ARG();
        return nullptr;
    }
    // A language package may hold its own version of any member. Asking for
    // the size first keeps a member it lacks from being reported as missing.
    UGP007_FileHandler* language = main_LanguagePakHandler;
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

uint32_t file_Exists(const char* name, uint32_t* size, uint32_t flag)
{
    if (!main_PakHandler || !name)
        return 0;
    bool held = main_PakHandler->GetFileSize(name, size, flag) == FILE_OK;
    main_PakHandler->CloseFile();
    return held;
}
