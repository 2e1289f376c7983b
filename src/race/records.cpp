#include "race/records.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/file_handler.h"
#include "foundation/packed_file.h"
#include "foundation/strings.h"
#include "platform/files.h"
#include "race/kept_aside.h"

#include <cstring>
#include <string>

const char RECORDS_FILE[] = "Highscores\\Highscores.dta";
const char RECORDS_DEFAULT_FILE[] = "Highscores\\Default_Highscores.dta";

namespace {

// The file is saved packed and encrypted, replacing the old one.
constexpr uint32_t kSaveMode = SAVE_MODE_PACK | SAVE_MODE_ENCRYPT | SAVE_MODE_OVERWRITE;
constexpr uint32_t kTimeMask = 0xFFFFF;
constexpr uint32_t kSet16 = 16;
constexpr uint32_t kDefaultN1Kind0 = 13; // n bases of set 16
constexpr uint32_t kDefaultN1Kind1 = 13 + 31;
constexpr uint32_t kDefaultNLaps0 = 23;
constexpr uint32_t kDefaultNLaps1 = 23 + 29;

struct RecordsState {
    RecordBlock block;
    // An image is read here first: the block changes only when all of it
    // is in range (a block's worth, not allocated for every read).
    RecordBlock incoming;
    bool filled = false;
    // A bad file that could not be moved aside; the save leaves it alone.
    std::string blockedFile;
};

RecordsState g_records;

void fillTable(RecordTable& table, uint32_t n0)
{
    for (uint32_t i = 0; i < RECORDS_ENTRIES; ++i) {
        uint32_t n = n0 + i;
        records_Set(&table.entry[i], RECORDS_NO_TIME, "OBLO", n % 16 + 1, 0, n % 4, n % 2);
    }
}

void fillDefaults(RecordBlock& b)
{
    for (uint32_t t = 0; t < 8; ++t) {
        for (uint32_t v = 0; v < 2; ++v) {
            uint32_t s = 2 * t + v;
            fillTable(b.overall[s][0], t + v);
            fillTable(b.overall[s][1], t + v + 17);
            for (uint32_t c = 0; c < RECORDS_LAP_SLOTS; ++c) {
                fillTable(b.perLaps[s][0][c], t + v + c);
                fillTable(b.perLaps[s][1][c], t + v + c + 21);
            }
        }
    }
    fillTable(b.overall[kSet16][0], kDefaultN1Kind0);
    fillTable(b.overall[kSet16][1], kDefaultN1Kind1);
    for (uint32_t c = 0; c < RECORDS_LAP_SLOTS; ++c) {
        fillTable(b.perLaps[kSet16][0][c], kDefaultNLaps0 + c);
        fillTable(b.perLaps[kSet16][1][c], kDefaultNLaps1 + c);
    }
    // Emptied whole: the file holds all 64 bytes, and a block filled again
    // after a load must not carry the loaded texts' tails into it.
    std::memset(b.name1, 0, sizeof b.name1);
    std::memset(b.name2, 0, sizeof b.name2);
}

RecordBlock& block()
{
    if (!g_records.filled) {
        fillDefaults(g_records.block);
        g_records.filled = true;
    }
    return g_records.block;
}

// The set of a selector, or -1 when it has none.
int32_t setOf(uint32_t selector)
{
    uint32_t track = selector >> 16;
    uint32_t variant = selector & 0xFFFF;
    if (track >= 1 && track <= 8 && variant <= 1)
        return int32_t(2 * (track - 1) + variant);
    if (track == 9 && variant == 3)
        return int32_t(kSet16);
    return -1;
}

uint32_t timeOf(const BestTimeEntry& e) { return (e.packed >> 11) & kTimeMask; }

// Inserts behind every entry of equal or better time; the last entry drops out.
int32_t insertInto(RecordTable& table, uint32_t time, const char* name, uint32_t car, uint32_t a, uint32_t b,
                   uint32_t c)
{
    for (uint32_t p = 0; p < RECORDS_ENTRIES; ++p) {
        if (timeOf(table.entry[p]) > time) {
            for (uint32_t k = RECORDS_ENTRIES - 1; k > p; --k)
                table.entry[k] = table.entry[k - 1];
            records_Set(&table.entry[p], time, name, car, a, b, c);
            return int32_t(p);
        }
    }
    return -1;
}

void readTable(ByteReader& in, RecordTable& table)
{
    for (BestTimeEntry& e : table.entry) {
        in.bytes(e.name, sizeof e.name);
        e.packed = in.u32le();
    }
}

// What no table the game writes holds, or null: a time beyond "no time",
// a table out of order (best first), a name not padded with zeros.
const char* tableRefusal(const RecordTable& table)
{
    for (uint32_t i = 0; i < RECORDS_ENTRIES; ++i) {
        const BestTimeEntry& e = table.entry[i];
        if (timeOf(e) > RECORDS_NO_TIME)
            return "a time beyond 99 minutes";
        if (i > 0 && timeOf(e) < timeOf(table.entry[i - 1]))
            return "a table not in order of time";
        // One comparison of the tail, not one a byte: a whole file's 8,840
        // names are checked at every load.
        static constexpr char kZeros[RECORDS_NAME_SIZE] = {};
        const size_t length = strnlen(e.name, RECORDS_NAME_SIZE);
        if (std::memcmp(e.name + length, kZeros, RECORDS_NAME_SIZE - length) != 0)
            return "a name not padded with zeros";
    }
    return nullptr;
}

void writeTable(ByteWriter& out, const RecordTable& table)
{
    for (const BestTimeEntry& e : table.entry) {
        out.bytes(e.name, sizeof e.name);
        out.u32le(e.packed);
    }
}

// Applies fn to every table in file order.
template <typename Block, typename Fn>
void forEachTable(Block& b, Fn fn)
{
    for (auto& set : b.overall)
        for (auto& table : set)
            fn(table);
    for (auto& set : b.perLaps)
        for (auto& kind : set)
            for (auto& table : kind)
                fn(table);
}

// A bad file kept aside; when it cannot be, the save at shut-down leaves it
// alone.
bool keepAside(const char* name, const char* reason)
{
    if (race_KeepAside(name, reason))
        return true;
    LOG_ERROR("Can't keep the best-time file aside, it will not be overwritten:", name);
    g_records.blockedFile = name;
    return false;
}

// Makes the folder part of a game path when it is missing.
void makeFolderOf(const char* name)
{
    std::string folder(name);
    size_t cut = folder.find_last_of("\\/");
    if (cut == std::string::npos || cut == 0)
        return;
    folder.resize(cut);
    if (!files::isDirectory(folder.c_str()))
        files::createDirectory(folder.c_str());
}

} // namespace

