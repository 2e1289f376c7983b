// The per-frame input poll: pumps the window, then reads the devices, reads
// them and appends the frame to the input recording, or plays a recorded frame
// back in place of reading. Also the frame statistics and the one-line editor.
//
// Recording file (little-endian), a sequence of frames:
//   f64 frame time, f64 frame interval, u32 entry count n, n entries of
//   u32 handle, u32 raw, f32 value, u16 character, u8 flags, u8 kind.
#pragma once
#include "shell/control_table.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    INPUT_MODE_LIVE = 0,
    INPUT_MODE_RECORD = 1,
    INPUT_MODE_PLAYBACK = 2,

    INPUT_RECORD_CONTROLS = 1024,
    INPUT_FRAME_HEADER_SIZE = 20,
    INPUT_FRAME_ENTRY_SIZE = 16,
    INPUT_PLAYBACK_MAX_SIZE = 64u << 20, // bytes of a recording played back; larger ones are refused

    // input_Update results.
    INPUT_UPDATE_WINDOW_GONE = 0,
    INPUT_UPDATE_OK = 1,
    INPUT_UPDATE_PLAYBACK_ENDED = 2,

    // input_EditLine bits.
    EDIT_CHANGED = 1,
    EDIT_REJECTED = 2,
    EDIT_ENTER = 4,
    EDIT_ESCAPE = 8,
};

extern const char input_RecordingFileName[]; // "Brimwold.Input"

struct EditBuffer {
    char* text;       // zero-terminated
    int32_t capacity; // bytes, terminator included
    int32_t cursor;   // negative: at the end
};

uint32_t input_SetMode(uint32_t mode); // returns the previous mode
uint32_t input_GetMode();
// The file recorded to and played back from (default "Brimwold.Input").
bool input_SetRecordingFile(const char* path);
// input_Init starts a new recording and frame timer, keeping the mode and
// file chosen; input_Exit frees the playback and puts every setting back to
// its start value (live, the default file, no delay). 1.
uint32_t input_Init();
void input_Exit();
// How a run takes its input: a script file ("-script FILE") plays that
// recording back in place of live input, and with record (a debug setting)
// the input goes on live after the script, every poll from its end on
// recorded to "Brimwold.Input"; without a script, record appends every poll
// to "Brimwold.Input"; otherwise live. Returns the mode.
uint32_t input_SelectMode(const char* scriptFile, uint32_t record);
// Reads the script file of playback mode now rather than at the first poll,
// so a file that cannot be played ends the start-up; true in the other modes.
bool input_PlaybackOpen();
// readMode 1 reads the devices, anything else only refreshes the controls.
// Begins a frame of the clock too (fixed frame time, platform/clock.h).
uint32_t input_Update(uint32_t readMode);
// A hand on the controls that is no person's (a whole-program test's
// driver): called after each read or refresh of the devices, before the poll
// is recorded, never while a recording plays. Null: none.
void input_SetPollHand(void (*hand)());
// Whether input_Update begins a frame of the clock (1, the start value). The
// race polls every fixed step, several a frame, so its frame clock begins the
// frames instead while it runs.
void input_SetPollMovesClock(uint32_t on);

// Once per frame: frame time and interval from the input frame timer.
void input_TimerTick();
void input_TimerPause();
void input_TimerResume();
uint32_t input_TimerIsPaused();
void input_SetFrameInterval(double seconds);
double input_GetFrameTime();
double input_GetFrameInterval();
double input_GetFrameRate();
double input_GetAverageFrameRate();
void input_ClearFrameStats();

bool input_ControlClearCallback(void* context, InputControl* control);
bool input_ControlSaveCallback(void* context, InputControl* control);
bool input_ControlRestoreCallback(void* context, InputControl* control);

// Applies one recorded frame from data at *position and moves past it. 1 on
// success, false when the frame is short, runs past the end or lists more
// controls than a frame can hold (nothing applied).
bool input_ApplyFrame(const uint8_t* data, size_t size, size_t* position);
void input_PlaybackFree();
// Milliseconds slept after each played frame.
uint32_t input_SetPlaybackDelay(uint32_t milliseconds);

uint32_t input_EditLine(EditBuffer* buffer);
