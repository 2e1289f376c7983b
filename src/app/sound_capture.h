// Listening to a whole-program run: with VRAX2_SOUND_CAPTURE=FILE set, the
// sound drivers play on the loopback device instead of the machine's output,
// and every race frame's length of their mix (the frames of the intro, the
// countdown and the race, live or replayed), at the game's own pace, goes
// into FILE, a 16-bit stereo WAV file written when the race hooks come out.
// Beside it, FILE.frames holds one line per captured frame: the frame's first
// sample (stereo frames from the start of the file), the run phase (1 intro,
// 2 countdown, 3 race), 1 in a replay, the player's car's engine
// rpm and speed (km/h) as the frame left them, the picture's fade (1 in full
// view, 0 black), and the file the frame saver
// ("-saveframes") keeps the frame's picture in ("-" when it saves none),
// and the strongest knock the player's car took since the frame before (as
// its sound layer read it: N s, 0 none; the knock's kind 0..2; the material
// it hit, PHY_CRASH_CAR for another car).
// FILE.music.wav holds the music player's mix over the same frames, in step
// with FILE (at the player's own rate), so the two sum as a mixer sums them.
// With VRAX2_SOUND_CAPTURE_MENUS=1 every frame shown outside a race's run
// (menus, loading, the weekend's pages) is captured too, as phase 0, and so
// are the sound steps between frames (the music's fade before a race).
#pragma once
#include <cstdint>

// Reads the variable: set, the drivers will open the loopback device. Before
// the sound driver is made.
void soundcapture_Install();
// Whether the variable was set at the install.
bool soundcapture_Active();
// After a race frame's sound step: that many seconds of the mix.
void soundcapture_Frame(double seconds);
// After a frame was shown: a frame outside a race's run, when the menus are
// captured.
void soundcapture_Presented();
// Writes the files and forgets the capture. False when a file could not be
// written (reported).
bool soundcapture_Finish();
