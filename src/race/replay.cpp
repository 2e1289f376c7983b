#include "race/replay.h"

#include "race/car_setup_file.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/strings.h"
#include "platform/files.h"
#include "race/hud.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "shell_media/control_layout.h"
#include "shell/recordings.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

struct ReplayFile {
    files::Handle handle = files::INVALID_HANDLE;
    bool writing = false;
};

namespace {

enum : uint32_t {
    GROUP = 8,
    // Entry offsets.
    ENTRY_FLAGS = 20,
    ENTRY_CAR = 21,
    ENTRY_CAR_WORD = 22,
    ENTRY_TYRE = 23,
    ENTRY_DRIVER = 24,
    ENTRY_RESULT_A = 26,
    ENTRY_RESULT_B = 30,
    ENTRY_RESPONSE = 34,
    ENTRY_SETUP = 46,
    ENTRY_FREE = 130, // an entry's bytes from here on were always written 0
    // Header offsets.
    HDR_FLAGS = 1,
    HDR_PLAYERS = 2,
    HDR_LAPS = 3,
    HDR_LOCATION = 4,
    HDR_VARIANT = 5,
    HDR_ATMOSPHERE = 6,
    HDR_DIFFICULTY = 7,
    HDR_TRACK_MODE = 8,
    // 0 in the files of older versions, which hold the race's values above
    // alone; RACE_BLOCK_HELD when the race block below holds the rest.
    HDR_RACE_BLOCK = RECORD_RACE_BLOCK_MARK,
    RACE_BLOCK_HELD = RECORD_RACE_BLOCK_HELD,
    // The race block, in bytes the first entry (a replay has at least one
    // player) always left 0: every option of the race (its start among
    // them), the kind of game, the damage and black-flag rules, and the
    // trackside objects the physics had. Its place is the recordings list's
    // too, which reads the kind of game from it.
    RACE_BLOCK = RECORD_RACE_BLOCK,
    RACE_GAME_TYPE = RECORD_GAME_TYPE_OFFSET,
    RACE_BLOCK_SIZE = 8,
    // The rules mark, after the race block in the same zeros.
    HDR_RULES = REPLAY_RULES_OFFSET,
    // Control record.
    CODE_NONE = 0,
    CODE_ONE = 1,
    CODE_TWO = 2,
    CODE_FOUR = 3,
    PAIR_SECOND = 0x80000000u, // marks the change word of a pair's second action
    H_FOURTH_ON = 0x08,
    H_EVENT = 7,
};
// The rules mark follows the race block, inside the first entry.
static_assert(uint32_t(HDR_RULES) == uint32_t(RACE_BLOCK) + uint32_t(RACE_BLOCK_SIZE) &&
              uint32_t(HDR_RULES) + 2u <= uint32_t(REPLAY_PLAYERS_OFFSET) + uint32_t(REPLAY_PLAYER_SIZE));
// The race block lies in bytes the first entry never writes.
static_assert(uint32_t(RACE_BLOCK) == uint32_t(REPLAY_PLAYERS_OFFSET) + uint32_t(ENTRY_FREE) && uint32_t(RACE_GAME_TYPE) == uint32_t(RACE_BLOCK) + 4u);

// The single-code actions of the control record's low bits 1..6, and the
// actions of the event byte 0..3.
const uint32_t kCodeActions[] = {5, 6, 8, 9, 10, 11};
const uint32_t kEventActions[] = {12, 13, 14, 7};

struct Packer {
    uint32_t position = 0; // 0..7 within the group
    uint8_t flags = 0;
    uint8_t previous = 0;
    uint8_t pending[GROUP] = {};
    uint32_t pendingCount = 0;
};

struct ReplayState {
    Packer packer;
    ReplayFile file;
    ReplayFile* open = nullptr; // the run's file, between RunBegin and RunEnd
    bool liveFailed = false;
    // The replay run's header: the results its live run's end wrote.
    uint32_t resultPlayers = 0;
    uint32_t resultPosition[REPLAY_MAX_PLAYERS] = {};
    uint32_t resultRaceTime[REPLAY_MAX_PLAYERS] = {};
    bool finishedRace = false; // a player has a race time
    bool holdsRace = false;    // the replay run's header has the race block
    // The player's own values a replay file's set-up replaces for its run,
    // given back by replay_SetupRestore.
    char keptName[RACE_TEXT_SIZE] = {};
    uint32_t keptGameType = 0, keptDamage = 0, keptRules = 0, keptObjectDetail = 0;
    bool fromFile = false; // the race set-up is a replay file's
    // A file's race did not end as its header holds (replay_NoteDamaged).
    bool damaged = false;
};

ReplayState g_replay;

ReplayFile* openFile(bool writing)
{
    if (g_replay.file.handle != files::INVALID_HANDLE)
        files::close(g_replay.file.handle);
    g_replay.file = ReplayFile{};
    g_replay.packer = Packer{};
    const char* name = replay_TempName();
    files::Handle handle = files::INVALID_HANDLE;
    uint32_t error;
    if (writing) {
        error = files::open(name, files::Access::ReadWrite, files::Disposition::OpenAlways, &handle, nullptr);
        if (!error && (error = files::truncate(handle, 0)) != 0)
            files::close(handle);
    } else {
        error = files::open(name, files::Access::Read, files::Disposition::OpenExisting, &handle, nullptr);
    }
    if (error) {
        LOG_ERROR(writing ? "Replay file couldn't be opened for writing"
                          : "Replay file couldn't be opened for reading");
        return nullptr;
    }
    g_replay.file.handle = handle;
    g_replay.file.writing = writing;
    return &g_replay.file;
}

bool writeRaw(ReplayFile* file, const uint8_t* bytes, size_t n)
{
    return n == 0 || files::write(file->handle, bytes, n) == 0;
}

// A group as the file holds it: its flag byte, then the bytes that differ.
bool writeGroup(ReplayFile* file, const Packer& p)
{
    uint8_t group[1 + GROUP];
    group[0] = p.flags;
    std::memcpy(group + 1, p.pending, p.pendingCount);
    return writeRaw(file, group, 1 + p.pendingCount);
}

bool packByte(ReplayFile* file, uint8_t b)
{
    Packer& p = g_replay.packer;
    const uint32_t pendingBefore = p.pendingCount;
    if (p.position == 0)
        p.previous = 0;
    if (b == p.previous)
        p.flags |= uint8_t(1u << p.position);
    else
        p.pending[p.pendingCount++] = b;
    p.previous = b;
    if (++p.position < GROUP)
        return true;
    if (!writeGroup(file, p)) {
        // The byte was not stored: the group stays as it was before it.
        p.position = GROUP - 1;
        p.flags &= uint8_t(~(1u << p.position));
        p.pendingCount = pendingBefore;
        p.previous = pendingBefore ? p.pending[pendingBefore - 1] : 0;
        LOG_ERROR("Replay file couldn't be saved to");
        return false;
    }
    p = Packer{};
    return true;
}

bool unpackByte(ReplayFile* file, uint8_t* b)
{
    Packer& p = g_replay.packer;
    if (p.position == 0) {
        if (!replay_Read(file, &p.flags, 1))
            return false;
        p.previous = 0;
    }
    if (!(p.flags & (1u << p.position))) {
        if (!replay_Read(file, &p.previous, 1))
            return false;
    }
    *b = p.previous;
    p.position = (p.position + 1) % GROUP;
    return true;
}

void writeSetup(ByteWriter& w, const PHY_CARSETUP& s)
{
    for (float ratio : s.gearRatio)
        w.f32le(ratio);
    w.f32le(s.brakeBalance);
    for (uint32_t word :
         {s.antiSpinSystem, s.antiRollBarFront, s.antiRollBarRear, s.dampersFront, s.dampersRear, s.toeFront, s.toeRear,
          s.camberFront, s.camberRear, s.rideheightFront, s.rideheightRear, s.editorWord18, s.editorWord19})
        w.u32le(word);
    w.f32le(s.editorWord20);
}

void readSetup(ByteReader& r, PHY_CARSETUP& s)
{
    for (float& ratio : s.gearRatio)
        ratio = r.f32le();
    s.brakeBalance = r.f32le();
    for (uint32_t* word : {&s.antiSpinSystem, &s.antiRollBarFront, &s.antiRollBarRear, &s.dampersFront, &s.dampersRear,
                           &s.toeFront, &s.toeRear, &s.camberFront, &s.camberRear, &s.rideheightFront,
                           &s.rideheightRear, &s.editorWord18, &s.editorWord19})
        *word = r.u32le();
    s.editorWord20 = r.f32le();
}

size_t entryOffset(uint32_t player) { return REPLAY_PLAYERS_OFFSET + size_t(player) * REPLAY_PLAYER_SIZE; }

// A name's field: its characters, zeros after them, no terminator when it
// fills the field.
void putName(uint8_t* field, const char* name)
{
    const size_t n = strnlen(name, REPLAY_NAME_BYTES);
    std::memcpy(field, name, n);
    std::memset(field + n, 0, REPLAY_NAME_BYTES - n);
}

// The change of one pair of actions (0 and 1, or 2 and 3) as its code and
// change word. Only one action's change fits: the first one's when it
// changed; the second one's change then waits a step, so the live record
// keeps its previous value, as a replay will.
uint32_t pairChange(PlayerControl* record, uint32_t first, uint32_t* word)
{
    uint32_t* v = record->values;
    const uint32_t* prev = record->previous;
    // The marker bit cannot be a value's: the live value drops it as the stream must.
    v[first] &= ~PAIR_SECOND;
    v[first + 1] &= ~PAIR_SECOND;
    uint32_t d = v[first] ^ prev[first];
    if (d) {
        v[first + 1] = prev[first + 1];
    } else {
        d = v[first + 1] ^ prev[first + 1];
        if (!d)
            return CODE_NONE;
        d |= PAIR_SECOND;
    }
    *word = d;
    if (!(d & 0x00FFFFFFu))
        return CODE_ONE;
    if (!(d & 0x0000FFFFu))
        return CODE_TWO;
    return CODE_FOUR;
}

// The bytes of a change word for its code.
uint32_t codeBytes(uint32_t code) { return code == CODE_ONE ? 1 : code == CODE_TWO ? 2 : code == CODE_FOUR ? 4 : 0; }

uint32_t putWord(uint8_t* out, uint32_t code, uint32_t word)
{
    const uint32_t n = codeBytes(code);
    for (uint32_t i = 0; i < n; ++i)
        out[i] = uint8_t(word >> (24 - 8 * i));
    return n;
}

bool readWord(ReplayFile* file, uint32_t code, uint32_t* word)
{
    const uint32_t n = codeBytes(code);
    uint8_t bytes[4] = {};
    if (!replay_ReadPacked(file, bytes, n))
        return false;
    *word = 0;
    for (uint32_t i = 0; i < n; ++i)
        *word |= uint32_t(bytes[i]) << (24 - 8 * i);
    return true;
}

void applyPair(PlayerControl* record, uint32_t first, uint32_t word)
{
    if (word & PAIR_SECOND)
        record->values[first + 1] = record->previous[first + 1] ^ (word & ~PAIR_SECOND);
    else
        record->values[first] = record->previous[first] ^ word;
}

bool isOn(uint32_t value) { return value > GINPUT_ON_LEVEL; }

// The race's track table entry of a location and variant, -1 when none.
int32_t trackIndex(uint32_t location, uint32_t variant)
{
    const RaceSetupBlock& r = RaceSetup;
    for (uint32_t t = 0; r.Tracks && t < r.TrackCount; ++t)
        if (track_LocationIndex(r.Tracks[t]) == location && track_VariantIndex(r.Tracks[t]) == variant)
            return int32_t(t);
    return -1;
}

// What of a header shows it damaged, empty when nothing does: bytes every
// version left 0 (a flag bit no field has, the room after the players'
// count, a player's spare bytes, a name or set-up where the player has
// none) hold something. A flipped bit in the count or a field would make
// another race of it.
std::string damageOf(const uint8_t* header)
{
    const uint8_t knownFlags = REPLAY_HDR_UNDER_WAY | REPLAY_HDR_NETWORK | REPLAY_HDR_TRACK_MODE | REPLAY_HDR_CPU_ASSISTS;
    if (header[HDR_FLAGS] & ~knownFlags)
        return "header flags " + std::to_string(header[HDR_FLAGS]);
    if (header[HDR_RACE_BLOCK] > RACE_BLOCK_HELD)
        return "race block mark " + std::to_string(header[HDR_RACE_BLOCK]);
    const uint32_t players = header[HDR_PLAYERS];
    auto zeros = [](const uint8_t* from, size_t count) {
        return std::all_of(from, from + count, [](uint8_t b) { return b == 0; });
    };
    const uint8_t knownPlayerFlags =
        REPLAY_PLAYER_HUMAN | REPLAY_PLAYER_MANUAL | REPLAY_PLAYER_CAR_FLAG0 | REPLAY_PLAYER_NETWORK;
    for (uint32_t i = 0; i < REPLAY_MAX_PLAYERS; ++i) {
        const uint8_t* e = header + entryOffset(i);
        if (i >= players) {
            if (!zeros(e, REPLAY_PLAYER_SIZE))
                return "data past player " + std::to_string(players);
            continue;
        }
        const std::string player = "player " + std::to_string(i + 1) + "'s ";
        if (e[ENTRY_FLAGS] & ~knownPlayerFlags)
            return player + "flags " + std::to_string(e[ENTRY_FLAGS]);
        // The first entry's spare bytes hold the race block, where the file
        // marks it held, and the rules mark after it.
        const size_t spare = i == 0 ? size_t(HDR_RULES) + 2 - entryOffset(0) : size_t(ENTRY_FREE);
        const bool blockUnheld = i == 0 && header[HDR_RACE_BLOCK] != RACE_BLOCK_HELD;
        const bool human = e[ENTRY_FLAGS] & REPLAY_PLAYER_HUMAN;
        const bool named = (e[ENTRY_FLAGS] & REPLAY_PLAYER_NETWORK) || e[ENTRY_DRIVER] >= REPLAY_NAMED_DRIVER;
        if (!zeros(e + spare, REPLAY_PLAYER_SIZE - spare) || e[ENTRY_DRIVER + 1] != 0 ||
            (blockUnheld && !zeros(e + ENTRY_FREE, RACE_BLOCK_SIZE)))
            return player + "spare bytes set";
        if (!human && !zeros(e + ENTRY_RESPONSE, ENTRY_FREE - ENTRY_RESPONSE))
            return player + "set-up, not a player's";
        if (!named && !zeros(e, REPLAY_NAME_BYTES))
            return player + "name, not a person's";
    }
    return {};
}

} // namespace

