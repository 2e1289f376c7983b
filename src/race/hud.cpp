/*
 * Refreshes one shared HudState from the race set-up and from the car that camera 0 follows; its
 * fields can be reached by name through a binding table. hud_DisplayStep first clears a block of
 * flags, then derives them again and lets the active panels fill their parts. The module also
 * keeps the chat history and the line being typed, and hud_FadeApply darkens the picture and
 * scales the volumes by one common fade. hud_Init has to run before the first step, because it
 * ties the chat editor to its buffer.
 */
#include "race/hud.h"

#include "foundation/strings.h"
#include "physics/car_damage.h"
#include "physics/physics.h"
#include "race/camera.h"
#include "race/hud_detail.h"
#include "race/race_loop.h"
#include "race/race_setup.h"
#include "race/race_setup_detail.h"
#include "race/records.h"
#include "renderer/font.h"
#include "shell/config_values.h"
#include "shell_media/input_poll.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

const char kStartText[] = "--/--";

struct ChatLine {
    char text[HUD_CHAT_CHARS];
    uint32_t time; // race time, ticks
};

struct HudModule {
    HudState state{};
    HudHooks hooks{};
    // While this is not zero, the start lights and the finishing-place signs are held back.
    uint32_t raceEndTimers = 0;
    uint32_t lightSamples = 0; // 0 before sample 148, 1 before 149, 2 after both
    // Starts at a value no real fade takes, so the first hud_FadeApply sees a change and sends the
    // volumes.
    float fadeApplied = 1000000.0f;
    ChatLine chat[HUD_CHAT_LINES]{};
    char edit[HUD_CHAT_CHARS]{};
    // Points into edit above, so it has to be set up again by hud_ChatReset whenever the module is
    // replaced by a fresh one.
    EditBuffer editor{};
};

HudModule g_hud;

// The field's own name becomes the string that hud_FindBinding compares, so renaming a HudState
// field also changes the name a caller must ask for. The third value is the element count; for a
// text it is the room in bytes.
#define HUD_U32(name)                                                                                                  \
    {                                                                                                                  \
#name, HUD_KIND_U32, 1, &g_hud.state.name                                                                          \
    }
#define HUD_TEXT(name)                                                                                                 \
    {                                                                                                                  \
#name, HUD_KIND_TEXT, sizeof(g_hud.state.name), g_hud.state.name                                                       \
    }
#define HUD_PTR(name)                                                                                                  \
    {                                                                                                                  \
#name, HUD_KIND_TEXT_PTR, 1, &g_hud.state.name                                                                     \
    }
#define HUD_LIST(name, kind)                                                                                           \
    {                                                                                                                  \
#name, kind, uint32_t(std::size(g_hud.state.name)), g_hud.state.name                                                   \
    }

