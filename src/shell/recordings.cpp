/*
 * Keeps the saved replays in a singly linked list, filled by scanning the recordings folder, and
 * moves replay bytes between those files and the temporary replay file. The bytes that come in go
 * through record_ReadHeader, which judges them and pulls out the facts of an entry. Loading a
 * recording rewrites the temporary file in plain form; saving reads that file back, stamps a name
 * and time into its header and stores it packed and encrypted under a free name. The functions
 * that take an index count from the head of the one shared list, so an index holds only until the
 * next save or delete. record_Init fills the list and record_Exit frees it.
 */
#include "shell/recordings.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/file_handler.h"
#include "foundation/memory.h"
#include "foundation/packed_file.h"
#include "foundation/strings.h"
#include "platform/files.h"
#include "shell/config_values.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

enum : uint32_t {
    // Mode words of the handler: a recording is packed and encrypted; the
    // temporary file is plain and replaced freely.
    LOAD_MODE = 19,
    TEMP_SAVE_MODE = SAVE_MODE_OVERWRITE,
    // Never overwrite: a name taken meanwhile sends the save to the next one.
    RECORDING_SAVE_MODE = SAVE_MODE_PACK | SAVE_MODE_ENCRYPT,
    // Offsets inside one player record, to be added to that record's start. The flags of player 1,
    // for example, lie at 38 + 1 * 218 + 20 = 276 in the file.
    PLAYER_FLAGS_OFFSET = 20,
    PLAYER_CAR_OFFSET = 21,
    PLAYER_VALUE1_OFFSET = 26,
    PLAYER_VALUE2_OFFSET = 30,
    // Tested as a bit, so other bits in the flags byte don't matter.
    PLAYER_HUMAN = 0x1,
    PLAYER_NAME_BYTES = PLAYER_FLAGS_OFFSET, // the name ends where the flags begin
    // The one bit kept of the header's flags byte, which is why an entry's flag is 0 or 4.
    HEADER_FLAG_MASK = 0x4,
};

// The list owns its entries: each comes from newEntry and goes back through mem_Free.
struct RecordingsState {
    RecordEntry* head = nullptr;
    bool initiated = false;
};

RecordingsState g_recordings;

// The recordings folder with its closing backslash; empty (the game folder)
// when the setting is empty, so a missing setting never means the root.
std::string recordingsFolder()
{
    std::string folder = main_Settings.pathRecordings;
    // Added only when missing, so "Recordings" and "Recordings\" both give "Recordings\" and a
    // file name can be appended directly.
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    return folder;
}

// An entry with every byte zero, so its strings are empty and its link is null from the start.
// Null when there is no memory; the caller owns it until it is linked into the list.
RecordEntry* newEntry()
{
    auto* e = static_cast<RecordEntry*>(mem_Alloc(nullptr, sizeof(RecordEntry), 8));
    if (e)
        std::memset(e, 0, sizeof *e);
    return e;
}

void copyPath(RecordEntry* e, const std::string& path)
{
    // Cuts a longer path to 511 characters, which leaves the last byte for the terminator.
    size_t n = path.size() < RECORD_PATH_SIZE - 1 ? path.size() : RECORD_PATH_SIZE - 1;
    std::memcpy(e->path, path.data(), n);
    e->path[n] = '\0';
}

// Reads one player record into the entry. The caller must have checked that the record lies within
// the data, as nothing here reports a failed read.
void readPlayer(const uint8_t* data, size_t size, uint32_t player, RecordEntry* e)
{
    ByteReader r(data, size);
    size_t base = RECORD_PLAYERS_OFFSET + size_t(player) * RECORD_PLAYER_SIZE;
    r.seek(base);
    // The field is 20 bytes in the file and 24 in the entry, so even a name that fills its field
    // has room for a terminator.
    r.fixedString(e->playerName, sizeof e->playerName, PLAYER_NAME_BYTES);
    r.seek(base + PLAYER_CAR_OFFSET);
    e->playerCar = r.u8();
    // One seek serves both values: the second starts at offset 30, right where the four bytes of
    // the first end.
    r.seek(base + PLAYER_VALUE1_OFFSET);
    e->playerValue1 = r.u32le();
    e->playerValue2 = r.u32le();
}

} // namespace

