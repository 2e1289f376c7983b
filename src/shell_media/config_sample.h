// The sample settings: the configuration "Default" with the log on, the 3D
// device the video service offers first, no sound and the English language.
#pragma once
#include <string>

// The 3D device name the sample settings choose: what the video service
// reports, as the renderer's device list names it.
std::string config_SampleDeviceName();
// The settings file's text (copied to $XDG_CONFIG_HOME/vrax2/ for a run).
std::string config_SampleSettings();
