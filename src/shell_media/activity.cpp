/*
 * Hands pushes and runs to the installed hooks, and steps an activity directly when no run hook is
 * set.
 */
#include "shell_media/activity.h"

namespace {

ActivityHooks g_activityHooks;

} // namespace

// The hooks are copied, so the caller's struct need not outlive this call.
void activity_SetHooks(const ActivityHooks* hooks) { g_activityHooks = hooks ? *hooks : ActivityHooks{}; }

const ActivityHooks& activity_Hooks() { return g_activityHooks; }

bool activity_Push(std::unique_ptr<Activity> activity)
{
    if (!activity || !g_activityHooks.push)
        return false;
    g_activityHooks.push(std::move(activity));
    return true;
}

int32_t activity_Run(Activity& activity)
{
    return g_activityHooks.run ? g_activityHooks.run(activity) : activity_RunPlain(activity, nullptr);
}

int32_t activity_RunPlain(Activity& activity, int (*present)(uint32_t flags))
{
    if (activity.Begin()) {
        while (!activity.Done()) {
            const ActivityFrame frame = activity.Step();
            // Only a return of 1 from present counts as shown.
            const bool shown = frame.present && present && present(frame.presentFlags) == 1;
            activity.Presented(shown);
        }
    }
    // Reached after a failed Begin too.
    activity.End();
    return activity.Result();
}