bool record_ReadHeader(const uint8_t* data, size_t size, RecordEntry* entry, uint32_t firstHuman)
{
    // The minimum size is what lets the fixed offsets further down be read straight from the data
    // without checks of their own. The game type, for one, lies at 38 + 130 + 4 = 172.
    if (!data || !entry || size < RECORD_HEADER_SIZE)
        return false;
    ByteReader r(data, size);
    if (r.u8() != 'B')
        return false;
    // The reads run in file order, so each depends on those before it: flags at byte 1, player
    // count at 2, location at 4, variant at 5, value at 6, name at 10 and save time at 34. The
    // skips pass over byte 3 and bytes 7 to 9.
    uint8_t flags = r.u8();
    uint32_t players = r.u8();
    r.skip(1);
    uint32_t location = r.u8();
    uint32_t variant = r.u8();
    uint8_t value = r.u8();
    r.skip(3);
    r.fixedString(entry->name, sizeof entry->name, RECORD_NAME_SIZE);
    uint32_t saveTime = r.u32le();
    if (r.failed())
        return false;
    // The count comes from the file: never look past the records the header
    // holds, nor past the file.
    if (players > RECORD_MAX_PLAYERS)
        players = RECORD_MAX_PLAYERS;
    // The smallest accepted file gives (4180 - 38) / 218 = 19, the same as RECORD_MAX_PLAYERS.
    size_t fitting = (size - RECORD_PLAYERS_OFFSET) / RECORD_PLAYER_SIZE;
    if (players > fitting)
        players = uint32_t(fitting);
    // Stays 0 when no human is asked for or none is found, so the first record is then the one
    // shown.
    uint32_t chosen = 0;
    if (firstHuman)
        for (uint32_t i = 0; i < players; ++i)
            if (data[RECORD_PLAYERS_OFFSET + size_t(i) * RECORD_PLAYER_SIZE + PLAYER_FLAGS_OFFSET] & PLAYER_HUMAN) {
                chosen = i;
                break;
            }
    readPlayer(data, size, chosen, entry);
    entry->saveTime = saveTime;
    // Location 3 with variant 2 gives 3 * 65536 + 2 = 196610. The variant is a single byte, so it
    // can't spill into the location.
    entry->trackId = location * 65536u + variant;
    entry->headerValue = value;
    entry->flag = flags & HEADER_FLAG_MASK;
    entry->players = uint8_t(players);
    // The mark decides whether the game type byte means anything. Without it the entry gets 255,
    // so a 0 there isn't taken for a real game type.
    entry->gameType = data[RECORD_RACE_BLOCK_MARK] == RECORD_RACE_BLOCK_HELD ? data[RECORD_GAME_TYPE_OFFSET] : uint8_t(RECORD_GAME_TYPE_UNKNOWN);
    return true;
}

const char* replay_TempName()
{
    // Static so that the returned pointer outlives the call. Each call rebuilds the string,
    // following a changed folder setting, so use the pointer before the next call.
    static std::string name;
    name = recordingsFolder() + "$Temp$.RC";
    return name.c_str();
}

char record_FilterChar(char c)
{
    // Plain ASCII ranges, so accented letters, dots and path separators are dropped and a typed
    // name can't lead out of the folder.
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return c;
    return c == ' ' ? '_' : 0;
}

// "Lap 1!" becomes "Lap_1". A null name, or one with nothing to keep, gives an empty string.
void record_FilterName(char* destination, size_t capacity, const char* name)
{
    if (!destination || !capacity)
        return;
    size_t n = 0;
    // One place is held back for the terminator. Dropped characters take no room, so the limit
    // counts only what is kept.
    for (const char* p = name ? name : ""; *p && n + 1 < capacity; ++p)
        if (char c = record_FilterChar(*p))
            destination[n++] = c;
    destination[n] = '\0';
}

