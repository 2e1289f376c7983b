// Championships: a season of eight race weekends driven in order by one
// human player against computer drivers, in two kinds (kind 1: weekends of
// four sessions, kind 2: of three). Here are the championship objects, the
// season set-up and its tables, the loop that runs the season from its
// current weekend, the standings table with its sorted views and points,
// and the saved championships under "SavedGames".
#pragma once
#include "race/race_weekend.h"

#include <cstddef>
#include <cstdint>

class ByteReader;
class ByteWriter;

enum : uint32_t {
    CHAMP_KIND_4 = 1, // weekends of four sessions
    CHAMP_KIND_3 = 2, // weekends of three sessions
    CHAMP_WEEKENDS = 8,
    CHAMP_NAME_SIZE = 32,
    CHAMP_SAVE_NAME_MAX = 31, // characters of a save name
    CHAMP_MAX_ENTRIES_4 = 19,
    CHAMP_MAX_ENTRIES_3 = 17,
    CHAMP_KIND3_CAR_BASE = 20, // kind-2 cars and drivers are numbered from here
    CHAMP_TRACKS = 9,          // tracks with a base time
    CHAMP_MAX_DIFFICULTY = 4,
    // Saved championship sizes, with and without the car set-up image.
    CHAMP_SAVE_SIZE_4 = 2017,
    CHAMP_SAVE_SIZE_3 = 1905,
};

extern const char CHAMP_SAVE_FOLDER[]; // "SavedGames"

// Season tables.
extern const uint32_t CHAMP_DIFFICULTY_OFFSET[CHAMP_MAX_DIFFICULTY + 1]; // 1/100 s
extern const uint32_t CHAMP_TRACK_BASE_TIME[CHAMP_TRACKS];               // 1/100 s
extern const uint32_t CHAMP_CALENDAR[CHAMP_WEEKENDS];                    // track ids
extern const uint32_t CHAMP_RACE_LAPS[CHAMP_WEEKENDS];                   // before scaling
extern const uint32_t CHAMP_POINTS[CHAMP_MAX_ENTRIES];                   // by place, 0-based
extern const uint32_t CHAMP_TEAM[CHAMP_MAX_ENTRIES];                     // kind 1, by driver id

// The base of both kinds.
class ChampPlayerData {
public:
    ChampPlayerData() = default;
    virtual ~ChampPlayerData() = default;
    ChampPlayerData(const ChampPlayerData&) = delete;
    ChampPlayerData& operator=(const ChampPlayerData&) = delete;

    // The record (after the kind byte) without the car set-up image: the
    // race-length option, the season fields, the player entry, the weekends
    // and the standings. Load checks every field before anything changes
    // and leaves everything as it was when one is out of range (reported).
    virtual bool Load(ByteReader& in);
    virtual bool Save(ByteWriter& out);
    virtual uint8_t GetKind() const { return 0; }
    // A fresh season; 0 (reported) for an entry count or a player's car
    // outside the kind's range.
    virtual uint32_t New(uint32_t entryCount, uint32_t gameType, uint32_t difficulty) = 0;
    // Runs the season from the current weekend: 1 done or left, 0 failure.
    virtual uint32_t Run(uint32_t resume) = 0;
    // The same as a sequence (shell_media/activity_sequence.h) for a caller
    // that awaits it: each weekend's sessions and races are activities on
    // the loop's stack; Run runs it to its end from plain code.
    ActivityTask<uint32_t> RunTask(uint32_t resume) { return runWeekends(resume); }

    virtual ChampWeekend& Weekend(uint32_t i) = 0;
    virtual uint32_t MaxEntries() const = 0;

    char name[CHAMP_NAME_SIZE] = {};
    float raceLengthFactor = 0.0f;
    uint32_t gameType = 0;
    uint32_t entryCount = 0;
    uint32_t difficulty = 0;     // 0..4
    uint32_t currentWeekend = 0; // 0..8; 8: the season is over

protected:
    // The steps both kinds share.
    bool startSeason(uint32_t entryCount, uint32_t gameType, uint32_t difficulty, uint32_t playerEntry);
    void setUpWeekends();
    void computerBaseTimes(uint32_t weekend);
    // The weekends from the current one to the season's end, each a
    // sequence (ChampWeekend::StepTask) of this one.
    ActivityTask<uint32_t> runWeekends(uint32_t resume);
};

