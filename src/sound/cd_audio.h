// CD music: the game's music tracks are audio files in the game folder,
// "Music\TrackNN" (two digits) ending in ".ogg", ".flac" or ".wav", played by
// the platform's music player. Track n of the disc is the file of number n; a
// track's length is whole seconds. The volume is the mixer's CD line.
//
// A looping track goes on from its start without a gap (the player queues
// the file's start after its end); the auto-loop thread looks at it each
// time its length has passed (paused time not counted) and plays it again
// only when it has stopped. That thread shares the current track and a stop
// request with the main thread, through atomics.
#pragma once
#include <cstdint>

bool cd_Open();
// Stops the auto-loop thread and closes the player.
bool cd_Close();
// Plays the track from its start; loop 1 keeps replaying it.
bool cd_Play(uint8_t track, int32_t loop);
bool cd_Stop();
bool cd_Pause();
bool cd_Resume();
// True while the player plays a track (not paused, not ended).
bool cd_GetStatus();
// The current track while the player plays, else 0.
uint8_t cd_IsPlaying();
// Whole seconds; 0 for a track without a file.
uint32_t cd_GetTrackLength(uint8_t track);
