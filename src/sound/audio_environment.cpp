// The once-a-frame environment step: the track's sounds near the views, the
// spoken track messages, the choice of the car sets that sound this frame,
// and the loudness sound of the loudest followed car; the pit-crew remarks
// (audio_remarks.cpp) close it.
#include "race/race_setup.h"
#include "sound/audio_game_detail.h"
#include "sound/audio_platform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A set at exactly this distance is out, since the tests against it are strict. The near lists of
// the views reach further, so a listed set can still fail here.
constexpr float kSelectReach = 250; // world units
constexpr uint32_t kMaxChosen = 6;

// The loudness sound: the loudest followed car of the frame (the car layers
// raise it), its place towards the view, and the voice that plays it.
struct Loudness {
    // Falls by a factor of 0.7 in each loudnessStep, so it acts as a peak that fades once no car
    // raises it.
    float level = 0;
    uint32_t relation = 0, prevRelation = 0;
    uint32_t playedRelation = 0;
    SoundInstance* voice = nullptr;
    bool playing = false;
};
Loudness g_loud;

// Triggers the layer while the listener is inside the node's audible distance and releases it
// outside. Both points must be in the first view's frame, which audio_EnvironmentStep sees to by
// filling playAt first.
void continuousEnv(AudioLayer* l, const float* listener)
{
    const float dx = l->playAt[0] - listener[0], dy = l->playAt[1] - listener[1], dz = l->playAt[2] - listener[2];
    if (std::sqrt(dx * dx + dy * dy + dz * dz) < audio_NodeGetDistance(&l->view, 5))
        audio_LayerTrigger(l);
    else
        audio_LayerRelease(l);
}

// Plays the node now and then while the listener is in reach: once the layer is silent the timer
// runs down, then a draw decides between playing and waiting again. Leaving the reach releases the
// layer and leaves the timer as it is.
void intermittentEnv(AudioLayer* l, const float* listener, float dt)
{
    const float dx = l->playAt[0] - listener[0], dy = l->playAt[1] - listener[1], dz = l->playAt[2] - listener[2];
    if (std::sqrt(dx * dx + dy * dy + dz * dz) >= audio_NodeGetDistance(&l->view, 5)) {
        audio_LayerRelease(l);
        return;
    }
    // The reap comes first, so that a sound that has ended no longer counts as started in the test
    // below.
    audio_LayerReap(l);
    if (audio_LayerStarted(l))
        return;
    l->timer -= dt;
    if (l->timer >= 0)
        return;
    // The range is inclusive, so 2 of the 6 values play, about one try in three. Otherwise the
    // next try comes after 1 or 2 seconds, with even odds.
    if (audio_RandomRange(0, 5) < 2) {
        audio_LayerAnyVariant(l);
        audio_LayerTrigger(l);
    } else {
        l->timer = audio_RandomRange(0, 9) < 5 ? 2.0f : 1.0f;
    }
}

// Picks up to six sets near the cameras and runs their layers.
void chooseSets(float dt)
{
    const uint32_t sets = audio_CarSetCount(), views = audio_ViewCount();
    if (views == 0) {
        // With no view there is no listener to measure from, so all sets fall silent.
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
        // A set needs a valid car to sound. A car with either of the two low raceStatus bits set
        // is passed over.
        if (set->car < 0 || uint32_t(set->car) >= PHY_MAX_CARS || (race_Setup().Cars[set->car].raceStatus & 3))
            continue;
        // Starting at the reach itself means that only a view strictly closer replaces it; each
        // set thus enters once, with the view nearest to it.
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
            // Takes the nearest unused candidate on each pass; on equal distances the later one
            // wins. More than six candidates exist here, so a pick is always found.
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
        // Moves the car from its own view's frame into the first view's, keeping its offset from
        // the listener. With raw 110, near listener 100 and first listener 20, rel becomes 30,
        // still 10 away.
        for (uint32_t p = 0; p < POS_COUNT; ++p)
            if (p != POS_PREV_BODY)
                for (uint32_t k = 0; k < 3; ++k)
                    set->rel[p][k] = set->raw[p][k] - near->view.listener[k] + first->view.listener[k];
        // The layers read positions in the first view's frame, so the view must carry that
        // listener during the update. Its own is put back afterwards, because later sets and the
        // next frame measure from it.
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
    Loudness& g = g_loud;
    // Runs after the cars have raised the level in this frame, so a peak of 1.0 plays at 0.7 and,
    // unraised, at 0.49 a frame later. The decay goes by steps, not by dt.
    g.level *= 0.7f;
    const float level = audio_EnvironmentOutput() * g.level;
    auto play = [&](uint32_t id) {
        g.voice = audio_PlaySample(SOUND_FLAG_LOOP, id, level, 1.0f, nullptr);
        g.playing = true;
        g.playedRelation = g.relation;
    };
    if (g.level == 0) {
        if (g.playing && g.voice) {
            audio_SoundStopPlatform(g.voice);
            g.voice->flags &= ~uint32_t(SOUND_FLAG_STARTED);
        }
        g.voice = nullptr;
        g.playing = false;
        return;
    }
    if (!g.playing) {
        // Sample 141 serves the in-car view and 142 the others. A running sound is restarted only
        // when the relation crosses that border; other changes of relation keep the voice.
        play(g.relation == RELATION_INCAR ? 141 : 142);
    } else if (g.relation != g.prevRelation && (g.relation == RELATION_INCAR || g.prevRelation == RELATION_INCAR)) {
        if (g.voice) {
            audio_SoundStopPlatform(g.voice);
            g.voice->flags &= ~uint32_t(SOUND_FLAG_STARTED);
        }
        play(g.relation == RELATION_INCAR ? 141 : 142);
    }
    if (g.voice)
        audio_SoundSetVolumePlatform(g.voice, level);
}

} // namespace

