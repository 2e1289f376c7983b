// The game's open packages and the data root they fall back on: the program
// entry opens the main package, the language selection the language package.
#pragma once
#include <cstdint>

class UGP007_FileHandler;

// The main data package, opened by the program entry; null until then.
extern UGP007_FileHandler* main_PakHandler;
// The package of the selected language; null while none is selected.
extern UGP007_FileHandler* main_LanguagePakHandler;
// The data root found at start-up ("A:\\vrax2\\" with its drive), empty when none.
extern char main_DataRoot[];
enum : uint32_t { MAIN_DATA_ROOT_SIZE = 260 };

// Opens a package by its name, else under the data root; true or false.
bool main_PakInit(UGP007_FileHandler* handler, const char* name);
