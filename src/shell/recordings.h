// The recordings list: the saved replays (".RCD" files in the folder of the
// "PathRecordings" setting) with the facts the front end shows of each, and
// the moves between them and the temporary replay file that the replay player
// records into and plays from.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
    RECORD_HEADER_SIZE = 4180, // a shorter file is no replay
    RECORD_PLAYERS_OFFSET = 38,
    RECORD_PLAYER_SIZE = 218,
    // Player records the header has room for.
    RECORD_MAX_PLAYERS = (RECORD_HEADER_SIZE - RECORD_PLAYERS_OFFSET) / RECORD_PLAYER_SIZE,
    RECORD_NAME_SIZE = 24,
    RECORD_PATH_SIZE = 512,
    RECORD_SAVE_TRIES = 100, // the plain name, then the name with 0 to 98
    // The header's race block (files that hold it mark byte 9 with
    // RECORD_RACE_BLOCK_HELD; older files hold 0 there), in bytes the first
    // player record always left 0: the race's options (u32), then the kind
    // of game it was run for. The replay writes and reads it whole.
    RECORD_RACE_BLOCK_MARK = 9,
    RECORD_RACE_BLOCK_HELD = 1,
    RECORD_RACE_BLOCK = RECORD_PLAYERS_OFFSET + 130,
    RECORD_GAME_TYPE_OFFSET = RECORD_RACE_BLOCK + 4,
    RECORD_GAME_TYPE_UNKNOWN = 0xFF, // an older file, which holds no race block
};

struct RecordEntry {
    char name[RECORD_NAME_SIZE];
    char path[RECORD_PATH_SIZE];
    char playerName[RECORD_NAME_SIZE];
    uint32_t saveTime; // seconds since 1970
    uint32_t trackId;  // location index * 65536 + variant index
    uint32_t playerValue1;
    uint32_t playerValue2;
    uint8_t headerValue;
    uint8_t flag; // 0 or 4
    // The player's car (the car byte of the same player record): the list
    // names the race by it.
    uint8_t playerCar;
    // The cars the race had, and the kind of game it was run for (the race
    // set-up's GameType; RECORD_GAME_TYPE_UNKNOWN in an older file).
    uint8_t players;
    uint8_t gameType;
    RecordEntry* next;
};

// Fills an entry's facts (not its path or link) from a replay's first bytes:
// the player is the first human one when `firstHuman` is set and there is one,
// else the first. False when the bytes are no replay.
bool record_ReadHeader(const uint8_t* data, size_t size, RecordEntry* entry, uint32_t firstHuman);

void record_Init();
void record_Exit();
uint32_t record_Count();
RecordEntry* record_Get(uint32_t index);
RecordEntry* record_GetEntry(uint32_t index);

// 0 or null for a missing entry.
const char* record_GetPlayerName(uint32_t index);
uint32_t record_GetTrack(uint32_t index);
uint32_t record_GetPlayerValue1(uint32_t index);
uint32_t record_GetPlayerValue2(uint32_t index);
uint32_t record_GetHeaderFlag(uint32_t index);
uint32_t record_GetHeaderValue(uint32_t index);

// Judges a recording's bytes before they replace the temporary replay file:
// true takes them, false (reported) refuses them.
using RecordCheckFn = bool (*)(const uint8_t* data, size_t size);
// Copies a recording into the temporary replay file; 1 or 0. A file that is
// no replay, or that `check` refuses, leaves the temporary file as it was.
uint32_t record_LoadFile(const char* path, RecordCheckFn check = nullptr);
uint32_t record_Load(uint32_t index);
void record_Delete(uint32_t index);
// Saves the temporary replay file as a new recording under a free name made
// from `name`, and lists it; 1 or 0.
uint32_t record_Save(const char* name);

// Letters and digits stay, a blank becomes '_', anything else is dropped (0).
char record_FilterChar(char c);
// The name through the filter, at most capacity - 1 characters, terminated.
void record_FilterName(char* destination, size_t capacity, const char* name);

// The temporary replay file: "$Temp$.RC" in the recordings folder.
const char* replay_TempName();
