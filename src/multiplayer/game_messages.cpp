/*
 * Builds the client's messages from the race set-up and applies the server's messages to the
 * set-up, the car table and the chat lines. The senders share the one buffer g_messages.send and
 * pass through send(), which picks the test hook or the real client, so a message must be handed
 * on before the next is built. The receivers check the length before they read. The race set-up
 * message fixes the player count, the own grid place and fresh per-car records, which the status,
 * results and car-state code then relies on, so it has to be applied first.
 */
#include "multiplayer/game_messages.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "multiplayer/playback.h"
#include "physics/car_state.h"
#include "race/hud.h"
#include "race/race_setup.h"
#include "shell/config_values.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

MultiMessages g_messages;
AprotClient g_client{};
MultiSendFn g_send = nullptr;

enum : uint32_t {
    RACE_OPTION_128 = 128,
    RACE_OPTION_NO_16 = 16, // never set in a network race
};

// Option bits A 3..7 and B 0..2, as race_SetFlags arguments.
const uint32_t kOptionsA[5] = {1, 2, 4, 8, 32};
// The place in each table follows the message's bit order: A = 40 has bits 3 and 5 set, which are
// entries 0 and 2, so flags 1 and 4 go on and the other three go off.
const uint32_t kOptionsB[3] = {64, 128, 256};

void setOption(uint32_t flag, bool on)
{
    if (on)
        race_SetFlags(flag);
    else
        race_ClearFlags(flag);
}

void setState(uint32_t bit, bool on)
{
    if (on)
        race_SetStateBits(bit);
    else
        race_ClearStateBits(bit);
}

uint32_t send(const uint8_t* data, uint32_t length, uint32_t flags)
{
    // While a hook is set nothing reaches g_client, and the hook's return value becomes the
    // sender's result.
    if (g_send)
        return g_send(data, length, flags);
    return client_Send(&g_client, data, length, flags);
}

uint32_t playerCount() { return race_PlayerCount(); }

} // namespace

MultiMessages& multi_Messages() { return g_messages; }

void multi_SetSendHook(MultiSendFn hook) { g_send = hook; }

AprotClient* multi_Client() { return &g_client; }

uint32_t multi_BuildJoin(uint8_t* out)
{
    const RaceSetupBlock& r = race_Setup();
    MsgJoin m;
    // Only the value 1 sets a bit; any other mode leaves it as MsgJoin starts it.
    if (r.GameTrackMode == 1)
        m.options |= MSG_JOIN_DIRECTION;
    if (r.GameAtmosphere == 1)
        m.options |= MSG_JOIN_CONDITION;
    if (r.GameStartMode == 1)
        m.options |= MSG_JOIN_START_TYPE;
    m.rate = uint8_t(g_messages.rate);
    m.track = uint8_t(r.TrackId);
    m.laps = uint8_t(r.GameNLaps);
    m.car = uint8_t(r.GameCar);
    m.variant = uint8_t(r.GameTyre);
    m.variantAgain = uint8_t(r.GameTyre);
    m.viewDistance = main_Settings.viewDistance;
    m.gameMasterId = g_messages.gameMasterId;
    msg_CopyName(m.name, sizeof m.name, reinterpret_cast<const uint8_t*>(g_messages.playerName),
                   sizeof g_messages.playerName);
    return msg_Write(m, out, MSG_JOIN_SIZE);
}

uint32_t multi_SendJoin()
{
    const uint32_t n = multi_BuildJoin(g_messages.send);
    return send(g_messages.send, n, CHANNEL_RELIABLE);
}

uint32_t multi_SendStatusCode(uint32_t code)
{
    const uint32_t n = msg_BuildStatusCode(g_messages.send, code);
    return send(g_messages.send, n, CHANNEL_RELIABLE);
}

uint32_t multi_SendText(const char* text)
{
    const uint32_t n = msg_BuildChat(g_messages.send, text);
    // A length of 0 means no message was built, so nothing is sent.
    if (!n)
        return APROT_BAD_ARGUMENT;
    return send(g_messages.send, n, CHANNEL_RELIABLE);
}

