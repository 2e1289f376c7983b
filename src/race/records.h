// Best-time tables: ten best times per track set, overall and per race length
// (1 to 25 laps), for two table kinds, kept in one block that is saved and
// loaded whole as the highscore file. The block is filled with default entries
// the first time it is used in a run.
//
// Times are 1/100 s; RECORDS_NO_TIME (594000) stands for no time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum : uint32_t {
    RECORDS_ENTRIES = 10,
    RECORDS_SETS = 17,
    RECORDS_KINDS = 2,
    RECORDS_LAP_SLOTS = 25,
    RECORDS_NAME_SIZE = 16,     // bytes of a name; 16 characters have no terminator
    RECORDS_NAME_OUT_SIZE = 17, // a name read back, always terminated
    RECORDS_TEXT_SIZE = 64,
    RECORDS_ENTRY_SIZE = 20,
    RECORDS_FILE_SIZE = 176928,
    RECORDS_NO_TIME = 594000,
    RECORDS_NO_SLOT = 255,
};

extern const char RECORDS_FILE[];         // "Highscores\Highscores.dta"
extern const char RECORDS_DEFAULT_FILE[]; // "Highscores\Default_Highscores.dta"

struct BestTimeEntry {
    char name[RECORDS_NAME_SIZE]; // zero-padded
    uint32_t packed;              // car id, fields A, B, C and the time, see records_Set
};

struct RecordTable {
    BestTimeEntry entry[RECORDS_ENTRIES]; // best (smallest time) first
};

struct RecordBlock {
    RecordTable overall[RECORDS_SETS][RECORDS_KINDS];
    RecordTable perLaps[RECORDS_SETS][RECORDS_KINDS][RECORDS_LAP_SLOTS];
    char name1[RECORDS_TEXT_SIZE];
    char name2[RECORDS_TEXT_SIZE];
};

// A track set selector: track number (1..9) x 65536 + variant.
constexpr uint32_t records_Selector(uint32_t track, uint32_t variant) { return track * 65536 + variant; }

// Packs an entry: at most 16 characters of the name; car id 0..63, A 0..3,
// B 0..7, C 0..1, time 0..1048575 (each cut to its bits).
void records_Set(BestTimeEntry* entry, uint32_t time, const char* name, uint32_t car, uint32_t a, uint32_t b, uint32_t c);
// Unpacks an entry; name takes RECORDS_NAME_OUT_SIZE bytes. Any out-pointer may be null.
void records_Get(const BestTimeEntry* entry, uint32_t* time, char* name, uint32_t* car, uint32_t* a, uint32_t* b,
                 uint32_t* c);
// 0..24 for 1..25 laps, else RECORDS_NO_SLOT.
uint32_t records_LapSlot(uint32_t laps);
// The overall table of the set and kind, and through perLaps (may be null)
// the per-laps table, null when the lap count has none. Null when the
// selector or kind has no table.
RecordTable* records_Lookup(uint32_t selector, uint32_t laps, uint32_t kind, RecordTable** perLaps);
// Enters a result: the position reached 0..9, or -1.
int32_t records_Insert(uint32_t selector, uint32_t kind, uint32_t laps, uint32_t overallTime, uint32_t lapsTime,
                       const char* name, uint32_t car, uint32_t a, uint32_t b, uint32_t c);
// An entry of the overall table; 0 for a position of 10 or more or no table.
uint32_t records_GetEntry(uint32_t position, uint32_t selector, uint32_t kind, uint32_t* time, char* name,
                          uint32_t* car, uint32_t* a, uint32_t* b, uint32_t* c);
// The same from the per-laps table, or from the overall table when the lap
// count has none.
bool records_GetLapsEntry(uint32_t position, uint32_t selector, uint32_t kind, uint32_t laps, uint32_t* time,
                              char* name, uint32_t* car, uint32_t* a, uint32_t* b, uint32_t* c);
// The block, and its file size RECORDS_FILE_SIZE.
RecordBlock* records_GetTable(uint32_t* size);
const char* records_GetName1();
const char* records_GetName2();
void records_SetName1(const char* text);
void records_SetName2(const char* text);

// The file image of the block, and the block from an image (1, or 0 with a
// report when the image is not a whole block).
std::vector<uint8_t> records_WriteImage();
// The same into the caller's vector, whose room is used again (a check that
// writes the image over and over).
void records_WriteImage(std::vector<uint8_t>* image);
bool records_ReadImage(const void* data, size_t size);

// Start-up: reads the highscore file when there is one. A file that cannot
// be read as a block is moved aside to NAME.bak (NAME.1.bak ... when older
// ones exist) with a warning, so that the write at shut-down does not
// destroy it; the defaults stay. False when the bad file could not be
// moved aside: records_SaveFile then leaves it alone.
bool records_LoadFile(const char* name);
// Shut-down: replaces the highscore file as a whole (packed and encrypted),
// making its folder when needed. True or false.
bool records_SaveFile(const char* name);

// Forgets the block and the file left alone; the next use fills the
// defaults again.
void records_Reset();