void record_Init()
{
    if (g_recordings.initiated) {
        LOG_WARNING("record_Init called when already initiated");
        return;
    }
    // Set before the scan, so an empty folder still counts as initiated and a second call is
    // turned away until record_Exit.
    g_recordings.initiated = true;
    std::string folder = recordingsFolder();
    // A folder that holds no recording yet is an empty list, not an error
    // of the scan.
    std::vector<files::ScanEntry> any;
    if (files::scanFolder(folder.empty() ? "." : folder.c_str(), "*.RCD", &any) != files::ERR_NONE || any.empty())
        return;
    UGP007_FileHandler handler;
    handler.SetDefaultMode(LOAD_MODE);
    // A damaged recording is left out of the list below, and the list stands.
    handler.SetDamageKind(LOG_KIND_WARNING);
    FILE_DIR_ENTRY found;
    // The first argument is 1 to start the scan and 0 to go on with it. It sits in the loop header
    // so that a skipped file still moves on to the next one.
    for (uint32_t r = handler.DirScan(1, folder.c_str(), "*.RCD", &found); r == FILE_OK;
         r = handler.DirScan(0, folder.c_str(), "*.RCD", &found)) {
        if (found.kind == FILE_KIND_FOLDER)
            continue;
        std::string path = folder + found.name;
        uint32_t size = 0;
        auto* data = static_cast<uint8_t*>(handler.LoadFile(path.c_str(), &size));
        if (!data) {
            LOG_WARNING("Couldn't load replay file '", found.name, "' skipped");
            continue;
        }
        // The header is read into a local entry first, so a file that is refused costs no list
        // entry.
        RecordEntry probe{};
        if (!record_ReadHeader(data, size, &probe, 1)) {
            LOG_WARNING("Illegal replay file '", found.name, "' skipped");
            handler.FreeBuffer(data);
            continue;
        }
        handler.FreeBuffer(data);
        RecordEntry* e = newEntry();
        if (!e) {
            LOG_TRACE();
            // Without memory the scan ends here, and the recordings listed so far stay.
            break;
        }
        *e = probe;
        // Must follow the copy of probe, whose empty path would otherwise wipe this one.
        copyPath(e, path);
        // New entries go to the front, so index 0 is the recording found last.
        e->next = g_recordings.head;
        g_recordings.head = e;
    }
}

void record_Exit()
{
    while (g_recordings.head) {
        // The link is read before its entry is freed, as it lives inside that entry.
        RecordEntry* next = g_recordings.head->next;
        mem_Free(g_recordings.head);
        g_recordings.head = next;
    }
    g_recordings.initiated = false;
}

uint32_t record_Count()
{
    uint32_t n = 0;
    for (RecordEntry* e = g_recordings.head; e; e = e->next)
        ++n;
    return n;
}

// Walks index links from the head; an index past the end, or an empty list, gives null. The list
// still owns the entry, so the pointer is good until that recording is deleted or the list is
// freed.
RecordEntry* record_Get(uint32_t index)
{
    RecordEntry* e = g_recordings.head;
    while (e && index--)
        e = e->next;
    return e;
}

RecordEntry* record_GetEntry(uint32_t index) { return record_Get(index); }

const char* record_GetPlayerName(uint32_t index)
{
    RecordEntry* e = record_Get(index);
    return e ? e->playerName : nullptr;
}

// 0 is also the id of location 0 with variant 0, so it doesn't by itself prove that the entry is
// missing.
uint32_t record_GetTrack(uint32_t index)
{
    RecordEntry* e = record_Get(index);
    return e ? e->trackId : 0;
}

uint32_t record_GetPlayerValue1(uint32_t index)
{
    RecordEntry* e = record_Get(index);
    return e ? e->playerValue1 : 0;
}

uint32_t record_GetPlayerValue2(uint32_t index)
{
    RecordEntry* e = record_Get(index);
    return e ? e->playerValue2 : 0;
}

// Turns the stored 0 or 4 into 0 or 1.
uint32_t record_GetHeaderFlag(uint32_t index)
{
    RecordEntry* e = record_Get(index);
    return e && e->flag ? 1 : 0;
}

uint32_t record_GetHeaderValue(uint32_t index)
{
    RecordEntry* e = record_Get(index);
    return e ? e->headerValue : 0;
}

uint32_t record_LoadFile(const char* path, RecordCheckFn check)
{
    if (!path) {
        LOG_NULL_ARG();
        return 0;
    }
    UGP007_FileHandler handler;
    handler.SetDefaultMode(LOAD_MODE);
    uint32_t size = 0;
    void* data = handler.LoadFile(path, &size);
    if (!data) {
        LOG_NOTE("Couldn't load replay file '", path, "'");
        return 0;
    }
    // Read only to learn whether the bytes are a replay; the facts themselves are thrown away.
    RecordEntry facts{};
    if (!record_ReadHeader(static_cast<const uint8_t*>(data), size, &facts, 0)) {
        LOG_ERROR("Not a replay file (damaged or of another kind): ", path);
        handler.FreeBuffer(data);
        return 0;
    }
    // Both tests come before the temporary file is touched, which is what leaves it as it was when
    // a recording is refused.
    if (check && !check(static_cast<const uint8_t*>(data), size)) {
        // The check said why; the file it was about follows.
        const std::string why = log_LastError();
        LOG_ERROR("Replay file refused: ", path, why.empty() ? "" : (" (" + why + ")").c_str());
        handler.FreeBuffer(data);
        return 0;
    }
    const char* temp = replay_TempName();
    uint32_t result = 1;
    if (handler.SavePacked(temp, data, size, TEMP_SAVE_MODE, 0) != FILE_OK) {
        LOG_NOTE("Couldn't save temporary replay file '", temp, "'");
        result = 0;
    }
    handler.FreeBuffer(data);
    return result;
}

