// The car sound layers: each car's stack of engine, surface, slide, friction
// and impulse layers, the common step that turns curves and fades into
// volume and pitch, and the once-a-frame environment step (track sounds,
// spoken messages, car selection, loudness, pit-crew remarks).
#include "foundation/error_reporter.h"
#include "race/race_setup.h"
#include "sound/audio_game_detail.h"
#include "sound/audio_platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kMinFade = 0.05f;         // s, stands for a fade time of 0
constexpr float kWobbleRate = 125.66371f; // rad/s, 20 Hz
constexpr float kHandbrakeFade = 0.08f;   // s
constexpr float kSelectReach = 250;       // world units
constexpr uint32_t kMaxChosen = 6;
constexpr uint32_t kComputerDrives = 0x40000000;

const char* const kMaterialNames[AUDIO_MATERIAL_NAMES] = {
    "GRASS",      "ASPHALT",   "GRAVEL",     "WATER",        "MUD",          "SAND",
    "WOOD",       "SNOW",      "SNOWCHUNKY", "SNOWDEEP",     "SNOWWET",      "SNOWDITCH",
    "GRAVELDEEP", "COBBLES",   "LEAF",       "ASPHALTGRASS", "GRAVELGRASS",  "MUDGRASS",
    "MUDDITCH",   "SANDDEEP",  "ICEASPHALT", "SANDDARK",     "SANDDARKDEEP", "",
    "GRASS",      "GRAVEL",    "SAND",       "SNOW",         "MUD",          "CONCRETE",
    "",           "",          "SNOW",       "ICE",          "WOOD",         "BUSH",
    "TREE",       "CONCRETE",  "STEEL",      "GRASS",        "GRAVEL",       "MUD",
    "WOODX",      "CONCRETEX", "STEELX",     "MUDX",         "HALMBAL",
};

struct LayerKind {
    const char* name;
    uint8_t kind, layerClass;
    bool sameModelCopies;
    uint8_t maxDetail; // the handler runs while the detail level is at most this
};
const LayerKind kKinds[] = {
    {"ENGINE", LAYER_ENGINE, CLASS_ENGINE, true, 3},
    {"NOTHROTTLE", LAYER_NOTHROTTLE, CLASS_ENGINE, true, 3},
    {"IDLING", LAYER_IDLING, CLASS_SECOND, true, 3},
    {"HARDTHROTTLE", LAYER_HARDTHROTTLE, CLASS_ENGINE, true, 2},
    {"HARDTHROTTLELOOP", LAYER_HARDTHROTTLELOOP, CLASS_ENGINE, true, 2},
    {"TURBO", LAYER_TURBO, CLASS_ENGINE, false, 0},
    {"BOOM", LAYER_BOOM, CLASS_SECOND, false, 0},
    {"WHINE", LAYER_WHINE, CLASS_ENGINE, false, 2},
    {"CHATTER", LAYER_CHATTER, CLASS_ENGINE, false, 1},
    {"BIGBOOM", LAYER_BIGBOOM, CLASS_SECOND, false, 1},
    {"GEARBOOMS", LAYER_GEARBOOMS, CLASS_SECOND, false, 0},
    {"GEARCHANGE", LAYER_GEARCHANGE, CLASS_BODY, false, 0},
    {"HANDBRAKE", LAYER_HANDBRAKE, CLASS_BODY, false, 0},
};

