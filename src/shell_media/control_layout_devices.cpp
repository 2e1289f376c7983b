/*
 * Enables the input devices that a layout's bindings name, walking all 384 handle slots; repeated
 * handles are passed on again, and only the value 0xFFFFFFFF is left out.
 */
#include "shell_media/control_layout_devices.h"

#include "foundation/error_reporter.h"
#include "shell_media/input_devices.h"

bool ctrllayout_EnableDevices(const ControlLayout* image)
{
    if (!image) {
        LOG_NULL_ARG();
        return false;
    }
    for (const ControlAction& action : image->actions)
        for (const ControlCombination& c : action.combinations)
            for (uint32_t handle : c.handles)
                if (handle != 0xFFFFFFFFu)
                    di_DeviceEnable(handle); // an empty 0 names the first keyboard
    return true;
}