uint32_t multi_SendCarStateAt(uint32_t raceTime)
{
    // The loop returns at the first human car with a loaded model, so at most one state goes out a
    // call. With no such car the result is APROT_NOT_CONNECTED.
    for (uint32_t i = 0; i < playerCount(); ++i) {
        const PHY_CAR& car = race_Setup().Cars[i];
        if (car.playerType != PHY_PLAYER_HUMAN || !car.loadedModel)
            continue;
        uint8_t packed[PHY_STATE_MAX_SIZE];
        const uint32_t size = phy_CarStatePackFromCar(packed, sizeof packed, &car, 0);
        const uint32_t n =
            msg_BuildCarState(g_messages.send, sizeof g_messages.send, g_messages.ownGrid, raceTime, packed, size);
        if (!n)
            return APROT_BAD_ARGUMENT;
        // The trace unpacks the bytes just packed, so it records the position as the message
        // carries it, not as the car holds it.
        if (multi_TraceFile()) {
            PHY_NETSTATE state{};
            phy_CarStateUnpack(&state, packed, size, 0);
            char line[128];
            std::snprintf(line, sizeof line, "S %u %u %.3f %.3f %.3f", raceTime, g_messages.ownGrid,
                          double(state.position[0]), double(state.position[1]), double(state.position[2]));
            multi_TraceLine(line);
        }
        return send(g_messages.send, n, 0);
    }
    return APROT_NOT_CONNECTED;
}

uint32_t multi_SendViewedCar()
{
    const uint32_t viewed = race_Setup().ViewedCar;
    // This can be called repeatedly: nothing is sent until the view changes. The race set-up
    // stores the own grid place here, so watching one's own car from the start is not reported.
    if (viewed == g_messages.viewedReported)
        return APROT_OK;
    g_messages.viewedReported = viewed;
    const uint32_t n = msg_BuildViewedCar(g_messages.send, viewed);
    return send(g_messages.send, n, CHANNEL_RELIABLE);
}

bool multi_ReceiveScreenPage(const uint8_t* message, uint32_t length)
{
    if (!message || length < MSG_SCREEN_PAGE_SIZE)
        return false;
    const uint32_t page = message[1];
    if (page >= MULTI_PAGES)
        return false;
    // Pages gather in the word from bit 1 upwards: page 0 adds 2, page 2 adds 8. Bit 0 is not
    // touched here, and the check above keeps the shift within MULTI_PAGES.
    g_messages.pageWord |= 2u << page;
    setOption(RACE_OPTION_128, (message[3] & 2) != 0);
    // A chosen car above the limit is brought down to it by writing through the player's choices,
    // since race_Setup() is read-only here.
    if (race_Setup().GameCar > MULTI_CAR_LIMIT)
        *race_PlayerChoices().car = MULTI_CAR_LIMIT;
    return true;
}

bool multi_ReceiveDriverList(const uint8_t* message, uint32_t length)
{
    MsgDriverList m;
    if (!message || !msg_Read(m, message, length))
        return false;
    // The count comes from the message, so it is held to the size of the car arrays before it
    // bounds the loop.
    const uint32_t count = m.count < MULTI_CARS ? m.count : uint32_t(MULTI_CARS);
    race_SetServerGrid(count, m.track);
    for (uint32_t i = 0; i < count; ++i) {
        msg_CopyName(race_Cars()[i].name, MULTI_NAME_SIZE, reinterpret_cast<const uint8_t*>(m.entries[i].name),
                       MULTI_NAME_SIZE);
        // A later race set-up resets the whole record, this value included.
        g_messages.cars[i].listValue = m.entries[i].listValue;
    }
    return true;
}

