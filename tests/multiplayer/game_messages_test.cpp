// The game messages of the client: what it builds, field by field, and what
// each server message changes, with every message that is short, out of
// range or unterminated changing nothing it should not.
#include "net_game_fixture.h"

#include "foundation/byte_io.h"
#include "physics/car_state.h"
#include "race/race_setup_detail.h"
#include "shell/config_values.h"
#include "support/log_capture.h"

using namespace net_test;

namespace {

using GameMessages = NetGameTest;

// The built message is read back with a ByteReader in wire order, so a field that is missing,
// moved or of another width shifts every later check. The widths add up to the 37 bytes tested
// first: 1 type, 2 options, 6 single bytes, 4 + 4 for the view distance and the game master, 20
// for the name.
TEST_F(GameMessages, JoinCarriesTheSettingsFieldByFieldAndANineteenCharacterName)
{
    RaceSetup.GameTrackMode = 1;
    RaceSetup.GameAtmosphere = 1;
    RaceSetup.GameStartMode = 0;
    RaceSetup.TrackId = 2;
    RaceSetup.GameNLaps = 7;
    RaceSetup.GameCar = 33;
    RaceSetup.GameTyre = 2;
    MultiMessages& m = multi_Messages();
    m.rate = 20;
    m.gameMasterId = 0x01020304;
    // The setting's name of 25 characters, as the configuration gives it.
    const char* given = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    // The length 25 is passed with the size of the destination, so the copy does the cutting: A to
    // S are 19 letters, and the last byte of the 20 is left for the terminator.
    msg_CopyName(m.playerName, sizeof m.playerName, reinterpret_cast<const uint8_t*>(given), 25);
    ASSERT_EQ(multi_SendJoin(), 0u);
    ASSERT_EQ(sent().size(), 1u);
    const Bytes& b = sent()[0].data;
    EXPECT_EQ(sent()[0].flags, uint32_t(CHANNEL_RELIABLE));
    ASSERT_EQ(b.size(), 37u);
    ByteReader r(b.data(), b.size());
    EXPECT_EQ(r.u8(), 4);
    EXPECT_EQ(r.u16le(), 16 | 8);
    EXPECT_EQ(r.u8(), 20);
    EXPECT_EQ(r.u8(), 2);
    EXPECT_EQ(r.u8(), 7);
    EXPECT_EQ(r.u8(), 33);
    EXPECT_EQ(r.u8(), 2);
    // The tyre goes out twice, in two neighbouring bytes.
    EXPECT_EQ(r.u8(), 2);
    EXPECT_EQ(r.f32le(), main_Settings.viewDistance);
    EXPECT_EQ(r.u32le(), 0x01020304u);
    // Built with an explicit length of 20, because a string made from the pointer alone would stop
    // at the terminator and could not show that it is in the field.
    const std::string name(reinterpret_cast<const char*>(r.view(20)), 20);
    EXPECT_EQ(name, std::string("ABCDEFGHIJKLMNOPQRS") + '\0');
}

TEST_F(GameMessages, StatusCodeViewedCarAndChatHaveTheirLengths)
{
    multi_SendStatusCode(16);
    RaceSetup.ViewedCar = 4;
    multi_SendViewedCar();
    multi_SendViewedCar(); // unchanged: not sent again
    const std::string longText(120, 'x');
    multi_SendText(longText.c_str());
    // Four sends leave three messages, since the second call for the same viewed car adds none;
    // the indexes below rely on that.
    ASSERT_EQ(sent().size(), 3u);
    Bytes status(97, 0);
    // Only the type and the code are set, and the other 95 bytes of a client's status must be
    // zero.
    status[0] = 13;
    status[1] = 16;
    EXPECT_EQ(sent()[0].data, status);
    EXPECT_EQ(sent()[1].data, (Bytes{15, 0, 4}));
    // A chat is cut to 95 characters and terminated: 97 bytes at most.
    ASSERT_EQ(sent()[2].data.size(), 97u);
    EXPECT_EQ(sent()[2].data[0], 9);
    EXPECT_EQ(sent()[2].data[96], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sent()[2].data[1])), std::string(95, 'x'));
}

