// An activity: a screen or a run of the game (the main menu, a race, the
// intro movies) that the program's one loop (app/activity_loop.h) drives a
// frame at a time. The loop keeps a stack of them and steps only the top
// one; an activity that pushes another waits under it and hears its result
// when it is popped. The loop, not the activity, shows the frame and holds it
// to the frame rate: an activity reads its input, moves on and draws.
#pragma once
#include "shell_media/frame_hooks.h"

#include <cstdint>
#include <memory>

// What one frame of an activity asks of the loop.
struct ActivityFrame {
    bool present = true;                     // false: nothing was drawn, nothing is shown
    uint32_t presentFlags = FRAME_PRESENT_PACED; // FRAME_PRESENT_*
    // With nothing shown: nothing on the screen moved, and nothing will
    // before input arrives or this many milliseconds pass, so the loop waits
    // for the first of them (FRAME_WORK_IDLE) instead of a frame period.
    // 0: the next step follows at once.
    uint32_t idleMilliseconds = 0;
};

class Activity {
public:
    virtual ~Activity() = default;

    // The name the stack's trace gives it ("push NAME", "pop NAME RESULT").
    virtual const char* Name() const = 0;
    // Once, as it comes on the stack; false: it failed to start, and is
    // popped at once with its result as it stands.
    virtual bool Begin() { return true; }
    // One frame: its input read, its state moved on, its picture drawn.
    // Called only while it is on top and not done.
    virtual ActivityFrame Step() = 0;
    // After the loop showed (or failed to show) the frame Step drew.
    virtual void Presented(bool /*shown*/) {}
    // Once, as it leaves the stack (done, or its Begin failed).
    virtual void End() {}
    // The activity it pushed has been popped with that result.
    virtual void Resume(const Activity& /*child*/, int32_t /*result*/) {}
    // False: its push and pop are no lines of the stack's trace (a sequence
    // of activities, activity_sequence.h, is its caller's code, not a screen).
    virtual bool InTrace() const { return true; }

    bool Done() const { return m_done; }
    int32_t Result() const { return m_result; }

protected:
    // Leaves the stack after this frame, with that result.
    void Finish(int32_t result)
    {
        m_done = true;
        m_result = result;
    }
    // Sets the result a failed Begin leaves with.
    void SetResult(int32_t result) { m_result = result; }

private:
    bool m_done = false;
    int32_t m_result = 0;
};

// The program's loop as the layers below it reach it. Unset members: the
// activity cannot be pushed (a push returns false, a run 0 without a frame).
struct ActivityHooks {
    // Puts the activity on top of the stack; it runs from the next pass.
    void (*push)(std::unique_ptr<Activity> activity) = nullptr;
    // The same for an activity its caller keeps until it is popped (a
    // sequence's, activity_sequence.h). Unset: sequences run each activity
    // through run instead.
    void (*pushKept)(Activity& activity) = nullptr;
    // Pushes the activity and runs the loop until it is popped again, then
    // gives its result: the program's roots (a sequence, awaiting, needs no
    // run of its own: activity_sequence.h). The frames are the loop's own.
    int32_t (*run)(Activity& activity) = nullptr;
};

// Null removes the hooks.
void activity_SetHooks(const ActivityHooks* hooks);
const ActivityHooks& activity_Hooks();

// False when no loop runs (the activity is dropped).
bool activity_Push(std::unique_ptr<Activity> activity);
// Runs the activity to its end (ActivityHooks::run). The layers above the
// renderer call frame_RunActivity (renderer/frame_present.h), which shows a
// test's frames when no program runs them.
int32_t activity_Run(Activity& activity);
// Steps the activity from its Begin to its End, each frame shown through
// present (null: not shown) and nothing paced: the loop of a test that runs
// a screen without the program.
int32_t activity_RunPlain(Activity& activity, int (*present)(uint32_t flags));
