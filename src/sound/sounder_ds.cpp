/*
 * Keeps a chain of records per sample id, each with one output voice, and turns their stored
 * values into volume, rate and pan once a frame. Create builds a chain and must come before Play,
 * which merely marks a record to start; the next Update with a nonzero time step works out the
 * sound and starts the voice, while Stop acts at once. The engine loop is updated ahead of the
 * records because it sets the duck factor they multiply by. All state is file-wide, not held in
 * the driver object, and the ds_ functions open it to other back ends. Starting the device wipes
 * that state without freeing it, so SoundExit has to run between two starts.
 */
#include "sound/sounder_ds.h"

#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "foundation/strings.h"
#include "sound/sounder_ds_detail.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace platform;

const char DS_ENGINE_LEFT[] = "data\\audio\\L.wav";
const char DS_ENGINE_RIGHT[] = "data\\audio\\R.wav";

namespace {

enum : uint32_t {
    OUTPUT_RATE = 22050, // Hz, the primary format
    SPEED_HISTORY = 20,
    SPEED_LAG = 5, // history places back that the loop follows (about 0.125 s)
};

// With 20 entries the history spans 0.5 s.
constexpr float kHistoryStep = 0.025f;    // s between history entries
// The factor 2.0f in updateEngine's ramp is the inverse of this time; change both together or the
// level jumps when the ramp ends.
constexpr float kLevelRampTime = 0.5f;    // s
constexpr float kEngineNearDistance = 15; // world units
constexpr float kSpeedOfSound = 340;      // world units/s
constexpr float kMaxListenerSpeed = 200;  // world units/s; faster is a jump, not motion
constexpr float kPositionPan = 0.9f;

// history[0] is the newest speed. The level moves from start to target as time grows, with current
// the value in use; playing tells whether the pair of loops has been started.
struct EngineLoop {
    int32_t history[SPEED_HISTORY] = {};
    float accumulator = 0;
    float start = 0, target = 0, current = 0, time = 0;
    bool playing = false;
};

// Slot id - 1 holds the chain of a sample id. The engine's two records stand outside the chains,
// so the per-record update, Play and Release don't touch them. listener is the one from the last
// update, kept to measure its velocity.
struct SounderDsState {
    DsSampleRecord* chains[SOUND_MAX_SAMPLE_ID] = {};
    DsSampleRecord loops[2] = {};
    float listener[12] = {};
    EngineLoop engine;
    float duck = 1.0f;
};
SounderDsState g_sounderDs;

// Guards the chain index: 1500 is still valid because slots are reached with id - 1. Callers index
// the array directly after this check.
bool validId(const SoundInstance* sound)
{
    if (!sound) {
        LOG_ERROR("pSound == NULL");
        return false;
    }
    if (sound->sampleId == 0 || sound->sampleId > SOUND_MAX_SAMPLE_ID) {
        LOG_ERROR("Sound ID out of range!");
        return false;
    }
    return true;
}

// Zeroing matters beyond tidiness: voice 0 means none, a null next ends the chain, and a zero
// previous position means not yet known. The caller owns the record until it is linked into a
// chain.
DsSampleRecord* newRecord(float minDistance, float maxDistance, bool positional)
{
    auto* r = static_cast<DsSampleRecord*>(mem_Alloc(nullptr, sizeof(DsSampleRecord), 1));
    if (!r) {
        LOG_ERROR("Could not allocate memory to sound");
        return nullptr;
    }
    std::memset(r, 0, sizeof *r);
    r->minDistance = minDistance;
    r->maxDistance = maxDistance;
    r->flags = positional ? DS_REC_POSITIONAL : 0u;
    return r;
}

// Leaves voice at 0, so a second call on the same record does nothing.
void freeVoice(DsSampleRecord* r)
{
    if (r->voice) {
        sound_Stop(r->voice);
        sound_DeleteVoice(r->voice);
    }
    r->voice = 0;
}

// A failed status query counts as not playing, which makes the record available to Play.
bool voicePlaying(const DsSampleRecord* r)
{
    uint32_t status = 0;
    return r->voice && sound_GetStatus(r->voice, &status) && (status & SOUND_STATUS_PLAYING);
}

float distance(const float* a, const float* b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Clearing playing makes the next audible update pan and start both loops again.
void stopLoops()
{
    for (DsSampleRecord& loop : g_sounderDs.loops)
        if (loop.voice)
            sound_Stop(loop.voice);
    g_sounderDs.engine.playing = false;
}

// Feeds the speed history, ramps the level, then derives rate and loudness from the delayed speed.
// The history advances even when the loops failed to load; just the sound output is skipped then.
void updateEngine(const float* listener, float dt, float engineLevel, int32_t engineSpeed, const float* position)
{
    EngineLoop& e = g_sounderDs.engine;
    const bool loaded = g_sounderDs.loops[0].voice && g_sounderDs.loops[1].voice;
    // Outside the race view the loops stop and the level drops to zero. The target is cleared with
    // it, so the next nonzero target counts as a change and ramps up from silence.
    if (!(audio_Frame.gameFlags & AUDIO_RACE_VIEW)) {
        if (loaded) {
            stopLoops();
            e.start = e.target = e.current = 0;
        }
        return;
    }
    const float target = engineLevel * audio_Frame.carLevel;
    // One entry per step of game time, however long the frame: the loop
    // then follows the revs the same 0.125 s late at any frame rate. One
    // entry a frame at most held it half a second late at ten frames a
    // second, and a race's first second sounded 3-4 dB apart on a loaded
    // machine and on a quiet one. A frame longer than the whole history
    // refills it; a frame time that is no time (NaN, negative) leaves it.
    const double frame = audio_Frame.frameTime;
    // The cap of 1 s is still 40 steps, twice the history, so it loses nothing and keeps the
    // conversion to an integer in range.
    e.accumulator += std::isfinite(frame) && frame > 0 ? float(std::min(frame, 1.0)) : 0.0f;
    const uint32_t steps = uint32_t(e.accumulator / kHistoryStep);
    // The remainder carries over to later frames: a 0.06 s frame gives 2 steps and leaves 0.01 s.
    e.accumulator -= float(steps) * kHistoryStep;
    // Without this limit the move size below would wrap around for a frame of more than 20 steps.
    const uint32_t shift = std::min<uint32_t>(steps, SPEED_HISTORY);
    std::memmove(e.history + shift, e.history, sizeof(int32_t) * (SPEED_HISTORY - shift));
    std::fill(e.history, e.history + shift, engineSpeed);
    if (!loaded)
        return;
    // A new target restarts the ramp from the level now heard, so loudness doesn't jump. From 0 to
    // 1, the level is 0.5 after 0.25 s and reaches the target at 0.5 s.
    if (target != e.target) {
        e.time = 0;
        e.start = e.current;
        e.target = target;
    }
    e.current = e.time < kLevelRampTime ? e.start + 2.0f * (e.target - e.start) * e.time : e.target;
    e.time += dt;

    const int32_t h = e.history[SPEED_LAG];
    // Linear between the two limits below and meeting both: speed 1000 gives 0.55, 4500 gives
    // 0.975 and 8000 gives 1.4.
    float rate = float(h - 1000) * 0.85f / 7000.0f + 0.55f;
    if (h < 1000)
        rate = 0.55f;
    if (h > 8000)
        rate = 1.4f;
    const float base = e.current * 0.7f;
    // Loudness rises from 30% of base at speed 1000 to all of it at 4500; 2750 gives 65%. The two
    // limits continue the line without a step.
    float v = base * (0.3f + 0.7f * float(h - 1000) / 3500.0f);
    if (h < 1000)
        v = base * 0.3f;
    if (h > 4500)
        v = base;
    // Without a position the engine counts as being at the listener and isn't attenuated. From 15
    // units on, loudness falls with distance: 30 units halve it.
    const float d = position ? distance(position, listener + 9) : 0.0f;
    if (d >= kEngineNearDistance)
        v = v * kEngineNearDistance / d;

    // An inaudible engine is stopped rather than played at zero, and it gives the other sounds
    // their full level back.
    if (v <= 0) {
        g_sounderDs.duck = 1.0f;
        stopLoops();
        return;
    }
    // At full level and high revs v is 0.7, which lowers positional sounds to 0.825 of their gain.
    g_sounderDs.duck = 1.0f - 0.25f * v;
    for (DsSampleRecord& loop : g_sounderDs.loops) {
        sound_SetVolume(loop.voice, ds_VolumeFromGain(v));
        sound_SetFrequency(loop.voice, ds_Frequency(rate, loop.format.samplesPerSec));
    }
    // The volume set just above is replaced by silence for the start, so the pair begins unheard
    // and the next update brings it to its level. The hard left and right pans need setting only
    // here.
    if (!e.playing) {
        for (uint32_t side = 0; side < 2; ++side) {
            DsSampleRecord& loop = g_sounderDs.loops[side];
            sound_SetVolume(loop.voice, SOUND_VOLUME_MIN);
            sound_SetPan(loop.voice, side ? SOUND_PAN_RIGHT : SOUND_PAN_LEFT);
        }
        // Both sides start together.
        sound_Play(g_sounderDs.loops[0].voice, 1);
        sound_Play(g_sounderDs.loops[1].voice, 1);
        e.playing = true;
    }
}

// Needs a voice and a nonzero dt, since velocity divides by it; Update checks both. A record that
// isn't positional keeps its stored volume, pan and pitch as they are.
void updateRecord(DsSampleRecord* r, const float* listener, float dt, const float listenerVelocity[3])
{
    r->volume = std::min(r->volume, 1.0f);
    float gain = r->volume;
    float pan = r->pan;
    float factor = r->pitch;
    if (r->flags & DS_REC_POSITIONAL) {
        const float* at = listener + 9;
        // A positional sound without a position sits at the listener: distance 0, full ducked
        // volume, its own pan and no Doppler.
        const float* source = r->position ? r->position : at;
        const float d = distance(source, at);
        // Full level inside the minimum distance, then inversely proportional. With minimum 10,
        // volume 1 and duck 0.9, a source 40 units away gets 10 * 0.9 / 40 = 0.225.
        gain = d < r->minDistance ? g_sounderDs.duck * r->volume : r->minDistance * r->volume * g_sounderDs.duck / d;
        float rel[3] = {source[0] - at[0], source[1] - at[1], source[2] - at[2]};
        // Projects the offset on the listener's rows, giving right, up and forward parts, which
        // are then scaled to unit length. A source almost on the listener becomes a zero vector,
        // which leaves pan centred and gain unchanged.
        float local[3];
        for (int row = 0; row < 3; ++row)
            local[row] = rel[0] * listener[row * 3] + rel[1] * listener[row * 3 + 1] + rel[2] * listener[row * 3 + 2];
        const float length = std::sqrt(local[0] * local[0] + local[1] * local[1] + local[2] * local[2]);
        for (float& c : local)
            c = length > 0.0001f ? c / length : 0.0f;
        if (r->position)
            pan = kPositionPan * local[0];
        // A source straight behind loses 20% and one straight below loses 10%; directions between
        // get a proportional share.
        if (local[2] < 0)
            gain *= 1.0f + 0.2f * local[2];
        if (local[1] < 0)
            gain *= 1.0f + 0.1f * local[1];
        // Play clears the previous position, so the first update measures no movement instead of a
        // leap from the origin.
        if (r->previous[0] == 0 && r->previous[1] == 0 && r->previous[2] == 0)
            std::memcpy(r->previous, source, sizeof r->previous);
        float velocity[3];
        for (int i = 0; i < 3; ++i)
            velocity[i] = (source[i] - r->previous[i]) / dt;
        std::memcpy(r->previous, source, sizeof r->previous);
        float doppler = 1.0f;
        // along is the speed at which source and listener close in on each other, positive when
        // approaching. At 34 units/s the rate factor is 1.1. Distance 0 is left out because the
        // direction would divide by it.
        if (!(r->flags & DS_REC_NO_DOPPLER) && d > 0) {
            float along = 0;
            for (int i = 0; i < 3; ++i)
                along += (velocity[i] - listenerVelocity[i]) * (at[i] - source[i]) / d;
            doppler = 1.0f + along / kSpeedOfSound;
        }
        factor = doppler * r->pitch;
    }
    sound_SetVolume(r->voice, ds_VolumeFromGain(gain));
    sound_SetFrequency(r->voice, ds_Frequency(factor, r->format.samplesPerSec));
    sound_SetPan(r->voice, ds_PanFromValue(pan));
    // The start comes after volume, rate and pan, so the voice begins with this frame's values. If
    // it fails, the flag stays set and the next update tries again.
    if ((r->flags & DS_REC_START) && sound_Play(r->voice, (r->flags & DS_REC_LOOP) ? 1 : 0))
        r->flags &= ~uint32_t(DS_REC_START);
}

// Stores a value in the record bound to the instance; the next update
// applies it.
int32_t setBound(SoundInstance* sound, float DsSampleRecord::*field, float value)
{
    if (!validId(sound))
        return 0;
    // An instance that was never played, or was stopped, has no record and the value is not kept.
    // Nothing is lost for a later Play, which copies the instance's own fields.
    DsSampleRecord* r = ds_BoundRecord(sound);
    if (!r)
        return 0;
    r->*field = value;
    return 1;
}

} // namespace

// Each halving of the gain takes off 1000 units, or 10 dB: 0.5 gives -1000 and 0.25 gives -2000.
// Gains above 1 give 0; zero, negative and NaN gains give silence.
int32_t ds_VolumeFromGain(float gain)
{
    if (!(gain > 0))
        return SOUND_VOLUME_MIN;
    return int32_t(std::clamp(1000.0f * std::log2(gain), float(SOUND_VOLUME_MIN), 0.0f));
}

int32_t ds_PanFromValue(float pan)
{
    // Past the sides (or not a number) the sound is at a side (or centred).
    pan = std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f);
    // The result grows with the logarithm of what is left of the far side: 0.5 gives 1000 and
    // -0.75 gives -2000. A rest of 0 is handled apart because it has no logarithm.
    const float sign = pan > 0 ? 1.0f : -1.0f;
    const float rest = 1.0f - std::fabs(pan);
    if (rest == 0)
        return int32_t(10000.0f * sign);
    return int32_t(std::clamp(-1000.0f * std::log2(rest) * sign, -10000.0f, 10000.0f));
}

