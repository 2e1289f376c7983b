/*
 * Holds the state of the game's sound and drives it each frame: volume levels and their fades, the
 * pool of one-shot voices, the loaded car sets, the track's nodes and the views. Loading a car or
 * track mounts its file's nodes in the sound tree and builds sets or buffers from them; unloading
 * goes the other way, users first, then mount, then file. audio_Update fades the levels, refreshes
 * what each view hears, runs the environment step and passes the listener's values to the
 * platform. audio_Init must come before the loads, because they hang their nodes in the tree it
 * resets.
 */
#include "sound/audio_game.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "race/race_loop.h"
#include "race/race_setup.h"
#include "shell/languages.h"
#include "shell/main_package.h"
#include "shell/config_values.h"
#include "sound/audio_game_detail.h"
#include "sound/audio_platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

const char AUDIO_NO_MATERIALS[] = "Could not get material audiostructs.";
const char AUDIO_NO_CAR[] = "Could not get car audiostructs.";
const char AUDIO_NO_TRACK[] = "Could not get track audiostructs.";

namespace {

// fade() multiplies by 4, the inverse of this value, so the two must change together.
constexpr float kFadeSeconds = 0.25f;
// A set 245 units away is listed as near but muted; from 300 on it is not listed at all.
constexpr float kNearView = 300, kMuteBeyond = 240; // world units
// The box lies wholly outside the reach, so it changes no result and merely spares the square root
// for distant nodes.
constexpr float kEnvBox = 200, kEnvReach = 150;     // world units
constexpr uint32_t kSpeechLookAhead = 12;           // segments
constexpr uint32_t kPitCrewFirst = 300, kPitCrewCount = 20;

enum { FADE_CAR, FADE_SPEECH, FADE_ENV, FADES };

struct LevelEntry {
    uint32_t key; // segment
    float value;
};

// One entry per loaded model, shared by the sets of that model. Its index is also the slot number
// given to the platform's load and unload calls.
struct CarFile {
    AudioTree* tree;
    SoundInstance* mount; // "CAR_NN"
    uint32_t model;
};

struct AudioGameState {
    // level is what was asked for and output what sounds now; fadeStart and fadeTarget are the
    // ends of the running fade.
    float level[FADES] = {1, 1, 1}, output[FADES] = {1, 1, 1}, fadeStart[FADES] = {1, 1, 1},
          fadeTarget[FADES] = {1, 1, 1};
    // Starts at the full length, so no fade is running at first.
    float fadeTimer = kFadeSeconds;
    float music = 1, musicApplied = 1; // the CD line keeps its level until the music level changes
    void (*musicHook)(float) = nullptr;

    // A voice is free when its SOUND_FLAG_STARTED is clear.
    SoundInstance voices[AUDIO_VOICES]{};

    AudioCarSet sets[AUDIO_MAX_SETS]{};
    uint32_t setCount = 0;
    CarFile carFiles[AUDIO_MAX_SETS]{};
    uint32_t carFileCount = 0;

    AudioViewState views[AUDIO_MAX_VIEWS]{};
    uint32_t viewCount = 0;

    AudioTree* materials = nullptr;
    SoundInstance* materialMount = nullptr;
    std::vector<SoundInstance*> materialBuffers; // (node, copies) made by the track load

    AudioTree* track = nullptr;
    SoundInstance* trackMount = nullptr; // "TRACK_NN"
    bool trackLoaded = false;
    std::vector<SoundInstance*> env, speech;
    bool envHeard = false, speechHeard = false; // output above 0 since the track loaded
    uint8_t defaultDetail = 1;
    // Bit m stands for material m; by default all are prepared.
    uint64_t materialMask = ~uint64_t(0);

    LevelEntry levels[AUDIO_LEVEL_ENTRIES]{};
    float trackLevel = 0; // the level of the viewed car's place, 0 after a reset
    uint32_t levelCount = 0;

    uint32_t random = 1;
};
AudioGameState g_audioGame;

// Gives 1.0 for any segment: keys up to 65535 match this entry, and larger ones fall back to the
// last entry, which is the same one.
const LevelEntry kBuiltInLevels[] = {{65535, 1.0f}};

void useBuiltInLevels()
{
    g_audioGame.levelCount = uint32_t(std::size(kBuiltInLevels));
    std::copy(std::begin(kBuiltInLevels), std::end(kBuiltInLevels), g_audioGame.levels);
}

} // namespace

// The level table behind a track file's records: u32 1, then (u32 key, f32
// value) pairs up to a value of 0, at most 50, inside the file. A value that
// is no number ends the table too: the engine level it gives reaches the
// listener's gain.
void audio_ReadLevels(const AudioTree* tree)
{
    ByteReader r(tree->tail, tree->tailSize);
    // A short tail or another first word selects the built-in table. A correct first word with no
    // usable pair leaves the table empty instead, and audio_LevelLookup then returns 0.
    if (r.u32le() != 1 || r.failed()) {
        useBuiltInLevels();
        return;
    }
    g_audioGame.levelCount = 0;
    while (g_audioGame.levelCount < AUDIO_LEVEL_ENTRIES) {
        const uint32_t key = r.u32le();
        const float value = r.f32le();
        if (r.failed() || value == 0.0f || !std::isfinite(value))
            break;
        g_audioGame.levels[g_audioGame.levelCount++] = {key, value};
    }
}