// The entries hold addresses inside g_hud.state. They stay good across hud_Init and hud_Exit
// because both assign new values into the same object and never move it.
const HudBinding kBindings[] = {
    HUD_U32(ActivateRaceWeekend),
    HUD_U32(ActivateHUD),
    HUD_U32(ActivateIngameMenu),
    HUD_U32(ActivateGameInfo),
    HUD_U32(ActivateInfoStat),
    HUD_U32(ActivateResults),
    HUD_U32(ActivateNetworkStatus),
    HUD_U32(ActivateChat),
    HUD_U32(ActivateProceedText),
    HUD_U32(EnableRestart),
    HUD_PTR(Continue),
    HUD_PTR(Retire),
    HUD_U32(Light1),
    HUD_U32(Light2),
    HUD_U32(Light3),
    HUD_U32(Finish),
    HUD_U32(Finish1),
    HUD_U32(Finish2),
    HUD_U32(Finish3),
    HUD_U32(BlackFlag),
    HUD_U32(WrongWay),
    HUD_U32(Disqualified),
    HUD_U32(Disqualified2),
    HUD_U32(TimeOut),
    HUD_U32(Spectator),
    HUD_U32(Waiting),
    HUD_U32(Prepare),
    HUD_U32(WaitingReplay),
    HUD_U32(RPMLight1),
    HUD_U32(RPMLight2),
    HUD_U32(RPMLight3),
    HUD_U32(RPMLight4),
    HUD_U32(RPMLight5),
    HUD_U32(EngineDamage),
    HUD_U32(GearboxDamage),
    HUD_U32(SteerDamage1),
    HUD_U32(SteerDamage2),
    HUD_U32(TyreDamage1),
    HUD_U32(TyreDamage2),
    HUD_U32(TyreDamage3),
    HUD_U32(TyreDamage4),
    HUD_U32(TotalTime),
    HUD_U32(BestTime),
    HUD_U32(CurrentTime),
    HUD_U32(LastLaps1),
    HUD_U32(LastLaps2),
    HUD_U32(LastLaps3),
    HUD_TEXT(Lap),
    HUD_TEXT(Position),
    HUD_U32(TimeOutTime),
    HUD_U32(NDiffTimes),
    HUD_U32(DiffPlayer),
    HUD_LIST(DiffPositions, HUD_KIND_U32_LIST),
    HUD_LIST(DiffInitials, HUD_KIND_PTR_LIST),
    HUD_LIST(DiffNames, HUD_KIND_PTR_LIST),
    HUD_U32(FPS),
    HUD_U32(AFPS),
    HUD_TEXT(Wheel),
    HUD_TEXT(Throttle),
    HUD_TEXT(Brakes),
    HUD_U32(Ping),
    HUD_TEXT(PacketLosses),
    HUD_TEXT(Multiple),
    HUD_TEXT(OutOfOrder),
    HUD_TEXT(Prediction),
    HUD_U32(Rate),
    HUD_U32(Predict),
    HUD_TEXT(SendBandwidth),
    HUD_TEXT(ReceiveBandwidth),
    HUD_TEXT(TotalBandwidth),
    HUD_TEXT(Chat),
    HUD_LIST(ChatHistory, HUD_KIND_PTR_LIST),
    HUD_U32(NDrivers),
    HUD_U32(PlayerNumber),
    HUD_TEXT(ResultsTitle),
    HUD_LIST(DriverList, HUD_KIND_PTR_LIST),
    HUD_LIST(PositionsList, HUD_KIND_U32_LIST),
    HUD_LIST(TotalTimesList, HUD_KIND_U32_LIST),
    HUD_LIST(BestLapTimesList, HUD_KIND_U32_LIST),
    HUD_LIST(MiscTimesList, HUD_KIND_PTR_LIST),
};

#undef HUD_U32
#undef HUD_TEXT
#undef HUD_PTR
#undef HUD_LIST

// The values the in-race screen gives the block when it is built.
void firstValues(HudState& h)
{
    h = HudState{};
    h.Continue = "SID_025";
    h.Retire = "SID_027";
    str_CopyCut(h.Lap, sizeof(h.Lap), kStartText);
    str_CopyCut(h.Position, sizeof(h.Position), kStartText);
    h.TimeOutTime = 0xFFFFFFFFu;
    for (uint32_t& p : h.DiffPositions)
        p = 1;
    // The size of the first text limits all three copies, so the fields of such a group need at
    // least the same room. The two loops below rely on the same rule.
    for (char* t : {h.Wheel, h.Throttle, h.Brakes})
        str_CopyCut(t, sizeof(h.Wheel), "0%");
    for (char* t : {h.PacketLosses, h.Multiple, h.OutOfOrder})
        str_CopyCut(t, sizeof(h.PacketLosses), "0%");
    str_CopyCut(h.Prediction, sizeof(h.Prediction), "SID_061");
    h.Rate = 10;
    h.Predict = 2;
    for (char* t : {h.SendBandwidth, h.ReceiveBandwidth, h.TotalBandwidth})
        str_CopyCut(t, sizeof(h.SendBandwidth), "0 bytes/s");
    str_CopyCut(h.Chat, sizeof(h.Chat), "Chat: ");
    h.NDrivers = RaceSetup.NumPlayers;
    str_CopyCut(h.ResultsTitle, sizeof(h.ResultsTitle), "SID_043");
    for (uint32_t k = 0; k < HUD_LIST_ROWS; ++k) {
        h.DriverList[k] = RaceSetup.PlayerName;
        h.PositionsList[k] = k + 1;
        str_CopyCut(h.timeText[k], HUD_TIME_TEXT, hud_detail::TEXT_NO_TIME);
        h.MiscTimesList[k] = h.timeText[k];
    }
}