const LayerKind* kindOf(uint8_t kind)
{
    for (const LayerKind& k : kKinds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

enum { REMARKS = 7 };

struct Remarks {
    SoundInstance* voice = nullptr;
    float ticker = 0, delay = 0, cooldown = 0;
    bool playing = false, pending = false;
    bool armed[REMARKS] = {}, played[REMARKS] = {};
};

struct State {
    // The layer the moves act on, with its set and car.
    AudioLayer* layer = nullptr;
    AudioCarSet* set = nullptr;
    PHY_CAR* car = nullptr;
    float dt = 0;
    float loudness = 0;
    uint32_t loudRelation = 0, loudPrevRelation = 0;
    uint32_t playedRelation = 0;
    SoundInstance* loudVoice = nullptr;
    bool loudPlaying = false;
    Remarks remarks;
};
State g_state;

// Calls a driver operation with the node's id base added.
template <typename F>
bool withBase(SoundInstance* node, F f)
{
    const uint16_t own = node->sampleId;
    node->sampleId = uint16_t(own + node->idBase);
    const bool result = f(node);
    node->sampleId = own;
    return result;
}

float fadeParam(const AudioLayer* l, uint32_t n) { return audio_NodeGetFadeParam(&l->view, n); }
float nonZero(float v) { return v == 0 ? kMinFade : v; }
bool started(const AudioLayer* l) { return l->node && (l->node->flags & SOUND_FLAG_STARTED); }
float throttleGain() { return 0.5f + 0.5f * g_state.set->throttle; }
uint32_t engineState() { return g_state.car ? g_state.car->sound.soundFlags : 0; }
bool shifting() { return (engineState() & (PHY_SOUND_UPSHIFT | PHY_SOUND_DOWNSHIFT)) != 0; }
float rpm() { return g_state.car ? g_state.car->sound.engineRpm : 0; }
float absSpeed() { return g_state.car ? std::fabs(g_state.car->sound.longitudinalSpeed) : 0; }

const float* classPosition(AudioLayer* l, AudioCarSet* set)
{
    const uint8_t c = l->node->layerClass;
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
    default: return l->playAt;
    }
}

void nodeStop(AudioLayer* l)
{
    if (!started(l))
        return;
    withBase(l->node, audio_SoundStopPlatform);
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
    if (node->flags & SOUND_FLAG_VARIANTS)
        node->flags &= ~uint32_t(SOUND_FLAG_BUFFERS);
    const float minDistance = audio_NodeGetDistance(&l->view, 4);
    bool ok = (node->flags & SOUND_FLAG_BUFFERS) ||
              withBase(node, [&](SoundInstance* n) { return audio_SoundCreatePlatform(n, 1, minDistance, 150); });
    if (!ok)
        return false;
    node->flags |= SOUND_FLAG_BUFFERS;
    const float* at = classPosition(l, g_state.set);
    if (!withBase(node, [&](SoundInstance* n) { return audio_SoundPlayPlatform(n, at); }))
        return false;
    l->fadeTime = 0;
    l->gain = 1;
    l->pitchOffset = 0;
    node->flags = (node->flags & ~uint32_t(SOUND_FLAG_FADING_OUT)) | SOUND_FLAG_STARTED | SOUND_FLAG_FADING_IN;
    return true;
}

void trigger(AudioLayer* l)
{
    reap(l);
    if (!started(l)) {
        start(l);
        return;
    }
    if (l->node->flags & SOUND_FLAG_FADING_OUT) {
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
    if (node->flags & SOUND_FLAG_FADING_IN)
        l->gain = std::min(l->fadeTime / nonZero(fadeParam(l, 1)), 1.0f);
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
        l->node->sampleId = 0;
        return;
    }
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
    if (start(l))
        l->node->flags &= ~uint32_t(SOUND_FLAG_FADING_IN);
}

void wobble(AudioLayer* l, float amplitude)
{
    l->pitchOffset = amplitude * std::sin(kWobbleRate * l->phase);
    l->phase += g_state.dt;
}

void apply(AudioLayer* l, float v)
{
    SoundInstance* node = l->node;
    float volumeFactor = 1, pitchFactor = 1;
    for (uint32_t c = 0; c < AUDIO_CURVES; ++c) {
        const uint32_t shift = 4 * c;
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
    const float pitch = node->pitch * pitchFactor + l->pitchOffset;
    bool done = false;
    if (node->flags & SOUND_FLAG_FADING_OUT) {
        const float fadeTime = nonZero(fadeParam(l, 2));
        volume = std::max(fadeTime - l->fadeTime, 0.0f) * volume / fadeTime;
        l->fadeTime += g_state.dt;
        done = l->fadeTime >= fadeTime;
    } else if (node->flags & SOUND_FLAG_FADING_IN) {
        const float fadeTime = nonZero(fadeParam(l, 1));
        volume = std::min(l->fadeTime, fadeTime) * volume / fadeTime;
        l->fadeTime += g_state.dt;
        if (l->fadeTime > fadeTime) {
            node->flags &= ~uint32_t(SOUND_FLAG_FADING_IN);
            l->fadeTime = 0;
        }
    }
    l->volume = volume;
    l->pitch = pitch;
    withBase(node, [&](SoundInstance* n) { return audio_SoundSetPitchPlatform(n, pitch); });
    withBase(node, [&](SoundInstance* n) { return audio_SoundSetVolumePlatform(n, volume); });
    if (done)
        nodeStop(l);
}

// Engine layer handlers.
void hardThrottle(AudioLayer* l, bool loop)
{
    const bool up = engineState() & PHY_SOUND_UPSHIFT;
    if (up)
        l->flags |= LAYERF_TRIGGERED;
    else if (l->flags & LAYERF_TRIGGERED)
        l->flags = uint8_t((l->flags & ~LAYERF_TRIGGERED) | LAYERF_REARMED);
    if (l->flags & LAYERF_TRIGGERED) {
        wobble(l, 0.12f);
        return;
    }
    AudioCarSet* set = g_state.set;
    if (set->throttle == 0) {
        release(l);
        return;
    }
    l->phase = 0;
    const bool fresh = set->prevThrottle == 0, rearmed = l->flags & LAYERF_REARMED;
    if (fresh || rearmed) {
        l->gain = throttleGain();
        const float timer = fresh || fadeParam(l, 3) != 0 ? 1.0f : -0.1f;
        l->timer = timer;
        if (!loop && timer == 1.0f)
            nodeStop(l);
        l->flags &= uint8_t(~LAYERF_REARMED);
    }
    if (!loop) {
        if (l->timer >= 0) {
            trigger(l);
            if (started(l)) {
                l->pitchOffset = float(audio_RandomRange(-2, 2)) * 0.01f;
                l->gain = throttleGain();
                if (l->timer >= 0)
                    l->timer -= g_state.dt;
            }
        } else {
            release(l);
        }
        return;
    }
    if (l->timer > 0)
        l->timer -= g_state.dt;
    else
        trigger(l);
    if (started(l)) {
        l->pitchOffset = float(audio_RandomRange(-2, 2)) * 0.01f;
        l->gain = throttleGain();
    }
}

void turbo(AudioLayer* l)
{
    AudioCarSet* set = g_state.set;
    if (set->throttle != 0) {
        release(l);
        l->flags &= uint8_t(~LAYERF_TRIGGERED);
        return;
    }
    if (started(l)) {
        reap(l);
        l->flags &= uint8_t(~LAYERF_TRIGGERED);
        return;
    }
    l->flags &= uint8_t(~LAYERF_REARMED);
    if (set->prevThrottle != 0 && rpm() > 3000 && rpm() < 10000)
        l->flags |= LAYERF_REARMED;
    else if (l->flags & LAYERF_TRIGGERED)
        l->flags |= LAYERF_REARMED;
    if (!(l->flags & LAYERF_REARMED))
        return;
    if (!(l->flags & LAYERF_TRIGGERED)) {
        l->timer = float(audio_RandomRange(80, 160)) * 0.01f;
        l->flags |= LAYERF_TRIGGERED;
        return;
    }
    l->timer -= g_state.dt;
    if (l->timer < 0) {
        l->flags &= uint8_t(~LAYERF_TRIGGERED);
        trigger(l);
        l->gain = float(audio_RandomRange(85, 100)) * 0.01f;
    }
}

void boom(AudioLayer* l)
{
    AudioCarSet* set = g_state.set;
    if (set->throttle != 0) {
        release(l);
        l->flags &= uint8_t(~LAYERF_TRIGGERED);
        return;
    }
    if (engineState() & PHY_SOUND_IDLE) {
        nodeStop(l);
        return;
    }
    g_state.car->sound.soundEvent |= 2;
    if (set->prevThrottle == 0 && !(l->flags & LAYERF_TRIGGERED))
        return;
    l->flags &= uint8_t(~LAYERF_REARMED);
    if (!(l->flags & LAYERF_TRIGGERED)) {
        l->timer = float(audio_RandomRange(15, 25)) * 0.01f;
        l->flags |= LAYERF_TRIGGERED | LAYERF_REARMED;
    }
    l->timer -= g_state.dt;
    if (l->timer >= 0) {
        l->flags |= LAYERF_REARMED;
    } else if (started(l)) {
        reap(l);
        if (started(l))
            l->flags |= LAYERF_REARMED;
    }
    if (l->flags & LAYERF_REARMED) {
        reap(l);
        return;
    }
    l->flags &= uint8_t(~LAYERF_SPARE);
    randomVariant(l);
    trigger(l);
}

void whine(AudioLayer* l)
{
    AudioCarSet* set = g_state.set;
    if (set->throttle != 0) {
        trigger(l);
    } else {
        release(l);
        l->gain = throttleGain();
    }
    if (!started(l))
        return;
    if (!(engineState() & PHY_SOUND_UPSHIFT) && l->timer <= 0) {
        l->flags &= uint8_t(~(LAYERF_TRIGGERED | LAYERF_REARMED));
        l->gain = throttleGain();
        return;
    }
    if (!(l->flags & LAYERF_REARMED)) {
        l->flags |= LAYERF_REARMED;
        const uint32_t gear = g_state.car->sound.gear;
        if (gear > 2 && audio_RandomRange(0, 9) > 2)
            l->flags |= LAYERF_TRIGGERED;
        else if (gear < 3 && audio_RandomRange(0, 9) < 3)
            l->flags |= LAYERF_TRIGGERED;
        l->flags |= LAYERF_GATE;
        l->timer = 0.4f;
        l->second = -0.1f;
    }
    if (l->flags & LAYERF_TRIGGERED) {
        if (l->second < 0) {
            l->second = float(audio_RandomRange(4, 8)) * 0.01f;
            l->gain = (l->flags & LAYERF_GATE) ? 0.0f : 1.3f * throttleGain();
            l->flags ^= LAYERF_GATE;
        }
        l->second -= g_state.dt;
    }
    l->timer -= g_state.dt;
}

void bigBoom(AudioLayer* l)
{
    if (g_state.set->throttle != 0) {
        l->flags &= uint8_t(~LAYERF_TRIGGERED);
    } else {
        if (!(l->flags & LAYERF_TRIGGERED)) {
            l->timer = 0.2f;
            l->flags |= LAYERF_TRIGGERED;
        }
        l->timer -= g_state.dt;
        if (l->timer < 0) {
            reap(l);
            const int32_t draw = started(l) ? 100 : audio_RandomRange(0, 99);
            if (fadeParam(l, 3) > float(draw)) {
                randomVariant(l);
                g_state.car->sound.soundEvent |= 1;
                startAtOnce(l);
            } else {
                l->timer = 0.2f;
            }
        }
    }
    if (rpm() < 1700) {
        reap(l);
        l->flags &= uint8_t(~LAYERF_TRIGGERED);
    }
}

void engineHandler(AudioLayer* l)
{
    AudioCarSet* set = g_state.set;
    const uint32_t state = engineState();
    switch (l->node->layerKind) {
    case LAYER_ENGINE:
        if (!shifting()) {
            l->phase = 0;
            if (set->throttle == 0)
                release(l);
            else
                trigger(l);
        } else {
            wobble(l, 0.12f);
        }
        if (started(l) && l->phase == 0)
            l->pitchOffset = float(audio_RandomRange(-2, 2)) * 0.01f;
        break;
    case LAYER_NOTHROTTLE:
        if (set->throttle != 0 || (state & PHY_SOUND_IDLE))
            release(l);
        else
            trigger(l);
        if (shifting())
            wobble(l, 0.24f);
        else
            l->phase = 0;
        break;
    case LAYER_IDLING:
        if (state & PHY_SOUND_IDLE)
            trigger(l);
        else
            release(l);
        break;
    case LAYER_HARDTHROTTLE: hardThrottle(l, false); break;
    case LAYER_HARDTHROTTLELOOP: hardThrottle(l, true); break;
    case LAYER_TURBO: turbo(l); break;
    case LAYER_BOOM: boom(l); break;
    case LAYER_WHINE: whine(l); break;
    case LAYER_CHATTER:
        if (set->throttle != 0)
            release(l);
        else if (set->prevThrottle != 0 && rpm() > 1500 && absSpeed() > 18)
            trigger(l);
        break;
    case LAYER_BIGBOOM: bigBoom(l); break;
    case LAYER_GEARBOOMS:
        if (!shifting() || set->throttle == 0) {
            reap(l);
            l->flags &= uint8_t(~LAYERF_TRIGGERED);
        } else if (!started(l) && !(l->flags & LAYERF_TRIGGERED) && fadeParam(l, 3) > float(audio_RandomRange(0, 99))) {
            randomVariant(l);
            g_state.car->sound.soundEvent |= 1;
            startAtOnce(l);
        }
        break;
    case LAYER_GEARCHANGE:
        if (shifting() && !(l->flags & LAYERF_TRIGGERED)) {
            l->flags |= LAYERF_TRIGGERED;
            nodeStop(l);
            const bool inCar = set->relation == RELATION_INCAR;
            l->node->volume = inCar ? 0.55f : 0.45f;
            if (inCar)
                l->node->pan = 0.2f;
            startAtOnce(l);
        } else if (!shifting()) {
            reap(l);
            l->flags &= uint8_t(~LAYERF_TRIGGERED);
        }
        break;
    case LAYER_HANDBRAKE:
        if (state & PHY_SOUND_HANDBRAKE) {
            if (l->timer == 0) {
                nodeStop(l);
                const bool inCar = set->relation == RELATION_INCAR;
                l->node->volume = inCar ? 0.6f : 0.3f;
                if (inCar)
                    l->node->pan = 0.2f;
                startAtOnce(l);
                l->fadeTime = 0;
                l->timer = 1.0f;
            }
        } else {
            l->timer = 0;
            if (started(l)) {
                l->gain = 12.5f * (kHandbrakeFade - l->fadeTime);
                l->fadeTime += g_state.dt;
                if (l->fadeTime >= kHandbrakeFade)
                    nodeStop(l);
            }
        }
        break;
    default: break;
    }
}

// Each slot in use runs its handler, then the common step while it sounds.
void runSlots(AudioLayer* slots, uint32_t count, void (*handler)(AudioLayer*), float level)
{
    for (uint32_t i = 0; i < count; ++i) {
        AudioLayer* l = &slots[i];
        if (l->material == AUDIO_NO_MATERIAL)
            continue;
        g_state.layer = l;
        handler(l);
        if (started(l))
            apply(l, level);
    }
}

uint32_t wheelsOn(uint8_t material)
{
    uint32_t n = 0;
    for (int16_t m : g_state.car->sound.wheelMaterial)
        n += m >= 0 && uint32_t(m) == material ? 1 : 0;
    return n;
}

void surfaceHandler(AudioLayer* l)
{
    reap(l);
    const uint32_t count = wheelsOn(l->material);
    if (started(l)) {
        if (count == 0)
            nodeStop(l);
        else
            l->gain = 0.25f * float(count);
    } else if (count) {
        randomVariant(l);
        trigger(l);
        l->gain = 0.25f * float(count);
    }
}

void slideHandler(AudioLayer* l)
{
    reap(l);
    const PhyCarSound& s = g_state.car->sound;
    float amount = 0;
    for (uint32_t w = 0; w < PHY_WHEELS; ++w)
        if (s.wheelMaterial[w] >= 0 && uint32_t(s.wheelMaterial[w]) == l->material)
            amount += std::fabs(s.skidLevel[w]) + std::fabs(s.spinLevel[w]);
    amount *= 0.35f;
    amount = amount > 1 ? 1 : amount < 0.25f ? 0 : amount;
    if (started(l)) {
        if (amount == 0)
            release(l);
        else {
            trigger(l);
            l->gain = amount;
        }
    } else if (amount != 0) {
        randomVariant(l);
        trigger(l);
        l->gain = amount;
    }
}

void frictionHandler(AudioLayer* l)
{
    reap(l);
    AudioCarSet* set = g_state.set;
    if (l->material == set->material && set->frictionLevel > 0.2f) {
        trigger(l);
        l->gain = set->frictionLevel;
    } else {
        release(l);
    }
}

void writeFadeIn(AudioLayer* l, float seconds)
{
    auto* fade = const_cast<SoundParamRecord*>(l->view.fade);
    if (!fade)
        return;
    const int32_t fixed = int32_t(std::lround(double(seconds) * 65536.0));
    const uint16_t high = uint16_t(uint32_t(fixed) >> 16), low = uint16_t(uint32_t(fixed) & 0xFFFF);
    fade->raw[0] = uint8_t(high);
    fade->raw[1] = uint8_t(high >> 8);
    fade->raw[2] = uint8_t(low);
    fade->raw[3] = uint8_t(low >> 8);
}

void impulseHandler(AudioLayer* l)
{
    reap(l);
    AudioCarSet* set = g_state.set;
    if (l->material != set->material || set->intensity <= 0.2f || started(l))
        return;
    anyVariant(l);
    writeFadeIn(l, 0.55f - 0.5f * set->intensity);
    trigger(l);
}

// Puts a tree node into a slot as the layer's own copy.
void fillSlot(AudioLayer* l, SoundInstance* copy, SoundInstance* source, uint8_t layerClass, uint8_t kind,
              uint8_t material)
{
    audio_ForgetLayer(l);
    *copy = *source;
    *l = AudioLayer{};
    l->node = copy;
    audio_NodeGetParams(copy, &l->view, 0);
    copy->flags |= SOUND_FLAG_POSITIONAL;
    copy->flags &= ~uint32_t(SOUND_FLAG_STARTED | SOUND_FLAG_FADING_IN | SOUND_FLAG_FADING_OUT);
    copy->layerClass = layerClass;
    copy->layerKind = kind;
    l->material = material;
}

SoundInstance* materialNode(const char* group, uint32_t material, const char* suffix)
{
    char path[64];
    std::snprintf(path, sizeof path, "CAR_MATERIAL_%s_%c%s%s", group, audio_MaterialClass(material),
                  audio_MaterialName(material), suffix);
    return audio_TreeFind(audio_TreeRoot()->firstChild, path);
}

void emptySlots(AudioCarSet* set)
{
    for (uint32_t i = 0; i < AUDIO_SURFACE_SLOTS; ++i) {
        set->surface[i].material = set->slide[i].material = AUDIO_NO_MATERIAL;
        set->surfaceNode[i].sampleId = set->slideNode[i].sampleId = 0;
    }
    for (uint32_t i = 0; i < AUDIO_CONTACT_SLOTS; ++i) {
        set->friction[i].material = set->impulse[i].material = AUDIO_NO_MATERIAL;
        set->frictionNode[i].sampleId = set->impulseNode[i].sampleId = 0;
    }
    set->surfaceCount = set->slideCount = set->frictionCount = set->impulseCount = 0;
}

template <typename F>
void forEachLayer(AudioCarSet* set, F f)
{
    for (uint32_t i = 0; i < set->engineCount; ++i)
        f(&set->engine[i]);
    for (uint32_t i = 0; i < AUDIO_SURFACE_SLOTS; ++i) {
        f(&set->surface[i]);
        f(&set->slide[i]);
    }
    for (uint32_t i = 0; i < AUDIO_CONTACT_SLOTS; ++i) {
        f(&set->friction[i]);
        f(&set->impulse[i]);
    }
}

uint32_t relationOf(uint32_t mode)
{
    if (mode == 0 || mode == 1 || mode == 7)
        return RELATION_INCAR;
    if (mode >= 2 && mode <= 4)
        return RELATION_NEAR;
    return RELATION_FAR;
}

void setStep(AudioCarSet* set, PHY_CAR* car)
{
    State& g = g_state;
    PhyCarSound& s = car->sound;
    set->prevThrottle = set->throttle;
    set->throttle = s.throttle < 0.1f ? 0.0f : s.throttle;
    set->prevRelation = set->relation;

    bool followed = false;
    for (uint32_t v = 0; v < audio_ViewCount(); ++v) {
        const AudioView& view = audio_ViewState(v)->view;
        if (view.target == set->car) {
            followed = true;
            set->detail = 0;
            set->relation = relationOf(view.mode == 6 ? view.subMode : view.mode);
            if (s.loudness > g.loudness) {
                g.loudness = s.loudness;
                g.loudRelation = set->relation;
                g.loudPrevRelation = set->prevRelation;
            }
        } else if (!followed) {
            set->relation = RELATION_FAR;
            set->detail = audio_DefaultDetail();
        }
    }
    if ((set->relation == RELATION_INCAR) != (set->prevRelation == RELATION_INCAR)) {
        audio_CarSetStop(set);
        emptySlots(set);
        set->prevThrottle = 0;
    }
    for (uint32_t i = 0; i < set->engineCount; ++i)
        set->engineNode[i].pan = set->relation == RELATION_NEAR ? fadeParam(&set->engine[i], 4) : 0.0f;
    for (uint32_t i = 0; i < AUDIO_SURFACE_SLOTS; ++i)
        set->slideNode[i].pan = set->relation == RELATION_NEAR ? fadeParam(&set->slide[i], 4) : 0.0f;
    set->impulseFactor = set->relation == RELATION_INCAR ? 1.4f : 1.0f;
    set->frictionFactor = set->relation == RELATION_INCAR ? 1.3f : 1.0f;

    // Wheel surfaces: up to four distinct materials.
    int16_t seen[PHY_WHEELS];
    uint32_t distinct = 0;
    for (int16_t m : s.wheelMaterial)
        if (m >= 0 && std::find(seen, seen + distinct, m) == seen + distinct)
            seen[distinct++] = m;
    const char* side = set->relation == RELATION_INCAR ? "INSIDE" : "OUTSIDE";
    for (uint32_t d = 0; d < distinct; ++d) {
        const uint8_t m = uint8_t(seen[d]);
        for (uint32_t slide = 0; slide < 2; ++slide) {
            AudioLayer* layers = slide ? set->slide : set->surface;
            SoundInstance* nodes = slide ? set->slideNode : set->surfaceNode;
            bool held = false;
            for (uint32_t i = 0; i < AUDIO_SURFACE_SLOTS; ++i)
                held = held || layers[i].material == m;
            if (held)
                continue;
            SoundInstance* source = materialNode(side, m, slide ? "SLIDE" : "");
            if (!source)
                continue;
            for (uint32_t i = 0; i < AUDIO_SURFACE_SLOTS; ++i) {
                if (nodes[i].flags & SOUND_FLAG_STARTED)
                    continue;
                if (nodes[i].sampleId == 0)
                    ++(slide ? set->slideCount : set->surfaceCount);
                fillSlot(&layers[i], &nodes[i], source, slide ? CLASS_ENGINE : CLASS_BODY,
                         slide ? LAYER_SLIDE : LAYER_SURFACE, m);
                break;
            }
        }
    }

    if (s.frictionValue != 0) {
        set->frictionLevel = 1.0f;
        set->material = s.frictionMaterial;
        std::memcpy(set->raw[POS_CONTACT], s.contactPosition, sizeof(float[3]));
        bool held = false;
        for (const AudioLayer& l : set->friction)
            held = held || l.material == s.frictionMaterial;
        SoundInstance* source = held ? nullptr : materialNode("FRICTION", s.frictionMaterial, "");
        for (uint32_t i = 0; source && i < AUDIO_CONTACT_SLOTS; ++i)
            if (!(set->frictionNode[i].flags & SOUND_FLAG_STARTED)) {
                fillSlot(&set->friction[i], &set->frictionNode[i], source, CLASS_CONTACT, LAYER_FRICTION,
                         uint8_t(s.frictionMaterial));
                set->frictionNode[i].flags |= SOUND_FLAG_NO_DOPPLER;
                set->frictionCount = uint8_t(std::max<uint32_t>(set->frictionCount, i + 1));
                break;
            }
    } else {
        set->frictionLevel = 0;
        for (uint32_t k = 0; k < 3; ++k)
            set->raw[POS_CONTACT][k] += set->raw[POS_BODY][k] - set->raw[POS_PREV_BODY][k];
    }

    if (s.collisionImpulse != 0) {
        set->material = s.frictionMaterial;
        if (s.collisionType == 2)
            set->intensity = std::min(s.collisionImpulse * (1.0f / 1650.0f), 1.0f);
        else if (s.collisionType <= 1)
            set->intensity = std::min(s.collisionImpulse * 0.002f, 0.99f);
        if (s.collisionType <= 2 && set->intensity < 0.15f)
            set->intensity = 0.15f;
    } else {
        set->intensity = 0;
    }
    if (set->intensity > 0.2f && set->impulseArmed) {
        set->impulseArmed = 0;
        int32_t first = -1;
        for (uint32_t i = 0; i < AUDIO_CONTACT_SLOTS; ++i)
            if (!(set->impulseNode[i].flags & SOUND_FLAG_STARTED)) {
                set->impulse[i].material = AUDIO_NO_MATERIAL;
                if (first < 0)
                    first = int32_t(i);
            }
        SoundInstance* source = first >= 0 ? materialNode("IMPULSE", s.frictionMaterial, "") : nullptr;
        if (source) {
            fillSlot(&set->impulse[first], &set->impulseNode[first], source, uint8_t(CLASS_IMPULSE0 + first),
                     LAYER_IMPULSE, uint8_t(s.frictionMaterial));
            std::memcpy(set->raw[POS_IMPULSE0 + first], s.contactPosition, sizeof(float[3]));
            set->impulseCount = uint8_t(std::max<uint32_t>(set->impulseCount, uint32_t(first) + 1));
            set->impulseMark = first + 1;
        }
    }
    if (set->intensity == 0)
        set->impulseArmed = 1;

    std::memcpy(set->raw[POS_ENGINE], s.enginePosition, sizeof(float[3]));
    std::memcpy(set->raw[POS_SECOND], s.secondPosition, sizeof(float[3]));
    std::memcpy(set->raw[POS_PREV_BODY], set->raw[POS_BODY], sizeof(float[3]));
    if (s.hasBody)
        std::memcpy(set->raw[POS_BODY], s.bodyPosition, sizeof(float[3]));
    s.soundAcknowledge |= PHY_SOUND_ACKNOWLEDGED;
}

void continuousEnv(AudioLayer* l, const float* listener)
{
    const float dx = l->playAt[0] - listener[0], dy = l->playAt[1] - listener[1], dz = l->playAt[2] - listener[2];
    if (std::sqrt(dx * dx + dy * dy + dz * dz) < audio_NodeGetDistance(&l->view, 5))
        trigger(l);
    else
        release(l);
}

void intermittentEnv(AudioLayer* l, const float* listener)
{
    const float dx = l->playAt[0] - listener[0], dy = l->playAt[1] - listener[1], dz = l->playAt[2] - listener[2];
    if (std::sqrt(dx * dx + dy * dy + dz * dz) >= audio_NodeGetDistance(&l->view, 5)) {
        release(l);
        return;
    }
    reap(l);
    if (started(l))
        return;
    l->timer -= g_state.dt;
    if (l->timer >= 0)
        return;
    if (audio_RandomRange(0, 5) < 2) {
        anyVariant(l);
        trigger(l);
    } else {
        l->timer = audio_RandomRange(0, 9) < 5 ? 2.0f : 1.0f;
    }
}

// Picks up to six sets near the cameras and runs their layers.
void chooseSets(float dt)
{
    const uint32_t sets = audio_CarSetCount(), views = audio_ViewCount();
    if (views == 0) {
        for (uint32_t i = 0; i < sets; ++i)
            audio_CarSetStop(audio_CarSet(i));
        return;
    }
    struct Candidate {
        uint32_t set, view;
        float distance;
    };
    Candidate found[AUDIO_MAX_SETS];
    uint32_t count = 0;
    for (uint32_t i = 0; i < sets; ++i) {
        AudioCarSet* set = audio_CarSet(i);
        if (set->car < 0 || uint32_t(set->car) >= PHY_MAX_CARS || (RaceSetup.Cars[set->car].raceStatus & 3))
            continue;
        Candidate best{i, 0, kSelectReach};
        for (uint32_t v = 0; v < views; ++v) {
            const AudioViewState* vs = audio_ViewState(v);
            for (uint32_t k = 0; k < vs->nearCount; ++k)
                if (vs->nearSet[k] == i && vs->nearDistance[k] < best.distance)
                    best = {i, v, vs->nearDistance[k]};
        }
        if (best.distance < kSelectReach)
            found[count++] = best;
    }
    Candidate chosen[AUDIO_MAX_SETS];
    uint32_t chosenCount = 0;
    if (count <= kMaxChosen) {
        std::copy(found, found + count, chosen);
        chosenCount = count;
    } else {
        bool used[AUDIO_MAX_SETS] = {};
        while (chosenCount < kMaxChosen) {
            int32_t pick = -1;
            for (uint32_t k = 0; k < count; ++k)
                if (!used[k] && (pick < 0 || found[k].distance <= found[pick].distance))
                    pick = int32_t(k);
            used[pick] = true;
            chosen[chosenCount++] = found[pick];
        }
    }
    bool run[AUDIO_MAX_SETS] = {};
    AudioViewState* first = audio_ViewState(0);
    for (uint32_t c = 0; c < chosenCount; ++c) {
        AudioCarSet* set = audio_CarSet(chosen[c].set);
        AudioViewState* near = audio_ViewState(chosen[c].view);
        run[chosen[c].set] = true;
        for (uint32_t p = 0; p < POS_COUNT; ++p)
            if (p != POS_PREV_BODY)
                for (uint32_t k = 0; k < 3; ++k)
                    set->rel[p][k] = set->raw[p][k] - near->view.listener[k] + first->view.listener[k];
        float kept[3];
        std::memcpy(kept, near->view.listener, sizeof kept);
        if (chosen[c].view != 0)
            std::memcpy(near->view.listener, first->view.listener, sizeof kept);
        audio_CarLayersUpdate(set, chosen[c].view, dt);
        std::memcpy(near->view.listener, kept, sizeof kept);
    }
    for (uint32_t i = 0; i < sets; ++i)
        if (!run[i])
            audio_CarSetStop(audio_CarSet(i));
}

void loudnessStep()
{
    State& g = g_state;
    g.loudness *= 0.7f;
    const float level = audio_EnvironmentOutput() * g.loudness;
    auto play = [&](uint32_t id) {
        g.loudVoice = audio_PlaySample(SOUND_FLAG_LOOP, id, level, 1.0f, nullptr);
        g.loudPlaying = true;
        g.playedRelation = g.loudRelation;
    };
    if (g.loudness == 0) {
        if (g.loudPlaying && g.loudVoice) {
            audio_SoundStopPlatform(g.loudVoice);
            g.loudVoice->flags &= ~uint32_t(SOUND_FLAG_STARTED);
        }
        g.loudVoice = nullptr;
        g.loudPlaying = false;
        return;
    }
    if (!g.loudPlaying) {
        play(g.loudRelation == RELATION_INCAR ? 141 : 142);
    } else if (g.loudRelation != g.loudPrevRelation &&
               (g.loudRelation == RELATION_INCAR || g.loudPrevRelation == RELATION_INCAR)) {
        if (g.loudVoice) {
            audio_SoundStopPlatform(g.loudVoice);
            g.loudVoice->flags &= ~uint32_t(SOUND_FLAG_STARTED);
        }
        play(g.loudRelation == RELATION_INCAR ? 141 : 142);
    }
    if (g.loudVoice)
        audio_SoundSetVolumePlatform(g.loudVoice, level);
}

// Pit-crew remarks for the car the first view follows, once a second.
void remarksStep(float dt)
{
    Remarks& r = g_state.remarks;
    if (audio_ViewCount() == 0)
        return;
    const int32_t target = audio_ViewState(0)->view.target;
    if (target < 0 || uint32_t(target) >= PHY_MAX_CARS)
        return;
    PHY_CAR& car = RaceSetup.Cars[target];
    RaceViewedCar& race = RaceSetup.Viewed;
    if (car.playerType != PHY_PLAYER_HUMAN || (car.statusFlags & kComputerDrives) || RaceSetup.NumPlayers <= 1 ||
        (RaceSetup.State & STATE_REPLAY) || car.sound.remarkEnable == 0 || RaceSetup.SoundVolumeSpeech == 0)
        return;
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
    if (race.pitSubState == 0)
        for (int i = 0; i < 3; ++i)
            r.armed[i] = r.played[i] = false;
    for (int i = 4; i < REMARKS; ++i)
        r.played[i] = false;

    bool anotherRacing = false;
    for (uint32_t i = 0; i < RaceSetup.NumPlayers && i < PHY_MAX_CARS; ++i)
        anotherRacing = anotherRacing || (i != uint32_t(target) && !(RaceSetup.Cars[i].statusFlags & kComputerDrives));
    const bool longRace = race.lapCount > 1, mainLine = race.pathIndex == 0;
    const bool condition[REMARKS] = {
        race.pitFurther == 0 && race.pitSubState == 1 && race.currentLap < race.lapCount,
        longRace && race.pitSubState == 1 && mainLine && race.pitFurther == 0 &&
            race.currentLap >= uint32_t(race.pitCounter) + 1,
        longRace && race.pitSubState == 1 && mainLine && race.pitFurther == 0 &&
            race.currentLap >= uint32_t(race.pitCounter) + 2,
        longRace && mainLine && race.currentLap == race.lapCount && !r.armed[1] && !r.armed[2] && !r.armed[3],
        car.sound.remarkValueE > 1000,
        race.surfaceTime > 3.0f,
        longRace && mainLine && race.position > int32_t(RaceSetup.NumPlayers / 2) && anotherRacing,
    };
    const struct {
        int32_t chance, outOf;
    } kChance[REMARKS] = {{75, 100}, {25, 100}, {50, 100}, {25, 100}, {50, 100}, {5, 1000}, {2, 10000}};
    bool playedNow = false;
    for (int i = 0; i < REMARKS; ++i) {
        if (condition[i] && !r.armed[i] && !r.pending) {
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
                race.surfaceTime = 0;
        }
    }
    if (r.pending)
        r.delay = 1.0f;
    if (r.playing)
        r.cooldown = 5.0f;
}

} // namespace

const char* audio_MaterialName(uint32_t material)
{
    // Past the last name the table holds no more.
    return material < AUDIO_MATERIAL_NAMES && kMaterialNames[material] ? kMaterialNames[material] : "";
}

char audio_MaterialClass(uint32_t material) { return material < 24 ? 'R' : material < 32 ? 'S' : 'W'; }

void audio_LayerStop(AudioLayer* layer) { nodeStop(layer); }

void audio_ForgetLayer(AudioLayer* layer) { audio_ReleaseParams(&layer->view); }

bool audio_CarSetBuild(AudioCarSet* set, SoundInstance* carNode, uint8_t sameModel, uint8_t setCount)
{
    set->copies = setCount;
    set->impulseArmed = 1;
    set->relation = set->prevRelation = RELATION_FAR;
    set->detail = audio_DefaultDetail();
    uint32_t n = 0;
    for (SoundInstance* child = carNode ? carNode->firstChild : nullptr; child; child = child->next) {
        const LayerKind* kind = nullptr;
        for (const LayerKind& k : kKinds)
            if (k.kind < LAYER_GEARCHANGE && std::strcmp(child->name, k.name) == 0)
                kind = &k;
        if (!kind)
            continue;
        if (n == AUDIO_FILE_LAYERS) {
            LOG_ERROR("Too many car sound layers, dropped: ", child->name);
            continue;
        }
        SoundInstance* copy = &set->engineNode[n];
        *copy = *child;
        copy->flags |= SOUND_FLAG_POSITIONAL;
        copy->layerKind = kind->kind;
        copy->layerClass = kind->layerClass;
        AudioLayer& l = set->engine[n];
        l = AudioLayer{};
        l.node = copy;
        audio_NodeGetParams(copy, &l.view, 0);
        audio_NodeCreateBuffers(copy, kind->sameModelCopies ? sameModel : setCount, 0);
        ++n;
    }
    const struct {
        const char* name;
        uint16_t sample;
        float volume, pitch;
        uint8_t kind;
    } kBuilt[] = {{"GEARCHANGE", 160, 0.45f, 0.9f, LAYER_GEARCHANGE}, {"HANDBRAKE", 161, 1.0f, 1.0f, LAYER_HANDBRAKE}};
    for (const auto& b : kBuilt) {
        SoundInstance* node = &set->engineNode[n];
        *node = SoundInstance{};
        std::snprintf(node->name, SOUND_NAME_SIZE, "%s", b.name);
        node->flags = SOUND_FLAG_ONE_SHOT | SOUND_FLAG_POSITIONAL;
        node->layerClass = CLASS_BODY;
        node->layerKind = b.kind;
        node->sampleId = b.sample;
        node->volume = b.volume;
        node->pitch = b.pitch;
        node->parent = carNode; // the car category: no id base
        AudioLayer& l = set->engine[n];
        l = AudioLayer{};
        l.node = node;
        audio_NodeGetParams(node, &l.view, 0);
        audio_NodeCreateBuffers(node, setCount, 0);
        ++n;
    }
    set->engineCount = uint8_t(n);
    const struct {
        uint16_t id;
        uint32_t flags;
    } kShared[] = {{162, 0x0002}, {205, 0x0012}, {206, 0x0012}, {207, 0x0012}};
    for (const auto& k : kShared) {
        SoundInstance temp{};
        temp.sampleId = k.id;
        temp.flags = k.flags;
        audio_SoundCreatePlatform(&temp, setCount, 10, 150);
    }
    emptySlots(set);
    return true;
}

void audio_CarSetStop(AudioCarSet* set)
{
    forEachLayer(set, [](AudioLayer* l) { nodeStop(l); });
}

void audio_CarSetFree(AudioCarSet* set)
{
    audio_CarSetStop(set);
    for (uint32_t i = 0; i < set->engineCount; ++i)
        if (set->engineNode[i].flags & SOUND_FLAG_BUFFERS)
            audio_NodeReleaseBuffers(&set->engineNode[i], 0);
    forEachLayer(set, [](AudioLayer* l) { audio_ForgetLayer(l); });
    for (uint16_t id : {162, 205, 206, 207}) {
        SoundInstance temp{};
        temp.sampleId = id;
        audio_SoundReleasePlatform(&temp);
    }
    *set = AudioCarSet{};
}

void audio_CarLayersUpdate(AudioCarSet* set, uint32_t view, float dt)
{
    State& g = g_state;
    if (!set || set->car < 0 || uint32_t(set->car) >= PHY_MAX_CARS)
        return;
    PHY_CAR* car = &RaceSetup.Cars[set->car];
    AudioViewState* vs = audio_ViewState(view);
    uint32_t setIndex = 0;
    while (setIndex < audio_CarSetCount() && audio_CarSet(setIndex) != set)
        ++setIndex;
    setStep(set, car);
    g.set = set;
    g.car = car;
    g.dt = dt;
    car->sound.soundEvent = 0;
    const float kept = audio_Frame.carLevel;
    float level = audio_CarOutput();
    if (set->relation == RELATION_FAR && !(RaceSetup.State & STATE_REPLAY))
        level *= 0.7f;
    for (uint32_t i = 0; i < set->engineCount; ++i) {
        AudioLayer* l = &set->engine[i];
        g.layer = l;
        if (vs && setIndex < AUDIO_MAX_SETS && vs->muted[setIndex]) {
            release(l);
        } else {
            const LayerKind* k = kindOf(l->node->layerKind);
            if (k && set->detail <= k->maxDetail)
                engineHandler(l);
        }
        if (started(l))
            apply(l, set->relation == RELATION_INCAR ? level * fadeParam(l, 5) : level);
    }
    if (set->detail <= 1) {
        if (set->detail == 0)
            runSlots(set->surface, AUDIO_SURFACE_SLOTS, surfaceHandler, level);
        runSlots(set->slide, AUDIO_SURFACE_SLOTS, slideHandler, level);
        runSlots(set->friction, AUDIO_CONTACT_SLOTS, frictionHandler, level * set->frictionFactor);
        runSlots(set->impulse, AUDIO_CONTACT_SLOTS, impulseHandler, level * set->impulseFactor);
        const uint32_t changed = car->sound.bodyContactMask ^ set->contactMask;
        if (changed) {
            const uint32_t id = (changed & 5) ? 205 : (changed & 10) ? 206 : 207;
            audio_PlaySample(SOUND_FLAG_POSITIONAL, id, 0.85f * level, 1.0f,
                             set->rel[POS_CONTACT + uint32_t(std::max(set->impulseMark, 0))]);
            set->contactMask = car->sound.bodyContactMask;
        }
    }
    audio_Frame.carLevel = kept;
    g.layer = nullptr;
    g.set = nullptr;
    g.car = nullptr;
}

void audio_SpeechStep(AudioViewState* v, float dt)
{
    AudioLayer* l = &v->speech;
    if (!l->node)
        return;
    g_state.dt = dt;
    const bool group = (l->node->flags & SOUND_FLAG_VARIANTS) != 0;
    if (started(l)) {
        reap(l);
        if (!started(l)) {
            if (group) {
                l->timer += 1;
                const uint32_t k = uint32_t(l->timer);
                if (k < l->view.variantCount) {
                    l->node->sampleId = l->view.variants->raw[k];
                    const uint8_t pause = l->view.variants->raw[AUDIO_MAX_VARIANTS + k - 1];
                    if (pause) {
                        l->second = float(pause) * 0.01f;
                        l->flags |= LAYERF_TRIGGERED;
                    } else {
                        startAtOnce(l);
                    }
                } else {
                    l->flags &= uint8_t(~LAYERF_TRIGGERED);
                }
            } else {
                l->flags &= uint8_t(~LAYERF_TRIGGERED);
            }
        }
    }
    if (l->flags & LAYERF_TRIGGERED) {
        l->second -= dt;
        if (l->second < 0) {
            startAtOnce(l);
            l->flags &= uint8_t(~LAYERF_TRIGGERED);
        }
    }
    // A message is spoken once while it stays in the slot.
    const uint32_t from = RaceSetup.Viewed.segmentWindow[0], to = RaceSetup.Viewed.segmentWindow[1];
    if (from != ~0u && to != ~0u && l->node->segment > from && l->node->segment <= to && !started(l) &&
        !(l->flags & (LAYERF_TRIGGERED | LAYERF_SPARE))) {
        if (group && l->view.variantCount)
            l->node->sampleId = l->view.variants->raw[0];
        startAtOnce(l);
        l->timer = 0;
        l->flags |= LAYERF_SPARE;
    }
}

void audio_EnvironmentStep(float dt)
{
    State& g = g_state;
    g.dt = dt;
    g.set = nullptr;
    g.car = nullptr;
    const uint32_t views = audio_ViewCount();
    AudioViewState* first = audio_ViewState(0);
    if (views < 3 && audio_TrackSoundsLoaded() && audio_EnvironmentHeard() && audio_DefaultDetail() < 3)
        for (uint32_t v = 0; v < views; ++v) {
            AudioViewState* vs = audio_ViewState(v);
            for (uint32_t i = 0; i < AUDIO_ENV_SLOTS; ++i) {
                AudioLayer* l = &vs->env[i];
                if (!l->node || vs->envNode[i].sampleId == 0)
                    continue;
                for (uint32_t k = 0; k < 3; ++k)
                    l->playAt[k] = l->view.at[k] - vs->view.listener[k] + first->view.listener[k];
                g.layer = l;
                if (l->node->layerKind == LAYER_ENV_INTERMITTENT)
                    intermittentEnv(l, first->view.listener);
                else
                    continuousEnv(l, first->view.listener);
                if (started(l))
                    apply(l, audio_EnvironmentOutput());
            }
        }
    if (views == 1 && audio_SpeechHeard() && audio_TrackSoundsLoaded() && audio_CarSetCount() > 0) {
        bool viewedNear = false;
        for (uint32_t k = 0; k < first->nearCount; ++k) {
            const AudioCarSet* set = audio_CarSet(first->nearSet[k]);
            viewedNear = viewedNear || (set->car >= 0 && uint32_t(set->car) == RaceSetup.ViewedCar);
        }
        if (viewedNear && first->speech.node &&
            (first->speechNode.sampleId || (first->speechNode.flags & SOUND_FLAG_VARIANTS))) {
            audio_SpeechStep(first, dt);
            if (started(&first->speech))
                apply(&first->speech, audio_SpeechOutput());
        }
    }
    chooseSets(dt);
    loudnessStep();
    remarksStep(dt);
}

void audio_CarLayersExit() { g_state = State{}; }

void audio_ResetSpeechState()
{
    SoundInstance* voice = g_state.remarks.voice;
    g_state.remarks = Remarks{};
    g_state.remarks.voice = voice;
}
