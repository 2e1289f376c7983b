/*
 * Routes activities through one shared set of hooks; without a run hook, an activity is stepped
 * here until done, presenting nothing.
 */
#include "shell/activity.h"

namespace {

ActivityHooks g_hooks;

} // namespace

void activity_SetHooks(const ActivityHooks* hooks) { g_hooks = hooks ? *hooks : ActivityHooks{}; }

const ActivityHooks& activity_Hooks() { return g_hooks; }

bool activity_Push(std::unique_ptr<Activity> activity)
{
    // Without a push hook the activity is destroyed on return.
    return activity && g_hooks.push ? g_hooks.push(std::move(activity)) : false;
}

int32_t activity_Run(Activity& activity)
{
    return g_hooks.run ? g_hooks.run(activity) : activity_RunPlain(activity, nullptr);
}

int32_t activity_RunPlain(Activity& activity, int (*present)(uint32_t flags))
{
    if (activity.Begin()) {
        while (!activity.Done()) {
            const ActivityFrame frame = activity.Step();
            // Only a return of exactly 1 counts as shown.
            const bool shown = frame.present && present && present(frame.presentFlags) == 1;
            activity.Presented(shown);
        }
    }
    // Runs even when Begin fails, before the result is read.
    activity.End();
    return activity.Result();
}