// Speech volume applies to every sample of the panel, the chat signal included; without the hook
// the panel is silent.
void playSample(uint32_t sample)
{
    if (g_hud.hooks.playSample)
        g_hud.hooks.playSample(sample, main_Settings.volumeSpeech, 1.0f);
}

// A damage warning: off below 0.05, on from 0.95, between them blinking
// faster the worse the damage (period (1 - d) x 10000 ticks, on in its
// second half).
bool damageFlag(bool bitSet, float level, uint32_t raceTicks)
{
    // The comparison is negated so that a level that is not a number also counts as no damage.
    if (!bitSet || !(level >= 0.05f))
        return false;
    if (level >= 0.95f)
        return true;
    const uint32_t period = uint32_t((1.0f - level) * 10000.0f);
    if (period == 0)
        return true;
    return raceTicks % period > period / 2;
}

// The fault bit decides whether a warning may show at all, the level how it blinks. All of them
// take their phase from RaceTime, so equal levels blink together.
void damageFlags(HudState& h, const PHY_CAR& car)
{
    const uint32_t t = RaceSetup.RaceTime;
    const uint8_t f = car.faultFlags;
    h.EngineDamage = damageFlag(f & PHY_FAULT_ENGINE, car.engineDamage, t);
    h.GearboxDamage = damageFlag(f & PHY_FAULT_GEARBOX, car.gearboxDamage, t);
    // A steering pull reaches 0.2 rad at its worst.
    h.SteerDamage1 = damageFlag(f & PHY_FAULT_STEERING, std::fabs(car.steeringPull[0]) * 5.0f, t);
    // The factor 5 brings the pull to the 0 to 1 scale of damageFlag: 0.1 rad becomes 0.5, and the
    // sign, which is only the side, is dropped.
    h.SteerDamage2 = damageFlag(f & PHY_FAULT_STEERING, std::fabs(car.steeringPull[1]) * 5.0f, t);
    // Wheel k joins bit k of damageBits, cornerDamage[k] and the flag TyreDamage(k + 1), so the
    // order of this list matters.
    uint32_t* tyres[PHY_WHEELS] = {&h.TyreDamage1, &h.TyreDamage2, &h.TyreDamage3, &h.TyreDamage4};
    for (uint32_t k = 0; k < PHY_WHEELS; ++k)
        *tyres[k] = damageFlag(car.damageBits & (1u << k), car.cornerDamage[k], t);
}

// Engine speeds (rpm) at which shift lights 1-5 come on, by car class.
const float kShiftRpm[3][5] = {
    {8050.0f, 8150.0f, 8250.0f, 8350.0f, 8450.0f},
    {6350.0f, 6450.0f, 6550.0f, 6650.0f, 6750.0f},
    {17550.0f, 17650.0f, 17750.0f, 17850.0f, 17950.0f},
};

// Classes 0 and 1 have their own row and all higher ones share the last. In class 0, 8300 rpm
// lights the first three lamps, since the fourth waits for 8350.
void shiftLights(HudState& h, const PHY_CAR& car)
{
    const float* row = kShiftRpm[car.carClass < 2 ? car.carClass : 2];
    uint32_t* lights[5] = {&h.RPMLight1, &h.RPMLight2, &h.RPMLight3, &h.RPMLight4, &h.RPMLight5};
    for (uint32_t k = 0; k < 5; ++k)
        *lights[k] = car.dyn.engineRpm >= row[k] ? 1 : 0;
}

// Only sets lamps and never clears them; the clearing at the top of hud_DisplayStep turns the
// previous lamp off. Steps 0 to 639 give the first light, 640 to 959 the second, 960 to 1119 the
// third, and from 1120 none is lit.
void startLights(HudState& h)
{
    if (g_hud.raceEndTimers || (RaceSetup.State & STATE_UNDER_WAY_B))
        return;
    const uint32_t c = RaceSetup.StepCount;
    if (c < 640) {
        h.Light1 = 1;
    } else if (c < 960) {
        h.Light2 = 1;
        // The phase lasts many steps, so the counter lets the sample sound once. The third light
        // tests for less than 2, so it still sounds when the second phase was skipped.
        if (g_hud.lightSamples == 0) {
            playSample(HUD_SAMPLE_LIGHT2);
            g_hud.lightSamples = 1;
        }
    } else if (c < 1120) {
        h.Light3 = 1;
        if (g_hud.lightSamples < 2) {
            playSample(HUD_SAMPLE_LIGHT3);
            g_hud.lightSamples = 2;
        }
    }
}