void records_Set(BestTimeEntry* entry, uint32_t time, const char* name, uint32_t car, uint32_t a, uint32_t b, uint32_t c)
{
    if (!entry) {
        LOG_NULL_ARG();
        return;
    }
    std::memset(entry->name, 0, sizeof entry->name);
    if (name)
        std::memcpy(entry->name, name, strnlen(name, RECORDS_NAME_SIZE));
    entry->packed = (car & 0x1F) | (a & 0x3) << 5 | (b & 0x7) << 7 | (c & 0x1) << 10 | (time & kTimeMask) << 11 |
                    ((car >> 5) & 0x1) << 31;
}

void records_Get(const BestTimeEntry* entry, uint32_t* time, char* name, uint32_t* car, uint32_t* a, uint32_t* b,
                 uint32_t* c)
{
    if (!entry) {
        LOG_NULL_ARG();
        return;
    }
    uint32_t w = entry->packed;
    if (time)
        *time = timeOf(*entry);
    if (name) {
        std::memcpy(name, entry->name, RECORDS_NAME_SIZE);
        name[RECORDS_NAME_SIZE] = 0;
    }
    if (car)
        *car = (w & 0x1F) | (w >> 31) << 5;
    if (a)
        *a = (w >> 5) & 0x3;
    if (b)
        *b = (w >> 7) & 0x7;
    if (c)
        *c = (w >> 10) & 0x1;
}

uint32_t records_LapSlot(uint32_t laps)
{
    return laps >= 1 && laps <= RECORDS_LAP_SLOTS ? laps - 1 : uint32_t(RECORDS_NO_SLOT);
}

RecordTable* records_Lookup(uint32_t selector, uint32_t laps, uint32_t kind, RecordTable** perLaps)
{
    if (perLaps)
        *perLaps = nullptr;
    int32_t set = setOf(selector);
    if (set < 0 || kind >= RECORDS_KINDS)
        return nullptr;
    RecordBlock& b = block();
    uint32_t slot = records_LapSlot(laps);
    if (perLaps && slot != RECORDS_NO_SLOT)
        *perLaps = &b.perLaps[set][kind][slot];
    return &b.overall[set][kind];
}

int32_t records_Insert(uint32_t selector, uint32_t kind, uint32_t laps, uint32_t overallTime, uint32_t lapsTime,
                       const char* name, uint32_t car, uint32_t a, uint32_t b, uint32_t c)
{
    if (overallTime > RECORDS_NO_TIME)
        return -1;
    RecordTable* perLaps = nullptr;
    RecordTable* overall = records_Lookup(selector, laps, kind, &perLaps);
    if (!overall)
        return -1;
    int32_t position = -1;
    if (overallTime != 0)
        position = insertInto(*overall, overallTime, name, car, a, b, c);
    int32_t lapsPosition = -1;
    if (perLaps && lapsTime >= 1 && lapsTime <= RECORDS_NO_TIME)
        lapsPosition = insertInto(*perLaps, lapsTime, name, car, a, b, c);
    if (position <= 0 || lapsPosition < 0)
        return position;
    return lapsPosition < position ? lapsPosition : position;
}