bool multi_ReceiveRaceSetup(const uint8_t* message, uint32_t length)
{
    const RaceSetupBlock& rs = race_Setup();
    if (!message || length < MSG_RACE_SETUP_HEADER) {
        LOG_ERROR("Race setup too short!");
        return false;
    }
    MsgRaceSetup m;
    // The outcome is kept rather than acted on at once, so that the refusal below can log the
    // player count and grid position.
    const bool whole = msg_Read(m, message, length);
    const uint32_t a = m.optionsA;
    const uint32_t b = m.optionsB;
    const uint32_t own = m.own;
    uint32_t maxRate = m.maxRate;
    const uint32_t players = m.players;
    // The own place counts from 0, so with 4 players the places 0 to 3 pass and 4 is refused.
    if (players == 0 || players > MULTI_CARS || own >= players || !whole) {
        char text[80];
        std::snprintf(text, sizeof text, "Race setup refused: players %u, own grid position %u", players, own);
        LOG_ERROR(text);
        return false;
    }
    // Every car must be one the tables know before anything is changed.
    for (uint32_t i = 0; i < players; ++i) {
        const uint32_t car = m.entries[i].car;
        if (rs.CarData && car >= rs.CarDataCount) {
            char text[64];
            std::snprintf(text, sizeof text, "Race setup refused: car %u unknown", car);
            LOG_ERROR(text);
            return false;
        }
    }
    // Up to here a refused message has left the old set-up untouched. After this clear, a false
    // return leaves a set-up only partly filled, so the caller must treat it as failed.
    race_SetupClear();
    setState(STATE_UNDER_WAY_A, a & 1);
    setState(STATE_UNDER_WAY_B, a & 2);
    setState(STATE_NET_READY_AFTER_REPLAY, a & 4);
    for (uint32_t i = 0; i < 5; ++i)
        setOption(kOptionsA[i], (a >> (3 + i)) & 1);
    for (uint32_t i = 0; i < 3; ++i)
        setOption(kOptionsB[i], (b >> i) & 1);
    g_messages.setupWord = (b >> 3) & 1;
    // Neither option table holds 16, so the loops above cannot clear it.
    race_ClearFlags(RACE_OPTION_NO_16);
    if (!msg_RateAllowed(maxRate))
        maxRate = msg_RateAtMost(maxRate);
    g_messages.serverMaxRate = maxRate;
    // The own rate is only ever lowered here: under a limit of 20 a rate of 40 becomes 20, while
    // 10 stays 10.
    if (g_messages.rate > maxRate)
        g_messages.rate = maxRate;
    if (!race_SetNumPlayers(players) || !race_SetTrack(m.track) || !race_SetLaps(m.laps))
        return false;
    g_messages.ownGrid = own;
    g_messages.viewedReported = own;
    for (uint32_t i = 0; i < players; ++i) {
        char name[MSG_SETUP_NAME_SIZE] = {};
        msg_CopyName(name, sizeof name, reinterpret_cast<const uint8_t*>(m.entries[i].name), MSG_SETUP_NAME_SIZE);
        const uint32_t car = m.entries[i].car;
        const uint32_t variant = m.entries[i].variant;
        // With bit 0 of A set even the own place is filled as a network car; race_AddCar is still
        // told which place is the player's.
        const bool local = i == own && !(a & 1);
        const uint32_t set = local ? race_SetPlayer(i, name, car, variant, &rs.CarSetup)
                                   : race_SetNetworkPlayer(i, name, 0, car, variant);
        if (!set || !race_AddCar(car, variant, i == own ? 1 : 0))
            return false;
        g_messages.cars[i] = MultiCarRace{};
        // A fresh record has marker 0, which means a crossing. Without -1 the finish test in
        // multi_ReceiveRaceStatus would take the first crossing for one already seen.
        g_messages.cars[i].marker = -1;
    }
    return true;
}