void replay_Init() { replay_Exit(); }

void replay_Exit()
{
    if (g_replay.file.handle != files::INVALID_HANDLE)
        files::close(g_replay.file.handle);
    g_replay = ReplayState{};
}

ReplayFile* replay_OpenWrite() { return openFile(true); }

ReplayFile* replay_OpenRead() { return openFile(false); }

void replay_Close(ReplayFile* file)
{
    if (!file || file->handle == files::INVALID_HANDLE)
        return;
    files::close(file->handle);
    file->handle = files::INVALID_HANDLE;
    if (g_replay.open == file)
        g_replay.open = nullptr;
}

bool replay_CloseWrite(ReplayFile* file)
{
    if (!file || file->handle == files::INVALID_HANDLE)
        return false;
    Packer& p = g_replay.packer;
    bool result = true;
    if (p.position && !writeGroup(file, p)) {
        LOG_ERROR("Replay file couldn't be saved to");
        result = false;
    }
    p = Packer{};
    replay_Close(file);
    return result;
}

bool replay_Write(ReplayFile* file, const uint8_t* bytes, size_t n)
{
    if (!file || !bytes || file->handle == files::INVALID_HANDLE)
        return false;
    if (!writeRaw(file, bytes, n)) {
        LOG_ERROR("Replay file couldn't be saved to");
        return false;
    }
    return true;
}

