/*
 * Builds a joystick layout on top of the built-in keyboard one and saves it through the layout
 * module's own save function, so the file has the usual format.
 */
#include "shell_media/control_layout_sample.h"

#include "foundation/error_reporter.h"
#include "foundation/strings.h"
#include "shell_media/control_layout.h"
#include "shell/control_table.h"
#include "shell_media/game_input.h"

void ctrllayout_MakeJoystick(ControlLayout* out, const char* name)
{
    ctrllayout_MakeDefault(out);
    str_CopyCut(out->name, sizeof out->name, name);
    out->flags = CTRLLAYOUT_FLAG_FORCE_FEEDBACK;
    const uint32_t xAxis = hdl_Make(INPUT_CLASS_JOYSTICK, 0, 0);
    const uint32_t yAxis = hdl_Make(INPUT_CLASS_JOYSTICK, 0, 1);
    const uint32_t button0 = hdl_Make(INPUT_CLASS_JOYSTICK, 0, INPUT_FIRST_BUTTON);
    const uint32_t joystick[] = {
        xAxis + INPUT_NEGATIVE_HALF, // steer left
        xAxis,                       // steer right
        yAxis + INPUT_NEGATIVE_HALF, // throttle: pedal pushed forward
        yAxis,                       // brake
    };
    // The keys move to the second combination; level actions take the
    // larger of both.
    for (uint32_t a = 0; a < 4; ++a) {
        // Must come before the next line, which overwrites combination 0. For action 0, key 203
        // moves to combination 1 and the negative half of the X axis takes its place.
        out->actions[a].combinations[1] = out->actions[a].combinations[0];
        out->actions[a].combinations[0] = ControlCombination{{joystick[a], 0, 0}, 0};
    }
    for (uint32_t a = ACTION_SHIFT_UP; a <= ACTION_SHIFT_DOWN; ++a) {
        out->actions[a].combinations[1] = out->actions[a].combinations[0];
        // The offset from ACTION_SHIFT_UP picks the button, so shift up gets the first one.
        out->actions[a].combinations[0] = ControlCombination{{button0 + (a - ACTION_SHIFT_UP), 0, 0}, 0};
    }
}

bool ctrllayout_WriteJoystickFile(const char* path, const char* name)
{
    if (!path || !name) {
        LOG_NULL_ARG();
        return false;
    }
    ControlLayout layout;
    ctrllayout_MakeJoystick(&layout, name);
    // ctrllayout_SaveFile takes its target from the record's file name, so the path must be set
    // before the call.
    str_CopyCut(layout.fileName, sizeof layout.fileName, path);
    if (!ctrllayout_SaveFile(&layout)) {
        LOG_TRACE();
        return false;
    }
    return true;
}