bool multi_ReceiveResults(const uint8_t* message, uint32_t length)
{
    if (!message || length < 1)
        return false;
    ByteReader r(message, length);
    r.skip(1);
    uint32_t filled = 0;
    // The loop ends at the player count or at the last whole entry, whichever comes first; cars
    // beyond it keep their old results.
    for (uint32_t i = 0; i < playerCount() && r.has(MSG_RESULTS_ENTRY); ++i) {
        PHY_CAR& car = race_Cars()[i];
        for (uint32_t& word : g_messages.cars[i].result)
            word = r.u32le();
        car.resultPosition = g_messages.cars[i].result[0];
        car.resultRaceTime = g_messages.cars[i].result[1];
        car.resultBestLap = g_messages.cars[i].result[2];
        ++filled;
    }
    // The player learns the race's end from the log too (a headless game has no screen).
    if (filled > g_messages.ownGrid) {
        char text[96];
        std::snprintf(text, sizeof text, "Race results received: %u cars, place %u, time %u", filled,
                      g_messages.cars[g_messages.ownGrid].result[0], g_messages.cars[g_messages.ownGrid].result[1]);
        LOG_INFO(text);
        // The table as the results page shows it: every car of the race by
        // its place, one that left included.
        std::string table;
        // Going through the places in order sorts the table without moving any car. Cars that
        // share a place are both listed, and a place outside 1 to filled is left out.
        for (uint32_t place = 1; place <= filled; ++place)
            for (uint32_t i = 0; i < filled; ++i) {
                const uint32_t* result = g_messages.cars[i].result;
                if (result[0] != place)
                    continue;
                char row[64];
                // Times count hundredths of a second: 8345 is 8345 / 6000 = 1 minute, 83 % 60 = 23
                // seconds and 45 hundredths, written 1:23.45.
                if (result[1] >= HUD_NO_TIME)
                    std::snprintf(row, sizeof row, "%s%u. %s no time", table.empty() ? "" : ", ", place,
                                  race_Cars()[i].name);
                else
                    std::snprintf(row, sizeof row, "%s%u. %s %u:%02u.%02u", table.empty() ? "" : ", ", place,
                                  race_Cars()[i].name, result[1] / 6000, result[1] / 100 % 60, result[1] % 100);
                table += row;
            }
        LOG_INFO("Race results: ", table.c_str());
    }
    return true;
}

bool multi_ReceiveChat(const uint8_t* message, uint32_t length, char out[MULTI_CHAT_SHOWN])
{
    if (!message || length < 1)
        return false;
    char line[MULTI_CHAT_SHOWN];
    msg_CopyName(line, sizeof line, message + 1, length - 1);
    // The whole array is copied, so out must have room for MULTI_CHAT_SHOWN characters whatever
    // the line's length; the parameter is a plain pointer and does not enforce it.
    if (out)
        std::memcpy(out, line, sizeof line);
    hud_ChatAddLine(line);
    return true;
}

bool multi_ReceiveCarState(const uint8_t* message, uint32_t length, uint32_t localTime)
{
    if (!message || length < MSG_CAR_STATE_HEADER)
        return false;
    // The subtraction is kept unsigned, so a type below MSG_CAR_STATE wraps to a huge form and is
    // refused with those above 2.
    const uint32_t form = message[0] - MSG_CAR_STATE;
    const uint32_t size = phy_CarStateSize(form);
    const uint32_t car = message[1];
    if (form > 2 || length < MSG_CAR_STATE_HEADER + size || car >= MULTI_CARS)
        return false;
    ByteReader r(message, length);
    r.skip(2);
    const uint32_t time = r.u32le();
    return multi_StoreState(car, time, message + MSG_CAR_STATE_HEADER, size, form, localTime);
}

