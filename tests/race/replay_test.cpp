#include "race/replay.h"

#include "foundation/byte_io.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "shell/config_values.h"
#include "shell/recordings.h"
#include "shell_media/game_input.h"
#include "support/fuzz_file.h"
#include "support/log_capture.h"
#include "support/race_tables.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

class ReplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        replay_Init();
        resetRaceSetup(tracks, cars, drivers);
        std::snprintf(main_Settings.pathRecordings, sizeof main_Settings.pathRecordings, "%s", dir.str().c_str());
        tracks[0].trackId = (3u << 16) | 0;
        tracks[1].trackId = (3u << 16) | 1;
        std::strcpy(drivers[0].name, "Anna Vell");
        std::strcpy(drivers[1].name, "Bo Strand");
        race_SetupClear();
    }
    void TearDown() override
    {
        replay_Exit();
        main_Settings.pathRecordings[0] = 0;
    }

    Bytes tempFile() const { return dir.read("$Temp$.RC"); }

    // The bytes a packed stream holds, unpacked through the reader.
    Bytes unpackAll(size_t headerBytes)
    {
        ReplayFile* f = replay_OpenRead();
        EXPECT_NE(f, nullptr);
        std::vector<uint8_t> skip(headerBytes);
        if (headerBytes) {
            EXPECT_EQ(replay_Read(f, skip.data(), headerBytes), 1u);
        }
        Bytes out;
        uint8_t b;
        while (replay_ReadPacked(f, &b, 1))
            out.push_back(b);
        replay_Close(f);
        return out;
    }

    // A race of three: the human at grid 1 between two computer drivers.
    void fillRace()
    {
        RaceSetup.NumPlayers = 3;
        RaceSetup.GameNLaps = 4;
        RaceSetup.TrackLocation = 3;
        RaceSetup.TrackVariant = 1;
        RaceSetup.GameAtmosphere = 1;
        RaceSetup.GameDifficulty = 2;
        RaceSetup.GameTrackMode = 1;
        RaceSetup.RaceOptions = RACE_OPT_TRACK_MODE | RACE_OPT_CPU_ASSISTS;
        RaceSetup.GameTransmission = 1;
        std::strcpy(RaceSetup.PlayerName, "Ida");
        PHY_CARSETUP setup{};
        for (float& ratio : setup.gearRatio)
            ratio = 1.05f;
        setup.brakeBalance = 1.5f;
        setup.toeFront = 8;
        setup.editorWord20 = 0.25f;
        race_SetComputerPlayer(0, 1, 2, 0);
        race_SetPlayer(1, "Ida", 3, 1, &setup);
        race_SetComputerPlayer(2, 0, 1, 0);
        RaceSetup.Cars[1].input.control.response[0] = 7;
        RaceSetup.Cars[1].input.control.response[11] = 99;
        RaceSetup.Cars[2].carFlags = 1;
    }

    TempDir dir;
    TrackEntry tracks[2] = {};
    CarDataRecord cars[4] = {};
    DriverEntry drivers[2] = {};
    LogCapture log;
};

TEST_F(ReplayTest, PackerGroupsOfEight)
{
    struct Case {
        Bytes in;
        Bytes packed;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, {0xFF}},
        {{1, 1, 2, 2, 2, 3, 3, 3}, {0xDA, 1, 2, 3}},
        // The first byte of every group is compared with 0, not the last group's.
        {{5, 5, 5, 5, 5, 5, 5, 5, 5}, {0xFE, 5, 0x00, 5}},
        // An unfinished group is written at the close as it stands.
        {{0, 7, 7}, {0x05, 7}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        ReplayFile* f = replay_OpenWrite();
        ASSERT_NE(f, nullptr);
        const uint8_t none = 0;
        ASSERT_EQ(replay_WritePacked(f, c.in.empty() ? &none : c.in.data(), c.in.size()), 1u);
        ASSERT_TRUE(replay_CloseWrite(f));
        EXPECT_EQ(tempFile(), c.packed) << c.in.size();
        EXPECT_EQ(unpackAll(0), c.in);
    }
}

TEST_F(ReplayTest, PackerRoundTripsAnyBytes)
{
    Bytes in;
    uint32_t x = 12345;
    for (int i = 0; i < 1003; ++i) {
        x = x * 1103515245u + 12345u;
        in.push_back(uint8_t((x >> 16) % 3 == 0 ? 0 : (x >> 24) & 3));
    }
    ReplayFile* f = replay_OpenWrite();
    ASSERT_EQ(replay_WritePacked(f, in.data(), in.size()), 1u);
    ASSERT_TRUE(replay_CloseWrite(f));
    EXPECT_LT(tempFile().size(), in.size());
    EXPECT_EQ(unpackAll(0), in);
}