class Championship4 : public ChampPlayerData {
public:
    uint8_t GetKind() const override { return CHAMP_KIND_4; }
    uint32_t New(uint32_t entryCount, uint32_t gameType, uint32_t difficulty) override;
    uint32_t Run(uint32_t resume) override;
    ChampWeekend& Weekend(uint32_t i) override { return weekends[i]; }
    uint32_t MaxEntries() const override { return CHAMP_MAX_ENTRIES_4; }

    ChampWeekend4 weekends[CHAMP_WEEKENDS];
};

class Championship3 : public ChampPlayerData {
public:
    uint8_t GetKind() const override { return CHAMP_KIND_3; }
    uint32_t New(uint32_t entryCount, uint32_t gameType, uint32_t difficulty) override;
    uint32_t Run(uint32_t resume) override;
    ChampWeekend& Weekend(uint32_t i) override { return weekends[i]; }
    uint32_t MaxEntries() const override { return CHAMP_MAX_ENTRIES_3; }

    ChampWeekend3 weekends[CHAMP_WEEKENDS];
};

// Back to the start-up state: standings in their static state, race-length
// option 2, save name "Championship", empty save list.
void champ_Init();
void champ_Exit();

// The race-length option: 0 short, 1 medium, else full.
uint32_t champ_GetRaceLengthOption();
void champ_SetRaceLengthOption(uint32_t option);
// The option's factor on the season's race lengths (0.25, 0.5 or 1), and
// the laps of a weekend's races at a factor (0 past the last weekend).
float champ_RaceLengthFactor(uint32_t option);
uint32_t champ_SeasonRaceLaps(float factor, uint32_t weekend);
// The name the championship is saved under. A name that is not a bare file
// name (see champ_SaveNameValid) is refused with a report.
const char* champ_GetSaveName();
bool champ_SetSaveName(const char* name);
// At most CHAMP_SAVE_NAME_MAX characters, none of '/', '\', ':' or a
// control character, and not "." or "..".
bool champ_SaveNameValid(const char* name);

// Standings views.
void champ_StandingsSort();
void champ_StandingsSortScore0();
void champ_StandingsSortScore1();
void champ_StandingsSortScore2();
void champ_StandingsSortScore3();
uint32_t champ_StandingsGetPoints(uint32_t i);
uint32_t champ_StandingsGetScore0(uint32_t i);
uint32_t champ_StandingsGetScore1(uint32_t i);
uint32_t champ_StandingsGetScore2(uint32_t i);
uint32_t champ_StandingsGetScore3(uint32_t i);
uint32_t champ_StandingsGetId(uint32_t i);
uint32_t champ_StandingsGetEntry(uint32_t i);

// Saved championships: names without ".sav".
void champ_SaveListBuild();
void champ_SaveListFree();
uint32_t champ_SaveListCount();
const char* champ_SaveListGetName(uint32_t i);
// The first byte of save i (its kind), or 0 (reported) when unreadable.
uint32_t champ_SaveReadFirstByte(uint32_t i);
uint32_t champ_SaveDelete(uint32_t i);
uint32_t champ_SaveExists(const char* name);
uint32_t champ_Load(ChampPlayerData* championship, uint32_t i);
// Saves under the current save name; an old file stays whole when it fails.
uint32_t champ_Save(ChampPlayerData* championship);

// What the championship page shows of a save, read without loading it (no
// state of the game changes): its kind, the weekend it stands at (8: the
// season is over), the player's name and entry, and the standings as saved.
struct ChampSaveSummary {
    uint8_t kind = 0;
    uint32_t currentWeekend = 0;
    uint32_t entryCount = 0;
    uint32_t playerEntry = 0;
    char name[CHAMP_NAME_SIZE] = {};
    ChampStanding entry[CHAMP_MAX_ENTRIES] = {};
};
// False when save i cannot be read or is no save of either kind.
bool champ_SaveSummaryOf(const uint8_t* data, size_t size, ChampSaveSummary* out);
bool champ_SaveSummary(uint32_t i, ChampSaveSummary* out);

// Reads a whole save image into the championship (kind byte, record and
// the optional car set-up image); nothing changes when it is refused. A
// value out of range is named with the field and the file (file's name).
bool champ_LoadImage(ChampPlayerData* championship, const uint8_t* data, size_t size, const char* file = nullptr);
// The whole save image of a championship.
bool champ_SaveImage(ChampPlayerData* championship, ByteWriter& out);