bool multi_ReceiveRaceStatus(const uint8_t* message, uint32_t length)
{
    if (!message || length < MSG_RACE_STATUS_SIZE)
        return false;
    const RaceSetupBlock& rs = race_Setup();
    MsgRaceStatus m;
    msg_Read(m, message, length);
    const uint32_t bits = m.bits;
    const uint8_t* lapByte = m.lap;
    const uint32_t* crossTime = m.cross;
    // These bits are only ever set here: a later status without one does not take it back.
    if (bits & MSG_STATUS_BIT1)
        race_SetNetRaceBits(NET_STATUS_BIT1);
    if (bits & MSG_STATUS_MAY_START)
        race_SetNetRaceBits(NET_MAY_START);
    if (bits & MSG_STATUS_GRID_COMPLETE)
        race_SetNetRaceBits(NET_GRID_COMPLETE);
    if (bits & MSG_STATUS_RACE_OVER)
        race_SetNetRaceBits(NET_RACE_OVER);
    if (bits & MSG_STATUS_REPLAY_OVER)
        race_SetNetRaceBits(NET_REPLAY_OVER);
    const uint32_t laps = rs.GameNLaps;
    for (uint32_t i = 0; i < playerCount(); ++i) {
        PHY_CAR& car = race_Cars()[i];
        MultiCarRace& c = g_messages.cars[i];
        // The race's length, which the display shows beside the lap: no
        // lap tracker counts a network car's laps.
        car.race.totalLaps = laps;
        // A finished car keeps its final lap and time, since later statuses skip it.
        if (car.statusFlags & PHY_STATUS_FINISHED)
            continue;
        const uint32_t b = lapByte[i];
        const uint32_t t = crossTime[i];
        const bool crossed = (b & MSG_LAP_CROSSED) != 0;
        uint32_t lap = b & 127;
        // The lap arrays hold the race's laps and no more.
        if (lap > laps)
            lap = laps;
        // The finish needs a new crossing with the last lap complete, so it reads the marker of
        // the previous status; c.marker may only be updated after this test. The pass then goes
        // on, so that the final lap is still recorded.
        if (crossed && c.marker != 0 && lap == laps) {
            // A finished car is the computer's to drive on, as in a race
            // of this machine alone.
            car.statusFlags |= PHY_STATUS_FINISHED;
            car.carFlags |= PHY_CARFLAG_COMPUTER;
            car.race.raceTime = t * 10;
        }
        c.marker = crossed ? 0 : -1;
        c.lastCross = t;
        c.laps = lap;
        car.lapsCompleted = uint16_t(lap);
        // Driving starts in lap 1 with 0 completed. The value also indexes sectorTime below, so it
        // is held to the last row.
        car.race.currentLap = lap + 1 < PHY_LAP_ROWS ? lap + 1 : PHY_LAP_ROWS - 1;
        car.race.currentSector = c.marker;
        car.race.lastCrossTime = t * 10;
        // A status repeats the last crossing until the next, and only a later time counts as a
        // lap. Crossings at 3000 and 6100 give laps of 3000 and 3100; the best stays 3000, and the
        // car gets ten times that, 30000.
        if (c.marker == 0 && t > c.previousCross) {
            c.lastLap = t - c.previousCross;
            c.previousCross = t;
            if (c.bestLap == 0 || c.lastLap < c.bestLap)
                c.bestLap = c.lastLap;
            car.race.lapStartTime = t * 10;
            car.race.bestLap = c.bestLap * 10;
            car.race.sectorTime[car.race.currentLap][0] = t * 10;
        }
    }
    const uint32_t followed = rs.ViewedCar;
    // The bit speaks of the viewed car alone; the others keep their wrong-way flag.
    if (followed < playerCount()) {
        if (bits & MSG_STATUS_FOLLOWED)
            race_Cars()[followed].statusFlags |= PHY_STATUS_WRONG_WAY;
        else
            race_Cars()[followed].statusFlags &= ~uint32_t(PHY_STATUS_WRONG_WAY);
    }
    return true;
}

bool multi_ReceiveCarFlags(const uint8_t* message, uint32_t length)
{
    if (!message || length < 1)
        return false;
    const bool assistsOff = !(race_Setup().RaceOptions & RACE_OPT_CPU_ASSISTS);
    // One byte a car follows the type byte. A shorter message updates the first cars and leaves
    // the rest alone.
    for (uint32_t i = 0; i < playerCount() && i + 1 < length; ++i) {
        PHY_CAR& car = race_Cars()[i];
        const uint32_t b = message[1 + i];
        // multi_CarsOut reads this flag, so a mask taken before this call lets multi_TellCarsGone
        // find who has just left.
        if (b & MSG_FLAG_OUT)
            car.carFlags |= PLAYBACK_CAR_OUT;
        else
            car.carFlags &= ~uint32_t(PLAYBACK_CAR_OUT);
        // A human-driven car keeps its own lost flag while the assists option is on; for every
        // other car the server's bit decides.
        if (car.playerType != PHY_PLAYER_HUMAN || assistsOff) {
            if (b & MSG_FLAG_LOST)
                car.carFlags |= PLAYBACK_CAR_LOST;
            else
                car.carFlags &= ~uint32_t(PLAYBACK_CAR_LOST);
        }
        car.race.position = b & MSG_FLAG_POSITION;
    }
    return true;
}
