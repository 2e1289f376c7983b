// The music player: audio files (WAV, FLAC, Ogg Vorbis, anything libsndfile
// reads) streamed to an output of its own, so the music goes on whatever the
// sound driver does and only the CD mixer line scales it. On the machine's
// output it shares the sound service's device and context while the sound is
// open there without head-related filtering (each context costs megabytes),
// and plays on after the sound's close to its own.
//
// A background thread keeps the stream fed while a file plays; on the
// loopback device the renderer feeds it too, so what a test renders never
// depends on how fast that thread runs. Every operation may be called from
// any thread.
#pragma once
#include "platform_media/sound.h"

#include <cstdint>

namespace platform {

// Opens the player's device: the machine's default output (the sound
// service's device when it is open there, else one of the player's own), or
// a loopback device rendering float stereo at the rate (the recording kind
// renders into memory as the loopback one does). True, or false when it does
// not open or the player is open already.
bool music_Open(SoundDeviceKind kind, uint32_t outputRate);
// Stops playing, joins the feeding thread and closes the device. Safe when
// closed.
void music_Close();
bool music_IsOpen();
// The output rate the player opened with (Hz); 0 while closed.
uint32_t music_OutputRate();
// The kind of device the player opened last.
SoundDeviceKind music_Kind();

// The length of an audio file in whole seconds (fractions dropped); true, or false
// when the file cannot be read as audio.
bool music_FileSeconds(const char* hostPath, uint32_t* seconds);

// Plays the file from its start, in place of whatever played; with loop 1
// its start follows its end without a gap until it is stopped or another
// plays. False when the player is closed or the file cannot be read; a file that
// opens but gives no sound is refused too, after what played has stopped.
bool music_Play(const char* hostPath, uint32_t loop);
// Each 1 (true), or 0 (false) when the player is closed; the stop keeps its
// word for the menus' music hook, whose type takes it.
uint32_t music_Stop();
bool music_Pause();
bool music_Resume();
// Whether a file plays: started, not paused, not stopped and not at its end.
bool music_IsPlaying();
// How many times music_Play has started a file since the player opened.
uint32_t music_Starts();
// How many times a looping file has gone on from its start since the player
// opened.
uint32_t music_Wraps();

// Loopback device: mixes the next frames into out (interleaved left, right);
// 0 on any other device. The CD line level (sound_SetLineLevel) is the gain.
bool music_Render(float* out, uint32_t frames);

} // namespace platform