TEST_F(GameMessages, RaceSetupsOutOfRangeAreRefusedAndStartNoRace)
{
    // Apart from the five-byte message, each case starts from the fixture's race set-up and spoils
    // one thing, so a refusal can be put down to the rule named in its text.
    struct Case {
        const char* what;
        Bytes message;
    } cases[] = {
        {"no players", raceSetup(0, 160, 0)},
        {"20 players", raceSetup(0, 160, 20)},
        {"own grid not below the count", raceSetup(2, 160, 2)},
        {"cut short", [] {
             Bytes m = raceSetup(0, 160, 3);
             // Three players need 8 + 3 * 24 = 80 bytes; with one byte gone the last player's
             // entry is no longer whole, and the entire message is refused rather than the first
             // two players taken.
             m.resize(m.size() - 1);
             return m;
         }()},
        {"header only", Bytes{5, 0, 0, 0, 160}},
        {"a track beyond the table", raceSetup(0, 160, 2, 3, 9)},
        {"more laps than a race has", raceSetup(0, 160, 2, 26)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(multi_ReceiveRaceSetup(c.message.data(), uint32_t(c.message.size())));
        uint32_t count = 0;
        race_GetCarList(&count);
        EXPECT_EQ(count, 0u);
        // Ends whatever a wrongly accepted message may have started, so that one failing case does
        // not leave cars behind for the next count.
        race_End();
    }
}

TEST_F(GameMessages, RaceSetupPlacesThePlayersAndHoldsTheRateToTheServers)
{
    // A rate above the server's maximum comes down to it (40 under 20 gives 20), and a lower one
    // stays (10 under 20). The maximum itself is corrected first: 0 becomes 1, 30 becomes 20 and
    // 255 becomes 160, and the client's rate is then held to the corrected figure.
    struct Case {
        uint32_t serverMax, rate, rateAfter, maxAfter;
    } cases[] = {
        {20, 40, 20, 20}, {20, 10, 10, 20}, {0, 10, 1, 1}, {30, 40, 20, 20}, {255, 160, 160, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverMax);
        // Set again for each case because receiving a set-up may lower it.
        multi_Messages().rate = c.rate;
        const Bytes m = raceSetup(1, c.serverMax, 3, 5, 2, 0x04 | 0x08, 0x01);
        ASSERT_TRUE(multi_ReceiveRaceSetup(m.data(), uint32_t(m.size())));
        EXPECT_EQ(multi_Messages().rate, c.rateAfter);
        EXPECT_EQ(multi_Messages().serverMaxRate, c.maxAfter);
        race_End();
    }
    // These checks read what the last case left behind; race_End has already run, so they also
    // depend on it leaving these RaceSetup fields alone.
    EXPECT_EQ(RaceSetup.NumPlayers, 3u);
    EXPECT_EQ(RaceSetup.TrackId, 2u);
    EXPECT_EQ(RaceSetup.GameNLaps, 5u);
    EXPECT_EQ(multi_Messages().ownGrid, 1u);
    // The message's own grid is 1, so only car 1 is the human's and the cars on either side of it
    // come from the network.
    EXPECT_EQ(RaceSetup.Cars[0].playerType, uint32_t(PHY_PLAYER_NETWORK));
    EXPECT_EQ(RaceSetup.Cars[1].playerType, uint32_t(PHY_PLAYER_HUMAN));
    EXPECT_EQ(RaceSetup.Cars[2].playerType, uint32_t(PHY_PLAYER_NETWORK));
    EXPECT_STREQ(RaceSetup.Cars[2].name, "Player2");
    EXPECT_TRUE(RaceSetup.State & STATE_NET_READY_AFTER_REPLAY);
    EXPECT_FALSE(RaceSetup.State & STATE_UNDER_WAY_A);
    EXPECT_EQ(RaceSetup.GameAtmosphere, 1u); // option A bit 3: race option 1
}

TEST_F(GameMessages, SpectatorsDriveNoCarOfTheirOwn)
{
    // The same kind of message with bit 0 of the first option byte set: own grid is 0, yet car 0
    // becomes a network car instead of the human's.
    const Bytes m = raceSetup(0, 160, 2, 3, 1, 0x01);
    ASSERT_TRUE(multi_ReceiveRaceSetup(m.data(), uint32_t(m.size())));
    EXPECT_EQ(RaceSetup.Cars[0].playerType, uint32_t(PHY_PLAYER_NETWORK));
    EXPECT_TRUE(RaceSetup.State & STATE_UNDER_WAY_A);
}

TEST_F(GameMessages, UnterminatedNamesAreCutAtTheirFields)
{
    Bytes m = raceSetup(0, 160, 2);
    // The first entry starts right after the 8-byte header with a name field of 21 bytes. All 21
    // are filled, so a reader that trusted the terminator would run on into the car number.
    std::memset(&m[8], 'N', 21); // no terminator in the first player's name
    ASSERT_TRUE(multi_ReceiveRaceSetup(m.data(), uint32_t(m.size())));
    EXPECT_EQ(std::string(RaceSetup.Cars[0].name), std::string(20, 'N'));
    race_End();

    // Type 2, two cars, track 1; each entry is then 20 bytes of name and a 16-bit value, low byte
    // first. That is why {7, 0} reads as 7 and {0, 1} as 256.
    Bytes list = {2, 2, 1};
    list.insert(list.end(), 20, 'Q'); // unterminated
    list.insert(list.end(), {7, 0});
    list.insert(list.end(), 20, 0);
    list.insert(list.end(), {0, 1});
    ASSERT_TRUE(multi_ReceiveDriverList(list.data(), uint32_t(list.size())));
    EXPECT_EQ(std::string(RaceSetup.Cars[0].name), std::string(19, 'Q'));
    EXPECT_EQ(multi_Messages().cars[0].listValue, 7u);
    EXPECT_EQ(multi_Messages().cars[1].listValue, 256u);
    EXPECT_EQ(RaceSetup.TrackId, 1u);
}

TEST_F(GameMessages, ADriverListOfMoreThanNineteenCarsIsTakenForItsFirstNineteen)
{
    // The count says 25 but only 19 entries follow, 3 + 19 * 22 = 421 bytes. The length is
    // therefore judged by the entries that will be used, not by the count in the message.
    Bytes list = {2, 25, 0};
    for (uint32_t i = 0; i < 19; ++i) {
        list.insert(list.end(), 20, 0);
        list.insert(list.end(), {uint8_t(i), 0});
    }
    ASSERT_TRUE(multi_ReceiveDriverList(list.data(), uint32_t(list.size())));
    EXPECT_EQ(RaceSetup.NumPlayers, 19u);
    EXPECT_EQ(multi_Messages().cars[18].listValue, 18u);
    list.resize(list.size() - 1); // 19 entries no longer whole
    EXPECT_FALSE(multi_ReceiveDriverList(list.data(), uint32_t(list.size())));
}

TEST_F(GameMessages, ARaceStatusFinishesACarOnceAndKeepsLapsInRange)
{
    setUpRace(0, 3, 2);
    // Bit 7 of a lap byte marks a crossing of the line, and the lower seven bits hold the lap:
    // 0x81 is a crossing with lap 1.
    const uint8_t cross = 0x80;
    struct Step {
        Bytes status;
    };
    // Car 0 crosses at 50000 (lap 1 of 2), then at 110000 (lap 2: finished).
    Bytes s1 = raceStatus(0, {{cross | 1, 50000}, {127, 500}, {cross | 1, 900}});
    ASSERT_TRUE(multi_ReceiveRaceStatus(s1.data(), uint32_t(s1.size())));
    // The same laps and times without the crossing bit, sent between the two crossings; it must
    // not finish car 0.
    Bytes s2 = raceStatus(0, {{1, 50000}, {127, 500}, {1, 900}});
    multi_ReceiveRaceStatus(s2.data(), uint32_t(s2.size()));
    EXPECT_FALSE(RaceSetup.Cars[0].statusFlags & PHY_STATUS_FINISHED);
    Bytes s3 = raceStatus(0, {{cross | 2, 110000}, {127, 500}, {cross | 2, 900}});
    multi_ReceiveRaceStatus(s3.data(), uint32_t(s3.size()));
    EXPECT_TRUE(RaceSetup.Cars[0].statusFlags & PHY_STATUS_FINISHED);
    // Finished, the car is the computer's to drive on.
    EXPECT_TRUE(RaceSetup.Cars[0].carFlags & PHY_CARFLAG_COMPUTER);
    EXPECT_FALSE(RaceSetup.Cars[1].carFlags & PHY_CARFLAG_COMPUTER);
    // The last lap is the difference of the crossings, 110000 - 50000 = 60000. The first lap
    // counts from zero and took 50000, so it remains the best.
    EXPECT_EQ(multi_Messages().cars[0].lastLap, 60000u);
    EXPECT_EQ(multi_Messages().cars[0].bestLap, 50000u);
    // A lap byte of 127 is held to the race's laps; no crossing, no finish.
    EXPECT_EQ(multi_Messages().cars[1].laps, 2u);
    EXPECT_FALSE(RaceSetup.Cars[1].statusFlags & PHY_STATUS_FINISHED);
    // Car 2 crossed at a time not after its previous one: no lap time, but
    // it finishes.
    EXPECT_EQ(multi_Messages().cars[2].lastLap, 900u);
    // Both crossings of car 2 are at 900, a difference of 0, so the 900 of its first lap stays.
    // The finish hangs on the lap count alone and not on a valid lap time.
    EXPECT_TRUE(RaceSetup.Cars[2].statusFlags & PHY_STATUS_FINISHED);
    // A finished car keeps its figures.
    Bytes s4 = raceStatus(0x08, {{cross | 5, 99000}, {127, 500}, {0, 0}});
    // Car 0 is offered lap 5 and an earlier crossing at 99000, and neither is taken. The status as
    // a whole is still applied, as the race-over bit below shows.
    multi_ReceiveRaceStatus(s4.data(), uint32_t(s4.size()));
    EXPECT_EQ(multi_Messages().cars[0].lastCross, 110000u);
    EXPECT_EQ(multi_Messages().cars[0].laps, 2u);
    EXPECT_TRUE(RaceSetup.NetRaceWord & NET_RACE_OVER);
    // Short statuses change nothing.
    Bytes shortStatus = raceStatus(0x10, {});
    // One byte below the full 97. The status carries a bit of its own, so the flag checked last
    // would show a message that was applied before its length was tested.
    shortStatus.resize(96);
    EXPECT_FALSE(multi_ReceiveRaceStatus(shortStatus.data(), uint32_t(shortStatus.size())));
    EXPECT_FALSE(RaceSetup.NetRaceWord & NET_REPLAY_OVER);
}

// The display shows a network car's lap beside the race's length ("02/03"),
// which only the race's set-up gives: every status hands it to every car,
// finished or not.
TEST_F(GameMessages, ARaceStatusGivesEveryCarTheRacesLapCount)
{
    setUpRace(0, 3, 3);
    // Marked finished before the status arrives, because a finished car's figures are otherwise
    // left alone and it could miss the lap count.
    RaceSetup.Cars[2].statusFlags |= PHY_STATUS_FINISHED;
    Bytes s = raceStatus(0, {{0x80 | 1, 40000}, {0, 0}, {0x80 | 3, 90000}});
    ASSERT_TRUE(multi_ReceiveRaceStatus(s.data(), uint32_t(s.size())));
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(RaceSetup.Cars[i].race.totalLaps, 3u) << "car " << i;
    // The current lap is the one being driven, one more than those completed: 1 done gives 2, and
    // none done gives 1.
    EXPECT_EQ(RaceSetup.Cars[0].race.currentLap, 2u);
    EXPECT_EQ(RaceSetup.Cars[1].race.currentLap, 1u);
}

TEST_F(GameMessages, StatusBitsAreOnlySetAndTheFollowedCarTakesBit31)
{
    setUpRace(0, 2);
    RaceSetup.ViewedCar = 1;
    Bytes s = raceStatus(0x01 | 0x02 | 0x04 | 0x20, {});
    multi_ReceiveRaceStatus(s.data(), uint32_t(s.size()));
    EXPECT_EQ(RaceSetup.NetRaceWord, uint32_t(NET_STATUS_BIT1 | NET_MAY_START | NET_GRID_COMPLETE));
    EXPECT_TRUE(RaceSetup.Cars[1].statusFlags & PHY_STATUS_WRONG_WAY);
    // An empty status separates the two kinds of bit: the race word keeps what it was given
    // earlier, while the viewed car's wrong-way flag is cleared again.
    s = raceStatus(0, {});
    multi_ReceiveRaceStatus(s.data(), uint32_t(s.size()));
    EXPECT_EQ(RaceSetup.NetRaceWord, uint32_t(NET_STATUS_BIT1 | NET_MAY_START | NET_GRID_COMPLETE));
    EXPECT_FALSE(RaceSetup.Cars[1].statusFlags & PHY_STATUS_WRONG_WAY);
}

TEST_F(GameMessages, CarFlagsMarkCarsOutAndLostAndPlaceThem)
{
    setUpRace(1, 3);
    // After the type comes one byte per car, with two flags on top and the place below them: 0xC5
    // is both flags and place 5, 0x02 no flags and place 2.
    const Bytes flags = {14, 0xC5, 0xC0, 0x02};
    ASSERT_TRUE(multi_ReceiveCarFlags(flags.data(), uint32_t(flags.size())));
    EXPECT_EQ(RaceSetup.Cars[0].carFlags & 3u, 3u);
    EXPECT_EQ(RaceSetup.Cars[0].race.position, 5u);
    // The human car's lost bit follows only with the computer's assists off.
    EXPECT_EQ(RaceSetup.Cars[1].carFlags & 1u, 1u);
    EXPECT_EQ(RaceSetup.Cars[2].carFlags & 3u, 0u);
    EXPECT_EQ(RaceSetup.Cars[2].race.position, 2u);
    RaceSetup.RaceOptions |= RACE_OPT_CPU_ASSISTS;
    // Cleared so that the exact comparison shows what this one message sets. The car's byte is
    // 0xC0 with both flags, but under this option only bit 0 arrives.
    RaceSetup.Cars[1].carFlags = 0;
    multi_ReceiveCarFlags(flags.data(), uint32_t(flags.size()));
    EXPECT_EQ(RaceSetup.Cars[1].carFlags, 1u);
}

TEST_F(GameMessages, ScreenPagesSetTheirBitAndPagesAboveThreeAreIgnored)
{
    RaceSetup.GameCar = 50;
    const Bytes page2 = {1, 2, 0, 2};
    ASSERT_TRUE(multi_ReceiveScreenPage(page2.data(), uint32_t(page2.size())));
    EXPECT_EQ(multi_Messages().pageWord, 1u | 8u);
    // The car number of 50 set above does not survive the page; it comes down to 36.
    EXPECT_EQ(RaceSetup.GameCar, 36u);
    const Bytes page4 = {1, 4, 0, 0};
    EXPECT_FALSE(multi_ReceiveScreenPage(page4.data(), uint32_t(page4.size())));
    const Bytes shortPage = {1, 0, 0};
    EXPECT_FALSE(multi_ReceiveScreenPage(shortPage.data(), uint32_t(shortPage.size())));
    // Neither refused page has touched the word, which still holds what page 2 left.
    EXPECT_EQ(multi_Messages().pageWord, 1u | 8u);
}

TEST_F(GameMessages, ChatIsShownBoundedAndAnUnterminatedOneEndsAtTheMessage)
{
    char shown[MULTI_CHAT_SHOWN];
    // The x after the terminator must not be shown.
    const Bytes plain = {9, 'h', 'i', 0, 'x'};
    multi_ReceiveChat(plain.data(), uint32_t(plain.size()), shown);
    EXPECT_STREQ(shown, "hi");
    const Bytes open = {9, 'a', 'b', 'c'};
    multi_ReceiveChat(open.data(), uint32_t(open.size()), shown);
    EXPECT_STREQ(shown, "abc");
    EXPECT_EQ(newestChat(), "abc");
    // Leaves 399 letters once the type is written over the first byte, more than the display
    // buffer takes; 127 and a terminator remain.
    Bytes huge(400, 'z');
    huge[0] = 9;
    multi_ReceiveChat(huge.data(), uint32_t(huge.size()), shown);
    EXPECT_EQ(std::string(shown), std::string(127, 'z'));
}

TEST_F(GameMessages, CarStatesOutsideTheTableOrShortAreIgnored)
{
    setUpRace(0, 2);
    PHY_NETSTATE state{};
    state.position[0] = 5.0f;
    state.orientation[0] = 1.0f;
    uint8_t packed[PHY_STATE_FULL_SIZE];
    ASSERT_EQ(phy_CarStatePack(packed, sizeof packed, state, 0), uint32_t(PHY_STATE_FULL_SIZE));
    uint8_t m[64];
    const uint32_t n = msg_BuildCarState(m, sizeof m, 1, 500, packed, sizeof packed);
    ASSERT_EQ(n, 41u);
    EXPECT_TRUE(multi_ReceiveCarState(m, n, 10));
    EXPECT_EQ(multi_Playback().history[1].entries[0].time, 500u);
    // The same message declared one byte shorter than its 41 bytes.
    EXPECT_FALSE(multi_ReceiveCarState(m, n - 1, 10));
    // Byte 1 is the grid index. The table runs from 0 to 18, so 19 is the first value outside it.
    m[1] = 19;
    EXPECT_FALSE(multi_ReceiveCarState(m, n, 10));
    // The valid grid is put back so that the wrong type alone can cause the next refusal.
    m[1] = 1;
    m[0] = 16; // no car-state form
    EXPECT_FALSE(multi_ReceiveCarState(m, n, 10));
}

TEST_F(GameMessages, ResultsFillTheCarsOfTheCountAsFarAsTheMessageGoes)
{
    setUpRace(0, 3);
    // Two rows of three 32-bit words for a race of three cars. Car 1 gets 10, 11 and 12, the first
    // being its place and the third its best lap, and car 2 keeps its zeros.
    Bytes m = {7};
    for (uint32_t i = 0; i < 2; ++i)
        for (uint32_t w = 0; w < 3; ++w) {
            const uint32_t v = i * 10 + w;
            m.insert(m.end(), {uint8_t(v), 0, 0, 0});
        }
    ASSERT_TRUE(multi_ReceiveResults(m.data(), uint32_t(m.size())));
    EXPECT_EQ(RaceSetup.Cars[1].resultPosition, 10u);
    EXPECT_EQ(RaceSetup.Cars[1].resultBestLap, 12u);
    EXPECT_EQ(RaceSetup.Cars[2].resultPosition, 0u);
}

// The log tells the results as the table shows them: every car of the race
// by its place, with its time, one without a time last.
TEST_F(GameMessages, TheResultsAreLoggedByPlaceWithEveryCar)
{
    setUpRace(1, 3);
    ByteWriter w;
    // One row per car in grid order: place, time and best lap in hundredths of a second. 6534 is
    // logged as 1:05.34, and 594000, which would be 99 minutes, as no time. Only the summary line
    // for the own car, grid 1, gives that number as it is.
    const uint32_t rows[3][3] = {{2, 6534, 3100}, {3, 594000, 594000}, {1, 6012, 2950}};
    w.u8(7);
    for (const auto& row : rows)
        for (uint32_t v : row)
            w.u32le(v);
    LogCapture log;
    ASSERT_TRUE(multi_ReceiveResults(w.data(), uint32_t(w.size())));
    EXPECT_TRUE(log.contains("Race results received: 3 cars, place 3, time 594000"))
        << (log.lines().empty() ? "" : log.lines().back());
    EXPECT_TRUE(log.contains("Race results: 1. Player2 1:00.12, 2. Player0 1:05.34, 3. Player1 no time"))
        << (log.lines().empty() ? "" : log.lines().back());
}

} // namespace