uint32_t ds_Frequency(float factor, uint32_t samplesPerSec)
{
    const float hz = factor * float(samplesPerSec);
    // Converting NaN to an integer is undefined and clamp doesn't remove it, so it is caught
    // first. Negative rates end at the minimum.
    if (std::isnan(hz))
        return SOUND_FREQUENCY_MIN;
    return uint32_t(std::clamp(hz, float(SOUND_FREQUENCY_MIN), float(SOUND_FREQUENCY_MAX)));
}

bool sdr_ProbeDS()
{
    if (sdr_GetOutputKind() != SoundDeviceKind::Default)
        return true;
    return sound_ProbeDefault();
}

DsSampleRecord* ds_Chain(uint32_t id)
{
    return id >= 1 && id <= SOUND_MAX_SAMPLE_ID ? g_sounderDs.chains[id - 1] : nullptr;
}

// Same range test as validId but without logging. A record stays bound after its voice has ended,
// until Stop or until Play gives it to another instance.
DsSampleRecord* ds_BoundRecord(const SoundInstance* sound)
{
    if (!sound || sound->sampleId == 0 || sound->sampleId > SOUND_MAX_SAMPLE_ID)
        return nullptr;
    for (DsSampleRecord* r = g_sounderDs.chains[sound->sampleId - 1]; r; r = r->next)
        if (r->instance == sound)
            return r;
    return nullptr;
}