// Sector 0 of a row holds the race time at which that lap ended, so a lap is the difference of two
// neighbouring rows. Lap 0 has no row before it and gives 0, as does a lap past the table.
uint32_t lapTime(const PHY_CAR& car, uint32_t lap)
{
    if (lap < 1 || lap >= PHY_LAP_ROWS)
        return 0;
    return car.race.sectorTime[lap][0] - car.race.sectorTime[lap - 1][0];
}

// Before the start (the intro and the countdown; a network race joined
// under way starts at the countdown's end) no car has raced a metre: the
// places are the grid's.
bool beforeTheStart() { return RaceSetup.StepCount < GAME_COUNTDOWN_END; }

void timesAndTexts(HudState& h, const PHY_CAR& car, uint32_t index)
{
    const PHY_CARRACE& r = car.race;
    h.TimeOut = h.TimeOutTime != 0xFFFFFFFFu ? 1 : 0;
    // Ticks are 1/10000 s, and the block's times are in hundredths: 754321 ticks become 7543,
    // which is 1 minute 15.43 s.
    h.TotalTime = r.raceTime / 100;
    const uint32_t own = r.bestLap / 100;
    uint32_t best = RECORDS_NO_TIME;
    records_GetEntry(0, hud_detail::recordKey(), car.statusFlags & 1, &best, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    // An own best of 0 means no lap has been timed yet and must not win as the shortest. Cars with
    // a model id of 37 or more never replace the stored record on the panel.
    if (own != 0 && own < best && car.carModelId < 37)
        best = own;
    h.BestTime = best >= RECORDS_NO_TIME ? 0 : best;
    if (car.statusFlags & PHY_STATUS_FINISHED)
        h.CurrentTime = lapTime(car, r.currentLap) / 100;
    else
        h.CurrentTime = (RaceSetup.RaceTime - r.lapStartTime) / 100;
    // Until the race order counts the car's laps (through the countdown)
    // the race's own laps stand, the car in the first of them; a race of no
    // laps shows none.
    const uint32_t total = r.totalLaps ? r.totalLaps : RaceSetup.GameNLaps;
    // Caps the lap at the race's length, so a car that has crossed the line for the last time
    // shows "05/05" and not "06/05".
    const uint32_t lap = !r.totalLaps ? 1u : r.currentLap < r.totalLaps ? r.currentLap : r.totalLaps;
    if (total)
        std::snprintf(h.Lap, sizeof(h.Lap), "%02u/%02u", lap % 100, total % 100);
    else
        h.Lap[0] = 0;
    uint32_t racing = 0;
    for (uint32_t i = 0; i < race_PlayerCount(); ++i)
        if (!(RaceSetup.Cars[i].carFlags & PHY_CARFLAG_OUT_OF_RACE))
            ++racing;
    // The race order places the cars from the race's first step; until then
    // the car stands where the grid put it (its index in the car table, among
    // the cars that race), whatever place a run before this one left.
    uint32_t place = r.position;
    // With index 3 and one of the three cars ahead out of the race, place becomes 2 and the panel
    // shows "03".
    if (beforeTheStart()) {
        place = 0;
        for (uint32_t i = 0; i < index && i < race_PlayerCount(); ++i)
            place += (RaceSetup.Cars[i].carFlags & PHY_CARFLAG_OUT_OF_RACE) ? 0u : 1u;
    }
    std::snprintf(h.Position, sizeof(h.Position), "%02u/%02u", (place + 1) % 100, racing % 100);
}

void hudPanel(HudState& h, PHY_CAR& car, uint32_t index)
{
    startLights(h);
    const RaceSetupBlock& rs = RaceSetup;
    if (car.flagged && !car.penaltyServed)
        h.BlackFlag = 1;
    if (car.disqualified) {
        h.BlackFlag = 1;
        h.Disqualified2 = 1;
    }
    // The two signs blink in opposite halves of each second: the wrong-way sign in the second, the
    // spectator sign in the first.
    h.WrongWay = (car.statusFlags & PHY_STATUS_WRONG_WAY) && rs.RaceTime % 10000 > 5000 ? 1 : 0;
    h.Spectator = (rs.State & STATE_NETWORK) && (rs.State & STATE_UNDER_WAY_A) && rs.RaceTime % 10000 < 5000 ? 1 : 0;
    hud_detail::drawNeedle(car.dyn.engineRpm);
    shiftLights(h, car);
    hud_detail::drawGearAndSpeed(car);
    timesAndTexts(h, car, index);
    hud_detail::lastLaps(h, car);
    damageFlags(h, car);
    hud_detail::gapTable(h, car, index);
}

void chatStep(HudState& h)
{
    if (!(RaceSetup.State & STATE_NETWORK))
        return;
    const bool open = RaceSetup.TextEntry != 0;
    if (open) {
        // Enter offers the line to the command hook first, and only a line it does not take goes
        // out to the other players. An empty line sends nothing but still closes the entry. Escape
        // closes it without clearing the text here.
        const uint32_t bits = input_EditLine(&g_hud.editor);
        if (bits & EDIT_ENTER) {
            if (g_hud.edit[0] && !(g_hud.hooks.chatCommand && g_hud.hooks.chatCommand(g_hud.edit)) && g_hud.hooks.sendText)
                g_hud.hooks.sendText(g_hud.edit);
            g_hud.edit[0] = 0;
            g_hud.editor.cursor = 0;
        }
        if (bits & (EDIT_ENTER | EDIT_ESCAPE))
            RaceSetup.TextEntry = 0;
    }
    // Tests TextEntry again instead of the earlier copy, so the cursor mark disappears in the same
    // step that closes the entry.
    std::snprintf(h.Chat, sizeof(h.Chat), RaceSetup.TextEntry ? "Chat: %s_" : "Chat: %s", g_hud.edit);
}

} // namespace