struct Step {
    uint32_t values[15];
};

// Recording a record against its previous values: the unpacked stream bytes
// and what the live record keeps.
TEST_F(ReplayTest, ControlRecordCoding)
{
    const uint32_t on = GINPUT_FULL;
    struct Case {
        const char* what;
        uint32_t previous[4];
        std::vector<std::pair<uint32_t, uint32_t>> set; // action, value
        Bytes stream;
        std::vector<std::pair<uint32_t, uint32_t>> kept; // action, value the live record holds
    } cases[] = {
        {"unchanged", {0, 0, 0, 0}, {}, {0x00}, {}},
        {"action 0 by 0x00010000", {0, 0, 0, 0}, {{0, 0x00010000}}, {0x80, 0x00, 0x01}, {{0, 0x00010000}}},
        {"action 0 by 0x100", {0, 0, 0, 0}, {{0, 0x100}}, {0xC0, 0x00, 0x00, 0x01, 0x00}, {{0, 0x100}}},
        {"action 1 with 4 and 9", {0, 0, 0, 0}, {{1, on}, {4, on}, {9, on}}, {0x4C, 0xC0}, {{1, on}}},
        {"throttle off", {0, 0, on, 0}, {{2, 0}}, {0x10, 0x40}, {{2, 0}}},
        {"brake analog", {0, 0, 0, 0}, {{3, 0x12340001}}, {0x30, 0x92, 0x34, 0x00, 0x01}, {{3, 0x12340001}}},
        {"shift down", {0, 0, 0, 0}, {{6, on}}, {0x02}, {{6, on}}},
        {"action 14 is an event", {0, 0, 0, 0}, {{14, on}}, {0x07, 0x02}, {{14, on}}},
        {"action 7 is event 3", {0, 0, 0, 0}, {{7, on}}, {0x07, 0x03}, {{7, on}}},
        // Both of a pair at once: the first is stored, the second waits.
        {"both steering actions", {0, 0, 0, 0}, {{0, on}, {1, on}}, {0x40, 0x40}, {{0, on}, {1, 0}}},
        // An analog action 4 travels as on or off; so does the live record.
        {"analog fourth", {0, 0, 0, 0}, {{4, 0x30000001}}, {0x08}, {{4, on}}},
        {"weak fourth", {0, 0, 0, 0}, {{4, 0x10000001}}, {0x00}, {{4, 0}}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(replay_RunBegin(), 1u);
        PlayerControl record{};
        std::memcpy(record.previous, c.previous, sizeof record.previous);
        std::memcpy(record.values, c.previous, sizeof record.previous);
        for (auto [action, value] : c.set)
            record.values[action] = value;
        EXPECT_EQ(replay_RecordControls(&record), 1u) << c.what;
        for (auto [action, value] : c.kept)
            EXPECT_EQ(record.values[action], value) << c.what << " action " << action;
        ASSERT_TRUE(replay_RunEnd());
        EXPECT_EQ(unpackAll(REPLAY_HEADER_SIZE), c.stream) << c.what;

        // Playing it back gives the live record's values.
        RaceSetup.State = STATE_REPLAY;
        ASSERT_EQ(replay_RunBegin(), 1u);
        PlayerControl played{};
        std::memcpy(played.previous, c.previous, sizeof played.previous);
        played.values[12] = on; // a device's value is no replay's
        EXPECT_EQ(replay_PlayControls(&played), 1u) << c.what;
        for (uint32_t a = 0; a <= ACTION_LAST_GEAR_KEY; ++a)
            EXPECT_EQ(played.values[a], record.values[a]) << c.what << " action " << a;
        EXPECT_EQ(replay_PlayControls(&played), 0u) << c.what << ": the stream has ended";
        replay_RunEnd();
        RaceSetup.State = 0;
    }
}

// Many steps through the input layer's hooks: the replay gives the values
// the live run drove with, step for step.
TEST_F(ReplayTest, LiveAndReplayDriveAlike)
{
    GInputHooks hooks{nullptr, replay_RecordControls, replay_PlayControls};
    ginput_SetHooks(&hooks);
    uint32_t state = 0;
    ginput_SetGameState(&state, nullptr, nullptr);
    std::vector<std::vector<uint32_t>> live;
    ASSERT_EQ(replay_RunBegin(), 1u);
    PlayerControl record{};
    record.mode = GINPUT_MODE_RECORD;
    uint32_t x = 99;
    for (int step = 0; step < 500; ++step) {
        for (uint32_t a = 0; a <= ACTION_LAST_GEAR_KEY; ++a) {
            x = x * 1664525u + 1013904223u;
            if ((x >> 28) < 3)
                record.values[a] = a < 4 ? ((x & 0x3FFF0000u) | 1u) : ((x >> 8) & 1) ? GINPUT_FULL : 0u;
        }
        ASSERT_EQ(ginput_ControlUpdate(&record, nullptr), 1u);
        live.emplace_back(record.previous, record.previous + 4);
        live.back().insert(live.back().end(), record.values + 4, record.values + 15);
    }
    ASSERT_TRUE(replay_RunEnd());
    EXPECT_TRUE(replay_LiveRecorded());

    state = STATE_REPLAY;
    RaceSetup.State = STATE_REPLAY;
    ASSERT_EQ(replay_RunBegin(), 1u);
    PlayerControl played{};
    played.mode = GINPUT_MODE_REPLAY;
    for (size_t step = 0; step < live.size(); ++step) {
        ASSERT_EQ(ginput_ControlUpdate(&played, nullptr), 1u);
        std::vector<uint32_t> got(played.previous, played.previous + 4);
        got.insert(got.end(), played.values + 4, played.values + 15);
        ASSERT_EQ(got, live[step]) << "step " << step;
    }
    EXPECT_EQ(state & GINPUT_STATE_REPLAY_ENDED, 0u);
    ASSERT_EQ(ginput_ControlUpdate(&played, nullptr), 1u);
    EXPECT_NE(state & GINPUT_STATE_REPLAY_ENDED, 0u);
    replay_RunEnd();
    ginput_Exit();
}

TEST_F(ReplayTest, HeaderOfALiveRunAndItsSetUp)
{
    fillRace();
    RaceSetup.State = STATE_UNDER_WAY_A;
    ASSERT_EQ(replay_RunBegin(), 1u);
    RaceSetup.Cars[1].resultPosition = 0x01020304;
    RaceSetup.Cars[1].resultRaceTime = 12345;
    ASSERT_TRUE(replay_RunEnd());
    const Bytes file = tempFile();
    ASSERT_EQ(file.size(), size_t(REPLAY_HEADER_SIZE));
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 9), (Bytes{'B', 0x15, 3, 4, 3, 1, 1, 2, 1}));
    const unsigned char* human = file.data() + 38 + 218;
    EXPECT_EQ(Bytes(human + 20, human + 34), (Bytes{0x03, 3, 0, 1, 0, 0, 4, 3, 2, 1, 0x39, 0x30, 0, 0}));
    EXPECT_EQ(human[34], 7);
    EXPECT_EQ(human[45], 99);
    EXPECT_EQ(file[38 + 2 * 218 + 20], 0x04) << "car flag bit 0 of the third car";
    EXPECT_EQ(file[38 + 20], 0x00);

    // Reading it back writes the race set-up as it was.
    RaceSetupBlock before = RaceSetup;
    std::strcpy(RaceSetup.PlayerName, "Someone");
    race_SetupClear();
    RaceSetup.NumPlayers = 0;
    RaceSetup.State = 0;
    RaceSetup.RaceOptions = 0;
    RaceSetup.GameTransmission = 0;
    ASSERT_TRUE(replay_SetupFromHeader());
    EXPECT_EQ(RaceSetup.NumPlayers, 3u);
    EXPECT_EQ(RaceSetup.TrackId, 1u);
    EXPECT_EQ(RaceSetup.GameNLaps, 4u);
    EXPECT_EQ(RaceSetup.GameTransmission, 1u);
    EXPECT_EQ(RaceSetup.State, uint32_t(STATE_UNDER_WAY_A));
    EXPECT_EQ(RaceSetup.RaceOptions, uint32_t(RACE_OPT_TRACK_MODE | RACE_OPT_CPU_ASSISTS));
    for (uint32_t i = 0; i < 3; ++i) {
        const PHY_CAR& a = before.Cars[i];
        const PHY_CAR& b = RaceSetup.Cars[i];
        EXPECT_EQ(b.playerType, a.playerType) << i;
        EXPECT_EQ(b.carModelId, a.carModelId) << i;
        EXPECT_EQ(b.tyre, a.tyre) << i;
        EXPECT_EQ(b.driverId, a.driverId) << i;
        EXPECT_EQ(b.carFlags & 1, a.carFlags & 1) << i;
    }
    EXPECT_STREQ(RaceSetup.Cars[0].name, "Bo Strand");
    EXPECT_EQ(std::memcmp(&RaceSetup.Cars[1].humanSetup, &before.Cars[1].humanSetup, sizeof(PHY_CARSETUP)), 0);
    EXPECT_EQ(RaceSetup.Cars[1].input.replayResponse[0], 7);
    replay_SetupRestore();
    EXPECT_STREQ(RaceSetup.PlayerName, "Someone");
    EXPECT_EQ(RaceSetup.State, 0u);
}