uint32_t replay_Read(ReplayFile* file, uint8_t* bytes, size_t n)
{
    if (!file || !bytes || file->handle == files::INVALID_HANDLE)
        return 0;
    // The platform's read goes on until the count or the file's end.
    size_t got = 0;
    return files::read(file->handle, bytes, n, &got) == 0 && got == n ? 1 : 0;
}

uint32_t replay_WritePacked(ReplayFile* file, const uint8_t* bytes, size_t n)
{
    if (!file || !bytes || file->handle == files::INVALID_HANDLE)
        return 0;
    for (size_t i = 0; i < n; ++i)
        if (!packByte(file, bytes[i]))
            return 0;
    return 1;
}

uint32_t replay_ReadPacked(ReplayFile* file, uint8_t* bytes, size_t n)
{
    if (!file || !bytes || file->handle == files::INVALID_HANDLE)
        return 0;
    for (size_t i = 0; i < n; ++i)
        if (!unpackByte(file, &bytes[i]))
            return 0;
    return 1;
}

void replay_BuildHeader(uint8_t header[REPLAY_HEADER_SIZE])
{
    const RaceSetupBlock& r = RaceSetup;
    ByteWriter w(header, REPLAY_HEADER_SIZE);
    w.zeros(REPLAY_HEADER_SIZE);
    header[0] = REPLAY_MAGIC;
    uint8_t flags = 0;
    if (r.State & STATE_UNDER_WAY_A)
        flags |= REPLAY_HDR_UNDER_WAY;
    if (r.State & STATE_NETWORK)
        flags |= REPLAY_HDR_NETWORK;
    if (r.RaceOptions & RACE_OPT_TRACK_MODE)
        flags |= REPLAY_HDR_TRACK_MODE;
    if (r.RaceOptions & RACE_OPT_CPU_ASSISTS)
        flags |= REPLAY_HDR_CPU_ASSISTS;
    header[HDR_FLAGS] = flags;
    header[HDR_PLAYERS] = uint8_t(race_PlayerCount());
    header[HDR_LAPS] = uint8_t(r.GameNLaps);
    header[HDR_LOCATION] = uint8_t(r.TrackLocation);
    header[HDR_VARIANT] = uint8_t(r.TrackVariant);
    header[HDR_ATMOSPHERE] = uint8_t(r.GameAtmosphere);
    header[HDR_DIFFICULTY] = uint8_t(r.GameDifficulty);
    header[HDR_TRACK_MODE] = uint8_t(r.GameTrackMode);
    header[HDR_RACE_BLOCK] = RACE_BLOCK_HELD;
    ByteWriter rules(header + HDR_RULES, 2);
    rules.u16le(REPLAY_RULES_CURRENT);
    ByteWriter race(header + RACE_BLOCK, RACE_BLOCK_SIZE);
    race.u32le(r.RaceOptions);
    race.u8(uint8_t(r.GameType));
    race.u8(uint8_t(r.GameDamage));
    race.u8(uint8_t(r.GameRules));
    race.u8(uint8_t(r.TrackObjectDetail));
    for (uint32_t i = 0; i < race_PlayerCount(); ++i) {
        const PHY_CAR& car = r.Cars[i];
        uint8_t* e = header + entryOffset(i);
        const bool human = car.playerType == PHY_PLAYER_HUMAN;
        const bool network = car.playerType == PHY_PLAYER_NETWORK;
        if (network)
            putName(e, car.name);
        else if (car.driverId >= REPLAY_NAMED_DRIVER)
            putName(e, r.PlayerName);
        uint8_t playerFlags = network ? uint8_t(REPLAY_PLAYER_NETWORK) : uint8_t(0);
        if (human)
            playerFlags |= REPLAY_PLAYER_HUMAN;
        if (human && r.GameTransmission)
            playerFlags |= REPLAY_PLAYER_MANUAL;
        if (car.carFlags & 1)
            playerFlags |= REPLAY_PLAYER_CAR_FLAG0;
        e[ENTRY_FLAGS] = playerFlags;
        e[ENTRY_CAR] = uint8_t(car.carModelId);
        e[ENTRY_CAR_WORD] = uint8_t(car.carModelWord);
        e[ENTRY_TYRE] = uint8_t(car.tyre);
        e[ENTRY_DRIVER] = uint8_t(car.driverId);
        if (!human)
            continue;
        const ControlLayout* layout = car.input.control.layout;
        std::memcpy(e + ENTRY_RESPONSE, layout ? layout->response : car.input.control.response, GINPUT_RESPONSE_SIZE);
        ByteWriter setup(e + ENTRY_SETUP, sizeof(PHY_CARSETUP));
        writeSetup(setup, car.humanSetup);
    }
}

