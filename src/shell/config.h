// The configuration store: every persistent setting of the program, kept in
// named configurations under "Software\Quorrant\VRAX 2\Configurations" of the
// platform settings service. Getters write their default back when the value
// is missing; choices are stored by name and held as 0-based indexes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

extern const char CONFIG_ROOT_PATH[];    // "Software\Quorrant\VRAX 2"
extern const char CONFIG_CONFIGS_KEY[];  // "Configurations"
extern const char CONFIG_DEFAULT_NAME[]; // "Default"

enum : uint32_t {
    CONFIG_VALUE_BUFFER_SIZE = 4096,
    CONFIG_MAX_VALUE_SIZE = 512, // bytes of value data a read accepts, terminator included
    CONFIG_NAME_BUFFER_SIZE = 512,
};

// A choice list: zero-terminated names ended by an empty name, such as
// "HighColour\0TrueColour\0" (the literal adds the final zero).

bool config_Open();
// A damaged or empty settings file the store set aside, or one it left as
// it is (too large, no file, unreadable, or damaged where it could not be
// set aside: the game runs on what it read and saves no change): why, in
// words for the player ("Settings damaged at line 4, every other setting
// read"), the file, and the copy it now lies in (empty when it was left as
// it is). Each is told on stderr as it is met and in the log once the log is
// open.
struct ConfigKeptAside {
    std::string reason;
    std::string file;
    std::string copy;
};
// The files set aside or left since the last take, oldest first; the list
// empties.
std::vector<ConfigKeptAside> config_TakeKeptAside();
// Settings the game could not save: a change whose save failed (told at the
// first failure after a save that succeeded, or the run's first), or a
// folder the start found would take no save (a read-only folder, a full
// disk). The changes stay for this run only. Each is told on stderr as it is
// met and in the log once the log is open; the player's notice is the
// program's.
struct ConfigUnsaved {
    std::string file; // the settings file
    std::string why;  // the system's reason: "Read-only file system"
    bool atStart = false; // the start's look at the folder, before any change
};
// The failures since the last take, oldest first; the list empties.
std::vector<ConfigUnsaved> config_TakeUnsaved();
// The start's look at the settings folder: false, told as above, when it
// would take no save.
bool config_CheckWrites();
// A value of the settings a start could not use and ran without (a display
// size no screen can have): what, in words for the player, with what was
// used instead ("The display size 100000x100000 of the settings is no size
// a screen can have ...: 1600x1200 is used."), the value as the file keeps
// it ("100000x100000") and the file. The file keeps the value as the player
// wrote it; the caller tells stderr and the log, the player's notice is the
// program's (it names the file, with the file's other faults).
struct ConfigRefused {
    std::string what;
    std::string kept;
    std::string file;
};
void config_NoteRefused(std::string what, std::string kept);
// The values refused since the last take, oldest first; the list empties.
std::vector<ConfigRefused> config_TakeRefused();
uint32_t config_Close();
uint32_t config_IsOpen();
// The configuration in use, from "DefaultConfig"; null when that value has
// another type (the name buffer then holds "Default").
const char* config_GetDefaultName();
bool config_SetDefaultName(const char* name);
// The names of all configurations as a choice list in the value buffer.
const char* config_ListConfigs();

// Strings come back in the shared value buffer, valid until the next read.
const char* config_GetString(const char* name, const char* defaultText);
uint32_t config_GetDword(const char* name, uint32_t defaultValue);
int32_t config_GetChoice(const char* name, const char* choices, int32_t defaultIndex);
uint32_t config_SetString(const char* name, const char* text);
uint32_t config_SetDword(const char* name, uint32_t value);
uint32_t config_SetChoice(const char* name, const char* choices, int32_t index);
// A group of changes (the reads of every setting with their defaults written
// back, the write of every setting at exit): the settings file is written
// once, at the end. Groups nest. The end gives 0 when that write failed.
void config_BeginChanges();
uint32_t config_EndChanges();

// The index-th name of a choice list; null for an empty list or past its end.
const char* main_ChoiceGet(const char* choices, int32_t index);