namespace hud_detail {

const char TEXT_NO_TIME[] = "--:--:--";
const char TEXT_ZERO_TIME[] = "00:00:00";

// Null when camera 0 has no target or its index lies outside the race. The second limit guards the
// array itself, should NumPlayers exceed its size.
PHY_CAR* shownCar()
{
    const CameraRecord* record = cam_Record(0);
    if (!record || !record->target)
        return nullptr;
    const uint32_t index = record->target->carIndex;
    if (index >= RaceSetup.NumPlayers || index >= PHY_MAX_CARS)
        return nullptr;
    return &RaceSetup.Cars[index];
}

// Zero means the first car as well as no target, and the index is not range-checked. Use it for
// array access only after shownCar has returned a car.
uint32_t shownIndex()
{
    const CameraRecord* record = cam_Record(0);
    return record && record->target ? record->target->carIndex : 0;
}

const HudHooks& hooks() { return g_hud.hooks; }

// Location 3 with variant 2 gives 0x00030002. The variant has to fit in 16 bits, or it would run
// into the location.
uint32_t recordKey() { return uint32_t(RaceSetup.TrackLocation) << 16 | RaceSetup.TrackVariant; }

// With '+' and 754321 ticks the text is "+01:15:43". The caller's buffer must hold HUD_TIME_TEXT
// bytes; longer results are cut there.
void textTicks(char* out, char sign, uint32_t d)
{
    std::snprintf(out, HUD_TIME_TEXT, "%c%02u:%02u:%02u", sign, d / 600000, (d / 10000) % 60, (d / 100) % 100);
}

void textHundredths(char* out, char sign, uint32_t h)
{
    std::snprintf(out, HUD_TIME_TEXT, "%c%02u:%02u:%02u", sign, h / 6000, (h / 100) % 60, h % 100);
}

} // namespace hud_detail

HudState& hud_State() { return g_hud.state; }

const HudBinding* hud_Bindings(uint32_t* count)
{
    if (count)
        *count = uint32_t(std::size(kBindings));
    return kBindings;
}

// Matches the exact name, case included, and gives null for a name not in the table.
const HudBinding* hud_FindBinding(const char* name)
{
    if (!name)
        return nullptr;
    for (const HudBinding& b : kBindings)
        if (std::strcmp(b.name, name) == 0)
            return &b;
    return nullptr;
}

void hud_Init()
{
    firstValues(g_hud.state);
    g_hud.raceEndTimers = 0;
    g_hud.lightSamples = 0;
    g_hud.fadeApplied = 1000000.0f;
    // Must follow firstValues, which wipes the ChatHistory pointers that this call sets again.
    hud_ChatReset();
}

