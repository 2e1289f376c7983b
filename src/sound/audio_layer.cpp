// The common layer moves of the game's sounds: start, fade in and out,
// variants, and the step that turns curves and fades into volume and pitch.
// The car layers use them, and so do the environment's and the speech
// layers.
#include "sound/audio_game_detail.h"
#include "sound/audio_platform.h"

#include <algorithm>
#include <cmath>

namespace {

// Every fade divides by its time, so a record that gives 0 becomes a very short fade instead of a
// division by zero.
constexpr float kMinFade = 0.05f;         // s, stands for a fade time of 0
constexpr float kWobbleRate = 125.66371f; // rad/s, 20 Hz

// What the layer moves act in: the set and car whose layers step (null for
// the track's and the speech layers) and the frame's seconds.
struct LayerContext {
    AudioCarSet* set = nullptr;
    PHY_CAR* car = nullptr;
    float dt = 0;
};
// One context serves every layer move, so it has to be set before a layer is stepped: start takes
// positions from the set, the curves read the car, and fades and wobble advance by dt. With dt at
// 0 a fade stands still. The pointers are borrowed, not owned.
LayerContext g_layerContext;

// Calls a driver operation with the node's id base added.
template <typename F>
bool withBase(SoundInstance* node, F f)
{
    // The driver sees the id with its base only during the call. Restoring it keeps the stored id
    // relative, which the variant choice relies on when it compares it with the group's entries.
    const uint16_t own = node->sampleId;
    node->sampleId = uint16_t(own + node->idBase);
    const bool result = f(node);
    node->sampleId = own;
    return result;
}

float fadeParam(const AudioLayer* l, uint32_t n) { return audio_NodeGetFadeParam(&l->view, n); }
float nonZero(float v) { return v == 0 ? kMinFade : v; }
// Tells what the flag says, not what the driver does: a sound that ran out by itself still counts
// as started until reap clears it.
bool started(const AudioLayer* l) { return l->node && (l->node->flags & SOUND_FLAG_STARTED); }
float rpm() { return g_layerContext.car ? g_layerContext.car->sound.engineRpm : 0; }
// Reversing gives the same curve input as driving forwards.
float absSpeed() { return g_layerContext.car ? std::fabs(g_layerContext.car->sound.longitudinalSpeed) : 0; }

const float* classPosition(AudioLayer* l, AudioCarSet* set)
{
    const uint8_t c = l->node->layerClass;
    // For the car being sat in, engine and body sounds get no position; contacts, impulses and
    // layers with their own place keep theirs.
    if (set && set->relation == RELATION_INCAR && c != CLASS_CONTACT && c != CLASS_IMPULSE0 && c != CLASS_IMPULSE1 &&
        c != CLASS_OWN)
        return nullptr;
    switch (c) {
    case CLASS_ENGINE: return set ? set->rel[POS_ENGINE] : nullptr;
    case CLASS_SECOND: return set ? set->rel[POS_SECOND] : nullptr;
    case CLASS_BODY: return set ? set->rel[POS_BODY] : nullptr;
    case CLASS_LISTENER: return nullptr;
    case CLASS_CONTACT: return set ? set->rel[POS_CONTACT] : nullptr;
    case CLASS_IMPULSE0: return set ? set->rel[POS_IMPULSE0] : nullptr;
    case CLASS_IMPULSE1: return set ? set->rel[POS_IMPULSE1] : nullptr;
    // Class 10 and any number not listed above use the layer's own position, with or without a
    // set.
    default: return l->playAt;
    }
}

void nodeStop(AudioLayer* l)
{
    if (!started(l))
        return;
    withBase(l->node, audio_SoundStopPlatform);
    // The buffers flag stays, so a later start of a single sample can skip creation.
    l->node->flags &= ~uint32_t(SOUND_FLAG_STARTED | SOUND_FLAG_FADING_OUT | SOUND_FLAG_FADING_IN);
}

void reap(AudioLayer* l)
{
    if (started(l) && !withBase(l->node, audio_SoundIsPlayingPlatform))
        nodeStop(l);
}

bool start(AudioLayer* l)
{
    SoundInstance* node = l->node;
    if (!node || node->sampleId == 0)
        return false;
    // A group may have switched to another sample since its buffers were made, so they are created
    // anew at each start.
    if (node->flags & SOUND_FLAG_VARIANTS)
        node->flags &= ~uint32_t(SOUND_FLAG_BUFFERS);
    const float minDistance = audio_NodeGetDistance(&l->view, 4);
    bool ok = (node->flags & SOUND_FLAG_BUFFERS) ||
              withBase(node, [&](SoundInstance* n) { return audio_SoundCreatePlatform(n, 1, minDistance, 150); });
    if (!ok)
        return false;
    node->flags |= SOUND_FLAG_BUFFERS;
    const float* at = classPosition(l, g_layerContext.set);
    if (!withBase(node, [&](SoundInstance* n) { return audio_SoundPlayPlatform(n, at); }))
        return false;
    // Fade, gain and pitch offset are reset only once the driver has accepted the play; a failed
    // start leaves them as they were.
    l->fadeTime = 0;
    l->gain = 1;
    l->pitchOffset = 0;
    node->flags = (node->flags & ~uint32_t(SOUND_FLAG_FADING_OUT)) | SOUND_FLAG_STARTED | SOUND_FLAG_FADING_IN;
    return true;
}

// Can be called every frame while the sound is wanted: it starts a silent layer, turns a fade-out
// back, and leaves one that is already playing alone.
void trigger(AudioLayer* l)
{
    reap(l);
    if (!started(l)) {
        start(l);
        return;
    }
    if (l->node->flags & SOUND_FLAG_FADING_OUT) {
        // Enters the fade-in at the height the fade-out had reached. With 0.5 s gone of a 2 s
        // fade-out f is 0.75, so a 1 s fade-in resumes at 0.75 s.
        const float f = std::clamp(1.0f - l->fadeTime / nonZero(fadeParam(l, 2)), 0.0f, 1.0f);
        l->fadeTime = fadeParam(l, 1) * f;
        l->gain = 1;
        l->node->flags = (l->node->flags & ~uint32_t(SOUND_FLAG_FADING_OUT)) | SOUND_FLAG_FADING_IN;
    }
}

void release(AudioLayer* l)
{
    if (!started(l))
        return;
    SoundInstance* node = l->node;
    // Keeps the height of an unfinished fade-in as gain, so the fade-out begins there and not at
    // full volume: 0.4 s into a 1 s fade-in gives 0.4.
    if (node->flags & SOUND_FLAG_FADING_IN)
        l->gain = std::min(l->fadeTime / nonZero(fadeParam(l, 1)), 1.0f);
    // Repeated calls do not restart a running fade-out. The sound itself is stopped by apply,
    // which must go on being called until the fade ends.
    if (!(node->flags & SOUND_FLAG_FADING_OUT)) {
        node->flags = (node->flags & ~uint32_t(SOUND_FLAG_FADING_IN)) | SOUND_FLAG_FADING_OUT;
        l->fadeTime = 0;
    }
}

// One variant of a group, never the one played last while there is another.
void randomVariant(AudioLayer* l)
{
    if (!(l->node->flags & SOUND_FLAG_VARIANTS))
        return;
    const uint32_t count = l->view.variantCount;
    if (count == 0) {
        // Id 0 makes start refuse the layer.
        l->node->sampleId = 0;
        return;
    }
    // The draw stops one short of the last entry to leave room for the step up below. With 3
    // variants r is 0 or 1; if entry 1 was played last, a draw of 1 becomes 2.
    uint32_t r = count == 1 ? 0 : uint32_t(audio_RandomRange(0, int32_t(count) - 2));
    if (count > 1 && l->view.variants->raw[r] == l->node->sampleId)
        ++r;
    l->node->sampleId = l->view.variants->raw[r];
}

// Any variant of a group.
void anyVariant(AudioLayer* l)
{
    if (!(l->node->flags & SOUND_FLAG_VARIANTS))
        return;
    const uint32_t count = l->view.variantCount;
    l->node->sampleId = count ? l->view.variants->raw[audio_RandomRange(0, int32_t(count) - 1)] : 0;
}

void startAtOnce(AudioLayer* l)
{
    // Without the fade-in flag the first apply already gives full volume.
    if (start(l))
        l->node->flags &= ~uint32_t(SOUND_FLAG_FADING_IN);
}

void wobble(AudioLayer* l, float amplitude)
{
    // The phase is in seconds: 0.0125 s is a quarter turn at 20 Hz, where the offset equals the
    // amplitude. The offset holds until the next wobble or start.
    l->pitchOffset = amplitude * std::sin(kWobbleRate * l->phase);
    l->phase += g_layerContext.dt;
}

void apply(AudioLayer* l, float v)
{
    SoundInstance* node = l->node;
    float volumeFactor = 1, pitchFactor = 1;
    for (uint32_t c = 0; c < AUDIO_CURVES; ++c) {
        const uint32_t shift = 4 * c;
        // Each curve owns four flag bits, from bit 16 up: input revs, input speed, acts on volume,
        // acts on pitch. Curve 1 therefore tests 0x300000. If both input bits are set, revs win.
        if (!(node->flags & (0x30000u << shift)) || !l->view.curves)
            continue;
        const float input = (node->flags & (0x10000u << shift)) ? rpm() : absSpeed();
        const float out = audio_CurveEval(l->view.curves->point[c], input);
        if (node->flags & (0x40000u << shift))
            volumeFactor *= out;
        if (node->flags & (0x80000u << shift))
            pitchFactor *= out;
    }
    float volume = node->volume * volumeFactor * l->gain * v;
    // The offset is added after the curves, so they do not scale the wobble.
    const float pitch = node->pitch * pitchFactor + l->pitchOffset;
    bool done = false;
    if (node->flags & SOUND_FLAG_FADING_OUT) {
        const float fadeTime = nonZero(fadeParam(l, 2));
        // Volume is taken before the time advances, so the first frame of a fade-out is still at
        // full height; 0.25 s into a 1 s fade it is at 75%.
        volume = std::max(fadeTime - l->fadeTime, 0.0f) * volume / fadeTime;
        l->fadeTime += g_layerContext.dt;
        done = l->fadeTime >= fadeTime;
    } else if (node->flags & SOUND_FLAG_FADING_IN) {
        // The frame is heard at the level the fade reaches by its end: a
        // sound started in a long frame (the countdown's first, on a loaded
        // machine) sounds through it instead of staying silent for all of it.
        const float fadeTime = nonZero(fadeParam(l, 1));
        l->fadeTime += g_layerContext.dt;
        // With a 0.05 s fade, a first frame of 0.02 s plays at 40%, and one of 0.1 s is capped at
        // full volume.
        volume = std::min(l->fadeTime, fadeTime) * volume / fadeTime;
        if (l->fadeTime > fadeTime) {
            node->flags &= ~uint32_t(SOUND_FLAG_FADING_IN);
            l->fadeTime = 0;
        }
    }
    l->volume = volume;
    l->pitch = pitch;
    withBase(node, [&](SoundInstance* n) { return audio_SoundSetPitchPlatform(n, pitch); });
    withBase(node, [&](SoundInstance* n) { return audio_SoundSetVolumePlatform(n, volume); });
    // Stopping comes last because it clears the started and fade flags.
    if (done)
        nodeStop(l);
}

} // namespace