bool replay_CheckHeader(const uint8_t* header, size_t size)
{
    if (!header || size < REPLAY_HEADER_SIZE)
        return false;
    if (header[0] != REPLAY_MAGIC) {
        LOG_ERROR("Illegal replay header");
        return false;
    }
    const uint32_t players = header[HDR_PLAYERS];
    if (players > REPLAY_MAX_PLAYERS) {
        LOG_ERROR("Number of race players too high !!!");
        return false;
    }
    const RaceSetupBlock& r = RaceSetup;
    if (trackIndex(header[HDR_LOCATION], header[HDR_VARIANT]) < 0) {
        LOG_ERROR("Replay track not found!");
        return false;
    }
    // What a race is set up with: a race of no laps never ends, and the
    // weather and difficulty index tables.
    const uint32_t laps = header[HDR_LAPS];
    if (laps < 1 || laps > RACE_MAX_LAPS) {
        LOG_ERROR("Replay header out of range: laps ", std::to_string(laps).c_str());
        return false;
    }
    if (header[HDR_ATMOSPHERE] > REPLAY_MAX_ATMOSPHERE) {
        LOG_ERROR("Replay header out of range: weather ", std::to_string(header[HDR_ATMOSPHERE]).c_str());
        return false;
    }
    if (header[HDR_DIFFICULTY] > REPLAY_MAX_DIFFICULTY) {
        LOG_ERROR("Replay header out of range: difficulty ", std::to_string(header[HDR_DIFFICULTY]).c_str());
        return false;
    }
    // The kind of game picks the results page and the flag rules: one past
    // the last kind would pick neither.
    if (header[HDR_RACE_BLOCK] == RACE_BLOCK_HELD && header[RACE_GAME_TYPE] > REPLAY_MAX_GAME_TYPE) {
        const std::string what = "kind of game " + std::to_string(header[RACE_GAME_TYPE]);
        LOG_WARNING("Replay header out of range", what.c_str());
        LOG_ERROR("Illegal replay header");
        return false;
    }
    // A car, driver or tyre outside the tables would be read past their ends
    // when the race loads. A replay plays back a player's controls: without
    // one it has nothing to play and nothing that ends it.
    // A person's driver id stands for one of the race's players (their
    // name is stored), so it is one of as many ids as the grid has places.
    bool human = false;
    for (uint32_t i = 0; i < players; ++i) {
        const uint8_t* e = header + entryOffset(i);
        const uint32_t driver = e[ENTRY_DRIVER];
        const bool named = driver >= REPLAY_NAMED_DRIVER && driver < REPLAY_NAMED_DRIVER + REPLAY_MAX_PLAYERS;
        const char* field = nullptr;
        uint32_t value = 0;
        if (!r.CarData || e[ENTRY_CAR] >= r.CarDataCount)
            field = "car", value = e[ENTRY_CAR];
        else if (!named && !(r.Drivers && driver < r.DriverCount))
            field = "driver", value = driver;
        else if (e[ENTRY_TYRE] >= REPLAY_TYRES)
            field = "tyre", value = e[ENTRY_TYRE];
        if (field) {
            const std::string what = "player " + std::to_string(i + 1) + "'s " + field + " " + std::to_string(value);
            // The field in a line of its own: the error is what the page
            // tells the player, beside the file.
            LOG_WARNING("Replay header out of range", what.c_str());
            LOG_ERROR("Illegal replay header");
            return false;
        }
        human = human || (e[ENTRY_FLAGS] & REPLAY_PLAYER_HUMAN);
    }
    if (!human) {
        LOG_ERROR("Replay has no human player");
        return false;
    }
    const std::string damage = damageOf(header);
    if (!damage.empty()) {
        LOG_ERROR("Replay damaged: ", damage.c_str());
        return false;
    }
    return true;
}

