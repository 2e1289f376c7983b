/*
 * Holds the shared package pointers and the data root, and opens a package by trying the name as
 * given, then with the root in front.
 */
#include "shell/main_package.h"

#include "foundation/error_reporter.h"
#include "foundation/file_handler.h"

#include <string>

UGP007_FileHandler* main_PakHandler = nullptr;
UGP007_FileHandler* main_LanguagePakHandler = nullptr;
char main_DataRoot[MAIN_DATA_ROOT_SIZE] = {};

bool main_PakInit(UGP007_FileHandler* handler, const char* name)
{
    if (!handler || !name) {
        LOG_NULL_ARG();
        return false;
    }
    // Read-only, with the node capacity the game opens its packages with.
    if (handler->Init(name, 0, 1, 4096) == FILE_OK)
        return true;
    // No separator is inserted, so a non-empty root must end in its own.
    std::string path = std::string(main_DataRoot) + name;
    if (handler->Init(path.c_str(), 0, 1, 4096) == FILE_OK)
        return true;
    LOG_INFO("Couldn't init pak file '", path.c_str(), "'");
    return false;
}
