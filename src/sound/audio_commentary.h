// The commentator's voice: championship commentary (race/commentary.h)
// names files of the language's commentary bank; they play here as one-shot
// speech voices at the speech level while the commentary dims the others.
#pragma once
#include "race/commentary.h"

#include <cstdint>

// Loads commentary file n (1..SAMPLE_COMMENTARY_FILES) and starts it: a
// handle, or 0 when the file is outside the bank, cannot be read or no
// voice is free.
uint32_t audio_CommentaryPlay(uint32_t fileNumber);
uint32_t audio_CommentaryIsPlaying(uint32_t handle);
// Stops the voice if it still plays and frees the sample.
void audio_CommentaryRelease(uint32_t handle);
// The speech hooks the race logic's commentary runs on.
SpeechHooks audio_CommentaryHooks();