bool replay_CheckFile(const uint8_t* data, size_t size)
{
    if (!replay_CheckHeader(data, size))
        return false;
    // A replay plays its player's controls: a file that ends with its header
    // has none, and would show a race that never starts.
    if (size <= REPLAY_HEADER_SIZE) {
        LOG_ERROR("Replay has no controls after its header");
        return false;
    }
    return true;
}

uint32_t replay_RulesOf(const uint8_t* header, size_t size)
{
    if (!header || size < HDR_RULES + 2u)
        return REPLAY_RULES_UNMARKED;
    ByteReader rules(header + HDR_RULES, 2);
    return rules.u16le();
}

bool replay_TempRules(uint32_t* mark)
{
    // A run's file is the one open file: reading would take it.
    uint8_t header[REPLAY_HEADER_SIZE];
    if (!mark || g_replay.open || !replay_ReadHeader(header))
        return false;
    *mark = replay_RulesOf(header, sizeof header);
    return true;
}

bool replay_ReadHeader(uint8_t header[REPLAY_HEADER_SIZE])
{
    ReplayFile* file = replay_OpenRead();
    if (!file)
        return false;
    const uint32_t whole = replay_Read(file, header, REPLAY_HEADER_SIZE);
    replay_Close(file);
    if (!whole)
        return false;
    if (header[0] != REPLAY_MAGIC) {
        LOG_ERROR("Illegal replay header");
        return false;
    }
    return true;
}