DsSampleRecord* ds_EngineLoop(uint32_t side) { return side < 2 ? &g_sounderDs.loops[side] : nullptr; }

float ds_DuckFactor() { return g_sounderDs.duck; }

// Each axis is tested by itself: 5 units in 0.02 s is 250 units/s and counts as a jump, while 150
// on all three axes does not.
bool ds_IsJump(const float velocity[3])
{
    return std::fabs(velocity[0]) > kMaxListenerSpeed || std::fabs(velocity[1]) > kMaxListenerSpeed ||
           std::fabs(velocity[2]) > kMaxListenerSpeed;
}

// Call it once per update with a nonzero dt, since it replaces the saved listener. A saved
// position of exactly 0,0,0 means none yet and yields zero velocity. After a jump the new place is
// still saved, so the next frame measures normally.
void ds_ListenerVelocity(const float* listener, float dt, float velocity[3])
{
    float* saved = g_sounderDs.listener;
    if (saved[9] == 0 && saved[10] == 0 && saved[11] == 0)
        std::memcpy(saved, listener, sizeof g_sounderDs.listener);
    for (int i = 0; i < 3; ++i)
        velocity[i] = (listener[9 + i] - saved[9 + i]) / dt;
    if (ds_IsJump(velocity))
        velocity[0] = velocity[1] = velocity[2] = 0;
    std::memcpy(saved, listener, sizeof g_sounderDs.listener);
}