// The recordings list reads what the race wrote: the kind of game the race
// was run for, from the race block, and its count of cars (the Replays
// page tells a race from a time attack by them).
TEST_F(ReplayTest, TheRecordingsListReadsTheKindOfGameTheRaceWrote)
{
    fillRace();
    for (const uint32_t gameType : {4u, 5u, 9u}) {
        RaceSetup.GameType = gameType;
        uint8_t header[REPLAY_HEADER_SIZE];
        replay_BuildHeader(header);
        RecordEntry e{};
        ASSERT_TRUE(record_ReadHeader(header, sizeof header, &e, 1));
        EXPECT_EQ(e.gameType, gameType);
        EXPECT_EQ(e.players, 3u);
        // An older file, which leaves the block's bytes 0, says nothing.
        header[9] = 0;
        ASSERT_TRUE(record_ReadHeader(header, sizeof header, &e, 1));
        EXPECT_EQ(e.gameType, uint32_t(RECORD_GAME_TYPE_UNKNOWN));
    }
}

TEST_F(ReplayTest, BadHeadersAreRefused)
{
    fillRace();
    uint8_t good[REPLAY_HEADER_SIZE];
    replay_BuildHeader(good);
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
        const char* message;
    } cases[] = {
        {"magic", 0, 'C', "Illegal replay header"},
        {"20 players", 2, 20, "Number of race players too high !!!"},
        {"unknown track", 4, 9, "Replay track not found!"},
        {"car beyond the table", 38 + 21, 4, "Illegal replay header"},
        {"driver the table lacks", 38 + 24, 2, "Illegal replay header"},
        {"tyre 3", 38 + 218 + 23, 3, "Illegal replay header"},
        {"no human player", 38 + 218 + 20, 0, "Replay has no human player"},
        {"no laps", 3, 0, "Replay header out of range: laps 0"},
        {"255 laps", 3, 255, "Replay header out of range: laps 255"},
        {"weather 200", 6, 200, "Replay header out of range: weather 200"},
        {"difficulty 200", 7, 200, "Replay header out of range: difficulty 200"},
    };
    for (const Case& c : cases) {
        uint8_t header[REPLAY_HEADER_SIZE];
        std::memcpy(header, good, sizeof header);
        header[c.offset] = c.value;
        dir.write("$Temp$.RC", Bytes(header, header + sizeof header));
        RaceSetup.NumPlayers = 7;
        log.clear();
        EXPECT_FALSE(replay_SetupFromHeader()) << c.what;
        EXPECT_TRUE(log.contains(c.message)) << c.what;
        EXPECT_EQ(RaceSetup.NumPlayers, 7u) << c.what << ": the set-up stays";
        if (std::string(c.what) == "no human player") {
            const Bytes image(header, header + sizeof header);
            EXPECT_EQ(fuzz_StoredSeed(VRAX_SOURCE_DIR "/tests/fuzz/seeds/replay_file/no_human.rc", image), image);
        }
    }
    // A named driver (a person) needs no table entry; a short file is no header.
    good[38 + 24] = 240;
    EXPECT_TRUE(replay_CheckHeader(good, sizeof good));
    EXPECT_FALSE(replay_CheckHeader(good, sizeof good - 1));
    dir.write("$Temp$.RC", Bytes(good, good + 100));
    EXPECT_FALSE(replay_SetupFromHeader());
}

