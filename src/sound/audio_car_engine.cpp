// The engine layers of a car's sound: what each kind (engine, no throttle,
// idling, hard throttle, turbo, booms, whine, chatter, gear change,
// handbrake) does with the throttle, the revs and the gear changes each
// frame, before the common step sounds it.
#include "sound/audio_game_detail.h"

#include <cmath>

namespace {

constexpr float kHandbrakeFade = 0.08f; // s

// Half gain at no throttle up to full gain at full throttle.
float throttleGain() { return 0.5f + 0.5f * audio_LayerSet()->throttle; }
// Reads as no flags set when there is no current car.
uint32_t engineState() { return audio_LayerCar() ? audio_LayerCar()->sound.soundFlags : 0; }
bool shifting() { return (engineState() & (PHY_SOUND_UPSHIFT | PHY_SOUND_DOWNSHIFT)) != 0; }

// Shared by the one-shot and the looped hard-throttle layer. TRIGGERED means an upshift is under
// way and REARMED that one has just ended, which counts as a new start. Both take the same
// one-second timer: the one-shot plays while it runs, the loop waits until it has run out.
void hardThrottle(AudioLayer* l, bool loop)
{
    const bool up = engineState() & PHY_SOUND_UPSHIFT;
    if (up)
        l->flags |= LAYERF_TRIGGERED;
    else if (l->flags & LAYERF_TRIGGERED)
        l->flags = uint8_t((l->flags & ~LAYERF_TRIGGERED) | LAYERF_REARMED);
    // During the upshift the layer only wobbles; it is neither started nor released.
    if (l->flags & LAYERF_TRIGGERED) {
        audio_LayerWobble(l, 0.12f);
        return;
    }
    AudioCarSet* set = audio_LayerSet();
    if (set->throttle == 0) {
        audio_LayerRelease(l);
        return;
    }
    l->phase = 0;
    const bool fresh = set->prevThrottle == 0, rearmed = l->flags & LAYERF_REARMED;
    if (fresh || rearmed) {
        l->gain = throttleGain();
        // A fresh press, or a shift with fade parameter 3 set, gives a full second. Otherwise -0.1
        // counts as already run out: the one-shot stays silent and the loop starts at once.
        const float timer = fresh || audio_LayerFadeParam(l, 3) != 0 ? 1.0f : -0.1f;
        l->timer = timer;
        // Stopped so that the trigger below starts the one-shot from its beginning.
        if (!loop && timer == 1.0f)
            audio_LayerStop(l);
        l->flags &= uint8_t(~LAYERF_REARMED);
    }
    if (!loop) {
        if (l->timer >= 0) {
            audio_LayerTrigger(l);
            if (audio_LayerStarted(l)) {
                l->pitchOffset = float(audio_RandomRange(-2, 2)) * 0.01f;
                l->gain = throttleGain();
                // Time counts only while the layer sounds, so a late start does not shorten the
                // second.
                if (l->timer >= 0)
                    l->timer -= audio_LayerSeconds();
            }
        } else {
            audio_LayerRelease(l);
        }
        return;
    }
    if (l->timer > 0)
        l->timer -= audio_LayerSeconds();
    else
        audio_LayerTrigger(l);
    if (audio_LayerStarted(l)) {
        l->pitchOffset = float(audio_RandomRange(-2, 2)) * 0.01f;
        l->gain = throttleGain();
    }
}

// Sounds once after the throttle is lifted, following a random wait. TRIGGERED means the wait is
// running; REARMED is worked out anew each frame and says whether to go on.
void turbo(AudioLayer* l)
{
    AudioCarSet* set = audio_LayerSet();
    if (set->throttle != 0) {
        audio_LayerRelease(l);
        l->flags &= uint8_t(~LAYERF_TRIGGERED);
        return;
    }
    if (audio_LayerStarted(l)) {
        audio_LayerReap(l);
        l->flags &= uint8_t(~LAYERF_TRIGGERED);
        return;
    }
    l->flags &= uint8_t(~LAYERF_REARMED);
    // The previous throttle is above 0 only in the frame of the lift, so the revs are judged at
    // that moment; later frames continue through TRIGGERED.
    if (set->prevThrottle != 0 && audio_LayerRpm() > 3000 && audio_LayerRpm() < 10000)
        l->flags |= LAYERF_REARMED;
    else if (l->flags & LAYERF_TRIGGERED)
        l->flags |= LAYERF_REARMED;
    if (!(l->flags & LAYERF_REARMED))
        return;
    if (!(l->flags & LAYERF_TRIGGERED)) {
        // Draws from 80 to 160 become a wait of 0.8 to 1.6 s.
        l->timer = float(audio_RandomRange(80, 160)) * 0.01f;
        l->flags |= LAYERF_TRIGGERED;
        return;
    }
    l->timer -= audio_LayerSeconds();
    if (l->timer < 0) {
        // Ends the wait, so the sound does not repeat until the next lift.
        l->flags &= uint8_t(~LAYERF_TRIGGERED);
        audio_LayerTrigger(l);
        l->gain = float(audio_RandomRange(85, 100)) * 0.01f;
    }
}

// A series of booms while the throttle is off: the first comes 0.15 to 0.25 s after the lift, the
// next as soon as the last has ended. TRIGGERED keeps the series going; REARMED here means not in
// this frame.
void boom(AudioLayer* l)
{
    AudioCarSet* set = audio_LayerSet();
    if (set->throttle != 0) {
        audio_LayerRelease(l);
        l->flags &= uint8_t(~LAYERF_TRIGGERED);
        return;
    }
    // Idling cuts the sound at once but leaves TRIGGERED set, so the series can resume when idling
    // ends with the throttle still off.
    if (engineState() & PHY_SOUND_IDLE) {
        audio_LayerStop(l);
        return;
    }
    audio_LayerCar()->sound.soundEvent |= 2;
    if (set->prevThrottle == 0 && !(l->flags & LAYERF_TRIGGERED))
        return;
    l->flags &= uint8_t(~LAYERF_REARMED);
    if (!(l->flags & LAYERF_TRIGGERED)) {
        l->timer = float(audio_RandomRange(15, 25)) * 0.01f;
        l->flags |= LAYERF_TRIGGERED | LAYERF_REARMED;
    }
    l->timer -= audio_LayerSeconds();
    if (l->timer >= 0) {
        l->flags |= LAYERF_REARMED;
    } else if (audio_LayerStarted(l)) {
        audio_LayerReap(l);
        // Asked again because the reap may just have ended the layer; only one still sounding puts
        // off the next boom.
        if (audio_LayerStarted(l))
            l->flags |= LAYERF_REARMED;
    }
    if (l->flags & LAYERF_REARMED) {
        audio_LayerReap(l);
        return;
    }
    l->flags &= uint8_t(~LAYERF_SPARE);
    audio_LayerRandomVariant(l);
    audio_LayerTrigger(l);
}

// Follows the throttle, and may flutter between silence and extra loudness during an upshift.
// REARMED marks that this shift has had its draw, TRIGGERED that it flutters.
void whine(AudioLayer* l)
{
    AudioCarSet* set = audio_LayerSet();
    if (set->throttle != 0) {
        audio_LayerTrigger(l);
    } else {
        audio_LayerRelease(l);
        l->gain = throttleGain();
    }
    if (!audio_LayerStarted(l))
        return;
    // Once begun, the flutter time of 0.4 s runs out even if the shift flag drops earlier. Only
    // then are the flags cleared for a new draw.
    if (!(engineState() & PHY_SOUND_UPSHIFT) && l->timer <= 0) {
        l->flags &= uint8_t(~(LAYERF_TRIGGERED | LAYERF_REARMED));
        l->gain = throttleGain();
        return;
    }
    if (!(l->flags & LAYERF_REARMED)) {
        l->flags |= LAYERF_REARMED;
        const uint32_t gear = audio_LayerCar()->sound.gear;
        // From gear 3 up a draw above 2 brings the flutter, below that only a draw under 3, so it
        // is far more common in the higher gears.
        if (gear > 2 && audio_RandomRange(0, 9) > 2)
            l->flags |= LAYERF_TRIGGERED;
        else if (gear < 3 && audio_RandomRange(0, 9) < 3)
            l->flags |= LAYERF_TRIGGERED;
        l->flags |= LAYERF_GATE;
        l->timer = 0.4f;
        // Below 0, so the first beat comes in this same frame; with the gate set it is a silent
        // one.
        l->second = -0.1f;
    }
    if (l->flags & LAYERF_TRIGGERED) {
        if (l->second < 0) {
            // Beats last 0.04 to 0.08 s and alternate between gain 0 and 1.3 times the throttle
            // gain.
            l->second = float(audio_RandomRange(4, 8)) * 0.01f;
            l->gain = (l->flags & LAYERF_GATE) ? 0.0f : 1.3f * throttleGain();
            l->flags ^= LAYERF_GATE;
        }
        l->second -= audio_LayerSeconds();
    }
    l->timer -= audio_LayerSeconds();
}

// While the throttle is off, draws every 0.2 s whether to boom, with fade parameter 3 as the
// chance in percent.
void bigBoom(AudioLayer* l)
{
    if (audio_LayerSet()->throttle != 0) {
        l->flags &= uint8_t(~LAYERF_TRIGGERED);
    } else {
        if (!(l->flags & LAYERF_TRIGGERED)) {
            l->timer = 0.2f;
            l->flags |= LAYERF_TRIGGERED;
        }
        l->timer -= audio_LayerSeconds();
        if (l->timer < 0) {
            audio_LayerReap(l);
            // A layer still sounding gets 100, which a chance of up to 100 cannot exceed, so it is
            // not restarted. Otherwise a chance of 30 wins with a draw of 29 and loses with 30.
            const int32_t draw = audio_LayerStarted(l) ? 100 : audio_RandomRange(0, 99);
            if (audio_LayerFadeParam(l, 3) > float(draw)) {
                audio_LayerRandomVariant(l);
                audio_LayerCar()->sound.soundEvent |= 1;
                audio_LayerStartAtOnce(l);
            } else {
                l->timer = 0.2f;
            }
        }
    }
    if (audio_LayerRpm() < 1700) {
        audio_LayerReap(l);
        l->flags &= uint8_t(~LAYERF_TRIGGERED);
    }
}

} // namespace