uint32_t record_Load(uint32_t index)
{
    RecordEntry* e = record_Get(index);
    return e ? record_LoadFile(e->path) : 0;
}

void record_Delete(uint32_t index)
{
    // Points at the link that leads to the entry, not at the entry, so the head is removed in the
    // same way as any later one.
    RecordEntry** link = &g_recordings.head;
    while (*link && index) {
        link = &(*link)->next;
        --index;
    }
    RecordEntry* e = *link;
    if (!e)
        return;
    *link = e->next;
    // The entry is already out of the list but not yet freed, because its path is still needed to
    // delete the file.
    UGP007_FileHandler handler;
    handler.DeleteFile(e->path);
    mem_Free(e);
}

uint32_t record_Save(const char* name)
{
    if (!name) {
        LOG_NULL_ARG();
        return 0;
    }
    // Owned by this function until it is linked into the list, so each early return has to free
    // it.
    RecordEntry* e = newEntry();
    if (!e) {
        LOG_TRACE();
        return 0;
    }
    str_CopyN(e->name, name, RECORD_NAME_SIZE);
    e->saveTime = uint32_t(std::time(nullptr));

    char filtered[RECORD_PATH_SIZE];
    record_FilterName(filtered, sizeof filtered, name);
    std::string base = recordingsFolder() + filtered;
    // Room for the longest candidate, "<base>98.RCD".
    if (base.size() + 6 >= RECORD_PATH_SIZE) {
        LOG_ERROR("Couldn't find a save name for replay");
        mem_Free(e);
        return 0;
    }

    UGP007_FileHandler handler;
    handler.SetDefaultMode(LOAD_MODE);
    const char* temp = replay_TempName();
    uint32_t size = 0;
    auto* data = static_cast<uint8_t*>(handler.LoadFile(temp, &size));
    RecordEntry facts{};
    if (!data || !record_ReadHeader(data, size, &facts, 0)) {
        // A temporary file too short for the header has no place for the
        // name and time either.
        LOG_ERROR("Couldn't find temporary replay file '", temp, "'");
        if (data)
            handler.FreeBuffer(data);
        mem_Free(e);
        return 0;
    }
    // Name and time are written over the loaded bytes: the name takes bytes 10 to 33 and the time
    // 34 to 37, ending just before the first player record at 38. This must come before the save
    // so that the file carries them.
    ByteWriter w(data + 10, RECORD_NAME_SIZE + 4);
    w.fixedString(e->name, RECORD_NAME_SIZE);
    w.u32le(e->saveTime);
    std::memcpy(e->playerName, facts.playerName, sizeof e->playerName);
    e->playerValue1 = facts.playerValue1;
    e->playerValue2 = facts.playerValue2;
    e->playerCar = facts.playerCar;
    e->trackId = facts.trackId;
    e->headerValue = facts.headerValue;
    e->flag = facts.flag;

    // The first free name wins. A name is taken by exclusive creation, so a
    // file another save made meanwhile is never overwritten: that save keeps
    // its name and this one moves on.
    uint32_t result = 0;
    bool placed = false;
    // Tries "Name.RCD", then "Name0.RCD", "Name1.RCD" and so on up to "Name98.RCD".
    for (uint32_t i = 0; i < RECORD_SAVE_TRIES && !placed; ++i) {
        std::string path = i == 0 ? base + ".RCD" : base + std::to_string(i - 1) + ".RCD";
        if (files::exists(path.c_str()))
            continue;
        uint32_t r = handler.SavePacked(path.c_str(), data, size, RECORDING_SAVE_MODE, 0);
        if (r == FILE_ERR_EXISTS)
            continue;
        // Any answer but "exists" ends the search, so a failed write isn't repeated under the
        // other names and isn't reported as a lack of names.
        placed = true;
        copyPath(e, path);
        if (r != FILE_OK) {
            LOG_ERROR("Can't save replay file '", path.c_str(), "'");
            break;
        }
        LOG_INFO("Saved replay as '", path.c_str(), "'");
        e->next = g_recordings.head;
        g_recordings.head = e;
        // The list owns the entry now; clearing the pointer keeps the cleanup below from freeing
        // it.
        e = nullptr;
        result = 1;
    }
    if (!placed)
        LOG_ERROR("Couldn't find a save name for replay");
    handler.FreeBuffer(data);
    if (e)
        mem_Free(e);
    return result;
}