void ds_UpdateEngineLoop(const float* listener, float dt, float engineLevel, int32_t engineSpeed,
                         const float* enginePosition)
{
    updateEngine(listener, dt, engineLevel, engineSpeed, enginePosition);
}

DsSampleRecord** ds_ChainSlot(uint32_t id)
{
    return id >= 1 && id <= SOUND_MAX_SAMPLE_ID ? &g_sounderDs.chains[id - 1] : nullptr;
}

DsSampleRecord* ds_NewRecord(float minDistance, float maxDistance, bool positional)
{
    return newRecord(minDistance, maxDistance, positional);
}

bool ds_ValidId(const SoundInstance* sound) { return validId(sound); }

int32_t ds_StartDevice(uint32_t rate, const SoundOpenOptions& options, bool engineLoops)
{
    // Drops chain pointers without freeing their records or voices.
    g_sounderDs = SounderDsState{};
    if (!sound_OpenWith(sdr_GetOutputKind(), rate, options)) {
        LOG_ERROR("DirectSoundCreate failed.");
        return 0;
    }
    if (!engineLoops)
        return 1;
    // The loops have no instance: they come from the game's packages, and a
    // missing one only leaves the engine silent.
    str_CopyCut(g_sounderDs.loops[0].fileName, SAMPLE_NAME_SIZE, DS_ENGINE_LEFT);
    str_CopyCut(g_sounderDs.loops[1].fileName, SAMPLE_NAME_SIZE, DS_ENGINE_RIGHT);
    // The plain class loads the loops whichever back end starts the device, so they get 2-D voices
    // that can be panned. A temporary object is enough because the state is file-wide.
    SOUNDER_DS plain;
    plain.Load(&g_sounderDs.loops[0]);
    plain.Load(&g_sounderDs.loops[1]);
    return 1;
}

