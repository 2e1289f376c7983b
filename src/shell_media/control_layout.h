// Control layouts: each binds the 32 game actions to up to four key
// combinations of input handles and carries the response curves of the three
// analog driving axes and the force-feedback switch. Layouts are ".RCL" files
// in the layouts folder; the built-in "Default keyboard" is always present.
// All loaded layouts live in one array sorted by name.
//
// ".RCL" file: the 2868-byte layout image below, saved packed (LZSS, no
// encryption) through the file handler. Little-endian:
//   0    u32  magic "1LCR"
//   4    512  file name (zero in files; the full path once loaded)
//   516  32   layout name, zero-terminated
//   548  u32  flags: bit 0 force feedback on, bit 31 modified (never in a file)
//   552  12   response groups {dead zone, range, curve, scale} for steering,
//             action 2 and action 3
//   564  32 action records of 72 bytes: u32 action number, u32 flags (bit 0
//        level; bits 1-3 categories for the layout screens), then four
//        combinations of three u32 handles (0 = none) and one spare u32.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct PlayerControl;

enum : uint32_t {
    CTRLLAYOUT_SIZE = 2868,
    CTRLLAYOUT_MAGIC = 0x52434C31, // "1LCR"
    CTRLLAYOUT_ACTIONS = 32,
    CTRLLAYOUT_COMBINATIONS = 4,
    CTRLLAYOUT_COMBINATION_HANDLES = 3,
    CTRLLAYOUT_PATH_SIZE = 512,
    CTRLLAYOUT_NAME_SIZE = 32,
    CTRLLAYOUT_RESPONSE_SIZE = 12,
    CTRLLAYOUT_FOLDER_MAX = 506, // characters of the configured folder taken
    CTRLLAYOUT_TEXT_SIZE = 320,  // 16-bit characters of the binding text buffer

    CTRLLAYOUT_FLAG_FORCE_FEEDBACK = 0x1,
    CTRLLAYOUT_FLAG_MODIFIED = 0x80000000u,

    ACTION_FLAG_LEVEL = 0x1, // the action carries a value while held
};

struct ControlCombination {
    uint32_t handles[CTRLLAYOUT_COMBINATION_HANDLES]; // 0 = none
    uint32_t spare;                                   // 0 in the built-in layout
};

struct ControlAction {
    uint32_t number; // equal to its position
    uint32_t flags;  // ACTION_FLAG_LEVEL, category bits 1-3
    ControlCombination combinations[CTRLLAYOUT_COMBINATIONS];
};

struct ControlLayout {
    uint32_t magic;
    char fileName[CTRLLAYOUT_PATH_SIZE];
    char name[CTRLLAYOUT_NAME_SIZE];
    uint32_t flags;
    uint8_t response[CTRLLAYOUT_RESPONSE_SIZE];
    ControlAction actions[CTRLLAYOUT_ACTIONS];
};
static_assert(sizeof(ControlLayout) == CTRLLAYOUT_SIZE, "a layout is its file image");

// Loads every layout of the configured folder ("PathControlLayouts") beside
// the built-in one. True, or false when the array cannot be had.
bool ctrllayout_Init();
// Unpacks and checks one ".RCL" file into out; its path goes into the
// file-name field. Bad files are reported as skipped.
uint32_t ctrllayout_LoadFile(const char* path, ControlLayout* out);
uint32_t ctrllayout_SaveFile(ControlLayout* image);
// A copy of the layout at templateIndex (the built-in one when out of range)
// under a new name, given a free file name and saved at once.
uint32_t ctrllayout_New(const char* name, int32_t templateIndex);
// Deletes the layout's file and drops it. The built-in layout stays: 0.
uint32_t ctrllayout_DeleteById(int32_t index);
// Shut-down: saves the modified layouts that have files, frees the array.
uint32_t ctrllayout_SaveAll();

int32_t ctrllayout_GetCount(); // -1 while none are loaded
ControlLayout* ctrllayout_GetByIndex(int32_t index);
int32_t ctrllayout_GetIndex(const ControlLayout* image); // 0 when not in the array
int32_t ctrllayout_GetIndexByName(const char* name);     // ignoring case; 0 when none
ControlLayout* ctrllayout_FindByName(const char* name);
const char* ctrllayout_GetMagic();       // "1LCR"
const char* ctrllayout_GetDefaultName(); // "Default keyboard"
// The language text id naming the action ("SID_238" .. "SID_269").
const char* ctrllayout_GetActionName(int32_t action);
// The display text of one combination, in a shared buffer that the next call
// overwrites: quoted control names joined by "+".
const char16_t* ctrllayout_GetBindingText(const ControlLayout* image, int32_t action, int32_t combination);
// The layout of the spare control record (no human player); its name becomes
// the "GameControlLayout" setting.
bool ctrllayout_SetCurrent(ControlLayout* image);
// Evaluates the record's layout into its action values and response groups.
bool ctrllayout_Apply(PlayerControl* record);

// The built-in layout.
void ctrllayout_MakeDefault(ControlLayout* out);
// The file image of a layout (before packing), and its reader: 1, or 0 with
// the "Illegal size" or "Illegal version ID" warning naming path.
std::vector<uint8_t> ctrllayout_WriteImage(const ControlLayout& image);
bool ctrllayout_ReadImage(const void* data, size_t size, const char* path, ControlLayout* out);