namespace {

// Records only the request; fade() notices the difference from its target and moves the output
// there.
void audioGameSetLevel(uint32_t which, float level) { g_audioGame.level[which] = level; }

// Sets all four values alike, so fade() sees no change to start on, and a fade already running for
// the other levels leaves this one still.
void setInstant(uint32_t which, float level)
{
    g_audioGame.level[which] = g_audioGame.output[which] = g_audioGame.fadeStart[which] = g_audioGame.fadeTarget[which] = level;
}

// The music's share of its level while a race runs (its replay: the live
// race has none), about -10 dB: in the menus the music is all there is to
// hear and plays as loud as a race, which a replay's cars must stay above.
constexpr float kAudioRaceMusicShare = 0.3f;

void applyMusic()
{
    // A music level of 0.8 gives 0.24 while a race phase runs and 0.8 otherwise. A change of phase
    // alone is therefore enough to send a new level.
    const float share = game_RunPhase() != GAME_PHASE_NONE ? kAudioRaceMusicShare : 1.0f;
    const float level = std::clamp(g_audioGame.music, 0.0f, 1.0f) * share;
    // The hook or the CD volume is called only when the value differs from the last one sent.
    if (level == g_audioGame.musicApplied)
        return;
    g_audioGame.musicApplied = level;
    if (g_audioGame.musicHook)
        g_audioGame.musicHook(level);
    else
        sdr_SetCDVolume(level);
}

// The fade timer advances before the output is computed, so a step of dt
// already moves the output by dt.
void fade(float dt)
{
    AudioGameState& s = g_audioGame;
    bool restart = false;
    // One changed level restarts the shared timer for all three. Each starts again from its
    // present output, so nothing jumps, but a level that was halfway takes another full 0.25 s to
    // arrive.
    for (uint32_t i = 0; i < FADES; ++i)
        restart = restart || s.fadeTarget[i] != s.level[i];
    if (restart) {
        for (uint32_t i = 0; i < FADES; ++i) {
            s.fadeStart[i] = s.output[i];
            s.fadeTarget[i] = s.level[i];
        }
        s.fadeTimer = 0;
    }
    if (s.fadeTimer < kFadeSeconds)
        s.fadeTimer += dt;
    // With level going from 1 to 0 and a first dt of 0.05, the output is 1 - 0.05 * 4 = 0.8. Once
    // the time is up the target is copied, so the end value is exact.
    for (uint32_t i = 0; i < FADES; ++i)
        s.output[i] = s.fadeTimer < kFadeSeconds
                          ? s.fadeStart[i] + (s.fadeTarget[i] - s.fadeStart[i]) * s.fadeTimer * 4.0f
                          : s.fadeTarget[i];
    // These flags stay set, even at an output of 0, until the next track load clears them.
    if (s.output[FADE_ENV] > 0 && s.trackLoaded)
        s.envHeard = true;
    if (s.output[FADE_SPEECH] > 0 && s.trackLoaded)
        s.speechHeard = true;
}

// Takes null, so the result of a tree search can be passed straight in. Only nodes whose buffers
// were made enter the list that releaseMaterialBuffers works through.
bool createNodeBuffers(SoundInstance* node, uint8_t copies)
{
    if (!node || !audio_NodeCreateBuffers(node, copies, 0))
        return false;
    g_audioGame.materialBuffers.push_back(node);
    return true;
}

// Must run while the listed nodes still exist, hence before the tree holding them is freed.
void releaseMaterialBuffers()
{
    for (SoundInstance* node : g_audioGame.materialBuffers)
        audio_NodeReleaseBuffers(node, 0);
    g_audioGame.materialBuffers.clear();
}

// The material nodes of the track's surfaces and collision partners.
void prepareMaterials()
{
    AudioGameState& s = g_audioGame;
    SoundInstance* root = audio_TreeRoot();
    char path[64];
    for (uint32_t m = 0; m < AUDIO_MATERIAL_NAMES; ++m) {
        const char* name = audio_MaterialName(m);
        // An empty name marks an unused index, and a clear mask bit a material left out by
        // audio_SetTrackMaterials.
        if (!name[0] || !(s.materialMask >> m & 1))
            continue;
        // Only the first seven materials have rolling nodes: outside and inside, each plain and
        // with SLIDE. Nodes absent from the tree are passed over.
        if (m < 7)
            for (const char* side : {"OUTSIDE", "INSIDE"})
                for (const char* suffix : {"", "SLIDE"}) {
                    std::snprintf(path, sizeof path, "CAR_MATERIAL_%s_R%s%s", side, name, suffix);
                    if (SoundInstance* node = audio_TreeFind(root->firstChild, path)) {
                        node->flags |= SOUND_FLAG_POSITIONAL;
                        createNodeBuffers(node, 1);
                    }
                }
        const char letter = audio_MaterialClass(m);
        const struct {
            const char* group;
            uint8_t copies;
        } kinds[] = {{"FRICTION", 1}, {"IMPULSE", 2}};
        // The path joins kind, class letter and name, as in CAR_MATERIAL_IMPULSE_ followed by the
        // letter and the name. Impulses get two copies, friction one.
        for (const auto& k : kinds) {
            std::snprintf(path, sizeof path, "CAR_MATERIAL_%s_%c%s", k.group, letter, name);
            if (SoundInstance* node = audio_TreeFind(root->firstChild, path)) {
                node->flags |= SOUND_FLAG_POSITIONAL;
                createNodeBuffers(node, k.copies);
            }
        }
    }
    // These partners do not depend on the material mask, and all of them get two copies.
    for (const char* partner :
         {"IMPULSE_WINVISIBLE", "FRICTION_WINVISIBLE", "IMPULSE_WCARBODY", "FRICTION_WCARBODY", "IMPULSE_WSPRINGS"}) {
        std::snprintf(path, sizeof path, "CAR_MATERIAL_%s", partner);
        createNodeBuffers(audio_TreeFind(root->firstChild, path), 2);
    }
}

// The nodes belong to the track's tree, so the lists must be emptied before that tree is freed.
// Nodes without buffers are just dropped from the list.
void releaseTrackNodes()
{
    AudioGameState& s = g_audioGame;
    for (std::vector<SoundInstance*>* list : {&s.env, &s.speech}) {
        for (SoundInstance* node : *list)
            if (node->flags & SOUND_FLAG_BUFFERS)
                audio_NodeReleaseBuffers(node, 0);
        list->clear();
    }
}

// Each layer is stopped and forgotten before the node copies are cleared, because it plays through
// its pointer to such a copy. The cleared name and the car of -1 make updateView fill the speech
// slot anew.
void stopViews()
{
    for (AudioViewState& v : g_audioGame.views) {
        for (AudioLayer& slot : v.env) {
            audio_LayerStop(&slot);
            audio_ForgetLayer(&slot);
        }
        audio_LayerStop(&v.speech);
        audio_ForgetLayer(&v.speech);
        v.envCount = 0;
        std::memset(v.envNode, 0, sizeof v.envNode);
        std::memset(&v.speechNode, 0, sizeof v.speechNode);
        v.speechCar = -1;
    }
}

// The per-view step: which sets are near this view, which environment nodes
// it plays and which spoken message comes next.
void updateView(uint32_t index, float dt)
{
    AudioGameState& s = g_audioGame;
    AudioViewState& v = s.views[index];
    const float* at = v.view.listener;
    v.nearCount = 0;
    for (uint32_t i = 0; i < s.setCount; ++i) {
        const AudioCarSet& set = s.sets[i];
        float distance = 0;
        // The followed car keeps distance 0, so it is always near and never muted. A set without a
        // car also stays at 0, but the test below keeps it off the list.
        if (set.car != v.view.target && set.car >= 0 && uint32_t(set.car) < PHY_MAX_CARS) {
            const float* p = race_Setup().Cars[set.car].sound.bodyPosition;
            const float dx = p[0] - at[0], dy = p[1] - at[1], dz = p[2] - at[2];
            distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        v.muted[i] = distance > kMuteBeyond ? 1 : 0;
        if (distance < kNearView && set.car >= 0) {
            v.nearSet[v.nearCount] = i;
            v.nearDistance[v.nearCount++] = distance;
        }
    }
    // Environment nodes near the camera take the free slots.
    bool taken[AUDIO_ENV_SLOTS] = {};
    // A node in reach that no slot holds yet takes the first slot that is silent and was not
    // filled in this pass. If there is none it is skipped and gets another chance in the next
    // update.
    for (SoundInstance* node : s.env) {
        AudioParamView params;
        audio_NodeGetParams(node, &params, 0);
        audio_ReleaseParams(&params);
        const float dx = params.at[0] - at[0], dy = params.at[1] - at[1], dz = params.at[2] - at[2];
        if (std::fabs(dx) > kEnvBox || std::fabs(dy) > kEnvBox || std::fabs(dz) > kEnvBox ||
            std::sqrt(dx * dx + dy * dy + dz * dz) >= kEnvReach)
            continue;
        bool held = false;
        // Nodes are compared by name because the slots hold copies, whose addresses differ from
        // those in the tree.
        for (const SoundInstance& copy : v.envNode)
            held = held || (copy.sampleId && std::strcmp(copy.name, node->name) == 0);
        if (held)
            continue;
        for (uint32_t slot = 0; slot < AUDIO_ENV_SLOTS; ++slot) {
            // A slot holding a silent node may be overwritten, while a sounding one is kept until
            // it ends. taken stops two nodes of one pass from landing in the same slot.
            if (taken[slot] || (v.envNode[slot].flags & SOUND_FLAG_STARTED))
                continue;
            taken[slot] = true;
            if (v.envNode[slot].sampleId == 0 && node->sampleId != 0)
                ++v.envCount;
            AudioLayer& layer = v.env[slot];
            audio_ForgetLayer(&layer);
            // Each view plays its own copy, so flags and sample changes do not reach the tree's
            // node or another view. The old layer is forgotten before its node is overwritten, and
            // the parameters are read once the new node is in place.
            v.envNode[slot] = *node;
            layer = AudioLayer{};
            layer.node = &v.envNode[slot];
            audio_NodeGetParams(layer.node, &layer.view, 0);
            layer.node->layerClass = CLASS_OWN;
            // A node without a kind is played as a continuous sound.
            if (layer.node->layerKind == 0)
                layer.node->layerKind = LAYER_ENV;
            break;
        }
    }
    // The spoken message for the segments ahead of the followed car.
    if (v.view.target < 0 || uint32_t(v.view.target) != race_Setup().ViewedCar)
        return;
    const uint32_t from = race_Setup().Viewed.segmentWindow[0], to = race_Setup().Viewed.segmentWindow[1];
    // The value ~0 means that no segment window is known yet.
    if (from == ~0u || to == ~0u)
        return;
    const bool reverse = race_Setup().GameTrackMode == 1;
    for (SoundInstance* node : s.speech) {
        const uint32_t segment = node->segment;
        // With from 40 and to 42, the normal direction takes segments 41 to 54 and the reverse one
        // 30 to 39. The first match in list order wins.
        const bool ahead = reverse ? (segment < from && segment + kSpeechLookAhead >= to)
                                   : (segment > from && segment <= to + kSpeechLookAhead);
        if (!ahead)
            continue;
        // The message is already in the slot for this car; loading it again would drop its spoken
        // mark and repeat it.
        if (v.speech.node && std::strcmp(v.speechNode.name, node->name) == 0 && v.speechCar == v.view.target)
            return;
        audio_LayerStop(&v.speech);
        audio_ForgetLayer(&v.speech);
        v.speechNode = *node;
        v.speech = AudioLayer{};
        v.speech.node = &v.speechNode;
        audio_NodeGetParams(v.speech.node, &v.speech.view, 0);
        v.speechNode.layerKind = LAYER_SPEECH;
        v.speechNode.layerClass = CLASS_LISTENER;
        v.speechCar = v.view.target;
        return;
    }
    (void)dt;
}

} // namespace

uint32_t audio_CarSetCount() { return g_audioGame.setCount; }
AudioCarSet* audio_CarSet(uint32_t index) { return index < g_audioGame.setCount ? &g_audioGame.sets[index] : nullptr; }
// Checked against the array size, not the number of active views, so view 0 can be fetched even
// when no view is set.
AudioViewState* audio_ViewState(uint32_t view) { return view < AUDIO_MAX_VIEWS ? &g_audioGame.views[view] : nullptr; }
uint32_t audio_ViewCount() { return g_audioGame.viewCount; }
bool audio_TrackSoundsLoaded() { return g_audioGame.trackLoaded; }
bool audio_EnvironmentHeard() { return g_audioGame.envHeard; }
bool audio_SpeechHeard() { return g_audioGame.speechHeard; }
uint8_t audio_DefaultDetail() { return g_audioGame.defaultDetail; }

// Keeps its last value while there is no valid viewed car.
float audio_TrackLevel() { return g_audioGame.trackLevel; }

float audio_LevelLookup(uint32_t key)
{
    const AudioGameState& s = g_audioGame;
    if (s.levelCount == 0)
        return 0;
    // Takes the first entry whose key is not below the segment, so keys must ascend. With keys 10
    // and 20, segment 10 uses the first entry, 11 the second, and 21, past the end, the last one.
    for (uint32_t i = 0; i < s.levelCount; ++i)
        if (s.levels[i].key >= key)
            return s.levels[i].value;
    return s.levels[s.levelCount - 1].value;
}

// Interpolates linearly between points whose inputs ascend, and holds the end values outside them.
// Between (0, 0) and (10, 1), an input of 4 gives 0.4.
float audio_CurveEval(const float (*points)[2], float input)
{
    uint32_t i = 0;
    while (i < AUDIO_CURVE_POINTS && !(points[i][0] > input))
        ++i;
    if (i == 0)
        return points[0][1];
    if (i < AUDIO_CURVE_POINTS) {
        const float x0 = points[i - 1][0], x1 = points[i][0];
        if (x1 == x0)
            return points[i - 1][1];
        return points[i - 1][1] + (points[i][1] - points[i - 1][1]) * (input - x0) / (x1 - x0);
    }
    // Unused points at the end are filled with zeros, so the last point with a nonzero input is
    // the real end of the curve.
    for (uint32_t k = AUDIO_CURVE_POINTS; k-- > 0;)
        if (points[k][0] != 0)
            return points[k][1];
    return points[0][1];
}

int32_t audio_RandomDraw()
{
    // The classic linear congruential generator, 15 bits a draw.
    g_audioGame.random = g_audioGame.random * 1103515245u + 12345u;
    return int32_t((g_audioGame.random >> 16) & 0x7FFF);
}

int32_t audio_RandomRange(int32_t a, int32_t b)
{
    // Both ends are included: for 0 to 5, a draw of 16384 gives 3 and the highest draw, 32767,
    // gives 5. The product is formed in 64 bits so that wide ranges do not overflow.
    return a + int32_t((int64_t(audio_RandomDraw()) * (b - a + 1)) >> 15);
}

void audio_RandomSeed(uint32_t seed) { g_audioGame.random = seed; }

// Replaces only the camera part of each view; slots and layers carry on from the last frame. A
// null array counts as no views.
void audio_SetViews(const AudioView* views, uint32_t count)
{
    AudioGameState& s = g_audioGame;
    s.viewCount = std::min<uint32_t>(views ? count : 0, AUDIO_MAX_VIEWS);
    for (uint32_t i = 0; i < s.viewCount; ++i)
        s.views[i].view = views[i];
}

// Takes effect at the next track load, when the material buffers are made.
void audio_SetTrackMaterials(uint64_t mask) { g_audioGame.materialMask = mask; }

uint32_t audio_Init()
{
    AudioGameState& s = g_audioGame;
    audio_TreeReset();
    s.levelCount = 0;
    s.trackLevel = 0;
    s.materialMount = nullptr;
    SoundInstance* root = audio_TreeRoot();
    // The list points at nodes of the materials tree, so it is emptied before that tree is freed.
    releaseMaterialBuffers();
    audio_TreeFree(s.materials);
    s.materials = nullptr;
    if (!audio_TreeFind(root->firstChild, "CAR_MATERIAL")) {
        uint32_t size = 0;
        void* file = audio_LoadFilePlatform(AUDIO_FILE_MATERIALS, &size);
        // Missing material sounds are logged but do not fail the start; the result depends on the
        // platform alone.
        if (!file) {
            LOG_ERROR(AUDIO_NO_MATERIALS);
        } else if ((s.materials = audio_TreeLoad(file, size, AUDIO_MATERIALS_FILE))) {
            s.materialMount = audio_TreeCreatePath(root, "CAR_MATERIAL");
            audio_TreeMount(s.materialMount, s.materials->nodes);
        }
    }
    // Car 0 is a valid car, so -1 has to stand for no message held.
    for (AudioViewState& v : s.views)
        v.speechCar = -1;
    return audio_InitPlatform() ? 1 : 0;
}

bool audio_Exit()
{
    AudioGameState& s = g_audioGame;
    // Cars and track go first, while the tree and the platform they use still exist. The voices
    // are stopped before the platform closes, and the materials are detached from the tree before
    // their memory is freed.
    audio_UnloadCars();
    audio_UnloadTrack();
    releaseMaterialBuffers();
    for (SoundInstance& voice : s.voices)
        if (voice.flags & SOUND_FLAG_STARTED) {
            audio_SoundStopPlatform(&voice);
            audio_SoundReleasePlatform(&voice);
            voice.flags = 0;
        }
    const bool done = audio_ExitPlatform();
    audio_TreeDetach(s.materialMount);
    s.materialMount = nullptr;
    audio_TreeFree(s.materials);
    s.materials = nullptr;
    audio_UnloadFilePlatform(AUDIO_FILE_MATERIALS);
    audio_CarLayersExit();
    audio_EnvironmentExit();
    audio_RemarksExit();
    // Levels, music hook and random seed return to their defaults too.
    s = AudioGameState{};
    return done;
}

// Silences voices, car sets and views but leaves everything loaded, so playing can go on without
// another load.
void audio_StopAll()
{
    AudioGameState& s = g_audioGame;
    for (SoundInstance& voice : s.voices)
        if (voice.flags & SOUND_FLAG_STARTED) {
            audio_SoundStopPlatform(&voice);
            voice.flags &= ~uint32_t(SOUND_FLAG_STARTED);
        }
    for (uint32_t i = 0; i < s.setCount; ++i)
        audio_CarSetStop(&s.sets[i]);
    stopViews();
}

// Stops every voice playing the sample, not just the first, and returns 1 if there was one.
uint32_t audio_SampleStop(uint32_t id)
{
    uint32_t stopped = 0;
    for (SoundInstance& voice : g_audioGame.voices)
        if ((voice.flags & SOUND_FLAG_STARTED) && voice.sampleId == id) {
            audio_SoundStopPlatform(&voice);
            voice.flags &= ~uint32_t(SOUND_FLAG_STARTED);
            stopped = 1;
        }
    return stopped;
}

bool audio_SampleLoad(uint32_t id)
{
    // The platform call wants a sound instance, so a temporary one carries the id, cut to 16 bits.
    // audio_SampleUnload does the same in reverse.
    SoundInstance temp{};
    temp.sampleId = uint16_t(id);
    temp.flags = 0x12;
    return audio_SoundCreatePlatform(&temp, 2, 10, 150);
}

bool audio_SampleUnload(uint32_t id)
{
    SoundInstance temp{};
    temp.sampleId = uint16_t(id);
    temp.flags = 0x12;
    return audio_SoundReleasePlatform(&temp);
}

void audio_CarUnassignAll()
{
    for (uint32_t i = 0; i < g_audioGame.setCount; ++i)
        g_audioGame.sets[i].car = -1;
}

// Takes the first set of the model that has no car. Two cars of one model need two audio_LoadCar
// calls; false means that no set of this model is free.
bool audio_CarAssign(uint32_t model, int32_t car)
{
    for (uint32_t i = 0; i < g_audioGame.setCount; ++i)
        if (g_audioGame.sets[i].model == model && g_audioGame.sets[i].car < 0) {
            g_audioGame.sets[i].car = car;
            return true;
        }
    return false;
}

uint32_t audio_LoadCar(uint32_t model)
{
    AudioGameState& s = g_audioGame;
    // Model numbers start at 0 and names at 1, so model 0 is CAR_01 and the limit of 98 keeps the
    // number at two digits.
    if (s.setCount >= AUDIO_MAX_SETS || model > 98)
        return 0;
    char name[8];
    std::snprintf(name, sizeof name, "CAR_%02u", model + 1);
    SoundInstance* root = audio_TreeRoot();
    SoundInstance* node = audio_TreeFind(root->firstChild, name);
    // A model loaded before is found in the tree, and its file then serves the new set as well.
    if (!node) {
        uint32_t size = 0;
        void* file = audio_LoadCarPlatform(model, s.carFileCount, &size);
        AudioTree* tree = file ? audio_TreeLoad(file, size, name) : nullptr;
        if (!tree) {
            if (!file)
                LOG_ERROR(AUDIO_NO_CAR);
            // carFileCount has not advanced, so the slot of the failed load is given back and used
            // by the next one.
            audio_UnloadCarPlatform(s.carFileCount);
            return 0;
        }
        node = audio_TreeCreatePath(root, name);
        if (!node) {
            audio_TreeFree(tree);
            audio_UnloadCarPlatform(s.carFileCount);
            return 0;
        }
        audio_TreeMount(node, tree->nodes);
        s.carFiles[s.carFileCount++] = {tree, node, model};
    }
    // Counts this set among those of its model: the third of a kind gets 3. Both copy numbers are
    // capped before they reach the build.
    uint8_t same = 1;
    for (uint32_t i = 0; i < s.setCount; ++i)
        same = uint8_t(same + (s.sets[i].model == model ? 1 : 0));
    AudioCarSet& set = s.sets[s.setCount];
    set = AudioCarSet{};
    std::memcpy(set.name, name, sizeof set.name);
    set.model = model;
    set.car = -1;
    audio_CarSetBuild(&set, node, std::min<uint8_t>(same, AUDIO_MAX_COPIES),
                      uint8_t(std::min<uint32_t>(s.setCount + 1, AUDIO_MAX_COPIES)));
    // Raised last, so audio_CarSet does not hand out the set before it is built.
    ++s.setCount;
    return 1;
}

void audio_UnloadCars()
{
    AudioGameState& s = g_audioGame;
    // The sets were built on the mounted nodes, so they are freed first.
    for (uint32_t i = 0; i < s.setCount; ++i)
        audio_CarSetFree(&s.sets[i]);
    s.setCount = 0;
    // The branches mounted from the files go before the files do.
    for (uint32_t i = 0; i < s.carFileCount; ++i) {
        audio_TreeDetach(s.carFiles[i].mount);
        audio_TreeFree(s.carFiles[i].tree);
        audio_UnloadCarPlatform(i);
    }
    s.carFileCount = 0;
}

uint32_t audio_LoadTrack(uint32_t code)
{
    AudioGameState& s = g_audioGame;
    // The upper half is the location and the lower half the layout: 0x00030001 gives TRACK_03 and
    // LONG.
    const uint32_t location = code >> 16, layout = code & 0xFFFF;
    // Tested before the unload, so a bad layout leaves the present track loaded. Later failures
    // leave none.
    if (layout > 1)
        return 0;
    audio_UnloadTrack();
    s.defaultDetail = 1;
    char node[32], branch[64];
    std::snprintf(node, sizeof node, "TRACK_%02u", location);
    const char* size = layout ? "LONG" : "SHORT";
    std::snprintf(branch, sizeof branch, "%s_%s", node, size);
    SoundInstance* root = audio_TreeRoot();
    uint32_t bytes = 0;
    void* file = audio_LoadTrackPlatform(code, &bytes);
    if (!file) {
        LOG_ERROR(AUDIO_NO_TRACK);
        return 0;
    }
    s.track = audio_TreeLoad(file, bytes, branch);
    if (!s.track) {
        audio_UnloadTrackPlatform();
        return 0;
    }
    s.trackMount = audio_TreeCreatePath(root, node);
    audio_TreeMount(s.trackMount, s.track->nodes);
    audio_ReadLevels(s.track);
    s.trackLoaded = true;
    s.envHeard = s.speechHeard = false;

    const char* direction = race_Setup().GameTrackMode == 1 ? "REVERSE" : "NORMAL";
    char path[96];
    std::snprintf(path, sizeof path, "%s_%s_ENV", branch, direction);
    // The branch name continues, for example, as TRACK_03_LONG_REVERSE_ENV. A missing branch
    // leaves the list empty and does not fail the load.
    if (SoundInstance* envRoot = audio_TreeFind(root->firstChild, path))
        for (SoundInstance* n = envRoot->firstChild; n; n = n->next)
            s.env.push_back(n);
    for (SoundInstance* n : s.env) {
        // Nodes sharing a sample may sound together, so each asks for as many copies as there are
        // sharers: three such nodes ask for 3, up to the cap.
        uint32_t copies = 1;
        for (SoundInstance* other : s.env)
            copies += other != n && audio_NodesShareSample(n, other) ? 1 : 0;
        audio_NodeCreateBuffers(n, uint8_t(std::min<uint32_t>(copies, AUDIO_MAX_COPIES)), 0);
    }
    prepareMaterials();

    // Spoken messages and the pit crew come from the language package.
    {
        // Opened for this block only; leaving it closes the package again if it was opened here.
        AudioLanguageOpen language;
        std::snprintf(path, sizeof path, "%s_%s_SPEECH", branch, direction);
        if (SoundInstance* speechRoot = audio_TreeFind(root->firstChild, path))
            for (SoundInstance* n = speechRoot->firstChild; n; n = n->next) {
                s.speech.push_back(n);
                audio_NodeCreateBuffers(n, 1, 0);
            }
        for (uint32_t i = 0; i < kPitCrewCount; ++i)
            audio_SampleLoad(kPitCrewFirst + i);
    }
    return 1;
}

AudioLanguageOpen::AudioLanguageOpen()
{
    // A package that is already open is used as it stands, and m_opened stays false so that the
    // destructor does not close it for its owner.
    if (main_LanguagePakHandler)
        return;
    if (main_LanguageSelect(main_Settings.language))
        m_opened = true;
    else
        LOG_ERROR("Language file Init Failed.");
}

AudioLanguageOpen::~AudioLanguageOpen()
{
    if (m_opened && !main_LanguageClose())
        LOG_ERROR("Language file Exit Failed.");
}

// Also runs before each load and at exit, when there may be no track; hence the pit-crew samples
// are unloaded only if one was loaded. Views stop first, since their layers still use the track's
// sounds.
void audio_UnloadTrack()
{
    AudioGameState& s = g_audioGame;
    stopViews();
    if (s.trackLoaded)
        for (uint32_t i = 0; i < kPitCrewCount; ++i)
            audio_SampleUnload(kPitCrewFirst + i);
    releaseTrackNodes();
    // Material buffers last as long as a track; the next load makes them again for its own mask.
    releaseMaterialBuffers();
    // The branch mounted from the file goes before the file does.
    audio_TreeDetach(s.trackMount);
    s.trackMount = nullptr;
    audio_TreeFree(s.track);
    s.track = nullptr;
    audio_UnloadTrackPlatform();
    s.trackLoaded = false;
    s.levelCount = 0;
}

// These setters take effect gradually, over the next updates in the race view.
void audio_SetCarVolume(float level) { audioGameSetLevel(FADE_CAR, level); }
void audio_SetSpeechVolume(float level) { audioGameSetLevel(FADE_SPEECH, level); }
void audio_SetEnvironmentVolume(float level) { audioGameSetLevel(FADE_ENV, level); }
// Music has no fade: the next audio_Update applies it, in the menus too.
void audio_SetMusicVolume(float level) { g_audioGame.music = level; }
// The getters return the level asked for, not the one a running fade has reached; the output
// functions below give that.
float audio_GetCarVolume() { return g_audioGame.level[FADE_CAR]; }
float audio_GetSpeechVolume() { return g_audioGame.level[FADE_SPEECH]; }
float audio_GetEnvironmentVolume() { return g_audioGame.level[FADE_ENV]; }
float audio_GetMusicVolume() { return g_audioGame.music; }
void audio_SetCarVolumeInstant(float level) { setInstant(FADE_CAR, level); }
void audio_SetSpeechVolumeInstant(float level) { setInstant(FADE_SPEECH, level); }
void audio_SetEnvironmentVolumeInstant(float level) { setInstant(FADE_ENV, level); }
float audio_CarOutput() { return g_audioGame.output[FADE_CAR]; }
float audio_SpeechOutput() { return g_audioGame.output[FADE_SPEECH]; }
float audio_EnvironmentOutput() { return g_audioGame.output[FADE_ENV]; }
// Setting the hook sends nothing by itself; it is called at the next change of the applied level.
void audio_SetMusicHook(void (*apply)(float level)) { g_audioGame.musicHook = apply; }

void audio_Update(float dt, bool withCars)
{
    AudioGameState& s = g_audioGame;
    applyMusic();
    // Outside the race view only the music and the platform are served, and fades stand still.
    // While the game is not running the platform gets a fixed step of 0.1.
    if (!(audio_Frame.gameFlags & AUDIO_RACE_VIEW)) {
        audio_UpdatePlatform((audio_Frame.gameFlags & AUDIO_GAME_RUNNING) ? dt : 0.1f, 0, 0, nullptr);
        return;
    }
    // The fade comes before the views and the environment step, so that they play with this
    // frame's output.
    fade(dt);
    audio_Frame.carLevel = s.output[FADE_CAR];
    // Without this pass the near lists of the last one stay in use.
    if (withCars)
        for (uint32_t v = 0; v < s.viewCount; ++v)
            updateView(v, dt);
    audio_EnvironmentStep(dt);
    float level = 0;
    int32_t speed = 0;
    const float* position = nullptr;
    // With no valid viewed car the platform gets level 0, speed 0 and no position.
    if (race_Setup().ViewedCar < PHY_MAX_CARS) {
        const PHY_CAR& car = race_Setup().Cars[race_Setup().ViewedCar];
        level = audio_LevelLookup(race_Setup().Viewed.segmentWindow[1]);
        s.trackLevel = level;
        speed = int32_t(car.soundEngineRpm);
        position = car.sound.enginePosition;
    }
    audio_UpdatePlatform(dt, level, speed, position);
}

SoundInstance* audio_PlaySample(uint32_t flags, uint32_t id, float volume, float pitch, const float* position)
{
    AudioGameState& s = g_audioGame;
    const uint32_t now = race_Setup().GameClock;
    SoundInstance* voice = nullptr;
    for (SoundInstance& v : s.voices) {
        // Unsigned subtraction gives the right age even when the clock wraps. The platform is
        // asked only about voices past the minimum life, and the loop goes on after finding a free
        // one so that all finished voices are freed.
        if ((v.flags & SOUND_FLAG_STARTED) && now - v.startMs > AUDIO_VOICE_LIFE_MS &&
            !audio_SoundIsPlayingPlatform(&v)) {
            audio_SoundStopPlatform(&v);
            v.flags &= ~uint32_t(SOUND_FLAG_STARTED);
        }
        if (!voice && !(v.flags & SOUND_FLAG_STARTED))
            voice = &v;
    }
    if (!voice)
        return nullptr;
    *voice = SoundInstance{};
    voice->sampleId = uint16_t(id);
    voice->volume = volume;
    // Ids from 300 up play at twice the pitch passed in: 1.0 becomes 2.0.
    voice->pitch = id >= kPitCrewFirst ? pitch * 2.0f : pitch;
    voice->flags = (flags & ~uint32_t(SOUND_FLAG_ONE_SHOT)) | SOUND_FLAG_ONE_SHOT;
    // On failure SOUND_FLAG_STARTED has not been set by this call, so the slot can be taken again.
    if (!audio_SoundCreatePlatform(voice, 1, 10, 150) || !audio_SoundPlayPlatform(voice, position))
        return nullptr;
    voice->startMs = now;
    voice->flags |= SOUND_FLAG_STARTED;
    // The voice stays in the pool and may later play another sample, so a caller that keeps the
    // pointer must compare sampleId before using it.
    return voice;
}

SoundInstance* audio_PlayNode(const char* path)
{
    SoundInstance* node = audio_TreeFind(audio_TreeRoot()->firstChild, path);
    if (!node || !audio_NodeCreateBuffers(node, 1, 0))
        return nullptr;
    // The platform knows the sample by its full id, the node by an id relative to idBase. With 12
    // and a base of 300 it sees 312, and the node gets its 12 back whether or not the play worked.
    node->sampleId = uint16_t(node->sampleId + node->idBase);
    const bool played = audio_SoundPlayPlatform(node, nullptr);
    node->sampleId = uint16_t(node->sampleId - node->idBase);
    return played ? node : nullptr;
}

bool audio_SoundIsPlaying(SoundInstance* node)
{
    if (!node)
        return false;
    node->sampleId = uint16_t(node->sampleId + node->idBase);
    const bool playing = audio_SoundIsPlayingPlatform(node);
    node->sampleId = uint16_t(node->sampleId - node->idBase);
    return playing;
}

void audio_SoundStop(SoundInstance* node)
{
    if (!node)
        return;
    const uint32_t id = uint32_t(node->sampleId) + node->idBase;
    node->sampleId = uint16_t(id);
    audio_SoundStopPlatform(node);
    // Samples 330 to 499 are released as soon as they stop; others stay loaded. The release needs
    // the full id, so the relative one is restored only afterwards.
    if (id >= 330 && id <= 499)
        audio_SoundReleasePlatform(node);
    node->sampleId = uint16_t(id - node->idBase);
}
