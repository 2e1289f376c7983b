// The pit crew's remarks to the player's car: once a second, for the car
// the first view follows, a remark whose condition holds (pit soon, last
// lap, damage, off the road, falling behind) may be armed by chance and is
// then spoken on a later second, one at a time.
#include "race/race_setup.h"
#include "sound/audio_game_detail.h"
#include "sound/audio_platform.h"

namespace {

enum { REMARKS = 7 };

// ticker gathers the fraction of the current second, while delay and cooldown count whole seconds.
// armed marks a remark that was chosen and played one that was spoken; pending blocks further
// choices while one is waiting.
struct Remarks {
    SoundInstance* voice = nullptr;
    float ticker = 0, delay = 0, cooldown = 0;
    bool playing = false, pending = false;
    bool armed[REMARKS] = {}, played[REMARKS] = {};
};
Remarks g_remarks;

} // namespace

void audio_RemarksStep(float dt)
{
    Remarks& r = g_remarks;
    if (audio_ViewCount() == 0)
        return;
    const int32_t target = audio_ViewState(0)->view.target;
    if (target < 0 || uint32_t(target) >= PHY_MAX_CARS)
        return;
    PHY_CAR& car = race_Cars()[target];
    const RaceViewedCar& race = race_Setup().Viewed;
    if (car.playerType != PHY_PLAYER_HUMAN || (car.carFlags & PHY_CARFLAG_COMPUTER) || race_Setup().NumPlayers <= 1 ||
        (race_Setup().State & STATE_REPLAY) || car.sound.remarkEnable == 0 || race_Setup().SoundVolumeSpeech == 0)
        return;
    // Done on each call that gets this far, ahead of the one-second gate, so a changed speech
    // volume reaches a remark that is already sounding.
    if (r.voice && (r.voice->flags & SOUND_FLAG_STARTED))
        audio_SoundSetVolumePlatform(r.voice, audio_SpeechOutput());
    r.ticker += dt;
    if (r.ticker < 1.0f)
        return;
    r.ticker = 0;
    if (r.delay > 0) {
        r.delay -= 1;
        return;
    }
    // Speaking leaves delay at 1 and cooldown at 5. For a remark spoken in second 0, the delay
    // uses up second 1 and the cooldown seconds 2 to 6, so conditions are looked at again in
    // second 7. Dropping pending here is what allows a new choice then.
    if (r.playing) {
        r.delay = 0;
        r.pending = false;
    }
    if (r.cooldown > 0) {
        r.cooldown -= 1;
        return;
    }
    r.cooldown = 0;
    r.playing = false;
    // The first three remarks can come again only after pitSubState has been 0. Remark 3 is not
    // cleared here, so it is spoken at most once until the state is reset.
    if (race.pitSubState == 0)
        for (int i = 0; i < 3; ++i)
            r.armed[i] = r.played[i] = false;
    for (int i = 4; i < REMARKS; ++i)
        r.played[i] = false;

    bool anotherRacing = false;
    for (uint32_t i = 0; i < race_Setup().NumPlayers && i < PHY_MAX_CARS; ++i)
        anotherRacing = anotherRacing || (i != uint32_t(target) && !(race_Setup().Cars[i].carFlags & PHY_CARFLAG_COMPUTER));
    const bool longRace = race.lapCount > 1, mainLine = race.pathIndex == 0;
    // The index ties a condition to its chance and its case in the switch, so all three must keep
    // one order. With pitCounter 1, entry 1 can hold from lap 2 and entry 2 from lap 3. Entry 6
    // divides whole numbers: with 5 players, position 3 is enough.
    const bool condition[REMARKS] = {
        race.pitFurther == 0 && race.pitSubState == 1 && race.currentLap < race.lapCount,
        longRace && race.pitSubState == 1 && mainLine && race.pitFurther == 0 &&
            race.currentLap >= uint32_t(race.pitCounter) + 1,
        longRace && race.pitSubState == 1 && mainLine && race.pitFurther == 0 &&
            race.currentLap >= uint32_t(race.pitCounter) + 2,
        longRace && mainLine && race.currentLap == race.lapCount && !r.armed[1] && !r.armed[2] && !r.armed[3],
        car.sound.remarkValueE > 1000,
        race.surfaceTime > 3.0f,
        longRace && mainLine && race.position > int32_t(race_Setup().NumPlayers / 2) && anotherRacing,
    };
    const struct {
        int32_t chance, outOf;
    } kChance[REMARKS] = {{75, 100}, {25, 100}, {50, 100}, {25, 100}, {50, 100}, {5, 1000}, {2, 10000}};
    bool playedNow = false;
    for (int i = 0; i < REMARKS; ++i) {
        if (condition[i] && !r.armed[i] && !r.pending) {
            // The first success sets pending, which keeps later entries from being armed. The
            // delay set below then puts the speaking at least two seconds after the arming.
            if (audio_RandomDraw() % kChance[i].outOf < kChance[i].chance) {
                r.armed[i] = true;
                r.pending = true;
                if (i == 6)
                    r.delay = 1.0f;
            }
        } else if (r.armed[i] && !r.played[i] && r.pending && !playedNow) {
            uint32_t id = 0;
            switch (i) {
            case 0: id = 300 + uint32_t(audio_RandomDraw() % 3); break;
            case 1: id = audio_RandomDraw() % 2 ? 305 : 303; break;
            case 2: id = 303 + uint32_t(audio_RandomDraw() % 3); break;
            case 3: id = 306 + uint32_t(audio_RandomDraw() % 3); break;
            case 4: id = 309 + uint32_t(audio_RandomDraw() % 5); break;
            case 5: id = 314 + uint32_t(audio_RandomDraw() % 3); break;
            default: id = 317 + uint32_t(audio_RandomDraw() % 3); break;
            }
            r.voice = audio_PlaySample(0, id, audio_SpeechOutput(), 0.5f, nullptr);
            r.playing = true;
            r.played[i] = true;
            playedNow = true;
            if (i >= 4)
                r.armed[i] = false;
            if (i == 5)
                race_ClearViewedSurfaceTime();
        }
    }
    if (r.pending)
        r.delay = 1.0f;
    if (r.playing)
        r.cooldown = 5.0f;
}

void audio_ResetSpeechState()
{
    // The voice survives the reset so that a remark still sounding keeps following the speech
    // volume; audio_RemarksExit drops it too.
    SoundInstance* voice = g_remarks.voice;
    g_remarks = Remarks{};
    g_remarks.voice = voice;
}

void audio_RemarksExit() { g_remarks = Remarks{}; }