// What a player brings as a replay file: each entry's car, driver and tyre
// are named with the player when refused; a driver id for a person is one
// of as many as the grid has places; a file that ends with its header has
// no controls to play. (The recordings list names the file itself.)
TEST_F(ReplayTest, AFileIsRefusedNamingThePlayerAndTheField)
{
    fillRace();
    uint8_t header[REPLAY_HEADER_SIZE];
    replay_BuildHeader(header);
    std::vector<uint8_t> file(header, header + sizeof header);
    file.push_back(0); // a group of no changes: a step's controls
    struct Case {
        size_t offset;
        uint8_t value;
        const char* said; // empty: taken
    } cases[] = {
        {38 + 24, 250, "Replay header out of range: player 1's driver 250"},
        {38 + 24, 255, "Replay header out of range: player 1's driver 255"},
        {38 + 24, 229, "Replay header out of range: player 1's driver 229"},
        {38 + 218 + 24, 249, "Replay header out of range: player 2's driver 249"},
        {38 + 2 * 218 + 21, 200, "Replay header out of range: player 3's car 200"},
        {38 + 218 + 23, 9, "Replay header out of range: player 2's tyre 9"},
        {38 + 130 + 4, 10, "Replay header out of range: kind of game 10"},
        {38 + 130 + 4, 9, ""},
        {38 + 24, 230, ""},
        {38 + 218 + 24, 248, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " = " + std::to_string(c.value));
        std::vector<uint8_t> bad = file;
        bad[c.offset] = c.value;
        log.clear();
        EXPECT_EQ(replay_CheckFile(bad.data(), bad.size()), !*c.said);
        if (*c.said) {
            EXPECT_TRUE(log.contains(c.said)) << ::testing::PrintToString(log.lines());
            EXPECT_TRUE(log.contains("Illegal replay header"));
        }
    }
    log.clear();
    EXPECT_TRUE(replay_CheckFile(file.data(), file.size()));
    EXPECT_FALSE(replay_CheckFile(file.data(), REPLAY_HEADER_SIZE));
    EXPECT_TRUE(log.contains("Replay has no controls after its header"));
    EXPECT_FALSE(replay_CheckFile(file.data(), REPLAY_HEADER_SIZE - 1));
}

