// Replays: every live race run is recorded into one temporary file (a header
// that describes the race set-up, then the human players' controls of every
// fixed step, packed), and a finished race is run again from it. Because the
// physics and the computer drivers give the same bits at fixed steps, the
// controls alone rebuild the whole race.
//
// One replay is open at a time, between replay_RunBegin and replay_RunEnd;
// the packer's state belongs to it.
#pragma once
#include "shell_media/game_input.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    REPLAY_HEADER_SIZE = 4180,
    REPLAY_MAGIC = 'B',
    REPLAY_PLAYERS_OFFSET = 38,
    REPLAY_PLAYER_SIZE = 218,
    REPLAY_MAX_PLAYERS = 19,
    REPLAY_NAME_BYTES = 20,
    REPLAY_NAMED_DRIVER = 230, // driver ids from here on are people: their name is stored
    REPLAY_TYRES = 3,
    REPLAY_MAX_ATMOSPHERE = 1, // 0 day, 1 rain
    REPLAY_MAX_DIFFICULTY = 4, // the last row of the difficulty tables
    REPLAY_MAX_GAME_TYPE = 9,  // the kinds of game, multiplayer the last
    // The rules of the race a recording was made with: a u16 right after the
    // race block (replay.cpp), in the first entry's bytes 138-139, which files
    // older than the mark left 0 (bytes 10-37, zero in the race file, hold a
    // kept recording's name and time). The controls alone rebuild a race
    // only under the rules they were driven by, so a change to what the
    // simulation makes of the same controls (how cars knock, grip, steer; how
    // the computer drivers drive) bumps REPLAY_RULES_CURRENT.
    REPLAY_RULES_OFFSET = REPLAY_PLAYERS_OFFSET + 138,
    // Every file before the mark: made before a knock between cars stopped
    // giving the pair energy, so from its first knock it drives another race.
    REPLAY_RULES_UNMARKED = 0,
    REPLAY_RULES_CURRENT = 1, // knocks that never give a pair energy
};

// Header flag bits.
enum : uint8_t {
    REPLAY_HDR_UNDER_WAY = 0x1,    // State 0x10
    REPLAY_HDR_NETWORK = 0x2,      // State 0x4
    REPLAY_HDR_TRACK_MODE = 0x4,   // RaceOptions 0x1
    REPLAY_HDR_CPU_ASSISTS = 0x10, // RaceOptions 0x4
};

// Player entry flag bits.
enum : uint8_t {
    REPLAY_PLAYER_HUMAN = 0x1,
    REPLAY_PLAYER_MANUAL = 0x2,
    REPLAY_PLAYER_CAR_FLAG0 = 0x4,
    REPLAY_PLAYER_NETWORK = 0x8, // a network player: its name is stored, its car played back
};

struct ReplayFile;

// Reset the packer and open the temporary file; null (reported) on failure.
// Writing starts the file afresh.
ReplayFile* replay_OpenWrite();
ReplayFile* replay_OpenRead();
// Closes without writing a pending group (a file opened for reading).
void replay_Close(ReplayFile* file);
// Writes the pending group of the packer, then closes. False when the
// group could not be written.
bool replay_CloseWrite(ReplayFile* file);

// True when all n bytes went; 0 for a null file or buffer, or a failed write
// (reported).
bool replay_Write(ReplayFile* file, const uint8_t* bytes, size_t n);
// 1 when n bytes were read.
uint32_t replay_Read(ReplayFile* file, uint8_t* bytes, size_t n);
// The packed forms, one byte at a time through the one packer state.
uint32_t replay_WritePacked(ReplayFile* file, const uint8_t* bytes, size_t n);
uint32_t replay_ReadPacked(ReplayFile* file, uint8_t* bytes, size_t n);