void hud_Exit()
{
    // The hooks are the program's: they outlive a race.
    const HudHooks hooks = g_hud.hooks;
    g_hud = HudModule{};
    g_hud.hooks = hooks;
    firstValues(g_hud.state);
}

void hud_SetHooks(const HudHooks& hooks) { g_hud.hooks = hooks; }

void hud_SetRaceEndTimers(uint32_t running) { g_hud.raceEndTimers = running; }

void hud_StartLightsReset() { g_hud.lightSamples = 0; }

void hud_DisplayReset()
{
    g_hud.lightSamples = 0;
    g_hud.raceEndTimers = 0;
    g_hud.state.NDiffTimes = 0;
    // A run starts with no laps: a replay must not show the live run's.
    for (PHY_CAR& car : RaceSetup.Cars) {
        PHY_CARRACE fresh{};
        // The initials come from font_PlayerInitialsUpdate and not from the run, so they are
        // carried over the reset.
        std::memcpy(fresh.initials, car.race.initials, sizeof(fresh.initials));
        fresh.currentSector = -1;
        fresh.currentLap = 1;
        car.race = fresh;
    }
}

uint32_t hud_DisplayStep(uint32_t waiting)
{
    HudState& h = g_hud.state;
    const RaceSetupBlock& rs = RaceSetup;
    // Clears by address everything from EnableRestart to TyreDamage4, so the order of fields in
    // HudState is part of this code. A flag that is only ever set to 1 must lie in that range or
    // it would stay lit.
    std::memset(&h.EnableRestart, 0,
                offsetof(HudState, TyreDamage4) + sizeof(h.TyreDamage4) - offsetof(HudState, EnableRestart));
    if (waiting && (rs.State & STATE_NETWORK)) {
        if (rs.NetRaceWord & 0x2)
            h.Prepare = 1;
        else
            h.Waiting = 1;
    }
    h.EnableRestart = (rs.RaceOptions & 0x2) ? 1 : 0;
    const bool replay = rs.State & STATE_REPLAY;
    const bool network = rs.State & STATE_NETWORK;
    h.Continue = replay ? "SID_773" : "SID_025";
    if (replay)
        h.Retire = network && !(rs.State & STATE_NET_READY_AFTER_REPLAY) ? "SID_308" : "SID_309";
    else
        h.Retire = network ? "SID_308" : "SID_027";

    PHY_CAR* car = hud_detail::shownCar();
    const uint32_t index = hud_detail::shownIndex();
    // The finish sign gives way to the results page. The place signs also need the race-end timers
    // at rest and are left out for GameType 4; a disqualified car gets that sign whatever its
    // place.
    if (car && (car->statusFlags & PHY_STATUS_FINISHED) && !h.ActivateResults) {
        h.Finish = 1;
        if (rs.GameType != 4 && !g_hud.raceEndTimers) {
            if (car->disqualified)
                h.Disqualified = 1;
            else if (car->race.position == 0)
                h.Finish1 = 1;
            else if (car->race.position == 1)
                h.Finish2 = 1;
            else if (car->race.position == 2)
                h.Finish3 = 1;
        }
    }
    if (h.ActivateHUD && car)
        hudPanel(h, *car, index);
    chatStep(h);
    if (h.ActivateInfoStat)
        hud_detail::infoPanel(h, car);
    if (h.ActivateGameInfo)
        hud_detail::standings(h);
    if (h.ActivateResults && !h.ActivateHUD)
        hud_detail::resultsPanel(h, car, index);
    if (h.ActivateNetworkStatus && network)
        hud_detail::networkPanel(h);
    return 1;
}

void hud_ChatReset()
{
    for (uint32_t k = 0; k < HUD_CHAT_LINES; ++k) {
        g_hud.chat[k] = ChatLine{};
        g_hud.state.ChatHistory[k] = g_hud.chat[k].text;
    }
    std::memset(g_hud.edit, 0, sizeof(g_hud.edit));
    g_hud.editor = EditBuffer{g_hud.edit, int32_t(sizeof(g_hud.edit)), 0};
}