// One bit flipped in a header whose fields stay in range makes another race
// of it; where the flip lands in bytes every version left 0 (the room past
// the players' count, a player's spare bytes, a set-up or name where the
// player has none, a flag bit no field has) the file is refused as
// damaged. A flip inside a field's range shows only when the race does not
// end as the file holds (the race loop's run ahead).
TEST_F(ReplayTest, AHeaderWithABitFlippedWhereEveryVersionLeftZeroIsDamaged)
{
    fillRace();
    for (PHY_CAR& car : RaceSetup.Cars) {
        car.resultPosition = 2;
        car.resultRaceTime = 61234;
    }
    RaceSetup.GameType = 4;
    uint8_t header[REPLAY_HEADER_SIZE];
    replay_BuildHeader(header);
    ASSERT_EQ(replay_RunBegin(), 1u);
    ASSERT_TRUE(replay_RunEnd());
    std::vector<uint8_t> file = tempFile();
    file.push_back(0);
    ASSERT_TRUE(replay_CheckFile(file.data(), file.size()));
    struct Case {
        size_t offset;
        uint8_t bit;
        const char* said; // empty: taken
    } cases[] = {
        {2, 0x01, "Replay damaged: data past player 2"},
        {2, 0x02, "Replay has no human player"},
        {38 + 3 * 218 + 5, 0x10, "Replay damaged: data past player 3"},
        {38 + 18 * 218 + 217, 0x80, "Replay damaged: data past player 3"},
        {1, 0x40, "Replay damaged: header flags "},
        {9, 0x02, "Replay damaged: race block mark 3"},
        {38 + 218 + 20, 0x20, "Replay damaged: player 2's flags "},
        {38 + 200, 0x01, "Replay damaged: player 1's spare bytes set"},
        {38 + 218 + 25, 0x04, "Replay damaged: player 2's spare bytes set"},
        {38 + 218 + 150, 0x01, "Replay damaged: player 2's spare bytes set"},
        {38 + 2 * 218 + 60, 0x08, "Replay damaged: player 3's set-up, not a player's"},
        {38 + 3, 0x40, "Replay damaged: player 1's name, not a person's"},
        // In range: another race, which the header cannot tell.
        {3, 0x01, ""},
        {38 + 218 + 60, 0x01, ""},
        {38 + 218 + 21, 0x01, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " ^ " + std::to_string(c.bit));
        std::vector<uint8_t> flipped = file;
        flipped[c.offset] ^= c.bit;
        log.clear();
        EXPECT_EQ(replay_CheckFile(flipped.data(), flipped.size()), !*c.said);
        if (*c.said)
            EXPECT_TRUE(log.contains(c.said)) << ::testing::PrintToString(log.lines());
    }
    // The file of an older version, which holds no race block and no mark,
    // and a kept recording's name and time, are whole.
    std::vector<uint8_t> older = file;
    older[9] = 0;
    std::fill(older.begin() + 38 + 130, older.begin() + 38 + 140, 0);
    std::fill(older.begin() + 10, older.begin() + 38, 0x5A);
    EXPECT_TRUE(replay_CheckFile(older.data(), older.size())) << ::testing::PrintToString(log.lines());
    older[38 + 135] = 1;
    EXPECT_FALSE(replay_CheckFile(older.data(), older.size())) << "a race block an older file does not mark";
}