// Afterwards revs, speed and frame time read 0 and no pointer to a set or car remains here.
void audio_CarLayersExit() { g_layerContext = LayerContext{}; }

void audio_LayerContext(AudioCarSet* set, PHY_CAR* car, float dt) { g_layerContext = LayerContext{set, car, dt}; }

AudioCarSet* audio_LayerSet() { return g_layerContext.set; }

PHY_CAR* audio_LayerCar() { return g_layerContext.car; }

float audio_LayerSeconds() { return g_layerContext.dt; }

float audio_LayerRpm() { return rpm(); }

float audio_LayerSpeed() { return absSpeed(); }

float audio_LayerFadeParam(const AudioLayer* layer, uint32_t n) { return fadeParam(layer, n); }

void audio_LayerStop(AudioLayer* layer) { nodeStop(layer); }

bool audio_LayerStarted(const AudioLayer* layer) { return started(layer); }

void audio_LayerReap(AudioLayer* layer) { reap(layer); }

void audio_LayerTrigger(AudioLayer* layer) { trigger(layer); }

void audio_LayerRelease(AudioLayer* layer) { release(layer); }

void audio_LayerRandomVariant(AudioLayer* layer) { randomVariant(layer); }

void audio_LayerAnyVariant(AudioLayer* layer) { anyVariant(layer); }

void audio_LayerStartAtOnce(AudioLayer* layer) { startAtOnce(layer); }

void audio_LayerWobble(AudioLayer* layer, float amplitude) { wobble(layer, amplitude); }

void audio_LayerApply(AudioLayer* layer, float level) { apply(layer, level); }