void hud_ChatAddLine(const char* text)
{
    if (!text)
        return;
    // Runs from the oldest line down so that no line is overwritten before it has been copied. Row
    // 0 is then free for the newest, and the oldest drops out. The text passed in must not lie in
    // this history, since the rows move first.
    for (uint32_t k = HUD_CHAT_LINES - 1; k > 0; --k)
        g_hud.chat[k] = g_hud.chat[k - 1];
    // Longer lines from the network are cut to the line's room.
    str_CopyCut(g_hud.chat[0].text, sizeof(g_hud.chat[0].text), text);
    g_hud.chat[0].time = RaceSetup.RaceTime;
    for (uint32_t k = 0; k < HUD_CHAT_LINES; ++k)
        g_hud.state.ChatHistory[k] = g_hud.chat[k].text;
    if ((RaceSetup.NetRaceWord & 0x4) || (RaceSetup.State & STATE_UNDER_WAY_B))
        playSample(HUD_SAMPLE_CHAT);
}

uint32_t hud_ChatLineTime(uint32_t line) { return line < HUD_CHAT_LINES ? g_hud.chat[line].time : 0; }

void hud_FadeApply(float level, float target)
{
    // The darkest of the three fades wins.
    float f = level;
    for (const float other : {phy_GetFadeLevel(), cam_GetFade()})
        if (other < f)
            f = other;
    const PHY_CAR* car = hud_detail::shownCar();
    // Caps the fade for a human's car, so that a level above 1 cannot raise the volumes past the
    // player's settings.
    if (car && car->playerType == PHY_PLAYER_HUMAN && f > 1.0f)
        f = 1.0f;
    if (f <= 0.95f) {
        // Alpha runs against the fade: 0.5 gives 255 - 127 = 128, and 0 gives full black. Above
        // 0.95 no polygon is drawn.
        const uint8_t alpha = uint8_t(255 - int32_t(255.0f * f));
        const GFX_COLOUR black{0, 0, 0, alpha};
        const GFX_COLOUR corners[4] = {black, black, black, black};
        const GFX_RECT screen{0, 0, 640, 480};
        gfx_PolygonTransGouraudDisplayPlatform(&screen, corners, GFX_MAX_LAYER);
    }
    // The polygon is needed on every call, but the volumes only when the fade has changed, so this
    // return has to come after the drawing.
    if (f == g_hud.fadeApplied)
        return;
    // The order has to match the level numbers that the hooks take.
    const float settings[HUD_LEVELS] = {main_Settings.volumeCars, main_Settings.volumeSpeech, main_Settings.volumeEnv,
                                        main_Settings.volumeMusic};
    if (g_hud.hooks.setLevel)
        for (uint32_t level = 0; level < HUD_LEVELS; ++level) {
            // On the way to silence, a level that is already at 0 is left alone.
            if (target == 0.0f && g_hud.hooks.getLevel && g_hud.hooks.getLevel(level) == 0.0f)
                continue;
            g_hud.hooks.setLevel(level, settings[level] * f);
        }
    g_hud.fadeApplied = f;
}

float hud_FadeApplied() { return g_hud.fadeApplied; }

// Finds the driver entry behind each car, then takes the entry's own initials, else makes them
// from the driver's name, and without an entry from the car's name.
void font_PlayerInitialsUpdate()
{
    RaceSetupBlock& rs = RaceSetup;
    for (uint32_t i = 0; i < race_PlayerCount(); ++i) {
        PHY_CAR& car = rs.Cars[i];
        char* out = car.race.initials;
        const DriverEntry* driver = nullptr;
        if (car.playerType == PHY_PLAYER_COMPUTER && car.driverId < rs.DriverCount)
            driver = &rs.Drivers[car.driverId];
        // A network car may carry a text id of exactly seven characters in place of a name. Number
        // 65 stands for driver 0, so 70 gives driver 5. Testing for 65 first keeps the unsigned
        // subtraction from wrapping.
        if (car.playerType == PHY_PLAYER_NETWORK && std::strlen(car.name) == 7 &&
            std::strncmp(car.name, "SID_", 4) == 0) {
            const uint32_t id = str_ToUInt(car.name + 4);
            if (id >= 65 && id - 65 < rs.DriverCount)
                driver = &rs.Drivers[id - 65];
        }
        if (driver && driver->reserved[0]) {
            // The entry's two bytes after speed and aggression hold the initials.
            out[0] = char(driver->reserved[0]);
            out[1] = char(driver->reserved[1]);
            out[2] = 0;
        } else if (driver) {
            font_Initials(driver->name, out);
        } else {
            font_Initials(car.name, out);
        }
    }
}