// A value of the human's set-up brought into its range is told, with the
// replay's file and the field.
TEST_F(ReplayTest, TheSetUpsValuesBroughtInAreNamed)
{
    fillRace();
    uint8_t header[REPLAY_HEADER_SIZE];
    replay_BuildHeader(header);
    uint8_t* setup = header + 38 + 218 + 46;
    ByteWriter(setup + 4 * 4, 4).u32le(0x7FC00000);     // gear 5: not a number
    ByteWriter(setup + 28 + 6 * 4, 4).u32le(0xFFFFFFFF); // toe rear
    log.clear();
    ASSERT_TRUE(replay_SetupFromImage(header, sizeof header));
    const std::string file = replay_TempName();
    EXPECT_TRUE(log.contains("Car set-up " + file + ": Gear5 nan is out of range, taken as 0.8"))
        << ::testing::PrintToString(log.lines());
    EXPECT_TRUE(log.contains("Car set-up " + file + ": ToeRear 4294967295 is out of range, taken as 10"))
        << ::testing::PrintToString(log.lines());
    EXPECT_EQ(log.count("Car set-up"), 2);
    EXPECT_EQ(RaceSetup.Cars[1].humanSetup.toeRear, 10u);
    replay_SetupRestore();
}

TEST_F(ReplayTest, TheHumansSetUpIsKeptInItsRanges)
{
    fillRace();
    uint8_t header[REPLAY_HEADER_SIZE];
    replay_BuildHeader(header);
    // The human's set-up (player 1): six gear factors, the brake balance,
    // thirteen words, the editor's float.
    uint8_t* setup = header + 38 + 218 + 46;
    const uint8_t nan[4] = {0x00, 0x00, 0xC0, 0x7F};
    const uint8_t huge[4] = {0x00, 0x00, 0x80, 0x7F}; // infinity
    std::memcpy(setup, nan, 4);
    std::memcpy(setup + 4, huge, 4);
    std::memcpy(setup + 24, nan, 4);
    std::memcpy(setup + 28 + 5 * 4, "\xff\xff\xff\xff", 4); // toe front
    std::memcpy(setup + 28 + 13 * 4, nan, 4);
    // Kept as a seed of the replay fuzz target.
    const Bytes image(header, header + sizeof header);
    EXPECT_EQ(fuzz_StoredSeed(VRAX_SOURCE_DIR "/tests/fuzz/seeds/replay_file/nan_setup.rc", image), image);
    ASSERT_TRUE(replay_SetupFromImage(header, sizeof header));
    const PHY_CARSETUP& s = RaceSetup.Cars[1].humanSetup;
    EXPECT_EQ(s.gearRatio[0], 0.8f);
    EXPECT_EQ(s.gearRatio[1], 1.2f);
    EXPECT_EQ(s.gearRatio[2], 1.05f);
    EXPECT_EQ(s.brakeBalance, 0.0f);
    EXPECT_EQ(s.toeFront, 16u);
    EXPECT_EQ(s.editorWord20, 0.0f);
    replay_SetupRestore();
}