// Decides what one engine layer does this frame; the caller applies level and position afterwards.
// It needs the set and car given to audio_LayerContext.
void audio_EngineLayerStep(AudioLayer* l)
{
    AudioCarSet* set = audio_LayerSet();
    const uint32_t state = engineState();
    switch (l->node->layerKind) {
    case LAYER_ENGINE:
        // During a shift the engine layer is neither triggered nor released, only wobbled, so it
        // carries through the gear change.
        if (!shifting()) {
            l->phase = 0;
            if (set->throttle == 0)
                audio_LayerRelease(l);
            else
                audio_LayerTrigger(l);
        } else {
            audio_LayerWobble(l, 0.12f);
        }
        if (audio_LayerStarted(l) && l->phase == 0)
            l->pitchOffset = float(audio_RandomRange(-2, 2)) * 0.01f;
        break;
    // Hands over to IDLING: with the throttle off, the idle flag releases this layer and triggers
    // the other.
    case LAYER_NOTHROTTLE:
        if (set->throttle != 0 || (state & PHY_SOUND_IDLE))
            audio_LayerRelease(l);
        else
            audio_LayerTrigger(l);
        if (shifting())
            audio_LayerWobble(l, 0.24f);
        else
            l->phase = 0;
        break;
    case LAYER_IDLING:
        if (state & PHY_SOUND_IDLE)
            audio_LayerTrigger(l);
        else
            audio_LayerRelease(l);
        break;
    case LAYER_HARDTHROTTLE: hardThrottle(l, false); break;
    case LAYER_HARDTHROTTLELOOP: hardThrottle(l, true); break;
    case LAYER_TURBO: turbo(l); break;
    case LAYER_BOOM: boom(l); break;
    case LAYER_WHINE: whine(l); break;
    case LAYER_CHATTER:
        if (set->throttle != 0)
            audio_LayerRelease(l);
        else if (set->prevThrottle != 0 && audio_LayerRpm() > 1500 && audio_LayerSpeed() > 18)
            audio_LayerTrigger(l);
        break;
    case LAYER_BIGBOOM: bigBoom(l); break;
    case LAYER_GEARBOOMS:
        if (!shifting() || set->throttle == 0) {
            audio_LayerReap(l);
            l->flags &= uint8_t(~LAYERF_TRIGGERED);
        } else if (!audio_LayerStarted(l) && !(l->flags & LAYERF_TRIGGERED) && audio_LayerFadeParam(l, 3) > float(audio_RandomRange(0, 99))) {
            audio_LayerRandomVariant(l);
            audio_LayerCar()->sound.soundEvent |= 1;
            audio_LayerStartAtOnce(l);
        }
        break;
    case LAYER_GEARCHANGE:
        // TRIGGERED limits this to one sound for each shift, however many frames the shift lasts.
        if (shifting() && !(l->flags & LAYERF_TRIGGERED)) {
            l->flags |= LAYERF_TRIGGERED;
            audio_LayerStop(l);
            const bool inCar = set->relation == RELATION_INCAR;
            // The node belongs to this set alone, so its volume can be changed here, before the
            // start that uses it.
            l->node->volume = inCar ? 0.55f : 0.45f;
            if (inCar)
                l->node->pan = 0.2f;
            audio_LayerStartAtOnce(l);
        } else if (!shifting()) {
            audio_LayerReap(l);
            l->flags &= uint8_t(~LAYERF_TRIGGERED);
        }
        break;
    case LAYER_HANDBRAKE:
        if (state & PHY_SOUND_HANDBRAKE) {
            // The timer is only a mark and is not counted down: 0 means this pull has not sounded
            // yet, 1 that it has.
            if (l->timer == 0) {
                audio_LayerStop(l);
                const bool inCar = set->relation == RELATION_INCAR;
                l->node->volume = inCar ? 0.6f : 0.3f;
                if (inCar)
                    l->node->pan = 0.2f;
                audio_LayerStartAtOnce(l);
                l->fadeTime = 0;
                l->timer = 1.0f;
            }
        } else {
            l->timer = 0;
            if (audio_LayerStarted(l)) {
                // 12.5 is one over the fade time of 0.08 s, so the gain falls from 1 to 0 across
                // it; after 0.04 s it is 0.5.
                l->gain = 12.5f * (kHandbrakeFade - l->fadeTime);
                l->fadeTime += audio_LayerSeconds();
                if (l->fadeTime >= kHandbrakeFade)
                    audio_LayerStop(l);
            }
        }
        break;
    default: break;
    }
}