// The header of a live run, from the race set-up and the car table; the
// result words are written at the run's end.
void replay_BuildHeader(uint8_t header[REPLAY_HEADER_SIZE]);
// Checks a header image against the tables of the race set-up: the magic,
// the player count, the track, the laps, weather and difficulty, and each
// entry's car, driver and tyre; and that the bytes every version left 0
// are 0 (a damaged file: "Replay damaged: " and what). False with the
// reason reported.
bool replay_CheckHeader(const uint8_t* header, size_t size);
// A whole replay file as a player brings one (the recordings list's, a
// command line's): its header as above, and controls after it. False with
// the reason reported.
bool replay_CheckFile(const uint8_t* data, size_t size);
// The rules mark a header image holds (REPLAY_RULES_UNMARKED in an older
// file, and for an image too short to hold one).
uint32_t replay_RulesOf(const uint8_t* header, size_t size);
// The temporary file's rules mark into *mark; false (reported as
// replay_ReadHeader reports) when its header does not read, and during a
// run, whose file it would take.
bool replay_TempRules(uint32_t* mark);
// Reads the temporary file's header: true when it is whole and starts with the
// magic, else 0 (a wrong magic is reported). The file is closed again.
bool replay_ReadHeader(uint8_t header[REPLAY_HEADER_SIZE]);
// Writes the race set-up from a checked header image: true, or false (reported)
// with the set-up untouched.
bool replay_SetupFromImage(const uint8_t* header, size_t size);
// replay_ReadHeader and replay_SetupFromImage; the player's name, and the
// settings a file's race block replaces (kind of game, damage, black-flag
// rules, trackside objects), are kept for replay_SetupRestore.
bool replay_SetupFromHeader();
// The kept name back into PlayerName and the kept settings back; clears
// State bits 0x10 and 0x4.
void replay_SetupRestore();
// True between a replay_SetupFromHeader that set the race up and
// replay_SetupRestore: the cars are as the file holds them (their tyres
// those they raced on, not the weather's choice made again at the load).
bool replay_FileSetupInForce();

// Around every race run: a replay run opens the file and reads its header
// (a header with the race block gives the run its options, its start among
// them), a live run opens it afresh and writes a new header. 0 when the file
// cannot be opened or the header not read or written.
uint32_t replay_RunBegin();
// A replay run closes the file; a live run puts the cars' result words into
// the header and closes. False when the live file could not be finished.
bool replay_RunEnd();
// A replay run of a file: the results its header holds (position and race
// time) go to the cars, so its results pages show the race as the replay
// after the live finish shows them. The header keeps no best lap: the race
// loop has those from the race run ahead (hud_RaceResultsReplayed). True when
// a player finished that race (has a race time), else false (also outside a
// replay run).
bool replay_RunResults();
// A replay run of a file: true when every car's result words (position and
// race time) are those its header holds, or the header holds none (a run
// that never ended); else false (also outside a replay run).
bool replay_HeaderResultsAgree();
// A file's race, run to the end of what the file holds, did not end as its
// header holds (the race loop's run ahead says so): its controls, or its
// race's facts, are damaged, or were made under other rules. Noted until
// taken; replay_TakeDamaged says whether one was noted since.
void replay_NoteDamaged();
bool replay_TakeDamaged();
// A replay run whose header holds the race block (files of this version):
// its start and options are those the race had, so its race needs no
// trying of starts. False for an older file's run, and outside a replay run.
bool replay_RunHoldsRace();
// True while the live run's file has been written without a failure since its
// begin: only such a run may be replayed.
bool replay_LiveRecorded();
// The run's file between replay_RunBegin and replay_RunEnd, else null: what
// else a run records rides in its packed stream beside the controls.
ReplayFile* replay_CurrentFile();

// One control record per step (the input layer's hooks). Recording stores
// the changes against the record's previous values and makes the live record
// what was stored, so a race and its replay drive alike. Playing sets the
// record from the stream; 0 when the stream has no more (or no valid) data.
uint32_t replay_RecordControls(PlayerControl* record);
uint32_t replay_PlayControls(PlayerControl* record);

// Module start and end: closes a file left open and forgets the packer.
void replay_Init();
void replay_Exit();