// What a race takes at its load besides its track, laps, weather and field
// rides in bytes older files leave 0: byte 9 says the race block at the
// first entry's byte 130 holds the race's options (its start among them),
// kind of game, damage and black-flag rules and trackside objects. A file
// read back races with them; the player's own settings come back after it.
// An older file's race takes the player's settings, as it always did.
TEST_F(ReplayTest, TheRaceBlockCarriesWhatTheRaceWasSetUpWith)
{
    struct Case {
        const char* what;
        uint32_t options, gameType, damage, rules, objects;
    } cases[] = {
        {"standing start, time attack", RACE_OPT_TRACK_MODE, 4, 0, 0, 0},
        {"flying start, a weekend's race", 0x2 | RACE_OPT_COUNTDOWN_3 | RACE_OPT_CPU_ASSISTS, 6, 2, 1, 2},
        {"rolling start, no contact, pit service", RACE_OPT_COUNTDOWN_4 | 0x40 | 0x200, 5, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fillRace();
        RaceSetup.RaceOptions = c.options;
        RaceSetup.GameType = c.gameType;
        RaceSetup.GameDamage = c.damage;
        RaceSetup.GameRules = c.rules;
        RaceSetup.TrackObjectDetail = c.objects;
        uint8_t header[REPLAY_HEADER_SIZE];
        replay_BuildHeader(header);
        EXPECT_EQ(header[9], 1);
        const uint8_t* block = header + 38 + 130;
        EXPECT_EQ(Bytes(block, block + 8), (Bytes{uint8_t(c.options), uint8_t(c.options >> 8), uint8_t(c.options >> 16),
                                                  uint8_t(c.options >> 24), uint8_t(c.gameType), uint8_t(c.damage),
                                                  uint8_t(c.rules), uint8_t(c.objects)}));
        // The player's own settings, which the replay's race replaces.
        RaceSetup.RaceOptions = RACE_OPT_COUNTDOWN_3;
        RaceSetup.GameType = 9;
        RaceSetup.GameDamage = 3;
        RaceSetup.GameRules = 7;
        RaceSetup.TrackObjectDetail = 3;
        dir.write("$Temp$.RC", Bytes(header, header + sizeof header));
        ASSERT_TRUE(replay_SetupFromHeader());
        EXPECT_TRUE(replay_FileSetupInForce());
        EXPECT_EQ(RaceSetup.RaceOptions, c.options);
        EXPECT_EQ(RaceSetup.GameType, c.gameType);
        EXPECT_EQ(RaceSetup.GameDamage, c.damage);
        EXPECT_EQ(RaceSetup.GameRules, c.rules);
        EXPECT_EQ(RaceSetup.TrackObjectDetail, c.objects);
        replay_SetupRestore();
        EXPECT_FALSE(replay_FileSetupInForce());
        EXPECT_EQ(RaceSetup.GameType, 9u);
        EXPECT_EQ(RaceSetup.GameDamage, 3u);
        EXPECT_EQ(RaceSetup.GameRules, 7u);
        EXPECT_EQ(RaceSetup.TrackObjectDetail, 3u);

        // The same file as an older version wrote it.
        RaceSetup.RaceOptions = RACE_OPT_COUNTDOWN_3;
        header[9] = 0;
        std::memset(header + 38 + 130, 0, 8);
        dir.write("$Temp$.RC", Bytes(header, header + sizeof header));
        ASSERT_TRUE(replay_SetupFromHeader());
        EXPECT_EQ(RaceSetup.GameType, 9u);
        EXPECT_EQ(RaceSetup.GameDamage, 3u);
        EXPECT_EQ(RaceSetup.GameRules, 7u);
        EXPECT_EQ(RaceSetup.TrackObjectDetail, 3u);
        // Only the direction and the assists, which the flags byte holds.
        EXPECT_EQ(RaceSetup.RaceOptions, uint32_t(RACE_OPT_COUNTDOWN_3) | (c.options & RACE_OPT_TRACK_MODE) |
                                             (c.options & RACE_OPT_CPU_ASSISTS));
        replay_SetupRestore();
    }
}

// A replay run knows whether its file holds the race's start, and races
// from it: only an older file's race has its start tried otherwise.
TEST_F(ReplayTest, AReplayRunTellsWhetherItsFileHoldsItsStart)
{
    fillRace();
    RaceSetup.RaceOptions |= RACE_OPT_COUNTDOWN_4;
    const uint32_t raced = RaceSetup.RaceOptions;
    ASSERT_EQ(replay_RunBegin(), 1u);
    EXPECT_FALSE(replay_RunHoldsRace()) << "a live run";
    ASSERT_TRUE(replay_RunEnd());
    RaceSetup.State = STATE_REPLAY;
    RaceSetup.RaceOptions = RACE_OPT_COUNTDOWN_3;
    ASSERT_EQ(replay_RunBegin(), 1u);
    EXPECT_TRUE(replay_RunHoldsRace());
    EXPECT_EQ(RaceSetup.RaceOptions, raced) << "the start and options the file holds";
    replay_RunEnd();
    EXPECT_FALSE(replay_RunHoldsRace()) << "after the run";
    Bytes older = tempFile();
    older[9] = 0;
    dir.write("$Temp$.RC", older);
    RaceSetup.RaceOptions = RACE_OPT_COUNTDOWN_3;
    ASSERT_EQ(replay_RunBegin(), 1u);
    EXPECT_FALSE(replay_RunHoldsRace()) << "an older file";
    EXPECT_EQ(RaceSetup.RaceOptions, uint32_t(RACE_OPT_COUNTDOWN_3)) << "an older file leaves the set-up's";
    replay_RunEnd();
    RaceSetup.State = 0;
}

// A recording says which rules of the race it was made with, in bytes older
// files left 0: the live run writes today's mark, and a file of another mark
// (every older file, one of a later version) is still taken and played
// whole, with the same controls; only its mark says it may not be the race
// that was driven.
TEST_F(ReplayTest, ARecordingSaysWhichRulesOfTheRaceItWasMadeWith)
{
    fillRace();
    ASSERT_EQ(replay_RunBegin(), 1u);
    uint32_t mark = 99;
    EXPECT_FALSE(replay_TempRules(&mark)) << "the run's file is open";
    std::vector<std::vector<uint32_t>> live;
    PlayerControl record{};
    for (uint32_t step = 0; step < 40; ++step) {
        record.values[ACTION_THROTTLE] = step % 7 < 4 ? uint32_t(GINPUT_FULL) : 0u;
        record.values[ACTION_LEFT] = (step * 0x01230000u) & 0x3FFF0000u;
        record.values[ACTION_SHIFT_UP] = step % 9 == 0 ? uint32_t(GINPUT_FULL) : 0u;
        ASSERT_EQ(replay_RecordControls(&record), 1u);
        live.emplace_back(record.values, record.values + ACTION_LAST_GEAR_KEY + 1);
        std::memcpy(record.previous, record.values, sizeof record.previous);
    }
    ASSERT_TRUE(replay_RunEnd());
    const Bytes today = tempFile();
    ASSERT_GT(today.size(), size_t(REPLAY_HEADER_SIZE));
    // After the race block, in the first entry's bytes that were always 0;
    // not in bytes 10-37, which a kept recording's name and time take.
    const size_t at = 38 + 138;
    EXPECT_EQ(Bytes(today.begin() + at, today.begin() + at + 2), (Bytes{uint8_t(REPLAY_RULES_CURRENT), 0}));
    EXPECT_EQ(replay_RulesOf(today.data(), today.size()), uint32_t(REPLAY_RULES_CURRENT));
    Bytes raceBlockMarkAlone(29, 0);
    raceBlockMarkAlone[0] = RECORD_RACE_BLOCK_HELD;
    EXPECT_EQ(Bytes(today.begin() + 9, today.begin() + 38), raceBlockMarkAlone);
    EXPECT_EQ(Bytes(today.begin() + at + 2, today.begin() + 38 + 218), Bytes(78, 0)) << "the rest of the zeros stay";
    EXPECT_EQ(replay_RulesOf(today.data(), at + 1), uint32_t(REPLAY_RULES_UNMARKED)) << "too short to hold one";

    struct Case {
        const char* what;
        uint16_t mark;
    } cases[] = {
        {"this version's", REPLAY_RULES_CURRENT},
        {"before the mark", REPLAY_RULES_UNMARKED},
        {"a later version's", 0x0102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = today;
        ByteWriter rules(file.data() + REPLAY_RULES_OFFSET, 2);
        rules.u16le(c.mark);
        ASSERT_TRUE(rules.ok());
        dir.write("$Temp$.RC", file);
        if (c.mark == REPLAY_RULES_UNMARKED) {
            EXPECT_EQ(fuzz_StoredSeed(VRAX_SOURCE_DIR "/tests/fuzz/seeds/replay_file/older_rules.rc", file), file);
        } else if (c.mark == REPLAY_RULES_CURRENT) {
            EXPECT_EQ(fuzz_StoredSeed(VRAX_SOURCE_DIR "/tests/fuzz/seeds/replay_file/current_rules.rc", file), file);
        }
        EXPECT_TRUE(replay_CheckFile(file.data(), file.size()));
        ASSERT_TRUE(replay_TempRules(&mark));
        EXPECT_EQ(mark, c.mark);

        ASSERT_TRUE(replay_SetupFromHeader());
        EXPECT_EQ(RaceSetup.NumPlayers, 3u);
        EXPECT_EQ(RaceSetup.GameNLaps, 4u);
        RaceSetup.State = STATE_REPLAY;
        ASSERT_EQ(replay_RunBegin(), 1u);
        EXPECT_TRUE(replay_RunHoldsRace());
        PlayerControl played{};
        for (size_t step = 0; step < live.size(); ++step) {
            ASSERT_EQ(replay_PlayControls(&played), 1u) << "step " << step;
            EXPECT_EQ(std::vector<uint32_t>(played.values, played.values + ACTION_LAST_GEAR_KEY + 1), live[step])
                << "step " << step;
            std::memcpy(played.previous, played.values, sizeof played.previous);
        }
        EXPECT_EQ(replay_PlayControls(&played), 0u) << "the stream has ended";
        replay_RunEnd();
        replay_SetupRestore();
        RaceSetup.State = 0;
    }
}

TEST_F(ReplayTest, AFileThatCannotBeOpenedIsReportedAndNotReplayed)
{
    std::snprintf(main_Settings.pathRecordings, sizeof main_Settings.pathRecordings, "%s/missing/folder",
                  dir.str().c_str());
    EXPECT_EQ(replay_RunBegin(), 0u);
    EXPECT_TRUE(log.contains("Replay file couldn't be opened for writing"));
    EXPECT_FALSE(replay_LiveRecorded());
    PlayerControl record{};
    EXPECT_EQ(replay_RecordControls(&record), 0u);
    EXPECT_FALSE(replay_RunEnd());
    RaceSetup.State = STATE_REPLAY;
    EXPECT_EQ(replay_RunBegin(), 0u);
    EXPECT_TRUE(log.contains("Replay file couldn't be opened for reading"));
    EXPECT_EQ(replay_PlayControls(&record), 0u);
}

} // namespace