int32_t SOUNDER_DS::SoundInit(void*) { return ds_StartDevice(OUTPUT_RATE, SoundOpenOptions{}, true); }

// Voices are deleted before the service that owns them closes. The loop records are part of the
// static state, so just their voices are freed.
int32_t SOUNDER_DS::SoundExit()
{
    // Records the game did not release go with the device.
    for (DsSampleRecord*& head : g_sounderDs.chains) {
        while (head) {
            DsSampleRecord* next = head->next;
            freeVoice(head);
            mem_Free(head);
            head = next;
        }
    }
    for (DsSampleRecord& loop : g_sounderDs.loops)
        freeVoice(&loop);
    sound_Close();
    return 1;
}

int32_t SOUNDER_DS::Update(const float* listener, float dt, float engineLevel, int32_t engineSpeed,
                           const float* enginePosition)
{
    static const float kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    if (!listener)
        listener = kIdentity;
    // Runs even with dt 0, so the engine keeps following its inputs while time stands still. It
    // also has to precede the records, which read the duck factor.
    updateEngine(listener, dt, engineLevel, engineSpeed, enginePosition);
    // Velocities can't be measured without time. Sounds requested meanwhile keep their start flag
    // and begin at the next update that has a time step.
    if (dt == 0)
        return 1;
    float velocity[3];
    ds_ListenerVelocity(listener, dt, velocity);
    for (DsSampleRecord* head : g_sounderDs.chains)
        for (DsSampleRecord* r = head; r; r = r->next)
            if (r->voice)
                updateRecord(r, listener, dt, velocity);
    return 1;
}