bool replay_SetupFromImage(const uint8_t* header, size_t size)
{
    if (!replay_CheckHeader(header, size))
        return false;
    RaceSetupBlock& r = RaceSetup;
    const uint8_t flags = header[HDR_FLAGS];
    auto setBit = [](uint32_t& word, uint32_t bit, bool on) { word = on ? word | bit : word & ~bit; };
    setBit(r.State, STATE_UNDER_WAY_A, flags & REPLAY_HDR_UNDER_WAY);
    setBit(r.State, STATE_NETWORK, flags & REPLAY_HDR_NETWORK);
    setBit(r.RaceOptions, RACE_OPT_TRACK_MODE, flags & REPLAY_HDR_TRACK_MODE);
    setBit(r.RaceOptions, RACE_OPT_CPU_ASSISTS, flags & REPLAY_HDR_CPU_ASSISTS);
    r.GameAtmosphere = header[HDR_ATMOSPHERE];
    r.NumPlayers = header[HDR_PLAYERS];
    r.GameNLaps = header[HDR_LAPS];
    r.GameDifficulty = header[HDR_DIFFICULTY];
    r.TrackLocation = header[HDR_LOCATION];
    r.TrackVariant = header[HDR_VARIANT];
    r.GameTrackMode = header[HDR_TRACK_MODE];
    r.TrackId = uint32_t(trackIndex(r.TrackLocation, r.TrackVariant)); // the check found it
    // An older file holds none of these: its race takes the player's
    // settings and the start is found by running it (race_steps.cpp).
    if (header[HDR_RACE_BLOCK] == RACE_BLOCK_HELD) {
        ByteReader race(header + RACE_BLOCK, RACE_BLOCK_SIZE);
        r.RaceOptions = race.u32le();
        r.GameType = race.u8();
        r.GameDamage = race.u8();
        r.GameRules = race.u8();
        r.TrackObjectDetail = race.u8();
    }
    for (uint32_t i = 0; i < r.NumPlayers; ++i) {
        const uint8_t* e = header + entryOffset(i);
        PHY_CAR& car = r.Cars[i];
        car = PHY_CAR{};
        car.driverId = e[ENTRY_DRIVER];
        const uint8_t playerFlags = e[ENTRY_FLAGS];
        if (playerFlags & REPLAY_PLAYER_NETWORK) {
            char name[REPLAY_NAME_BYTES + 1] = {};
            ByteReader text(e, REPLAY_NAME_BYTES);
            text.fixedString(name, sizeof name, REPLAY_NAME_BYTES);
            str_CopyCut(car.name, sizeof car.name, name);
        } else if (car.driverId >= REPLAY_NAMED_DRIVER) {
            ByteReader name(e, REPLAY_NAME_BYTES);
            name.fixedString(r.PlayerName, sizeof r.PlayerName, REPLAY_NAME_BYTES);
            str_CopyCut(car.name, sizeof car.name, r.PlayerName);
        } else if (r.Drivers && car.driverId < r.DriverCount) {
            str_CopyCut(car.name, sizeof car.name, r.Drivers[car.driverId].name);
        }
        if (playerFlags & REPLAY_PLAYER_HUMAN) {
            car.playerType = PHY_PLAYER_HUMAN;
            r.GameTransmission = (playerFlags & REPLAY_PLAYER_MANUAL) ? 1 : 0;
            ByteReader setup(e + ENTRY_SETUP, sizeof(PHY_CARSETUP));
            readSetup(setup, car.humanSetup);
            // Kept in the ranges a saved set-up keeps: a gear factor that is
            // not a number would reach the engine's sound as one.
            carsetup_ClampCar(&car.humanSetup, replay_TempName());
            std::memcpy(car.input.replayResponse, e + ENTRY_RESPONSE, GINPUT_RESPONSE_SIZE);
            car.viewMode = r.GameViewmode;
            if (car.driverId < REPLAY_NAMED_DRIVER)
                str_CopyCut(car.name, sizeof car.name, r.PlayerName);
        } else {
            car.playerType = (playerFlags & REPLAY_PLAYER_NETWORK) ? PHY_PLAYER_NETWORK : PHY_PLAYER_COMPUTER;
            car.viewMode = RACE_VIEWMODE_OTHERS;
        }
        car.carFlags = (playerFlags & REPLAY_PLAYER_CAR_FLAG0) ? 1 : 0;
        car.carModelId = e[ENTRY_CAR];
        car.carModelWord = e[ENTRY_CAR_WORD];
        car.tyre = e[ENTRY_TYRE];
    }
    return true;
}