namespace {

// Every byte of a record given a value of its own; no float of these is a NaN.
template <typename M>
M patterned(uint32_t seed)
{
    M m;
    auto* bytes = reinterpret_cast<uint8_t*>(&m);
    // The values run from 1 to 120, so no byte is zero and no float can have the all-ones exponent
    // of a NaN. Two seeds less than 120 apart differ at every position, which lets 60 stand for
    // the other values against the seeds 1 to 4 used below.
    for (size_t i = 0; i < sizeof m; ++i)
        bytes[i] = uint8_t(1 + (i * 7 + seed) % 120);
    return m;
}

// The record written and read back into one that held other values: each
// field named here must come back, and the message must have its length. A
// field left out of a layout's list comes back as the other value.
template <typename M>
M roundTrip(const M& sent, uint32_t length)
{
    uint8_t bytes[MSG_LONGEST + 1];
    EXPECT_EQ(msg_Write(sent, bytes, sizeof bytes), length);
    // A separate record for the short read, since a failed read may already have filled some
    // fields; the full read starts from a fresh one.
    M cut = patterned<M>(60);
    EXPECT_FALSE(msg_Read(cut, bytes, length - 1)) << "a message one byte short reads whole";
    M got = patterned<M>(60);
    EXPECT_TRUE(msg_Read(got, bytes, length));
    return got;
}

// Compares bytes, so that arrays, numbers and floats go through one macro. It expects locals
// called got and sent, and ends in a stream so that an entry's index can be added.
#define EXPECT_SAME(field) EXPECT_EQ(std::memcmp(&got.field, &sent.field, sizeof sent.field), 0) << #field

TEST(MessageLayouts, EveryFieldOfEachSharedMessageComesBack)
{
    {
        const MsgJoin sent = patterned<MsgJoin>(1);
        const MsgJoin got = roundTrip(sent, MSG_JOIN_SIZE);
        EXPECT_SAME(type);
        EXPECT_SAME(options);
        EXPECT_SAME(rate);
        EXPECT_SAME(track);
        EXPECT_SAME(laps);
        EXPECT_SAME(car);
        EXPECT_SAME(variant);
        EXPECT_SAME(variantAgain);
        EXPECT_SAME(viewDistance);
        EXPECT_SAME(gameMasterId);
        EXPECT_SAME(name);
    }
    {
        MsgDriverList sent = patterned<MsgDriverList>(2);
        // The count decides how many entries are written, so the pattern's arbitrary value is
        // replaced by the full table; every entry is then in the message and can be checked.
        sent.count = MULTI_CARS;
        const MsgDriverList got = roundTrip(sent, MSG_DRIVER_LIST_HEADER + MULTI_CARS * MSG_DRIVER_ENTRY);
        EXPECT_SAME(type);
        EXPECT_SAME(count);
        EXPECT_SAME(track);
        for (uint32_t i = 0; i < MULTI_CARS; ++i) {
            EXPECT_SAME(entries[i].name) << i;
            EXPECT_SAME(entries[i].listValue) << i;
        }
    }
    {
        MsgRaceSetup sent = patterned<MsgRaceSetup>(3);
        sent.players = MULTI_CARS;
        const MsgRaceSetup got = roundTrip(sent, MSG_RACE_SETUP_HEADER + MULTI_CARS * MSG_RACE_SETUP_ENTRY);
        EXPECT_SAME(type);
        EXPECT_SAME(optionsA);
        EXPECT_SAME(optionsB);
        EXPECT_SAME(own);
        EXPECT_SAME(maxRate);
        EXPECT_SAME(players);
        EXPECT_SAME(laps);
        EXPECT_SAME(track);
        for (uint32_t i = 0; i < MULTI_CARS; ++i) {
            EXPECT_SAME(entries[i].name) << i;
            EXPECT_SAME(entries[i].car) << i;
            EXPECT_SAME(entries[i].variant) << i;
        }
    }
    {
        // No count to set here: the status has a fixed size and carries a lap and a crossing for
        // all 19 cars, 2 + 19 * (1 + 4) = 97 bytes.
        const MsgRaceStatus sent = patterned<MsgRaceStatus>(4);
        const MsgRaceStatus got = roundTrip(sent, MSG_RACE_STATUS_SIZE);
        EXPECT_SAME(type);
        EXPECT_SAME(bits);
        EXPECT_SAME(lap);
        EXPECT_SAME(cross);
    }
}

#undef EXPECT_SAME

// The error: its type, then the reason as a terminated text of at most 127
// characters; the type alone (a server that gives no reason) reads as none,
// and a reason cut off without its terminator ends at the message's end.
TEST(MessageLayouts, AnErrorCarriesItsReasonAsATerminatedText)
{
    uint8_t out[MSG_ERROR_TEXT_SIZE + 1];
    char reason[MSG_ERROR_TEXT_SIZE];
    ASSERT_EQ(msg_BuildError(out, "no name"), 9u);
    EXPECT_EQ(Bytes(out, out + 9), (Bytes{0, 'n', 'o', ' ', 'n', 'a', 'm', 'e', 0}));
    msg_ReadError(reason, out, 9);
    EXPECT_STREQ(reason, "no name");
    const std::string longer(200, 'w');
    // 200 letters are cut to 127; with the type in front and the terminator behind that makes 129
    // bytes.
    ASSERT_EQ(msg_BuildError(out, longer.c_str()), 129u);
    EXPECT_EQ(out[128], 0);
    msg_ReadError(reason, out, 129);
    EXPECT_EQ(std::string(reason), std::string(127, 'w'));
    msg_ReadError(reason, out, 1);
    EXPECT_STREQ(reason, "");
    // Only 5 bytes of the longer message are declared, the type and four letters. The letters
    // after them are still in the buffer and must not be read.
    msg_ReadError(reason, out, 5);
    EXPECT_STREQ(reason, "wwww");
    // A null reason is written as an empty text: the type and a terminator.
    ASSERT_EQ(msg_BuildError(out, nullptr), 2u);
    EXPECT_EQ(out[1], 0);
}

} // namespace