// Reads the sample, makes a voice from it and stores the format, which later updates need to turn
// a rate factor into Hz. On failure the format is untouched.
int32_t SOUNDER_DS::Load(void* record)
{
    auto* r = static_cast<DsSampleRecord*>(record);
    if (!r)
        return 0;
    SampleData sample;
    // The instance supplies the sample id; engine loops and reloaded copies have none and pass 0
    // with the file name.
    if (!sample_Read(r->instance ? r->instance->sampleId : 0, r->fileName, &sample))
        return 0;
    int32_t result = 0;
    if (sample.bytes == 0) {
        LOG_ERROR("No wave data in sample: ", r->fileName);
    } else {
        SoundPcmFormat format;
        format.channels = sample.format.channels;
        format.bits = sample.format.bitsPerSample;
        format.samplesPerSec = sample.format.samplesPerSec;
        const uint32_t buffer = sound_CreateBuffer(sample.data, sample.bytes, format);
        r->voice = buffer ? sound_CreateVoice(buffer) : 0;
        // The voice holds the data from here on.
        sound_ReleaseBuffer(buffer);
        if (!r->voice) {
            LOG_ERROR("Can't create sound buffer, sample: ", r->fileName);
        } else {
            r->format = sample.format;
            result = 1;
        }
    }
    sample_Free(&sample);
    return result;
}

// Copies just the file name, voice and format; flags, distances and instance stay the record's
// own. On failure voice is 0, so the caller can fall back to Load.
int32_t SOUNDER_DS::Duplicate(void* record, void* source)
{
    auto* r = static_cast<DsSampleRecord*>(record);
    auto* s = static_cast<DsSampleRecord*>(source);
    if (!r || !s)
        return 0;
    std::memcpy(r->fileName, s->fileName, sizeof r->fileName);
    r->voice = s->voice ? sound_DuplicateVoice(s->voice) : 0;
    if (!r->voice)
        return 0;
    r->format = s->format;
    return 1;
}

bool ds_ValidCreate(const SoundInstance* sound, uint8_t copies)
{
    if (!validId(sound))
        return false;
    if (copies == 0) {
        LOG_ERROR("Sound buffer count == 0");
        return false;
    }
    return true;
}

int32_t SOUNDER_DS::Create(SoundInstance* sound, uint8_t copies, float minDistance, float maxDistance)
{
    if (!ds_ValidCreate(sound, copies))
        return 0;
    const bool positional = (sound->flags & SOUND_FLAG_POSITIONAL) != 0;
    DsSampleRecord*& head = g_sounderDs.chains[sound->sampleId - 1];
    // An existing chain keeps its distances and placing; the arguments count only when the head is
    // made.
    if (!head) {
        DsSampleRecord* r = newRecord(minDistance, maxDistance, positional);
        if (!r)
            return 0;
        const char* name = sample_FileName(sound->sampleId);
        str_CopyCut(r->fileName, SAMPLE_NAME_SIZE, name ? name : "");
        // Linked before the search, which is why the search skips r itself, and unlinked again if
        // loading fails.
        head = r;
        DsSampleRecord* same = nullptr;
        for (DsSampleRecord* other : g_sounderDs.chains)
            if (other && other != r && other->fileName[0] && str_EqualNoCase(other->fileName, r->fileName)) {
                same = other;
                break;
            }
        // Another id using the same file lends its voice data and spares a second read. A
        // duplicated head stays unbound, while a loaded one is bound because Load takes the sample
        // id from the instance.
        if (!same || !Duplicate(r, same)) {
            r->instance = sound;
            if (!Load(r)) {
                LOG_ERROR("Can't load sample: ", r->fileName);
                head = nullptr;
                mem_Free(r);
                return 0;
            }
        }
    }
    DsSampleRecord* r = head;
    // copies includes the head: 3 on a chain of one adds two, and 2 on a chain of three adds none.
    // If a copy fails, those already linked stay.
    for (uint32_t i = 1; i < copies; ++i) {
        if (!r->next) {
            DsSampleRecord* added = newRecord(r->minDistance, r->maxDistance, (r->flags & DS_REC_POSITIONAL) != 0);
            if (!added)
                return 0;
            if (!Duplicate(added, r)) {
                LOG_INFO("Duplicate failed!");
                std::memcpy(added->fileName, r->fileName, sizeof added->fileName);
                if (!Load(added)) {
                    LOG_ERROR("Can't load sample: ", added->fileName);
                    mem_Free(added);
                    return 0;
                }
            }
            r->next = added;
        }
        r = r->next;
    }
    return 1;
}