bool replay_SetupFromHeader()
{
    uint8_t header[REPLAY_HEADER_SIZE];
    if (!replay_ReadHeader(header))
        return false;
    const RaceSetupBlock& r = RaceSetup;
    std::memcpy(g_replay.keptName, r.PlayerName, sizeof g_replay.keptName);
    g_replay.keptGameType = r.GameType;
    g_replay.keptDamage = r.GameDamage;
    g_replay.keptRules = r.GameRules;
    g_replay.keptObjectDetail = r.TrackObjectDetail;
    g_replay.fromFile = replay_SetupFromImage(header, sizeof header);
    return g_replay.fromFile;
}

void replay_SetupRestore()
{
    RaceSetupBlock& r = RaceSetup;
    std::memcpy(r.PlayerName, g_replay.keptName, sizeof r.PlayerName);
    r.State &= ~uint32_t(STATE_UNDER_WAY_A | STATE_NETWORK);
    if (g_replay.fromFile) {
        r.GameType = g_replay.keptGameType;
        r.GameDamage = g_replay.keptDamage;
        r.GameRules = g_replay.keptRules;
        r.TrackObjectDetail = g_replay.keptObjectDetail;
    }
    g_replay.fromFile = false;
}

bool replay_FileSetupInForce() { return g_replay.fromFile; }

namespace {

// The results the live run's end wrote. A player who did not finish has no
// race time (and a run that never ended has 0 for every word).
void readResults(const uint8_t* header)
{
    g_replay.resultPlayers = header[HDR_PLAYERS] < REPLAY_MAX_PLAYERS ? header[HDR_PLAYERS] : uint32_t(REPLAY_MAX_PLAYERS);
    for (uint32_t i = 0; i < g_replay.resultPlayers; ++i) {
        const uint8_t* entry = header + entryOffset(i);
        ByteReader read(entry + ENTRY_RESULT_A, 8);
        g_replay.resultPosition[i] = read.u32le();
        g_replay.resultRaceTime[i] = read.u32le();
        if ((entry[ENTRY_FLAGS] & REPLAY_PLAYER_HUMAN) && g_replay.resultRaceTime[i] != 0 &&
            g_replay.resultRaceTime[i] != HUD_NO_TIME)
            g_replay.finishedRace = true;
    }
}

} // namespace

uint32_t replay_RunBegin()
{
    if (g_replay.open)
        replay_Close(g_replay.open);
    uint8_t header[REPLAY_HEADER_SIZE];
    g_replay.finishedRace = false;
    g_replay.holdsRace = false;
    g_replay.resultPlayers = 0;
    if (RaceSetup.State & STATE_REPLAY) {
        g_replay.open = replay_OpenRead();
        if (g_replay.open && !replay_Read(g_replay.open, header, REPLAY_HEADER_SIZE)) {
            replay_Close(g_replay.open);
            g_replay.open = nullptr;
        }
        if (g_replay.open) {
            readResults(header);
            // The run races from the start and with the options its file
            // holds, whatever the set-up came to hold since.
            g_replay.holdsRace = header[HDR_RACE_BLOCK] == RACE_BLOCK_HELD;
            if (g_replay.holdsRace) {
                ByteReader race(header + RACE_BLOCK, 4);
                RaceSetup.RaceOptions = race.u32le();
            }
        }
        return g_replay.open ? 1 : 0;
    }
    g_replay.liveFailed = true;
    g_replay.open = replay_OpenWrite();
    if (!g_replay.open)
        return 0;
    replay_BuildHeader(header);
    if (!replay_Write(g_replay.open, header, REPLAY_HEADER_SIZE)) {
        replay_Close(g_replay.open);
        g_replay.open = nullptr;
        return 0;
    }
    g_replay.liveFailed = false;
    return 1;
}

bool replay_RunEnd()
{
    ReplayFile* file = g_replay.open;
    if (!file)
        return (RaceSetup.State & STATE_REPLAY) != 0;
    if (!file->writing) {
        replay_Close(file);
        return true;
    }
    uint64_t position = 0;
    uint8_t header[REPLAY_HEADER_SIZE];
    bool ok = files::seek(file->handle, 0, files::Origin::Current, &position) == 0 &&
              files::seek(file->handle, 0, files::Origin::Begin, nullptr) == 0 &&
              replay_Read(file, header, REPLAY_HEADER_SIZE);
    if (ok) {
        const uint32_t players =
            header[HDR_PLAYERS] < REPLAY_MAX_PLAYERS ? header[HDR_PLAYERS] : uint32_t(REPLAY_MAX_PLAYERS);
        for (uint32_t i = 0; i < players; ++i) {
            ByteWriter w(header + entryOffset(i) + ENTRY_RESULT_A, 8);
            w.u32le(RaceSetup.Cars[i].resultPosition);
            w.u32le(RaceSetup.Cars[i].resultRaceTime);
        }
        ok = files::seek(file->handle, 0, files::Origin::Begin, nullptr) == 0 &&
             replay_Write(file, header, REPLAY_HEADER_SIZE) &&
             files::seek(file->handle, int64_t(position), files::Origin::Begin, nullptr) == 0;
    }
    ok = replay_CloseWrite(file) && ok;
    g_replay.open = nullptr;
    if (!ok)
        g_replay.liveFailed = true;
    return ok;
}

