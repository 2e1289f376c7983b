// The movie player of start-up (publisher and intro movies) and of the
// winner and extro movies: each movie plays full-screen on the display's back
// buffer, stretched to the whole of it, one frame of the game's loop a movie
// frame (an activity, shell_media/activity.h), until it ends or the player asks to
// skip it. Movies that are missing are left out without a word.
//
// The player draws through a display it is given rather than calling the
// renderer: the renderer is built on top of the shell. The renderer hands out
// its own (renderer/intro_display.h).
#pragma once
#include "shell_media/activity_sequence.h"

#include <cstdint>
#include <string>

// The back buffer as a lock shows it.
struct IntroPicture {
    void* pixels;
    int32_t pitch; // bytes a row
    uint32_t width, height;
    uint32_t bitDepth;
    uint32_t redBits, greenBits, blueBits;
    uint32_t redShift, greenShift, blueShift;
};

struct IntroDisplay {
    int (*lockBackBuffer)(IntroPicture* picture); // 1 or 0
    int (*unlockBackBuffer)();
    int (*clearBuffers)(); // front and back, black
};

// Null: no display, every movie is skipped with a warning.
void intro_SetDisplay(const IntroDisplay* display);

// Asked while a movie plays: true when the player wants it skipped (a key
// that went down since the last question). Null: movies cannot be skipped.
using IntroSkipFn = bool (*)(void* context);
void intro_SetSkipCheck(IntroSkipFn check, void* context);

// The game's skip check, in force until another is set: pumps the window and
// reads the input devices, then answers yes when Escape, Enter, numpad Enter
// or Space went down in that read (a key held since before does not count),
// or when the window was asked to close. No without open input devices.
bool intro_SkipKeysWentDown(void* context);
// The same answer from the input read that the caller made (the frame
// loops' own poll, which a "-script" run feeds), without pumping or reading.
bool intro_SkipKeysDown();

// The music the movies stop and give back: the program's music layer
// (tracks numbered from 0, 65535 for none playing). Unset members: no music
// is stopped or played again.
struct IntroMusic {
    uint32_t (*track)() = nullptr;
    uint32_t (*play)(int32_t track, uint32_t argument) = nullptr;
    uint32_t (*stop)() = nullptr;
};
void intro_SetMusic(const IntroMusic* music); // null: none
enum : uint32_t { INTRO_NO_TRACK = 65535 };
// Remembers the track that plays and stops it; Restore plays the remembered
// track again (nothing when none played) and forgets it.
void intro_MusicSave();
void intro_MusicRestore();

// The start-up movies in playing order.
extern const char* const intro_StartMovies[4];

// Each gives 1; a movie that is missing is left out. Sequences
// (activity_sequence.h): a sequence awaits them, each movie an activity on
// the loop's stack.
ActivityTask<int> intro_StartMoviesTask();
ActivityTask<int> intro_WinnerTask();
// Plays "Data\Movies\Extro.BIK" without looking for it first.
ActivityTask<int> intro_ExtroTask();
// 1 when the movie played (or movies are switched off in "GfxFlags"), 0 when
// it could not be played.
ActivityTask<int> intro_MovieTask(std::string name);

// The same from plain code, each run to its end (activity_RunTask): the
// program's start runs the start-up movies so, before its root.
int intro_PlayStartMovies();
int intro_PlayWinner();
int intro_PlayExtro();
int intro_PlayMovie(const char* name);