// A record without a voice makes the answer 0 but is freed all the same. Other instances sharing
// this sample id lose their records too.
int32_t SOUNDER_DS::Release(SoundInstance* sound)
{
    if (!validId(sound))
        return 0;
    DsSampleRecord*& head = g_sounderDs.chains[sound->sampleId - 1];
    int32_t result = 1;
    // Every record goes, whichever instance it plays for.
    while (head) {
        DsSampleRecord* next = head->next;
        if (!head->voice) {
            LOG_ERROR("pDSBuffer == NULL");
            result = 0;
        }
        freeVoice(head);
        mem_Free(head);
        head = next;
    }
    return result;
}

// Sets up a record without touching the voice. The position pointer is kept and read at each
// update, so it must stay valid until Stop, Release or another Play replaces it.
int32_t SOUNDER_DS::Play(SoundInstance* sound, const float* position)
{
    if (!validId(sound))
        return 0;
    DsSampleRecord* head = g_sounderDs.chains[sound->sampleId - 1];
    if (!head) {
        LOG_ERROR("pS == NULL");
        return 0;
    }
    if (!head->voice) {
        LOG_ERROR("pDSBuffer == NULL");
        return 0;
    }
    DsSampleRecord* chosen = nullptr;
    // Takes the first record that is bound to this instance or idle. A record waiting to start
    // isn't playing yet, so without the flag test a second Play in the same frame would take it
    // over. With all copies busy the request fails; no voice is cut off.
    for (DsSampleRecord* r = head; r && !chosen; r = r->next)
        if (r->instance == sound || (!(r->flags & DS_REC_START) && !voicePlaying(r)))
            chosen = r;
    if (!chosen)
        return 0;
    chosen->flags |= DS_REC_START;
    // Set or cleared on each Play, since the record may carry the flags of the last instance that
    // used it.
    chosen->flags = (sound->flags & SOUND_FLAG_LOOP) ? chosen->flags | DS_REC_LOOP : chosen->flags & ~DS_REC_LOOP;
    chosen->flags =
        (sound->flags & SOUND_FLAG_NO_DOPPLER) ? chosen->flags | DS_REC_NO_DOPPLER : chosen->flags & ~DS_REC_NO_DOPPLER;
    chosen->volume = sound->volume;
    chosen->pitch = sound->pitch;
    chosen->pan = sound->pan;
    chosen->instance = sound;
    chosen->position = position;
    std::memset(chosen->previous, 0, sizeof chosen->previous);
    return 1;
}

int32_t SOUNDER_DS::Stop(SoundInstance* sound)
{
    if (!validId(sound))
        return 0;
    DsSampleRecord* r = ds_BoundRecord(sound);
    if (!r)
        return 0;
    // Clearing the start flag also cancels a Play that no update has carried out yet. Dropping the
    // position lets the caller free it afterwards.
    r->flags &= ~uint32_t(DS_REC_START | DS_REC_LOOP);
    r->instance = nullptr;
    r->position = nullptr;
    if (!r->voice) {
        LOG_ERROR("pDSBuffer == NULL");
        return 0;
    }
    return sound_Stop(r->voice) ? 1 : 0;
}

int32_t SOUNDER_DS::IsPlaying(SoundInstance* sound)
{
    if (!validId(sound))
        return 0;
    const DsSampleRecord* r = ds_BoundRecord(sound);
    // A sound just given to an idle record answers 0 until an update starts its voice.
    return r && voicePlaying(r) ? 1 : 0;
}

int32_t SOUNDER_DS::SetVolume(SoundInstance* sound, float volume)
{
    return setBound(sound, &DsSampleRecord::volume, volume);
}

int32_t SOUNDER_DS::SetPitch(SoundInstance* sound, float pitch)
{
    return setBound(sound, &DsSampleRecord::pitch, pitch);
}

int32_t SOUNDER_DS::SetPan(SoundInstance* sound, float pan) { return setBound(sound, &DsSampleRecord::pan, pan); }
