// The records the game sound layer and the car sound layers share, for the
// two halves of the module, its tests and the car-sound sweep tool.
#pragma once
#include "physics/car.h"
#include "sound/audio_game.h"
#include "sound/audio_tree.h"

enum : uint32_t {
    AUDIO_MAX_SETS = PHY_MAX_CARS,
    AUDIO_ENGINE_LAYERS = 13, // eleven from the file, then gear change and handbrake
    AUDIO_FILE_LAYERS = 11,
    AUDIO_SURFACE_SLOTS = 4,
    AUDIO_CONTACT_SLOTS = 2,
    AUDIO_MAX_COPIES = 6,
    AUDIO_NO_MATERIAL = 0xFF,
};

// Layer kinds.
enum : uint8_t {
    LAYER_ENGINE = 1,
    LAYER_NOTHROTTLE = 2,
    LAYER_IDLING = 3,
    LAYER_HARDTHROTTLE = 4,
    LAYER_HARDTHROTTLELOOP = 5,
    LAYER_TURBO = 6,
    LAYER_BOOM = 7,
    LAYER_WHINE = 8,
    LAYER_CHATTER = 9,
    LAYER_BIGBOOM = 10,
    LAYER_GEARBOOMS = 11,
    LAYER_GEARCHANGE = 12,
    LAYER_HANDBRAKE = 13,
    LAYER_SURFACE = 25,
    LAYER_SLIDE = 30,
    LAYER_FRICTION = 40,
    LAYER_IMPULSE = 41,
    LAYER_ENV = 50,
    LAYER_ENV_INTERMITTENT = 51, // '3'
    LAYER_SPEECH = 75,
};

// Where a layer plays (the node's layer class).
enum : uint8_t {
    CLASS_ENGINE = 1,
    CLASS_SECOND = 2,
    CLASS_BODY = 3,
    CLASS_LISTENER = 4,
    CLASS_CONTACT = 5,
    CLASS_IMPULSE0 = 6,
    CLASS_IMPULSE1 = 7,
    CLASS_OWN = 10,
};

// Layer flags.
enum : uint8_t {
    LAYERF_TRIGGERED = 0x01,
    LAYERF_REARMED = 0x02,
    LAYERF_SPARE = 0x04,
    LAYERF_GATE = 0x10,
};

// The view relation of a set's car.
enum : uint32_t {
    RELATION_INCAR = 1,
    RELATION_NEAR = 2,
    RELATION_FAR = 5,
};

// The positions of a set, by number.
enum : uint32_t {
    POS_ENGINE,
    POS_BODY,
    POS_PREV_BODY,
    POS_SECOND,
    POS_CONTACT,
    POS_IMPULSE0,
    POS_IMPULSE1,
    POS_COUNT,
};

struct AudioLayer {
    SoundInstance* node; // the set's (or slot's) own copy
    float timer;         // s
    float second;        // s, or a layer value
    float phase;         // s, of the wobble
    float gain;
    float pitchOffset;
    float fadeTime; // s into the fade
    float volume;   // what the common step gave the driver last
    float pitch;
    AudioParamView view;
    uint8_t set; // variant set number
    uint8_t flags;
    uint8_t material; // of a surface, slide, friction or impulse slot
    float playAt[3];  // where a class-10 layer plays
};

struct AudioCarSet {
    float prevThrottle;
    float frictionLevel; // 0 or 1
    float intensity;     // of the latest collision
    float raw[POS_COUNT][3];
    float rel[POS_COUNT][3]; // view-relative copies
    char name[8];            // "CAR_" and two digits
    uint32_t model;
    int32_t car; // grid index, -1 unassigned
    uint32_t relation, prevRelation;
    uint32_t material; // the friction or contact material of this frame
    uint32_t contactMask;
    AudioLayer engine[AUDIO_ENGINE_LAYERS];
    SoundInstance engineNode[AUDIO_ENGINE_LAYERS];
    AudioLayer surface[AUDIO_SURFACE_SLOTS], slide[AUDIO_SURFACE_SLOTS];
    SoundInstance surfaceNode[AUDIO_SURFACE_SLOTS], slideNode[AUDIO_SURFACE_SLOTS];
    AudioLayer friction[AUDIO_CONTACT_SLOTS], impulse[AUDIO_CONTACT_SLOTS];
    SoundInstance frictionNode[AUDIO_CONTACT_SLOTS], impulseNode[AUDIO_CONTACT_SLOTS];
    float impulseFactor, frictionFactor;
    uint8_t engineCount, surfaceCount, slideCount, frictionCount, impulseCount;
    uint8_t impulseArmed;
    uint8_t detail; // 0 full .. 3 least
    float throttle; // this frame's, below 0.1 taken as 0
    int32_t impulseMark;
    uint32_t lastGear;
    uint8_t copies; // of the per-set samples
};

