/*
 * Starts, polls and releases commentary speech by handle, and hands these calls to the race logic
 * as a hook table. Playing loads the sample, takes a one-shot voice and records both in a small
 * table; polling and releasing look the handle up there. Each handle needs a release, because an
 * entry stays taken, and its sample loaded, until then.
 */
#include "sound/audio_commentary.h"

#include "sound/audio_game.h"
#include "sound/audio_game_detail.h"
#include "sound/samples.h"

namespace {

// A handle is the sample id; the voice is remembered so that a voice the
// one-shot pool has handed to another sample is not taken for ours.
struct Playing {
    uint32_t id = 0;
    SoundInstance* voice = nullptr;
};

struct CommentaryState {
    Playing playing[AUDIO_VOICES];
};
CommentaryState g_audioCommentary;

Playing* find(uint32_t handle)
{
    // Free entries hold id 0, so a handle of 0 would otherwise match one of them.
    if (handle == 0)
        return nullptr;
    for (Playing& p : g_audioCommentary.playing)
        if (p.id == handle)
            return &p;
    return nullptr;
}

bool ours(const Playing& p) { return p.voice && p.voice->sampleId == p.id; }

float level(uint32_t which)
{
    switch (which) {
    case SPEECH_VOLUME_CAR: return audio_GetCarVolume();
    case SPEECH_VOLUME_ENV: return audio_GetEnvironmentVolume();
    case SPEECH_VOLUME_MUSIC: return audio_GetMusicVolume();
    default: return 0.0f;
    }
}

void audioCommentarySetLevel(uint32_t which, float value)
{
    switch (which) {
    case SPEECH_VOLUME_CAR: audio_SetCarVolume(value); break;
    case SPEECH_VOLUME_ENV: audio_SetEnvironmentVolume(value); break;
    case SPEECH_VOLUME_MUSIC: audio_SetMusicVolume(value); break;
    default: break;
    }
}

} // namespace

uint32_t audio_CommentaryPlay(uint32_t fileNumber)
{
    if (fileNumber == 0 || fileNumber > SAMPLE_COMMENTARY_FILES)
        return 0;
    const uint32_t id = SAMPLE_FIRST_COMMENTARY_ID + fileNumber - 1;
    // A file started again keeps its entry, so an id stands in the table at most once and find()
    // has a single answer.
    Playing* slot = find(id);
    for (Playing& p : g_audioCommentary.playing)
        if (!slot && p.id == 0)
            slot = &p;
    if (!slot)
        return 0;
    {
        // The speech lies in the language package, closed between loads.
        AudioLanguageOpen language;
        if (!audio_SampleLoad(id))
            return 0;
    }
    SoundInstance* voice = audio_PlaySample(0, id, audio_GetSpeechVolume(), 1.0f, nullptr);
    if (!voice) {
        // Undoes the load above: with no handle returned, the caller could not release the sample.
        audio_SampleUnload(id);
        return 0;
    }
    *slot = Playing{id, voice};
    return id;
}

uint32_t audio_CommentaryIsPlaying(uint32_t handle)
{
    const Playing* p = find(handle);
    return p && ours(*p) && audio_SoundIsPlaying(p->voice) ? 1 : 0;
}

void audio_CommentaryRelease(uint32_t handle)
{
    Playing* p = find(handle);
    if (!p)
        return;
    // A voice that now carries another sample is left playing. The sample is unloaded and the
    // entry freed in either case, and a second release of the same handle finds nothing.
    if (ours(*p))
        audio_SoundStop(p->voice);
    audio_SampleUnload(p->id);
    *p = Playing{};
}

SpeechHooks audio_CommentaryHooks()
{
    SpeechHooks hooks{};
    hooks.play = audio_CommentaryPlay;
    hooks.isPlaying = audio_CommentaryIsPlaying;
    hooks.release = audio_CommentaryRelease;
    hooks.getVolume = level;
    hooks.setVolume = audioCommentarySetLevel;
    return hooks;
}