bool replay_RunResults()
{
    if (!g_replay.open || g_replay.open->writing)
        return false;
    for (uint32_t i = 0; i < g_replay.resultPlayers && i < race_PlayerCount(); ++i) {
        PHY_CAR& car = RaceSetup.Cars[i];
        car.resultPosition = g_replay.resultPosition[i];
        car.resultRaceTime = g_replay.resultRaceTime[i];
    }
    return g_replay.finishedRace;
}

bool replay_HeaderResultsAgree()
{
    if (!g_replay.open || g_replay.open->writing)
        return false;
    bool held = false, agree = true;
    for (uint32_t i = 0; i < g_replay.resultPlayers && i < race_PlayerCount(); ++i) {
        const PHY_CAR& car = RaceSetup.Cars[i];
        held = held || g_replay.resultPosition[i] || g_replay.resultRaceTime[i];
        agree = agree && car.resultPosition == g_replay.resultPosition[i] &&
                car.resultRaceTime == g_replay.resultRaceTime[i];
    }
    return !held || agree;
}

void replay_NoteDamaged() { g_replay.damaged = true; }

bool replay_TakeDamaged() { return std::exchange(g_replay.damaged, false); }

bool replay_RunHoldsRace() { return g_replay.open && !g_replay.open->writing && g_replay.holdsRace; }

bool replay_LiveRecorded() { return !g_replay.liveFailed; }

ReplayFile* replay_CurrentFile() { return g_replay.open; }

uint32_t replay_RecordControls(PlayerControl* record)
{
    if (!record)
        return 0;
    uint32_t* v = record->values;
    uint32_t wordA = 0, wordB = 0;
    const uint32_t codeA = pairChange(record, ACTION_LEFT, &wordA);
    const uint32_t codeB = pairChange(record, ACTION_THROTTLE, &wordB);
    uint8_t h = uint8_t(codeA << 6 | codeB << 4);
    // Action 4 travels as on or off.
    const bool fourthOn = isOn(v[ACTION_FOURTH_AXIS]);
    v[ACTION_FOURTH_AXIS] = fourthOn ? uint32_t(GINPUT_FULL) : 0u;
    if (fourthOn)
        h |= H_FOURTH_ON;
    // One of actions 5 to 14: the first one on, the others off.
    int32_t event = -1;
    uint32_t chosen = 0;
    for (uint32_t a = ACTION_SHIFT_UP; a <= ACTION_LAST_GEAR_KEY; ++a) {
        if (chosen || !isOn(v[a])) {
            v[a] = 0;
            continue;
        }
        chosen = a;
        v[a] = GINPUT_FULL;
    }
    for (uint32_t k = 0; chosen && k < 6; ++k)
        if (kCodeActions[k] == chosen)
            h |= uint8_t(k + 1);
    for (uint32_t k = 0; chosen && k < 4; ++k)
        if (kEventActions[k] == chosen) {
            h |= H_EVENT;
            event = int32_t(k);
        }
    uint8_t bytes[1 + 4 + 4 + 1];
    uint32_t n = 0;
    bytes[n++] = h;
    n += putWord(bytes + n, codeA, wordA);
    n += putWord(bytes + n, codeB, wordB);
    if (event >= 0)
        bytes[n++] = uint8_t(event);
    if (!g_replay.open || !g_replay.open->writing)
        return 0;
    if (!replay_WritePacked(g_replay.open, bytes, n)) {
        g_replay.liveFailed = true;
        return 0;
    }
    return 1;
}

uint32_t replay_PlayControls(PlayerControl* record)
{
    if (!record || !g_replay.open || g_replay.open->writing)
        return 0;
    uint8_t h = 0;
    if (!replay_ReadPacked(g_replay.open, &h, 1))
        return 0;
    uint32_t* v = record->values;
    for (uint32_t i = 0; i < 4; ++i)
        v[i] = record->previous[i];
    uint32_t word = 0;
    if (h >> 6) {
        if (!readWord(g_replay.open, h >> 6, &word))
            return 0;
        applyPair(record, ACTION_LEFT, word);
    }
    if ((h >> 4) & 3) {
        if (!readWord(g_replay.open, (h >> 4) & 3, &word))
            return 0;
        applyPair(record, ACTION_THROTTLE, word);
    }
    v[ACTION_FOURTH_AXIS] = (h & H_FOURTH_ON) ? uint32_t(GINPUT_FULL) : 0u;
    for (uint32_t a = ACTION_SHIFT_UP; a <= ACTION_LAST_GEAR_KEY; ++a)
        v[a] = 0;
    const uint32_t code = h & 7;
    if (code == H_EVENT) {
        uint8_t event = 0;
        // An event beyond the four known ones is no stream we wrote.
        if (!replay_ReadPacked(g_replay.open, &event, 1) || event >= 4)
            return 0;
        v[kEventActions[event]] = GINPUT_FULL;
    } else if (code) {
        v[kCodeActions[code - 1]] = GINPUT_FULL;
    }
    return 1;
}