struct AudioViewState {
    AudioView view;
    uint8_t muted[AUDIO_MAX_SETS];
    uint32_t nearCount;
    uint32_t nearSet[AUDIO_MAX_SETS];
    float nearDistance[AUDIO_MAX_SETS];
    AudioLayer env[AUDIO_ENV_SLOTS];
    SoundInstance envNode[AUDIO_ENV_SLOTS];
    uint32_t envCount;
    AudioLayer speech;
    SoundInstance speechNode;
    int32_t speechCar;
};

// The car sets loaded (at most AUDIO_MAX_SETS).
uint32_t audio_CarSetCount();
AudioCarSet* audio_CarSet(uint32_t index);
AudioViewState* audio_ViewState(uint32_t view);
uint32_t audio_ViewCount();

bool audio_TrackSoundsLoaded();
bool audio_EnvironmentHeard();
bool audio_SpeechHeard();
uint8_t audio_DefaultDetail();

// Takes the level table behind a track file's records (the built-in one
// when the file has none).
void audio_ReadLevels(const AudioTree* tree);
// The value of the level table for a key.
float audio_LevelLookup(uint32_t key);
// A curve's value at an input.
float audio_CurveEval(const float (*points)[2], float input);

// Car layers (audio_car.cpp).
void audio_CarLayersUpdate(AudioCarSet* set, uint32_t view, float dt);
bool audio_CarSetBuild(AudioCarSet* set, SoundInstance* carNode, uint8_t sameModel, uint8_t setCount);
void audio_CarSetFree(AudioCarSet* set);
void audio_CarSetStop(AudioCarSet* set);
void audio_ForgetLayer(AudioLayer* layer);
// One engine layer's frame, by its kind (audio_car_engine.cpp), in the
// context audio_LayerContext set.
void audio_EngineLayerStep(AudioLayer* layer);

// The common layer moves (audio_layer.cpp), for the environment's and the
// speech layers too: the context they act in (the set and car whose layers
// step, null for others; the frame's seconds), then start, fade in and out,
// variants and the step that turns curves and fades into volume and pitch
// at a level.
void audio_LayerContext(AudioCarSet* set, PHY_CAR* car, float dt);
// Clears the context.
void audio_CarLayersExit();
AudioCarSet* audio_LayerSet();
PHY_CAR* audio_LayerCar();
float audio_LayerSeconds();
// The context car's revs and its speed, 0 without a car.
float audio_LayerRpm();
float audio_LayerSpeed();
// Parameter n of the layer's fade record.
float audio_LayerFadeParam(const AudioLayer* layer, uint32_t n);
void audio_LayerStop(AudioLayer* layer);
bool audio_LayerStarted(const AudioLayer* layer);
void audio_LayerReap(AudioLayer* layer);
void audio_LayerTrigger(AudioLayer* layer);
void audio_LayerRelease(AudioLayer* layer);
// One variant of a group, never the one played last while there is another.
void audio_LayerRandomVariant(AudioLayer* layer);
void audio_LayerAnyVariant(AudioLayer* layer);
void audio_LayerStartAtOnce(AudioLayer* layer);
// A 20 Hz wobble of the pitch by the amplitude.
void audio_LayerWobble(AudioLayer* layer, float amplitude);
void audio_LayerApply(AudioLayer* layer, float level);

// The environment step (audio_environment.cpp): track sounds, spoken
// messages, the car sets that sound, the loudness sound, then the remarks.
void audio_EnvironmentStep(float dt);
void audio_SpeechStep(AudioViewState* view, float dt);
// A followed car's loudness this frame, with its place towards the view
// now and before: the loudest one drives the loudness sound.
void audio_LoudnessRaise(float loudness, uint32_t relation, uint32_t prevRelation);
// Clears the loudness sound's state.
void audio_EnvironmentExit();

// Pit-crew remarks (audio_remarks.cpp), once a frame; and their state cleared.
void audio_RemarksStep(float dt);
void audio_RemarksExit();
// The name of a material number, "" when the table has none.
const char* audio_MaterialName(uint32_t material);
// "R", "S" or "W" by the material's number.
char audio_MaterialClass(uint32_t material);
// A raw draw 0..32767 of the module's generator.
int32_t audio_RandomDraw();

// Spoken samples come from the language package, which stays closed between
// loads: while one of these lives the package is open, and it is left as it
// was found (closed again when this opened it).
class AudioLanguageOpen {
public:
    AudioLanguageOpen();
    ~AudioLanguageOpen();
    AudioLanguageOpen(const AudioLanguageOpen&) = delete;
    AudioLanguageOpen& operator=(const AudioLanguageOpen&) = delete;

private:
    bool m_opened = false;
};
