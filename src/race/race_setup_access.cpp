/*
 * Gives the rest of the program its reading and writing access to the `RaceSetup` record. Most
 * operations store straight into the block without checking; graphics choices also pass to one
 * listener, which is told when they differ from what it last heard.
 */
#include "race/race_setup_detail.h"

namespace {

struct RaceSetupAccess {
    void (*graphicsListener)(uint32_t flags) = nullptr;
    uint32_t graphicsTold = 0; // the choices the listener last heard
};

RaceSetupAccess g_raceSetupAccess;

// Tells the listener the current choices, skipping values it already knows unless `always` is set.
// Without a listener nothing is recorded.
void tellGraphics(bool always)
{
    RaceSetupAccess& a = g_raceSetupAccess;
    if (!a.graphicsListener || (!always && a.graphicsTold == RaceSetup.GfxAdvanced))
        return;
    // Recorded before the call, so a listener that sets the same choices again from inside is not
    // called a second time.
    a.graphicsTold = RaceSetup.GfxAdvanced;
    a.graphicsListener(a.graphicsTold);
}

} // namespace

const RaceSetupBlock& race_Setup() { return RaceSetup; }

PHY_CAR* race_Cars() { return RaceSetup.Cars; }

void race_SetStateBits(uint32_t bits) { RaceSetup.State |= bits; }

void race_ClearStateBits(uint32_t bits) { RaceSetup.State &= ~bits; }

void race_ResetRunState()
{
    RaceSetup.State = 0;
    RaceSetup.NumPlayers = 0;
}

void race_SetNetRaceBits(uint32_t bits) { RaceSetup.NetRaceWord |= bits; }

void race_SetCarData(const CarDataRecord* cars, uint32_t count)
{
    RaceSetup.CarData = cars;
    RaceSetup.CarDataCount = count;
}

void race_SetTracks(const TrackEntry* tracks, uint32_t count)
{
    RaceSetup.Tracks = tracks;
    RaceSetup.TrackCount = count;
}

void race_SetDrivers(const DriverEntry* drivers, uint32_t count)
{
    RaceSetup.Drivers = drivers;
    RaceSetup.DriverCount = count;
}

void race_SetGameType(uint32_t gameType) { RaceSetup.GameType = gameType; }

// A track id outside the table keeps the previous track, while the player count is taken either
// way.
void race_SetServerGrid(uint32_t players, uint32_t trackId)
{
    RaceSetup.NumPlayers = players;
    if (trackId < RaceSetup.TrackCount)
        RaceSetup.TrackId = trackId;
}

void race_SetViewedCar(uint32_t grid) { RaceSetup.ViewedCar = grid; }

void race_ClearViewedSurfaceTime() { RaceSetup.Viewed.surfaceTime = 0; }

void race_SetMenuClock(uint32_t milliseconds) { RaceSetup.GameClock = milliseconds; }

void race_SetGameFlags(uint8_t flags) { RaceSetup.GameFlags = flags; }

// The pointers lead into the static block and stay valid for the whole run. Writes through them
// skip the checks of the race_ setters. The graphics bits are left out, as a direct write would
// not reach the listener.
RacePlayerChoices race_PlayerChoices()
{
    RaceSetupBlock& r = RaceSetup;
    RacePlayerChoices c{};
    c.trackMode = &r.GameTrackMode;
    c.startMode = &r.GameStartMode;
    c.laps = &r.GameNLaps;
    c.opponents = &r.GameNOpponents;
    c.atmosphere = &r.GameAtmosphere;
    c.trackId = &r.TrackId;
    c.difficulty = &r.GameDifficulty;
    c.catchup = &r.GameCatchup;
    c.damage = &r.GameDamage;
    c.rules = &r.GameRules;
    c.aiPhysics = &r.GameAIPhysics;
    c.playerName = r.PlayerName;
    c.car = &r.GameCar;
    c.carVariant = &r.GameCarVariant;
    c.tyre = &r.GameTyre;
    c.transmission = &r.GameTransmission;
    c.carSetup = &r.CarSetup;
    c.musicVolume = &r.SoundVolumeMusic;
    return c;
}

void race_SetGraphicsChoices(uint32_t flags)
{
    RaceSetup.GfxAdvanced = flags;
    tellGraphics(false);
}

void race_SetGraphicsListener(void (*listener)(uint32_t flags))
{
    g_raceSetupAccess.graphicsListener = listener;
    // A new listener hears the choices at once, even if its predecessor heard the same ones. Null
    // ends the listening.
    tellGraphics(true);
}