uint32_t records_GetEntry(uint32_t position, uint32_t selector, uint32_t kind, uint32_t* time, char* name,
                          uint32_t* car, uint32_t* a, uint32_t* b, uint32_t* c)
{
    // No lap count has a per-laps table of 0 laps: the overall table serves.
    return records_GetLapsEntry(position, selector, kind, 0, time, name, car, a, b, c);
}

bool records_GetLapsEntry(uint32_t position, uint32_t selector, uint32_t kind, uint32_t laps, uint32_t* time,
                              char* name, uint32_t* car, uint32_t* a, uint32_t* b, uint32_t* c)
{
    if (position >= RECORDS_ENTRIES)
        return false;
    RecordTable* perLaps = nullptr;
    const RecordTable* table = records_Lookup(selector, laps, kind, &perLaps);
    if (!table)
        return false;
    records_Get(&(perLaps ? perLaps : table)->entry[position], time, name, car, a, b, c);
    return true;
}

RecordBlock* records_GetTable(uint32_t* size)
{
    if (size)
        *size = RECORDS_FILE_SIZE;
    return &block();
}

const char* records_GetName1() { return block().name1; }

const char* records_GetName2() { return block().name2; }

void records_SetName1(const char* text) { str_CopyCut(block().name1, sizeof block().name1, text); }

void records_SetName2(const char* text) { str_CopyCut(block().name2, sizeof block().name2, text); }

std::vector<uint8_t> records_WriteImage()
{
    std::vector<uint8_t> image;
    records_WriteImage(&image);
    return image;
}

void records_WriteImage(std::vector<uint8_t>* image)
{
    if (!image) {
        LOG_NULL_ARG();
        return;
    }
    const RecordBlock& b = block();
    // The image's size is fixed: written in place, not grown field by field.
    image->resize(RECORDS_FILE_SIZE);
    ByteWriter out(image->data(), image->size());
    forEachTable(b, [&](const RecordTable& table) { writeTable(out, table); });
    out.bytes(b.name1, sizeof b.name1);
    out.bytes(b.name2, sizeof b.name2);
}

namespace {

// The block from a whole image, or why not: it changes only when every
// table is in range.
const char* readImage(const void* data, size_t size)
{
    if (!data || size != RECORDS_FILE_SIZE)
        return "the wrong size";
    // With the size checked every read below succeeds, and fills every
    // byte of the block. Each table is checked as it is read: the first
    // out of range ends the read (the block is left as it was).
    RecordBlock& b = g_records.incoming;
    ByteReader in(data, size);
    const char* refusal = nullptr;
    forEachTable(b, [&](RecordTable& table) {
        if (refusal)
            return;
        readTable(in, table);
        refusal = tableRefusal(table);
    });
    if (refusal)
        return refusal;
    in.bytes(b.name1, sizeof b.name1);
    in.bytes(b.name2, sizeof b.name2);
    // The texts are handed out as C strings.
    b.name1[RECORDS_TEXT_SIZE - 1] = 0;
    b.name2[RECORDS_TEXT_SIZE - 1] = 0;
    g_records.block = b;
    g_records.filled = true;
    return nullptr;
}

} // namespace

bool records_ReadImage(const void* data, size_t size)
{
    if (const char* refusal = readImage(data, size)) {
        LOG_ERROR(("Best-time table refused, it has " + std::string(refusal)).c_str());
        return false;
    }
    return true;
}

bool records_LoadFile(const char* name)
{
    if (!name) {
        LOG_NULL_ARG();
        return false;
    }
    block();
    // A save killed before its rename leaves its temporary beside the file.
    const std::string host = files::absolutePath(name);
    const size_t cut = host.rfind('/');
    for (const std::string& removed : files::sweepTemporaries(cut == std::string::npos ? "." : host.substr(0, cut)))
        LOG_INFO("Removed '", removed.c_str(), "', the temporary file of a best-time save that was cut off");
    if (!files::exists(name))
        return true; // no best times saved yet: the defaults stand
    UGP007_FileHandler handler;
    // A damaged file is kept aside below, and the defaults stand.
    handler.SetDamageKind(LOG_KIND_WARNING);
    uint32_t size = 0;
    void* data = handler.LoadFile(name, &size);
    if (!data)
        return keepAside(name, "Best-time file can't be read,");
    const char* refusal = readImage(data, size);
    handler.FreeBuffer(data);
    if (refusal)
        return keepAside(name, ("Best-time file refused, it has " + std::string(refusal) + ",").c_str());
    return true;
}

bool records_SaveFile(const char* name)
{
    if (!name) {
        LOG_NULL_ARG();
        return false;
    }
    if (!g_records.blockedFile.empty() && g_records.blockedFile == name) {
        LOG_ERROR("Best-time file not written, the bad one is still there:", name);
        return false;
    }
    std::vector<uint8_t> image = records_WriteImage();
    makeFolderOf(name);
    UGP007_FileHandler handler;
    if (handler.SavePacked(name, image.data(), uint32_t(image.size()), kSaveMode, 0) != FILE_OK) {
        LOG_TRACE();
        return false;
    }
    return true;
}

void records_Reset()
{
    g_records.filled = false;
    g_records.blockedFile.clear();
}
