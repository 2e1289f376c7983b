#include "app/activity_loop.h"

#include "app/main_frame.h"
#include "frontend/menu_functions.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

const char kActivityTraceVariable[] = "VRAX2_ACTIVITY_TRACE";

struct Entry {
    Activity* activity = nullptr;
    std::unique_ptr<Activity> owned; // null for an activity its caller keeps
    bool begun = false;
};

struct LoopState {
    std::vector<Entry> stack;
    bool trace = false;
    uint32_t passing = 0; // passes on the call stack: a run inside one nests
};

LoopState loop;

void pushEntry(Activity* activity, std::unique_ptr<Activity> owned)
{
    loop.stack.push_back(Entry{activity, std::move(owned), false});
    const size_t at = loop.stack.size() - 1;
    if (loop.trace && activity->InTrace())
        fe_MenuTrace("push %s", activity->Name());
    // A start may push an activity of its own: the entry is found again by
    // its place.
    const bool begun = activity->Begin();
    loop.stack[at].begun = begun;
}

void pop()
{
    Entry entry = std::move(loop.stack.back());
    loop.stack.pop_back();
    entry.activity->End();
    const int32_t result = entry.activity->Result();
    if (loop.trace && entry.activity->InTrace())
        fe_MenuTrace("pop %s %d", entry.activity->Name(), result);
    if (!loop.stack.empty())
        loop.stack.back().activity->Resume(*entry.activity, result);
}

// One frame of the game.
void pass()
{
    ++loop.passing;
    struct Leave {
        ~Leave() { --loop.passing; }
    } leave;
    Entry& top = loop.stack.back();
    if (!top.begun || top.activity->Done()) {
        pop();
        return;
    }
    Activity* stepped = top.activity;
    const ActivityFrame frame = stepped->Step();
    const bool shown = frame.present && main_Frame(FRAME_WORK_PRESENT, frame.presentFlags) == 1;
    stepped->Presented(shown);
    if (!frame.present && frame.idleMilliseconds)
        main_Frame(FRAME_WORK_IDLE, frame.idleMilliseconds);
    // A child pushed in the step runs first; the stepped one is popped when
    // it is on top again.
    if (stepped->Done() && loop.stack.back().activity == stepped)
        pop();
}

void pushOwned(std::unique_ptr<Activity> activity)
{
    Activity* raw = activity.get();
    pushEntry(raw, std::move(activity));
}

void pushKept(Activity& activity) { pushEntry(&activity, nullptr); }

} // namespace

int32_t loop_Run(Activity& activity)
{
    // A run from inside a pass (an activity's step, start, end or resume)
    // holds the activities under it until this one ends: the stack is meant
    // flat, and the trace says where it is not.
    if (loop.trace && loop.passing)
        fe_MenuTrace("nested run %s", activity.Name());
    const size_t depth = loop.stack.size();
    pushEntry(&activity, nullptr);
    while (loop.stack.size() > depth)
        pass();
    return activity.Result();
}

uint32_t loop_Depth() { return uint32_t(loop.stack.size()); }

void loop_Install()
{
    loop.stack.clear();
    loop.passing = 0;
    const char* trace = std::getenv(kActivityTraceVariable);
    loop.trace = trace && std::strcmp(trace, "1") == 0;
    ActivityHooks hooks;
    hooks.push = pushOwned;
    hooks.pushKept = pushKept;
    hooks.run = loop_Run;
    activity_SetHooks(&hooks);
}

void loop_Remove()
{
    activity_SetHooks(nullptr);
    loop.stack.clear();
    loop.trace = false;
}