// Keeps the loudest car together with its relation. It competes with the decayed level of earlier
// frames: after a peak of 1.0 has fallen to 0.7, a car at 0.6 is ignored, but one frame later, at
// 0.49, it takes over.
void audio_LoudnessRaise(float loudness, uint32_t relation, uint32_t prevRelation)
{
    Loudness& g = g_loud;
    if (loudness > g.level) {
        g.level = loudness;
        g.relation = relation;
        g.prevRelation = prevRelation;
    }
}

void audio_SpeechStep(AudioViewState* v, float dt)
{
    AudioLayer* l = &v->speech;
    if (!l->node)
        return;
    audio_LayerContext(nullptr, nullptr, dt);
    // For a variant group the layer's timer is no clock but the index of the part being spoken;
    // the parts follow each other in order.
    const bool group = (l->node->flags & SOUND_FLAG_VARIANTS) != 0;
    if (audio_LayerStarted(l)) {
        audio_LayerReap(l);
        if (!audio_LayerStarted(l)) {
            if (group) {
                l->timer += 1;
                const uint32_t k = uint32_t(l->timer);
                if (k < l->view.variantCount) {
                    l->node->sampleId = l->view.variants->raw[k];
                    // The pauses lie behind the sample ids, entry k - 1 being the gap before part
                    // k, in hundredths of a second: 50 waits 0.5 s. A pause of 0 starts the part
                    // at once.
                    const uint8_t pause = l->view.variants->raw[AUDIO_MAX_VARIANTS + k - 1];
                    if (pause) {
                        l->second = float(pause) * 0.01f;
                        l->flags |= LAYERF_TRIGGERED;
                    } else {
                        audio_LayerStartAtOnce(l);
                    }
                } else {
                    l->flags &= uint8_t(~LAYERF_TRIGGERED);
                }
            } else {
                l->flags &= uint8_t(~LAYERF_TRIGGERED);
            }
        }
    }
    // LAYERF_TRIGGERED marks a pause that is running; the next part starts when it drops below
    // zero.
    if (l->flags & LAYERF_TRIGGERED) {
        l->second -= dt;
        if (l->second < 0) {
            audio_LayerStartAtOnce(l);
            l->flags &= uint8_t(~LAYERF_TRIGGERED);
        }
    }
    // A message is spoken once while it stays in the slot.
    const uint32_t from = race_Setup().Viewed.segmentWindow[0], to = race_Setup().Viewed.segmentWindow[1];
    // LAYERF_SPARE marks the message as spoken. It goes away when updateView puts a fresh layer in
    // the slot, which happens for another message or another car.
    if (from != ~0u && to != ~0u && l->node->segment > from && l->node->segment <= to && !audio_LayerStarted(l) &&
        !(l->flags & (LAYERF_TRIGGERED | LAYERF_SPARE))) {
        if (group && l->view.variantCount)
            l->node->sampleId = l->view.variants->raw[0];
        audio_LayerStartAtOnce(l);
        l->timer = 0;
        l->flags |= LAYERF_SPARE;
    }
}

void audio_EnvironmentStep(float dt)
{
    audio_LayerContext(nullptr, nullptr, dt);
    const uint32_t views = audio_ViewCount();
    AudioViewState* first = audio_ViewState(0);
    // The heard flag keeps the layers idle until the environment output has once been above zero
    // since the track load.
    if (views < 3 && audio_TrackSoundsLoaded() && audio_EnvironmentHeard() && audio_DefaultDetail() < 3)
        for (uint32_t v = 0; v < views; ++v) {
            AudioViewState* vs = audio_ViewState(v);
            for (uint32_t i = 0; i < AUDIO_ENV_SLOTS; ++i) {
                AudioLayer* l = &vs->env[i];
                if (!l->node || vs->envNode[i].sampleId == 0)
                    continue;
                // The same shift into the first view's frame as for the car sets.
                for (uint32_t k = 0; k < 3; ++k)
                    l->playAt[k] = l->view.at[k] - vs->view.listener[k] + first->view.listener[k];
                if (l->node->layerKind == LAYER_ENV_INTERMITTENT)
                    intermittentEnv(l, first->view.listener, dt);
                else
                    continuousEnv(l, first->view.listener);
                if (audio_LayerStarted(l))
                    audio_LayerApply(l, audio_EnvironmentOutput());
            }
        }
    // Messages need a single view whose near list holds the viewed car.
    if (views == 1 && audio_SpeechHeard() && audio_TrackSoundsLoaded() && audio_CarSetCount() > 0) {
        bool viewedNear = false;
        for (uint32_t k = 0; k < first->nearCount; ++k) {
            const AudioCarSet* set = audio_CarSet(first->nearSet[k]);
            viewedNear = viewedNear || (set->car >= 0 && uint32_t(set->car) == race_Setup().ViewedCar);
        }
        if (viewedNear && first->speech.node &&
            (first->speechNode.sampleId || (first->speechNode.flags & SOUND_FLAG_VARIANTS))) {
            audio_SpeechStep(first, dt);
            if (audio_LayerStarted(&first->speech))
                audio_LayerApply(&first->speech, audio_SpeechOutput());
        }
    }
    // The car layers must run before the loudness step, which plays the level they raise.
    chooseSets(dt);
    loudnessStep();
    audio_RemarksStep(dt);
}

// audio_Exit stops the voice pool before calling this, so dropping the voice pointer is enough.
void audio_EnvironmentExit() { g_loud = Loudness{}; }
